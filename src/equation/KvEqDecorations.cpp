/*
 * Sizes, places and draws three one-row nodes: decorations over or under a row, vertical bars
 * beside it, and prime marks after it. Each CalcMetrics adds room around the row's box from sizes
 * derived from the em. Layout places the row inside that room. Paint recomputes the same sizes
 * from the stored em and draws in node coordinates, so the formulas in CalcMetrics and Paint must
 * agree. Markup tags are "m" followed by the lowercase name.
 */
#include "equation/KvEqABS.h"
#include "equation/KvEqBAR.h"
#include "equation/KvEqPrime.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

// ---- decorations ----

TKvEqBAR::TKvEqBAR(std::uint8_t kind, TKvEqRowPtr row) : Kind(kind)
{
    AddRow(std::move(row));
}

QString TKvEqBAR::DecorationName(int kind)
{
    // The table is indexed by kind. Numbers no decoration uses (18 to 20, 22 and 23) hold empty
    // strings, and anything past the table also gives an empty name.
    static const char16_t* const names[] = {u"overbar", u"undrbar", u"ovdbbar", u"undbbar", u"arrowl",
        u"arrowr", u"arrowdb", u"rayl", u"rayr", u"raydb", u"overbrc", u"undrbrc", u"arc", u"slash", u"hat",
        u"tilde", u"accent", u"umlaut", u"", u"", u"", u"rep", u"", u"", u"sidot"};
    if (kind < 0 || kind >= int(std::size(names)))
        return QString();
    return QString::fromUtf16(names[kind]);
}

TKvEqBAR::Room TKvEqBAR::RoomOf(int e)
{
    // b25 and b20 are a quarter and a fifth of the em, each at least 4 pixels. six is the gap kept
    // between row and decoration. With an em of 100 they are 25, 20 and 6, so an arrow below keeps
    // 6 + 25 + 2 = 33 pixels and at least 78 of width.
    const int b25 = std::max(PercentOf(25, e), 4), b20 = std::max(PercentOf(20, e), 4), six = PercentOf(6, e);
    switch (Kind) {
    case kOverBar:
    case kRep: return {six + 1, 0, 0};
    case kUndrBar: return {0, six + 1, 0};
    // The two lines are drawn at y 0 and 3, hence 3 more pixels than a single bar.
    case kOvDbBar: return {six + 4, 0, 0};
    case kUndBBar: return {0, six + 4, 0};
    case kArrowL:
    // The minimum width leaves room for a shaft and a head. The double-headed kinds need 3 pixels
    // more.
    case kArrowR: return {0, six + b25 + 2, 3 * b25 + 3};
    case kArrowDb: return {0, six + b25 + 2, 3 * b25 + 6};
    case kRayL:
    case kRayR: return {six + b25, 0, 3 * b25 + 3};
    case kRayDb: return {six + b25, 0, 3 * b25 + 6};
    // Braces keep a fixed 10 pixels whatever the em, because Paint draws them at fixed pixel
    // offsets.
    case kOverBrc: return {six + 10, 0, 0};
    case kUndrBrc: return {0, six + 10, 0};
    case kArc:
    case kHat:
    case kAccent:
    case kSiDot: return {six + b20, 0, 0};
    case kTilde: {
        // The tilde is never wider than the node, so it cannot reach into its neighbours.
        const QSize tilde = MeasureText(GetFont(), QStringLiteral("~"));
        return {tilde.height(), 0, tilde.width()};
    }
    case kUmlaut: return {six + 2, 0, 0};
    default: return {0, 0, 0};
    }
}

TKvEqMetrics TKvEqBAR::CalcMetrics()
{
    const int e = EmWidthOf(GetFont());
    const Room room = RoomOf(e);
    const TKvEqMetrics row = RowBox(0);
    // The node is as wide as the wider of the row and the decoration's minimum width.
    return TKvEqMetrics(eqint::add(room.above, row.Ascent), eqint::add(room.below, row.Descent),
        std::max(row.Width, room.minWidth), e);
}

void TKvEqBAR::Layout()
{
    TKvEqRow* row = GetRow(0);
    // The row is centred when the decoration's minimum width is greater than the row. It is pushed
    // down by the room kept above it.
    PlaceRow(0, (GetWidth() - row->ContentWidth()) / 2, NodeAscent() - row->NodeAscent());
}

namespace {

void Line(Canvas& canvas, int x1, int y1, int x2, int y2)
{
    canvas.moveTo(x1, y1);
    canvas.lineTo(x2, y2);
}

} // namespace

