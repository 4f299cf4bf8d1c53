// The multiple choice object and its controls: the element, the drawn order, labels, tries,
// checks, messages, properties, fragments, review data (also hostile), renaming inside answers,
// the panel's layout, marks and clicks, and the "You answered:" window.
#include <gtest/gtest.h>

#include "equation/RIREqLabel.h"
#include "objects/RIRMultChoice.h"
#include "objects/RIRMultChoiceControl.h"
#include "platform/Exception.h"
#include "platform/Random.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/CheckingTestSupport.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QCoreApplication>
#include <QTest>
#include <set>

using namespace rir;

namespace {

QString answerXml(const QString& text, const QString& attrs = QString(), const QString& msg = QString())
{
    return QStringLiteral("<answer") + attrs + QStringLiteral("><rvxml><document><text>") + text
        + QStringLiteral("</text></document></rvxml>") + msg + QStringLiteral("</answer>");
}

QString fourAnswers(const QString& attrs, const QString& marks = QStringLiteral("0010"))
{
    QString xml = QStringLiteral("<multchoice") + attrs + u'>';
    const char* texts[] = {"four", "six", "seven", "nine"};
    for (int i = 0; i < 4; ++i)
        xml += answerXml(QString::fromLatin1(texts[i]), marks[i] == u'1' ? QStringLiteral(" correct=\"1\"") : QString());
    return xml + QStringLiteral("</multchoice>");
}

std::unique_ptr<xml::XmlDocument> parse(const QString& text)
{
    xml::XmlParser parser;
    return parser.parse(text.toUtf8());
}

class MultChoiceTest : public ::testing::Test {
protected:
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope{popups};
    TTDXProblem problem;
    std::vector<std::unique_ptr<TTDXControlInfo>> infos;

    TTDXMultChoice* make(const QString& xml = QString())
    {
        static int count = 0;
        auto* o = new TTDXMultChoice(&problem.ObjectManager()->Holder());
        o->SetProblem(&problem);
        o->SetName(QStringLiteral("mc") + QString::number(++count));
        if (!xml.isEmpty())
            o->ReadXML(*parse(xml)->documentElement());
        return o;
    }
    QString written(TTDXMultChoice& o)
    {
        xml::XmlDocument doc(QStringLiteral("multchoice"));
        o.WriteXML(*doc.documentElement());
        return doc.documentElement()->toXml();
    }
    // The choice panel of the object, filled and laid out at a width.
    TTDXMCControl* panelOf(TTDXMultChoice& o, int width = 400)
    {
        auto* panel = qobject_cast<TTDXMCControl*>(o.CreateControlFor(nullptr, {}, QString()));
        o.RefreshControl(panel);
        panel->resize(width, panel->height());
        // A hidden widget hears of its new size only when shown; the layout runs now.
        panel->AdjustHeight();
        return panel;
    }
    TTDXControlInfo& infoOf(TTDXMultChoice& o, QWidget* control, const QString& prop = QString())
    {
        infos.push_back(std::make_unique<TTDXControlInfo>(control, &o, nullptr, prop, 0, 0));
        return *infos.back();
    }
    static void click(TTDXMCControl* panel, int position)
    {
        TTDXMCGlyphButton* b = panel->GetPanel(position)->Button();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    }
};

} // namespace

// ---------------------------------------------------------------- element

TEST_F(MultChoiceTest, NewObjectHasFourAnswersTheFirstCorrectAndWritesNoDefaults)
{
    TTDXMultChoice* o = make();
    ASSERT_EQ(o->AnswerCount(), 4);
    EXPECT_TRUE(o->GetAnswer(0)->Correct());
    EXPECT_FALSE(o->GetAnswer(1)->Correct());
    const QString xml = written(*o);
    EXPECT_FALSE(xml.contains(QStringLiteral("columns")));
    EXPECT_FALSE(xml.contains(QStringLiteral("distractor")));
    EXPECT_FALSE(xml.contains(QStringLiteral("maxtries")));
    EXPECT_FALSE(xml.contains(QStringLiteral("defmsg")));
    EXPECT_FALSE(xml.contains(QStringLiteral("msgright")));
    EXPECT_EQ(xml.count(QStringLiteral("<answer")), 4);
}

TEST_F(MultChoiceTest, ElementRoundTripsWithEveryAttributeAndChild)
{
    const QString source = QStringLiteral(
        "<multchoice name=\"q\" columns=\"3\" distractor=\"NUMBER\" maxtries=\"2\" distpos=\"Top\" "
        "distalignment=\"CenterLeft\" multianswers=\"yes\"><Defmsg><display step=\"d\"/></Defmsg>"
        "<msgright><display step=\"r\"/></msgright><unknown/>")
        + answerXml(QStringLiteral("a"), QStringLiteral(" correct=\"1\" fixed=\"true\""),
                    QStringLiteral("<msg><display step=\"m\"/></msg>"))
        + answerXml(QStringLiteral("b"), QStringLiteral(" correct=\"on\"")) + QStringLiteral("<ANSWER/></multchoice>");
    TTDXMultChoice* o = make(source);
    EXPECT_EQ(o->Columns, 3);
    EXPECT_EQ(o->Distractor, TTDXMultChoice::dtNumber);
    EXPECT_EQ(o->MaxTries, 2);
    EXPECT_TRUE(o->DistposTop);
    EXPECT_TRUE(o->DistalignCenterLeft);
    EXPECT_TRUE(o->MultiAnswers);
    ASSERT_EQ(o->AnswerCount(), 3);
    // Marks are stored as read: both answers correct, the empty third not.
    EXPECT_TRUE(o->GetAnswer(0)->Correct());
    EXPECT_TRUE(o->GetAnswer(1)->Correct());
    EXPECT_FALSE(o->GetAnswer(2)->Correct());
    EXPECT_TRUE(o->GetAnswer(0)->Fixed);
    EXPECT_TRUE(o->GetAnswer(2)->Text.isEmpty());
    EXPECT_EQ(o->GetAnswer(0)->Msg->StepCount(), 1);
    EXPECT_EQ(o->DefMsg()->StepCount(), 1);
    EXPECT_EQ(o->MsgRight()->StepCount(), 1);

    const QString xml = written(*o);
    EXPECT_TRUE(xml.contains(QStringLiteral("columns=\"3\" distractor=\"number\" maxtries=\"2\" distpos=\"top\" "
                                            "distalignment=\"centerleft\" multianswers=\"1\"")))
        << xml.toStdString();
    EXPECT_LT(xml.indexOf(QStringLiteral("<defmsg")), xml.indexOf(QStringLiteral("<msgright")));
    EXPECT_LT(xml.indexOf(QStringLiteral("<msgright")), xml.indexOf(QStringLiteral("<answer")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<answer correct=\"1\" fixed=\"1\"><rvxml>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<answer/>")));

    TTDXMultChoice* again = make(xml);
    EXPECT_EQ(written(*again), xml);
}

