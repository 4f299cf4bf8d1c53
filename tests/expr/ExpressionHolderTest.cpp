// The expression holder (substitution, the tree cache, the two error wrappings) and the
// nodes that reach the problem: variables, SYMEQ, object and model calls, server
// computations and REDUCE.
#include "ExprTestSupport.h"

#include "expr/ExprFastPath.h"
#include "expr/ExprObjectHost.h"
#include "expr/RIRAnswerRules.h"
#include "expr/RIRExpression.h"
#include "expr/RIRExprVariable.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QMap>

using namespace rir;
using exprtest::errorOf;

namespace {

// A problem of named values: "~name" expands to the text, a variable node reads the value.
class FakeHost : public ExprObjectHost {
public:
    // Values by reference name. ExpandReferences writes each one's text in place of "~name", and
    // GetObjectValue returns it. A name with no entry makes GetObjectValue throw.
    QMap<QString, Value> values;
    // A rule number per field name, read only by ObjectCompareMode: 3 maps to mode 1, any other
    // stored number to mode 2, and a name with no entry to mode 0.
    QMap<QString, int> ruleOfField;
    // Argument counts of models, keyed in lower case because GetModelArgCount lowercases the name
    // it is asked about. A missing model counts as 0. The tests store -2 for a model that needs at
    // least two arguments.
    QMap<QString, int> modelArgs;
    QStringList clipboard;
    bool diagnostics = false;
    // Incremented on each call of ExpandReferences.
    int expansions = 0;
    // Each text the math server was asked to compute, in order of asking.
    QStringList serverAsked;
    // The last answer-rule check, written as "rule name|response|correct".
    QString lastRuleCall;

    // Replaces "~key" for each stored key, going through the keys in the map's ascending order.
    // With eoParenthesizeValues each value is wrapped in parentheses, so n = -2 turns "~n^2" into
    // "(-2)^2" instead of "-2^2". A "~name" with no entry is left as written, so a variable node
    // later reads it and fails.
    QString ExpandReferences(const QString& text, int options) override
    {
        ++expansions;
        QString out = text;
        for (auto it = values.begin(); it != values.end(); ++it) {
            QString v = it->toText();
            if (options & eoParenthesizeValues)
                v = u'(' + v + u')';
            out.replace(u'~' + it.key(), v);
        }
        return out;
    }
    // With raw set, the text "raw" comes back whatever the stored value is, so a caller can see
    // that the raw flag reached the host.
    Value GetObjectValue(const QString& reference, bool raw) override
    {
        if (!values.contains(reference))
            throw Exception(QStringLiteral("Variable <%1> does not exist.").arg(reference));
        return raw ? Value::fromText(QStringLiteral("raw")) : values.value(reference);
    }
    // Appends " shown" to the value's text, so a reading that goes through the text variant can be
    // told apart from a plain evaluation.
    Value GetObjectTextVariant(const QString& reference) override
    {
        return Value::fromText(GetObjectValue(reference, false).toText() + QStringLiteral(" shown"));
    }
    QString ObjectRefMarkup(const QString& reference) override
    {
        return QStringLiteral("markup of ") + reference;
    }
    int ObjectCompareMode(const QString& name) override
    {
        if (!ruleOfField.contains(name))
            return 0;
        return ruleOfField.value(name) == 3 ? 1 : 2;
    }
    // An unknown model gives 0, which the parser reports as "expected 0 arguments".
    int GetModelArgCount(const QString& name) override { return modelArgs.value(name.toLower(), 0); }
    // Echoes the name exactly as written and the argument array in show's "[a,b]" form, so callers
    // can check both.
    Value EvaluateModel(const QString& name, const Value& args) override
    {
        return Value::fromText(name + u':' + exprtest::show(args));
    }
    // The server keeps a pointer back to this host to record every request. Its answer is prefixed
    // with "value of " when asked to evaluate and "form of " otherwise. It never reports an error.
    std::unique_ptr<ExprMathServer> CreateMathServer() override
    {
        struct Server : ExprMathServer {
            FakeHost* host;
            QString Evaluate(const QString& text, bool evaluate) override
            {
                host->serverAsked << text;
                return (evaluate ? QStringLiteral("value of ") : QStringLiteral("form of ")) + text;
            }
            bool LastError() const override { return false; }
        };
        auto s = std::make_unique<Server>();
        s->host = this;
        return s;
    }
    // Records the call and accepts only an exact, case-sensitive match of the two texts.
    bool EvaluateAnswerRule(int rule, const QString& response, const QString& correct) override
    {
        lastRuleCall = AnswerRuleName(rule) + u'|' + response + u'|' + correct;
        return response == correct;
    }
    bool DiagnosticsToClipboard() const override { return diagnostics; }
    void SetClipboardText(const QString& text) override { clipboard << text; }
};

// Parses with this host as the problem and with the problem node factory. The reference-node tests
// rely on it for nodes of kinds such as Variable, Object, SimEq and Math.
ExprPtr parseFor(FakeHost& host, const QString& text)
{
    return ParseExpression(text, [&](TTDXExprParser& p) {
        p.Problem = &host;
        p.Factory = &ExprProblemNodeFactory::instance();
    });
}

} // namespace

