// The single value type of the expression language: empty, Null, 32- and 64-bit integers,
// doubles, Booleans, texts, 0-based arrays (nested), complex numbers, formatted numbers (a
// number with the text it was written as) and ordered pairs. Values are small and cheap to
// copy: texts share their characters, arrays and pairs share their elements.
#pragma once

#include "platform/Exception.h"
#include "platform/FloatChecks.h"

#include <algorithm>
#include <cmath>

#include <QString>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace rir {

// An operator that the value rules do not define for the operands' kinds.
RIR_DECLARE_EXCEPTION(EVariantInvalidOp, Exception)
// A value that cannot become the kind an operation needs; the message reads
// "Could not convert variant of type (%s) into type (%s)".
RIR_DECLARE_EXCEPTION(EVariantTypeCast, EConvertError)
// An array index outside the array, or an array that cannot be made.
RIR_DECLARE_EXCEPTION(EVariantArrayError, Exception)

enum class ValueKind : std::uint8_t {
    Empty,
    Null,
    Int32,
    Int64,
    Double,
    Boolean,
    Text,
    Array,
    Complex,
    Formatted, // TTDXData: Number and Formatted
    Pair,      // TTDXOrderedPairData: Item1 and Item2
};

class Value;
using ValueArray = std::vector<Value>;
using Complex = std::complex<double>;

class Value {
public:
    Value() noexcept : m_kind(ValueKind::Empty) { m_num.d = 0; }
    // A double (the same as fromDouble; lets containers build the value in place).
    explicit Value(double d) noexcept : m_kind(ValueKind::Double) { m_num.d = d; }

    static Value null() { return Value(ValueKind::Null); }
    static Value fromInt32(std::int32_t v)
    {
        Value r(ValueKind::Int32);
        r.m_num.i = v;
        return r;
    }
    static Value fromInt64(std::int64_t v)
    {
        Value r(ValueKind::Int64);
        r.m_num.i = v;
        return r;
    }
    static Value fromDouble(double v)
    {
        Value r(ValueKind::Double);
        r.m_num.d = v;
        return r;
    }
    static Value fromBool(bool v)
    {
        Value r(ValueKind::Boolean);
        r.m_num.b = v;
        return r;
    }
    static Value fromText(QString v);
    static Value fromArray(ValueArray items);
    static Value fromComplex(Complex c);
    // TTDXData: a number together with its display text.
    static Value formatted(QString text, double number);
    // TTDXOrderedPairData.
    static Value pair(Value item1, Value item2);

    ValueKind kind() const noexcept { return m_kind; }
    bool isEmpty() const noexcept { return m_kind == ValueKind::Empty; }
    bool isNull() const noexcept { return m_kind == ValueKind::Null; }
    bool isArray() const noexcept { return m_kind == ValueKind::Array; }
    bool isText() const noexcept { return m_kind == ValueKind::Text; }
    bool isFormatted() const noexcept { return m_kind == ValueKind::Formatted; }
    bool isPair() const noexcept { return m_kind == ValueKind::Pair; }
    bool isComplex() const noexcept { return m_kind == ValueKind::Complex; }
    bool isBool() const noexcept { return m_kind == ValueKind::Boolean; }
    // Integers, doubles and formatted numbers.
    bool isNumber() const noexcept;

    // Raw access; valid only for the matching kind.
    double doubleValue() const noexcept { return m_num.d; }
    std::int64_t intValue() const noexcept { return m_num.i; }
    bool boolValue() const noexcept { return m_num.b; }
    Complex complexValue() const noexcept { return {m_num.c[0], m_num.c[1]}; }
    const QString& textValue() const noexcept { return m_text; }
    double formattedNumber() const noexcept { return m_num.d; }
    const QString& formattedText() const noexcept { return m_text; }
    // The elements of an array (none for any other kind).
    const ValueArray& arrayItems() const { return (m_kind == ValueKind::Array && m_heap) ? m_heap->items : noItems(); }
    std::size_t arraySize() const { return arrayItems().size(); }
    // Elements reachable through the value (1 for a scalar); bounded by maxArrayElements.
    std::uint64_t weight() const { return m_heap ? m_heap->weight : 1; }
    const Value& pairItem1() const { return m_heap->items[0]; }
    const Value& pairItem2() const { return m_heap->items[1]; }

