// A field whose solution cannot be worked out for the numbers drawn, under every answer rule:
// the student checks an answer by the window's own roads (typed into the box and Enter, the
// Check Answer button) and the player goes on, the author reads one line naming the field,
// and Show Answer still finishes the step.
#include "AssignmentSupport.h"
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "common/TestSupport.h"
#include "equation/KvEqEditor.h"
#include "equation/KvEqLabel.h"
#include "graph/GraphManager.h"
#include "graph/KvGraphLabel.h"
#include "graph/TDXXYGraphControl.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/TDXCursorBase.h"
#include "host/PlayerActiveForm.h"
#include "host/RIRProblemPanel.h"
#include "objects/DisplayObjectsSupport.h"
#include "objects/RIRInputField.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

// The README's problem with the field's rule and solution as given; a is 4 at every draw, and
// three tries leave the first two checks' feedback waiting beside the problem. A solution
// naming c has c too, whose draw always fails.
QByteArray fieldDocument(const QString& rule, const QString& solution)
{
    const QString c = solution.contains(QStringLiteral("~c"))
        ? QStringLiteral("<var name=\"c\" type=\"int\"><constraint><limits><limit type=\"ge\">10</limit>"
                         "<limit type=\"le\">5</limit></limits></constraint></var>")
        : QString();
    return QStringLiteral("<rir><objects><var name=\"a\" type=\"int\"><constraint><limits>"
                          "<limit type=\"ge\">4</limit><limit type=\"le\">4</limit></limits></constraint></var>%3"
                          "<field name=\"sum\" rule=\"%1\" maxtries=\"3\"><solution><expr>%2</expr></solution></field>"
                          "</objects><windows><window name=\"w\"><step name=\"ask\"><rvxml><document>"
                          "<text>What is </text><control br=\"0\">a</control><text br=\"0\"> + 10? </text>"
                          "<control br=\"0\">sum</control></document></rvxml></step></window></windows>"
                          "<layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"ask\"/></controller></rir>")
        .arg(rule, solution.toHtmlEscaped(), c)
        .toUtf8();
}

// The lines of the problem's log that name the field.
QStringList linesNamingTheField(TTDXProblem& p)
{
    return p.LoadLog().filter(QStringLiteral("Object <sum> (field), solution 1"));
}

// What a check that cannot grade says to the student.
const QString notGraded = QStringLiteral("Your answer cannot be checked: this problem's correct answer cannot be worked "
                                         "out. This is a mistake in the problem, not in your answer.");

// The field "sum" of the problem, `text` typed into its box by the student; none without it.
TTDXInputField* typedInto(TTDXProblem* p, const QString& text)
{
    auto* field = p ? qobject_cast<TTDXInputField*>(p->FindObject(QStringLiteral("sum"))) : nullptr;
    if (!field || !field->Editor())
        return nullptr;
    QWidget* box = field->Editor();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QTest::keyClicks(box, text);
    return field;
}

// What the author's line of a solution that cannot be worked out says the field does, under
// `rule`.
QString ruleOutcome(const QString& rule)
{
    return QStringLiteral("the %1 rule cannot check an answer against it (each check reaching it tells the student so; "
                          "Show Answer ends the step)")
        .arg(rule);
}

// The boxes the student was shown that say a check could not grade.
qsizetype notGradedBoxes(const ui::ScriptedUiService& boxes)
{
    return boxes.messageTexts().count(notGraded);
}

} // namespace

