// The bundled assignment (examples/assignment.xml) worked from its first item to its last as a
// student works it in the player: each item opened from the navigation strip, its answers
// given with keys and the mouse, Check Answer clicked, the popups answered. Every item answered
// right ends complete with a correct result.
#include "HostTestSupport.h"

#include "common/GraphClicks.h"
#include "common/JournalInput.h"
#include "common/ShownControls.h"
#include "graph/FormGraphPalette.h"
#include "graph/GraphManager.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/TDXXYCursor.h"
#include "host/FormNavigation.h"
#include "host/LocalAssignment.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRInputField.h"
#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <functional>

using namespace rir;
using namespace rirtest;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

struct Walk {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    TPlayerActiveForm form{nullptr, [] { return new TTDXProblemPanel(); }};
    TTDXProblemPanel& panel = *static_cast<TTDXProblemPanel*>(form.Panel());
    std::vector<int> results;

    Walk()
    {
        panel.ObjectiveId = -1;
        form.resize(1000, 760);
        form.show();
        form.activateWindow();
        TLocalAssignment::Serve(form, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
        form.StartLoading();
        settle();
    }
    TTDXProblem& p() { return *panel.Problem(); }
    // Opens an item with its navigation button and listens for its posted result.
    void open(int index)
    {
        // The item's button on the strip, turning the page while it is not shown.
        TNavButton* button = nullptr;
        for (int turns = 0; !button && turns < 3; ++turns) {
            for (TNavButton* b : panel.Navigation()->Buttons())
                if (!b->isHidden() && b->Item && b->Item->Ordinal == index)
                    button = b;
            if (!button) {
                QTest::mouseClick(panel.Navigation()->btnNext, Qt::LeftButton);
                settle();
            }
        }
        ASSERT_TRUE(button) << "no button for item " << index;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        ASSERT_EQ(panel.CurrentIndex, index);
        ASSERT_NE(panel.Problem(), nullptr);
        results.clear();
        auto post = p().OnResult;
        p().OnResult = [this, post](TTDXProblem* sender, int code) {
            results.push_back(code);
            return post ? post(sender, code) : true;
        };
    }
    int value(const char* name)
    {
        return static_cast<TTDXVariable*>(p().FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    }
    // Types into an answer field as keys, after clicking it.
    void type(const char* field, const QString& text)
    {
        auto* f = qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(field)));
        ASSERT_TRUE(f && f->Editor()) << field;
        QTest::mouseClick(f->Editor(), Qt::LeftButton, {}, QPoint(4, f->Editor()->height() / 2));
        QTest::keyClicks(f->Editor(), text);
    }
    void check()
    {
        ASSERT_TRUE(panel.btnCheckAnswer->isVisible());
        ASSERT_TRUE(panel.btnCheckAnswer->isEnabled()) << p().CurrentStep()->Name().toStdString();
        QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton);
        settle();
        // A right answer leaves no feedback popup open ("Please try again." stays open).
        if (p().OpenPopup())
            ADD_FAILURE() << "a feedback popup is open after " << p().CurrentStep()->Name().toStdString();
    }
    // Continue past paused steps.
    void goOn()
    {
        while (p().State() == psPaused && panel.btnContinue->isVisible()) {
            QTest::mouseClick(panel.btnContinue, Qt::LeftButton);
            settle();
        }
    }
    void pick(const char* choice, const QString& text)
    {
        auto* mc = qobject_cast<TTDXMultChoice*>(p().FindObject(QString::fromLatin1(choice)));
        auto* control = shownControl<TTDXMCControl>(p(), QString::fromLatin1(choice));
        ASSERT_TRUE(mc && control) << choice;
        for (int i = 0; i < mc->AnswerCount(); ++i)
            if (mc->AnswerAt(i)->Text.contains(u'>' + text + u'<')) {
                TTDXMCGlyphButton* button = control->GetPanel(i)->Button();
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
                return;
            }
        ADD_FAILURE() << "no answer " << text.toStdString();
    }
    void write(const char* essay, const QString& text)
    {
        auto* box = shownControl<TTDXEssayControl>(p(), QString::fromLatin1(essay));
        ASSERT_TRUE(box) << essay;
        box->Editor()->setFocus();
        QTest::keyClicks(box->Editor(), text);
    }
};

} // namespace

