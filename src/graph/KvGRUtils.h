// The graph frame's drawing toolbox on the 32-bit bitmap surface: dash patterns as pen
// stipples, point-marker symbols, thin and thick styled polylines, arrow heads, the region
// marker glyph, antialiased text measuring and drawing, and the distance from a point to a
// segment. The display names of the enumerations are the attribute values graph objects
// read and write.
#pragma once

#include "graph/G32Interface.h"
#include "platform/AsciiCase.h"
#include "platform/VAlignment.h"

#include <QSize>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace rir {

enum TKvGRLineStyle { grSolid, grDashed, grDotted, grDashDot };
enum TKvGRShape { grNone, grCircle, grSquare, grDiamond, grCross, grPlus, grTriangle };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

inline constexpr std::array<QStringView, 4> LineStyleNames = {u"Solid", u"Dashed", u"Dotted", u"Dashdot"};
inline constexpr std::array<QStringView, 4> LineStylePatterns = {u"1", u"111111000000", u"1100",
                                                                  u"1111110000110000"};
inline constexpr std::array<QStringView, 7> ShapeNames = {u"None", u"Circle",   u"Square",  u"Diamond",
                                                           u"Cross", u"Plus", u"Triangle"};
inline constexpr std::array<QStringView, 3> VAlignmentNames = {u"Top", u"Bottom", u"Middle"};
inline constexpr std::array<QStringView, 3> HAlignmentNames = {u"Left", u"Right", u"Center"};

// The index of a name in one of the tables above (ASCII case-insensitive), or nullopt.
template <std::size_t N>
std::optional<int> IndexOfName(const std::array<QStringView, N>& names, QStringView name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (ascii::equal(names[i], name))
            return int(i);
    return std::nullopt;
}

// Text layout flags of DrawText32.
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};

// The stipple of a line style: Color for "1", transparent for "0"; the counter restarts.
void SetLineStylePattern(Bitmap32& bitmap, TKvGRLineStyle style, TColor32 color);

// A point marker centred on (x, y) in a box of 2 * halfSize pixels.
void DrawSymbol(Bitmap32& bitmap, TKvGRShape shape, TFixed x, TFixed y, TColor32 lineColor, TColor32 fillColor,
                bool filled, int halfSize);

// Text measured and drawn in the bitmap's font. The AA level (clamped to 0..4) is a
// supersampling factor: at level L the text is measured at 2^L times the font's size, and the
// width is (measured div 2^L) + 1, the height measured div 2^L; level 0 draws without
// antialiasing.
void TextExtent32(Bitmap32& bitmap, QStringView text, int aaLevel, int& width, int& height);
QSize TextExtent32(Bitmap32& bitmap, QStringView text, int aaLevel);
void TextExtentWrapped(Bitmap32& bitmap, QStringView text, int aaLevel, int maxWidth, int& width, int& height);
// With DT_CALCRECT, rect receives the text's extent at its top-left corner and nothing is
// drawn. Otherwise the text is drawn at rect's top-left corner, moved to the middle of rect by
// DT_CENTER and DT_VCENTER; the colour's alpha is the master alpha. Lines break at line
// breaks (unless DT_SINGLELINE) and, with DT_WORDBREAK, between words to fit rect's width.
void DrawText32(Bitmap32& bitmap, QStringView text, int aaLevel, TColor32 color, IntRect& rect, unsigned flags);

void NormalizeRect(IntRect& rect);

void MoveToFixed(Bitmap32& bitmap, TFixed x, TFixed y);
// When the whole-pixel parts of (x, y) differ from the pen position's, a stippled
// antialiased line to (x, y), which becomes the pen position; otherwise nothing.
void LineToIfMoved(Bitmap32& bitmap, TFixed x, TFixed y);

// A filled antialiased triangle with its tip at tip, size pixels long and 2/3 size wide.
void DrawArrowHead(Bitmap32& bitmap, TFixedPoint from, TFixedPoint tip, TColor32 color, int size);
// An open polyline: thin (|width| <= 0.0001) or dashed lines one pixel wide, or a solid line
// of that width drawn as a stroked outline.
void DrawStyledPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, TKvGRLineStyle style,
                        float width);
void DrawStippledPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, TKvGRLineStyle style,
                          float width);
// A thin outline (any style other than solid is drawn solid) or a stroked one of that width.
void DrawStyledEllipse(Bitmap32& bitmap, const TFixedRect& rect, TColor32 color, TKvGRLineStyle style, float width);
// The paint-bucket glyph of a region, around (x, y) in whole pixels.
void DrawRegionMarker(Bitmap32& bitmap, int x, int y, TColor32 lineColor, bool filled, TColor32 fillColor);

// The distance from (px, py) to the segment, or to the whole line when unbounded; a foot
// beyond the segment's ends or a degenerate segment gives the distance to the nearer end.
double PointSegmentDistance(int px, int py, bool unbounded, double x1, double y1, double x2, double y2);

} // namespace rir
