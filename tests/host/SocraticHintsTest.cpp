// Socratic problems in the panel: after a wrong check the student is offered the step's hints
// under the problem, chooses one, confirms what it costs, and the problem goes on; what was
// chosen replays from review data to the same steps and points.
#include "HostTestSupport.h"

#include "host/HintChoice.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "problem/FormHintConfirmation.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRSocratic.h"
#include "problem/RIRStep.h"
#include "problem/TDXFramePanel.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

// One question with every kind of hint; "sub" leads back to it, "soln" is the solution.
const char* const HintsXml = R"(<rir>
<meta name="problemtype" value="socratic"/>
<objects>
 <var name="a" type="int"><constraint><limits><limit type="ge">3</limit><limit type="le">3</limit></limits></constraint></var>
 <field name="f" rule="numeric"><solution><expr>2</expr></solution></field>
 <field name="g" rule="numeric"><solution><expr>5</expr></solution></field>
</objects>
<windows><window name="w">
 <step name="q"><rvxml><document><text>Question </text><control br="0">f</control></document></rvxml>
  <socratic navto="done" solnpts="60" solnstep="soln">
   <hint text="Work the smaller question first" summary="Sub" nav="sub" points="20"/>
   <hint text="Halve the four" summary="Note" nav="half" points="10" link="1" group="g"/>
   <hint text="Count on your fingers" summary="Note" nav="count" points="15" link="1" group="G"/>
   <hint text="Begin again" summary="Restart" nav="&lt;restart&gt;" points="5"/>
   <hint text="Never shown" summary="Never" nav="never" points="1" cond="~a &gt; 5"/>
   <hint text="Not readable" summary="Broken" nav="broken" points="1" cond="1+"/>
   <hintinc text="A small a" summary="Cond" nav="small" points="7" link="1" cond="~a &lt; 5"/>
   <hintinc text="Tom &lt;&amp;&gt; &quot;Jerry&quot;" summary="a&lt;b &amp; &quot;c&quot;" nav="odd" points="3" link="1"/>
  </socratic></step>
 <step name="sub"><rvxml><document><text>Sub question </text><control br="0">g</control></document></rvxml>
  <socratic navto="q"/></step>
 <step name="soln"><rvxml><document><text>The solution is 2</text></document></rvxml></step>
 <step name="done"><rvxml><document><text>Done</text></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="q"/></controller>
</rir>)";

// Rich text as lines ending in "\n", however the view separates paragraphs.
QString lines(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[\r\n\u2029]+"))).join(u'\n').trimmed();
}

