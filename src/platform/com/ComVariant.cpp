/*
 * Implements the COM helper layer in portable code: interface identifiers and their text forms,
 * length-prefixed BSTR strings on malloc, and the VARIANT lifecycle of init, clear, copy and type
 * change. A variant that owns a BSTR or an interface pointer must be set up with VariantInit or a
 * variantOf helper and released with VariantClear. VariantCopy and VariantChangeType duplicate
 * strings and AddRef interfaces, so source and destination are cleared separately. A type change
 * first reads the source once through plainOf into a plain number, text or boolean, and then
 * builds the target from that, so a source passed by reference converts like its referent.
 */
#include "platform/com/Com.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace rir::com {

const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistPropertyBag = {0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IObjectSafety = {0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnectionPoints = {0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// Casting to unsigned prints failure codes, which are negative as HRESULT, as eight zero-padded
// upper-case hex digits with no minus sign, for example 0x80004005.
QString hresultText(HRESULT h)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(std::uint32_t(h), 8, 16, QChar(u'0')).toUpper();
}

// Compares field by field, with memcmp only over the eight Data4 bytes, so any bytes between
// members play no part.
bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3
        && std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Gives the braced 8-4-4-4-12 form in upper-case hex; the dash inside Data4 falls after its second
// byte.
QString guidText(const GUID& g)
{
    auto hex = [](unsigned v, int width) { return QStringLiteral("%1").arg(v, width, 16, QChar(u'0')).toUpper(); };
    QString s = u'{' + hex(g.Data1, 8) + u'-' + hex(g.Data2, 4) + u'-' + hex(g.Data3, 4) + u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += u'-';
        s += hex(g.Data4[i], 2);
    }
    return s + u'}';
}

// ---- strings ----

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length)
{
    // Rejects lengths whose byte count, or the whole block with its 4-byte prefix and terminator,
    // would not fit in 32 bits; the limit is (4294967295 - 8) / 2 = 2147483643 characters. A null
    // return means this refusal as well as a failed malloc.
    if (length > (std::numeric_limits<std::uint32_t>::max() - 8) / 2)
        return nullptr;
    // Block layout: a 32-bit byte count, then length UTF-16 units, then one zero unit. The
    // returned pointer skips the count, and SysFreeString and SysStringLen step back the same four
    // bytes, so only pointers made here may be passed to them.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + (size_t(length) + 1) * 2));
    if (!block)
        return nullptr;
    const std::uint32_t bytes = length * 2;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* s = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
    // A null text gives a zero-filled string of the requested length.
    if (text)
        std::memcpy(s, text, size_t(length) * 2);
    else
        std::memset(s, 0, size_t(length) * 2);
    // The terminator is not part of the stored byte count; for length 3 the prefix holds 6.
    s[length] = 0;
    return s;
}

// Counts units up to the first zero, so the result holds no embedded zero; a null text gives null,
// not an empty string.
BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    std::uint32_t n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s)
{
    // The malloc block starts at the prefix, four bytes before the string pointer; null is
    // ignored.
    if (s)
        std::free(reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t));
}

// The length comes from the prefix, not from scanning, so embedded zero units are counted; a null
// string has length 0.
std::uint32_t SysStringLen(BSTR s)
{
    if (!s)
        return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t), sizeof bytes);
    return bytes / 2;
}

// Copies the UTF-16 units one for one; the caller owns the result and frees it with SysFreeString.
BSTR toBstr(const QString& text)
{
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), std::uint32_t(text.size()));
}

// Stops at the first zero unit instead of using SysStringLen, so plain zero-terminated OLECHAR
// text works too, but anything after an embedded zero is dropped.
QString fromBstr(const OLECHAR* s)
{
    if (!s)
        return QString();
    qsizetype n = 0;
    while (s[n])
        ++n;
    return QString(reinterpret_cast<const QChar*>(s), n);
}

// ---- variants ----

void VariantInit(VARIANT* v)
{
    // Zeroing the whole union leaves every pointer member null, which VariantClear relies on when
    // a caller later sets vt by hand.
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    // A by-reference variant only points at storage it does not own, so nothing is freed for it;
    // only a direct BSTR, dispatch or unknown value is released.
    if (!(v->vt & VT_BYREF)) {
        switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (v->punkVal)
                v->punkVal->Release();
            break;
        default:
            break;
        }
    }
    // Every path ends at VT_EMPTY with zeroed storage, so a second clear finds nothing to free.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_POINTER;
    // Without this, clearing dest below would free the very string, or release the very interface,
    // about to be copied.
    if (dest == src)
        return S_OK;
    // The copy is built in a local, so when allocation fails dest keeps its old value; a
    // by-reference variant copies only its pointer.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt == VT_BSTR && src->bstrVal) {
            // Uses the stored length, so embedded zeros survive the copy; a null BSTR stays null.
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
            // The new holder takes its own reference, balanced by the Release in a later
            // VariantClear of dest.
            src->punkVal->AddRef();
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