TEST_F(MultChoiceTest, SettingACorrectMarkIsExclusiveOnlyInSingleAnswerMode)
{
    TTDXMultChoice* o = make(fourAnswers(QString(), QStringLiteral("1100")));
    o->GetAnswer(3)->SetCorrect(true);
    EXPECT_FALSE(o->GetAnswer(0)->Correct());
    EXPECT_FALSE(o->GetAnswer(1)->Correct());
    EXPECT_EQ(o->CorrectIndex(), 3);
    o->MultiAnswers = true;
    o->GetAnswer(1)->SetCorrect(true);
    EXPECT_TRUE(o->GetAnswer(1)->Correct());
    EXPECT_TRUE(o->GetAnswer(3)->Correct());
    EXPECT_EQ(o->CorrectIndex(), 3);
    // No mark: answer 0 counts as the correct one.
    TTDXMultChoice* none = make(fourAnswers(QString(), QStringLiteral("0000")));
    EXPECT_EQ(none->CorrectIndex(), 0);
}

TEST_F(MultChoiceTest, ADocumentWithTenThousandAnswersIsCutWithALogLine)
{
    QString xml = QStringLiteral("<multchoice>");
    for (int i = 0; i < 10000; ++i)
        xml += QStringLiteral("<answer/>");
    xml += QStringLiteral("</multchoice>");
    TTDXMultChoice* o = make(xml);
    EXPECT_EQ(o->AnswerCount(), TTDXMultChoice::MaxAnswers);
    ASSERT_FALSE(problem.Log().isEmpty());
    EXPECT_TRUE(problem.Log().last().contains(QStringLiteral("more than 500 answers")));
    // Empty answers still lay out, each at least 10 high.
    TTDXMCControl* panel = panelOf(*o, 300);
    EXPECT_EQ(panel->PanelCount(), TTDXMultChoice::MaxAnswers);
    EXPECT_GE(panel->height(), TTDXMultChoice::MaxAnswers * 11);
}

// ---------------------------------------------------------------- order and labels

TEST_F(MultChoiceTest, FixedAnswersKeepTheirPlaceAndTheOthersAreShuffled)
{
    const QString xml = QStringLiteral("<multchoice>") + answerXml(QStringLiteral("A"), QStringLiteral(" fixed=\"1\""))
        + answerXml(QStringLiteral("B")) + answerXml(QStringLiteral("C"))
        + answerXml(QStringLiteral("D"), QStringLiteral(" fixed=\"1\"")) + QStringLiteral("</multchoice>");
    TTDXMultChoice* o = make(xml);
    std::set<std::vector<int>> seen;
    for (int seed = 0; seed < 40; ++seed) {
        Random::instance().seed(std::uint64_t(seed));
        o->ResetValue();
        o->Evaluate();
        ASSERT_EQ(o->Order.size(), 4u);
        EXPECT_EQ(o->Order[0], 0);
        EXPECT_EQ(o->Order[3], 3);
        seen.insert(o->Order);
    }
    EXPECT_EQ(seen, (std::set<std::vector<int>>{{0, 1, 2, 3}, {0, 2, 1, 3}}));
}

TEST_F(MultChoiceTest, TheOrderStaysUntilOneOfItsResets)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Evaluate();
    const std::vector<int> drawn = o->Order;
    TTDXControlInfo& info = infoOf(*o, nullptr);
    o->ResetAnswer();
    o->ClearAnswer(info);
    o->Evaluate();
    EXPECT_EQ(o->Order, drawn);
    o->ClearComputedValue();
    EXPECT_TRUE(o->Order.empty());
    o->Evaluate();
    o->ResetValue();
    EXPECT_TRUE(o->Order.empty());
    // An order from review data survives ClearComputedValue, not ResetValue.
    o->ReadReviewData(*parse(QStringLiteral("<data order=\"2,0,1,3\" value=\"0\"/>"))->documentElement());
    o->ClearComputedValue();
    o->Evaluate();
    EXPECT_EQ(o->Order, (std::vector<int>{2, 0, 1, 3}));
    EXPECT_EQ(o->Chosen, 0);
    o->ResetValue();
    EXPECT_TRUE(o->Order.empty());
    // Reading the element again empties it too.
    o->Evaluate();
    o->ReadXML(*parse(fourAnswers(QString()))->documentElement());
    EXPECT_TRUE(o->Order.empty());
}

TEST_F(MultChoiceTest, LabelsByDistractor)
{
    TTDXMultChoice* o = make();
    struct Row {
        TTDXMultChoice::TDistractor d;
        int position;
        const char* label;
        const char* shortLabel;
    } rows[] = {
        {TTDXMultChoice::dtLetter, 0, "A", "A."},
        {TTDXMultChoice::dtLetter, 3, "D", "D."},
        {TTDXMultChoice::dtNumber, 0, "1", "1."},
        {TTDXMultChoice::dtNumber, 11, "12", "12."},
        {TTDXMultChoice::dtNone, 0, "the first choice", ""},
        {TTDXMultChoice::dtNone, 7, "the eigth choice", ""},
        {TTDXMultChoice::dtNone, 8, "the nineth choice", ""},
        {TTDXMultChoice::dtNone, 9, "the tenth choice", ""},
        {TTDXMultChoice::dtNone, 10, "the 11th choice", ""},
        {TTDXMultChoice::dtNone, 20, "the 21th choice", ""},
        {TTDXMultChoice::dtNone, -1, "the 0th choice", ""},
    };
    for (const Row& r : rows) {
        o->Distractor = r.d;
        EXPECT_EQ(o->PositionLabel(r.position), QString::fromLatin1(r.label)) << r.position;
        EXPECT_EQ(o->ShortLabel(r.position), QString::fromLatin1(r.shortLabel)) << r.position;
    }
}