// A substituting holder counts an empty or blank text as an Int32 zero. A plain holder reports it
// as an expression error, with the text echoed and followed by CRLF.
TEST(ExpressionHolder, EmptyTextsAndTheTwoErrorWrappings)
{
    FakeHost host;
    TTDXExpression zero = TTDXExpression::CreateSubstituting(&host);
    zero.SetText(QStringLiteral("  \t "));
    EXPECT_TRUE(zero.IsEmpty());
    EXPECT_EQ(zero.EvaluateValue().kind(), ValueKind::Int32);
    EXPECT_EQ(zero.EvaluateValue().toText(), QStringLiteral("0"));
    EXPECT_EQ(zero.EvaluateText(), QStringLiteral("0"));

    TTDXExpression e(&host);
    e.SetText(QStringLiteral("   "));
    // The three spaces of the text appear after "expression: ", then the CRLF.
    EXPECT_TRUE(errorOf([&] { e.EvaluateValue(); }).startsWith(QStringLiteral("Error in expression:    \r\n")));

    e.SetText(QStringLiteral("2*x+"));
    const QString parseError = errorOf([&] { e.EvaluateValue(); });
    EXPECT_TRUE(parseError.startsWith(QStringLiteral("Error in expression: 2*x+\r\n"))) << parseError.toStdString();
    EXPECT_TRUE(parseError.endsWith(QStringLiteral(" near column 5"))) << parseError.toStdString();
    EXPECT_EQ(e.ErrorColumn(), 6); // the scanner's column; the message gives it 1-based
    EXPECT_EQ(e.Tree(), nullptr);   // a failed parse leaves nothing and fails again
    EXPECT_EQ(errorOf([&] { e.EvaluateValue(); }), parseError);

    // An error raised while evaluating is wrapped as "Error evaluating expression: ", then the
    // text, CRLF and the host's own message.
    e.SetText(QStringLiteral("~nosuch + 1"));
    EXPECT_EQ(errorOf([&] { e.EvaluateValue(); }),
              QStringLiteral("Error evaluating expression: ~nosuch + 1\r\nVariable <nosuch> does not exist."));
    e.SetText(QStringLiteral("1/0"));
    EXPECT_TRUE(errorOf([&] { e.EvaluateValue(); }).startsWith(QStringLiteral("Error evaluating expression: 1/0\r\n")));
    // EvaluateText writes the tree out without computing it, so 1/0 still gives its markup and no
    // error.
    EXPECT_EQ(e.EvaluateText(), QStringLiteral("@DIV{1;0}")); // writing it computes nothing

    // Number texts with exponents beyond every integer type: zero, or out of range.
    e.SetText(QStringLiteral("NUM('5E-99999999999999999999') + 1"));
    // An exponent far below the double range gives 0, so the sum is exactly 1.
    EXPECT_EQ(e.EvaluateValue().toDouble(), 1);
    e.SetText(QStringLiteral("NUM('5E99999999999999999999')"));
    // The expected message carries no "Error ..." prefix, so this error reaches the caller without
    // the holder's wrapping.
    EXPECT_EQ(errorOf([&] { e.EvaluateValue(); }), QStringLiteral("'5E99999999999999999999' is not a valid floating point value"));

    // Without a problem a variable is not found.
    TTDXExpression alone;
    alone.SetText(QStringLiteral("~v"));
    EXPECT_EQ(errorOf([&] { alone.EvaluateValue(); }),
              QStringLiteral("Error evaluating expression: ~v\r\nObject or variable <v> not found."));
}

