// Each answer kind of the examples answered partly right and partly wrong through its controls,
// its review data loaded into the problem again: every box shows what was entered, with the
// tries and the step, the review data go back as the very bytes that were read while the
// student changes nothing, and a new answer is what the next review data hold.
#include <gtest/gtest.h>

#include "MultChoiceClicks.h"
#include "common/GraphClicks.h"
#include "common/JournalInput.h"
#include "common/ShownControls.h"
#include "problem/CheckingTestSupport.h"

#include "graph/FormGraphPalette.h"
#include "graph/GraphManager.h"
#include "graph/TDXXYGraphControl.h"
#include "graph/TDXXYPointCursor.h"
#include "graphobjects/GrapherEditObjects.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/SDGrapher.h"
#include "graphobjects/TDXCursorBase.h"
#include "graphobjects/TDXXYCursor.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRInputField.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/XMLFormat.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace rir;

namespace {

// An example problem shown as homework on a panel, with the host's review data writer.
struct Shown {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope{popups};
    std::unique_ptr<TXMLFormat> format = TXMLFormat::CreateReviewDataFormat();
    QWidget panel;
    TTDXProblem p;

    Shown(const char* example, const QByteArray& review)
    {
        panel.resize(640, 760);
        panel.show();
        p.HomeworkMode = true;
        p.ReviewFormat = format.get();
        p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/") + QString::fromLatin1(example));
        if (!review.isEmpty())
            p.LoadReviewDataFromBytes(review);
        p.Display(&panel);
        QCoreApplication::processEvents();
    }
    template <class T> T* object(const char* name) { return qobject_cast<T*>(p.FindObject(QString::fromLatin1(name))); }
    template <class T> T* control(const char* name) { return rirtest::shownControl<T>(p, QString::fromLatin1(name)); }
};

// What the objects of a problem hold, as their review data.
QString objectsData(const TTDXProblem& p)
{
    xml::XmlDocument doc(QStringLiteral("r"));
    p.ObjectManager()->WriteReviewData(*doc.documentElement());
    return QString::fromUtf8(doc.toBytes());
}

QString intText(TTDXProblem& p, const char* name)
{
    QString text;
    p.FindObject(QString::fromLatin1(name))->GetPropertyText(QString(), text);
    return text;
}

void typeInto(TTDXInputField* field, const QString& text)
{
    ASSERT_TRUE(field && field->Editor());
    field->Editor()->Clear();
    QTest::keyClicks(field->Editor(), text);
}

using rirtest::click;
using rirtest::positionOf;

using rirtest::pickAccount;
using rirtest::typeAmount;

struct Kind {
    const char* what;
    const char* example;
    std::function<void(Shown&)> answer; // partly right, partly wrong, through the controls
    std::function<void(Shown&)> shows;  // what the boxes of the replay show
    std::function<void(Shown&)> change; // one more answer
    const char* changed;                // what the review data then hold (none: only that they differ)
};

} // namespace

