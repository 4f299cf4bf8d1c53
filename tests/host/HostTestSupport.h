// Helpers of the host tests: a panel that records what the form asks of it, and small
// problem documents.
#pragma once

#include <gtest/gtest.h>

#include "host/PlayerActiveForm.h"
#include "host/RIRProblemPanelBase.h"
#include "problem/RIRProblem.h"
#include "platform/ui/ScriptedUiService.h"
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace rirtest {

// A document with one step of text.
inline QByteArray problemXml(const QString& text = QStringLiteral("Hello"))
{
    return QStringLiteral("<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>%1"
                          "</text></document></rvxml></step></window></windows><layout type=\"topbottom\">"
                          "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>")
        .arg(text)
        .toUtf8();
}

// Ways a step of a problem is left unshown: none, its window has no frame, its text does not
// read, the script names a step that does not exist.
enum class Unshown { None, NoFrame, BadText, NoStep };

// Step "a" (asking for the field f, whose answer is 2, with `askField`), then the script shows
// step "b" of window "w2", left unshown as `unshown` says, and then step "c".
inline QByteArray stepsXml(Unshown unshown, bool askField = true)
{
    const QString window = unshown == Unshown::NoFrame ? QStringLiteral("gone") : QStringLiteral("w2");
    const QString text = unshown == Unshown::BadText ? QStringLiteral("<break width=\"999\"/>") : QStringLiteral("<text>More.</text>");
    const QString shown = unshown == Unshown::NoStep ? QStringLiteral("nosuch") : QStringLiteral("b");
    const QString field = askField ? QStringLiteral("<control br=\"0\">f</control>") : QString();
    return QStringLiteral("<rir><objects><field name=\"f\" answer=\"2\"/></objects><windows><window name=\"w\">"
                          "<step name=\"a\"><rvxml><document><text>f = </text>%4</document></rvxml></step>"
                          "<step name=\"c\"><rvxml><document><text>Done.</text></document></rvxml></step></window>"
                          "<window name=\"%1\"><step name=\"b\"><rvxml><document>%2</document></rvxml></step></window>"
                          "</windows><layout type=\"topbottom\"><frame window=\"w\"/><frame window=\"w2\"/></layout>"
                          "<controller><display step=\"a\"/><display step=\"%3\"/><display step=\"c\"/></controller></rir>")
        .arg(window, text, shown, field)
        .toUtf8();
}

// The bundled graph with interactions (slope-explorer.xml); `badRange`: the first slider's range
// does not evaluate, so that opening the Graph Interactions window shows its error box.
inline QByteArray slopeExplorerXml(bool badRange)
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/slope-explorer.xml"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray xml = f.readAll();
    if (badRange)
        xml.replace("<Param varname=\"s\" min=\"-4\"", "<Param varname=\"s\" min=\"1/0\"");
    return xml;
}

// What a file holds; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The warnings of a problem's load log, without their "[Warning] ".
inline QStringList loadLogWarnings(rir::TTDXProblem& p)
{
    QStringList out;
    for (const QString& line : p.LoadLog())
        if (line.startsWith(QStringLiteral("[Warning] ")))
            out << line.mid(10);
    return out;
}

// Writes a file into the folder and returns its path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

class RecordingPanel : public rir::TTDXProblemPanelBase {
public:
    using TTDXProblemPanelBase::TTDXProblemPanelBase;

    std::vector<int> timeDisplays;
    std::vector<bool> submits;
    std::vector<int> shownItems;
    int storeQuestions = 0, homeworkPosts = 0;
    bool complete = true;
    bool allAnswered = false;

    void UpdateTimeDisplay(int seconds) override { timeDisplays.push_back(seconds); }
    void SubmitTest(bool outOfTime) override
    {
        submits.push_back(outOfTime);
        TTDXProblemPanelBase::SubmitTest(outOfTime);
    }
    void ShowListItemAt(int index) override
    {
        shownItems.push_back(index);
        TTDXProblemPanelBase::ShowListItemAt(index);
    }
    void ShowTestItemAt(int index) override
    {
        shownItems.push_back(index);
        TTDXProblemPanelBase::ShowTestItemAt(index);
    }
    void ShowHomeworkItemAt(int index) override
    {
        shownItems.push_back(index);
        TTDXProblemPanelBase::ShowHomeworkItemAt(index);
    }
    bool CheckProblemComplete(bool, bool) override { return complete; }
    bool AllInputsAnswered() const override { return allAnswered; }
    bool StoreQuestion() override
    {
        ++storeQuestions;
        return true;
    }
    bool PostHomeworkResult() override
    {
        ++homeworkPosts;
        return true;
    }
};

// A form whose panel is a RecordingPanel, with scripted boxes and a fake clock.
struct FormFixture {
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    quint32 now = 1000;
    rir::TPlayerActiveForm form{nullptr, [] { return new RecordingPanel(); }};

    FormFixture()
    {
        form.TickCount = [this] { return now; };
        // The test's clock starts now; the form's clock counts time spent from it.
        form.TestStartTick = now;
        form.resize(800, 600);
        form.show();
    }
    RecordingPanel& panel() { return *static_cast<RecordingPanel*>(form.Panel()); }
};


inline void processPosted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace rirtest
