/*
 * Builds and runs nodes that need a problem: variable reads, SYMEQ answer-rule checks, object
 * calls, model calls and expression-server computations, plus the factory that makes them. Most
 * nodes look up the problem's object host with objectHost each time they are used and raise when
 * there is none. Shared helpers evaluate argument lists into one array, write them as
 * parenthesized comma lists, check child indexes and deep-copy arguments. The factory wires
 * object-call events and notifies once arguments are attached, and it checks model argument counts
 * while building, so a wrong count fails at parse time rather than at evaluation.
 */
#include "expr/RIRExprVariable.h"

#include "expr/ExprObjectHost.h"
#include "expr/RIRAnswerRules.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace rir {

namespace {

// No arguments evaluate to an empty Value rather than an empty array; otherwise the arguments are
// evaluated left to right into one array.
Value argumentArray(const std::vector<ExprPtr>& args)
{
    if (args.empty())
        return Value();
    ValueArray items;
    items.reserve(args.size());
    for (const ExprPtr& a : args)
        items.push_back(a->Evaluate());
    return Value::fromArray(std::move(items));
}

// No arguments writes nothing, so a bare call has no "()" after it; debug selects each argument's
// debug text over its markup.
QString argumentText(const std::vector<ExprPtr>& args, bool debug, bool sourceForm)
{
    if (args.empty())
        return QString();
    QString out = QStringLiteral("(");
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            out += u',';
        out += debug ? args[i]->GetDebugText() : args[i]->GetMarkup(sourceForm);
    }
    return out + u')';
}

// Any index outside 0..size-1 raises.
TTDXExpr* childAt(const std::vector<ExprPtr>& args, int index)
{
    if (index < 0 || index >= int(args.size()))
        raiseExprIndexOutOfBounds();
    return args[std::size_t(index)].get();
}

void setChildAt(std::vector<ExprPtr>& args, int index, ExprPtr node)
{
    if (index < 0 || index >= int(args.size()))
        raiseExprIndexOutOfBounds();
    args[std::size_t(index)] = std::move(node);
}

std::vector<ExprPtr> cloneAll(const std::vector<ExprPtr>& args)
{
    std::vector<ExprPtr> out;
    out.reserve(args.size());
    for (const ExprPtr& a : args)
        out.push_back(a->Clone());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Variable reference

TTDXExprVariable::TTDXExprVariable(ExprProblem* problem, const QString& reference, bool rawValues)
    : m_problem(problem), m_name(reference), m_raw(rawValues)
{
    // Most names have no brackets: the shared text is kept.
    if (m_name.contains(u'[') || m_name.contains(u']')) {
        // Square brackets are stripped, so "[x]" and "x" refer to the same name.
        m_name.remove(u'[');
        m_name.remove(u']');
    }
}

Value TTDXExprVariable::Evaluate() const
{
    // The host is looked up on every evaluation; the raw flag chosen at construction is passed
    // through to the lookup.
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("Object or variable <%1> not found.").arg(m_name));
    return host->GetObjectValue(m_name, m_raw);
}

Value TTDXExprVariable::GetTextValue() const
{
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("Object or variable <%1> not found.").arg(m_name));
    return host->GetObjectTextVariant(m_name);
}

// Without a host the mode is 0, so comparisons fall back to plain values.
int TTDXExprVariable::GetCompareMode() const
{
    ExprObjectHost* host = objectHost(m_problem);
    return host ? host->ObjectCompareMode(m_name) : 0;
}

bool TTDXExprVariable::IsSame(const TTDXExpr& other) const
{
    // Two variable nodes match when their stripped names agree under ascii::equal; the raw flag is
    // not compared.
    return other.isKind(ExprKind::Variable) && ascii::equal(static_cast<const TTDXExprVariable&>(other).m_name, m_name);
}

ExprPtr TTDXExprVariable::Clone() const
{
    return std::make_unique<TTDXExprVariable>(m_problem, m_name, m_raw);
}

QString TTDXExprVariable::GetMarkup(bool sourceForm) const
{
    // Source form writes "~name" and needs no host; the display form requires one and raises
    // without it.
    if (sourceForm)
        return u'~' + m_name;
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("RIRProblem object not set for variable ") + m_name);
    return host->ObjectRefMarkup(m_name);
}

// ---------------------------------------------------------------------------------------
// SYMEQ

TTDXExprSimEq::TTDXExprSimEq(ExprProblem* problem, QString response, QString correct, const QString& ruleName)
    : m_problem(problem), m_response(std::move(response)), m_correct(std::move(correct)),
      m_rule(RuleIndex(problem, ruleName))
{
}

QString TTDXExprSimEq::UnknownRuleMessage(const QString& ruleName)
{
    // Each valid rule is listed on its own line with its quoted name padded to 22 characters
    // before its description.
    QString m = u'"' + ruleName + u'"' + QStringLiteral(" is not a valid answer rule.  Valid rules are: \r\n");
    for (int i = 0; i < AnswerRuleCount; ++i) {
        QString quoted = u'"' + AnswerRuleName(i) + u'"';
        m += QStringLiteral("\r\n  ") + quoted.leftJustified(22, u' ') + QStringLiteral("\t- ") + AnswerRuleDescription(i);
    }
    return m;
}

