#include "equation/KvEqABS.h"
#include "equation/KvEqBAR.h"
#include "equation/KvEqPlainLayout.h"
#include "equation/KvEqPrime.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

// ---- decorations ----

TKvEqBAR::TKvEqBAR(std::uint8_t kind, TKvEqRowPtr row) : Kind(kind)
{
    AddRow(std::move(row));
}

QString TKvEqBAR::DecorationName(int kind)
{
    static const char16_t* const names[] = {u"overbar", u"undrbar", u"ovdbbar", u"undbbar", u"arrowl",
        u"arrowr", u"arrowdb", u"rayl", u"rayr", u"raydb", u"overbrc", u"undrbrc", u"arc", u"slash", u"hat",
        u"tilde", u"accent", u"umlaut", u"", u"", u"", u"rep", u"", u"", u"sidot"};
    if (kind < 0 || kind >= int(std::size(names)))
        return QString();
    return QString::fromUtf16(names[kind]);
}

TKvEqMetrics TKvEqBAR::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqBAR::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqBAR::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, u'm' + DecorationName(Kind), true);
}

// ---- absolute value and norm ----

TKvEqABS::TKvEqABS(int kind, TKvEqRowPtr row) : Kind(kind)
{
    AddRow(std::move(row));
}

QString TKvEqABS::MarkupName(int kind)
{
    switch (kind) {
    case kNorm: return QStringLiteral("norm");
    case kNormL: return QStringLiteral("norml");
    case kNormR: return QStringLiteral("normr");
    case kAbsL: return QStringLiteral("absl");
    case kAbsR: return QStringLiteral("absr");
    default: return QStringLiteral("abs");
    }
}

TKvEqMetrics TKvEqABS::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqABS::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqABS::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, u'm' + MarkupName(Kind), true);
}

// ---- primes ----

TKvEqPrime::TKvEqPrime(std::uint8_t kind, TKvEqRowPtr row) : Kind(kind > 2 ? 2 : kind)
{
    AddRow(std::move(row));
}

QString TKvEqPrime::GetKeyword()
{
    switch (Kind) {
    case 1: return QStringLiteral("PRIME2");
    case 2: return QStringLiteral("PRIME3");
    default: return QStringLiteral("PRIME");
    }
}

QString TKvEqPrime::Marks() const
{
    // Until the marks come from the Symbol font: the Unicode prime in the node's font.
    return QString(int(Kind) + 1, QChar(0x2032));
}

TKvEqMetrics TKvEqPrime::CalcMetrics()
{
    TKvEqMetrics m = PlainRowMetrics(*this);
    const TextMetrics tm = EqTextMetrics(GetFont());
    m_marksWidth = MeasureTextW(GetFont(), Marks()).width();
    PrimeOffset = tm.internalLeading;
    m.Ascent = std::max(m.Ascent, tm.ascent - tm.internalLeading);
    m.Width = eqint::add(m.Width, m_marksWidth);
    return m;
}

void TKvEqPrime::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqPrime::Paint(Canvas& canvas)
{
    const TextMetrics tm = EqTextMetrics(GetFont());
    canvas.textOut(GetRow(0)->GetWidth(), NodeAscent() - tm.ascent, Marks());
}

void TKvEqPrime::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, u'm' + GetKeyword().toLower(), true);
}

} // namespace rir