    // Conversions by the value rules; they raise when the value does not convert.
    double toDouble() const;
    std::int64_t toInt64() const;  // rounded to the nearest integer, ties to even
    std::int32_t toInt32() const;
    bool toBool() const;
    QString toText() const;
    Complex toComplex() const;

    // Name of the kind in conversion messages ("String", "Double", ...).
    static QString kindName(ValueKind kind);

private:
    explicit Value(ValueKind kind) noexcept : m_kind(kind) { m_num.i = 0; }

    struct Heap {
        ValueArray items;
        // Elements reachable through this value, nested arrays and pairs counted in full
        // (a shared inner array counts once per place): the work of walking it.
        std::uint64_t weight = 0;
        // The units of the live-array bound this array holds (its own elements).
        std::uint64_t units = 0;
        Heap() = default;
        Heap(const Heap&) = delete;
        Heap& operator=(const Heap&) = delete;
        ~Heap();
    };
    ValueKind m_kind;
    union {
        double d;
        std::int64_t i;
        bool b;
        double c[2];
    } m_num;
    QString m_text;
    std::shared_ptr<const Heap> m_heap;

    [[noreturn]] void cannotConvert(ValueKind to) const;
    static const ValueArray& noItems();
};

// ---- operators of the value rules ----
enum class ValueOp : std::uint8_t { Add, Subtract, Multiply, Divide, IntDivide, Modulus, And, Or };

Value valueBinary(ValueOp op, const Value& a, const Value& b);
Value valueNegate(const Value& a);
Value valueNot(const Value& a);
// Equality by the value rules (formatted numbers 1e-12 relative, doubles 1e-8 relative,
// integers exactly, texts exactly, pairs by items, complex numbers by the modulus of their
// difference).
bool valueEquals(const Value& a, const Value& b);
// Ordering by the value rules: -1, 0 or 1. Pairs, complex numbers and arrays raise.
int valueCompare(const Value& a, const Value& b);
// The complex power of the value rules (real roots of negative bases by continued fractions).
Value valuePower(const Value& base, const Value& exponent);
// A complex value whose imaginary part is negligible becomes its real part.
Value simplifyComplex(Complex c);
inline Value simplifyComplex(Value v)
{
    if (v.isComplex())
        return simplifyComplex(v.complexValue());
    return v;
}

