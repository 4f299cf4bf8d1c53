#include "HostLoop.h"

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace otherhost {

QByteArray problemXml(const QString& text)
{
    return QStringLiteral("<rir><objects><field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>"
                          "</objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>%1 </text>"
                          "<control br=\"0\">f</control></document></rvxml></step></window></windows>"
                          "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/>"
                          "</controller></rir>")
        .arg(text)
        .toUtf8();
}

CourseServer::CourseServer()
{
    server.route("GET", "/list", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<testresults><ex id="1"/><ex id="2"/><ex id="3"/></testresults>)", "text/xml");
    });
    server.route("GET", "/item", [](const httplib::Request& req, httplib::Response& res) {
        const std::string item = req.has_param("item") ? req.get_param_value("item") : req.get_param_value("exerciseId");
        res.set_content(problemXml(QStringLiteral("Item ") + QString::fromStdString(item)).toStdString(), "text/xml");
    });
    // The items again, from a server that takes its time over each.
    server.route("GET", "/slowitem", [](const httplib::Request& req, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const std::string item = req.has_param("item") ? req.get_param_value("item") : req.get_param_value("exerciseId");
        res.set_content(problemXml(QStringLiteral("Item ") + QString::fromStdString(item)).toStdString(), "text/xml");
    });
    server.route("GET", "/one", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(problemXml(QStringLiteral("One plus one is")).toStdString(), "text/xml");
    });
    // A download that never answers (until the server stops).
    server.route("GET", "/hang", [this](const httplib::Request&, httplib::Response& res) {
        server.idle();
        res.status = 503;
    });
    server.route("POST", "/submit", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("OK", "text/plain");
    });
    // A server that fails every post.
    server.route("POST", "/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("failed", "text/plain");
    });
    server.route("POST", "/flaky", [this](const httplib::Request&, httplib::Response& res) {
        if (flakyPosts++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            res.status = 500;
            res.set_content("failed", "text/plain");
            return;
        }
        res.set_content("OK", "text/plain");
    });
    server.route("GET", "/homework", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)", "text/xml");
    });
    // A server that takes its time over each post.
    server.route("POST", "/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        res.set_content("OK", "text/plain");
    });
    server.start();
}

ParamList CourseServer::testPage() const
{
    return {{QStringLiteral("GetNavigationListURL"), url("/list")},
            {QStringLiteral("GetExerciseURL"), url("/item")},
            {QStringLiteral("SubmitURL"), url("/submit")}};
}

ParamList CourseServer::homeworkPage() const
{
    return {{QStringLiteral("GetNavigationListURL"), url("/homework")},
            {QStringLiteral("GetExerciseURL"), url("/item")},
            {QStringLiteral("SubmitURL"), url("/submit")}};
}

size_t CourseServer::posts() const
{
    size_t n = 0;
    for (const rirtest::SeenRequest& r : server.requests())
        n += r.method == "POST";
    return n;
}

std::vector<QString> CourseServer::postBodies(const char* path) const
{
    std::vector<QString> bodies;
    for (const rirtest::SeenRequest& r : server.requests()) {
        if (r.method != "POST" || r.path != path)
            continue;
        QByteArray body = QByteArray::fromStdString(r.body);
        // A test's answers come scrambled with the default key.
        if (r.header("Content-Type") == "application/x-binary")
            for (char& c : body)
                c = char(c ^ 0x5A);
        bodies.push_back(QString::fromUtf8(body));
    }
    return bodies;
}

void runMainLoop(const std::vector<Step>& steps, int limitMs)
{
    size_t next = 0;
    // A tick of its own for each look: a timer whose slot runs a loop does not fire again until
    // the slot returns.
    QObject ticks;
    const int mainLevel = QThread::currentThread()->loopLevel() + 1;
    std::function<void()> tick = [&] {
        if (next == steps.size()) {
            // Not while the last step's work still waits in a loop of its own (a post at
            // closing): ending the application would end that wait too.
            if (QThread::currentThread()->loopLevel() != mainLevel) {
                QTimer::singleShot(5, &ticks, tick);
                return;
            }
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(5, &ticks, tick);
        if ((steps[next].where == Step::MainLoop && QThread::currentThread()->loopLevel() != mainLevel)
            || (steps[next].when && !steps[next].when()))
            return;
        const Step& step = steps[next++];
        if (step.act)
            step.act();
    };
    QTimer limit;
    limit.setSingleShot(true);
    QString seen;
    QObject::connect(&limit, &QTimer::timeout, [&] {
        QStringList shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
        seen = QStringLiteral("loop level %1, windows shown: %2")
                   .arg(QThread::currentThread()->loopLevel())
                   .arg(shown.join(QStringLiteral(", ")));
        QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, &ticks, tick);
    limit.start(limitMs);
    QApplication::exec();
    limit.stop();
    if (!seen.isEmpty())
        ADD_FAILURE() << "this never came: " << (next < steps.size() ? steps[next].what : "the end of the last step")
                      << " (" << seen.toStdString() << ")";
}

QDialog* openDialog()
{
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

QWidget* windowAround(PageHost& page)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("The host's window"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.frame);
    window->resize(900, 700);
    window->show();
    return window;
}

bool windowShown(const char* title, const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()
            && (w->windowTitle() == QLatin1String(title)
                || (className && QLatin1String(w->metaObject()->className()) == QLatin1String(className))))
            return true;
    return false;
}

testing::AssertionResult opened(PageHost& page, const std::optional<ParamList>& params)
{
    QString error;
    if (!page.create(&error))
        return testing::AssertionFailure() << error.toStdString();
    if (params) {
        if (const HRESULT h = page.loadParameters(*params); h != S_OK)
            return testing::AssertionFailure() << "the parameters were refused (" << hresultText(h).toStdString() << ")";
    }
    return testing::AssertionSuccess();
}

std::string text(const Answer& a)
{
    return QStringLiteral("%1 %2").arg(hresultText(a.code), a.message).toStdString();
}

} // namespace otherhost