TEST_F(MultChoiceTest, TheResponseValueCountsInDocumentOrderTheLabelsInDisplayOrder)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {2, 3, 0, 1};
    o->Chosen = 0;
    Value v;
    o->GetResponseValue(v);
    EXPECT_EQ(v.toText(), QStringLiteral("A"));
    EXPECT_EQ(o->AnswerLabel(0), QStringLiteral("C"));
    QString text;
    o->GetValueText(text);
    EXPECT_EQ(text, QStringLiteral("\"A\""));
    o->Distractor = TTDXMultChoice::dtNone;
    o->GetResponseValue(v);
    EXPECT_EQ(v.toText(), QStringLiteral("1"));
    o->Chosen = -1;
    o->GetResponseValue(v);
    EXPECT_EQ(v.toText(), QString());
    o->MultiAnswers = true;
    o->Distractor = TTDXMultChoice::dtLetter;
    o->GetAnswer(1)->Selected = o->GetAnswer(2)->Selected = true;
    o->GetResponseValue(v);
    EXPECT_EQ(v.toText(), QStringLiteral("A, D"));
}

TEST_F(MultChoiceTest, TriesFollowTheProblemTypeAndTheAnswerCount)
{
    struct Row {
        TTDXProblemType type;
        int answers;
        int maxTries;
        int expected;
    } rows[] = {
        {rirExercise, 4, 0, 3},       {rirGuidedSolution, 4, 0, 2}, {rirSampleProblem, 5, 0, 3},
        {rirSocraticEx, 5, 0, 3},     {rirExercise, 2, 0, 1},       {rirExercise, 1, 0, 1},
        {rirExercise, 0, 0, 1},       {rirExercise, 4, 7, 7},       {rirExercise, 4, -2, 3},
    };
    for (const Row& r : rows) {
        problem.ProblemType = r.type;
        QString xml = QStringLiteral("<multchoice maxtries=\"%1\">").arg(r.maxTries);
        for (int i = 0; i < r.answers; ++i)
            xml += QStringLiteral("<answer/>");
        TTDXMultChoice* o = make(xml + QStringLiteral("</multchoice>"));
        EXPECT_EQ(o->GetMaxTries(), r.expected) << int(r.type) << " " << r.answers;
    }
}

// ---------------------------------------------------------------- the panel and checks

TEST_F(MultChoiceTest, SingleAnswerClicksChecksAndReleasingThePressedButton)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {3, 2, 1, 0};
    TTDXMCControl* panel = panelOf(*o);
    TTDXControlInfo& info = infoOf(*o, panel);
    ASSERT_EQ(panel->PanelCount(), 4);
    EXPECT_TRUE(o->IsInputControl(info));
    EXPECT_TRUE(o->IsEmpty(info));
    EXPECT_EQ(o->CheckAnswer(info), csNoAnswer);

    int changes = 0;
    auto old = panel->OnSelectionChange;
    panel->OnSelectionChange = [&](TTDXMultChoice* c, TTDXMCControl* sender) {
        ++changes;
        EXPECT_EQ(c, o);
        EXPECT_EQ(sender, panel);
    };
    click(panel, 0); // "nine"
    EXPECT_EQ(panel->SelectedPosition, 0);
    EXPECT_FALSE(o->IsEmpty(info));
    o->Points = 4;
    o->Score = 4;
    EXPECT_EQ(o->CheckAnswer(info), csWrong);
    EXPECT_EQ(o->Chosen, 3);
    EXPECT_EQ(o->Score, 0);
    click(panel, 1); // "seven": the first is released
    EXPECT_FALSE(panel->GetPanel(0)->Button()->isChecked());
    EXPECT_EQ(o->CheckAnswer(info), csCorrect);
    EXPECT_TRUE(o->Correct);
    EXPECT_EQ(o->Score, 4);
    click(panel, 1); // pressed again: released
    EXPECT_EQ(panel->SelectedPosition, -1);
    EXPECT_EQ(o->CheckAnswer(info), csNoAnswer);
    EXPECT_EQ(o->Chosen, -1);
    EXPECT_EQ(changes, 3);
    panel->OnSelectionChange = old;
}

TEST_F(MultChoiceTest, MultiAnswerChecksHaveNoPartialCredit)
{
    TTDXMultChoice* o = make(fourAnswers(QStringLiteral(" multianswers=\"1\""), QStringLiteral("1010")));
    o->Order = {0, 1, 2, 3};
    TTDXMCControl* panel = panelOf(*o);
    TTDXControlInfo& info = infoOf(*o, panel);
    EXPECT_EQ(panel->GetPanel(0)->Button()->CurrentFace(), mcglyph::CheckUp);
    EXPECT_TRUE(o->IsEmpty(info));
    EXPECT_EQ(o->CheckAnswer(info), csNoAnswer);
    click(panel, 0);
    EXPECT_TRUE(panel->GetPanel(0)->Checked);
    EXPECT_EQ(o->CheckAnswer(info), csWrong); // one of two
    click(panel, 2);
    click(panel, 3);
    EXPECT_EQ(o->CheckAnswer(info), csWrong); // one too many
    click(panel, 3);                          // toggles off on its own
    EXPECT_FALSE(panel->GetPanel(3)->Checked);
    EXPECT_TRUE(panel->GetPanel(0)->Checked);
    EXPECT_EQ(o->CheckAnswer(info), csCorrect);
    EXPECT_TRUE(o->GetAnswer(0)->Selected);
    EXPECT_TRUE(o->GetAnswer(2)->Selected);
    EXPECT_EQ(o->ChosenLabels(), QStringLiteral("A, C"));
}

TEST_F(MultChoiceTest, PropertyControlsStayOutOfTheCheck)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {0, 1, 2, 3};
    o->Points = 2;
    TTDXMCControl* panel = panelOf(*o);
    TTDXControlInfo& panelInfo = infoOf(*o, panel);
    QWidget* label = o->CreateControlFor(nullptr, {}, QStringLiteral("output"));
    QWidget* summary = o->CreateControlFor(nullptr, {}, QStringLiteral("HINT"));
    ASSERT_TRUE(qobject_cast<TTDXEqLabel*>(label));
    ASSERT_TRUE(qobject_cast<TTDXRichViewPanel*>(summary));
    TTDXControlInfo& labelInfo = infoOf(*o, label, QStringLiteral("output"));
    TTDXControlInfo& summaryInfo = infoOf(*o, summary, QStringLiteral("hint"));
    EXPECT_FALSE(o->IsInputControl(labelInfo));
    EXPECT_FALSE(o->IsInputControl(summaryInfo));

    click(panel, 2);
    EXPECT_EQ(o->CheckAnswer(panelInfo), csCorrect);
    // A label or summary checked afterwards reports the standing and spoils nothing.
    EXPECT_EQ(o->CheckAnswer(labelInfo), csCorrect);
    EXPECT_EQ(o->CheckAnswer(summaryInfo), csCorrect);
    o->ShowCorrectAnswer(labelInfo);
    EXPECT_TRUE(o->Correct);
    EXPECT_EQ(o->Score, 2);
    click(panel, 0);
    EXPECT_EQ(o->CheckAnswer(panelInfo), csWrong);
    EXPECT_EQ(o->CheckAnswer(labelInfo), csWrong);
}