// A button's caption as it reads ("&&" shows one "&").
QString caption(const QAbstractButton* b)
{
    return QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

struct Student {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QTemporaryDir dir;
    TTDXProblemPanel panel;
    // The results posted: the code and the points left when posted.
    std::vector<std::pair<int, int>> posted;
    // The bodies of the confirmations shown, as plain text.
    QStringList confirmations;

    explicit Student(bool homework = false, const QString& review = QString(),
                     const QByteArray& document = QByteArray(HintsXml))
    {
        panel.resize(882, 600);
        panel.show();
        if (!review.isEmpty())
            panel.OnFetchReviewCallback = [this, review](int, QString& file) {
                file = writeFile(dir, QStringLiteral("review.xml"), review.toUtf8());
            };
        panel.OpenFile(writeFile(dir, QStringLiteral("hints.xml"), document), false, homework);
        EXPECT_TRUE(panel.Problem());
        if (panel.Problem())
            panel.Problem()->OnResult = [this](TTDXProblem* p, int code) {
                posted.emplace_back(code, p->GetRemainingPoints());
                return true;
            };
    }
    TTDXProblem& p() { return *panel.Problem(); }
    QString step() { return p().CurrentStep() ? p().CurrentStep()->Name() : QString(); }
    QString shownText()
    {
        TTDXFramePanel* frame = p().LayoutManager()->GetFrame(0)->Panel();
        return frame ? lines(frame->View()->RVData().plainText()) : QString();
    }
    // Types into the field's box and checks, as Check Answer does.
    void check(const char* fieldName, const QString& text)
    {
        auto* f = qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(fieldName)));
        ASSERT_TRUE(f && f->Editor());
        f->Editor()->SetText(text);
        panel.CheckAnswer();
        p().ClosePopup();
    }
    // Two wrong answers: the problem waits for a hint.
    void failTwice(const char* fieldName = "f")
    {
        check(fieldName, QStringLiteral("9"));
        check(fieldName, QStringLiteral("9"));
        ASSERT_EQ(p().State(), psWaitingHint);
    }
    // The hints offered: caption, cost shown beside it, whether it can be chosen.
    QStringList offered()
    {
        QStringList r;
        THintStrip* strip = panel.HintStrip();
        if (strip->isHidden())
            return r;
        for (size_t i = 0; i < strip->Buttons().size(); ++i) {
            QPushButton* b = strip->Buttons()[i];
            r << QStringLiteral("%1 = %2%3").arg(caption(b), strip->CostLabels()[i]->text(),
                                               b->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
        }
        return r;
    }
    QPushButton* hintButton(const QString& text)
    {
        for (QPushButton* b : panel.HintStrip()->Buttons())
            if (caption(b) == text && b->isVisible())
                return b;
        return nullptr;
    }
    // Clicks the hint and answers its confirmation with OK or Cancel.
    void choose(const QString& text, int answer = ui::ResultOk)
    {
        QPushButton* b = hintButton(text);
        ASSERT_TRUE(b) << text.toStdString() << " among " << offered().join(u", ").toStdString();
        boxes.answerDialog([this, answer](QDialog& d) {
            auto* form = qobject_cast<TfrmHintConfirmation*>(&d);
            EXPECT_TRUE(form);
            if (form)
                confirmations << lines(form->TextPanel->View()->RVData().plainText());
            return answer;
        });
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Where the answer boxes stand in the frame's text, and what they hold.
    QStringList answerBoxes()
    {
        QStringList r;
        TCustomRichView* view = p().LayoutManager()->GetFrame(0)->Panel()->View();
        for (const TTDXEqEditorField* box : view->findChildren<TTDXEqEditorField*>())
            if (box->isVisibleTo(view))
                r << QStringLiteral("%1,%2 %3x%4 %5")
                         .arg(box->x())
                         .arg(box->y() + view->vScrollPos())
                         .arg(box->width())
                         .arg(box->height())
                         .arg(box->Text());
        return r;
    }
    // The review data written now, without the time they were written at.
    QString review()
    {
        QString text;
        p().GetReviewDataText(text);
        // An empty list of choices reads as none.
        return text.remove(QRegularExpression(QStringLiteral(" time=\"[^\"]*\"")))
            .remove(QRegularExpression(QStringLiteral("\\s*<socraticsteps/>")));
    }
};

} // namespace

TEST(SocraticHints, TheStepOffersItsHintsFromTheFirstWrongCheckOn)
{
    Student s;
    ASSERT_EQ(s.step(), QStringLiteral("q"));
    EXPECT_TRUE(s.offered().isEmpty()) << "nothing before the first check";
    s.check("f", QStringLiteral("9"));
    ASSERT_EQ(s.p().State(), psWaitingInput);
    // Hints, increment hints, then the solution; a false condition and one that cannot be
    // evaluated leave their hint out; equal summaries are told apart.
    const QStringList all{QStringLiteral("Sub = 20 points"),  QStringLiteral("Note = 10 points"),
                          QStringLiteral("Note (2) = 15 points"), QStringLiteral("Restart = 5 points"),
                          QStringLiteral("Cond = 7 points"), QStringLiteral("a<b & \"c\" = 3 points"),
                          QStringLiteral("Solution = 60 points")};
    EXPECT_EQ(s.offered(), all);
    EXPECT_EQ(s.panel.HintStrip()->RemainingLabel()->text(), QStringLiteral("You have 100 points left."));
    s.check("f", QStringLiteral("9"));
    EXPECT_EQ(s.p().State(), psWaitingHint);
    EXPECT_EQ(s.offered(), all);
    EXPECT_EQ(s.panel.lblStatus->text(), QStringLiteral("Please select a hint to continue."));
    // In review the hints are not offered.
    s.p().ReviewMode = true;
    s.panel.UpdateAll();
    EXPECT_TRUE(s.offered().isEmpty());
}