int TTDXExprSimEq::RuleIndex(ExprProblem* problem, const QString& ruleName)
{
    // A negative index means the name is not a known rule.
    const int index = AnswerRuleIndex(ruleName);
    if (index >= 0)
        return index;
    const QString message = UnknownRuleMessage(ruleName);
    // The list is meant for the problem's author: it reaches the clipboard only when the
    // author asked for diagnostics, never a student's clipboard.
    if (ExprObjectHost* host = objectHost(problem); host && host->DiagnosticsToClipboard())
        host->SetClipboardText(message);
    // Raising here makes an unknown rule fail while the node is being built.
    throw Exception(message);
}

Value TTDXExprSimEq::Evaluate() const
{
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("No answer evaluator is available to compare the answer"));
    // Both texts are expanded through the host before the rule compares them.
    const QString response = host->ExpandReferences(m_response, eoInputResponse);
    const QString correct = host->ExpandReferences(m_correct, eoInputResponse);
    return Value::fromBool(host->EvaluateAnswerRule(m_rule, response, correct));
}

QString TTDXExprSimEq::GetDebugText() const
{
    return QStringLiteral("SYMEQ[\"%1\",\"%2\",\"%3\"]").arg(m_response, m_correct, AnswerRuleName(m_rule));
}

ExprPtr TTDXExprSimEq::Clone() const
{
    // The clone is given the stored rule index, so it skips the name lookup and cannot fail on it.
    return ExprPtr(new TTDXExprSimEq(m_problem, m_response, m_correct, m_rule));
}

// ---------------------------------------------------------------------------------------
// Object call

TTDXExprObject::TTDXExprObject(const QString& tokenText)
{
    // Only the first dot splits the token: "a.b.c" gives name "a" and part "b.c"; the part is
    // limited to 9999 characters.
    const qsizetype dot = tokenText.indexOf(u'.');
    if (dot >= 0) {
        m_name = tokenText.left(dot);
        m_part = tokenText.mid(dot + 1, 9999);
    } else {
        m_name = tokenText;
    }
    // One leading '@' is dropped, and a second one becomes '$', so "@@x" is stored as "$x".
    if (m_name.startsWith(u'@')) {
        m_name.remove(0, 1);
        if (m_name.startsWith(u'@'))
            m_name[0] = u'$';
    }
}

void TTDXExprObject::NotifyParsed()
{
    // The parse event is raised only when one is set.
    if (OnObjectParsed)
        OnObjectParsed(this, m_name, ArgumentCount(), m_part);
}

Value TTDXExprObject::Evaluate() const
{
    // With a call event, the arguments are evaluated into an array first and the event fills in
    // the result.
    if (OnObjectCall) {
        const Value args = argumentArray(m_args);
        Value result;
        OnObjectCall(const_cast<TTDXExprObject*>(this), m_name, result, args, m_part);
        return result;
    }
    // Without an event, a plain object evaluates to its own text "@name", while an object with a
    // part raises.
    if (!m_part.isEmpty())
        throw Exception(QStringLiteral("No event setup for object <%1.%2>").arg(m_name, m_part));
    return Value::fromText(u'@' + m_name);
}

QString TTDXExprObject::text(bool debug, bool sourceForm) const
{
    // Writing adds the '@' back, so a name stored as "$x" is written "@$x".
    QString out = u'@' + m_name;
    if (!m_part.isEmpty())
        out += u'.' + m_part;
    return out + argumentText(m_args, debug, sourceForm);
}

QString TTDXExprObject::GetDebugText() const
{
    return text(true, false);
}

QString TTDXExprObject::GetMarkup(bool sourceForm) const
{
    return text(false, sourceForm);
}

TTDXExpr* TTDXExprObject::GetChild(int index) const
{
    return childAt(m_args, index);
}

void TTDXExprObject::SetChild(int index, ExprPtr node)
{
    setChildAt(m_args, index, std::move(node));
}

ExprPtr TTDXExprObject::Clone() const
{
    auto node = std::make_unique<TTDXExprObject>(m_name, m_part);
    node->m_args = cloneAll(m_args);
    return node;
}

// ---------------------------------------------------------------------------------------
// Model call

TTDXExprModel::TTDXExprModel(ExprProblem* problem, const QString& name) : m_problem(problem), m_name(name)
{
    // One leading '$' is dropped from the model name.
    if (m_name.startsWith(u'$'))
        m_name.remove(0, 1);
}

void TTDXExprModel::CheckArgumentCount() const
{
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        return; // without a problem the call fails when it is evaluated
    // A negative count means a minimum of -n arguments: with n = -2, one argument raises. A count
    // of 0 or more must match exactly.
    const int n = host->GetModelArgCount(m_name);
    const int count = ArgumentCount();
    if (n < 0) {
        if (count < -n)
            throw Exception(QStringLiteral("Model %1 requires a minimum of %2 argument(s).  Only %3 arguments specified")
                                .arg(m_name, numtext::formatInt(-n), numtext::formatInt(count)));
    } else if (count != n) {
        throw Exception(QStringLiteral("Model %1 expected %2 arguments.  Only %3 arguments specified")
                            .arg(m_name, numtext::formatInt(n), numtext::formatInt(count)));
    }
}

