// The example of examples/ with two fill-ins in a sentence and an essay, worked offscreen:
// answers picked with keys, an essay typed with an equation, a check, review data stored and
// replayed into a fresh problem. Pictures for a person to look at: fill-in-open.png (a list
// dropped down) and essay-filled.png (the answers given), next to the test program.
#include <gtest/gtest.h>

#include "common/ShownControls.h"
#include "problem/CheckingTestSupport.h"

#include "equation/RIREqLabel.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RichViewEdit.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTest>

using namespace rir;

namespace {

QString examplePath()
{
    return QStringLiteral(RIR_SOURCE_DIR "/examples/fill-in-essay.xml");
}

QString picturePath(const char* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

struct Shown {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QWidget panel;
    TTDXProblem p;

    Shown()
    {
        panel.resize(640, 480);
        panel.setStyleSheet(QStringLiteral("background: white;"));
        panel.show();
        p.LoadFromFile(examplePath());
        EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    }
};

} // namespace

TEST(FillInEssayExample, AnswersAreCheckedStoredAndReplayed)
{
    QString review;
    QString sides;
    {
        Shown s;
        s.p.HomeworkMode = true;
        s.p.Display(&s.panel);
        ASSERT_EQ(s.p.State(), psWaitingInput);
        s.p.FindObject(QStringLiteral("sides"))->GetPropertyText(QString(), sides);
        auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p, QStringLiteral("shape"));
        auto* corners = rirtest::shownControl<TTDXFillInControl>(s.p, QStringLiteral("corners"));
        ASSERT_TRUE(shape && corners);
        // The written answer has a step of its own, after the checked sentence.
        EXPECT_FALSE(rirtest::shownControl<TTDXEssayControl>(s.p, QStringLiteral("why")));
        // The number of corners comes expanded from the drawn variable.
        EXPECT_TRUE(corners->Items.contains(sides));

        // "polygon": open the list (on its blank row), step down twice, take it.
        QTest::keyClick(shape, Qt::Key_F4);
        QTest::keyClick(shape, Qt::Key_Down);
        QTest::keyClick(shape, Qt::Key_Down);
        ASSERT_TRUE(shape->Dropped());
        {
            QCoreApplication::processEvents();
            QImage shot = s.panel.grab().toImage();
            QPainter painter(&shot);
            painter.drawPixmap(shape->List()->pos() - s.panel.mapToGlobal(QPoint(0, 0)), shape->List()->grab());
            painter.end();
            EXPECT_TRUE(shot.save(picturePath("fill-in-open.png")));
        }
        EXPECT_TRUE(shape->Dropped());
        QTest::keyClick(shape, Qt::Key_Return);
        EXPECT_EQ(shape->Text(), QStringLiteral("polygon"));
        shape->grab().scaled(shape->size() * 4).save(picturePath("fill-in-box.png"));
        // The number of sides with Down, Down.
        QTest::keyClick(corners, Qt::Key_Down);
        QTest::keyClick(corners, Qt::Key_Down);
        EXPECT_EQ(corners->Text(), sides);

        // The fill-ins are right: the step is done and the written answer's step follows.
        EXPECT_TRUE(s.p.AllInputsAnswered());
        ASSERT_TRUE(s.p.CheckAnswer());
        auto* shapeObject = qobject_cast<TTDXFillIn*>(s.p.FindObject(QStringLiteral("shape")));
        auto* cornersObject = qobject_cast<TTDXFillIn*>(s.p.FindObject(QStringLiteral("corners")));
        EXPECT_TRUE(shapeObject->Correct);
        EXPECT_TRUE(cornersObject->Correct);
        s.p.NextStep();
        auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p, QStringLiteral("why"));
        ASSERT_TRUE(essay);

        // The essay: words and an equation.
        essay->Editor()->setFocus();
        QTest::keyClicks(essay->Editor(), QStringLiteral("Each corner joins two sides: "));
        TTDXEqEditor* eq = essay->InsertEquation();
        ASSERT_TRUE(eq);
        QTest::keyClicks(eq, QStringLiteral("2n/2=n"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.panel.grab().save(picturePath("essay-filled.png")));

        // The essay waits for a person (status 8): written, its step is done, and the
        // problem ends all correct.
        EXPECT_TRUE(s.p.AllInputsAnswered());
        EXPECT_TRUE(s.p.CheckAnswer());
        s.p.NextStep();
        EXPECT_EQ(s.p.State(), psComplete);
        EXPECT_TRUE(s.p.IsAllCorrect());
        auto* essayObject = qobject_cast<TTDXEssay*>(s.p.FindObject(QStringLiteral("why")));
        EXPECT_TRUE(essayObject->Response.contains(QStringLiteral("$EQ")));
        s.p.GetReviewDataText(review);
    }
    EXPECT_TRUE(review.contains(QStringLiteral("<rvxml"))) << review.toStdString();