// EvaluateString differs from EvaluateValue only for a lone variable, where it asks the host for
// the shown text.
TEST(ExpressionHolder, TheStringFormIsTheShownValue)
{
    FakeHost host;
    host.values[QStringLiteral("v")] = Value::fromInt32(12);
    TTDXExpression e(&host);
    // A variable gives the text the problem shows for it; any other tree its written form,
    // which computes nothing.
    e.SetText(QStringLiteral("~v"));
    EXPECT_EQ(e.EvaluateValue().toText(), QStringLiteral("12"));
    EXPECT_EQ(e.EvaluateString().toText(), QStringLiteral("12 shown"));
    e.SetText(QStringLiteral("1/0"));
    const Value written = e.EvaluateString();
    EXPECT_EQ(written.kind(), ValueKind::Text);
    EXPECT_EQ(written.toText(), QStringLiteral("@DIV{1;0}"));
    // A parse error passes unchanged; an error of the tree is wrapped as an evaluation error.
    e.SetText(QStringLiteral("2*x+"));
    EXPECT_EQ(errorOf([&] { e.EvaluateString(); }), errorOf([&] { e.EvaluateValue(); }));
    EXPECT_TRUE(errorOf([&] { e.EvaluateString(); }).startsWith(QStringLiteral("Error in expression: 2*x+\r\n")));
    e.SetText(QStringLiteral("~nosuch"));
    EXPECT_EQ(errorOf([&] { e.EvaluateString(); }),
              QStringLiteral("Error evaluating expression: ~nosuch\r\nVariable <nosuch> does not exist."));
    // An empty text that counts as zero.
    TTDXExpression zero = TTDXExpression::CreateSubstituting(&host);
    EXPECT_EQ(zero.EvaluateString().toText(), QStringLiteral("0"));
}

// The cache key is the text after substitution, compared case-sensitively. The same value keeps
// the same tree pointer, and a value that differs only in case gives a new parse.
TEST(ExpressionHolder, TreeCacheFollowsTheSubstitutedTextExactly)
{
    FakeHost host;
    host.values[QStringLiteral("v")] = Value::fromText(QStringLiteral("a"));
    TTDXExpression e = TTDXExpression::CreateSubstituting(&host);
    // With v = "a", the substituted text is "\"a\"", a string literal, so the value read back is
    // the text a.
    e.SetText(QStringLiteral("\"~v\""));
    EXPECT_EQ(e.EvaluateValue().toText(), QStringLiteral("a"));
    const TTDXExpr* first = e.Tree();
    EXPECT_EQ(e.EvaluateValue().toText(), QStringLiteral("a"));
    EXPECT_EQ(e.Tree(), first); // same substituted text: the tree stays
    // A new value that differs only in letter case gives a new tree and the new value.
    host.values[QStringLiteral("v")] = Value::fromText(QStringLiteral("A"));
    EXPECT_EQ(e.EvaluateValue().toText(), QStringLiteral("A"));
    EXPECT_EQ(e.SubstitutedText(), QStringLiteral("\"A\""));

    // Options of the substitution: parenthesized values.
    host.values[QStringLiteral("n")] = Value::fromInt32(-2);
    TTDXExpression sq = TTDXExpression::CreateSubstituting(&host);
    sq.SetText(QStringLiteral("~n^2"));
    EXPECT_EQ(sq.EvaluateValue().toDouble(), -4.0);
    sq.ParenthesizeValues = true;
    EXPECT_EQ(sq.EvaluateValue().toDouble(), 4.0);

    // Setting texts and assigning.
    TTDXExpression a(&host);
    a.SetText(QStringLiteral("1+2"));
    a.Parse();
    const TTDXExpr* tree = a.Tree();
    // Setting the same text again keeps the parsed tree.
    a.SetText(QStringLiteral("1+2"));
    EXPECT_EQ(a.Tree(), tree);
    TTDXExpression b = TTDXExpression::CreateSubstituting(&host);
    b.SetText(QStringLiteral("1+2"));
    b.ParenthesizeValues = true;
    // Assign copies the text, Substitute and EmptyIsZero, but not ParenthesizeValues. The tree
    // survives only when the copied text matches the held one.
    a.Assign(b);
    EXPECT_EQ(a.Tree(), tree); // same text: the tree stays
    EXPECT_TRUE(a.Substitute && a.EmptyIsZero);
    b.SetText(QStringLiteral("3"));
    a.Assign(b);
    EXPECT_EQ(a.Tree(), nullptr);
    EXPECT_FALSE(a.ParenthesizeValues); // options are not copied
    a.Parse();
    // Any new object-call hook drops the tree, since the next parse must wire that hook into its
    // nodes.
    a.SetOnObjectCall([](TTDXExpr*, const QString&, Value&, const Value&, const QString&) {});
    EXPECT_EQ(a.Tree(), nullptr); // a new hook drops the tree
}

