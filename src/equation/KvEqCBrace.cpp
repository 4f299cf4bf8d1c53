/*
 * Sizes, places and draws brackets around one argument row. CalcMetrics sets BraceWidth from the
 * em, then adds a gap of 20% of the em plus that width for each side the kind draws: left and
 * right for the side kinds, above and below for the horizontal kinds. Layout shifts the row right
 * by the same amount when there is a left bracket. Paint draws from BraceWidth and the node's
 * final size. BraceWidth is written only by CalcMetrics, so metrics must be computed before Layout
 * or Paint use it.
 */
#include "equation/KvEqCBrace.h"

#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

TKvEqCBrace::TKvEqCBrace(int kind, TKvEqRowPtr row) : Kind(kind)
{
    AddRow(std::move(row));
}

QString TKvEqCBrace::MarkupNameOf(int kind)
{
    static const char16_t* const names[] = {u"cbrace", u"cbracel", u"cbracer", u"paren", u"parenl", u"parenr",
        u"brace", u"bracel", u"bracer", u"vector", u"vectorl", u"vectorr", u"grint", u"dbracel", u"dbracer",
        u"hbrace", u"hbracet", u"hbraceb"};
    // Kinds run from 1, so the table is read at kind - 1; any number outside 1 to 18 is written as
    // "cbrace".
    if (kind < kCBrace || kind > kHBraceB)
        kind = kCBrace;
    return QString::fromUtf16(names[kind - 1]);
}

// The horizontal kinds are in neither list, so they add no width and draw only over or under the
// row.
bool TKvEqCBrace::HasLeft() const
{
    switch (Kind) {
    case kCBrace: case kCBraceL: case kParen: case kParenL: case kBrace: case kBraceL: case kVector: case kVectorL:
    case kGrInt: case kDBraceL: return true;
    default: return false;
    }
}

bool TKvEqCBrace::HasRight() const
{
    switch (Kind) {
    case kCBrace: case kCBraceR: case kParen: case kParenR: case kBrace: case kBraceR: case kVector: case kVectorR:
    case kGrInt: case kDBraceR: return true;
    default: return false;
    }
}

TKvEqMetrics TKvEqCBrace::CalcMetrics()
{
    const int e = EmWidthOf(GetFont());
    const TextMetrics tm = FontTextMetrics();
    const int g = PercentOf(20, e);
    // The width is a third of the em, at least 4 pixels: an em of 30 gives 10, an em of 9 gives 4.
    // The double-square kinds get at least 6, so that their inner stroke at w / 2 stays apart from
    // the outer one.
    BraceWidth = std::max(e / 3, 4);
    if (Kind == kGrInt || Kind == kDBraceL || Kind == kDBraceR)
        BraceWidth = std::max(BraceWidth, 6);
    const TKvEqMetrics row = RowBox(0);
    // Example: with an em of 30, the gap is 6 and BraceWidth is 10, so a side is 16 and a paren
    // around a row 40 wide is 72 wide.
    const int side = eqint::add(g, BraceWidth);
    int width = row.Width, above = 0, below = 0;
    if (Kind == kHBrace || Kind == kHBraceT)
        above = side;
    if (Kind == kHBrace || Kind == kHBraceB)
        below = side;
    if (HasLeft())
        width = eqint::add(width, side);
    if (HasRight())
        width = eqint::add(width, side);
    // The ascent is never less than the font's ascent without its internal leading, so a bracket
    // around a short row is still as tall as a line of text.
    return TKvEqMetrics(eqint::add(above, std::max(tm.ascent - tm.internalLeading, row.Ascent)),
        eqint::add(below, std::max(tm.descent, row.Descent)), width, e);
}

void TKvEqCBrace::Layout()
{
    // This must match the side measured in CalcMetrics, or the row would overlap the left bracket
    // or leave a gap. The y offset lines up the row's baseline with the node's baseline and so
    // leaves the room kept above for a top brace.
    const int x = HasLeft() ? PercentOfEm(20) + BraceWidth : 0;
    PlaceRow(0, x, NodeAscent() - GetRow(0)->NodeAscent());
}

