// A step's text read from its document is shown from the tree kept with it; a text changed
// since, or one that never came from a document, is parsed. Both give the same view.
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRWindowManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace rir;

namespace {

QString describeView(const TCustomRichView& view)
{
    QString out;
    for (int i = 0; i < view.itemCount(); ++i) {
        const TCustomRVItemInfo* item = view.RVData().item(i);
        out += QStringLiteral("%1 style=%2 para=%3 [%4] tag=[%5]/%6 hint=[%7] %8%9%10%11")
                   .arg(QString::fromLatin1(typeid(*item).name()))
                   .arg(item->styleNo)
                   .arg(item->paraNo)
                   .arg(item->text, item->tag)
                   .arg(item->tagNumber)
                   .arg(item->hint)
                   .arg(int(item->continuesLine))
                   .arg(int(item->lineBreakInPara))
                   .arg(int(item->pageBreakBefore))
                   .arg(int(item->unicode));
        if (const auto* control = dynamic_cast<const TRVControlItemInfo*>(item); control && control->control())
            out += QStringLiteral(" control=%1:%2").arg(QString::fromLatin1(control->control()->metaObject()->className()),
                                                        control->control()->objectName());
        out += u'\n';
    }
    return out;
}

// The step's text shown in a new view of the problem's style, as the view then holds it.
QString shown(TTDXProblem& problem, const QString& text)
{
    TCustomRichView view;
    view.setStyle(problem.StyleSheet());
    view.resize(640, 480);
    problem.LoadStepText(&view, text, true, nlNextLine);
    return describeView(view);
}

} // namespace

TEST(StepTextReading, EveryStepOfTheExamplesShowsAsItsParsedText)
{
    const QDir dir(QStringLiteral(RIR_SOURCE_DIR "/examples"));
    int steps = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        if (!bytes.contains("<rir"))
            continue; // an assignment, not a problem
        TTDXProblem problem;
        problem.LoadFromBytes(bytes);
        TTDXWindowManager* windows = problem.WindowManager();
        for (int w = 0; w < windows->WindowCount(); ++w) {
            for (int s = 0; s < windows->GetWindow(w)->StepCount(); ++s) {
                TTDXStep* step = windows->GetWindow(w)->GetStep(s);
                if (step->Text.isEmpty())
                    continue;
                // A copy of the characters is a text the problem never read: it is parsed.
                const QString parsedCopy(step->Text.constData(), step->Text.size());
                const QString fromTree = shown(problem, step->Text);
                EXPECT_FALSE(fromTree.isEmpty()) << name.toStdString();
                EXPECT_EQ(fromTree, shown(problem, parsedCopy)) << name.toStdString() << " " << step->Name().toStdString();
                ++steps;
            }
        }
    }
    EXPECT_GT(steps, 20);
}

TEST(StepTextReading, ATextChangedAfterTheLoadShowsAsChanged)
{
    TTDXProblem problem;
    problem.LoadFromBytes(QByteArrayLiteral(
        "<rir><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>first</text></document></rvxml>"
        "</step></window></windows></rir>"));
    TTDXStep* step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(shown(problem, step->Text).contains(QStringLiteral("[first]")));
    // Edited in place, replaced, and read again from another document.
    step->Text.replace(QStringLiteral("first"), QStringLiteral("fixed"));
    EXPECT_TRUE(shown(problem, step->Text).contains(QStringLiteral("[fixed]")));
    step->Text = QStringLiteral("<rvxml><document><text>second</text></document></rvxml>");
    EXPECT_TRUE(shown(problem, step->Text).contains(QStringLiteral("[second]")));
    problem.LoadFromBytes(QByteArrayLiteral(
        "<rir><windows><window name=\"w\"><step name=\"s\"><rvxml><document><text>third</text></document></rvxml>"
        "</step></window></windows></rir>"));
    step = problem.FindStep(QStringLiteral("s"));
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(shown(problem, step->Text).contains(QStringLiteral("[third]")));
}