// Each rule with each solution the rule cannot work out: a bare word, an expression that does
// not read, a division by zero for the number drawn, a name of no function and a variable whose
// draw failed. A text that does not read is named with the load; one that fails for the number
// drawn, at the first check that works it out, with what the field does; neither a later check
// nor Show Answer says it again. A check that cannot work its solution out says so to the
// student in a box, once per check, and ends there, under every rule: its try counted, no grade
// made up, also past its tries (no feedback, the answer not finished, the step open, nothing
// posted). The rules that read a solution as the check reads an answer take a bare word, or a
// name before brackets, as unknowns (b·l·u·e, f·o·o·4), which a check works out: those grade
// "5" wrong, and nothing is said of them. Show Answer then finishes the step, showing the
// answer as the rule makes it: the numeric rule's number and the text rule's value,
// "!!ERROR" where there is none; the other rules' markup of the solution with its values (4
// over 0), "!!ERROR" as plain text where that text cannot be made (a variable whose draw
// failed, a text that does not read). Shown without a check, the answer is named all the same.
TEST(UnworkableSolutions, EveryRuleNamesTheFieldOnceAndNoCheckEndsThePlayer)
{
    const QStringList rules = TTDXInputField::RuleNames();
    ASSERT_EQ(rules.size(), 11);
    struct Solution {
        const char* text;
        const char* reason; // the end of the line that names it; empty: no line (the draw's)
        bool unknownsForSymbolicRules;
        bool readsAtLoad;
        const char* markup; // the answer the symbolic rules show, as the box's linear text
    };
    const Solution solutions[] = {
        {"blue", "Could not convert variant of type (String) into type (Double)", true, true, "blue"},
        {"~a/", "invalid FactorPower near column 4", false, false, "!!ERROR"},
        {"~a/0", "Floating point division by zero", false, true, "@DIV{4;0}"},
        {"foo(~a)", "Could not convert variant of type (String) into type (Double)", true, true, "foo*4"},
        {"~c+1", "", false, true, "!!ERROR"},
    };
    for (const QString& rule : rules) {
        const bool valueRule = rule == QStringLiteral("text") || rule == QStringLiteral("numeric");
        for (const Solution& solution : solutions) {
            const QString text = QString::fromLatin1(solution.text);
            const std::string row = (rule + QStringLiteral(" ") + text).toStdString();
            const bool drawFailed = *solution.reason == 0;
            const bool worksItOut = !valueRule && solution.unknownsForSymbolicRules;
            const bool named = !drawFailed && !worksItOut;
            const bool checkFails = !worksItOut;
            const QString shown = valueRule ? QStringLiteral("!!ERROR") : QString::fromLatin1(solution.markup);

            ui::ScriptedUiService boxes;
            ui::ScopedUiService scope{boxes};
            LogCapture log;
            QTemporaryDir dir;
            TTDXProblemPanel panel;
            panel.resize(882, 523);
            panel.show();
            panel.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&panel)) << row;
            panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), fieldDocument(rule, text)), false, false);
            TTDXProblem* p = panel.Problem();
            ASSERT_TRUE(p && p->State() == psWaitingInput) << row;
            EXPECT_EQ(linesNamingTheField(*p).size(), solution.readsAtLoad ? 0 : 1) << row;
            // What the problem posts for the step, as the host would send it.
            std::vector<int> posted;
            p->OnResult = [&posted](TTDXProblem*, int code) {
                posted.push_back(code);
                return true;
            };

            auto* field = qobject_cast<TTDXInputField*>(p->FindObject(QStringLiteral("sum")));
            ASSERT_TRUE(field && field->Editor()) << row;
            QWidget* box = field->Editor();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            ASSERT_EQ(QApplication::focusWidget(), box) << row;
            EXPECT_NO_THROW({
                QTest::keyClicks(box, QStringLiteral("5"));
                QTest::keyClick(box, Qt::Key_Return);
            }) << row;
            EXPECT_EQ(p->Tries, 1) << row;
            EXPECT_EQ(p->OpenPopup() == nullptr, checkFails) << row;
            EXPECT_EQ(notGradedBoxes(boxes), checkFails ? 1 : 0) << row;
            const QStringList named1 = linesNamingTheField(*p);
            EXPECT_EQ(named1.size(), named ? 1 : 0) << row << "\n" << named1.join(u'\n').toStdString();
            // A line made at a check says what the field does without the solution.
            if (named && !named1.isEmpty()) {
                EXPECT_TRUE(named1.first().endsWith(solution.readsAtLoad
                                                        ? QString::fromLatin1(solution.reason) + QStringLiteral("; ") + ruleOutcome(rule)
                                                        : QString::fromLatin1(solution.reason)))
                    << row << "\n" << named1.first().toStdString();
                // A line made at a check names the solution with the values drawn, under every rule.
                if (solution.readsAtLoad) {
                    EXPECT_FALSE(named1.first().contains(u'~')) << row << "\n" << named1.first().toStdString();
                }
            }
            p->ClosePopup();
            ASSERT_TRUE(panel.btnCheckAnswer && panel.btnCheckAnswer->isVisible() && panel.btnCheckAnswer->isEnabled())
                << row;
            EXPECT_NO_THROW(QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton)) << row;
            EXPECT_EQ(p->Tries, 2) << row;
            EXPECT_EQ(p->State(), psWaitingInput) << row;
            EXPECT_FALSE(field->Finished) << row;
            EXPECT_EQ(p->OpenPopup() == nullptr, checkFails) << row;
            EXPECT_EQ(notGradedBoxes(boxes), checkFails ? 2 : 0) << row;
            // Past its three tries such a check still grades nothing.
            if (checkFails) {
                EXPECT_NO_THROW(QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton)) << row;
                EXPECT_NO_THROW(QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton)) << row;
                EXPECT_EQ(p->Tries, 4) << row;
                EXPECT_EQ(p->State(), psWaitingInput) << row;
                EXPECT_FALSE(field->Finished) << row;
                EXPECT_EQ(p->OpenPopup(), nullptr) << row;
                EXPECT_EQ(notGradedBoxes(boxes), 4) << row;
            }
            EXPECT_TRUE(posted.empty()) << row << " posted " << posted.size();

            panel.ForceAnswer();
            EXPECT_EQ(p->State(), psComplete) << row;
            EXPECT_TRUE(field->Finished) << row;
            EXPECT_EQ(field->Editor()->Text(), shown) << row;
            // "!!ERROR" is plain text, never read as an equation.
            if (shown == QStringLiteral("!!ERROR")) {
                EXPECT_FALSE(field->Editor()->EqDocument()->InterpretFunctions()) << row;
            }
            EXPECT_EQ(linesNamingTheField(*p).size(), named ? 1 : 0)
                << row << "\n" << p->LoadLog().join(u'\n').toStdString();
            // What the log said of the field, it said once: no door adds a line of its own.
            EXPECT_TRUE(log.captured.filter(QRegularExpression(QStringLiteral(" failed"))).isEmpty())
                << row << "\n" << log.captured.join(u'\n').toStdString();
            EXPECT_EQ(boxes.messages().size(), size_t(notGradedBoxes(boxes))) << row;

            panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), fieldDocument(rule, text)), false, false);
            p = panel.Problem();
            ASSERT_TRUE(p && p->State() == psWaitingInput) << row;
            panel.ForceAnswer();
            EXPECT_EQ(p->State(), psComplete) << row;
            EXPECT_EQ(linesNamingTheField(*p).size(), named ? 1 : 0)
                << row << "\n" << p->LoadLog().join(u'\n').toStdString();
        }
    }
}