TEST(ReferenceNodes, VariablesAndSymbolicUnknowns)
{
    FakeHost host;
    host.values[QStringLiteral("Total_Cost")] = Value::fromInt32(12);
    host.ruleOfField[QStringLiteral("f")] = 3;
    host.ruleOfField[QStringLiteral("g")] = 0;
    // The brackets around the reference are stripped from the name. The written markup is "~name",
    // while the shown markup comes from the host's ObjectRefMarkup.
    ExprPtr v = parseFor(host, QStringLiteral("~[Total_Cost]"));
    ASSERT_EQ(v->kind(), ExprKind::Variable);
    EXPECT_EQ(v->GetMarkup(true), QStringLiteral("~Total_Cost"));
    EXPECT_EQ(v->GetMarkup(false), QStringLiteral("markup of Total_Cost"));
    EXPECT_EQ(v->Evaluate().toText(), QStringLiteral("12"));
    EXPECT_EQ(v->GetTextValue().toText(), QStringLiteral("12 shown"));
    EXPECT_EQ(v->GetDebugText(), QStringLiteral("~Total_Cost"));
    // The variable with the lower-cased name counts as the same node.
    EXPECT_TRUE(v->IsSame(*parseFor(host, QStringLiteral("~[total_cost]"))));
    EXPECT_EQ(v->Clone()->Evaluate().toText(), QStringLiteral("12"));

    // The compare modes follow FakeHost: f, stored with rule 3, gives 1; g, stored with rule 0,
    // gives 2; x, not stored, gives 0.
    EXPECT_EQ(parseFor(host, QStringLiteral("~f"))->GetCompareMode(), 1);
    EXPECT_EQ(parseFor(host, QStringLiteral("~g"))->GetCompareMode(), 2);
    EXPECT_EQ(parseFor(host, QStringLiteral("~x"))->GetCompareMode(), 0);

    // The raw flag reaches the problem.
    ExprPtr raw = ParseExpression(QStringLiteral("~[Total_Cost]"), [&](TTDXExprParser& p) {
        p.Problem = &host;
        p.RawValues = true;
        p.Factory = &ExprProblemNodeFactory::instance();
    });
    EXPECT_EQ(raw->Evaluate().toText(), QStringLiteral("raw"));

    // Without a problem.
    TTDXExprVariable lone(nullptr, QStringLiteral("[w]"));
    EXPECT_EQ(lone.name(), QStringLiteral("w"));
    EXPECT_EQ(errorOf([&] { lone.GetMarkup(false); }), QStringLiteral("RIRProblem object not set for variable w"));
    EXPECT_EQ(errorOf([&] { lone.Evaluate(); }), QStringLiteral("Object or variable <w> not found."));
}