TEST(SocraticHints, EachKindOfHintLeadsTheProblemOn)
{
    struct Row {
        const char* what;
        std::vector<const char*> choices;
        const char* confirmation; // of the last choice
        const char* step;
        TTDXProblemState state;
        int remaining;
        const char* sees;    // in the problem's text
        QStringList offered; // afterwards
        bool posted;
    };
    const Row rows[] = {
        {"leads to steps", {"Sub"}, "Sub\nThis hint costs 20 points.\nYou have 100 points left.",
         "sub", psWaitingInput, 80, "Sub(20 points)\nSub question", {}, false},
        {"linked, then greyed", {"Note"}, "Note\nThis hint costs 10 points.\nYou have 100 points left.", "q",
         psWaitingInput, 90, "Note(10 points)\nNote",
         {"Sub = 20 points", "Note = 10 points (greyed)", "Note (2) = 5 points", "Restart = 5 points",
          "Cond = 7 points", "a<b & \"c\" = 3 points", "Solution = 50 points"},
         false},
        {"grouped hints share one cost", {"Note", "Note (2)"},
         "Note\nThis hint costs 5 points.\nYou have 90 points left.", "q", psWaitingInput, 85,
         "Note(10 points)\nNote\nNote(5 points)", {}, false},
        {"summary with markup characters", {"a<b & \"c\""},
         "a<b & \"c\"\nThis hint costs 3 points.\nYou have 100 points left.", "q", psWaitingInput, 97,
         "a<b & \"c\"(3 points)", {}, false},
        {"conditional", {"Cond"}, "Cond\nThis hint costs 7 points.\nYou have 100 points left.", "q",
         psWaitingInput, 93, "Cond(7 points)", {}, false},
        {"solution", {"Solution"}, "Solution\nThis hint costs 60 points.\nYou have 100 points left.",
         "soln", psComplete, 40, "Solution(60 points)\nThe solution is 2", {}, true},
        {"restart", {"Restart"}, "Restart\nThis hint costs 5 points.\nYou have 100 points left.", "q",
         psWaitingInput, 95, "Question", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s;
        s.failTwice();
        for (const char* choice : row.choices)
            s.choose(QString::fromUtf8(choice));
        ASSERT_FALSE(s.confirmations.isEmpty());
        EXPECT_EQ(s.confirmations.back(), QString::fromUtf8(row.confirmation));
        EXPECT_EQ(s.step(), QString::fromUtf8(row.step));
        EXPECT_EQ(s.p().State(), row.state);
        EXPECT_EQ(s.p().GetRemainingPoints(), row.remaining);
        EXPECT_TRUE(s.shownText().contains(QString::fromUtf8(row.sees))) << s.shownText().toStdString();
        EXPECT_EQ(s.posted.size(), row.posted ? 1u : 0u);
        if (row.posted && !s.posted.empty()) {
            EXPECT_EQ(s.posted[0].second, row.remaining);
        }
        // Hints stay offered while the step that was answered wrong waits for input.
        if (s.p().State() == psWaitingInput && s.step() == u"q" && QString::fromUtf8(row.what) != u"restart") {
            EXPECT_EQ(s.panel.HintStrip()->RemainingLabel()->text(),
                      QStringLiteral("You have %1 points left.").arg(row.remaining));
            if (!row.offered.isEmpty()) {
                EXPECT_EQ(s.offered(), row.offered);
            }
        } else {
            EXPECT_TRUE(s.offered().isEmpty()) << s.offered().join(u", ").toStdString();
        }
        if (QString::fromUtf8(row.what) == u"restart") {
            // The problem stands as it did at its start, the points spent stay spent.
            Student fresh;
            EXPECT_EQ(s.shownText(), fresh.shownText());
            EXPECT_EQ(s.p().Tries, 0);
            EXPECT_TRUE(s.p().SocraticNavigationTargets().isEmpty());
            EXPECT_EQ(s.p().SocraticMaxPoints(), 60);
        }
    }
}

TEST(SocraticHints, CancelOnTheConfirmationChangesNothing)
{
    Student s;
    s.failTwice();
    const QString text = s.shownText();
    const QString stored = s.review();
    for (const char* hint : {"Sub", "Note", "Restart", "Solution"}) {
        s.choose(QString::fromUtf8(hint), ui::ResultCancel);
        EXPECT_EQ(s.p().State(), psWaitingHint) << hint;
        EXPECT_EQ(s.step(), QStringLiteral("q"));
        EXPECT_EQ(s.p().GetRemainingPoints(), 100);
        EXPECT_FALSE(s.p().SocraticPoints());
        EXPECT_EQ(s.shownText(), text);
        EXPECT_EQ(s.review(), stored);
        EXPECT_TRUE(s.hintButton(QStringLiteral("Note"))->isEnabled());
    }
    EXPECT_EQ(s.confirmations.size(), 4);
    EXPECT_TRUE(s.posted.empty());
}

TEST(SocraticHints, AGreyedHintCannotBeChosen)
{
    Student s;
    s.failTwice();
    s.choose(QStringLiteral("Note"));
    ASSERT_EQ(s.p().GetRemainingPoints(), 90);
    QPushButton* used = s.hintButton(QStringLiteral("Note"));
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->isEnabled());
    // Neither a click nor a direct call spends its points again.
    QTest::mouseClick(used, Qt::LeftButton);
    TTDXSocraticHint* hint = s.p().CurrentStep()->GetSocratic()->GetHint(1);
    ASSERT_TRUE(hint->Used);
    EXPECT_FALSE(s.panel.ChooseHint(hint));
    EXPECT_EQ(s.confirmations.size(), 1);
    EXPECT_EQ(s.p().GetRemainingPoints(), 90);
}