// An arrow or ray: the shaft at height y in a pen p wide, and filled heads at the ends asked.
void TKvEqBAR::PaintArrow(Canvas& canvas, int y, bool left, bool right)
{
    const int e = GetEmWidth(), w = GetWidth();
    // h25 is half a head's height, L25 a head's length (one and a half b25), and p the shaft's pen
    // width, 2% of the em. The shaft is cut short by p at each headed end, so the thick pen does
    // not poke past the tip.
    const int b25 = std::max(PercentOf(25, e), 4), h25 = b25 / 2, L25 = (3 * b25) / 2, p = PercentOf(2, e);
    CanvasStateSaver saver(canvas);
    Pen pen = canvas.pen();
    pen.setWidth(p);
    canvas.setPen(pen);
    Line(canvas, left ? 1 + p : 1, y, right ? w - 1 - p : w - 1, y);
    pen.setWidth(1);
    canvas.setPen(pen);
    // The saver restores the pen and brush afterwards. The heads are filled in the font colour
    // with a 1-pixel outline.
    canvas.setBrush(Brush(GetFont().color()));
    if (left)
        canvas.polygon({{1, y}, {1 + L25, y - h25}, {1 + L25, y + h25}});
    if (right)
        canvas.polygon({{w - 1, y}, {w - 1 - L25, y - h25}, {w - 1 - L25, y + h25}});
}

void TKvEqBAR::Paint(Canvas& canvas)
{
    const int e = GetEmWidth(), W = GetWidth(), H = GetHeight();
    const int b25 = std::max(PercentOf(25, e), 4), h25 = b25 / 2;
    const int b20 = std::max(PercentOf(20, e), 4), h20 = b20 / 2, g20 = (3 * b20) / 2;
    const int c = W / 2;
    switch (Kind) {
    case kOverBar:
    case kRep: Line(canvas, 0, 0, W, 0); break;
    case kUndrBar: Line(canvas, 0, H - 1, W, H - 1); break;
    case kOvDbBar:
        Line(canvas, 0, 0, W, 0);
        Line(canvas, 0, 3, W, 3);
        break;
    case kUndBBar:
        Line(canvas, 0, H - 1, W, H - 1);
        Line(canvas, 0, H - 4, W, H - 4);
        break;
    // Arrows sit half a head above the bottom edge, in the room kept below. Rays sit half a head
    // below the top edge.
    case kArrowL: PaintArrow(canvas, H - h25 - 1, true, false); break;
    case kArrowR: PaintArrow(canvas, H - h25 - 1, false, true); break;
    case kArrowDb: PaintArrow(canvas, H - h25 - 1, true, true); break;
    case kRayL: PaintArrow(canvas, h25, true, false); break;
    case kRayR: PaintArrow(canvas, h25, false, true); break;
    case kRayDb: PaintArrow(canvas, h25, true, true); break;
    case kOverBrc:
        // The brace's ends hook down to y 10, its arm runs along y 4, and it peaks at the centre
        // at y 0. These are the fixed 10 pixels kept in RoomOf.
        canvas.polyline({{0, 10}, {0, 7}, {1, 6}, {1, 5}, {2, 4}, {c - 2, 4}, {c - 1, 3}, {c, 0}, {c + 1, 3},
            {c + 2, 4}, {W - 3, 4}, {W - 2, 5}, {W - 2, 6}, {W - 1, 7}, {W - 1, 10}});
        break;
    case kUndrBrc:
        canvas.polyline({{0, H - 10}, {0, H - 8}, {1, H - 7}, {1, H - 6}, {2, H - 5}, {c - 2, H - 5}, {c - 1, H - 4},
            {c, H - 1}, {c + 1, H - 4}, {c + 2, H - 5}, {W - 3, H - 5}, {W - 2, H - 6}, {W - 2, H - 7},
            {W - 1, H - 8}, {W - 1, H - 11}});
        break;
    case kArc: {
        // A circular cap of height g20 over the content.
        const int f = (c * c + g20 * g20) / (2 * g20);
        canvas.arc(c - f, 0, c + f, 2 * f, W - 1, g20, 0, g20);
        break;
    }
    case kSlash: Line(canvas, 0, H - 1, W - 1, 0); break;
    case kHat: canvas.polyline({{1, g20 - 2}, {c, 0}, {2 * c, g20 - 1}}); break;
    case kTilde: canvas.textOut(c - canvas.textWidth(u"~") / 2, 0, u"~"); break;
    // The accent is a short stroke rising to the right, h20 wide and g20 tall, centred on the
    // node.
    case kAccent: Line(canvas, (W + h20) / 2, 0, (W - h20) / 2, g20); break;
    case kUmlaut: {
        CanvasStateSaver saver(canvas);
        canvas.setBrush(Brush(GetFont().color()));
        // Two 2-pixel dots, one on each side of the centre.
        canvas.fillRect(c - 3, 0, c - 1, 2);
        canvas.fillRect(c + 1, 0, c + 3, 2);
        break;
    }
    case kSiDot: {
        CanvasStateSaver saver(canvas);
        canvas.setBrush(Brush(GetFont().color()));
        // A filled dot about b20 across, centred over the content near the top.
        canvas.ellipse(c - h20 + 1, 2, c + h20, 2 * h20 + 1);
        break;
    }
    default: break;
    }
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
    const int e = EmWidthOf(GetFont());
    const TextMetrics tm = FontTextMetrics();
    const TKvEqMetrics row = RowBox(0);
    // The table is indexed by kind (entry 0 unused): 2 for abs, 8 for norm, 4 for a one-sided
    // norm, 1 for a one-sided abs. Kinds outside 1 to 6 count as abs. With an em of 100, an abs
    // around a row 50 wide is 50 + 40 + 2 = 92 wide.
    static const int extra[] = {2, 2, 8, 4, 4, 1, 1};
    const int k = Kind >= kAbs && Kind <= kAbsR ? Kind : kAbs;
    return TKvEqMetrics(std::max(tm.ascent, row.Ascent), std::max(tm.descent, row.Descent),
        eqint::add(row.Width, eqint::add(eqint::mul(2, PercentOf(20, e)), extra[k])), e);
}

