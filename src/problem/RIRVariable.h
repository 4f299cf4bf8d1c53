// TTDXVariable: a problem variable (element "var"). It holds one value that is drawn afresh
// each time the problem is shown: a whole number, a decimal number, a text, a symbolic
// expression or an answer of the expression server. Its constraints (TTDXConstraint) say
// from which values the draw may choose; its initial values replace the draw when the
// problem asks for them.
#pragma once

#include "expr/RIRExpression.h"
#include "expr/Value.h"
#include "problem/RIRNamedObject.h"
#include "utils/KvStrUtils.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rir {

class TTDXProblem;

enum TTDXVariableType : unsigned char { vtInt, vtReal, vtText, vtSymbolic, vtMath };

// The text is empty once trimmed (only white space), found without a copy.
inline bool IsBlankText(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Shortcuts of the draw's number texts, each giving what the general number formatting gives.
namespace wholedraw {
// A finite x as a whole-number candidate: written with "#" and read back, that is rounded half
// away from zero after the rounding push, with -0 read as 0.
double rounded(double x);
// The text of a whole number x (|x| < 2^53) written with a format of no more than one integer
// position, no decimals, grouping, exponent, currency or parentheses (such as "#"); none for
// other formats and numbers.
std::optional<QString> plainText(const TKvNumberFormat& format, double x);
} // namespace wholedraw

// Bounds how deeply the values and texts of objects may depend on each other (a variable
// drawn while another is drawn, an array built while another is built, a reference expanded
// inside another): a document with a long chain of references ends in a clear error, not in
// an exhausted stack.
class ObjectNestingGuard {
public:
    static constexpr int MaxDepth = 200;
    // Raises when the object would be the MaxDepth + 1st level.
    explicit ObjectNestingGuard(const QString& objectName);
    ~ObjectNestingGuard() { --s_depth; }
    ObjectNestingGuard(const ObjectNestingGuard&) = delete;
    ObjectNestingGuard& operator=(const ObjectNestingGuard&) = delete;

private:
    static int s_depth;
};

// An expression of a constraint, a limit or an initial value: owned by its holder, with the
// problem as owner, substituting references and taking an empty text as 0.
std::unique_ptr<TTDXExpression> NewConstraintExpression(TTDXProblem* problem, const QString& text);

// Such an expression kept inside the limit or constraint it belongs to (a problem holds
// thousands: they are not made one by one), used as a pointer to it. As a pointer, it leaves
// the expression changeable through a const holder.
class TTDXHeldExpression {
public:
    TTDXHeldExpression(TTDXProblem* problem, const QString& text);
    TTDXHeldExpression(const TTDXHeldExpression&) = delete;
    TTDXHeldExpression& operator=(const TTDXHeldExpression&) = delete;

    TTDXExpression* get() const { return &m_expr; }
    TTDXExpression* operator->() const { return &m_expr; }
    TTDXExpression& operator*() const { return m_expr; }

private:
    mutable TTDXExpression m_expr;
};

class TTDXConstraintLimit : public pieces::Allocated {
public:
    enum TLimitType : unsigned char { ltGT, ltGE, ltLT, ltLE };
    TTDXConstraintLimit(TTDXProblem* problem, TLimitType type, const QString& text);

    TLimitType LimitType;
    TTDXHeldExpression Expr;

    bool IsLower() const { return LimitType == ltGT || LimitType == ltGE; }
    // ">", ">=", "<", "<=".
    static QString OperatorText(TLimitType type);
    // "gt", "ge", "lt", "le".
    static QString TypeName(TLimitType type);
};

class TTDXConstraint : public pieces::Allocated {
public:
    explicit TTDXConstraint(TTDXProblem* problem);
    ~TTDXConstraint();

    TTDXHeldExpression Condition;
    // Most constraints have a limit or two and a few items in a list: kept inside the
    // constraint, they need no blocks of their own.
    QVarLengthArray<std::unique_ptr<TTDXConstraintLimit>, 2> Limits;
    QVarLengthArray<std::unique_ptr<TTDXExpression>, 4> Inclusions;
    QVarLengthArray<std::unique_ptr<TTDXExpression>, 2> Exclusions;
    bool Prime = false;
    TTDXHeldExpression RelativePrime;

    void SetProblem(TTDXProblem* problem);
    void AddLimit(TTDXConstraintLimit::TLimitType type, const QString& text);
    void AddInclusion(const QString& text);
    void AddExclusion(const QString& text);
    // Inclusions and exclusions substitute with parenthesized values and raw math values.
    void SetMathMode(bool on);

    void ReadXML(const TDomElement& element);
    void WriteXML(TDomElement& element) const;
    // Active: an empty condition, or one that evaluates to true. A failing condition raises
    // "Constraint conditional error: " + its message.
    bool IsActive();
    // The printed form of the constraint (one line).
    QString GetText() const;

private:
    void readValue(const TDomElement& element);
    TTDXProblem* m_problem;
};

// The limits, inclusions and exclusions of a variable's active constraints combined for one
// draw. It borrows the constraints' expressions.
struct TTDXMergedConstraint {
    QVarLengthArray<const TTDXConstraintLimit*, 4> Limits;
    QVarLengthArray<TTDXExpression*, 8> Inclusions;
    QVarLengthArray<TTDXExpression*, 4> Exclusions;
    bool Prime = false;
    TTDXExpression* RelativePrime = nullptr;

    bool HasRelativePrime() const { return RelativePrime && !IsBlankText(RelativePrime->Text()); }
};

class TTDXVariable : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXVariable(TTDXObjectHolder* owner);
    ~TTDXVariable() override;

    static const QStringList& TypeNames(); // "int", "real", "text", "symbolic", "math"
    // The draw tries this many random values before it gives up.
    static constexpr int RandomTryLimit = 50;

    TTDXVariableType VarType() const { return m_type; }
    void SetVarType(TTDXVariableType type);
    // Most variables have one constraint or two: the list is made of pieces (see SmallPieces.h).
    using ConstraintList = std::vector<std::unique_ptr<TTDXConstraint>, pieces::Allocator<std::unique_ptr<TTDXConstraint>>>;
    ConstraintList& Constraints() { return m_constraints; }
    std::vector<std::unique_ptr<TTDXExpression>>& InitialValues() { return m_initialValues; }
    const TKvNumberFormat& NumberFormat() const { return m_numberFormat; }
    QString Group;
    QString EmptyExpr;
    bool UseMMA = false;
    bool ServerError() const { return m_serverError; }
    bool ValueHeld() const { return m_held; }

    // ---- operations for other objects ----
    // EnsureValue, then a copy of the value.
    Value GetValue();
    // Stores a value; the held flag is not changed.
    void SetValue(const Value& v)
    {
        m_value = v;
        m_byChance = true; // of unknown origin
    }
    // Sets the value from a text by type and marks it held.
    void SetValueText(const QString& text);
    // The stored format, or "#" for int and "-.###" for real when none is stored.
    QString GetFormat() const;
    void SetFormat(const QString& text);
    QString StoredFormat() const { return m_format; }
    QString GetConstraintsText() const;
    bool HasConstraints() const;
    // Generates the value unless it is held or already there.
    void EnsureValue();
    // The "eq" property: the value's text as markup; the plain text when it does not read as
    // an expression. Then `readError` (when given) takes the expression's error, and the load
    // log has it once for each value text.
    QString GetEqText(QString* readError = nullptr);

    // ---- the draw ----
    void MergeConstraints(TTDXMergedConstraint& merged);
    void GenerateNumber();
    void GenerateText();
    void GenerateSymbolic();
    void GenerateMath();

    // ---- object operations ----
    void GetValueText(QString& text) override;
    // The value label stands on the baseline, unshifted.
    bool ControlPlacingFixed() const override { return true; }
    void SetProblem(TTDXProblem* problem) override;
    void ResetValue() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void Evaluate() override { EnsureValue(); }
    bool FailureIsSettled() const override { return m_settledFailure; }
    bool ValueByChance() const override { return m_byChance; }
    void ClearComputedValue() override;
    void Clear() override;
    void ImportValue(TTDXProblem* exercise) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    // A variable's item shows its value, or with "eq" its formula.
    bool ShowsSubName(const QString& subName) override;
    void GetPropertyText(const QString& propName, QString& text) override;
    bool IsOutputObject() override { return true; }

private:
    // Says a failed draw made where the value is used to the author.
    void logDrawnOnDemand(const std::exception& e);
    double evaluateNumber(TTDXExpression& e);
    // Ends the draw when the value generation has run out of time.
    void checkBudget();
    // The text of a drawn number in the variable's format; with `number`, also the number the
    // text reads as when that is known without reading it (NaN otherwise).
    QString formatCandidate(double x, double* number = nullptr);
    // The number of a value text written with the problem's settings.
    double readNumber(const QString& text) const;
    // The value of a candidate's text; a NaN number is read from the text.
    void setFromCandidate(const QString& text, double number = std::numeric_limits<double>::quiet_NaN());
    void checkLimits(const TTDXMergedConstraint& merged);
    void checkRange(double min, double max);
    bool useInitialValues() const;
    int initialValueIndex();
    void applyInitialNumber(const TTDXMergedConstraint& merged);
    // The smallest and the largest number the limits allow; a strict limit is passed by one
    // step (1 for an integer, a unit of the place after the last decimal for a real).
    std::pair<double, double> numberRange(const TTDXMergedConstraint& merged);
    // The three draws of a number: a prime or a number prime to another within the range, a
    // random number within the range, or an item of the inclusion list (the group's item once
    // another variable of the group has drawn).
    void drawRelativePrime(const TTDXMergedConstraint& merged, double min, double max);
    void drawNumberInRange(const TTDXMergedConstraint& merged, double min, double max);
    void drawInclusion(const TTDXMergedConstraint& merged, double min, double max);
    QStringList initialValueTexts(bool numeric, bool expandOnly);
    void generateList(bool symbolic, bool math);
    // The inclusion a group decides: the position chosen by the group's first variable (the
    // value is cleared first), or -1 when the variable has no group or draws first for it
    // (its choice is then recorded for the others).
    int groupIndex(const TTDXMergedConstraint& merged);
    void setSymbolicText(const QString& text);
    void setMathValue(const QString& expressionText);
    Value emptyValue();
    bool equalsEmptyValue();

    TTDXVariableType m_type = vtInt;
    ConstraintList m_constraints;
    std::vector<std::unique_ptr<TTDXExpression>> m_initialValues;
    Value m_value;
    bool m_evaluating = false;
    TKvNumberFormat m_numberFormat;
    QString m_format;
    bool m_held = false;
    bool m_serverError = false;
    int m_drawIndex = -1; // the inclusion the last draw chose
    QString m_nestingError; // the draw went too deep in this pass
    bool m_settledFailure = false; // the last draw failed on its own definition alone
    bool m_byChance = false;       // the value came from random numbers or such values
    QString m_eqErrorLoggedFor;    // the value text whose eq form's error the load log has
};

} // namespace rir