TEST_F(MultChoiceTest, MarksAfterGradingSingleAnswer)
{
    struct Row {
        TTDXProblemType type;
        int chosenPosition;
        int faceAtCorrect, faceAtChosen;
        bool correctPressed;
    } rows[] = {
        {rirExercise, 2, mcglyph::RadioRight, mcglyph::RadioRight, true},
        {rirExercise, 0, mcglyph::RadioMissed, mcglyph::RadioWrong, true},
        {rirSocraticEx, 0, mcglyph::RadioDisabled, mcglyph::RadioWrong, false},
        {rirExercise, -1, mcglyph::RadioMissed, -1, true},
    };
    for (const Row& r : rows) {
        problem.ProblemType = r.type;
        TTDXMultChoice* o = make(fourAnswers(QString()));
        o->Order = {0, 1, 2, 3};
        TTDXMCControl* panel = panelOf(*o);
        TTDXControlInfo& info = infoOf(*o, panel);
        if (r.chosenPosition >= 0)
            click(panel, r.chosenPosition);
        o->CheckAnswer(info);
        if (!o->Correct)
            o->ShowCorrectAnswer(info);
        o->FinishControl(info);
        TTDXMCGlyphButton* atCorrect = panel->GetPanel(2)->Button();
        EXPECT_FALSE(atCorrect->isEnabled());
        EXPECT_EQ(atCorrect->CurrentFace(), r.faceAtCorrect) << int(r.type) << r.chosenPosition;
        EXPECT_EQ(atCorrect->isChecked(), r.correctPressed);
        if (r.chosenPosition >= 0) {
            EXPECT_EQ(panel->GetPanel(r.chosenPosition)->Button()->CurrentFace(), r.faceAtChosen);
        }
        EXPECT_EQ(panel->GetPanel(1)->Button()->CurrentFace(), mcglyph::RadioDisabled);
        EXPECT_TRUE(panel->GetPanel(1)->Button()->GreyedCaption);
        // Starting again: enabled, radio faces, the selection cleared.
        o->ClearAnswer(info);
        EXPECT_TRUE(atCorrect->isEnabled());
        EXPECT_EQ(atCorrect->CurrentFace(), mcglyph::RadioUp);
        EXPECT_EQ(panel->SelectedPosition, -1);
        EXPECT_FALSE(o->Finished);
    }
}

TEST_F(MultChoiceTest, MarksAfterGradingMultiAnswer)
{
    for (TTDXProblemType type : {rirExercise, rirSocraticEx}) {
        problem.ProblemType = type;
        // Correct: 0 and 1; checked: 0 and 2.
        TTDXMultChoice* o = make(fourAnswers(QStringLiteral(" multianswers=\"1\""), QStringLiteral("1100")));
        o->Order = {0, 1, 2, 3};
        TTDXMCControl* panel = panelOf(*o);
        TTDXControlInfo& info = infoOf(*o, panel);
        click(panel, 0);
        click(panel, 2);
        EXPECT_EQ(o->CheckAnswer(info), csWrong);
        o->FinishControl(info);
        EXPECT_EQ(panel->GetPanel(0)->Button()->CurrentFace(), mcglyph::CheckRight);
        EXPECT_FALSE(panel->GetPanel(0)->Button()->GreyedCaption);
        EXPECT_EQ(panel->GetPanel(2)->Button()->CurrentFace(), mcglyph::CheckWrong);
        EXPECT_EQ(panel->GetPanel(3)->Button()->CurrentFace(), mcglyph::CheckDisabled);
        const int missed = panel->GetPanel(1)->Button()->CurrentFace();
        EXPECT_EQ(missed, type == rirSocraticEx ? mcglyph::CheckDisabled : mcglyph::CheckMissed);
        EXPECT_EQ(panel->HintText, QStringLiteral("You answered A, C."));
        // Resetting keeps the checks, the faces come back.
        o->ResetControl(info);
        EXPECT_EQ(panel->GetPanel(2)->Button()->CurrentFace(), mcglyph::CheckDown);
        EXPECT_EQ(panel->GetPanel(1)->Button()->CurrentFace(), mcglyph::CheckUp);
    }
}

TEST_F(MultChoiceTest, HintTextAfterFinishing)
{
    TTDXMultChoice* single = make(fourAnswers(QString()));
    TTDXMCControl* panel = panelOf(*single);
    single->FinishControl(infoOf(*single, panel));
    EXPECT_EQ(panel->HintText, QStringLiteral("You answered nothing."));
    TTDXMultChoice* multi = make(fourAnswers(QStringLiteral(" multianswers=\"1\"")));
    TTDXMCControl* multiPanel = panelOf(*multi);
    multi->FinishControl(infoOf(*multi, multiPanel));
    EXPECT_EQ(multiPanel->HintText, QStringLiteral("You answered nothing"));
    TTDXMultChoice* bare = make(fourAnswers(QStringLiteral(" distractor=\"none\"")));
    TTDXMCControl* barePanel = panelOf(*bare);
    bare->FinishControl(infoOf(*bare, barePanel));
    EXPECT_EQ(barePanel->HintText, QString());
    EXPECT_EQ(barePanel->GetPanel(0)->Button()->text(), QString());
}