TEST(AssignmentWalk, EveryItemAnsweredRightEndsCompleteWithACorrectResult)
{
    Walk w;
    ASSERT_NE(w.panel.Navigation(), nullptr);
    ASSERT_EQ(w.panel.ItemCount(), 12);

    const std::vector<std::pair<const char*, std::function<void()>>> items = {
        {"sample-problem", [&] {
             const int len = w.value("len"), wid = w.value("wid");
             w.type("perim", QString::number(2 * (len + wid)));
             w.check();
             w.type("area", QString::number(len * wid));
             w.check();
         }},
        {"triangle-figure", [&] {
             const int a = w.value("a"), b = w.value("b");
             w.type("hyp", QString::number(std::sqrt(double(a * a + b * b)), 'f', 2));
             w.check();
         }},
        {"multiple-choice", [&] {
             w.pick("prime", QStringLiteral("7"));
             w.pick("even", QStringLiteral("12"));
             w.pick("even", QStringLiteral("100"));
             w.check();
         }},
        {"fill-in-essay", [&] {
             auto* shape = shownControl<TTDXFillInControl>(w.p(), QStringLiteral("shape"));
             auto* corners = shownControl<TTDXFillInControl>(w.p(), QStringLiteral("corners"));
             ASSERT_TRUE(shape && corners);
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(shape, Qt::Key_Down);
             EXPECT_EQ(shape->Text(), QStringLiteral("polygon"));
             QTest::keyClick(corners, Qt::Key_Down);
             QTest::keyClick(corners, Qt::Key_Down);
             w.check();
             // The written answer, in its own step: done once something is written.
             ASSERT_EQ(w.p().CurrentStep()->Name(), QStringLiteral("explain"));
             w.write("why", QStringLiteral("Each corner joins two sides, so they come in equal numbers."));
             w.check();
         }},
        {"savings-plan", [&] {
             w.goOn();
             // Any number or expression of the right value, as the status line says: the rate
             // as a fraction, the years as a sum.
             w.type("rate", QStringLiteral("%1/100").arg(w.value("r")));
             w.type("years", QStringLiteral("1+2"));
             w.check();
         }},
        {"journal-entry", [&] {
             TTDXAccountingGrid* grid = shownControl<TTDXAccountingGrid>(w.p(), QStringLiteral("je"));
             ASSERT_TRUE(grid);
             const auto account = [grid](int row, int index) { pickAccount(grid, row, index); };
             const auto amount = [grid](int col, int row, int value) { typeAmount(grid, col, row, QString::number(value)); };
             const int a = w.value("a"), b = w.value("b");
             account(1, 1); // the list starts with an empty entry
             amount(1, 1, a * 100);
             account(2, 2);
             amount(1, 2, b * 100);
             account(3, 3);
             amount(2, 3, (a + b) * 100);
             grid->FocusCell(0, 1, true);
             w.check();
         }},
        {"budget-charts", [&] {
             w.type("foodcost", QString::number(w.value("food") * 100));
             w.check();
         }},
        {"function-graph", [&] {
             w.type("vh", QString::number(w.value("h")));
             w.type("vk", QString::number(w.value("k")));
             w.check();
         }},
        {"histogram-normal", [&] {
             w.pick("topclass", QStringLiteral("11 to 12 cm"));
             w.check();
             ASSERT_EQ(w.p().CurrentStep()->Name(), QStringLiteral("fitquestion"));
             w.write("fit", QStringLiteral("Well: the bars follow the curve closely."));
             w.check();
         }},
        {"number-line-and-point", [&] {
             auto* edge = qobject_cast<TTDXNumberLineCursor*>(w.p().FindObject(QStringLiteral("edge")));
             auto* vertex = qobject_cast<TTDXXYCursor*>(w.p().FindObject(QStringLiteral("vertex")));
             ASSERT_TRUE(edge && vertex && edge->PointCursor() && vertex->PointCursor());
             // The number line's point: the arrow keys, as the text says.
             auto* line = edge->PointCursor()->Graph();
             line->setFocus();
             line->SetSelectedBlob(edge->PointCursor());
             for (int i = 0; i < 5; ++i)
                 QTest::keyClick(line, Qt::Key_Left);
             EXPECT_DOUBLE_EQ(edge->Value, -2.5);
             // The plane's point: clicked, then moved with the arrow keys.
             auto* plane = vertex->PointCursor()->Graph();
             QTest::mouseClick(plane, Qt::LeftButton, {},
                               QPoint(vertex->PointCursor()->ViewX(), vertex->PointCursor()->ViewY()));
             for (int i = 0; i < 2; ++i)
                 QTest::keyClick(plane, Qt::Key_Right);
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(plane, Qt::Key_Up);
             EXPECT_EQ(vertex->PointX, 2);
             EXPECT_EQ(vertex->PointY, 3);
             // Then Check Answer, as the text says last.
             w.check();
         }},
        {"drawn-line-and-parabola", [&] {
             auto* plane = qobject_cast<TTDXXYGraph*>(w.p().FindObject(QStringLiteral("plane")));
             ASSERT_TRUE(plane && plane->GetGraphControl() && plane->GetGraphControl()->Palette());
             TTDXXYGraphControl& c = *plane->GetGraphControl();
             // The instruction line says what the picked tool wants next, at once.
             QTest::mouseClick(c.Palette()->btnLine, Qt::LeftButton);
             EXPECT_EQ(w.panel.lblStatus->text(), c.Manager()->GetPromptText());
             clickGraph(c, -2, -1);
             EXPECT_EQ(w.panel.lblStatus->text(), c.Manager()->GetPromptText());
             settle();
             w.form.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/sdgrapher-prompt-line.png"));
             clickGraph(c, 0, 1);
             QTest::mouseClick(c.Palette()->btnParabolaDown, Qt::LeftButton);
             clickGraph(c, 1, -2);
             clickGraph(c, 2, -1);
             w.check();
         }},
        {"slope-explorer", [&] {
             w.type("slope", QString::number(w.value("m")));
             w.type("intercept", QString::number(w.value("b")));
             w.check();
         }},
    };
    ASSERT_EQ(int(items.size()), w.panel.ItemCount());
    for (int i = 0; i < int(items.size()); ++i) {
        SCOPED_TRACE(items[size_t(i)].first);
        w.open(i);
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(w.panel.Items[size_t(i)].IdAlias.startsWith(QString::fromLatin1(items[size_t(i)].first)));
        ASSERT_EQ(w.p().State(), psWaitingInput);
        items[size_t(i)].second();
        EXPECT_EQ(w.p().State(), psComplete);
        EXPECT_TRUE(w.p().IsAllCorrect());
        EXPECT_EQ(w.results, std::vector<int>{1});
        for (const auto& m : w.boxes.messages())
            ADD_FAILURE() << m.text.toStdString();
        w.boxes.clearRecords();
    }
}