// The README's problem with an answer that does not read, run as the README says: the load
// log names it once, in the README's words, and ForceAnswer finishes the step all the same.
TEST(UnworkableSolutions, ForceAnswerFinishesTheReadmeProblemWhoseAnswerDoesNotRead)
{
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("my-problem.xml"), fieldDocument(QStringLiteral("numeric"), QStringLiteral("~a/")));
    const PlayerRun run =
        runPlayer({QStringLiteral("Source=my-problem.xml")}, dir.path(), {}, "ForceAnswer()\nProblemState\nquit\n");
    const std::string log = (run.lines.join(u'\n') + u'\n' + run.errors).toStdString();
    EXPECT_EQ(run.exitCode, 0) << log;
    EXPECT_EQ(run.lines.filter(QRegularExpression(QStringLiteral("^load log: "))),
              QStringList{QStringLiteral("load log: [Warning] Object <sum> (field), solution 1: Error in expression: ~a/ "
                                         "invalid FactorPower near column 4")})
        << log;
    EXPECT_TRUE(run.lines.contains(QStringLiteral("ForceAnswer: done"))) << log;
    EXPECT_TRUE(run.lines.contains(QStringLiteral("ProblemState -> \"complete\""))) << log;
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Object <sum>"))) << log;
}

// In a test the answers are graded only as they are stored: an answer whose solution cannot be
// worked out, under the text rule or the numeric rule, is stored all the same (not graded as
// correct, the student's text in its data), so that the student moves on by Next Question and
// the test is handed in by Submit Test; the field is named once.
TEST(UnworkableSolutions, ATestItemWhoseSolutionCannotBeWorkedOutIsStoredAndHandedIn)
{
    for (const auto& [rule, solution] : {std::pair{"text", "blue"}, std::pair{"numeric", "~a/(~a-4)"}}) {
        SCOPED_TRACE(rule);
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope{boxes};
        AssignmentServer site;
        site.documents[1] = fieldDocument(QString::fromLatin1(rule), QString::fromLatin1(solution));
        quint32 now = 1000;
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanel(); });
        setUpAssignmentForm(form, site, now);
        site.setList(R"(<testresults useplaintext="1"><ex id="1"/><ex id="2"/></testresults>)");
        form.GetNavigationListURL = site.url("/list");
        LogCapture log;
        form.StartLoading();
        auto* panel = dynamic_cast<TTDXProblemPanel*>(form.Panel());
        ASSERT_TRUE(panel && panel->Problem() && panel->TestMode);
        TTDXInputField* field = typedInto(panel->Problem(), QStringLiteral("red"));
        ASSERT_NE(field, nullptr);

        ASSERT_TRUE(panel->btnNextQuestion && panel->btnNextQuestion->isVisible());
        EXPECT_NO_THROW(QTest::mouseClick(panel->btnNextQuestion, Qt::LeftButton));
        EXPECT_EQ(panel->CurrentIndex, 1);
        std::vector<SeenRequest> posts = site.posts();
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(param(posts[0].body, QStringLiteral("item")), QStringLiteral("1"));
        EXPECT_EQ(param(posts[0].body, QStringLiteral("correct")), QStringLiteral("0")) << posts[0].body;
        EXPECT_TRUE(QByteArray::fromPercentEncoding(param(posts[0].body, QStringLiteral("data")).toUtf8()).contains("red"))
            << posts[0].body;

        // Back on the item, the hand-in stores it again and hands the test in.
        panel->ShowTestItemAt(0);
        ASSERT_EQ(panel->CurrentIndex, 0);
        // The confirmation of an incomplete question is answered with its first button, Yes.
        ASSERT_TRUE(panel->btnSubmitTest && panel->btnSubmitTest->isVisible());
        EXPECT_NO_THROW(QTest::mouseClick(panel->btnSubmitTest, Qt::LeftButton));
        posts = site.posts();
        ASSERT_FALSE(posts.empty());
        // A test's hand-in names no item.
        EXPECT_EQ(posts.back().body.find("item="), std::string::npos) << posts.back().body;
        EXPECT_EQ(posts.back().body.find("correct="), std::string::npos) << posts.back().body;
        EXPECT_TRUE(panel->ReviewMode);
        EXPECT_EQ(log.captured.filter(QStringLiteral("Object <sum> (field)")).size(), 1) << log.captured.join(u'\n').toStdString();
    }
}