TEST(SocraticHints, ReviewDataAfterChoicesReplayToTheSameStepsAndPoints)
{
    // What the student did before the review data were written.
    struct Path {
        const char* what;
        std::function<void(Student&)> work;
    };
    const Path paths[] = {
        {"a linked hint, then a hint that leads to steps, then a wrong answer there",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Note"));
             s.failTwice();
             s.choose(QStringLiteral("Sub"));
             s.check("g", QStringLiteral("9"));
         }},
        {"a restart hint after a linked hint, then another hint",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Note"));
             s.choose(QStringLiteral("Restart"));
             s.failTwice();
             s.choose(QStringLiteral("Note (2)"));
         }},
        {"Start Over after a linked hint, then the solution",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Note"));
             ASSERT_TRUE(s.panel.btnStartOver->isVisible() && s.panel.btnStartOver->isEnabled());
             QTest::mouseClick(s.panel.btnStartOver, Qt::LeftButton);
             s.failTwice();
             s.choose(QStringLiteral("Solution"));
         }},
        {"the StartOver member after a hint that leads to steps",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Sub"));
             s.panel.StartOver();
             s.check("f", QStringLiteral("9"));
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        Student first(true);
        path.work(first);
        const QString stored = first.review();
        Student second(true, stored);
        EXPECT_EQ(second.step(), first.step());
        EXPECT_EQ(second.p().State(), first.p().State());
        EXPECT_EQ(second.p().Tries, first.p().Tries);
        EXPECT_EQ(second.p().GetRemainingPoints(), first.p().GetRemainingPoints());
        EXPECT_EQ(second.p().SocraticMaxPoints(), first.p().SocraticMaxPoints());
        EXPECT_EQ(second.shownText(), first.shownText());
        EXPECT_EQ(second.answerBoxes(), first.answerBoxes());
        EXPECT_EQ(second.offered(), first.offered());
        EXPECT_TRUE(second.boxes.messages().empty()) << second.boxes.messageTexts().join(u'\n').toStdString();
        // Written again, the replayed problem keeps what the first one kept.
        EXPECT_EQ(second.review(), stored);
    }
}

TEST(SocraticHints, TheKeyboardReachesAndChoosesTheHints)
{
    Student s;
    s.panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.panel));
    s.failTwice();
    // Waiting for a hint, the first one has the keyboard; Tab goes on to the next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == s.hintButton(QStringLiteral("Sub")); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), s.hintButton(QStringLiteral("Note")));
    const size_t shown = s.boxes.dialogs().size();
    s.boxes.answerDialog(ui::ResultOk);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(s.boxes.dialogs().size(), shown + 1);
    EXPECT_EQ(s.p().GetRemainingPoints(), 90);
    EXPECT_EQ(s.p().State(), psWaitingInput);
    // The answer box has the keyboard again.
    auto* f = qobject_cast<TTDXInputField*>(s.p().FindObject(QStringLiteral("f")));
    ASSERT_TRUE(f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == f->Editor(); }, 2000));
    // Tab stays in the answer box; Alt+H takes the keyboard to the first hint that can be chosen.
    QTest::keyClick(f->Editor(), Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), s.hintButton(QStringLiteral("Sub")));
    // It chooses nothing.
    QTest::qWait(300);
    EXPECT_EQ(s.boxes.dialogs().size(), shown + 1);
}

TEST(SocraticHints, TheExampleLeadsThroughItsStepsToTheEnd)
{
    QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/socratic-sale.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Student s(false, QString(), file.readAll());
    ASSERT_EQ(s.step(), QStringLiteral("q"));
    QString k;
    s.p().FindObject(QStringLiteral("k"))->GetPropertyText(QString(), k);
    const int price = 4 * k.toInt();
    s.check("saleprice", QStringLiteral("1"));
    // One of the two hints on the price's size is offered, as its condition says.
    const QString sized = price > 60 ? QStringLiteral("Big price = 5 points") : QStringLiteral("Small price = 5 points");
    EXPECT_EQ(s.offered(), (QStringList{QStringLiteral("Step by step = 20 points"),
                                        QStringLiteral("What is 25%? = 10 points"),
                                        QStringLiteral("Another way = 10 points"),
                                        QStringLiteral("Start over = 5 points"), sized,
                                        QStringLiteral("Show me the whole solution = 60 points")}));
    s.check("saleprice", QStringLiteral("1"));
    s.choose(QStringLiteral("What is 25%?"));
    s.choose(QStringLiteral("Another way"));
    EXPECT_EQ(s.p().GetRemainingPoints(), 90);
    s.failTwice("saleprice");
    s.choose(QStringLiteral("Step by step"));
    ASSERT_EQ(s.step(), QStringLiteral("disc"));
    // The discount, then back to the question, which takes the right answer.
    s.check("discount", k);
    ASSERT_EQ(s.step(), QStringLiteral("q"));
    ASSERT_EQ(s.p().State(), psWaitingInput);
    // Its box, shown again, takes an answer.
    auto* box = qobject_cast<TTDXInputField*>(s.p().FindObject(QStringLiteral("saleprice")));
    ASSERT_TRUE(box && box->Editor());
    EXPECT_FALSE(box->Editor()->ReadOnly());
    s.check("saleprice", QString::number(3 * k.toInt()));
    EXPECT_EQ(s.step(), QStringLiteral("done"));
    EXPECT_EQ(s.p().State(), psComplete);
    ASSERT_EQ(s.posted.size(), 1u);
    EXPECT_EQ(s.posted[0].second, 70);
}

