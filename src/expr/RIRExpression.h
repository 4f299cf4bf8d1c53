// TTDXExpression: the expression text an object keeps for one of its settings (a value, a
// condition, a constraint, a coordinate ...). It parses the text when first needed, after
// the problem's references were substituted into it, keeps the parsed tree while the
// substituted text stays the same, and evaluates the tree to a value, a shown text or markup.
#pragma once

#include "expr/RIRExpr.h"
#include "expr/Value.h"
#include "platform/SmallPieces.h"

#include <QString>
#include <memory>

namespace rir {

class ExprProblem;

// Problems hold expressions by the thousand: they are made of pieces of blocks.
class TTDXExpression : public pieces::Allocated {
public:
    // Flags off, text empty.
    explicit TTDXExpression(ExprProblem* owner = nullptr);
    // Substitution and empty-is-zero on.
    static TTDXExpression CreateSubstituting(ExprProblem* owner);
    // Flags off, then SetText.
    static TTDXExpression CreateWithText(ExprProblem* owner, const QString& text);

    TTDXExpression(TTDXExpression&&) noexcept = default;
    TTDXExpression& operator=(TTDXExpression&&) noexcept = default;
    TTDXExpression(const TTDXExpression&) = delete;
    // Assignment: owner, empty-is-zero and substitute, and the text as SetText sets it; the
    // hooks and the three options are not copied.
    void Assign(const TTDXExpression& source);
    virtual ~TTDXExpression();

    ExprProblem* Owner() const { return m_owner; }
    void SetOwner(ExprProblem* owner);
    const QString& Text() const { return m_text; }
    // A different text (exact comparison) drops the cached tree.
    void SetText(const QString& text);
    void ClearCache();
    // The text without surrounding blanks and control characters is empty.
    bool IsEmpty() const;

    bool EmptyIsZero = false;
    bool Substitute = false;
    // Substitution puts the values of variables in parentheses.
    bool ParenthesizeValues = false;
    // Substitution keeps math variables' values raw, and the parser's RawValues is set.
    bool RawValues = false;
    // The parser's FunctionPowerNotation.
    bool FunctionPowerNotation = false;

    // Handed to the parser. Setting the object hooks drops the cached tree; owners set the
    // symbolic hooks before the first parse. Few expressions have hooks: they are kept
    // apart, so that the thousands of a problem's constraints stay small.
    void SetOnSymbolicVariable(TTDXSymbolicVariableEvent hook) { hooks().OnSymbolicVariable = std::move(hook); }
    void SetOnSymbolicValue(TTDXSymbolicValueEvent hook) { hooks().OnSymbolicValue = std::move(hook); }
    void SetOnObjectCall(TTDXObjectCallEvent hook);
    void SetOnObjectParsed(TTDXObjectParsedEvent hook);

    // Brings the cached tree up to date. Parse errors raise
    // "Error in expression: %s\r\n%s near column %d"; a text that failed fails again at
    // once, with that error, while it stays the same.
    void Parse();
    // Parse, then evaluate; errors while the tree evaluates raise
    // "Error evaluating expression: %s\r\n%s". Without a tree the value is Null.
    Value EvaluateValue();
    // EvaluateValue as a number: a value that is no number (a text, a pair) raises as the
    // evaluation's errors do, quoting the expression.
    double EvaluateNumber();
    // Parse, then the tree's shown text as a value.
    Value EvaluateString();
    // Parse, then the tree's value-form markup.
    QString EvaluateText();

    // The value of a lone number once read, when evaluating again would only give it back
    // (no references to substitute); none otherwise.
    const Value* ParsedNumber() const { return !m_number.isEmpty() && !(Substitute && m_owner) ? &m_number : nullptr; }

    // The cached tree, or none.
    TTDXExpr* Tree() const;
    const QString& SubstitutedText() const { return m_substituted; }
    int ErrorColumn() const { return m_errorColumn; }
    int ErrorLine() const { return m_errorLine; }

private:
    [[noreturn]] void raiseEvaluationError(const QString& message) const;
    template <typename Use, typename None>
    auto guarded(Use use, None none) -> decltype(use(std::declval<const TTDXExpr&>()));

    struct Hooks {
        TTDXSymbolicVariableEvent OnSymbolicVariable;
        TTDXSymbolicValueEvent OnSymbolicValue;
        TTDXObjectCallEvent OnObjectCall;
        TTDXObjectParsedEvent OnObjectParsed;
    };
    Hooks& hooks()
    {
        if (!m_hooks)
            m_hooks = std::make_unique<Hooks>();
        return *m_hooks;
    }

    ExprProblem* m_owner = nullptr;
    QString m_text;
    // The parsed tree. A lone number (most texts of a problem) keeps only its value in
    // m_number until a tree is asked for: the tree would be one literal holding that value.
    mutable ExprPtr m_tree;
    mutable Value m_number; // empty: none kept
    QString m_substituted;
    int m_errorColumn = 0;
    int m_errorLine = 0;
    std::unique_ptr<Hooks> m_hooks; // none: no hooks set
    // The text that did not read, and why: asked again while it stays the same (a curve
    // sampled thousands of times), it fails at once with the same error.
    struct Failure {
        QString text;
        QString message;
        int column = 0;
        int line = 0;
    };
    std::unique_ptr<Failure> m_failure; // none: no failure kept
};

} // namespace rir