namespace {

// A problem whose answer object `c` of `kind` expects a point at x = 8/(a-4), which cannot be
// worked out (a is 4), on the graph or line it names; `more` goes into the step after it.
struct AnswerKind {
    const char* kind;
    const char* objects;
    const char* body;
};
const AnswerKind answerKinds[] = {
    {"nlcursor",
     "<numberline name=\"line\"><axis min=\"-5\" max=\"5\" tickspacing=\"1\"/></numberline><nlcursor name=\"c\" "
     "graph=\"line\" show=\"1\"><points><pt x=\"8/(~a-4)\"/></points></nlcursor>",
     "<control>line</control><control>c</control>"},
    {"xycursor",
     "<xygraph name=\"g\"/><xycursor name=\"c\" graph=\"g\" show=\"1\"><points><pt x=\"8/(~a-4)\" y=\"1\"/></points>"
     "</xycursor>",
     "<control>g</control><control>c</control>"},
    {"sdgrapher",
     "<xygraph name=\"g\"/><sdgrapher name=\"c\" graph=\"g\"><answer><object type=\"point\" useexpr=\"1\"><point "
     "x=\"8/(~a-4)\" y=\"1\"/></object></answer></sdgrapher>",
     "<control>g</control><control>c</control>"},
};

QByteArray answerKindDocument(const AnswerKind& k, const QString& more = QString())
{
    return QStringLiteral("<rir><objects><var name=\"a\" type=\"int\"><constraint><limits><limit type=\"ge\">4</limit>"
                          "<limit type=\"le\">4</limit></limits></constraint></var>%1</objects><windows><window "
                          "name=\"w\"><step name=\"ask\"><rvxml><document>%2%3</document></rvxml></step></window>"
                          "</windows><layout type=\"topbottom\"><frame window=\"w\"/></layout><controller><display "
                          "step=\"ask\"/></controller></rir>")
        .arg(QString::fromLatin1(k.objects), QString::fromLatin1(k.body), more)
        .toUtf8();
}

// The line that names the point of `c` that cannot be worked out.
QString pointLine(const AnswerKind& k)
{
    const QString place = QString::fromLatin1(k.kind) == QStringLiteral("sdgrapher") ? QStringLiteral("answer object 1 point 1 x")
                                                                                     : QStringLiteral("point 1 x");
    return QStringLiteral("Object <c> (%1), %2: Error evaluating expression: 8/(~a-4) Floating point division by zero")
        .arg(QString::fromLatin1(k.kind), place);
}

// The control of the item that shows the correct answer of `object` ("c.output").
QWidget* outputControl(const TTDXProblem& p, const QString& object = QStringLiteral("c"))
{
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i) {
        TTDXControlInfo* info = p.ObjectManager()->GetControlInfo(i);
        if (info->NamedObject && info->NamedObject->Name() == object && info->PropName == QStringLiteral("output"))
            return info->Control.data();
    }
    return nullptr;
}

