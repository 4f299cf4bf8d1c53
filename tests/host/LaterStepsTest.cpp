// Controls of a step that is done keep what they show when the text of a later step joins
// their frame: the examples, each with a step of text after the step that holds the control.
#include "HostTestSupport.h"

#include "common/ShownControls.h"
#include "equation/KvEqEditor.h"
#include "equation/RIREqLabel.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIREssay.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace rir;

namespace {

// The example with a step of text shown right after the step named `after`.
QString withALaterStep(const QTemporaryDir& dir, const char* example, const char* after)
{
    QFile in(QStringLiteral(RIR_SOURCE_DIR "/examples/") + QString::fromLatin1(example));
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(in.readAll());
    const QString display = QStringLiteral("<display step=\"%1\"/>").arg(QString::fromLatin1(after));
    const int windowEnd = text.indexOf(QStringLiteral("</window>"));
    const int shown = text.indexOf(display, text.indexOf(QStringLiteral("<controller>")));
    if (windowEnd < 0 || shown < 0)
        return QString();
    text.insert(shown + display.size(), QStringLiteral("<display step=\"later\"/>"));
    text.insert(windowEnd, QStringLiteral("<step name=\"later\"><rvxml><document><text>Later text joins the "
                                          "frame.</text></document></rvxml></step>"));
    return rirtest::writeFile(dir, QString::fromLatin1(example), text.toUtf8());
}

} // namespace

TEST(LaterSteps, ADoneStepsControlsLookTheSameOnceTheNextStepShows)
{
    const struct Row {
        const char* example;
        const char* after;    // the step that holds the control
        const char* control;  // the object whose control is watched
        // Brings the problem to that step and fills the control, when it needs more than the
        // problem's start.
        std::function<void(TTDXProblem&)> reach;
    } rows[] = {
        {"drawn-line-and-parabola.xml", "q", "plane", nullptr},
        {"number-line-and-point.xml", "q", "line", nullptr},
        {"number-line-and-point.xml", "q", "plane", nullptr},
        {"journal-entry.xml", "intro", "je", nullptr},
        {"fill-in-essay.xml", "q", "shape", nullptr},
        {"fill-in-essay.xml", "explain", "why",
         [](TTDXProblem& p) {
             // The first step done, then an essay with words and an equation in it.
             p.FinishStep();
             p.NextStep();
             auto* essay = rirtest::shownControl<TTDXEssayControl>(p, QStringLiteral("why"));
             ASSERT_TRUE(essay);
             essay->Editor()->setFocus();
             QTest::keyClicks(essay->Editor(), QStringLiteral("Each corner joins two sides: "));
             TTDXEqEditor* equation = essay->InsertEquation();
             ASSERT_TRUE(equation);
             QTest::keyClicks(equation, QStringLiteral("2/3"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.example) + " " + row.control);
        QTemporaryDir dir;
        const QString path = withALaterStep(dir, row.example, row.after);
        ASSERT_FALSE(path.isEmpty());
        TTDXProblemPanel panel;
        panel.resize(882, 640);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        panel.OpenFile(path, false, false);
        TTDXProblem& p = *panel.Problem();
        if (row.reach)
            row.reach(p);
        ASSERT_FALSE(HasFatalFailure());
        const QPointer<QWidget> control = rirtest::shownControl(p, QString::fromLatin1(row.control));
        ASSERT_TRUE(control);
        // The step is done as Show Answer does it; the keyboard is out of the control, so that no
        // focus frame or caret differs between the pictures.
        p.FinishStep();
        panel.setFocus();
        QApplication::processEvents();
        const QImage done = control->grab().toImage();
        p.NextStep();
        QApplication::processEvents();
        ASSERT_TRUE(p.CurrentStep());
        EXPECT_NE(p.CurrentStep()->Name(), QString::fromLatin1(row.after));
        ASSERT_TRUE(control);
        panel.setFocus();
        QApplication::processEvents();
        const QImage later = control->grab().toImage();
        EXPECT_EQ(later.size(), done.size());
        EXPECT_TRUE(later == done) << "the control changed when the later step showed";
        if (!(later == done)) {
            const QString name = QStringLiteral("later-steps-%1-%2").arg(QString::fromLatin1(row.example), QString::fromLatin1(row.control));
            done.save(QDir::temp().filePath(name + QStringLiteral("-done.png")));
            later.save(QDir::temp().filePath(name + QStringLiteral("-later.png")));
        }
    }
}