TEST_F(MultChoiceTest, PanelsLayOutInRowsOfColumns)
{
    QString xml = QStringLiteral("<multchoice columns=\"2\">");
    for (int i = 0; i < 5; ++i)
        xml += i == 4 ? QStringLiteral("<answer/>") : answerXml(QStringLiteral("answer ") + QString::number(i));
    TTDXMultChoice* o = make(xml + QStringLiteral("</multchoice>"));
    TTDXMCControl* panel = panelOf(*o, 301);
    ASSERT_EQ(panel->PanelCount(), 5);
    const int colWidth = 150;
    for (int p = 0; p < 5; ++p) {
        const QRect g = panel->GetPanel(p)->geometry();
        EXPECT_EQ(g.x(), p % 2 == 0 ? 0 : colWidth) << p;
        EXPECT_EQ(g.width(), p % 2 == 0 ? colWidth : 301 - colWidth - 1) << p;
    }
    EXPECT_EQ(panel->GetPanel(0)->y(), 1);
    EXPECT_EQ(panel->GetPanel(1)->y(), 1);
    EXPECT_EQ(panel->GetPanel(2)->y(), panel->GetPanel(0)->geometry().bottom() + 2);
    // The empty answer's row is still 10 high, and the panel ends one pixel below it.
    EXPECT_GE(panel->GetPanel(4)->height(), 10);
    EXPECT_EQ(panel->height(), panel->GetPanel(4)->geometry().bottom() + 2);
    EXPECT_EQ(panel->LastLayoutWidth, 301);
    // Labels above the text: the glyph panel goes on top and the rows grow.
    o->DistposTop = true;
    const int before = panel->GetPanel(0)->height();
    o->RefreshControl(panel);
    EXPECT_EQ(panel->GetPanel(0)->height(), before + 18);
    EXPECT_EQ(panel->GetPanel(0)->GlyphPanel()->width(), panel->GetPanel(0)->width());

    TTDXMultChoice* empty = make(QStringLiteral("<multchoice/>"));
    TTDXMCControl* none = panelOf(*empty, 200);
    EXPECT_EQ(none->PanelCount(), 0);
    EXPECT_EQ(none->height(), 10);
}

// An answer without text (none written, an empty document, an empty text) keeps the height of
// a row of one line, whatever its label and where it stands: its button stands where a line's
// does, and rows follow each other without overlapping. A print draws these same panels.
TEST_F(MultChoiceTest, AnAnswerWithoutTextKeepsTheHeightOfALine)
{
    const QString empties[] = {QStringLiteral("<answer/>"), QStringLiteral("<answer><rvxml><document/></rvxml></answer>"),
                               answerXml(QString())};
    const QString looks[] = {QString(), QStringLiteral(" distractor=\"none\""), QStringLiteral(" distractor=\"number\""),
                             QStringLiteral(" distalignment=\"centerleft\""), QStringLiteral(" distpos=\"top\""),
                             QStringLiteral(" columns=\"2\"")};
    for (const QString& look : looks) {
        TTDXMultChoice* lined = make(QStringLiteral("<multchoice%1>").arg(look) + answerXml(QStringLiteral("x"))
                                     + answerXml(QStringLiteral("y")) + QStringLiteral("</multchoice>"));
        TTDXMCAnswerPanel* line = panelOf(*lined)->GetPanel(0);
        const int lineHeight = line->height();
        const QRect lineButton(line->Button()->mapTo(line, QPoint(0, 0)), line->Button()->size());
        for (const QString& empty : empties) {
            const std::string row = (look + u' ' + empty).toStdString();
            TTDXMultChoice* o = make(QStringLiteral("<multchoice%1>").arg(look) + empty + empty + empty
                                     + answerXml(QStringLiteral("x")) + QStringLiteral("</multchoice>"));
            TTDXMCControl* panel = panelOf(*o);
            ASSERT_EQ(panel->PanelCount(), 4) << row;
            for (int p = 0; p < 4; ++p) {
                TTDXMCAnswerPanel* answer = panel->GetPanel(p);
                EXPECT_EQ(answer->height(), lineHeight) << row << " at " << p;
                const QRect button(answer->Button()->mapTo(answer, QPoint(0, 0)), answer->Button()->size());
                EXPECT_EQ(button.top(), lineButton.top()) << row << " at " << p;
                EXPECT_EQ(button.height(), lineButton.height()) << row << " at " << p;
                for (int q = 0; q < p; ++q)
                    EXPECT_FALSE(answer->geometry().intersects(panel->GetPanel(q)->geometry())) << row << " " << q << p;
            }
        }
    }
}

// ---------------------------------------------------------------- messages, properties, fragments

TEST_F(MultChoiceTest, WrongAndRightMessages)
{
    // The steps the messages show.
    problem.LoadFromBytes(QByteArrayLiteral("<rir><windows><window name=\"w\"><step name=\"ma\"/><step name=\"d\"/>"
                                            "<step name=\"mc\"/></window></windows></rir>"));
    const QString xml = QStringLiteral("<multchoice><defmsg><display step=\"d\"/></defmsg>")
        + answerXml(QStringLiteral("a"), QString(), QStringLiteral("<msg><display step=\"ma\"/></msg>"))
        + answerXml(QStringLiteral("b")) + answerXml(QStringLiteral("c"), QStringLiteral(" correct=\"1\""),
                                                     QStringLiteral("<msg><display step=\"mc\"/></msg>"))
        + QStringLiteral("</multchoice>");
    TTDXMultChoice* o = make(xml);
    o->Order = {0, 1, 2};
    TTDXMCControl* panel = panelOf(*o);
    TTDXControlInfo& info = infoOf(*o, panel);
    int result = -5;
    click(panel, 0);
    EXPECT_TRUE(o->ShowWrongMessage(info, true, result));
    click(panel, 1); // no message of its own: the default one
    EXPECT_TRUE(o->ShowWrongMessage(info, false, result));
    ASSERT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(popups.shown[0].steps, QStringList{QStringLiteral("ma")});
    EXPECT_TRUE(popups.shown[0].modal);
    EXPECT_EQ(popups.shown[1].steps, QStringList{QStringLiteral("d")});
    EXPECT_FALSE(popups.shown[1].modal);
    // The right answer's own message, as a right-answer message for the time of showing.
    EXPECT_TRUE(o->ShowRightMessage(info));
    ASSERT_EQ(popups.shown.size(), 3u);
    EXPECT_EQ(popups.shown[2].steps, QStringList{QStringLiteral("mc")});
    EXPECT_TRUE(popups.shown[2].rightPicture);
    EXPECT_FALSE(o->GetAnswer(2)->Msg->IsCorrectMessage);
    // Nothing to show: false; so is a right message that names no step of the problem (the
    // right answer then shows what it shows without one).
    TTDXMultChoice* bare = make(fourAnswers(QString()));
    EXPECT_FALSE(bare->ShowRightMessage(info));
    o->GetAnswer(2)->Msg->Steps = QStringList{QStringLiteral("thnks")};
    EXPECT_FALSE(o->ShowRightMessage(info));
    o->MsgRight()->Steps = QStringList{QStringLiteral("thnks")};
    EXPECT_FALSE(o->ShowRightMessage(info));
    EXPECT_EQ(popups.shown.size(), 3u);
    EXPECT_FALSE(bare->ShowDefaultWrongMessage(info, true, result));
    EXPECT_EQ(result, 0);
}

