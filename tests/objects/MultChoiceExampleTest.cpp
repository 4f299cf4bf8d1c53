// The multiple-choice example of examples/ worked offscreen with the mouse: both questions
// answered wrong, checked, answered right, checked again; the review data replayed into a fresh
// problem. Pictures for a person to look at, next to the test program: multchoice-before.png
// (the questions as shown), multchoice-wrong.png (after the wrong check) and
// multchoice-done.png (after the right one).
#include <gtest/gtest.h>

#include "MultChoiceClicks.h"
#include "common/ShownControls.h"

#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/CheckingTestSupport.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rir;

namespace {

QString picturePath(const char* name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

using rirtest::click;
using rirtest::positionOf;

struct Shown {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope{popups};
    QWidget panel;
    TTDXProblem p;

    Shown()
    {
        panel.resize(560, 420);
        panel.setStyleSheet(QStringLiteral("background: white;"));
        panel.show();
        p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/multiple-choice.xml"));
        EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel.grab().save(picturePath(name)));
    }
};

} // namespace

TEST(MultChoiceExample, AnsweredWrongThenRightAndReplayed)
{
    QString review;
    std::vector<int> order;
    {
        Shown s;
        s.p.HomeworkMode = true;
        s.p.Display(&s.panel);
        ASSERT_EQ(s.p.State(), psWaitingInput);
        auto* prime = qobject_cast<TTDXMultChoice*>(s.p.FindObject(QStringLiteral("prime")));
        auto* even = qobject_cast<TTDXMultChoice*>(s.p.FindObject(QStringLiteral("even")));
        TTDXMCControl* primePanel = rirtest::shownControl<TTDXMCControl>(s.p, QStringLiteral("prime"));
        TTDXMCControl* evenPanel = rirtest::shownControl<TTDXMCControl>(s.p, QStringLiteral("even"));
        ASSERT_TRUE(prime && even && primePanel && evenPanel);
        QCoreApplication::processEvents();
        ASSERT_EQ(primePanel->PanelCount(), 4);
        ASSERT_EQ(evenPanel->PanelCount(), 4);
        // Two columns of two rows; the fixed last answer keeps its place.
        EXPECT_EQ(primePanel->GetPanel(1)->y(), primePanel->GetPanel(0)->y());
        EXPECT_GT(primePanel->GetPanel(2)->y(), primePanel->GetPanel(0)->y());
        EXPECT_EQ(positionOf(*even, QStringLiteral("None of these")), 3);
        EXPECT_GT(primePanel->width(), 300);
        EXPECT_EQ(primePanel->GetPanel(0)->Button()->text(), QStringLiteral("A."));
        s.shoot("multchoice-before.png");

        // Wrong: 9 for the prime, 12 and 15 for the even numbers. Enter asks for the check only
        // once both questions hold an answer.
        int requests = 0;
        s.p.OnCheckAnswerRequest = [&](QObject* sender) {
            ++requests;
            EXPECT_EQ(sender, evenPanel);
        };
        click(primePanel, positionOf(*prime, QStringLiteral("9")));
        QTest::keyClick(primePanel->GetPanel(0)->Button(), Qt::Key_Return);
        EXPECT_EQ(requests, 0);
        click(evenPanel, positionOf(*even, QStringLiteral("12")));
        click(evenPanel, positionOf(*even, QStringLiteral("15")));
        EXPECT_TRUE(s.p.AllInputsAnswered());
        QTest::keyClick(evenPanel->GetPanel(0)->Button(), Qt::Key_Return);
        EXPECT_EQ(requests, 1);
        // Keys wait while the answer is being checked (here: while its popups are up).
        const int picked = primePanel->SelectedPosition;
        bool busySeen = false;
        s.popups.whileShown = [&] {
            busySeen = busySeen || s.p.Checking();
            QTest::keyClick(primePanel->GetPanel(0)->Button(), Qt::Key_Space);
            QTest::keyClick(evenPanel->GetPanel(0)->Button(), Qt::Key_Return);
        };
        EXPECT_FALSE(s.p.CheckAnswer());
        s.popups.whileShown = nullptr;
        s.p.OnCheckAnswerRequest = nullptr;
        EXPECT_TRUE(busySeen);
        EXPECT_EQ(primePanel->SelectedPosition, picked);
        EXPECT_EQ(requests, 1);
        EXPECT_FALSE(prime->Correct);
        EXPECT_FALSE(even->Correct);
        EXPECT_EQ(prime->Chosen, 3);
        // The chosen answer's own message comes up.
        ASSERT_FALSE(s.popups.shown.empty());
        bool nine = false;
        for (const auto& shown : s.popups.shown)
            nine = nine || shown.rendered.contains(QStringLiteral("9 is 3 times 3"));
        EXPECT_TRUE(nine) << s.popups.texts().join(u'|').toStdString();
        s.shoot("multchoice-wrong.png");

        // Right: 7; 12 stays checked, 15 is unchecked, 100 checked.
        ASSERT_EQ(s.p.State(), psWaitingInput);
        click(primePanel, positionOf(*prime, QStringLiteral("7")));
        EXPECT_EQ(primePanel->SelectedPosition, positionOf(*prime, QStringLiteral("7")));
        click(evenPanel, positionOf(*even, QStringLiteral("15")));
        click(evenPanel, positionOf(*even, QStringLiteral("100")));
        s.p.CheckAnswer();
        EXPECT_TRUE(prime->Correct);
        EXPECT_TRUE(even->Correct);
        EXPECT_TRUE(prime->Finished);
        // The marks: the right picks greened, every button disabled.
        const int seven = positionOf(*prime, QStringLiteral("7"));
        EXPECT_EQ(primePanel->GetPanel(seven)->Button()->CurrentFace(), mcglyph::RadioRight);
        EXPECT_FALSE(primePanel->GetPanel(0)->Button()->isEnabled());
        EXPECT_EQ(evenPanel->GetPanel(positionOf(*even, QStringLiteral("100")))->Button()->CurrentFace(),
                  mcglyph::CheckRight);
        EXPECT_EQ(primePanel->HintText, QStringLiteral("You answered ") + prime->AnswerLabel(2) + u'.');
        s.shoot("multchoice-done.png");
        order = prime->Order;
        s.p.GetReviewDataText(review);
    }
    EXPECT_TRUE(review.contains(QStringLiteral("multiresponses=\"0,2\""))) << review.toStdString();

    // A fresh problem replays the order and the picks.
    Shown again;
    again.p.LoadReviewDataFromBytes(review.toUtf8());
    again.p.ReviewMode = true;
    again.p.Display(&again.panel);
    auto* prime = qobject_cast<TTDXMultChoice*>(again.p.FindObject(QStringLiteral("prime")));
    TTDXMCControl* primePanel = rirtest::shownControl<TTDXMCControl>(again.p, QStringLiteral("prime"));
    TTDXMCControl* evenPanel = rirtest::shownControl<TTDXMCControl>(again.p, QStringLiteral("even"));
    ASSERT_TRUE(prime && primePanel && evenPanel);
    EXPECT_EQ(prime->Order, order);
    EXPECT_EQ(prime->Chosen, 2);
    const int seven = positionOf(*prime, QStringLiteral("7"));
    EXPECT_TRUE(primePanel->GetPanel(seven)->Button()->isChecked());
    EXPECT_FALSE(primePanel->GetPanel(seven)->Button()->isEnabled());
    int checked = 0;
    for (int p = 0; p < evenPanel->PanelCount(); ++p)
        checked += evenPanel->GetPanel(p)->Button()->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 2);
}

