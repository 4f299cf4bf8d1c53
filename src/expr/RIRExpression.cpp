#include "expr/RIRExpression.h"

#include "expr/ExprObjectHost.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprParserScanner.h"
#include "utils/KvStrUtils.h"
#include "expr/RIRExprVariable.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

#include <QScopeGuard>

namespace rir {

namespace {

// Blanks and control characters at either end removed.
QStringView trimControls(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace

TTDXExpression::TTDXExpression(ExprProblem* owner) : m_owner(owner) {}

TTDXExpression::~TTDXExpression() = default;

TTDXExpression TTDXExpression::CreateSubstituting(ExprProblem* owner)
{
    TTDXExpression e(owner);
    e.Substitute = true;
    e.EmptyIsZero = true;
    return e;
}

TTDXExpression TTDXExpression::CreateWithText(ExprProblem* owner, const QString& text)
{
    TTDXExpression e(owner);
    e.SetText(text);
    return e;
}

void TTDXExpression::Assign(const TTDXExpression& source)
{
    if (&source == this)
        return;
    if (m_owner != source.m_owner) {
        m_owner = source.m_owner;
        ClearCache();
    }
    EmptyIsZero = source.EmptyIsZero;
    Substitute = source.Substitute;
    SetText(source.m_text);
}

void TTDXExpression::SetOwner(ExprProblem* owner)
{
    if (owner != m_owner) {
        m_owner = owner;
        ClearCache();
    }
}

void TTDXExpression::SetText(const QString& text)
{
    if (text == m_text)
        return;
    ClearCache();
    m_text = text;
}

void TTDXExpression::ClearCache()
{
    m_substituted.clear();
    m_tree.reset();
    m_number = Value();
    m_failure.reset();
}

TTDXExpr* TTDXExpression::Tree() const
{
    if (!m_number.isEmpty()) {
        m_tree = std::make_unique<TTDXExprLiteral>(std::move(m_number));
        m_number = Value();
    }
    return m_tree.get();
}

bool TTDXExpression::IsEmpty() const
{
    return trimControls(m_text).isEmpty();
}

void TTDXExpression::SetOnObjectCall(TTDXObjectCallEvent hook)
{
    hooks().OnObjectCall = std::move(hook);
    ClearCache();
}

void TTDXExpression::SetOnObjectParsed(TTDXObjectParsedEvent hook)
{
    hooks().OnObjectParsed = std::move(hook);
    ClearCache();
}

void TTDXExpression::Parse()
{
    int options = 0;
    if (ParenthesizeValues)
        options |= eoParenthesizeValues;
    if (RawValues)
        options |= eoRawMathValues;

    // The substituted text decides whether the cached tree still holds. It is compared
    // exactly: a text variable drawn as "a" one time and "A" the next must not keep a tree
    // that holds the first draw.
    const bool substituting = Substitute && m_owner;
    QString substituted;
    if (substituting) {
        substituted = m_owner->ExpandReferences(m_text, options);
        if (substituted != m_substituted && !(m_failure && m_failure->text == substituted))
            ClearCache();
    }
    if (m_tree || !m_number.isEmpty())
        return;
    if (EmptyIsZero && trimControls(m_text).isEmpty()) {
        m_tree = std::make_unique<TTDXExprLiteral>(Value::fromInt32(0));
        return;
    }
    m_substituted = substituting ? substituted : m_text;
    if (m_failure && m_failure->text == m_substituted) {
        m_errorColumn = m_failure->column;
        m_errorLine = m_failure->line;
        m_substituted.clear();
        throw TTDXParseException(m_failure->message);
    }
    m_failure.reset();

    m_errorColumn = 0;
    m_errorLine = 0;
    // A failed parse leaves nothing behind: the next call parses again.
    auto forget = qScopeGuard([this] { m_substituted.clear(); });
    // A lone number (most texts of a problem) needs no parser set up, nor a tree.
    if (std::optional<Value> number = PlainNumberValue(m_substituted)) {
        forget.dismiss();
        m_number = *std::move(number);
        return;
    }
    // So do a reference, a reference with an operator and a whole number, and a quoted text.
    if (!m_hooks) {
        ExprNodeFactory::Context context;
        context.problem = m_owner;
        context.rawValues = RawValues;
        if (ExprPtr tree = ParseSimpleShape(m_substituted, context, ExprProblemNodeFactory::instance())) {
            forget.dismiss();
            m_tree = std::move(tree);
            return;
        }
    }
    TTDXExprParserX parser;
    parser.Problem = m_owner;
    parser.RawValues = RawValues;
    parser.FunctionPowerNotation = FunctionPowerNotation;
    if (m_hooks) {
        parser.OnSymbolicVariable = m_hooks->OnSymbolicVariable;
        parser.OnSymbolicValue = m_hooks->OnSymbolicValue;
        parser.OnObjectCall = m_hooks->OnObjectCall;
        parser.OnObjectParsed = m_hooks->OnObjectParsed;
    }
    parser.Factory = &ExprProblemNodeFactory::instance();
    // The text is quoted as written; where the values put into it made it unreadable, the text
    // the column counts in is quoted too. A long text is quoted by its beginning: the reason
    // and the column after it say what went wrong, and where.
    const bool valuesPutIn = m_substituted != m_text;
    parser.OnError = [this, &parser, valuesPutIn](const TTDXExprParseErrorRecord& r) {
        m_errorColumn = r.column;
        m_errorLine = r.line;
        constexpr qsizetype MaxQuoted = 60;
        const QString quoted = valuesPutIn ? QStringLiteral("%1 (with its values: %2)")
                                                 .arg(CutText(m_text, MaxQuoted), CutText(m_substituted, MaxQuoted))
                                           : CutText(m_text, MaxQuoted);
        throw TTDXParseException(QStringLiteral("Error in expression: %1\r\n%2 near column %3")
                                     .arg(quoted, parser.GetErrorText(r.number, r.data), numtext::formatInt(r.column - 1)));
    };
    try {
        try {
            parser.Load(PrepareAbsBars(m_substituted));
            parser.Execute();
        } catch (const TTDXParseException&) {
            // A text that does not read as written says so as it is written, with the column
            // counted in it (as the load names it), whatever values went into it.
            if (valuesPutIn) {
                TTDXExpression written;
                written.FunctionPowerNotation = FunctionPowerNotation;
                written.SetText(m_text);
                written.Parse();
            }
            throw;
        }
    } catch (const TTDXParseException& e) {
        m_failure = std::make_unique<Failure>(Failure{m_substituted, e.message(), m_errorColumn, m_errorLine});
        throw;
    }
    forget.dismiss();
    m_tree = parser.TakeResult();
}

void TTDXExpression::raiseEvaluationError(const QString& message) const
{
    throw Exception(QStringLiteral("Error evaluating expression: %1\r\n%2").arg(m_text, message));
}

// Runs `use` on the parsed tree; its errors are raised as evaluation errors of this
// text, except nesting errors, which pass unchanged. Without a tree the result is `none()`.
template <typename Use, typename None>
auto TTDXExpression::guarded(Use use, None none) -> decltype(use(std::declval<const TTDXExpr&>()))
{
    const TTDXExpr* tree = Tree();
    if (!tree)
        return none();
    try {
        return use(*tree);
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const Exception& e) {
        raiseEvaluationError(e.message());
    } catch (const std::exception& e) {
        raiseEvaluationError(QString::fromUtf8(e.what()));
    }
}

Value TTDXExpression::EvaluateValue()
{
    // A lone number's value is its literal's.
    Parse();
    if (!m_number.isEmpty())
        return m_number;
    return guarded([](const TTDXExpr& tree) { return tree.Evaluate(); }, [] { return Value::null(); });
}

double TTDXExpression::EvaluateNumber()
{
    const Value value = EvaluateValue();
    try {
        return value.toDouble();
    } catch (const EVariantTypeCast& e) {
        raiseEvaluationError(e.message());
    }
}

Value TTDXExpression::EvaluateString()
{
    Parse();
    return guarded([](const TTDXExpr& tree) { return tree.GetTextValue(); }, [] { return Value::null(); });
}

QString TTDXExpression::EvaluateText()
{
    Parse();
    // Without a tree: the conversion error of Null.
    return guarded([](const TTDXExpr& tree) { return tree.GetMarkup(false); }, [] { return Value::null().toText(); });
}

} // namespace rir