TEST_F(MultChoiceTest, RenamingAStepReachesEveryMessage)
{
    const QString xml = QStringLiteral("<multchoice><defmsg><display step=\"s\"/></defmsg><msgright><display "
                                       "step=\"s\"/></msgright>")
        + answerXml(QStringLiteral("a"), QString(), QStringLiteral("<msg><display step=\"s\"/></msg>"))
        + QStringLiteral("</multchoice>");
    TTDXMultChoice* o = make(xml);
    o->RenameElement(QStringLiteral("s"), QStringLiteral("t"));
    EXPECT_EQ(o->DefMsg()->GetStep(0), QStringLiteral("t"));
    EXPECT_EQ(o->MsgRight()->GetStep(0), QStringLiteral("t"));
    EXPECT_EQ(o->GetAnswer(0)->Msg->GetStep(0), QStringLiteral("t"));
}

TEST_F(MultChoiceTest, PropertiesAndTheirErrors)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {1, 2, 0, 3};
    for (const char* name : {"", "response", "OUTPUT", "correct", "Incorrect"})
        EXPECT_TRUE(o->IsProperty(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(o->IsProperty(QStringLiteral("value")));
    QString text;
    o->GetPropertyText(QString(), text);
    EXPECT_EQ(text, QStringLiteral("B")); // "seven" is shown second
    Value v;
    o->GetPropertyValue(QStringLiteral("incorrect"), v);
    EXPECT_EQ(v.toText(), Value::fromBool(true).toText());
    EXPECT_THROW(o->GetPropertyValue(QStringLiteral("colour"), v), Exception);
    o->MultiAnswers = true;
    o->GetAnswer(0)->StoreCorrect(true);
    o->GetPropertyText(QStringLiteral("output"), text);
    EXPECT_EQ(text, QStringLiteral("B, C"));
    o->GetAnswer(0)->StoreCorrect(false);
    o->GetAnswer(2)->StoreCorrect(false);
    o->GetPropertyText(QStringLiteral("output"), text);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(o->CorrectLabels(), QStringLiteral("<select no choices>"));
}

TEST_F(MultChoiceTest, FeedbackFragmentsAndTheResponseSummary)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {0, 1, 2, 3};
    QString xml;
    o->GetCorrectAnswerXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">C</text>"));
    o->GetResponseXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">empty</text>"));
    EXPECT_EQ(o->BuildResponseSummary(), QStringLiteral("<rvxml><document><text>nothing</text></document></rvxml>"));
    o->Chosen = 3;
    o->Finished = true;
    o->GetResponseXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">D</text>"));
    EXPECT_EQ(o->BuildResponseSummary(),
              QStringLiteral("<rvxml><document><table rows=\"1\" cols=\"2\" color=\"$00BBFFFF\"><row><cell "
                             "width=\"16\"><text>D.</text></cell><cell><text br=\"0\">nine</text></cell></row></table>"
                             "</document></rvxml>"));
    // Without labels the answers' own rich text stands in.
    o->Distractor = TTDXMultChoice::dtNone;
    o->GetCorrectAnswerXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">seven</text>"));
    o->GetResponseXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">nine</text>"));
    EXPECT_TRUE(o->BuildResponseSummary().contains(QStringLiteral("<row><cell width=\"16\"></cell><cell>")));
    // Texts that are not rich-text documents give empty items.
    for (const char* bad : {"", "<rvxml/>", "<other><document><text>x</text></document></other>", "<rvxml><text>x",
                            "<<<"}) {
        o->GetAnswer(2)->Text = QString::fromLatin1(bad);
        EXPECT_EQ(o->AnswerItems(2), QString()) << bad;
    }
    // Multi-answer mode: the labels of every selected answer, rows in display order.
    o->MultiAnswers = true;
    o->Distractor = TTDXMultChoice::dtLetter;
    o->GetAnswer(1)->StoreCorrect(true);
    o->GetCorrectAnswerXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">B, C</text>"));
    o->GetAnswer(3)->Selected = o->GetAnswer(0)->Selected = true;
    o->GetResponseXML(xml);
    EXPECT_EQ(xml, QStringLiteral("<text br=\"0\">A, D</text>"));
    EXPECT_TRUE(o->BuildResponseSummary().startsWith(QStringLiteral("<rvxml><document><table rows=\"2\"")));
}

TEST_F(MultChoiceTest, LabelsAndSummaryPanelsArePlaced)
{
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {0, 1, 2, 3};
    struct Row {
        const char* prop;
        bool multi;
        int chosen;
        const char* shown;
    } rows[] = {
        {"response", false, -1, "nothing"}, {"response", false, 1, "B"}, {"response", true, -1, "nothing"},
        {"output", false, -1, "C"},         {"colour", false, -1, ""},
    };
    for (const Row& r : rows) {
        o->MultiAnswers = r.multi;
        o->Chosen = r.chosen;
        TRVControlItemInfo item(rvkind::Control, o->CreateControlFor(nullptr, {}, QString::fromLatin1(r.prop)), rvvaBaseline);
        item.setOwnsControl(false);
        o->PlaceControl(nullptr, item);
        auto* label = qobject_cast<TTDXEqLabel*>(item.control());
        ASSERT_TRUE(label);
        const QString expected = *r.shown ? QString::fromLatin1(r.shown) : o->Name() + QStringLiteral(".colour");
        EXPECT_EQ(label->Text(), expected) << r.prop;
        EXPECT_GT(label->width(), 1);
    }
    TRVControlItemInfo item(rvkind::Control, o->CreateControlFor(nullptr, {}, QStringLiteral("hint")), rvvaBaseline);
    item.setOwnsControl(false);
    item.spacing = 2;
    item.vShiftAbs = false;
    o->PlaceControl(nullptr, item);
    auto* summary = qobject_cast<TTDXRichViewPanel*>(item.control());
    ASSERT_TRUE(summary);
    EXPECT_EQ(item.percentWidth, 100);
    EXPECT_EQ(item.vShift, -(summary->height() + 4));
    EXPECT_FALSE(item.vShiftAbs); // the document's unit stays
    EXPECT_TRUE(summary->Wrap());
    EXPECT_TRUE(summary->View()->RVData().plainText().contains(QStringLiteral("nothing")));
}

