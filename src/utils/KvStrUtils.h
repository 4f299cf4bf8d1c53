// Free routines for reading and writing numbers the way problem authors write them (the
// number-format language and its reader), significant digits, markup escaping, quoting, URL
// parameters, time stamps, rectangles, versions, scratch folders, permutations and the fixed
// format settings of the process.
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <span>

namespace rir {

enum TCurrencyType { currDollar, currPound, currEuro, currYen };

// The currency sign of a currency type: "$", "£", "€", "¥".
QChar CurrencySign(TCurrencyType currency);

// The parsed form of an author's number format (see ScanNumberText).
struct TKvNumberFormat {
    int Width = 1;           // length of the format; one less with a "." but no decimals; >= 1
    int IntDigits = 0;       // "#" before the first "." or "E"
    int MaxDecimals = 0;     // "#" and "-" after the first "." (up to an "E")
    int MinDecimals = 0;     // "#" after the first "." (up to an "E")
    bool Grouping = false;   // the format holds ","
    bool Exponent = false;   // the format holds "E"
    int ExpDigits = 0;       // "#" after the first "E"
    bool Currency = false;   // the format holds "$"
    bool NegParens = false;  // the format holds "(" and ")"
    bool Parsed = false;
    bool SIGrouping = false; // write the thousands separator as SIChar
    QChar SIChar = u' ';
    bool DecimalComma = false; // write the decimal point as ","
};

// Formats ask for at most this many decimals and integer positions; more are written as this
// many.
inline constexpr int MaxFormatDigits = 340;

TKvNumberFormat ScanNumberText(QStringView format);
void ScanNumberText(QStringView format, TKvNumberFormat& record);

// x written by the record: rounded half away from zero to MaxDecimals decimals (or in
// exponent form), grouped, padded on the left to IntDigits integer positions, with currency
// sign and negative parentheses as the record asks. NaN and infinities raise EInvalidOp.
QString FormatNumberByRecord(const TKvNumberFormat& record, double x, TCurrencyType currency = currDollar);
QString FormatNumberLike(QStringView format, double x, TCurrencyType currency = currDollar);

// The number of a text written by authors or by FormatNumberByRecord: every ",", blank and
// sign of the given currency is ignored, "@CNUM{...}" is unwrapped, "INF" and "-INF" are the
// infinities and "(...)" is negative. Anything else raises EConvertError
// "'%s' is not a valid floating point value".
double ParseNumberText(QStringView text, TCurrencyType currency = currDollar);
namespace detail {
// ParseNumberText without its shortcut for plain decimals ("12", "12.5"): tests compare the two.
double ParseNumberTextGeneral(QStringView text, TCurrencyType currency);
} // namespace detail

// x with at most `count` significant digits (count >= 1); NaN gives an empty text.
QString FormatSignificant(int count, double x);

// x pushed away from zero by ValueTolerance(x) (0 stays 0).
double NudgeAway(double x);
// x pushed away from zero before rounding to `decimals` decimals: by ValueTolerance(x), but at
// most a thousandth of the last decimal (RoundingTolerance), so large numbers keep their digits.
double NudgeAway(double x, int decimals);

// The finishing steps of FormatNumberByRecord.
QString TrimZeros(const QString& text, const TKvNumberFormat& record);
QString FixExponent(const QString& text, const TKvNumberFormat& record, double x);

// ---- texts ----

// Text for the equation markup: entity spellings normalised, then "<", ">", "[", "]" and "~"
// written as entities.
QString EscapeMarkupText(QStringView text);
// The text when it has at most `most` characters, else its first `most` characters (a
// character pair is not split) and "...": texts that name something in a log line or a box.
QString CutText(const QString& text, qsizetype most);
// The text, trimmed, as a sentence: with a full stop after it unless it ends with one (or
// with "!" or "?").
QString EndSentence(const QString& text);
// A text in double or single quotes without them (doubled quotes inside read as one).
QString UnquoteText(const QString& text);
// The text starts with prefix, ignoring ASCII case.
bool StartsWithText(QStringView text, QStringView prefix);
inline QString IfThenStr(bool condition, const QString& a, const QString& b) { return condition ? a : b; }
// Every byte of the UTF-8 text but the digits and ASCII letters as "%" and two upper-case hex
// digits.
QString UrlEncode(QStringView text);
// The bytes as they are, each one that is not an ASCII letter or digit as %XX.
QString UrlEncodeBytes(QByteArrayView bytes);

// Sets the query parameter `name` of a URL to `value`: replaces the value of a parameter of
// exactly that name, or appends "&name=value" ("?name=value" when the URL has no query).
// Neither name nor value is encoded here.
QString SetUrlParam(const QString& url, QStringView name, QStringView value);
// The same on a query text without "?" ("&name=value" is appended, also to an empty text).
QString SetQueryParam(const QString& query, QStringView name, QStringView value);

// The time in UTC as "yyyy-mm-ddThh:nn:ssZ"; an invalid time gives an empty text.
QString DateTimeToUtcText(const QDateTime& localTime);
// "hh:mm:ss" with hours not limited to 24.
QString FormatDuration(std::int64_t seconds);

// "top,left,bottom,right". The four numbers are the rectangle's stored coordinates
// (QRect::setCoords / getCoords), written and read as they are.
QString RectToText(const QRect& rect);
// Raises Exception "Rectangle string needs four comma delimitted integers." or
// "Invalid integer inside rectangle string.".
QRect TextToRect(QStringView text);

// Up to four integers separated by "." (or blanks); a missing or unreadable part is 0.
std::array<int, 4> ParseVersion(QStringView text);
// -1, 0 or 1 at the first part that differs.
int CompareVersions(QStringView a, QStringView b);

// Makes a new, uniquely named folder in the temporary folder whose name starts with the
// prefix and returns its path; raises Exception "Could not create a scratch folder at %s".
QString CreateScratchFolder(const QString& prefix);

// bytes[0..high] = first, first + 1, ..., first + high (each at most 255).
void InitPermutation(std::span<std::uint8_t> bytes, int high, int first);
// Steps bytes[0..high] (distinct values) to the next permutation in lexicographic order and
// returns true; returns false and leaves them unchanged after the last one.
bool NextPermutation(std::span<std::uint8_t> bytes, int high);

// ---- fixed format settings ----

struct TFormatSettings {
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0;     // "$1"
    int NegCurrFormat = 0;      // "($1)"
    int CurrencyDecimals = 2;
    QChar ThousandSeparator = u',';
    QChar DecimalSeparator = u'.';
    QChar DateSeparator = u'/';
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM dd, yyyy");
    QChar TimeSeparator = u':';
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QChar ListSeparator = u',';
};

// The fixed US settings every reading and writing of numbers in the system relies on.
const TFormatSettings& FixedFormatSettings();

// Run once at start-up: the C library's number conventions become "C" and Qt's default
// locale US English, whatever the user's locale (the system's own number texts never depend
// on either; this keeps libraries and widgets in line).
void SetFixedFormatSettings();

} // namespace rir
