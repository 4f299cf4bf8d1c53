// A loopback course server for assignments (navigation list, items, result posts, essay
// grades) and a form with the plain panel that records what it reports.
#pragma once

#include "HostTestSupport.h"
#include "TestServer.h"

#include "host/PlayerActiveForm.h"
#include "problem/CheckingTestSupport.h"
#include "problem/RIRProblem.h"

#include <map>
#include <mutex>
#include <set>

namespace rirtest {

// A problem with one answer field (a stand-in input) whose answer is 2.
inline QByteArray fieldProblemXml(const QString& text)
{
    return QStringLiteral("<rir><objects><field name=\"f\" answer=\"2\"/></objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>%1 </text>"
                          "<control br=\"0\">f</control></document></rvxml></step></window></windows>"
                          "<layout type=\"topbottom\"><frame window=\"w\"/></layout><controller><display step=\"a\"/>"
                          "</controller></rir>")
        .arg(text)
        .toUtf8();
}

class RecordingForm : public rir::TPlayerActiveForm {
public:
    RecordingForm() : TPlayerActiveForm(nullptr, [] { return new rir::TTDXProblemPanelBase(); }) {}
    struct Posted {
        QString elapsed;
        double score;
    };
    std::vector<Posted> posted;
    void ResultsPosted(const QString& timeText, double score) override { posted.push_back({timeText, score}); }
};

struct AssignmentServer {
    TestServer server;
    std::mutex mutex;
    std::string list;
    std::vector<std::string> replies; // answers to the next posts in turn; "OK" when none is left
    std::set<int> brokenItems;        // item numbers (from 1) answered with a page that is no problem
    std::map<int, QByteArray> documents; // items (from 1) served with a document of their own

    AssignmentServer()
    {
        server.route("GET", "/list", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            res.set_content(list, "text/xml");
        });
        server.route("GET", "/item", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string item = req.has_param("item") ? req.get_param_value("item") : req.get_param_value("exerciseId");
            std::lock_guard<std::mutex> lock(mutex);
            if (brokenItems.count(std::atoi(item.c_str())))
                res.set_content("<html>gone</html>", "text/html");
            else if (const auto doc = documents.find(std::atoi(item.c_str())); doc != documents.end())
                res.set_content(doc->second.toStdString(), "text/xml");
            else
                res.set_content(fieldProblemXml(QStringLiteral("Item ") + QString::fromStdString(item)).toStdString(),
                                "text/xml");
        });
        server.route("GET", "/two", [](const httplib::Request&, httplib::Response& res) {
            QByteArray xml = fieldProblemXml(QStringLiteral("Two"));
            xml.replace("<field name=\"f\" answer=\"2\"/>", "<field name=\"f\" answer=\"2\"/><field name=\"g\" answer=\"3\"/>");
            xml.replace("<control br=\"0\">f</control>", "<control br=\"0\">f</control><control br=\"0\">g</control>");
            res.set_content(xml.toStdString(), "text/xml");
        });
        server.route("POST", "/submit", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string reply = "OK";
            if (!replies.empty()) {
                reply = replies.front();
                replies.erase(replies.begin());
            }
            res.set_content(reply, "text/plain");
        });
        server.route("GET", "/grade", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        server.start();
    }
    QString url(const char* path) const { return server.url(QString::fromUtf8(path)); }
    void setList(const QByteArray& xml)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list = xml.toStdString();
    }
    std::vector<SeenRequest> posts() const
    {
        std::vector<SeenRequest> out;
        for (auto& r : server.requests())
            if (r.method == "POST")
                out.push_back(r);
        return out;
    }
};

// Puts a response into the field "f" of the panel's current problem.
inline void answerField(rir::TTDXProblemPanelBase& panel, const QString& text)
{
    ASSERT_NE(panel.Problem(), nullptr);
    FakeField* f = field(*panel.Problem(), "f");
    ASSERT_NE(f, nullptr);
    f->response = text;
    panel.Problem()->InputChanged();
}

// A form as the assignment tests drive it: the test's clock `now`, plain posts, shown at 800 x 600,
// its items and posts served by `site`.
inline void setUpAssignmentForm(rir::TPlayerActiveForm& form, AssignmentServer& site, const quint32& now)
{
    form.TickCount = [&now] { return now; };
    // The test's clock starts now; the form's clock counts time spent from it.
    form.TestStartTick = now;
    form.NetworkTimeout = 5;
    form.ScrambleKey = -1;
    form.resize(800, 600);
    form.show();
    form.GetExerciseURL = site.url("/item");
    form.SubmitURL = site.url("/submit");
}

struct AssignmentFixture {
    FieldKind fields;
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    AssignmentServer site;
    quint32 now = 1000;
    RecordingForm form;

    AssignmentFixture() { setUpAssignmentForm(form, site, now); }
    rir::TTDXProblemPanelBase& panel() { return *form.Panel(); }
    // Opens the navigation list through the form's content road.
    void open(const QByteArray& list)
    {
        site.setList(list);
        form.GetNavigationListURL = site.url("/list");
        form.StartLoading();
    }
    // Puts a response into the current problem's field.
    void answer(const QString& text) { answerField(panel(), text); }
    std::vector<SeenRequest> posts() const { return site.posts(); }
};

// The value of a parameter of a form-encoded text (the last one of that name).
inline QString param(const std::string& body, const QString& name)
{
    QString value;
    for (const QString& pair : QString::fromStdString(body).split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq >= 0 && pair.left(eq) == name)
            value = pair.mid(eq + 1);
    }
    return value;
}

} // namespace rirtest