TEST(ReferenceNodes, ObjectAndModelCalls)
{
    FakeHost host;
    // "@@W" is an Object node whose name is "$W".
    ExprPtr w = parseFor(host, QStringLiteral("@@W"));
    ASSERT_EQ(w->kind(), ExprKind::Object);
    EXPECT_EQ(static_cast<TTDXExprObject&>(*w).name(), QStringLiteral("$W"));
    // Without hooks, a bare object evaluates to its own text, while an object with a part raises
    // the "No event setup" error.
    EXPECT_EQ(parseFor(host, QStringLiteral("@graph"))->Evaluate().toText(), QStringLiteral("@graph"));
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("@graph.width"))->Evaluate(); }),
              QStringLiteral("No event setup for object <graph.width>"));

    // The hooks: told of the call at parse time, asked for its value at evaluation.
    QStringList parsed, called;
    TTDXExpression e(&host);
    e.SetOnObjectParsed([&](TTDXExpr*, const QString& name, int count, const QString& part) {
        parsed << name + u'.' + part + u'/' + QString::number(count);
    });
    e.SetOnObjectCall([&](TTDXExpr*, const QString& name, Value& result, const Value& args, const QString& part) {
        called << name + u'.' + part + u'/' + exprtest::show(args);
        result = Value::fromInt32(7);
    });
    e.SetText(QStringLiteral("@graph.width(2, 3) + 1"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 8.0);
    EXPECT_EQ(parsed, QStringList{QStringLiteral("graph.width/2")});
    EXPECT_EQ(called, QStringList{QStringLiteral("graph.width/[2,3]")});
    EXPECT_EQ(e.Tree()->GetMarkup(true), QStringLiteral("@graph.width(2,3)+1"));

    // Models: the argument count is checked when the call is parsed.
    host.modelArgs[QStringLiteral("mean")] = -2;
    host.modelArgs[QStringLiteral("pv")] = 3;
    EXPECT_EQ(parseFor(host, QStringLiteral("$Mean(1,2,3)"))->Evaluate().toText(), QStringLiteral("Mean:[1,2,3]"));
    EXPECT_EQ(parseFor(host, QStringLiteral("$mean(4, 5)"))->GetMarkup(true), QStringLiteral("mean(4,5)"));
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("$Mean(1)")); }),
              QStringLiteral("Model Mean requires a minimum of 2 argument(s).  Only 1 arguments specified"));
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("$PV(1,2)")); }),
              QStringLiteral("Model PV expected 3 arguments.  Only 2 arguments specified"));
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("$Nothing(1)")); }),
              QStringLiteral("Model Nothing expected 0 arguments.  Only 1 arguments specified"));
    // A model node built without a problem can only fail when evaluated.
    TTDXExprModel lone(nullptr, QStringLiteral("$Mean"));
    EXPECT_EQ(errorOf([&] { lone.Evaluate(); }), QStringLiteral("No problem has been assigned to Model manager"));
}

TEST(ReferenceNodes, SymEqRulesAndTheClipboard)
{
    FakeHost host;
    host.values[QStringLiteral("a")] = Value::fromInt32(4);
    // The quoted "~a" is expanded to "4" before the rule is asked. The rule name reaches the host
    // and the debug text in lower case.
    ExprPtr s = parseFor(host, QStringLiteral("SYMEQ(\"~a\", \"4\", \"NUMERIC\")"));
    ASSERT_EQ(s->kind(), ExprKind::SimEq);
    EXPECT_TRUE(s->Evaluate().toBool());
    EXPECT_EQ(host.lastRuleCall, QStringLiteral("numeric|4|4"));
    EXPECT_EQ(s->GetDebugText(), QStringLiteral("SYMEQ[\"~a\",\"4\",\"numeric\"]"));
    // A SYMEQ node writes empty markup and is never the same as any node, itself included.
    EXPECT_EQ(s->GetMarkup(true), QString());
    EXPECT_FALSE(s->IsSame(*s));

    const QString message = TTDXExprSimEq::UnknownRuleMessage(QStringLiteral("fuzzy"));
    const QStringList lines = message.split(QStringLiteral("\r\n"));
    // Thirteen lines: the heading, a blank line, and eleven rule lines, the first "anyform" and
    // the last "nodecimalequiv".
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral("\"fuzzy\" is not a valid answer rule.  Valid rules are: "));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("  \"anyform\"             \t- Accept any form"));
    EXPECT_EQ(lines[12], QStringLiteral("  \"nodecimalequiv\"      \t- Do not accept decimal equivalents"));

    // An unknown rule raises the list; only an author's diagnostics put it on the clipboard.
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("SYMEQ(\"1\", \"1\", \"fuzzy\")")); }), message);
    EXPECT_TRUE(host.clipboard.isEmpty());
    host.diagnostics = true;
    EXPECT_EQ(errorOf([&] { parseFor(host, QStringLiteral("SYMEQ(\"1\", \"1\", \"fuzzy\")")); }), message);
    EXPECT_EQ(host.clipboard, QStringList{message});
}