TEST(ReplaySweep, EveryKindReplaysWhatWasSavedAndPostsItBackUnchanged)
{
    const Kind kinds[] = {
        {"equation fields: the perimeter right, the area wrong", "sample-problem.xml",
         [](Shown& s) {
             const int len = intText(s.p, "len").toInt(), wid = intText(s.p, "wid").toInt();
             typeInto(s.object<TTDXInputField>("perim"), QString::number(2 * (len + wid)));
             ASSERT_TRUE(s.p.CheckAnswer());
             s.p.NextStep();
             if (!s.control<TTDXEqEditorField>("area"))
                 s.p.NextStep();
             typeInto(s.object<TTDXInputField>("area"), QStringLiteral("1234"));
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             EXPECT_TRUE(s.object<TTDXInputField>("perim")->Correct);
             EXPECT_FALSE(s.object<TTDXInputField>("area")->Correct);
             ASSERT_TRUE(s.object<TTDXInputField>("area")->Editor());
             EXPECT_EQ(s.object<TTDXInputField>("area")->Editor()->Text(), QStringLiteral("1234"));
         },
         [](Shown& s) {
             typeInto(s.object<TTDXInputField>("area"), QStringLiteral("4321"));
             s.p.CheckAnswer();
         },
         "4321"},
        {"multiple choice of one (right) and of several (wrong)", "multiple-choice.xml",
         [](Shown& s) {
             auto* prime = s.object<TTDXMultChoice>("prime");
             auto* even = s.object<TTDXMultChoice>("even");
             click(s.control<TTDXMCControl>("prime"), positionOf(*prime, QStringLiteral("7")));
             click(s.control<TTDXMCControl>("even"), positionOf(*even, QStringLiteral("12")));
             click(s.control<TTDXMCControl>("even"), positionOf(*even, QStringLiteral("15")));
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* even = s.object<TTDXMultChoice>("even");
             EXPECT_FALSE(even->Correct);
             auto* evenPanel = s.control<TTDXMCControl>("even");
             ASSERT_TRUE(evenPanel);
             EXPECT_TRUE(evenPanel->GetPanel(positionOf(*even, QStringLiteral("12")))->Button()->isChecked());
             EXPECT_TRUE(evenPanel->GetPanel(positionOf(*even, QStringLiteral("15")))->Button()->isChecked());
             EXPECT_FALSE(evenPanel->GetPanel(positionOf(*even, QStringLiteral("100")))->Button()->isChecked());
         },
         [](Shown& s) {
             auto* even = s.object<TTDXMultChoice>("even");
             click(s.control<TTDXMCControl>("even"), positionOf(*even, QStringLiteral("15")));
             click(s.control<TTDXMCControl>("even"), positionOf(*even, QStringLiteral("100")));
             s.p.CheckAnswer();
         },
         "multiresponses=\"0,2\""},
        {"drop-down fill-ins: the shape right, the corners wrong", "fill-in-essay.xml",
         [](Shown& s) {
             auto* shape = s.control<TTDXFillInControl>("shape");
             auto* corners = s.control<TTDXFillInControl>("corners");
             ASSERT_TRUE(shape && corners);
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(shape, Qt::Key_Down);
                 QTest::keyClick(corners, Qt::Key_Down); // past the blank line and the sides
             }
             ASSERT_EQ(shape->Text(), QStringLiteral("polygon"));
             ASSERT_EQ(corners->Text(), intText(s.p, "twice"));
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* shape = s.control<TTDXFillInControl>("shape");
             auto* corners = s.control<TTDXFillInControl>("corners");
             ASSERT_TRUE(shape && corners);
             EXPECT_EQ(shape->Text(), QStringLiteral("polygon"));
             EXPECT_EQ(corners->Text(), intText(s.p, "twice"));
             EXPECT_FALSE(s.object<TTDXFillIn>("corners")->Correct);
         },
         [](Shown& s) {
             auto* corners = s.control<TTDXFillInControl>("corners");
             ASSERT_TRUE(corners);
             const QString sides = intText(s.p, "sides");
             QTest::keyClick(corners, Qt::Key_Up);
             ASSERT_EQ(corners->Text(), sides);
             EXPECT_TRUE(s.p.CheckAnswer());
         },
         "value=\"0\" order=\"0,1,2\" name=\"corners\""},
        {"essay written, its step open", "fill-in-essay.xml",
         [](Shown& s) {
             auto* shape = s.control<TTDXFillInControl>("shape");
             auto* corners = s.control<TTDXFillInControl>("corners");
             ASSERT_TRUE(shape && corners);
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(shape, Qt::Key_Down);
             QTest::keyClick(corners, Qt::Key_Down);
             QTest::keyClick(corners, Qt::Key_Down);
             ASSERT_TRUE(s.p.CheckAnswer());
             s.p.NextStep();
             auto* essay = s.control<TTDXEssayControl>("why");
             ASSERT_TRUE(essay);
             essay->Editor()->setFocus();
             QTest::keyClicks(essay->Editor(), QStringLiteral("Each corner joins two sides."));
             ASSERT_TRUE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* essay = s.control<TTDXEssayControl>("why");
             ASSERT_TRUE(essay);
             EXPECT_TRUE(essay->Editor()->RVData().plainText().startsWith(QStringLiteral("Each corner joins two sides.")));
         },
         nullptr, nullptr},
        {"number line right, XY point wrong", "number-line-and-point.xml",
         [](Shown& s) {
             auto* edge = s.object<TTDXNumberLineCursor>("edge");
             auto* vertex = s.object<TTDXXYCursor>("vertex");
             ASSERT_TRUE(edge && vertex && edge->PointCursor() && vertex->PointCursor());
             edge->PointCursor()->Graph()->SetSelectedBlob(edge->PointCursor());
             for (int i = 0; i < 5; ++i)
                 edge->PointCursor()->Nudge(-1, 0);
             auto* plane = dynamic_cast<TTDXXYGraphControl*>(vertex->PointCursor()->Graph());
             ASSERT_TRUE(plane);
             plane->SetSelectedBlob(vertex->PointCursor());
             QTest::keyClick(plane, Qt::Key_Right);
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(plane, Qt::Key_Up);
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* edge = s.object<TTDXNumberLineCursor>("edge");
             auto* vertex = s.object<TTDXXYCursor>("vertex");
             EXPECT_DOUBLE_EQ(edge->Value, -2.5);
             EXPECT_EQ(vertex->PointX, 1);
             EXPECT_EQ(vertex->PointY, 3);
             auto* box = s.control<TTDXCursorEdit>("vertex");
             ASSERT_TRUE(box);
             EXPECT_EQ(box->Text(), QStringLiteral("(1,3)"));
         },
         [](Shown& s) {
             auto* vertex = s.object<TTDXXYCursor>("vertex");
             ASSERT_TRUE(vertex->PointCursor());
             auto* plane = dynamic_cast<TTDXXYGraphControl*>(vertex->PointCursor()->Graph());
             ASSERT_TRUE(plane);
             plane->SetSelectedBlob(vertex->PointCursor());
             QTest::keyClick(plane, Qt::Key_Right);
             s.p.CheckAnswer();
         },
         "valuex=\"2\" valuey=\"3\""},
        {"drawn line (wrong) and parabola (right)", "drawn-line-and-parabola.xml",
         [](Shown& s) {
             auto* plane = s.object<TTDXXYGraph>("plane");
             TTDXXYGraphControl* c = plane ? plane->GetGraphControl() : nullptr;
             ASSERT_TRUE(c && c->Palette());
             QTest::mouseClick(c->Palette()->btnLine, Qt::LeftButton);
             rirtest::clickGraph(*c, -2, -1);
             rirtest::clickGraph(*c, 0, 3);
             QTest::mouseClick(c->Palette()->btnParabolaDown, Qt::LeftButton);
             rirtest::clickGraph(*c, 1, -2);
             rirtest::clickGraph(*c, 2, -1);
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* drawing = s.object<TTDXSDGrapher>("drawing");
             ASSERT_TRUE(drawing);
             EXPECT_FALSE(drawing->Correct);
             ASSERT_EQ(drawing->DrawnObjectCount(), 2);
             EXPECT_EQ(drawing->DrawnObject(0)->TypeName, QStringLiteral("line"));
             EXPECT_EQ(drawing->DrawnObject(1)->TypeName, QStringLiteral("parabola"));
             auto* plane = s.object<TTDXXYGraph>("plane");
             ASSERT_TRUE(plane && plane->GetGraphControl());
             EXPECT_EQ(plane->GetGraphControl()->Manager()->StudentObjectCount(), 2);
         },
         nullptr, nullptr},
        {"journal: accounts and debits right, the revenue wrong", "journal-entry.xml",
         [](Shown& s) {
             auto* grid = s.control<TTDXAccountingGrid>("je");
             ASSERT_TRUE(grid);
             const int a = intText(s.p, "a").toInt(), b = intText(s.p, "b").toInt();
             pickAccount(grid, 1, 2);
             typeAmount(grid, 1, 1, QString::number(b * 100));
             pickAccount(grid, 2, 1);
             typeAmount(grid, 1, 2, QString::number(a * 100));
             pickAccount(grid, 3, 3);
             typeAmount(grid, 2, 3, QStringLiteral("17"));
             grid->FocusCell(0, 1, true);
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* table = s.object<TTDXAccountingTable>("je");
             ASSERT_TRUE(table);
             EXPECT_FALSE(table->Correct);
             EXPECT_EQ(table->Cell(2, 3)->Response, QStringLiteral("17"));
             EXPECT_EQ(table->Cell(1, 1)->Response, QString::number(intText(s.p, "b").toInt() * 100));
         },
         [](Shown& s) {
             auto* grid = s.control<TTDXAccountingGrid>("je");
             ASSERT_TRUE(grid);
             typeAmount(grid, 2, 3, QStringLiteral("9"));
             grid->FocusCell(0, 1, true);
             s.p.CheckAnswer();
         },
         nullptr},
        {"socratic: the sale price wrong", "socratic-sale.xml",
         [](Shown& s) {
             if (!s.object<TTDXInputField>("saleprice")->Editor())
                 s.p.NextStep();
             typeInto(s.object<TTDXInputField>("saleprice"), QStringLiteral("1"));
             EXPECT_FALSE(s.p.CheckAnswer());
         },
         [](Shown& s) {
             auto* field = s.object<TTDXInputField>("saleprice");
             EXPECT_FALSE(field->Correct);
             ASSERT_TRUE(field->Editor());
             EXPECT_EQ(field->Editor()->Text(), QStringLiteral("1"));
         },
         [](Shown& s) {
             typeInto(s.object<TTDXInputField>("saleprice"), intText(s.p, "sale"));
             s.p.CheckAnswer();
         },
         nullptr},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        QByteArray saved;
        QString objects;
        int tries = 0;
        TTDXProblemState state = psNotStarted;
        QString step;
        {
            Shown s(kind.example, QByteArray());
            ASSERT_TRUE(s.p.Log().isEmpty()) << s.p.Log().join(u'\n').toStdString();
            kind.answer(s);
            if (HasFatalFailure())
                return;
            objects = objectsData(s.p);
            tries = s.p.Tries;
            state = s.p.State();
            step = s.p.CurrentStep() ? s.p.CurrentStep()->Name() : QString();
            // Saved some time ago: the time stamp is not the one a new writing would give.
            QString text = QString::fromUtf8(s.p.GetReviewDataBytes());
            text.replace(QRegularExpression(QStringLiteral(" time=\"[^\"]*\"")), QStringLiteral(" time=\"2001-02-03T04:05:06Z\""));
            saved = text.toUtf8();
            ASSERT_TRUE(saved.contains(" time=\"2001-02-03T04:05:06Z\"")) << saved.toStdString();
        }
        Shown again(kind.example, saved);
        EXPECT_TRUE(again.p.Log().isEmpty()) << again.p.Log().join(u'\n').toStdString();
        EXPECT_EQ(objectsData(again.p), objects);
        EXPECT_EQ(again.p.State(), state);
        EXPECT_EQ(again.p.Tries, tries);
        ASSERT_TRUE(again.p.CurrentStep());
        EXPECT_EQ(again.p.CurrentStep()->Name(), step);
        kind.shows(again);
        // Closed without a change: the bytes that were read.
        EXPECT_EQ(again.p.GetReviewDataBytes(), saved);
        if (!kind.change)
            continue;
        kind.change(again);
        const QByteArray after = again.p.GetReviewDataBytes();
        EXPECT_NE(after, saved);
        if (kind.changed) {
            EXPECT_TRUE(after.contains(kind.changed)) << after.toStdString();
        }
        EXPECT_NE(objectsData(again.p), objects);
    }
}