// A question the student is led back to shows in a box of its own each time: at the end each
// box shows the answer checked in it, with its mark, not what a later box took.
TEST(SocraticHints, AtTheEndEachBoxOfAQuestionShowsWhatWasCheckedInIt)
{
    struct Row {
        const char* what;
        std::vector<const char*> secondVisit; // answers checked in the question's second box
        const char* choice;                   // the hint chosen then, if any
        QStringList boxes;                    // each box of the question, top to bottom
    };
    const Row rows[] = {
        {"the right answer the second time", {"2"}, nullptr, {"9, wrong", "2, right"}},
        {"wrong again, then the solution", {"7", "7"}, "Solution", {"9, wrong", "7, wrong"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s;
        s.failTwice();
        s.choose(QStringLiteral("Sub"));
        s.check("g", QStringLiteral("5"));
        ASSERT_EQ(s.step(), QStringLiteral("q"));
        for (const char* answer : row.secondVisit)
            s.check("f", QString::fromLatin1(answer));
        if (row.choice)
            s.choose(QString::fromLatin1(row.choice));
        ASSERT_EQ(s.p().State(), psComplete);
        TCustomRichView* view = s.p().LayoutManager()->GetFrame(0)->Panel()->View();
        QList<TTDXEqEditorField*> boxes;
        for (TTDXEqEditorField* box : view->findChildren<TTDXEqEditorField*>())
            if (box->InputField() && box->InputField()->Name() == u"f")
                boxes << box;
        std::sort(boxes.begin(), boxes.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        QStringList seen;
        for (const TTDXEqEditorField* box : std::as_const(boxes))
            seen << box->Text() + (box->ShowsWrongMark() ? QStringLiteral(", wrong") : QStringLiteral(", right"));
        EXPECT_EQ(seen, row.boxes);
        // A box done reads only.
        for (const TTDXEqEditorField* box : std::as_const(boxes))
            EXPECT_TRUE(box->ReadOnly());
    }
}

namespace {

// A question (answer 12) with the socratic element given, a step of its own with an answer box
// (answer 5) that leads back to it, a note and an end.
QByteArray deadEndXml(const char* socratic, const char* subSocratic = R"(<socratic navto="q"/>)")
{
    return QStringLiteral(R"(<rir>
<meta name="problemtype" value="socratic"/>
<objects>
 <field name="f" rule="numeric"><solution><expr>12</expr></solution></field>
 <field name="g" rule="numeric"><solution><expr>5</expr></solution></field>
</objects>
<windows><window name="w">
 <step name="q"><rvxml><document><text>Question </text><control br="0">f</control></document></rvxml>%1</step>
 <step name="sub"><rvxml><document><text>Sub question </text><control br="0">g</control></document></rvxml>%2</step>
 <step name="note"><rvxml><document><text>A note</text></document></rvxml></step>
 <step name="done"><rvxml><document><text>Done</text></document></rvxml></step>
</window></windows>
<layout type="full"><frame window="w"/></layout>
<controller><display step="q"/></controller>
</rir>)")
        .arg(QString::fromUtf8(socratic), QString::fromUtf8(subSocratic))
        .toUtf8();
}

// The load log's lines about the socratic data (not the line of the sub question, which a
// row whose hints lead elsewhere leaves unasked).
QStringList socraticLoadLog(TTDXProblem& p)
{
    QStringList lines = p.LoadLog().filter(QRegularExpression(QStringLiteral("^\\[Warning\\] Step <")));
    lines.removeIf([](const QString& line) { return line.contains(QStringLiteral(": the answer box of <")); });
    return lines;
}

} // namespace

TEST(SocraticHints, AStepWithNoHintToChooseOffersItsSolution)
{
    struct Row {
        const char* what;
        const char* socratic;
        std::function<void(Student&)> toWait; // brings the problem to wait for a hint
        QStringList offered;                  // then
        const char* step;                     // after the solution hint
        TTDXProblemState state;
        int remaining;
        const char* sees;
        QStringList loadLog;
    };
    const auto failTwice = [](Student& s) { s.failTwice(); };
    const Row rows[] = {
        {"no hint", R"(<socratic navto="done"/>)", failTwice, {"Solution = 100 points"}, "done", psComplete, 0,
         "Solution(100 points)\nDone", {}},
        {"every hint used", R"(<socratic navto="done"><hint text="Halve it" summary="Note" nav="note" points="10" link="1"/></socratic>)",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Note"));
             s.failTwice();
         },
         {"Note = 10 points (greyed)", "Solution = 90 points"}, "done", psComplete, 0, "Note(10 points)\nNote\nSolution(90 points)\nDone",
         {}},
        {"only conditions that are false",
         R"(<socratic navto="done"><hint text="Never" summary="Never" nav="note" points="5" link="1" cond="0"/></socratic>)",
         failTwice, {"Solution = 100 points"}, "done", psComplete, 0, "Solution(100 points)", {}},
        {"a hint leading to no step", R"(<socratic navto="done"><hint text="Go on" summary="Go" nav="nostep" points="20"/></socratic>)",
         failTwice, {"Solution = 100 points"}, "done", psComplete, 0, "Solution(100 points)",
         {"[Warning] Step <q>, hint \"Go\": nav=\"nostep\" names no step; the hint is not offered."}},
        {"navto naming no step", R"(<socratic navto="nostep"/>)", failTwice, {"Solution = 100 points"}, "q", psComplete, 0,
         "Solution(100 points)",
         {"[Warning] Step <q>: navto=\"nostep\" names no step; the step leads to no other step."}},
        {"solnstep naming no step", R"(<socratic navto="done" solnpts="30" solnstep="nostep"/>)", failTwice,
         {"Solution = 30 points"}, "done", psComplete, 70, "Solution(30 points)",
         {"[Warning] Step <q>: solnstep=\"nostep\" names no step; the solution hint shows the step's answers instead."}},
        {"a hint's step with a box and no hints",
         R"(<socratic navto="done"><hint text="Smaller first" summary="Sub" nav="sub" points="20"/></socratic>)",
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Sub"));
             s.failTwice("g");
         },
         {"Solution = 80 points"}, "q", psWaitingInput, 0, "Sub question \nSolution(80 points)", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s(false, QString(), deadEndXml(row.socratic));
        EXPECT_EQ(socraticLoadLog(s.p()), row.loadLog);
        row.toWait(s);
        ASSERT_EQ(s.p().State(), psWaitingHint);
        EXPECT_EQ(s.offered(), row.offered);
        EXPECT_EQ(s.panel.lblStatus->text(), QStringLiteral("Please select a hint to continue."));
        s.choose(QStringLiteral("Solution"));
        EXPECT_EQ(s.step(), QString::fromUtf8(row.step));
        EXPECT_EQ(s.p().State(), row.state);
        EXPECT_EQ(s.p().GetRemainingPoints(), row.remaining);
        EXPECT_TRUE(s.shownText().contains(QString::fromUtf8(row.sees))) << s.shownText().toStdString();
        EXPECT_TRUE(s.boxes.messages().empty()) << s.boxes.messageTexts().join(u'\n').toStdString();
        if (row.state == psComplete) {
            // The finished question's box shows its correct answer, also once the next step
            // is laid out.
            auto* f = qobject_cast<TTDXInputField*>(s.p().FindObject(QStringLiteral("f")));
            ASSERT_TRUE(f && f->Editor());
            EXPECT_EQ(f->Editor()->Text(), QStringLiteral("12"));
            // A missed step is never posted as if no points were lost.
            ASSERT_EQ(s.posted.size(), 1u);
            EXPECT_EQ(s.posted[0], std::make_pair(0, row.remaining));
        } else {
            EXPECT_TRUE(s.posted.empty());
            // The question takes its answer again, and the problem ends with the points left.
            s.check("f", QStringLiteral("12"));
            EXPECT_EQ(s.p().State(), psComplete);
            ASSERT_EQ(s.posted.size(), 1u);
            EXPECT_EQ(s.posted[0].second, row.remaining);
        }
    }
}

TEST(SocraticHints, AHintOrStepNamingNoStepLeadsNowhereAndCostsNothing)
{
    Student s(false, QString(),
              deadEndXml(R"(<socratic navto="nostep"><hint text="Go on" summary="Go" nav="nostep" points="20"/>)"
                         R"(<hint text="Why" summary="Why" nav="pagename" points="5" link="1"/></socratic>)"));
    s.check("f", QStringLiteral("9"));
    // Only the linked hint, whose target names the page's note, not a step.
    EXPECT_EQ(s.offered(), (QStringList{QStringLiteral("Why = 5 points")}));
    TTDXSocraticHint* go = s.p().CurrentStep()->GetSocratic()->GetHint(0);
    EXPECT_FALSE(s.panel.ChooseHint(go));
    go->Choose();
    EXPECT_EQ(s.p().GetRemainingPoints(), 100);
    EXPECT_TRUE(s.p().SocraticNavigationTargets().isEmpty());
    // The right answer ends the problem: the navto naming no step is no navto.
    s.check("f", QStringLiteral("12"));
    EXPECT_EQ(s.p().State(), psComplete);
    EXPECT_EQ(s.step(), QStringLiteral("q"));
    EXPECT_TRUE(s.boxes.messages().empty()) << s.boxes.messageTexts().join(u'\n').toStdString();
    ASSERT_EQ(s.posted.size(), 1u);
    EXPECT_EQ(s.posted[0], std::make_pair(1, 100));
}

TEST(SocraticHints, TheLoadLogNamesEachHintOrStepThatCannotWork)
{
    struct Row {
        const char* what;
        const char* socratic;
        QStringList lines; // a line ending in "..." is matched by its beginning
    };
    const Row rows[] = {
        {"a condition naming no object",
         R"(<socratic><hint text="Never" summary="Never" nav="note" points="1" link="1" cond="~nosuch &gt; 1"/></socratic>)",
         {"[Warning] Step <q>, hint \"Never\": cond=\"~nosuch > 1\" cannot be evaluated: ~nosuch names no object of the "
          "problem; the hint is not offered."}},
        {"a condition that does not read",
         R"(<socratic><hintinc text="Broken" nav="note" points="1" link="1" cond="1+"/></socratic>)",
         {"[Warning] Step <q>, hintinc \"Broken\": cond=\"1+\" cannot be evaluated: Error in expression: 1+ ..."}},
        {"a hint with neither summary nor text", R"(<socratic><hint nav="note" points="1" link="1"/></socratic>)",
         {"[Warning] Step <q>, hint 1: the hint has neither summary nor text; its button shows no caption."}},
        {"a hint's nav naming no step",
         R"(<socratic><hint summary="A" nav="note" points="1"/><hint summary="B" nav="nostep" points="1"/></socratic>)",
         {"[Warning] Step <q>, hint \"B\": nav=\"nostep\" names no step; the hint is not offered."}},
        {"a hint without nav", R"(<socratic><hint summary="C" points="1"/></socratic>)",
         {"[Warning] Step <q>, hint \"C\": nav=\"\" names no step; the hint is not offered."}},
        {"a step's navto naming no step", R"(<socratic navto="nostep"/>)",
         {"[Warning] Step <q>: navto=\"nostep\" names no step; the step leads to no other step."}},
        {"what can work is not named",
         R"(<socratic navto="done" solnstep="note"><hint summary="Why" nav="anything" link="1" cond="~f &lt; 3"/>)"
         R"(<hint summary="Again" nav="&lt;restart&gt;"/><hint text="Sub" nav="sub"/></socratic>)",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s(false, QString(), deadEndXml(row.socratic));
        const QStringList got = socraticLoadLog(s.p());
        ASSERT_EQ(got.size(), row.lines.size()) << got.join(u'\n').toStdString();
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (row.lines[i].endsWith(QStringLiteral("...")))
                EXPECT_TRUE(got[i].startsWith(row.lines[i].chopped(3))) << got[i].toStdString();
            else
                EXPECT_EQ(got[i], row.lines[i]);
        }
        // Once per load: the problem shown again says nothing more.
        s.panel.StartOver();
        EXPECT_EQ(socraticLoadLog(s.p()), got);
    }
}

namespace {

// A question with a step of its own, groups of hints and a solution; the step leads back.
const char* const PointsSocratic = R"(<socratic navto="done" solnpts="60" solnstep="note">
   <hint text="Smaller first" summary="Sub" nav="sub" points="20"/>
   <hint text="A" summary="A" nav="a" points="9" link="1" group="g"/>
   <hint text="B" summary="B" nav="b" points="13" link="1" group="g"/>
   <hint text="C" summary="C" nav="c" points="6" link="1" group="h"/>
   <hint text="D" summary="D" nav="d" points="10" link="1" group="h"/>
   <hint text="E" summary="E" nav="e" points="12" link="1" group="h"/>
   <hint text="Big" summary="Big" nav="big" points="40" link="1"/>
  </socratic>)";
const char* const PointsSubSocratic = R"(<socratic navto="q" solnpts="60" solnstep="note"/>)";

} // namespace

TEST(SocraticHints, WhatHintsChargeAndShow)
{
    struct Row {
        const char* what;
        double multiplier;
        int maxPoints;
        std::function<void(Student&)> work;
        int remaining;
        QStringList offered; // afterwards (empty: not compared)
        QStringList sees;    // in the problem's text
    };
    const Row rows[] = {
        {"Start Over in a hint's step clears the answers only", 1, 100,
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Sub"));
             auto* g = qobject_cast<TTDXInputField*>(s.p().FindObject(QStringLiteral("g")));
             g->Editor()->SetText(QStringLiteral("7"));
             s.p().InputChanged();
             s.panel.UpdateAll();
             ASSERT_TRUE(s.panel.btnStartOver->isVisible() && s.panel.btnStartOver->isEnabled());
             QTest::mouseClick(s.panel.btnStartOver, Qt::LeftButton);
             EXPECT_TRUE(g->Editor()->Text().isEmpty());
             // Nothing of it goes into the review data.
             EXPECT_EQ(s.p().SocraticNavigationTargets(), (QStringList{QStringLiteral("sub")}));
             s.check("g", QStringLiteral("9"));
         },
         80, {"Solution = 40 points"}, {"Sub(20 points)"}},
        {"multiplier 0.5: a group of 9 and 13 costs what 13 costs", 0.5, 100,
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("A"));
             s.choose(QStringLiteral("B"));
         },
         44, {}, {"A(4 points)", "B(2 points)"}},
        {"multiplier 1: a group of 6, 10 and 12 costs 12", 1, 100,
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("C"));
             s.choose(QStringLiteral("D"));
             s.choose(QStringLiteral("E"));
         },
         88, {}, {"C(6 points)", "D(4 points)", "E(2 points)"}},
        {"used hints show what they were charged, the others what they would be", 1, 50,
         [](Student& s) {
             s.failTwice();
             s.choose(QStringLiteral("Big"));
             s.choose(QStringLiteral("C"));
             s.choose(QStringLiteral("D"));
         },
         0,
         {"Sub = 0 points", "A = 0 points", "B = 0 points", "C = 6 points (greyed)", "D = 4 points (greyed)",
          "E = 0 points", "Big = 40 points (greyed)", "Solution = 0 points"},
         {"Big(40 points)", "C(6 points)", "D(4 points)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student s(false, QString(), deadEndXml(PointsSocratic, PointsSubSocratic));
        s.p().PointMultiplier = row.multiplier;
        s.p().MaxPoints = row.maxPoints;
        row.work(s);
        EXPECT_EQ(s.p().GetRemainingPoints(), row.remaining);
        if (!row.offered.isEmpty()) {
            EXPECT_EQ(s.offered(), row.offered);
        }
        for (const QString& seen : row.sees)
            EXPECT_TRUE(s.shownText().contains(seen)) << seen.toStdString() << "\n" << s.shownText().toStdString();
    }
}