TEST(ReferenceNodes, ServerComputationsAndReduce)
{
    FakeHost host;
    host.values[QStringLiteral("a")] = Value::fromInt32(-3);
    // The node keeps the string as written in its markup. It expands "~a" through the host only
    // when evaluated, so a = -3 reaches the server as "x^2 -3".
    ExprPtr m = parseFor(host, QStringLiteral("math(\"Factor[x^2 ~a]\")"));
    ASSERT_EQ(m->kind(), ExprKind::Math);
    EXPECT_EQ(m->GetMarkup(true), QStringLiteral("math(\"Factor[x^2 ~a]\")"));
    // The string expands its references itself; values reach the server as they are shown.
    EXPECT_EQ(m->Evaluate().toText(), QStringLiteral("form of Factor[x^2 -3]"));
    // The shown markup of meval is the server's answer, computed with evaluate set, hence "value
    // of 2+2".
    EXPECT_EQ(parseFor(host, QStringLiteral("meval(\"2+2\")"))->GetMarkup(false), QStringLiteral("value of 2+2"));
    EXPECT_TRUE(m->IsSame(*parseFor(host, QStringLiteral("math(\"Factor[x^2 ~a]\")"))));
    // math and meval of the same text are different nodes.
    EXPECT_FALSE(m->IsSame(*parseFor(host, QStringLiteral("meval(\"Factor[x^2 ~a]\")"))));
    EXPECT_TRUE(m->IsSame(*m->Clone()));

    // REDUCE writes the fraction in lowest terms, 6/8 as 3/4, and its value is 0.75.
    ExprPtr r = parseFor(host, QStringLiteral("REDUCE(6/8)"));
    EXPECT_EQ(r->GetMarkup(false), QStringLiteral("@DIV{3;4}"));
    EXPECT_DOUBLE_EQ(r->Evaluate().toDouble(), 0.75);
}

TEST(ExpressionHolder, ALoneNumberGivesItsLiteralsValueWithOrWithoutATree)
{
    // A lone number keeps its value without a tree until one is asked for: every way of
    // reading the expression gives what the parser's literal gives, whichever comes first.
    FakeHost host;
    // Lone numbers with a space, a leading dot, a trailing dot and leading zeros, and a 401-digit
    // integer beyond every integer type. The variable, string and sum are texts that are not lone
    // numbers.
    const QString texts[] = {"5", " 12.50 ", ".5", "12.", "007", "1" + QString(400, u'0'), "~v", "\"a\"", "2+3"};
    host.values[QStringLiteral("v")] = Value::fromInt32(4);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        // Runs the four readings on a new holder, either with the tree reading first or last.
        // After a tree-first run, seen.move(0, size - 1) puts the tree entry at the end, so both
        // lists line up position by position.
        const auto outcome = [&](bool treeFirst) {
            TTDXExpression e(&host);
            e.SetText(text);
            QStringList seen;
            // An exception is recorded by its message, so failures must match as well as values.
            const auto note = [&](auto&& f) {
                try {
                    seen << f();
                } catch (const Exception& x) {
                    seen << x.message();
                }
            };
            const auto tree = [&] {
                e.Parse();
                // A holder without a tree after Parse is written as "none".
                return e.Tree() ? e.Tree()->GetDebugText() + u'|' + exprtest::show(e.Tree()->Evaluate()) : QStringLiteral("none");
            };
            if (treeFirst)
                note(tree);
            note([&] { return exprtest::show(e.EvaluateValue()); });
            note([&] { return exprtest::show(e.EvaluateString()); });
            note([&] { return e.EvaluateText(); });
            if (!treeFirst)
                note(tree);
            else
                seen.move(0, seen.size() - 1);
            return seen;
        };
        const QStringList plain = outcome(false);
        EXPECT_EQ(plain, outcome(true));
        // The parser's own tree of the text gives the same value.
        QString parsed;
        try {
            parsed = exprtest::show(parseFor(host, text)->Evaluate());
        } catch (const Exception& x) {
            parsed = x.message();
        }
        // plain[0] is EvaluateValue's outcome. endsWith lets the holder's wrapped error, "Error
        // ...\r\n" followed by a message, match the parser tree's bare message.
        EXPECT_TRUE(plain[0] == parsed || plain[0].endsWith(parsed)) << plain[0].toStdString() << " / " << parsed.toStdString();
    }
    // A default holder reads " 12.50 " as a formatted number that keeps the trimmed text "12.50"
    // and the number 12.5.
    const Value v = [] {
        TTDXExpression e;
        e.SetText(QStringLiteral(" 12.50 "));
        return e.EvaluateValue();
    }();
    ASSERT_TRUE(v.isFormatted());
    EXPECT_EQ(v.formattedText(), QStringLiteral("12.50"));
    EXPECT_EQ(v.formattedNumber(), 12.5);
}