// ---------------------------------------------------------------- review data

TEST_F(MultChoiceTest, ReviewDataRoundTrips)
{
    TTDXMultChoice* single = make(fourAnswers(QString()));
    single->Order = {2, 0, 1, 3};
    single->Chosen = 1;
    xml::XmlDocument root(QStringLiteral("review"));
    auto data = single->WriteReviewData(*root.documentElement());
    EXPECT_EQ(data->toXml(), QStringLiteral("<data order=\"2,0,1,3\" value=\"1\"/>"));
    TTDXMultChoice* back = make(fourAnswers(QString()));
    back->ReadReviewData(*data);
    EXPECT_EQ(back->Order, single->Order);
    EXPECT_EQ(back->Chosen, 1);
    EXPECT_TRUE(back->ReviewLoaded);

    TTDXMultChoice* multi = make(fourAnswers(QStringLiteral(" multianswers=\"1\"")));
    multi->GetAnswer(3)->Selected = multi->GetAnswer(0)->Selected = true;
    data = multi->WriteReviewData(*root.documentElement());
    EXPECT_EQ(data->toXml(), QStringLiteral("<data order=\"\" multiresponses=\"0,3\"/>"));
    TTDXMultChoice* multiBack = make(fourAnswers(QStringLiteral(" multianswers=\"1\"")));
    multiBack->GetAnswer(1)->Selected = true; // replaced by the stored pick
    multiBack->ReadReviewData(*data);
    EXPECT_TRUE(multiBack->GetAnswer(0)->Selected);
    EXPECT_FALSE(multiBack->GetAnswer(1)->Selected);
    EXPECT_TRUE(multiBack->GetAnswer(3)->Selected);
}

TEST_F(MultChoiceTest, HostileReviewDataIsBoundedAndClear)
{
    QStringList tenThousand;
    for (int i = 0; i < 10000; ++i)
        tenThousand << QString::number(i);
    struct Row {
        QString data;
        bool raises;
        std::vector<int> order; // after EnsureOrder; empty: a new draw
        int chosen;
    } rows[] = {
        {QStringLiteral("order=\"0,1,2,9\" value=\"0\""), true, {}, -1},      // out of range
        {QStringLiteral("order=\"0,1,-1,3\""), true, {}, -1},                 // negative
        {QStringLiteral("order=\"0,1,1,3\""), true, {}, -1},                  // repeated
        {QStringLiteral("order=\"0,x,2,3\""), true, {}, -1},                  // not a number
        {QStringLiteral("order=\"") + tenThousand.join(u',') + u'"', true, {}, -1},
        {QStringLiteral("order=\"0,1\" value=\"1\""), false, {}, 1},          // missing entries: drawn again
        {QStringLiteral("order=\"3,2,1,0\" value=\"4\""), false, {3, 2, 1, 0}, -1},
        {QStringLiteral("order=\"3,2,1,0\" value=\"-7\""), false, {3, 2, 1, 0}, -1},
        {QStringLiteral("order=\"3,2,1,0\" value=\"two\""), false, {3, 2, 1, 0}, -1},
        {QStringLiteral("order=\" 3, 2 ,1,0 \" value=\"3\""), false, {3, 2, 1, 0}, 3},
        {QString(), false, {}, -1},
    };
    for (const Row& r : rows) {
        TTDXMultChoice* o = make(fourAnswers(QString()));
        auto doc = parse(QStringLiteral("<data ") + r.data + QStringLiteral("/>"));
        if (r.raises) {
            EXPECT_THROW(o->ReadReviewData(*doc->documentElement()), Exception) << r.data.left(60).toStdString();
            continue;
        }
        o->ReadReviewData(*doc->documentElement());
        EXPECT_EQ(o->Chosen, r.chosen) << r.data.toStdString();
        o->EnsureOrder();
        ASSERT_EQ(o->Order.size(), 4u);
        if (!r.order.empty()) {
            EXPECT_EQ(o->Order, r.order) << r.data.toStdString();
        }
        std::vector<int> sorted = o->Order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
    }
    // Multi-answer entries that name no answer are skipped.
    TTDXMultChoice* multi = make(QStringLiteral("<multchoice multianswers=\"1\"><answer/><answer/><answer/></multchoice>"));
    multi->ReadReviewData(*parse(QStringLiteral("<data multiresponses=\"0,x,7,-1,,\"/>"))->documentElement());
    EXPECT_TRUE(multi->GetAnswer(0)->Selected);
    EXPECT_FALSE(multi->GetAnswer(1)->Selected);
    EXPECT_FALSE(multi->GetAnswer(2)->Selected);
}

// ---------------------------------------------------------------- renaming inside answers

TEST_F(MultChoiceTest, RenamingAnObjectReachesTheControlsInsideAnswers)
{
    const QString xml = QStringLiteral("<multchoice><answer><rvxml><document><text>x = </text><control "
                                       "br=\"0\">old.output</control></document></rvxml></answer>"
                                       "<answer><rvxml><document><text>plain</text></document></rvxml></answer>"
                                       "<answer/></multchoice>");
    TTDXMultChoice* o = make(xml);
    TTDXMultChoice* renamed = make();
    renamed->SetName(QStringLiteral("old"));
    renamed->SetName(QStringLiteral("fresh"));
    EXPECT_TRUE(o->GetAnswer(0)->Text.contains(QStringLiteral("fresh.output"))) << o->GetAnswer(0)->Text.toStdString();
    EXPECT_FALSE(o->GetAnswer(0)->Text.contains(QStringLiteral("old.output")));
    EXPECT_TRUE(o->GetAnswer(1)->Text.contains(QStringLiteral("plain")));
    EXPECT_TRUE(o->GetAnswer(2)->Text.isEmpty());
}