void TKvEqABS::Layout()
{
    const int b = PercentOfEm(20);
    int x = b;
    // The row starts after the 20% gap, plus 1 pixel for one left bar or 4 for two. The right-only
    // kinds have no left bar and start at the gap.
    if (Kind == kAbs || Kind == kAbsL)
        x = b + 1;
    else if (Kind == kNorm || Kind == kNormL)
        x = b + 4;
    PlaceRow(0, x, NodeAscent() - GetRow(0)->NodeAscent());
}

void TKvEqABS::Paint(Canvas& canvas)
{
    const int W = GetWidth(), H = GetHeight();
    const auto bar = [&](int x) {
        canvas.moveTo(x, 0);
        canvas.lineTo(x, H);
    };
    // Outer bars stand at x 0 and W - 1, and a norm's inner bars at 2 and W - 3, two pixels
    // inside.
    if (Kind != kNormR && Kind != kAbsR)
        bar(0);
    if (Kind != kNormL && Kind != kAbsL)
        bar(W - 1);
    if (Kind == kNorm || Kind == kNormL)
        bar(2);
    if (Kind == kNorm || Kind == kNormR)
        bar(W - 3);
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

// Kind is 0, 1 or 2 for one, two or three marks; the constructor turns any larger value into 2.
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
    // Kind + 1 copies of character 0xA2, drawn in the Symbol face from MarkFont.
    return QString(int(Kind) + 1, QChar(0xA2));
}

Font TKvEqPrime::MarkFont()
{
    Font f = GetFont();
    f.setName(QStringLiteral("Symbol"));
    return f;
}

TKvEqMetrics TKvEqPrime::CalcMetrics()
{
    const Font marks = MarkFont();
    // The Symbol font's internal leading is stored for Paint, which raises the marks by it. The
    // node keeps the row's ascent and descent and adds only the marks' width.
    PrimeOffset = EqTextMetrics(marks).internalLeading;
    const TKvEqMetrics row = RowBox(0);
    return TKvEqMetrics(row.Ascent, row.Descent, eqint::add(row.Width, MeasureText(marks, Marks()).width()),
        EmWidthOf(GetFont()));
}

void TKvEqPrime::Layout()
{
    PlaceRow(0, 0, 0);
}

// The marks follow the row's content, their text cell raised by the Symbol font's leading.
void TKvEqPrime::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    canvas.setFont(MarkFont());
    canvas.textOut(GetRow(0)->ContentWidth(), -PrimeOffset, Marks());
}

void TKvEqPrime::WriteMarkup(QStringList& lines, int level)
{
    // The lowercased keyword gives tags such as "mprime2".
    WriteMarkupRows(lines, level, u'm' + GetKeyword().toLower(), true);
}

} // namespace rir