TEST(ExpressionHolder, AKeptNumberGoesWithItsText)
{
    // The number kept for a lone number is dropped with the text it came from: a new text,
    // a new substituted text, a new owner or a new hook reads afresh.
    FakeHost host;
    host.values[QStringLiteral("n")] = Value::fromInt32(5);
    TTDXExpression e = TTDXExpression::CreateSubstituting(&host);
    // The kept number follows the substituted text. "~n" reads 5, and after n becomes 8 the
    // substituted text "8" reads 8.
    e.SetText(QStringLiteral("~n"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 5.0);
    host.values[QStringLiteral("n")] = Value::fromInt32(8);
    EXPECT_EQ(e.EvaluateValue().toDouble(), 8.0);
    EXPECT_EQ(e.SubstitutedText(), QStringLiteral("8"));
    e.SetText(QStringLiteral("3"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 3.0);
    // A failing text in between must not leave an old number behind for the next text "6".
    e.SetText(QStringLiteral("2*x+"));
    EXPECT_TRUE(errorOf([&] { e.EvaluateValue(); }).startsWith(QStringLiteral("Error in expression: 2*x+")));
    e.SetText(QStringLiteral("6"));
    EXPECT_EQ(e.EvaluateValue().toDouble(), 6.0);
    FakeHost other;
    // A new owner drops the tree but still gives the value of the text.
    e.SetOwner(&other);
    EXPECT_EQ(e.Tree(), nullptr);
    EXPECT_EQ(e.EvaluateValue().toDouble(), 6.0);
    e.SetOnObjectCall([](TTDXExpr*, const QString&, Value&, const Value&, const QString&) {});
    EXPECT_EQ(e.Tree(), nullptr);
    // The tree parsed for a lone number is a Literal node.
    e.Parse();
    ASSERT_NE(e.Tree(), nullptr);
    EXPECT_EQ(e.Tree()->kind(), ExprKind::Literal);
}

TEST(ExpressionHolder, AParsedNumberIsWhatEvaluatingAgainGives)
{
    // The draw reads a lone number's value again without evaluating: it is offered only once
    // the text is read, only while evaluating would give the same value, and never for an
    // expression that substitutes references (its text may read differently next time).
    FakeHost host;
    host.values[QStringLiteral("n")] = Value::fromInt32(5);
    const QString texts[] = {"5", " 12.50 ", "-3", "1e3", ".5", "007", "", "~n", "~n+1", "\"a\"", "2+", "1" + QString(400, u'0')};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        TTDXExpression e(&host);
        // EmptyIsZero lets the empty text evaluate to 0 instead of failing.
        e.EmptyIsZero = true;
        e.SetText(text);
        // Nothing is offered before the text has been evaluated once.
        EXPECT_EQ(e.ParsedNumber(), nullptr);
        QString evaluated;
        try {
            evaluated = exprtest::show(e.EvaluateValue());
        } catch (const Exception& x) {
            evaluated = x.message();
        }
        // Whenever a number is offered, it must show as the first evaluation did, and agree with a
        // second evaluation both as shown and as a double.
        if (const Value* number = e.ParsedNumber()) {
            EXPECT_EQ(exprtest::show(*number), evaluated);
            EXPECT_EQ(exprtest::show(e.EvaluateValue()), evaluated);
            EXPECT_EQ(number->toDouble(), e.EvaluateValue().toDouble());
        }
        // A tree asked for takes the number over.
        e.Tree();
        EXPECT_EQ(e.ParsedNumber(), nullptr);
    }
    TTDXExpression plain(&host);
    plain.SetText(QStringLiteral(" 42 "));
    plain.EvaluateValue();
    ASSERT_NE(plain.ParsedNumber(), nullptr);
    EXPECT_EQ(plain.ParsedNumber()->toDouble(), 42.0);
    // A new text withdraws the number until the holder evaluates again.
    plain.SetText(QStringLiteral("43"));
    EXPECT_EQ(plain.ParsedNumber(), nullptr);

    TTDXExpression substituting = TTDXExpression::CreateSubstituting(&host);
    substituting.SetText(QStringLiteral("~n"));
    EXPECT_EQ(substituting.EvaluateValue().toDouble(), 5.0);
    // A substituting holder never offers one, even when the substituted text is a lone number.
    EXPECT_EQ(substituting.ParsedNumber(), nullptr);
}

TEST(ReferenceNodes, OperationsOnObjectValuesGiveWhatTheTreeGives)
{
    // An operation reading an object's value is evaluated by its tree without trying a
    // compiled program: values, kinds and errors are the tree's, and a changed value is read
    // afresh by the same tree.
    const char* const texts[] = {"~v+1", "1+~v", "~v*2+3", "2*3+~v", "~v-1-~w", "~v/~w", "~v^2", "~v > 3", "3 < ~v",
                                 "~v = ~w", "~v <> ~w", "~t + 1", "\"ABC\" = ~t", "~t = 'abc'", "~missing + 1",
                                 "1 + 2*~v", "(~v + 1) * 2", "-~v + 1", "~v > 3 AND ~w < 9", "~v mod 4"};
    // setExprFastPathEnabled is a global switch, so each run turns it back on before returning.
    // Each text starts from v = 7 and w as the formatted 2.50. The same tree is evaluated again
    // after v becomes -1.5, to check that it reads the new value.
    const auto run = [&](bool fast) {
        setExprFastPathEnabled(fast);
        QStringList seen;
        FakeHost host;
        host.values[QStringLiteral("t")] = Value::fromText(QStringLiteral("abc"));
        for (const char* t : texts) {
            host.values[QStringLiteral("v")] = Value::fromInt32(7);
            host.values[QStringLiteral("w")] = MakeFormattedNumber(QStringLiteral("2.50"), 2.5);
            try {
                ExprPtr tree = parseFor(host, QString::fromUtf8(t));
                // Evaluates twice: once for the result's kind name and once for its shown value.
                seen << Value::kindName(tree->Evaluate().kind()) + u':' + exprtest::show(tree->Evaluate());
                host.values[QStringLiteral("v")] = Value::fromDouble(-1.5);
                seen << exprtest::show(tree->Evaluate());
            } catch (const Exception& e) {
                // A parse or first-evaluation error ends that text's entries early, in the same
                // way in both runs, so the lists stay aligned.
                seen << e.message();
            }
        }
        setExprFastPathEnabled(true);
        return seen;
    };
    const QStringList tree = run(false);
    const QStringList fast = run(true);
    // Both runs must record the same number of entries before each entry is compared by index.
    ASSERT_EQ(fast.size(), tree.size());
    for (qsizetype i = 0; i < tree.size(); ++i)
        EXPECT_EQ(fast[i], tree[i]) << i;
}