namespace {

// The lowest row of the picture with a dark pixel between the two columns: where the glyphs of
// a line without descenders stand, their baseline.
int lowestInk(const QImage& image, int fromX, int toX)
{
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = std::max(fromX, 0); x < std::min(toX, image.width()); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                return y;
    return -1;
}

} // namespace

// "A." reads like the answer beside it: the answer text's size, on the same baseline.
TEST(MultChoiceExample, LabelsStandOnTheAnswersBaselineInItsSize)
{
    Shown s;
    s.p.Display(&s.panel);
    QCoreApplication::processEvents();
    TTDXMCControl* prime = rirtest::shownControl<TTDXMCControl>(s.p, QStringLiteral("prime"));
    ASSERT_TRUE(prime && prime->PanelCount() == 4);
    for (int i = 0; i < prime->PanelCount(); ++i) {
        TTDXMCAnswerPanel* answer = prime->GetPanel(i);
        TTDXMCGlyphButton* button = answer->Button();
        ASSERT_FALSE(button->text().isEmpty());
        const QImage image = answer->grab().toImage();
        // The label's ink right of the glyph, the answer's ink (a number) in the text panel.
        const int labelLeft = answer->GlyphPanel()->x() + button->x() + 16;
        const int label = lowestInk(image, labelLeft, answer->GlyphPanel()->x() + answer->GlyphPanel()->width());
        const int text = lowestInk(image, answer->TextPanel()->x(), answer->TextPanel()->x() + 40);
        ASSERT_GE(label, 0);
        ASSERT_GE(text, 0);
        EXPECT_LE(std::abs(label - text), 1) << "label bottom " << label << ", text bottom " << text;
        const QFont textFont = answer->CaptionFont();
        EXPECT_EQ(QFontMetrics(button->CaptionFont).height(), QFontMetrics(textFont).height());
        // The whole label shows beside the glyph.
        EXPECT_LE(16 + QFontMetrics(button->CaptionFont).horizontalAdvance(button->text()),
                  answer->GlyphPanel()->width());
    }
}

