/*
 * Implements the language's single value type: building values under size limits, converting
 * between kinds, and the binary, unary, equality, ordering and power rules. valueBinary,
 * valueEquals and valueCompare test operand kinds in a fixed order (arrays, Null, pairs, complex
 * numbers, formatted numbers) and pass what is left to the plain helpers. Those helpers separate
 * integer-like operands from doubles and texts. Arrays and pairs keep their elements in a shared
 * Heap whose weight counts every reachable place. An array Heap adds its units to a process-wide
 * live counter when it is made and subtracts them in its destructor, so checkArrayUnits sees the
 * total held by all arrays alive.
 */
#include "expr/Value.h"

#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"
#include "platform/AsciiCase.h"
#include "platform/FloatChecks.h"
#include "platform/NumberText.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace rir {

namespace {

// Upper bound on one array's element count and on the weight of a nested array; changed through
// setMaxArrayElements.
std::atomic<std::size_t> g_maxArrayElements{1000000};
// Bound on the units held by all live arrays together; checkArrayUnits tests each new array
// against it.
std::atomic<std::uint64_t> g_maxLiveArrayUnits{DefaultMaxLiveArrayUnits};
// Running sum of the units of every array Heap alive. fromArray raises it and the Heap destructor
// lowers it, so it drops only when the last value sharing an array goes away.
std::atomic<std::uint64_t> g_liveArrayUnits{0};

// Shared throw for operator and kind combinations the rules leave undefined; [[noreturn]] lets a
// switch default end without a return.
[[noreturn]] void invalidOp()
{
    throw EVariantInvalidOp(QStringLiteral("Invalid variant operation"));
}

// Empty and Boolean count as integer-like, so True + 1 stays in integer arithmetic instead of
// going to doubles.
bool isIntegerKind(ValueKind k)
{
    return k == ValueKind::Int32 || k == ValueKind::Int64 || k == ValueKind::Boolean || k == ValueKind::Empty;
}

// Integer view of an integer-like value (Booleans count 1 and 0, empty counts 0).
std::int64_t intOf(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Int32:
    case ValueKind::Int64:
        return v.intValue();
    case ValueKind::Boolean:
        return v.boolValue() ? 1 : 0;
    default:
        return 0;
    }
}

// An integer result keeps 32 bits when both operands had at most 32 and it fits.
Value intResult(std::int64_t r, const Value& a, const Value& b)
{
    // Either operand being Int64 forces an Int64 result even when it fits: Int64(1) + Int32(1)
    // gives Int64(2). Int32 max + 1 = 2147483648 no longer fits, so it also becomes Int64.
    const bool narrow = a.kind() != ValueKind::Int64 && b.kind() != ValueKind::Int64;
    if (narrow && r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Value::fromInt32(std::int32_t(r));
    return Value::fromInt64(r);
}

} // namespace

