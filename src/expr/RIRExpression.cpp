#include "expr/RIRExpression.h"

#include "expr/ExprObjectHost.h"
#include "expr/RIRExprLiteral.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRExprParserScanner.h"
#include "expr/RIRExprVariable.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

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
}

bool TTDXExpression::IsEmpty() const
{
    return trimControls(m_text).isEmpty();
}

void TTDXExpression::SetOnObjectCall(TTDXObjectCallEvent hook)
{
    m_onObjectCall = std::move(hook);
    ClearCache();
}

void TTDXExpression::SetOnObjectParsed(TTDXObjectParsedEvent hook)
{
    m_onObjectParsed = std::move(hook);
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
        if (substituted != m_substituted)
            ClearCache();
    }
    if (m_tree)
        return;
    if (EmptyIsZero && trimControls(m_text).isEmpty()) {
        m_tree = std::make_unique<TTDXExprLiteral>(Value::fromInt32(0));
        return;
    }
    m_substituted = substituting ? substituted : m_text;

    m_errorColumn = 0;
    m_errorLine = 0;
    TTDXExprParserX parser;
    parser.Problem = m_owner;
    parser.RawValues = RawValues;
    parser.FunctionPowerNotation = FunctionPowerNotation;
    parser.OnSymbolicVariable = OnSymbolicVariable;
    parser.OnSymbolicValue = OnSymbolicValue;
    parser.OnObjectCall = m_onObjectCall;
    parser.OnObjectParsed = m_onObjectParsed;
    parser.Factory = &ExprProblemNodeFactory::instance();
    parser.OnError = [this, &parser](const TTDXExprParseErrorRecord& r) {
        m_errorColumn = r.column;
        m_errorLine = r.line;
        throw TTDXParseException(QStringLiteral("Error in expression: %1\r\n%2 near column %3")
                                     .arg(m_text, parser.GetErrorText(r.number, r.data), numtext::formatInt(r.column - 1)));
    };
    try {
        parser.Load(PrepareAbsBars(m_substituted));
        parser.Execute();
    } catch (...) {
        // A failed parse leaves nothing behind: the next call parses again.
        m_substituted.clear();
        throw;
    }
    m_tree = parser.TakeResult();
}

void TTDXExpression::raiseEvaluationError(const QString& message) const
{
    throw Exception(QStringLiteral("Error evaluating expression: %1\r\n%2").arg(m_text, message));
}

Value TTDXExpression::EvaluateValue()
{
    Parse();
    if (!m_tree)
        return Value::null();
    try {
        return m_tree->Evaluate();
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const Exception& e) {
        raiseEvaluationError(e.message());
    } catch (const std::exception& e) {
        raiseEvaluationError(QString::fromUtf8(e.what()));
    }
}

Value TTDXExpression::EvaluateString()
{
    Parse();
    if (!m_tree)
        return Value::null();
    try {
        return m_tree->GetTextValue();
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const Exception& e) {
        raiseEvaluationError(e.message());
    } catch (const std::exception& e) {
        raiseEvaluationError(QString::fromUtf8(e.what()));
    }
}

QString TTDXExpression::EvaluateText()
{
    Parse();
    if (!m_tree)
        return Value::null().toText(); // raises the conversion error of Null
    try {
        return m_tree->GetMarkup(false);
    } catch (const ENestingTooDeep&) {
        throw;
    } catch (const Exception& e) {
        raiseEvaluationError(e.message());
    } catch (const std::exception& e) {
        raiseEvaluationError(QString::fromUtf8(e.what()));
    }
}

} // namespace rir