// The text of the control that shows `c`'s correct answer: a cursor's box, or the plain label
// that stands for a drawing's graph.
QString answerText(QWidget* control)
{
    if (auto* box = qobject_cast<TTDXCursorEdit*>(control))
        return box->Text();
    if (auto* label = qobject_cast<TKvEqLabel*>(control))
        return label->TextMode() ? label->Text() : QStringLiteral("(an equation) ") + label->Text();
    return control ? QStringLiteral("(a %1)").arg(QString::fromLatin1(control->metaObject()->className()))
                   : QStringLiteral("(nothing)");
}

} // namespace

// Show Answer on a number-line cursor, an XY cursor or a drawing whose answer point cannot be
// worked out finishes the step at once, as it does for an answer field: the cursor's box reads
// "!!ERROR" and no answer marker stands on the graph anywhere (none is made up), a drawing's
// answer is not drawn, and the point is named once. The player's ForceAnswer() says done on its
// first call, and the problem is complete.
TEST(UnworkableSolutions, ForceAnswerFinishesACursorOrDrawingWhoseAnswerCannotBeWorkedOutAtOnce)
{
    for (const AnswerKind& k : answerKinds) {
        SCOPED_TRACE(k.kind);
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope{boxes};
        LogCapture log;
        QTemporaryDir dir;
        TTDXProblemPanel panel;
        panel.resize(882, 523);
        panel.show();
        panel.OpenFile(writeFile(dir, QStringLiteral("p.xml"), answerKindDocument(k)), false, false);
        TTDXProblem* p = panel.Problem();
        ASSERT_TRUE(p && p->State() == psWaitingInput);
        TTDXNamedObject* c = p->FindObject(QStringLiteral("c"));
        ASSERT_NE(c, nullptr);

        panel.ForceAnswer();
        EXPECT_EQ(p->State(), psComplete);
        EXPECT_TRUE(c->IsFinished());
        if (auto* cursor = dynamic_cast<TTDXCursorObject*>(c)) {
            TTDXCursorEdit* own = nullptr;
            for (TTDXCursorEdit* box : panel.findChildren<TTDXCursorEdit*>())
                if (box->Cursor == cursor && !box->OutputBox)
                    own = box;
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->Text(), QStringLiteral("!!ERROR"));
            EXPECT_TRUE(!cursor->AnswerMarker() || !cursor->AnswerMarker()->Visible());
        } else {
            auto* graph = dynamic_cast<TTDXXYGraph*>(p->FindObject(QStringLiteral("g")));
            ASSERT_TRUE(graph && graph->GetGraphControl() && graph->GetGraphControl()->Manager());
            EXPECT_EQ(graph->GetGraphControl()->Manager()->StudentObjectCount(), 0);
        }
        EXPECT_EQ(p->LoadLog().filter(QStringLiteral("Object <c>")),
                  QStringList{QStringLiteral("[Warning] ") + pointLine(k)});
        EXPECT_TRUE(log.captured.filter(QRegularExpression(QStringLiteral(" failed"))).isEmpty())
            << log.captured.join(u'\n').toStdString();

        const PlayerRun run = runPlayer({QStringLiteral("Source=") + dir.filePath(QStringLiteral("p.xml"))}, QString(), {},
                                        "ForceAnswer()\nProblemState\nquit\n");
        const std::string said = (run.lines.join(u'\n') + u'\n' + run.errors).toStdString();
        EXPECT_EQ(run.exitCode, 0) << said;
        EXPECT_TRUE(run.lines.contains(QStringLiteral("ForceAnswer: done"))) << said;
        EXPECT_TRUE(run.lines.contains(QStringLiteral("ProblemState -> \"complete\""))) << said;
        EXPECT_EQ(run.errors.count(QStringLiteral("Object <c>")), 1) << said;
        EXPECT_TRUE(run.errors.contains(pointLine(k))) << said;
    }
}