// What the student answered, shown by the summary panel and the labels of the object, in the
// step of the question and in the next one: the steps are finished with the right picks, the
// shown answers take no part in the check (they only show), and Enter checks once the
// questions are answered.
TEST(MultChoiceExample, StepsShowingTheAnswerGivenCanBeFinished)
{
    const char* problem = R"(<rir version="4.0">
  <meta name="problemtype" value="exercise"/>
  <objects>
    <multchoice name="pick" points="2">
      <answer><rvxml><document><text>4</text></document></rvxml></answer>
      <answer correct="1"><rvxml><document><text>7</text></document></rvxml></answer>
    </multchoice>
    <multchoice name="again" points="3">
      <answer correct="1"><rvxml><document><text>yes</text></document></rvxml></answer>
      <answer><rvxml><document><text>no</text></document></rvxml></answer>
    </multchoice>
  </objects>
  <windows>
    <window name="work">
      <step name="q1"><rvxml><document>
        <text>Which is prime?</text><control>pick</control>
        <text>Picked so far: </text><control>pick.response</control>
      </document></rvxml></step>
      <step name="q2"><rvxml><document>
        <text>You answered </text><control>pick.response</control><text> of </text><control>pick.output</control>
        <control>pick.hint</control>
        <text>Sure?</text><control>again</control>
      </document></rvxml></step>
    </window>
  </windows>
  <layout type="full"><frame window="work"/></layout>
  <controller><display step="q1"/><display step="q2"/></controller>
</rir>)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shown-answers.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(problem);
    }
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope{popups};
    QWidget panel;
    panel.resize(560, 420);
    panel.show();
    TTDXProblem p;
    p.LoadFromFile(path);
    ASSERT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    ASSERT_EQ(p.State(), psWaitingInput);
    auto* pick = qobject_cast<TTDXMultChoice*>(p.FindObject(QStringLiteral("pick")));
    auto* again = qobject_cast<TTDXMultChoice*>(p.FindObject(QStringLiteral("again")));
    ASSERT_TRUE(pick && again);
    int requests = 0;
    p.OnCheckAnswerRequest = [&](QObject*) { ++requests; };

    // The question and a label of its answer in one step.
    TTDXMCControl* pickPanel = rirtest::shownControl<TTDXMCControl>(p, QStringLiteral("pick"));
    ASSERT_TRUE(pickPanel);
    click(pickPanel, positionOf(*pick, QStringLiteral("7")));
    EXPECT_TRUE(p.AllInputsAnswered());
    QTest::keyClick(pickPanel->GetPanel(0)->Button(), Qt::Key_Return);
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(p.CheckAnswer()) << "the step is done";
    EXPECT_TRUE(pick->Correct);
    EXPECT_TRUE(pick->Finished);
    p.NextStep();
    ASSERT_EQ(p.State(), psWaitingInput) << "the second step waits";

    // The next step shows the answer given twice over and asks again.
    TTDXMCControl* againPanel = rirtest::shownControl<TTDXMCControl>(p, QStringLiteral("again"));
    ASSERT_TRUE(againPanel);
    EXPECT_FALSE(p.AllInputsAnswered());
    click(againPanel, positionOf(*again, QStringLiteral("yes")));
    EXPECT_TRUE(p.AllInputsAnswered());
    QTest::keyClick(againPanel->GetPanel(0)->Button(), Qt::Key_Return);
    EXPECT_EQ(requests, 2);
    ASSERT_TRUE(p.CheckAnswer()) << "the step is done";
    p.NextStep();
    EXPECT_TRUE(again->Correct);
    EXPECT_TRUE(pick->Correct) << "showing the answer given leaves its grade alone";
    EXPECT_EQ(p.State(), psComplete);
    EXPECT_TRUE(p.IsAllCorrect());
    EXPECT_DOUBLE_EQ(p.GetTotalScore(), 5);
}
