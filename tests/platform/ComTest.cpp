// The component model's strings, variants and conversions, the property bag, and the readers
// of page parameters (Name=Value arguments, an HTML page's <object> params, console lines).
#include <gtest/gtest.h>

#include "platform/com/CallLine.h"
#include "platform/com/Com.h"
#include "platform/com/PropertyBag.h"

#include <QLocale>

#include <clocale>

using namespace rir::com;

namespace {

// A variant that clears itself.
struct Var {
    // Var(const VARIANT&) copies the struct bitwise and takes ownership of its contents, so the
    // source must not be cleared as well.
    VARIANT v;
    Var() { VariantInit(&v); }
    explicit Var(const VARIANT& x) : v(x) {}
    ~Var() { VariantClear(&v); }
};

// Builds an owned BSTR variant from UTF-8 text.
Var text(const char* s) { return Var(variantOf(QString::fromUtf8(s))); }

} // namespace

TEST(ComStrings, KeepTheirLengthEmbeddedZerosAndNull)
{
    // The embedded zero must survive: length 4, with a terminator still written after the last
    // character.
    const QString s = QString::fromUtf16(u"a\0b\u00e9", 4);
    BSTR b = toBstr(s);
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(b), SysStringLen(b)), s);
    SysFreeString(b);
    // A null BSTR reads as length 0 and an empty QString, and freeing it does nothing.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(fromBstr(nullptr), QString());
    SysFreeString(nullptr);
    // A length this close to the 32-bit limit cannot be allocated and must yield null rather than
    // a short buffer.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFF0u), nullptr);
}

TEST(ComVariants, ConvertWithTheFixedUsRules)
{
    struct Row {
        VARIANT from;
        VARTYPE to;
        HRESULT result;
        QString text; // the converted value as variantText shows it
    };
    // A process locale with a decimal comma must change nothing.
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* oldC = std::setlocale(LC_ALL, nullptr);
    // The text setlocale returns may be overwritten by the next call, so it is copied.
    const std::string savedC = oldC ? oldC : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    VARIANT r8;
    VariantInit(&r8);
    r8.vt = VT_R8;
    r8.dblVal = 2.5;
    VARIANT big;
    VariantInit(&big);
    big.vt = VT_R8;
    big.dblVal = 3e10;
    // Examples: " 1,234.5 " reads with its spaces and group separator, while "1,5" is refused
    // because a comma is never the decimal point; 2.5 and 3.5 round half to even (2 and 4); true
    // becomes -1 as a number; a zeroed VARIANT{} is VT_EMPTY and gives empty text or 0.
    const Row rows[] = {
        {variantOf(QStringLiteral("1.5")), VT_R8, S_OK, QStringLiteral("1.5")},
        {variantOf(QStringLiteral(" 1,234.5 ")), VT_R8, S_OK, QStringLiteral("1234.5")},
        {variantOf(QStringLiteral("1,5")), VT_R8, DISP_E_TYPEMISMATCH, QString()},
        {variantOf(QStringLiteral("12,34")), VT_I4, DISP_E_TYPEMISMATCH, QString()},
        {variantOf(QStringLiteral("-42")), VT_I4, S_OK, QStringLiteral("-42")},
        {variantOf(QStringLiteral("2.5")), VT_I4, S_OK, QStringLiteral("2")}, // half to even
        {variantOf(QStringLiteral("3.5")), VT_I4, S_OK, QStringLiteral("4")},
        {variantOf(QStringLiteral("99999999999")), VT_I4, DISP_E_OVERFLOW, QString()},
        {variantOf(QStringLiteral("40000")), VT_I2, DISP_E_OVERFLOW, QString()},
        {variantOf(QStringLiteral("abc")), VT_I4, DISP_E_TYPEMISMATCH, QString()},
        {variantOf(QStringLiteral("")), VT_I4, DISP_E_TYPEMISMATCH, QString()},
        {variantOf(QStringLiteral("TRUE")), VT_BOOL, S_OK, QStringLiteral("True")},
        {variantOf(QStringLiteral(" false")), VT_BOOL, S_OK, QStringLiteral("False")},
        {variantOf(QStringLiteral("-1")), VT_BOOL, S_OK, QStringLiteral("True")},
        {variantOf(QStringLiteral("0")), VT_BOOL, S_OK, QStringLiteral("False")},
        {variantOf(QStringLiteral("maybe")), VT_BOOL, DISP_E_TYPEMISMATCH, QString()},
        {variantOfBool(true), VT_I4, S_OK, QStringLiteral("-1")},
        {variantOfBool(true), VT_BSTR, S_OK, QStringLiteral("True")},
        {variantOf(7), VT_BSTR, S_OK, QStringLiteral("7")},
        {r8, VT_BSTR, S_OK, QStringLiteral("2.5")},
        {r8, VT_I4, S_OK, QStringLiteral("2")},
        {big, VT_I4, DISP_E_OVERFLOW, QString()},
        {VARIANT{}, VT_BSTR, S_OK, QString()},
        {VARIANT{}, VT_I4, S_OK, QStringLiteral("0")},
    };
    for (const Row& row : rows) {
        // Each row's variant is handed to a Var, so its string is freed exactly once.
        Var from(row.from);
        Var out;
        EXPECT_EQ(VariantChangeType(&out.v, &from.v, 0, row.to), row.result) << variantText(from.v).toStdString();
        if (row.result == S_OK) {
            EXPECT_EQ(out.v.vt, row.to);
            if (row.to == VT_BSTR)
                EXPECT_EQ(fromBstr(out.v.bstrVal), row.text);
            else
                EXPECT_EQ(variantText(out.v), row.text) << variantText(from.v).toStdString();
        } else {
            // A refused conversion leaves the destination VT_EMPTY.
            EXPECT_EQ(out.v.vt, VT_EMPTY);
        }
    }
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(oldLocale);
}