// Two plain doubles: |a - b| <= 1e-8 * min(|a|, |b|) (exactly equal when either is 0).
// Infinities are equal only to themselves; NaN raises.
inline bool sameDouble(double a, double b)
{
    if (a == b)
        return true;
    fp::checkComparable(a, b);
    if (std::isinf(a) || std::isinf(b))
        return false;
    return std::fabs(a - b) <= 1e-8 * std::min(std::fabs(a), std::fabs(b));
}
// Two complex numbers: the modulus of their difference against the smaller modulus, so a
// part that is only rounding noise (7.5e-17 beside 2) does not make two values differ, and
// the square root of -4 is 2i however it was computed. Parts that are not finite compare
// part by part.
inline bool sameComplex(Complex x, Complex y)
{
    if (x == y)
        return true;
    fp::checkComparable(x.real(), y.real());
    fp::checkComparable(x.imag(), y.imag());
    if (!std::isfinite(x.real()) || !std::isfinite(x.imag()) || !std::isfinite(y.real()) || !std::isfinite(y.imag()))
        return sameDouble(x.real(), y.real()) && sameDouble(x.imag(), y.imag());
    return std::abs(x - y) <= 1e-8 * std::min(std::abs(x), std::abs(y));
}
// The numbers of two formatted numbers: |a - b| <= 1e-12 * min(|a|, |b|).
inline bool sameFormatted(double a, double b)
{
    if (a == b)
        return true;
    fp::checkComparable(a, b);
    if (std::isinf(a) || std::isinf(b))
        return false;
    return std::fabs(a - b) <= std::min(std::fabs(a), std::fabs(b)) * 1e-12;
}
// The power of two real numbers where the value rules give a real result (a positive base,
// or a negative base with a whole exponent, and a base not within 1e-9 of zero); false
// where they give something else. A square is written as a product: it is exact where the
// power function may be a bit off.
// realPowerExponent tells whether the power is real and makes the exponent of a negative
// base whole.
inline bool realPowerExponent(double base, double& exponent)
{
    if (!(std::fabs(base) > 1e-9) || !std::isfinite(exponent))
        return false;
    if (base < 0) {
        const double rounded = std::nearbyint(exponent);
        if (!(std::fabs(exponent - rounded) <= std::max(1e-9, 1e-9 * std::fabs(exponent))))
            return false;
        exponent = rounded;
    }
    return true;
}
inline bool realPower(double base, double exponent, double& out)
{
    if (!realPowerExponent(base, exponent))
        return false;
    out = exponent == 2 ? fp::mul(base, base) : fp::pow(base, exponent);
    return true;
}

// ---- the value functions of the language ----
Value MakeFormattedNumber(const QString& text, double number);
Value MakeFormattedInteger(std::int32_t number, const QString& text);
inline bool IsFormattedNumber(const Value& v) { return v.isFormatted(); }
Value MakeOrderedPair(const Value& item1, const Value& item2);
inline bool IsOrderedPair(const Value& v) { return v.isPair(); }
// Converts the value to a pair (a text "a,b" splits at its first comma) and returns an item.
Value PairItem1(const Value& v);
Value PairItem2(const Value& v);
Value ToOrderedPair(const Value& v);
// Conversion of any value to a formatted number (a text is read as an author's number).
Value ToFormattedNumber(const Value& v);
bool IsStringValue(const Value& v);
Value UpperCaseValue(const Value& v);
Value EscapeMarkupValue(const Value& v);
bool IsSingleElementArray(const Value& v);

// The largest number of elements an array of the language may have (FillArray and friends).
std::size_t maxArrayElements();
void setMaxArrayElements(std::size_t n);
// Raises the array-creation error when n elements cannot be made.
void checkArraySize(std::int64_t n);

// Bounds on what values may hold, so that no text or expression exhausts the machine. One
// text holds at most MaxTextLength characters. The arrays alive at one time (all the
// values of the problems and of the evaluations under way) hold at most
// maxLiveArrayUnits() units together: one per element, and one more per 16 characters of a
// text element (about the memory of an element). Past either bound the value is not made
// and a clear error is raised.
inline constexpr qsizetype MaxTextLength = 16 * 1024 * 1024;
inline constexpr std::uint64_t DefaultMaxLiveArrayUnits = 4'000'000;
inline constexpr qsizetype TextCharactersPerArrayUnit = 16;
std::uint64_t maxLiveArrayUnits();
void setMaxLiveArrayUnits(std::uint64_t n);
// The units the arrays alive hold now.
std::uint64_t liveArrayUnits();
// Raises when a text of n characters would be too long.
void checkTextLength(qsizetype n);
// Raises when `units` more than the arrays alive now hold would pass the bound.
void checkArrayUnits(std::uint64_t units);
// The units a value counts as an array element.
inline std::uint64_t arrayUnitsOf(const Value& element)
{
    return 1 + (element.isText() ? std::uint64_t(element.textValue().size() / TextCharactersPerArrayUnit) : 0);
}

} // namespace rir
