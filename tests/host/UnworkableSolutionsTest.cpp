// A field whose solution cannot be worked out for the numbers drawn, under every answer rule:
// the student checks an answer by the window's own roads (typed into the box and Enter, the
// Check Answer button) and the player goes on, the author reads one line naming the field,
// and Show Answer still finishes the step.
#include "HostTestSupport.h"

#include "common/TestSupport.h"
#include "equation/KvEqEditor.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRInputField.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

// The README's problem with the field's rule and solution as given; a is 4 at every draw, and
// three tries leave the first two checks' feedback waiting beside the problem.
QByteArray fieldDocument(const QString& rule, const QString& solution)
{
    return QStringLiteral("<rir><objects><var name=\"a\" type=\"int\"><constraint><limits>"
                          "<limit type=\"ge\">4</limit><limit type=\"le\">4</limit></limits></constraint></var>"
                          "<field name=\"sum\" rule=\"%1\" maxtries=\"3\"><solution><expr>%2</expr></solution></field>"
                          "</objects><windows><window name=\"w\"><step name=\"ask\"><rvxml><document>"
                          "<text>What is </text><control br=\"0\">a</control><text br=\"0\"> + 10? </text>"
                          "<control br=\"0\">sum</control></document></rvxml></step></window></windows>"
                          "<layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"ask\"/></controller></rir>")
        .arg(rule, solution.toHtmlEscaped())
        .toUtf8();
}

// The lines of the problem's log that name the field.
QStringList linesNamingTheField(TTDXProblem& p)
{
    return p.LoadLog().filter(QStringLiteral("Object <sum> (field), solution 1: "));
}

} // namespace

// Each rule with each solution the rule cannot work out: a bare word, an expression that does
// not read, a division by zero for the number drawn and a name of no function. The line comes
// with the load (the numbers are drawn as the step shows), and neither the checks nor Show
// Answer say it again. A check that cannot work its solution out ends there (its try counted,
// no grade made up: no feedback, the answer not finished), and the next check goes the same way;
// one that can grades "5" wrong. The rules that read a solution as the check reads an answer
// take a bare word, or a name before brackets, as unknowns (b·l·u·e, f·o·o·4), which a check
// works out: nothing is said of those.
TEST(UnworkableSolutions, EveryRuleNamesTheFieldOnceAndNoCheckEndsThePlayer)
{
    const QStringList rules = TTDXInputField::RuleNames();
    ASSERT_EQ(rules.size(), 11);
    struct Solution {
        const char* text;
        const char* reason; // the end of the line that names it
        bool unknownsForSymbolicRules;
    };
    const Solution solutions[] = {
        {"blue", "Could not convert variant of type (String) into type (Double)", true},
        {"~a/", "invalid FactorPower near column 4", false},
        {"~a/0", "Floating point division by zero", false},
        {"foo(~a)", "Could not convert variant of type (String) into type (Double)", true},
    };
    for (const QString& rule : rules) {
        const bool valueRule = rule == QStringLiteral("text") || rule == QStringLiteral("numeric");
        for (const Solution& solution : solutions) {
            const QString text = QString::fromLatin1(solution.text);
            const std::string row = (rule + QStringLiteral(" ") + text).toStdString();
            const bool named = valueRule || !solution.unknownsForSymbolicRules;
            // The text rule's check takes the solution's value; the others grade without it.
            const bool checkFails = rule == QStringLiteral("text");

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
            const QStringList atLoad = p->LoadNotes().filter(QStringLiteral("Object <sum> (field)"));
            EXPECT_EQ(atLoad.size(), named ? 1 : 0) << row << "\n" << atLoad.join(u'\n').toStdString();
            if (named && !atLoad.isEmpty())
                EXPECT_TRUE(atLoad.first().endsWith(QString::fromLatin1(solution.reason)))
                    << row << "\n" << atLoad.first().toStdString();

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
            p->ClosePopup();
            ASSERT_TRUE(panel.btnCheckAnswer && panel.btnCheckAnswer->isVisible() && panel.btnCheckAnswer->isEnabled())
                << row;
            EXPECT_NO_THROW(QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton)) << row;
            EXPECT_EQ(p->Tries, 2) << row;
            EXPECT_EQ(p->State(), psWaitingInput) << row;
            EXPECT_FALSE(field->Finished) << row;
            EXPECT_EQ(p->OpenPopup() == nullptr, checkFails) << row;

            panel.ForceAnswer();
            EXPECT_EQ(p->State(), psComplete) << row;
            EXPECT_TRUE(field->Finished) << row;
            EXPECT_EQ(linesNamingTheField(*p).size(), named ? 1 : 0)
                << row << "\n" << p->LoadLog().join(u'\n').toStdString();
            // What the log said of the field, it said once: no door adds a line of its own.
            EXPECT_TRUE(log.captured.filter(QRegularExpression(QStringLiteral(" failed"))).isEmpty())
                << row << "\n" << log.captured.join(u'\n').toStdString();
        }
    }
}