// A plain value read from a variant (through one reference).
struct Plain {
    // Other is the default, and covers null references, a direct VT_VARIANT and every type plainOf
    // does not list.
    enum Kind { Empty, Null, Number, Text, Bool, Other } kind = Other;
    double number = 0;
    QString text;
    bool boolean = false;
};

Plain plainOf(const VARIANT* v)
{
    Plain p;
    // The VT_BYREF bit is split off so that each case serves both the direct value and the
    // pointed-to one.
    const VARTYPE base = VARTYPE(v->vt & ~VT_BYREF);
    const bool ref = (v->vt & VT_BYREF) != 0;
    // A reference holding a null pointer reads as Other instead of being followed.
    if (ref && !v->byref)
        return p;
    switch (base) {
    case VT_EMPTY:
        p.kind = Plain::Empty;
        break;
    case VT_NULL:
        p.kind = Plain::Null;
        break;
    case VT_I2:
        p.kind = Plain::Number;
        p.number = ref ? *v->piVal : v->iVal;
        break;
    case VT_I4:
        p.kind = Plain::Number;
        p.number = ref ? *v->plVal : v->lVal;
        break;
    case VT_R8:
        p.kind = Plain::Number;
        p.number = ref ? *v->pdblVal : v->dblVal;
        break;
    case VT_BSTR:
        p.kind = Plain::Text;
        p.text = fromBstr(ref ? *v->pbstrVal : v->bstrVal);
        break;
    case VT_BOOL:
        p.kind = Plain::Bool;
        p.boolean = (ref ? *v->pboolVal : v->boolVal) != 0;
        break;
    case VT_VARIANT:
        // The referenced VARIANT is read in turn, and may follow its own reference.
        if (ref)
            return plainOf(v->pvarVal);
        break;
    default:
        break;
    }
    return p;
}

// A number in text with the US rules: blanks around, "," grouping before the point allowed.
std::optional<double> numberOfText(const QString& text)
{
    // Example: " 1,234,567.5 " trims to "1,234,567.5", the part before the point splits into 1,
    // 234 and 567, and the join gives "1234567.5". "12,34" fails because its second group has two
    // digits; the first group's length is not checked.
    QString t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    const qsizetype intEnd = point < 0 ? t.size() : point;
    if (t.left(intEnd).contains(u',')) {
        // Groups of three digits after the first group.
        const QStringList groups = t.left(intEnd).split(u',');
        for (qsizetype i = 1; i < groups.size(); ++i)
            if (groups[i].size() != 3)
                return std::nullopt;
        t = groups.join(QString()) + t.mid(intEnd);
    }
    // Any comma still left lies after the point and fails, as does blank input.
    if (t.contains(u',') || t.isEmpty())
        return std::nullopt;
    return numtext::parseDouble(t);
}