TEST_F(MultChoiceTest, RenamingKeepsReferencesToObjectsThatCannotBeLoaded)
{
    // "gone" names no object: its item stays, with its parameters, beside the renamed one.
    const QString xml = QStringLiteral("<multchoice><answer><rvxml><document><text>a </text><control "
                                       "br=\"0\" data=\"width=40\">gone</control><text br=\"0\"> b </text>"
                                       "<control br=\"0\">old.output</control></document></rvxml></answer></multchoice>");
    TTDXMultChoice* o = make(xml);
    TTDXMultChoice* renamed = make();
    renamed->SetName(QStringLiteral("old"));
    renamed->SetName(QStringLiteral("fresh"));
    const QString text = o->GetAnswer(0)->Text;
    EXPECT_TRUE(text.contains(QStringLiteral(">gone</control>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("width=40"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(">fresh.output</control>"))) << text.toStdString();
    EXPECT_TRUE(text.indexOf(QStringLiteral("gone")) < text.indexOf(QStringLiteral("fresh.output")));
    // A second rename changes nothing of the kept item.
    renamed->SetName(QStringLiteral("third"));
    EXPECT_TRUE(o->GetAnswer(0)->Text.contains(QStringLiteral(">gone</control>"))) << o->GetAnswer(0)->Text.toStdString();
    EXPECT_TRUE(o->GetAnswer(0)->Text.contains(QStringLiteral(">third.output</control>")));
}

// ---------------------------------------------------------------- the hint window

TEST(MultChoiceHintPosition, NearTheScreenEdges)
{
    const QRect screen(0, 0, 800, 800);
    struct Row {
        QPoint below;
        QSize hint;
        QPoint expected;
    } rows[] = {
        {{100, 200}, {120, 40}, {100, 200}},
        {{100, 780}, {120, 40}, {100, 780 - 40 - 50 - 5}}, // opens above the 50-high panel
        {{750, 200}, {120, 40}, {680, 200}},               // pushed left
        {{750, 790}, {120, 40}, {680, 790 - 95}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TTDXMCControl::HintPosition(r.below, r.hint, 50, screen), r.expected) << r.below.x() << "," << r.below.y();
}

TEST_F(MultChoiceTest, TheHintWindowOpensOnAWrongGradedPanelAndClosesWhenTheMouseLeaves)
{
    QWidget host;
    host.resize(500, 300);
    TTDXMultChoice* o = make(fourAnswers(QString()));
    o->Order = {0, 1, 2, 3};
    TTDXMCControl* panel = panelOf(*o, 300);
    panel->setParent(&host);
    panel->move(10, 10);
    host.show();
    TTDXControlInfo& info = infoOf(*o, panel);

    // Not graded yet: nothing.
    panel->ShowResponseHint();
    EXPECT_FALSE(panel->HintWindow());
    click(panel, 0);
    o->CheckAnswer(info);
    o->FinishControl(info);
    panel->ShowResponseHint();
    TfrmMultChoiceHint* hint = panel->HintWindow();
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->Caption()->text(), QStringLiteral("You answered:"));
    EXPECT_TRUE(hint->Panel()->View()->RVData().plainText().contains(QStringLiteral("four")));
    EXPECT_EQ(hint->pos(), panel->mapToGlobal(QPoint(5, panel->height() + 5)));
    EXPECT_EQ(hint->width(), std::max(100, hint->Panel()->width() + 9));
    EXPECT_LE(hint->Panel()->width(), hint->MaxWidth());
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(hint->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/multchoice-hint.png")));
    ASSERT_TRUE(panel->HintTimer());
    EXPECT_EQ(panel->HintTimer()->interval(), 100);

    // Still over the panel: it stays; off the panel: hidden and released after the tick.
    panel->WidgetUnderMouse = [&] { return static_cast<QWidget*>(panel->GetPanel(1)->Button()); };
    panel->HintTick();
    EXPECT_TRUE(hint->isVisible());
    panel->WidgetUnderMouse = [&] { return &host; };
    QPointer<TfrmMultChoiceHint> gone(hint);
    panel->HintTick();
    EXPECT_FALSE(hint->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(panel->HintTimer());

    // A socratic problem never shows it; nor does a right answer.
    problem.ProblemType = rirSocraticEx;
    panel->ShowResponseHint();
    EXPECT_FALSE(panel->HintWindow());
    problem.ProblemType = rirExercise;
    o->Correct = true;
    panel->ShowResponseHint();
    EXPECT_FALSE(panel->HintWindow());
    panel->setParent(nullptr);
}

TEST_F(MultChoiceTest, AWideSummaryWrapsAtTheHintsMaximumWidth)
{
    const QString words = QStringLiteral("a long answer that goes on and on with many words in a single line of text");
    TTDXMultChoice* o = make(QStringLiteral("<multchoice>") + answerXml(words) + answerXml(QStringLiteral("b"))
                             + QStringLiteral("</multchoice>"));
    o->Order = {0, 1};
    o->Chosen = 0;
    o->Finished = true;
    TfrmMultChoiceHint narrow(nullptr, 60, o);
    EXPECT_EQ(narrow.MaxWidth(), 96);
    EXPECT_EQ(narrow.Panel()->width(), 96);
    EXPECT_TRUE(narrow.Panel()->Wrap());
    TfrmMultChoiceHint wide(nullptr, 2000, o);
    EXPECT_FALSE(wide.Panel()->Wrap());
    EXPECT_LT(wide.Panel()->width(), 2036);
    EXPECT_GT(wide.Panel()->width(), 96);
    EXPECT_GT(narrow.Panel()->height(), wide.Panel()->height());
}

TEST_F(MultChoiceTest, AWrappedSummaryPanelGrowsWhenNarrowed)
{
    TTDXMultChoice* o = make(QStringLiteral("<multchoice>")
                             + answerXml(QStringLiteral("an answer long enough to need several lines when narrow"))
                             + answerXml(QStringLiteral("b")) + QStringLiteral("</multchoice>"));
    o->Order = {0, 1};
    o->Chosen = 0;
    o->Finished = true;
    TRVControlItemInfo item(rvkind::Control, o->CreateControlFor(nullptr, {}, QStringLiteral("hint")), rvvaBaseline);
    item.setOwnsControl(false);
    o->PlaceControl(nullptr, item);
    auto* summary = qobject_cast<TTDXRichViewPanel*>(item.control());
    ASSERT_TRUE(summary);
    summary->show();
    summary->resize(600, summary->height());
    const int wide = summary->height();
    summary->resize(90, summary->height());
    EXPECT_GT(summary->height(), wide);
    EXPECT_EQ(summary->View()->size(), summary->size());
}
