/*
 * Implements the tree nodes for symbolic unknowns, string literals, REDUCE and references not yet
 * bound to a problem object, together with the standard ExprNodeFactory that builds them from
 * parsed tokens. Symbolic unknowns and string literals take their values from the problem or from
 * callbacks handed in through the factory's Context. An unresolved reference holds a head text and
 * argument nodes, prints itself as head(args) and throws when evaluated.
 */
#include "expr/RIRExprReference.h"

#include "expr/ExprFastPath.h"
#include "expr/ExprNodeFactory.h"
#include "expr/ExprProblem.h"
#include "platform/AsciiCase.h"

namespace rir {

// ---------------------------------------------------------------------------------------
// Symbolic unknown

Value TTDXExprSymbolicVar::Evaluate() const
{
    // When set, the callback decides the value and receives a non-const pointer to this node;
    // without it the unknown evaluates to its own name as text.
    if (OnSymbolicValue)
        return OnSymbolicValue(const_cast<TTDXExprSymbolicVar*>(this), m_name);
    return Value::fromText(m_name);
}

bool TTDXExprSymbolicVar::IsSame(const TTDXExpr& other) const
{
    // Only another symbolic unknown can match, with the names compared by ascii::equal.
    return other.isKind(ExprKind::SymbolicVar) && ascii::equal(static_cast<const TTDXExprSymbolicVar&>(other).m_name, m_name);
}

ExprPtr TTDXExprSymbolicVar::Clone() const
{
    return std::make_unique<TTDXExprSymbolicVar>(m_problem, m_name);
}

// ---------------------------------------------------------------------------------------
// String literal

QString TTDXExprStringLiteral::ExpandedText() const
{
    if (!m_problem)
        return m_text;
    // Expansion options of the problem: parenthesised values and raw math values.
    constexpr int eoParenthesizeValues = 2, eoRawMathValues = 4;
    // With a problem, references inside the text are expanded; raw literals ask for both options
    // (2 | 4 = 6) and other literals for none (0).
    return m_problem->ExpandReferences(m_text, m_raw ? (eoParenthesizeValues | eoRawMathValues) : 0);
}

Value TTDXExprStringLiteral::Evaluate() const
{
    return Value::fromText(ExpandedText());
}

bool TTDXExprStringLiteral::IsSame(const TTDXExpr& other) const
{
    // Compares expanded texts, so both literals are expanded on each call, and differently written
    // literals that expand alike count as the same.
    return other.isKind(ExprKind::StringLiteral)
        && ascii::equal(static_cast<const TTDXExprStringLiteral&>(other).ExpandedText(), ExpandedText());
}

ExprPtr TTDXExprStringLiteral::Clone() const
{
    return std::make_unique<TTDXExprStringLiteral>(m_problem, m_raw, m_text);
}

QString TTDXExprStringLiteral::GetMarkup(bool sourceForm) const
{
    if (!sourceForm)
        return ExpandedText();
    // The source form doubles each double quote and wraps the text in double quotes, so a"b
    // becomes "a""b", which the scanner reads back as one string.
    QString t = m_text;
    t.replace(u'"', QLatin1String("\"\""));
    return u'"' + t + u'"';
}

// ---------------------------------------------------------------------------------------
// REDUCE

TTDXExpr* TTDXExprReduce::GetChild(int index) const
{
    // REDUCE has exactly one child, at index 0.
    if (index != 0)
        raiseExprIndexOutOfBounds();
    return m_arg.get();
}

void TTDXExprReduce::SetChild(int index, ExprPtr node)
{
    NoteChanged();
    if (index != 0)
        raiseExprIndexOutOfBounds();
    m_arg = std::move(node);
}

bool TTDXExprReduce::IsSame(const TTDXExpr& other) const
{
    // Dereferences both arguments, so every REDUCE node needs a non-null argument.
    return other.isKind(ExprKind::Reduce) && m_arg->IsSame(*static_cast<const TTDXExprReduce&>(other).m_arg);
}

bool TTDXExprReduce::IsSimilar(const TTDXExpr& other, bool numeric) const
{
    return other.isKind(ExprKind::Reduce) && m_arg->IsSimilar(*static_cast<const TTDXExprReduce&>(other).m_arg, numeric);
}

ExprPtr TTDXExprReduce::Clone() const
{
    return std::make_unique<TTDXExprReduce>(m_problem, m_format, m_arg->Clone());
}

QString TTDXExprReduce::GetMarkup(bool sourceForm) const
{
    // Prints the reduced tree rather than the argument; a null reduction prints as empty.
    ExprPtr tree = ReducedTree();
    return tree ? tree->GetMarkup(sourceForm) : QString();
}

// ---------------------------------------------------------------------------------------
// Unresolved reference

ExprUnresolvedRef::ExprUnresolvedRef(ExprKind kind, QString head, std::vector<ExprPtr> args, bool alwaysParenthesize)
    : m_kind(kind), m_head(std::move(head)), m_args(std::move(args)), m_alwaysParens(alwaysParenthesize)
{
}

Value ExprUnresolvedRef::Evaluate() const
{
    // Always throws. For a variable, the head starts with the ~ added by VariableReference, and
    // mid(1) drops it from the message.
    if (m_kind == ExprKind::Variable)
        throw Exception(QStringLiteral("Object or variable <%1> not found.").arg(m_head.mid(1)));
    throw Exception(QStringLiteral("%1 cannot be evaluated without a problem").arg(GetMarkup(true)));
}

TTDXExpr* ExprUnresolvedRef::GetChild(int index) const
{
    if (index < 0 || index >= int(m_args.size()))
        raiseExprIndexOutOfBounds();
    return m_args[std::size_t(index)].get();
}

bool ExprUnresolvedRef::IsSame(const TTDXExpr& other) const
{
    // Never equal to anything, not even to its own clone.
    return false;
}

ExprPtr ExprUnresolvedRef::Clone() const
{
    std::vector<ExprPtr> args;
    // A deep copy: every argument is cloned.
    for (const ExprPtr& a : m_args)
        args.push_back(a->Clone());
    return std::make_unique<ExprUnresolvedRef>(m_kind, m_head, std::move(args), m_alwaysParens);
}

QString ExprUnresolvedRef::GetMarkup(bool sourceForm) const
{
    QString out = m_head;
    // With no arguments the head prints bare unless alwaysParenthesize was set; arguments are
    // joined with commas and no spaces, as in math(x).
    if (!m_args.empty() || m_alwaysParens) {
        out += u'(';
        for (std::size_t i = 0; i < m_args.size(); ++i) {
            if (i > 0)
                out += u',';
            out += m_args[i]->GetMarkup(sourceForm);
        }
        out += u')';
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The standard factory

ExprPtr ExprNodeFactory::SymbolicVariable(const Context& ctx, const QString& name)
{
    auto node = std::make_unique<TTDXExprSymbolicVar>(ctx.problem, name);
    // The context's callbacks are copied onto the node, so later evaluation consults them.
    node->OnSymbolicValue = ctx.onSymbolicValue;
    node->OnSymbolicSlot = ctx.onSymbolicSlot;
    return node;
}

ExprPtr ExprNodeFactory::VariableReference(const Context&, const QString& reference)
{
    QString name = reference;
    // Every bracket is dropped and ~ is put in front, so "[a.b]" gives the head "~a.b".
    name.remove(u'[');
    name.remove(u']');
    return std::make_unique<ExprUnresolvedRef>(ExprKind::Variable, u'~' + name, std::vector<ExprPtr>{});
}

ExprPtr ExprNodeFactory::StringLiteral(const Context& ctx, const QString& text)
{
    return std::make_unique<TTDXExprStringLiteral>(ctx.problem, ctx.rawValues, text);
}

ExprPtr ExprNodeFactory::ObjectCall(const Context&, const QString& tokenText, std::vector<ExprPtr> args)
{
    return std::make_unique<ExprUnresolvedRef>(ExprKind::Object, tokenText, std::move(args));
}

ExprPtr ExprNodeFactory::ModelCall(const Context&, const QString& tokenText, std::vector<ExprPtr> args)
{
    // Drops the first character of the token text, so "$f" gives the head "f".
    return std::make_unique<ExprUnresolvedRef>(ExprKind::Model, tokenText.mid(1), std::move(args));
}

ExprPtr ExprNodeFactory::MathCall(const Context&, bool evaluate, ExprPtr argument)
{
    std::vector<ExprPtr> args;
    args.push_back(std::move(argument));
    // The head is meval or math and parentheses are forced, so the markup is meval(arg) or
    // math(arg).
    return std::make_unique<ExprUnresolvedRef>(ExprKind::Math, evaluate ? QStringLiteral("meval") : QStringLiteral("math"),
                                               std::move(args), true);
}

ExprPtr ExprNodeFactory::SymEqCall(const Context&, const QString& response, const QString& correct, const QString& rule)
{
    return std::make_unique<ExprUnresolvedRef>(ExprKind::SimEq, QString(), std::vector<ExprPtr>{});
}

ExprPtr ExprNodeFactory::ReduceCall(const Context& ctx, const QString& format, ExprPtr argument)
{
    return std::make_unique<TTDXExprReduce>(ctx.problem, format, std::move(argument));
}

ExprNodeFactory& ExprNodeFactory::standard()
{
    // One shared instance, created on first use.
    static ExprNodeFactory factory;
    return factory;
}

} // namespace rir