// Rounds half to even, as conversions of numbers to integers do.
double roundHalfEven(double x)
{
    // nearbyint follows the current floating-point rounding mode; in the default mode 2.5 gives 2,
    // 3.5 gives 4 and -2.5 gives -2.
    const double r = std::nearbyint(x);
    return r;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt)
{
    if (!dest || !src)
        return E_POINTER;
    // Same type and not by reference: a deep copy through a local, so a failed copy leaves dest
    // unchanged.
    if (src->vt == vt && !(vt & VT_BYREF)) {
        if (dest == src)
            return S_OK;
        VARIANT copy;
        VariantInit(&copy);
        const HRESULT h = VariantCopy(&copy, src);
        if (failed(h))
            return h;
        VariantClear(dest);
        *dest = copy;
        return S_OK;
    }
    // The source value is captured before dest is touched, so an in-place change (dest == src)
    // still sees the original.
    const Plain p = plainOf(src);
    VARIANT out;
    VariantInit(&out);
    HRESULT result = S_OK;
    // Empty counts as 0 and True as -1; Null and objects have no number. Text goes through
    // numberOfText, so "1,000" gives 1000.
    auto toNumber = [&](double& n) -> bool {
        switch (p.kind) {
        case Plain::Empty:
            n = 0;
            return true;
        case Plain::Number:
            n = p.number;
            return true;
        case Plain::Bool:
            n = p.boolean ? -1 : 0;
            return true;
        case Plain::Text: {
            const auto v = numberOfText(p.text);
            if (!v)
                return false;
            n = *v;
            return true;
        }
        default:
            return false;
        }
    };
    double n = 0;
    switch (vt) {
    case VT_I2:
    case VT_I4: {
        if (!toNumber(n)) {
            result = DISP_E_TYPEMISMATCH;
            break;
        }
        // Rounds first, then checks the range. For VT_I2, 32767.4 gives 32767, but 32767.5 rounds
        // to 32768 and overflows. A NaN fails both comparisons and also lands on DISP_E_OVERFLOW.
        const double r = roundHalfEven(n);
        const double lo = vt == VT_I2 ? -32768.0 : -2147483648.0;
        const double hi = vt == VT_I2 ? 32767.0 : 2147483647.0;
        if (!(r >= lo && r <= hi)) {
            result = DISP_E_OVERFLOW;
            break;
        }
        out.vt = vt;
        if (vt == VT_I2)
            out.iVal = std::int16_t(r);
        else
            out.lVal = std::int32_t(r);
        break;
    }
    case VT_R8:
        // Infinite or NaN values are refused as a type mismatch, not as an overflow.
        if (!toNumber(n) || !std::isfinite(n)) {
            result = DISP_E_TYPEMISMATCH;
            break;
        }
        out.vt = VT_R8;
        out.dblVal = n;
        break;
    case VT_BOOL: {
        bool b = false;
        // "true" and "false" match ignoring ASCII case and surrounding blanks. Other text must
        // read as a number, with nonzero meaning true, so "2" is true and "yes" fails; Empty gives
        // false.
        if (p.kind == Plain::Bool)
            b = p.boolean;
        else if (p.kind == Plain::Text && ascii::equal(p.text.trimmed(), u"true"))
            b = true;
        else if (p.kind == Plain::Text && ascii::equal(p.text.trimmed(), u"false"))
            b = false;
        else if (toNumber(n))
            b = n != 0;
        else {
            result = DISP_E_TYPEMISMATCH;
            break;
        }
        out.vt = VT_BOOL;
        out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case VT_BSTR: {
        QString text;
        // Empty becomes an empty string and Null fails; numbers use numtext::formatShortest.
        switch (p.kind) {
        case Plain::Empty:
            break;
        case Plain::Text:
            text = p.text;
            break;
        case Plain::Bool:
            text = p.boolean ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case Plain::Number:
            text = numtext::formatShortest(p.number);
            break;
        default:
            result = DISP_E_TYPEMISMATCH;
            break;
        }
        if (result != S_OK)
            break;
        out.vt = VT_BSTR;
        out.bstrVal = toBstr(text);
        if (!out.bstrVal)
            result = E_OUTOFMEMORY;
        break;
    }
    default:
        result = DISP_E_TYPEMISMATCH;
        break;
    }
    // When dest and src differ, dest is cleared even on failure and ends as VT_EMPTY. In place, a
    // failure leaves the source untouched, and on success clearing it loses nothing because p and
    // out already hold the value.
    if (dest != src || succeeded(result))
        VariantClear(dest);
    if (succeeded(result))
        *dest = out;
    return result;
}

// The caller owns the BSTR inside and must VariantClear the result; if allocation fails, the
// variant is VT_BSTR with a null string.
VARIANT variantOf(const QString& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = toBstr(text);
    return v;
}

VARIANT variantOf(std::int32_t value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT variantOfBool(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Display text that never fails: the parenthesised markers stand for Empty, Null, and anything
// without a plain value, null references included.
QString variantText(const VARIANT& v)
{
    const Plain p = plainOf(&v);
    switch (p.kind) {
    case Plain::Empty:
        return QStringLiteral("(empty)");
    case Plain::Null:
        return QStringLiteral("(null)");
    case Plain::Number:
        return numtext::formatShortest(p.number);
    case Plain::Text:
        return p.text;
    case Plain::Bool:
        return p.boolean ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QStringLiteral("(object)");
    }
}

// Only the three strings are freed before zeroing, so every other field is just reset; a null
// pointer does nothing.
void clearExcepInfo(EXCEPINFO* e)
{
    if (!e)
        return;
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    std::memset(e, 0, sizeof *e);
}

} // namespace rir::com