// The correct answer of such an object, where an item or the answer sheet shows it ("c.output"),
// reads "!!ERROR" as plain text, its point named once; a cursor without expected points keeps
// its 0 or (0,0). The player's answer sheet of the three names each item's point once.
TEST(UnworkableSolutions, TheAnswerSheetOfAnAnswerThatCannotBeWorkedOutReadsError)
{
    QTemporaryDir dir;
    QString list = QStringLiteral("<navigation>");
    int item = 0;
    for (const AnswerKind& k : answerKinds) {
        SCOPED_TRACE(k.kind);
        const QString file = QStringLiteral("%1.xml").arg(QString::fromLatin1(k.kind));
        writeFile(dir, file, answerKindDocument(k));
        ++item;
        list += QStringLiteral("<ex id=\"%1\" objectiveid=\"1\" sectionid=\"1\" idalias=\"%2\" title=\"%3\"/>")
                    .arg(item)
                    .arg(file, QString::fromLatin1(k.kind));

        objtest::Shown s;
        s.showDocument(answerKindDocument(k, QStringLiteral("<control>c.output</control>")));
        EXPECT_EQ(answerText(outputControl(s.p)), QStringLiteral("!!ERROR"));
        s.p.Printing = true;
        s.p.Redisplay(&s.panel);
        EXPECT_EQ(answerText(outputControl(s.p)), QStringLiteral("!!ERROR"));
        EXPECT_EQ(s.p.LoadLog().filter(QStringLiteral("Object <c>")),
                  QStringList{QStringLiteral("[Warning] ") + pointLine(k)});
        s.p.Printing = false;
    }
    // No point: the cursors' keys are 0 and (0,0), as always.
    for (const AnswerKind& k : {answerKinds[0], answerKinds[1]}) {
        SCOPED_TRACE(k.kind);
        QByteArray doc = answerKindDocument(k, QStringLiteral("<control>c.output</control>"));
        doc.replace(QRegularExpression(QStringLiteral("<points>.*</points>")).match(QString::fromUtf8(doc)).captured().toUtf8(),
                    QByteArray());
        objtest::Shown s;
        s.showDocument(doc);
        EXPECT_EQ(answerText(outputControl(s.p)),
                  QString::fromLatin1(k.kind) == QStringLiteral("nlcursor") ? QStringLiteral("0") : QStringLiteral("(0,0)"));
    }

    writeFile(dir, QStringLiteral("list.xml"), (list + QStringLiteral("</navigation>")).toUtf8());
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    const PlayerRun run = runPlayer({QStringLiteral("LocalAssignment=list.xml"), QStringLiteral("--print-to"), pdf},
                                    dir.path(), {}, "PrintFull(\"answersheet\")\nquit\n");
    const std::string said = (run.lines.join(u'\n') + u'\n' + run.errors).toStdString();
    EXPECT_EQ(run.exitCode, 0) << said;
    EXPECT_TRUE(run.lines.contains(QStringLiteral("PrintFull: done"))) << said;
    item = 0;
    for (const AnswerKind& k : answerKinds) {
        ++item;
        const QString line = QStringLiteral("Printing the assignment: item %1 \"%2\": ").arg(item).arg(QString::fromLatin1(k.kind))
            + pointLine(k);
        EXPECT_EQ((run.lines + run.errors.split(u'\n')).count(line), 1) << k.kind << "\n" << said;
    }
}