    // A fresh problem replays the stored answers.
    Shown again;
    again.p.LoadReviewDataFromBytes(review.toUtf8());
    again.p.ReviewMode = true;
    again.p.HomeworkMode = true; // the stored run is replayed up to its last step
    again.p.Display(&again.panel);
    // Both steps are shown again; the sentence's fill-ins stand in the text in their order.
    const auto fillIns = again.panel.findChildren<TTDXFillInControl*>();
    ASSERT_EQ(fillIns.size(), 2);
    auto* shape = fillIns[0]->x() < fillIns[1]->x() ? fillIns[0] : fillIns[1];
    auto* corners = shape == fillIns[0] ? fillIns[1] : fillIns[0];
    const auto essays = again.panel.findChildren<TTDXEssayControl*>();
    ASSERT_EQ(essays.size(), 1);
    auto* essay = essays[0];
    QString drawn;
    again.p.FindObject(QStringLiteral("sides"))->GetPropertyText(QString(), drawn);
    EXPECT_EQ(drawn, sides); // the stored values come back too
    EXPECT_EQ(shape->Text(), QStringLiteral("polygon"));
    EXPECT_EQ(corners->Text(), sides);
    EXPECT_TRUE(essay->Editor()->RVData().plainText().startsWith(QStringLiteral("Each corner joins two sides:")));
    EXPECT_TRUE(essay->ReadOnly());
    int equations = 0;
    for (int i = 0; i < essay->Editor()->itemCount(); ++i)
        if (auto* item = dynamic_cast<TRVControlItemInfo*>(essay->Editor()->RVData().item(i)))
            if (auto* eq = qobject_cast<TTDXEqEditor*>(item->control())) {
                ++equations;
                EXPECT_EQ(eq->Text(), QStringLiteral("2n/2=n"));
            }
    EXPECT_EQ(equations, 1);
}

TEST(FillInEssayExample, ReadsAsTheAuthorMeantIt)
{
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope{popups};
    Shown s;
    s.p.Display(&s.panel);
    QString sides;
    s.p.FindObject(QStringLiteral("sides"))->GetPropertyText(QString(), sides);
    // The corners' choices are what a student reads: numbers and words, never a sum to work out.
    auto* corners = rirtest::shownControl<TTDXFillInControl>(s.p, QStringLiteral("corners"));
    ASSERT_TRUE(corners);
    EXPECT_TRUE(corners->Items.contains(QString::number(2 * sides.toInt())));
    for (const QString& item : corners->Items) {
        bool number = false;
        item.toInt(&number);
        EXPECT_TRUE(number || item.isEmpty() || item.front().isLetter()) << item.toStdString();
    }

    auto* shape = rirtest::shownControl<TTDXFillInControl>(s.p, QStringLiteral("shape"));
    ASSERT_TRUE(shape);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(shape, Qt::Key_Down);
    QTest::keyClick(corners, Qt::Key_Down);
    QTest::keyClick(corners, Qt::Key_Down);
    ASSERT_TRUE(s.p.CheckAnswer());
    s.p.NextStep();
    auto* essay = rirtest::shownControl<TTDXEssayControl>(s.p, QStringLiteral("why"));
    ASSERT_TRUE(essay);
    essay->Editor()->setFocus();
    QTest::keyClicks(essay->Editor(), QStringLiteral("Each corner joins two sides."));
    popups.shown.clear();
    ASSERT_TRUE(s.p.CheckAnswer());
    // The popup that announces the sample answer shows it on the same page: Done (which
    // closes the popup) never leaves a student without it.
    ASSERT_FALSE(popups.shown.empty());
    const QString page = popups.shown.front().rendered;
    const qsizetype announce = page.indexOf(QStringLiteral("Compare it with this one:"));
    ASSERT_GE(announce, 0) << page.toStdString();
    EXPECT_TRUE(page.mid(announce).contains(QStringLiteral("Each corner joins two sides, and each side ends in two corners")))
        << page.toStdString();
}