TEST(SocraticHints, AHintsHeaderShowsWhatItWasChargedAlsoReplayedAndPrinted)
{
    const QByteArray document = deadEndXml(PointsSocratic, PointsSubSocratic);
    Student first(true, QString(), document);
    first.failTwice();
    first.choose(QStringLiteral("C"));
    first.failTwice();
    first.choose(QStringLiteral("Sub"));
    first.failTwice("g");
    first.choose(QStringLiteral("Solution"));
    ASSERT_EQ(first.p().State(), psComplete);
    ASSERT_EQ(first.p().GetRemainingPoints(), 40);
    const QStringList headers{QStringLiteral("C(6 points)"), QStringLiteral("Sub(20 points)"),
                              QStringLiteral("Solution(34 points)")};
    Student second(true, first.review(), document);
    ASSERT_EQ(second.p().State(), psComplete);
    EXPECT_EQ(second.p().GetRemainingPoints(), 40);
    for (Student* s : {&first, &second}) {
        for (const QString& header : headers)
            EXPECT_TRUE(s->shownText().contains(header)) << header.toStdString() << "\n" << s->shownText().toStdString();
        TCustomRichView printed;
        s->p().RenderAllSteps({&printed});
        const QString text = lines(printed.RVData().plainText());
        for (const QString& header : headers)
            EXPECT_TRUE(text.contains(header)) << header.toStdString() << "\n" << text.toStdString();
    }
}