// The brackets as strokes one pixel wide, as tall (or, over and under, as wide) as the node.
void TKvEqCBrace::Paint(Canvas& canvas)
{
    // y is the last pixel row and m the middle one. d is how far the curly bracket's bends sit
    // from its outer edge, at least 2. x0 is the left edge of the right bracket's box, which ends
    // one pixel inside the node.
    const int w = BraceWidth, W = GetWidth(), H = GetHeight(), y = H - 1, m = y / 2;
    const int d = std::max(2, w / 2), x0 = W - w - 1;
    // At 14 points or more, each parenthesis gets a second stroke one pixel inside the first, so
    // it looks thicker.
    const bool second = GetFont().size() >= 14;
    const auto line = [&](int x1, int y1, int x2, int y2) {
        canvas.moveTo(x1, y1);
        canvas.lineTo(x2, y2);
    };
    const auto squareLeft = [&] { canvas.polyline({{w, 0}, {0, 0}, {0, y}, {w + 1, y}}); };
    const auto squareRight = [&] { canvas.polyline({{x0, 0}, {x0 + w, 0}, {x0 + w, y}, {x0 - 1, y}}); };
    switch (Kind) {
    case kCBrace: case kCBraceL: case kCBraceR:
        // The curly bracket starts at the top corner, steps in by d, runs down, points out to the
        // edge at the middle height m, and mirrors this down to the bottom.
        if (HasLeft())
            canvas.polyline({{w, 0}, {w - d, d}, {w - d, m - d}, {0, m}, {w - d, m + d}, {w - d, y - d}, {w, y}});
        if (HasRight())
            canvas.polyline({{x0, 0}, {x0 + d, d}, {x0 + d, m - d}, {x0 + w, m}, {x0 + d, m + d}, {x0 + d, y - d}, {x0, y}});
        break;
    case kParen: case kParenL: case kParenR:
        if (HasLeft()) {
            // Each parenthesis is a quarter circle of radius w at the top and one at the bottom,
            // joined by a vertical line along the outer edge.
            canvas.arc(0, 0, 2 * w + 1, 2 * w + 1, w, 0, 0, w);
            canvas.arc(0, y - 2 * w, 2 * w + 1, H, 0, y - w, w, y);
            line(0, w - 1, 0, y - w);
            if (second) {
                line(1, w - 1, 1, y - w);
                canvas.arc(1, 0, 2 * w, 2 * w + 1, w, 0, 0, w);
                canvas.arc(1, y - 2 * w, 2 * w, H, 0, y - w, w, y);
            }
        }
        if (HasRight()) {
            canvas.arc(x0 - w, 0, x0 + w + 1, 2 * w + 1, x0 + w, w, x0, 0);
            canvas.arc(x0 - w, y - 2 * w, x0 + w + 1, H, x0, y, x0 + w, y - w);
            line(x0 + w, w, x0 + w, H - w);
            if (second) {
                line(x0 + w - 1, w, x0 + w - 1, H - w);
                canvas.arc(x0 - w + 1, 0, x0 + w, 2 * w + 1, x0 + w - 1, w, x0, 0);
                canvas.arc(x0 - w + 1, y - 2 * w, x0 + w, H, x0, y, x0 + w - 1, y - w);
            }
        }
        break;
    case kBrace: case kBraceL: case kBraceR:
        if (HasLeft())
            squareLeft();
        if (HasRight())
            squareRight();
        break;
    case kVector: case kVectorL: case kVectorR:
        if (HasLeft())
            canvas.polyline({{w, 0}, {0, m}, {w, y}});
        if (HasRight())
            canvas.polyline({{x0, 0}, {x0 + w, m}, {x0, y}});
        break;
    case kGrInt: case kDBraceL: case kDBraceR:
        if (HasLeft()) {
            squareLeft();
            // The double-square bracket is a square bracket with a second vertical stroke at half
            // its width.
            line(w / 2, 0, w / 2, y);
        }
        if (HasRight()) {
            squareRight();
            line(x0 + w - w / 2, 0, x0 + w - w / 2, y);
        }
        break;
    case kHBrace: case kHBraceT: case kHBraceB:
        // The horizontal brackets are hooks of height w turned down from the top edge (or up from
        // the bottom edge) across the full width.
        if (Kind != kHBraceB)
            canvas.polyline({{0, w}, {0, 0}, {W - 1, 0}, {W - 1, w + 1}});
        if (Kind != kHBraceT)
            canvas.polyline({{0, y - w}, {0, y}, {W - 1, y}, {W - 1, y - w - 1}});
        break;
    default: break;
    }
}

void TKvEqCBrace::WriteMarkup(QStringList& lines, int level)
{
    // The tag is "m" and the kind's name, for example "mparen", with the opening line indented.
    WriteMarkupRows(lines, level, u'm' + MarkupNameOf(Kind), true);
}

} // namespace rir