Value TTDXExprModel::Evaluate() const
{
    // The arguments are evaluated before the host check, so their own errors come first.
    const Value args = argumentArray(m_args);
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("No problem has been assigned to Model manager"));
    return host->EvaluateModel(m_name, args);
}

QString TTDXExprModel::text(bool debug, bool sourceForm) const
{
    return m_name + argumentText(m_args, debug, sourceForm);
}

QString TTDXExprModel::GetDebugText() const
{
    return text(true, false);
}

QString TTDXExprModel::GetMarkup(bool sourceForm) const
{
    return text(false, sourceForm);
}

TTDXExpr* TTDXExprModel::GetChild(int index) const
{
    return childAt(m_args, index);
}

void TTDXExprModel::SetChild(int index, ExprPtr node)
{
    setChildAt(m_args, index, std::move(node));
}

ExprPtr TTDXExprModel::Clone() const
{
    auto node = std::make_unique<TTDXExprModel>(m_problem, m_name);
    node->m_args = cloneAll(m_args);
    return node;
}

// ---------------------------------------------------------------------------------------
// Server computation

TTDXExprMath::TTDXExprMath(ExprProblem* problem, bool evaluate, ExprPtr argument)
    : m_problem(problem), m_evaluate(evaluate), m_arg(std::move(argument))
{
}

TTDXExprMath::~TTDXExprMath() = default;

Value TTDXExprMath::Evaluate() const
{
    const QString text = m_arg->Evaluate().toText();
    ExprObjectHost* host = objectHost(m_problem);
    if (!host)
        throw Exception(QStringLiteral("No problem has been assigned to reach the expression server"));
    const QString expanded = host->ExpandReferences(text, eoParenthesizeValues);
    // The server client is made on first use and kept for later evaluations of this node.
    if (!m_client)
        m_client = host->CreateMathServer();
    if (!m_client)
        throw Exception(QStringLiteral("No expression server is available"));
    return Value::fromText(m_client->Evaluate(expanded, m_evaluate));
}

TTDXExpr* TTDXExprMath::GetChild(int index) const
{
    if (index != 0)
        raiseExprIndexOutOfBounds();
    return m_arg.get();
}

void TTDXExprMath::SetChild(int index, ExprPtr node)
{
    if (index != 0)
        raiseExprIndexOutOfBounds();
    m_arg = std::move(node);
}

bool TTDXExprMath::IsSame(const TTDXExpr& other) const
{
    if (!other.isKind(ExprKind::Math))
        return false;
    const auto& o = static_cast<const TTDXExprMath&>(other);
    return o.m_evaluate == m_evaluate && m_arg->IsSame(*o.m_arg);
}

ExprPtr TTDXExprMath::Clone() const
{
    return std::make_unique<TTDXExprMath>(m_problem, m_evaluate, m_arg->Clone());
}

QString TTDXExprMath::GetMarkup(bool sourceForm) const
{
    // Display form evaluates the node, so writing it reaches the expression server.
    if (!sourceForm)
        return Evaluate().toText();
    return (m_evaluate ? QStringLiteral("meval(") : QStringLiteral("math(")) + m_arg->GetMarkup(true) + u')';
}

// ---------------------------------------------------------------------------------------
// The problem's factory

ExprPtr ExprProblemNodeFactory::VariableReference(const Context& ctx, const QString& reference)
{
    return std::make_unique<TTDXExprVariable>(ctx.problem, reference, ctx.rawValues);
}

ExprPtr ExprProblemNodeFactory::ObjectCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args)
{
    auto node = std::make_unique<TTDXExprObject>(tokenText);
    node->OnObjectCall = ctx.onObjectCall;
    node->OnObjectParsed = ctx.onObjectParsed;
    for (ExprPtr& a : args)
        node->AddArgument(std::move(a));
    // Notifying after the arguments are attached makes the reported argument count complete.
    node->NotifyParsed();
    return node;
}

ExprPtr ExprProblemNodeFactory::ModelCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args)
{
    auto node = std::make_unique<TTDXExprModel>(ctx.problem, tokenText);
    for (ExprPtr& a : args)
        node->AddArgument(std::move(a));
    // The count is checked once every argument has been added.
    node->CheckArgumentCount();
    return node;
}

ExprPtr ExprProblemNodeFactory::MathCall(const Context& ctx, bool evaluate, ExprPtr argument)
{
    return std::make_unique<TTDXExprMath>(ctx.problem, evaluate, std::move(argument));
}

ExprPtr ExprProblemNodeFactory::SymEqCall(const Context& ctx, const QString& response, const QString& correct,
                                          const QString& rule)
{
    return std::make_unique<TTDXExprSimEq>(ctx.problem, response, correct, rule);
}

ExprProblemNodeFactory& ExprProblemNodeFactory::instance()
{
    // One shared factory, created on first use.
    static ExprProblemNodeFactory factory;
    return factory;
}

} // namespace rir