// A field's key, on the screen and on paper ("sum.output"), is one the field takes when typed:
// under the text rule the solution's value as text, "!!ERROR" (plain text) where it cannot be
// worked out; under the numeric rule "!!ERROR" for a pair, whose text would read as a number,
// the pair named once with what the field does.
TEST(UnworkableSolutions, AFieldsKeyIsWhatItsRuleTakesOnScreenAndOnPaper)
{
    struct Row {
        const char* rule;
        const char* solution;
        const char* key; // as answerText gives it
        const char* named; // the end of the line that names the solution; none: no line
    };
    const Row rows[] = {
        {"numeric", "(~a,4)", "!!ERROR", "Could not convert variant of type (OrderedPair) into type (Double)"},
        {"numeric", "~a+4", "(an equation) 8", nullptr},
        {"text", "~a+4", "(an equation) 8", nullptr},
        {"text", "\"blue\"", "(an equation) blue", nullptr},
        {"text", "~a/0", "!!ERROR", "Floating point division by zero"},
        {"anyform", "~a+4", "(an equation) 4+4", nullptr},
    };
    for (const Row& r : rows) {
        const QString rule = QString::fromLatin1(r.rule);
        SCOPED_TRACE(r.rule + std::string(" ") + r.solution);
        QByteArray doc = fieldDocument(rule, QString::fromLatin1(r.solution));
        doc.replace("<control br=\"0\">sum</control>", "<control br=\"0\">sum</control><control>sum.output</control>");
        objtest::Shown s;
        s.showDocument(doc);
        EXPECT_EQ(answerText(outputControl(s.p, QStringLiteral("sum"))), QString::fromLatin1(r.key));
        s.p.Printing = true;
        s.p.Redisplay(&s.panel);
        EXPECT_EQ(answerText(outputControl(s.p, QStringLiteral("sum"))), QString::fromLatin1(r.key));
        s.p.Printing = false;
        const QStringList named = linesNamingTheField(s.p);
        ASSERT_EQ(named.size(), r.named ? 1 : 0) << s.p.LoadLog().join(u'\n').toStdString();
        if (r.named) {
            EXPECT_TRUE(named.first().endsWith(QString::fromLatin1(r.named) + QStringLiteral("; ") + ruleOutcome(rule)))
                << named.first().toStdString();
        }
    }
}