namespace {

// Used by the formatted-number branches of valueEquals and valueCompare, with sameFormatted's
// relative tolerance of 1e-12.
bool formattedEqual(double x, double y)
{
    return sameFormatted(x, y);
}

// The number a value has once converted to a formatted number (a text is read as an
// author's number); the same as ToFormattedNumber(v).formattedNumber() without the text.
double formattedRuleNumber(const Value& v)
{
    if (v.isFormatted())
        return v.formattedNumber();
    if (v.isText())
        return ParseNumberText(v.textValue());
    return v.toDouble();
}

// equal comes from a tolerance test, so two close but unequal doubles order as 0; when equal is
// false, anything not below y gives 1.
int orderDoubles(double x, double y, bool equal)
{
    if (equal)
        return 0;
    return x < y ? -1 : 1;
}

int orderTexts(const QString& a, const QString& b)
{
    // Case-sensitive comparison, folded to -1, 0 or 1 because QString::compare may return any
    // negative or positive int.
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Arithmetic of two plain doubles.
Value doubleArith(ValueOp op, double x, double y)
{
    switch (op) {
    case ValueOp::Add:
        return Value::fromDouble(fp::add(x, y));
    case ValueOp::Subtract:
        return Value::fromDouble(fp::sub(x, y));
    case ValueOp::Multiply:
        return Value::fromDouble(fp::mul(x, y));
    case ValueOp::Divide:
        return Value::fromDouble(fp::div(x, y));
    case ValueOp::IntDivide:
        if (y == 0)
            raiseDivByZero();
        return Value::fromInt64(fp::toInt64(std::trunc(fp::div(x, y))));
    case ValueOp::Modulus:
        // Both operands are truncated before the integer remainder, so 7.9 Mod 2.9 is computed as
        // modInt(7, 2).
        return Value::fromInt64(fp::modInt(fp::toInt64(std::trunc(x)), fp::toInt64(std::trunc(y))));
    default:
        invalidOp();
    }
}

Value complexArith(ValueOp op, Complex a, Complex b)
{
    // Every case that reaches the checks below assigns r; the default case raises first.
    Complex r;
    switch (op) {
    case ValueOp::Add:
        r = a + b;
        break;
    case ValueOp::Subtract:
        r = a - b;
        break;
    case ValueOp::Multiply:
        r = a * b;
        break;
    case ValueOp::Divide:
        // Division by 0 is caught before std::complex would produce NaN or infinity: 0/0 raises
        // the invalid-operation error, and any other number over 0 raises the zero-divide error.
        if (b == Complex(0, 0)) {
            if (a == Complex(0, 0))
                raiseInvalidOp();
            raiseZeroDivide();
        }
        r = a / b;
        break;
    default:
        invalidOp();
    }
    // Only results of finite operands are checked, so an infinity passed in may flow through while
    // one created by the arithmetic raises.
    const bool finiteIn = std::isfinite(a.real()) && std::isfinite(a.imag()) && std::isfinite(b.real()) && std::isfinite(b.imag());
    if (finiteIn) {
        // A result with both NaN and infinite parts raises the invalid-operation error, because
        // that test comes first.
        if (std::isnan(r.real()) || std::isnan(r.imag()))
            raiseInvalidOp();
        if (std::isinf(r.real()) || std::isinf(r.imag()))
            raiseOverflow();
    }
    return Value::fromComplex(r);
}

Value pairArith(ValueOp op, const Value& a, const Value& b)
{
    // Only Int32, Int64 and Double count as plain numbers here; Booleans, texts, Empty and
    // formatted numbers fall through to the checks below.
    const bool plainNumber = b.kind() == ValueKind::Int32 || b.kind() == ValueKind::Int64 || b.kind() == ValueKind::Double;
    // Only a pair on the left is scaled, item by item, through valueBinary with the factor widened
    // to a double. (2,3) * 2 becomes (2*2.0, 3*2.0), and each item goes through plainArith to
    // doubleArith, giving Doubles 4 and 6.
    if (op == ValueOp::Multiply && a.isPair() && plainNumber) {
        const Value x = Value::fromDouble(b.toDouble());
        return Value::pair(valueBinary(ValueOp::Multiply, a.pairItem1(), x), valueBinary(ValueOp::Multiply, a.pairItem2(), x));
    }
    // Text + pair appends the pair's text form, so "P" + (1,2) gives "P(1,2)".
    if (op == ValueOp::Add && a.isText() && b.isPair())
        return Value::fromText(a.textValue() + b.toText());
    // Number times pair and pair times formatted number raise a conversion error that names the
    // kinds, not the invalid-operation error.
    if (op == ValueOp::Multiply) {
        const bool numberLeft = a.kind() == ValueKind::Int32 || a.kind() == ValueKind::Int64 || a.kind() == ValueKind::Double
            || a.isFormatted();
        if (numberLeft && b.isPair())
            throw EVariantTypeCast(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                       .arg(Value::kindName(ValueKind::Pair), Value::kindName(a.kind())));
        if (a.isPair() && b.isFormatted())
            throw EVariantTypeCast(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                       .arg(Value::kindName(ValueKind::Formatted), Value::kindName(ValueKind::Pair)));
    }
    // Every other combination involving a pair, such as pair + pair, raises the invalid-operation
    // error.
    invalidOp();
}

Value formattedArith(ValueOp op, double x, double y)
{
    switch (op) {
    case ValueOp::Add:
    case ValueOp::Subtract:
    case ValueOp::Multiply:
    case ValueOp::Divide:
        return doubleArith(op, x, y);
    // IntDivide and Modulus repeat doubleArith's truncating rules, and And and Or raise at the
    // default, so formatted numbers have no bitwise operators.
    case ValueOp::IntDivide:
        if (y == 0)
            raiseDivByZero();
        return Value::fromInt64(fp::toInt64(std::trunc(fp::div(x, y))));
    case ValueOp::Modulus:
        return Value::fromInt64(fp::modInt(fp::toInt64(std::trunc(x)), fp::toInt64(std::trunc(y))));
    default:
        invalidOp();
    }
}

Value plainArith(ValueOp op, const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // And and Or are logical when either side is Boolean and bitwise otherwise: True And 0 gives
    // False, and 6 And 3 gives 2.
    if (op == ValueOp::And || op == ValueOp::Or) {
        if (ka == ValueKind::Boolean || kb == ValueKind::Boolean) {
            const bool x = a.toBool(), y = b.toBool();
            return Value::fromBool(op == ValueOp::And ? (x && y) : (x || y));
        }
        // toInt64 rounds ties to even, so 2.5 Or 0 works on 2. A non-integer operand is replaced
        // by an Int64 zero only for intResult's width test, so any Double or text operand makes
        // the result Int64.
        const std::int64_t x = a.toInt64(), y = b.toInt64();
        return intResult(op == ValueOp::And ? (x & y) : (x | y), isIntegerKind(ka) ? a : Value::fromInt64(0),
                         isIntegerKind(kb) ? b : Value::fromInt64(0));
    }
    if (op == ValueOp::Add) {
        if (ka == ValueKind::Text && (kb == ValueKind::Text || kb == ValueKind::Empty))
            return Value::fromText(a.textValue() + (kb == ValueKind::Text ? b.textValue() : QString()));
        if (ka == ValueKind::Empty && kb == ValueKind::Text)
            return b;
    }
    // Both operands are integer-like here: Empty counts 0 and Booleans count 1 or 0. Overflow is
    // left to the fp integer helpers.
    if (isIntegerKind(ka) && isIntegerKind(kb)) {
        const std::int64_t x = intOf(a), y = intOf(b);
        switch (op) {
        case ValueOp::Add:
            return intResult(fp::addInt(x, y), a, b);
        case ValueOp::Subtract:
            return intResult(fp::subInt(x, y), a, b);
        case ValueOp::Multiply:
            return intResult(fp::mulInt(x, y), a, b);
        // Integer division with / always gives a Double: 7 / 2 gives 3.5.
        case ValueOp::Divide:
            return Value::fromDouble(fp::div(double(x), double(y)));
        case ValueOp::IntDivide:
            return intResult(fp::divInt(x, y), a, b);
        case ValueOp::Modulus:
            return intResult(fp::modInt(x, y), a, b);
        default:
            invalidOp();
        }
    }
    // Mixed kinds, such as Int32 with Double or with a numeric text, are computed as doubles; a
    // text that does not parse raises a conversion error.
    return doubleArith(op, a.toDouble(), b.toDouble());
}

bool plainEquals(const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // Texts compare exactly and case-sensitively, and Empty against a text compares as an empty
    // string.
    if (ka == ValueKind::Text && kb == ValueKind::Text)
        return a.textValue() == b.textValue();
    if ((ka == ValueKind::Empty && kb == ValueKind::Text) || (ka == ValueKind::Text && kb == ValueKind::Empty))
        return a.toText() == b.toText();
    // Booleans against integers fall to the next test, where True equals 1 through intOf.
    if (ka == ValueKind::Boolean && kb == ValueKind::Boolean)
        return a.boolValue() == b.boolValue();
    if (isIntegerKind(ka) && isIntegerKind(kb))
        return intOf(a) == intOf(b);
    // All other kinds compare as doubles within sameDouble's relative tolerance of 1e-8, so the
    // text "1.0" equals the integer 1.
    return sameDouble(a.toDouble(), b.toDouble());
}

int plainCompare(const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // Text order applies when both sides are text or Empty and at least one is text. Empty against
    // Empty falls to the integer test and orders as 0.
    if ((ka == ValueKind::Text || ka == ValueKind::Empty) && (kb == ValueKind::Text || kb == ValueKind::Empty)
        && (ka == ValueKind::Text || kb == ValueKind::Text))
        return orderTexts(a.toText(), b.toText());
    if (isIntegerKind(ka) && isIntegerKind(kb)) {
        const std::int64_t x = intOf(a), y = intOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.toDouble(), y = b.toDouble();
    // Doubles within sameDouble's tolerance order as equal.
    return orderDoubles(x, y, sameDouble(x, y));
}

QString complexText(Complex c)
{
    // The imaginary part is always shown with its i, and a zero real part is left out: 0+2i gives
    // "2i".
    const QString im = numtext::formatGeneral(c.imag()) + u'i';
    if (c.real() == 0)
        return im;
    QString re = numtext::formatGeneral(c.real());
    // A negative imaginary part already carries its minus sign, so no plus is added between the
    // parts; negative zero is covered by signbit.
    if (c.imag() < 0 || std::signbit(c.imag()))
        return re + im;
    return re + u'+' + im;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Value

Value Value::fromText(QString x)
{
    // The length is checked before the value is built, so a text that is too long raises and is
    // never stored.
    checkTextLength(x.size());
    Value v;
    v.m_kind = ValueKind::Text;
    v.m_text = std::move(x);
    return v;
}

Value Value::fromArray(ValueArray items)
{
    // The top-level element count is checked first; the weight loop below bounds the nested
    // content.
    checkArraySize(std::int64_t(items.size()));
    // Nested arrays may share their elements, but every walk visits each place: the whole
    // weight is bounded like the size.
    const std::uint64_t maxWeight = maxArrayElements() + 1;
    // Weight starts at 1 for the array itself. An array of three scalars weighs 4, and an element
    // that is itself an array of weight 4 adds 4.
    std::uint64_t weight = 1;
    std::uint64_t units = 0;
    for (const Value& e : items) {
        if (e.m_kind == ValueKind::Array || e.m_kind == ValueKind::Pair) {
            weight += e.weight();
            // Checking inside the loop raises as soon as the running total passes the bound, which
            // keeps the sum far from wrapping. The min keeps the count passed to checkArraySize
            // within int64 range.
            if (weight > maxWeight)
                checkArraySize(std::int64_t(std::min<std::uint64_t>(weight, std::numeric_limits<std::int64_t>::max())));
        } else {
            ++weight;
        }
        // Units count only this array's own elements, because nested arrays added theirs to the
        // live total when they were made.
        units += arrayUnitsOf(e);
    }
    if (weight > maxWeight)
        checkArraySize(std::int64_t(std::min<std::uint64_t>(weight, std::numeric_limits<std::int64_t>::max())));
    // The unit check runs before the Heap exists, so a refused array never changes the live
    // counter.
    checkArrayUnits(units);
    Value v;
    v.m_kind = ValueKind::Array;
    auto heap = std::make_shared<Heap>();
    heap->weight = weight;
    heap->items = std::move(items);
    heap->units = units;
    // Units are added only after every check has passed, and the Heap destructor subtracts the
    // same amount, so the counter balances however many values share the Heap.
    g_liveArrayUnits.fetch_add(units, std::memory_order_relaxed);
    v.m_heap = std::move(heap);
    return v;
}

Value::Heap::~Heap()
{
    // Runs when the last owner of the Heap releases it; pair Heaps keep units at 0, so they change
    // nothing.
    g_liveArrayUnits.fetch_sub(units, std::memory_order_relaxed);
}

Value Value::fromComplex(Complex c)
{
    Value v;
    v.m_kind = ValueKind::Complex;
    v.m_num.c[0] = c.real();
    v.m_num.c[1] = c.imag();
    return v;
}

Value Value::formatted(QString text, double number)
{
    Value v;
    v.m_kind = ValueKind::Formatted;
    // The number and the text are stored separately: toText returns the text and arithmetic uses
    // the number.
    v.m_num.d = number;
    v.m_text = std::move(text);
    return v;
}

Value Value::pair(Value item1, Value item2)
{
    Value v;
    v.m_kind = ValueKind::Pair;
    auto heap = std::make_shared<Heap>();
    heap->items.reserve(2);
    // A pair weighs 1 plus its items' weights. It is not tested against the size bound here; an
    // array holding it adds this weight to its own check.
    heap->weight = 1 + item1.weight() + item2.weight();
    heap->items.push_back(std::move(item1));
    heap->items.push_back(std::move(item2));
    v.m_heap = std::move(heap);
    return v;
}

bool Value::isNumber() const noexcept
{
    return m_kind == ValueKind::Int32 || m_kind == ValueKind::Int64 || m_kind == ValueKind::Double
        || m_kind == ValueKind::Formatted;
}

const ValueArray& Value::noItems()
{
    // Shared empty vector, so arrayItems can return a reference for kinds that are not arrays.
    static const ValueArray none;
    return none;
}

QString Value::kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Empty:
        return QStringLiteral("Empty");
    case ValueKind::Null:
        return QStringLiteral("Null");
    case ValueKind::Int32:
        return QStringLiteral("Integer");
    case ValueKind::Int64:
        return QStringLiteral("Int64");
    case ValueKind::Double:
        return QStringLiteral("Double");
    case ValueKind::Boolean:
        return QStringLiteral("Boolean");
    case ValueKind::Text:
        return QStringLiteral("String");
    case ValueKind::Array:
        return QStringLiteral("Array");
    case ValueKind::Complex:
        return QStringLiteral("Complex");
    case ValueKind::Formatted:
        return QStringLiteral("FormattedNumber");
    case ValueKind::Pair:
        return QStringLiteral("OrderedPair");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

void Value::cannotConvert(ValueKind to) const
{
    throw EVariantTypeCast(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(kindName(m_kind), kindName(to)));
}

double Value::toDouble() const
{
    switch (m_kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Int32:
    case ValueKind::Int64:
        return double(m_num.i);
    case ValueKind::Double:
    case ValueKind::Formatted:
        return m_num.d;
    case ValueKind::Boolean:
        return m_num.b ? 1 : 0;
    case ValueKind::Text:
        if (const auto v = numtext::parseDouble(m_text))
            return *v;
        break;
    // A complex number converts only when its imaginary part is exactly 0: 3+0i gives 3 and 3+1i
    // raises. Null, arrays, pairs and unparsable texts also raise.
    case ValueKind::Complex:
        if (m_num.c[1] == 0)
            return m_num.c[0];
        break;
    default:
        break;
    }
    cannotConvert(ValueKind::Double);
}

std::int64_t Value::toInt64() const
{
    switch (m_kind) {
    case ValueKind::Int32:
    case ValueKind::Int64:
        return m_num.i;
    case ValueKind::Boolean:
        return m_num.b ? 1 : 0;
    case ValueKind::Empty:
        return 0;
    default:
        return fp::roundEven(toDouble());
    }
}

std::int32_t Value::toInt32() const
{
    switch (m_kind) {
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Boolean:
    case ValueKind::Empty:
        return fp::toInt32(toInt64());
    default:
        // Non-integer kinds are rounded with nearbyint, which uses the current rounding mode (ties
        // to even by default), before narrowing.
        return fp::toInt32(std::nearbyint(toDouble()));
    }
}

bool Value::toBool() const
{
    switch (m_kind) {
    case ValueKind::Boolean:
        return m_num.b;
    case ValueKind::Empty:
        return false;
    case ValueKind::Int32:
    case ValueKind::Int64:
        return m_num.i != 0;
    case ValueKind::Double:
    case ValueKind::Formatted:
        return m_num.d != 0;
    case ValueKind::Text:
        // The words true and false are tested before numeric parsing. A numeric text is true when
        // nonzero, and any other text raises.
        if (ascii::equal(m_text, u"true"))
            return true;
        if (ascii::equal(m_text, u"false"))
            return false;
        if (const auto v = numtext::parseDouble(m_text))
            return *v != 0;
        break;
    case ValueKind::Complex:
        if (m_num.c[1] == 0)
            return m_num.c[0] != 0;
        break;
    default:
        break;
    }
    cannotConvert(ValueKind::Boolean);
}

QString Value::toText() const
{
    switch (m_kind) {
    case ValueKind::Empty:
        return QString();
    case ValueKind::Int32:
    case ValueKind::Int64:
        return numtext::formatInt(m_num.i);
    case ValueKind::Double:
        return numtext::formatGeneral(m_num.d);
    case ValueKind::Boolean:
        // Booleans print as True and False, not as numbers.
        return m_num.b ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::Text:
    // A formatted number converts to the text it was written as, not to a new formatting of its
    // number.
    case ValueKind::Formatted:
        return m_text;
    case ValueKind::Complex:
        return complexText(complexValue());
    case ValueKind::Pair:
        // Each item uses its own text form, so nested pairs print nested parentheses, as in
        // "((1,2),3)".
        return u'(' + pairItem1().toText() + u',' + pairItem2().toText() + u')';
    default:
        break;
    }
    cannotConvert(ValueKind::Text);
}

Complex Value::toComplex() const
{
    switch (m_kind) {
    case ValueKind::Complex:
        return complexValue();
    case ValueKind::Empty:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Double:
    case ValueKind::Formatted:
    case ValueKind::Boolean:
    case ValueKind::Text:
        return {toDouble(), 0.0};
    default:
        break;
    }
    cannotConvert(ValueKind::Complex);
}

// ---------------------------------------------------------------------------------------
// Operators

Value valueBinary(ValueOp op, const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // The common case first: numbers of the language are formatted numbers and doubles.
    if ((ka == ValueKind::Double || ka == ValueKind::Formatted) && (kb == ValueKind::Double || kb == ValueKind::Formatted)
        && op <= ValueOp::Divide)
        return doubleArith(op, a.doubleValue(), b.doubleValue());
    // The order of the tests matters: an array raises before Null can spread, so Null + array
    // raises while Null + 1 gives Null.
    if (ka == ValueKind::Array || kb == ValueKind::Array)
        invalidOp();
    if (ka == ValueKind::Null || kb == ValueKind::Null)
        return Value::null();
    // Pairs are tested before complex numbers, so a complex number with a pair goes to pairArith
    // and raises there.
    if (ka == ValueKind::Pair || kb == ValueKind::Pair)
        return pairArith(op, a, b);
    if (ka == ValueKind::Complex || kb == ValueKind::Complex)
        return complexArith(op, a.toComplex(), b.toComplex());
    // The result is a plain Double or Int64, not a formatted number; the right side is read by
    // formattedRuleNumber, so a text is parsed as a number.
    if (ka == ValueKind::Formatted) {
        return formattedArith(op, a.formattedNumber(), formattedRuleNumber(b));
    }
    if (kb == ValueKind::Formatted) {
        // A text on the left appends the formatted text: "x" + formatted "1.50" gives "x1.50". Any
        // other operator raises.
        if (ka == ValueKind::Text) {
            if (op == ValueOp::Add)
                return Value::fromText(a.textValue() + b.formattedText());
            invalidOp();
        }
        return formattedArith(op, formattedRuleNumber(a), b.formattedNumber());
    }
    // Only Empty, integers, Doubles, Booleans and texts reach this point.
    return plainArith(op, a, b);
}

Value valueNegate(const Value& a)
{
    switch (a.kind()) {
    case ValueKind::Empty:
        return Value::fromInt32(0);
    case ValueKind::Null:
        return a;
    case ValueKind::Int32:
        // Int32 negation goes through intResult, so negating Int32 min gives Int64 2147483648
        // instead of wrapping.
        return intResult(-a.intValue(), a, a);
    case ValueKind::Int64:
        // Int64 negation uses fp::subInt(0, x), so its overflow handling is the integer helper's.
        return Value::fromInt64(fp::subInt(0, a.intValue()));
    case ValueKind::Boolean:
        // Negating True gives Int32 -1; negating False gives 0.
        return Value::fromInt32(a.boolValue() ? -1 : 0);
    case ValueKind::Double:
    case ValueKind::Formatted:
        // A formatted number loses its text and becomes a plain Double.
        return Value::fromDouble(-a.doubleValue());
    case ValueKind::Text:
        return Value::fromDouble(-a.toDouble());
    case ValueKind::Complex:
        return Value::fromComplex(-a.complexValue());
    default:
        invalidOp();
    }
}

Value valueNot(const Value& a)
{
    switch (a.kind()) {
    case ValueKind::Boolean:
        return Value::fromBool(!a.boolValue());
    case ValueKind::Null:
        return a;
    case ValueKind::Empty:
        // Not of Empty is the bitwise complement of 0, which is -1.
        return Value::fromInt32(-1);
    case ValueKind::Int32:
        // Not of an Int32 stays Int32: Not 5 gives -6.
        return Value::fromInt32(std::int32_t(~a.intValue()));
    case ValueKind::Int64:
        return Value::fromInt64(~a.intValue());
    case ValueKind::Double:
        // A Double is rounded ties to even and then complemented: Not 2.5 gives ~2, which is -3,
        // as Int64.
        return Value::fromInt64(~a.toInt64());
    case ValueKind::Text:
        // The texts true and false are negated logically. Other texts are parsed, and an
        // unparsable one raises. Formatted numbers, complex numbers, arrays and pairs raise at the
        // default.
        if (ascii::equal(a.textValue(), u"true") || ascii::equal(a.textValue(), u"false"))
            return Value::fromBool(!a.toBool());
        return Value::fromInt64(~a.toInt64());
    default:
        invalidOp();
    }
}

bool valueEquals(const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // Same-kind fast path: Doubles use the 1e-8 tolerance and formatted numbers the 1e-12 one.
    if ((ka == ValueKind::Double || ka == ValueKind::Formatted) && ka == kb) {
        return ka == ValueKind::Double ? sameDouble(a.doubleValue(), b.doubleValue())
                                       : formattedEqual(a.formattedNumber(), b.formattedNumber());
    }
    // An array is never equal to a non-array; this returns false and does not raise. Arrays match
    // only with equal sizes and equal elements, compared recursively by these rules.
    if (ka == ValueKind::Array || kb == ValueKind::Array) {
        if (ka != kb)
            return false;
        const ValueArray &x = a.arrayItems(), &y = b.arrayItems();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!valueEquals(x[i], y[i]))
                return false;
        return true;
    }
    // Null equals only Null, and it is never an error.
    if (ka == ValueKind::Null || kb == ValueKind::Null)
        return ka == kb;
    if (ka == ValueKind::Pair || kb == ValueKind::Pair) {
        // A text side splits at its first comma into text items that compare by the plain rules,
        // so (1,2) equals "1,2". Any other kind raises a conversion error.
        const Value p = ToOrderedPair(a), q = ToOrderedPair(b);
        return valueEquals(p.pairItem1(), q.pairItem1()) && valueEquals(p.pairItem2(), q.pairItem2());
    }
    if (ka == ValueKind::Complex || kb == ValueKind::Complex) {
        // A real operand becomes complex with a zero imaginary part, and the two are compared by
        // the modulus of their difference.
        return sameComplex(a.toComplex(), b.toComplex());
    }
    if (ka == ValueKind::Formatted || kb == ValueKind::Formatted) {
        // Only a text on the left is compared with the formatted text, exactly. Otherwise both
        // sides become numbers through formattedRuleNumber.
        if (ka == ValueKind::Text)
            return a.textValue() == b.formattedText();
        return formattedEqual(formattedRuleNumber(a), formattedRuleNumber(b));
    }
    return plainEquals(a, b);
}

int valueCompare(const Value& a, const Value& b)
{
    const ValueKind ka = a.kind(), kb = b.kind();
    // Converting first makes a text without a comma, or a non-text kind, raise its own conversion
    // error. When both sides convert, the test below still raises, because pairs have no order.
    if ((ka == ValueKind::Pair || kb == ValueKind::Pair) && ka != ValueKind::Array && kb != ValueKind::Array) {
        // Both sides must become pairs first (a text splits at its comma, any other kind
        // cannot); pairs themselves have no order.
        ToOrderedPair(a);
        ToOrderedPair(b);
    }
    if (ka == ValueKind::Array || kb == ValueKind::Array || ka == ValueKind::Pair || kb == ValueKind::Pair
        || ka == ValueKind::Complex || kb == ValueKind::Complex)
        invalidOp();
    // Null orders before every other kind, and Null against Null gives 0.
    if (ka == ValueKind::Null || kb == ValueKind::Null) {
        if (ka == kb)
            return 0;
        return ka == ValueKind::Null ? -1 : 1;
    }
    if (ka == ValueKind::Formatted || kb == ValueKind::Formatted) {
        // A text on the left is ordered as text against the formatted text; other mixes are
        // ordered by number, within the 1e-12 tolerance.
        if (ka == ValueKind::Text)
            return orderTexts(a.textValue(), b.formattedText());
        const double x = formattedRuleNumber(a), y = formattedRuleNumber(b);
        return orderDoubles(x, y, formattedEqual(x, y));
    }
    return plainCompare(a, b);
}

// A square is written as a product, as realPower does.
static double powerOf(double base, double exponent)
{
    // An exponent of exactly 2 is computed as a product, matching realPower.
    return exponent == 2 ? fp::mul(base, base) : fp::pow(base, exponent);
}

Value valuePower(const Value& base, const Value& exponent)
{
    if (base.isArray() || exponent.isArray() || base.isPair() || exponent.isPair())
        invalidOp();
    const Complex b = base.toComplex(), w = exponent.toComplex();
    // A base whose modulus is within 1e-9 of zero gives Int32 1 when the exponent is also near
    // zero, and 0 otherwise, including for negative exponents.
    if (std::abs(b) <= 1e-9)
        return Value::fromInt32(std::abs(w) <= 1e-9 ? 1 : 0);
    const bool realBase = std::fabs(b.imag()) <= 1e-9, realExp = std::fabs(w.imag()) <= 1e-9;
    if (realBase && realExp) {
        const double br = b.real(), wr = w.real();
        if (br > 0)
            return Value::fromDouble(powerOf(br, wr));
        const double rounded = std::nearbyint(wr);
        // The exponent counts as whole within an absolute 1e-9 or a relative 1e-9, whichever is
        // larger, so 3.0000000001 counts as 3.
        const bool whole = std::fabs(wr - rounded) <= std::max(1e-9, 1e-9 * std::fabs(wr));
        // A negative base with a whole exponent stays real: (-2)^3 gives -8.
        if (br < 0 && whole)
            return Value::fromDouble(powerOf(br, rounded));
        // Only bases at or below -1e-8 with a finite exponent try a real root; bases between -1e-8
        // and -1e-9 go straight to the complex path.
        if (br <= -1e-8 && std::isfinite(wr)) {
            // Real root of a negative base: the exponent as a continued fraction p/q.
            const double aw = std::fabs(wr);
            // h1/k1 is the running convergent of the exponent's continued fraction. For 1/3, the
            // whole part is 0, r is 0.333..., 1/r is 3, the remainder is about 0, and the
            // convergent is h = 3*0+1 = 1 over k = 3*1+0 = 3.
            double r = aw - std::floor(aw);
            double h1 = std::floor(aw), h2 = 1, k1 = 1, k2 = 0;
            bool stopped = r < 1e-8;
            // At most 10 terms are tried; if the remainder never falls below 1e-8, no real root is
            // taken and the complex path is used.
            for (int k = 1; k <= 10 && !stopped; ++k) {
                const double inv = 1.0 / r;
                const double ak = std::floor(inv);
                r = inv - ak;
                const double h = ak * h1 + h2, q = ak * k1 + k2;
                h2 = h1;
                h1 = h;
                k2 = k1;
                k1 = q;
                stopped = r < 1e-8;
            }
            // Only an odd denominator gives a real root: (-8)^(1/3) = -(8^(1/3)) = -2. An even
            // one, as in (-4)^0.5, falls to the complex result, about 2i.
            if (stopped && std::fmod(k1, 2.0) == 1.0) {
                // The exponent's sign goes back onto the numerator, so (-8)^(-1/3) is (-2)^-1 =
                // -0.5.
                const double p = wr < 0 ? -h1 : h1;
                const double root = -fp::pow(std::fabs(br), 1.0 / k1);
                return Value::fromDouble(fp::pow(root, p));
            }
        }
    }
    // The principal complex power is exp(w * log b); b cannot be zero here because of the earlier
    // test. Overflow is checked after both the product and the exponential.
    const Complex lb = std::log(b);
    const Complex e = w * lb;
    if (!std::isfinite(e.real()) || !std::isfinite(e.imag()))
        raiseOverflow();
    const Complex r = std::exp(e);
    if (!std::isfinite(r.real()) || !std::isfinite(r.imag()))
        raiseOverflow();
    return Value::fromComplex(r);
}

Value simplifyComplex(Complex c)
{
    // The imaginary part is negligible within an absolute 1e-9 or 1e-9 of the real part's size,
    // whichever is larger: 2+1e-12i gives the Double 2.
    if (std::fabs(c.imag()) <= std::max(1e-9, 1e-9 * std::fabs(c.real())))
        return Value::fromDouble(c.real());
    return Value::fromComplex(c);
}


// ---------------------------------------------------------------------------------------
// Value functions

Value MakeFormattedNumber(const QString& text, double number)
{
    return Value::formatted(text, number);
}

Value MakeFormattedInteger(std::int32_t number, const QString& text)
{
    // The integer is stored as the double number beside its text.
    return Value::formatted(text, number);
}

Value MakeOrderedPair(const Value& item1, const Value& item2)
{
    return Value::pair(item1, item2);
}

Value ToOrderedPair(const Value& v)
{
    if (v.isPair())
        return v;
    if (v.isText()) {
        const QString& t = v.textValue();
        // The text splits at its first comma, so "1,2,3" gives the items "1" and "2,3"; both items
        // stay texts.
        const qsizetype comma = t.indexOf(u',');
        if (comma < 0)
            throw Exception(QStringLiteral("Can not convert %1 to an ordered pair").arg(t));
        return Value::pair(Value::fromText(t.left(comma)), Value::fromText(t.mid(comma + 1)));
    }
    throw EVariantTypeCast(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(Value::kindName(v.kind()), Value::kindName(ValueKind::Pair)));
}

Value PairItem1(const Value& v)
{
    return ToOrderedPair(v).pairItem1();
}

Value PairItem2(const Value& v)
{
    return ToOrderedPair(v).pairItem2();
}

Value ToFormattedNumber(const Value& v)
{
    if (v.isFormatted())
        return v;
    if (v.isText())
        return Value::formatted(v.textValue(), ParseNumberText(v.textValue()));
    const double x = v.toDouble();
    return Value::formatted(numtext::formatGeneral(x), x);
}

bool IsStringValue(const Value& v)
{
    // An array counts as a string value only when every element does, recursively; an empty array
    // counts as one.
    if (v.isArray()) {
        for (const Value& e : v.arrayItems())
            if (!IsStringValue(e))
                return false;
        return true;
    }
    return v.isText();
}

Value UpperCaseValue(const Value& v)
{
    if (v.isArray()) {
        ValueArray out;
        out.reserve(v.arraySize());
        for (const Value& e : v.arrayItems())
            out.push_back(UpperCaseValue(e));
        return Value::fromArray(std::move(out));
    }
    // Non-text values are upper-cased through their text form. When the conversion or the length
    // check raises an Exception, the value is returned unchanged.
    try {
        return Value::fromText(ascii::toUpper(v.toText()));
    } catch (const Exception&) {
        return v;
    }
}

Value EscapeMarkupValue(const Value& v)
{
    if (v.isArray()) {
        ValueArray out;
        out.reserve(v.arraySize());
        for (const Value& e : v.arrayItems())
            out.push_back(EscapeMarkupValue(e));
        return Value::fromArray(std::move(out));
    }
    // Only texts are escaped; numbers and every other non-array kind pass through unchanged.
    if (v.isText())
        return Value::fromText(EscapeMarkupText(v.textValue()));
    return v;
}

bool IsSingleElementArray(const Value& v)
{
    return v.isArray() && v.arraySize() == 1;
}

std::size_t maxArrayElements()
{
    return g_maxArrayElements.load(std::memory_order_relaxed);
}

void setMaxArrayElements(std::size_t n)
{
    g_maxArrayElements.store(n, std::memory_order_relaxed);
}

std::uint64_t maxLiveArrayUnits()
{
    return g_maxLiveArrayUnits.load(std::memory_order_relaxed);
}

void setMaxLiveArrayUnits(std::uint64_t n)
{
    g_maxLiveArrayUnits.store(n, std::memory_order_relaxed);
}

std::uint64_t liveArrayUnits()
{
    return g_liveArrayUnits.load(std::memory_order_relaxed);
}

void checkTextLength(qsizetype n)
{
    // The bound is counted in QString code units.
    if (n > MaxTextLength)
        throw Exception(QStringLiteral("Text of %1 characters is too long (at most %2)")
                            .arg(numtext::formatInt(std::int64_t(n)), numtext::formatInt(std::int64_t(MaxTextLength))));
}

void checkArrayUnits(std::uint64_t units)
{
    const std::uint64_t live = liveArrayUnits();
    // units is checked against the bound first, so max - units cannot wrap. With the default
    // 4,000,000, a live count of 3,999,990 and a new array of 20 units raises.
    if (units > maxLiveArrayUnits() || live > maxLiveArrayUnits() - units)
        throw EVariantArrayError(QStringLiteral("Values are too large: their arrays would hold more than %1 elements")
                                     .arg(numtext::formatInt(std::int64_t(maxLiveArrayUnits()))));
}

void checkArraySize(std::int64_t n)
{
    // A negative count gets the generic array-creation error instead of the size message.
    if (n < 0)
        throw EVariantArrayError(QStringLiteral("Error creating variant or safe array"));
    if (std::uint64_t(n) > maxArrayElements())
        throw EVariantArrayError(QStringLiteral("Array of %1 elements is too large (at most %2)")
                                     .arg(numtext::formatInt(n), numtext::formatInt(std::int64_t(maxArrayElements()))));
}

} // namespace rir