TEST(ComVariants, ReadThroughReferencesAndConvertInPlace)
{
    // A referenced short is converted to its number, so 65 reads as "65".
    std::int16_t key = 65;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_I2 | VT_BYREF;
    ref.piVal = &key;
    Var out;
    ASSERT_EQ(VariantChangeType(&out.v, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(fromBstr(out.v.bstrVal), QStringLiteral("65"));

    Var inner = text("12");
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_VARIANT | VT_BYREF;
    // outer only points at inner, which keeps ownership and is the only one cleared.
    outer.pvarVal = &inner.v;
    Var n;
    ASSERT_EQ(VariantChangeType(&n.v, &outer, 0, VT_I4), S_OK);
    EXPECT_EQ(n.v.lVal, 12);

    Var kept = text("x");
    // Source and destination may be the same variant; a refused in-place conversion leaves the
    // original string intact.
    ASSERT_EQ(VariantChangeType(&kept.v, &kept.v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(fromBstr(kept.v.bstrVal), QStringLiteral("x"));
    Var refused = text("y");
    EXPECT_EQ(VariantChangeType(&refused.v, &refused.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(fromBstr(refused.v.bstrVal), QStringLiteral("y"));

    Var same = text("-7");
    ASSERT_EQ(VariantChangeType(&same.v, &same.v, 0, VT_I4), S_OK);
    EXPECT_EQ(same.v.vt, VT_I4);
    EXPECT_EQ(same.v.lVal, -7);

    Var copy;
    Var original = text("x");
    ASSERT_EQ(VariantCopy(&copy.v, &original.v), S_OK);
    // VariantCopy copies the string itself, not the pointer.
    EXPECT_NE(copy.v.bstrVal, original.v.bstrVal);
    EXPECT_EQ(fromBstr(copy.v.bstrVal), QStringLiteral("x"));
}

TEST(ComPropertyBag, ReadsNamesWithoutCaseAndConvertsToTheTypeAsked)
{
    PropertyBag* bag = PropertyBag::create({{QStringLiteral("Source"), QStringLiteral("a.xml")},
                                            {QStringLiteral("TimeLimit"), QStringLiteral("90")},
                                            {QStringLiteral("ShowPrint"), QStringLiteral("perhaps")},
                                            {QStringLiteral("SOURCE"), QStringLiteral("b.xml")}});
    // "Source" and "SOURCE" are one name, so four entries give three properties.
    EXPECT_EQ(bag->size(), 3);
    auto read = [&](const char* name, VARTYPE vt, Var& out) {
        BSTR n = toBstr(QString::fromLatin1(name));
        // The vt set before Read is the type asked for; VT_EMPTY takes the stored text as a BSTR.
        out.v.vt = vt;
        const HRESULT h = bag->Read(n, &out.v, nullptr);
        SysFreeString(n);
        return h;
    };
    Var a, b, c, d;
    ASSERT_EQ(read("source", VT_EMPTY, a), S_OK);
    EXPECT_EQ(fromBstr(a.v.bstrVal), QStringLiteral("b.xml")); // the later value wins
    ASSERT_EQ(read("TimeLimit", VT_I4, b), S_OK);
    EXPECT_EQ(b.v.lVal, 90);
    EXPECT_EQ(read("ShowPrint", VT_BOOL, c), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(read("Missing", VT_EMPTY, d), E_INVALIDARG);
    // Four names were read, the missing one among them.
    EXPECT_EQ(bag->readNames().size(), 4);

    ComPtr<IPropertyBag> held;
    ASSERT_EQ(bag->QueryInterface(IID_IPropertyBag, held.putVoid()), S_OK);
    // QueryInterface added a reference, so this Release leaves one, and that one belongs to held.
    EXPECT_EQ(bag->Release(), 1u);
}

TEST(ComPageParams, NameValueArgumentsSplitAtTheFirstEqualsSign)
{
    QStringList rejected;
    // "bare" has no '=' and "=v" has an empty name, so both are rejected; " EventMode " is
    // trimmed, and "Empty=" is kept with a null value.
    const ParamList p = parseNameValueArgs(
        {QStringLiteral("Source=a.xml?x=1"), QStringLiteral(" EventMode =true"), QStringLiteral("bare"),
         QStringLiteral("=v"), QStringLiteral("Empty=")},
        &rejected);
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0], qMakePair(QStringLiteral("Source"), QStringLiteral("a.xml?x=1")));
    EXPECT_EQ(p[1], qMakePair(QStringLiteral("EventMode"), QStringLiteral("true")));
    EXPECT_EQ(p[2], qMakePair(QStringLiteral("Empty"), QString()));
    EXPECT_EQ(rejected, (QStringList{QStringLiteral("bare"), QStringLiteral("=v")}));
}

TEST(ComPageParams, ObjectParamsOfAPage)
{
    struct Row {
        const char* html;
        ParamList expected;
    };
    // Entities are decoded, but an unknown one (&bogus;) and &#0; stay as written; a commented-out
    // param, one without a name and one with an empty name are dropped, as are params outside an
    // <object>; a repeated attribute keeps its last value; names that differ only in case are kept
    // apart.
    const Row rows[] = {
        {"<html><body><OBJECT id=q classid='x'>\n"
         "  <PARAM NAME=\"Source\" VALUE=\"ex/a.xml?a=1&amp;b=2\">\n"
         "  <param name='BannerTitle' value='Caf&#233; &#x41; &quot;q&quot; &bogus; &#0;'/>\n"
         "  <param name=EventMode value=true>\n"
         "  <!-- <param name=\"Hidden\" value=\"1\"> -->\n"
         "  <param value=\"no name\"><param name=\"\" value=\"x\">\n"
         "</object><param name=\"After\" value=\"1\"></body></html>",
         {{QStringLiteral("Source"), QStringLiteral("ex/a.xml?a=1&b=2")},
          {QStringLiteral("BannerTitle"), QStringLiteral("Caf\u00e9 A \"q\" &bogus; &#0;")},
          {QStringLiteral("EventMode"), QStringLiteral("true")}}},
        {"<param name=\"Outside\" value=\"1\"><p>no object</p>", {}},
        {"<object><param name=\"Source\" value=\"unterminated", {}},
        {"<object><param name=\"A\" value=\"1\"><param name=\"a\" value=\"2\" value=\"3\">",
         {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("3")}}},
        {"", {}},
        {"<<<>>><object", {}},
        // HTML's named characters beyond XML's five, as HTML spells them; a name HTML 4 does
        // not know, or written in another case, is kept as written.
        {"<object><param name=\"BannerTitle\" value=\"Caf&eacute;&nbsp;&Eacute;t&eacute; &mdash; 5&euro; &alpha;&le;"
         "&Omega; &thetasym; &EACUTE; &NewLine; &eacute\">",
         {{QStringLiteral("BannerTitle"), QStringLiteral("Caf\u00e9\u00a0\u00c9t\u00e9 \u2014 5\u20ac \u03b1\u2264\u03a9 "
                                                         "\u03d1 &EACUTE; &NewLine; &eacute")}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseObjectParams(QString::fromUtf8(row.html)), row.expected) << row.html;
    // Whether the page has an <object> at all.
    for (const auto& [html, has] : {std::pair{"<p>no object</p>", false}, std::pair{"<object></object>", true},
                                    std::pair{"<!-- <object> -->", false}}) {
        // found starts as the opposite of the expected value, so the check proves
        // parseObjectParams wrote it.
        bool found = !has;
        parseObjectParams(QString::fromUtf8(html), &found);
        EXPECT_EQ(found, has) << html;
    }
}

TEST(ComCallLine, ReadsCallsReadsAndWrites)
{
    struct Row {
        const char* line;
        bool ok;
        CallLine::Kind kind;
        const char* name;
        QStringList args;
    };
    using K = CallLine::Kind;
    // A bare name is a Get and "name = value" a Put; inside quotes a doubled quote is one quote
    // and commas are text; an unquoted value with a comma, a trailing comma, an unclosed bracket
    // or quote, trailing text, a leading digit, square brackets or an empty line is refused.
    const Row rows[] = {
        {"ProblemType()", true, K::Call, "ProblemType", {}},
        {"  Source ", true, K::Get, "Source", {}},
        {"GetMedia(\"video\", 2)", true, K::Call, "GetMedia", {QStringLiteral("video"), QStringLiteral("2")}},
        {"SaveTextFile(\"a \"\"b\"\".txt\", \"x,y\")", true, K::Call, "SaveTextFile",
         {QStringLiteral("a \"b\".txt"), QStringLiteral("x,y")}},
        {"LoadProblem(\"\")", true, K::Call, "LoadProblem", {QString()}},
        {"ShowPrint = false", true, K::Put, "ShowPrint", {QStringLiteral("false")}},
        {"BannerTitle = \"a, b\"", true, K::Put, "BannerTitle", {QStringLiteral("a, b")}},
        {"BannerTitle = a, b", false, K::Put, "", {}},
        {"Get(1,)", false, K::Call, "", {}},
        {"Get(1", false, K::Call, "", {}},
        {"Get(\"1)", false, K::Call, "", {}},
        {"Get(1) x", false, K::Call, "", {}},
        {"1abc()", false, K::Call, "", {}},
        {"Get[1]", false, K::Call, "", {}},
        {"", false, K::Call, "", {}},
    };
    for (const Row& row : rows) {
        QString why;
        const auto call = parseCallLine(QString::fromUtf8(row.line), &why);
        ASSERT_EQ(call.has_value(), row.ok) << row.line;
        if (!row.ok) {
            // Every refusal must come with a reason.
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(call->kind, row.kind) << row.line;
        EXPECT_EQ(call->name, QString::fromUtf8(row.name));
        EXPECT_EQ(call->args, row.args) << row.line;
    }
}