// A homework item whose field cannot work out its solution, under the rules: the text rule's
// (none is written, it names no object, it uses a variable whose draw failed, a bare word where
// a quoted text is meant), the numeric rule's and the symbolic rules' (a division by zero for
// the number drawn): each check, by Enter or by Check Answer, tells the student so in one box
// and grades nothing; the tries are counted, the step stays open and nothing is posted, also
// past the tries. Show Answer then finishes the step and the homework's result is posted.
TEST(UnworkableSolutions, AHomeworkFieldThatCannotBeGradedTellsTheStudentAtEachCheckUnderEveryRule)
{
    struct Row {
        const char* rule;
        const char* solution;
        bool named; // its own line, else the load's or the draw's
    };
    const Row rows[] = {
        {"text", "", true},           {"text", "~zz", false},          {"text", "~c+1", false},
        {"text", "blue", true},       {"numeric", "~a/(~a-4)", true},  {"anyform", "8/(~a-4)", true},
        {"exact", "(~a,1/(~a-4))", true},
    };
    for (const Row& r : rows) {
        const QString rule = QString::fromLatin1(r.rule);
        const char* solution = r.solution;
        SCOPED_TRACE(r.rule + std::string(" ") + solution);
        ui::ScriptedUiService boxes;
        ui::ScopedUiService scope{boxes};
        AssignmentServer site;
        site.documents[1] = fieldDocument(rule, QString::fromLatin1(solution));
        quint32 now = 1000;
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanel(); });
        setUpAssignmentForm(form, site, now);
        site.setList(R"(<HomeworkResults><ex id="1"/><ex id="2"/></HomeworkResults>)");
        form.GetNavigationListURL = site.url("/list");
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.StartLoading();
        auto* panel = dynamic_cast<TTDXProblemPanel*>(form.Panel());
        ASSERT_TRUE(panel && panel->Problem() && panel->HomeworkMode);
        TTDXProblem* p = panel->Problem();
        TTDXInputField* field = typedInto(p, QStringLiteral("red"));
        ASSERT_NE(field, nullptr);
        QWidget* box = field->Editor();
        const std::size_t postsBefore = site.posts().size();
        // Past the three tries: a check that cannot grade ends nothing.
        for (int check = 1; check <= 4; ++check) {
            if (check % 2)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(panel->btnCheckAnswer, Qt::LeftButton);
            EXPECT_EQ(notGradedBoxes(boxes), check) << check;
            EXPECT_EQ(p->Tries, check);
            EXPECT_EQ(p->State(), psWaitingInput);
            EXPECT_FALSE(field->Finished);
            EXPECT_EQ(p->OpenPopup(), nullptr);
        }
        EXPECT_EQ(boxes.messages().size(), 4u);
        EXPECT_EQ(site.posts().size(), postsBefore);
        // The author reads what the field does without its solution, once; a name of no object
        // and a failed draw are said as such.
        const QStringList named = linesNamingTheField(*p);
        if (r.named) {
            ASSERT_EQ(named.size(), 1) << p->LoadLog().join(u'\n').toStdString();
            EXPECT_TRUE(named.first().endsWith(ruleOutcome(rule))) << named.first().toStdString();
        } else {
            EXPECT_TRUE(named.isEmpty()) << named.join(u'\n').toStdString();
        }

        panel->ForceAnswer();
        EXPECT_EQ(p->State(), psComplete);
        EXPECT_TRUE(field->Finished);
        const std::vector<SeenRequest> posts = site.posts();
        ASSERT_EQ(posts.size(), postsBefore + 1);
        EXPECT_EQ(param(posts.back().body, QStringLiteral("item")), QStringLiteral("1")) << posts.back().body;
    }
}
