// Curved and filled shapes on the 32-bit bitmap surface. Every curve is built as a chain of
// cubic Bezier segments in 16.16 fixed point (3k + 1 points: a start point, then two control
// points and an end point per segment), flattened by integer halving to a polyline and handed
// to the surface's rasterisers. Chain building, rotation and flattening are exact integer
// arithmetic, so the points that reach the surface are the same on every backend.
//
// Mode bits select the rendering of a flattened point list:
//   bit 2 clear, bits 0-1 = 0 or 2   thin polyline without antialiasing
//   bit 2 clear, bits 0-1 = 1        antialiased polyline on whole pixels
//   bit 2 clear, bits 0-1 = 3        antialiased polyline on sub-pixel positions
//   bit 2 set, bit 0 clear           polygon fill without antialiasing, with the fill rule
//   bit 2 set, bit 0 set (5, 7, 13)  antialiased polygon fill, with the fill rule
//   all four low bits set (15)       plain fill, then a closed sub-pixel outline over it
//
// Angles are radians counter-clockwise as seen on the screen: the point at angle a of an
// ellipse with radii RX, RY lies at (Center.x + RX cos a, Center.y - RY sin a).
//
// Bad input stays bounded: coordinates saturate at the fixed-point range, non-finite angles,
// tensions or matrices draw nothing, arcs longer than two turns are cut to the same picture,
// and point arrays longer than MaxKitPoints are not drawn.
#pragma once

#include "platform/bitmap/Bitmap32.h"

#include <QString>
#include <array>

namespace rir {

class Font;

// The longest point array or flattened chain the routines accept.
constexpr std::size_t MaxKitPoints = std::size_t(1) << 21;

struct TStrokeDesc {
    TColor32 Color = 0xFF000000u;
    TFixed Width = FixedOne; // how far the outline grows on every side
    float EdgeSharpness = 0;
};

struct TFillDesc {
    TColor32 Color = 0xFFFFFFFFu;
    bool NoFill = true;
};

// An affine matrix, first index the column: (x, y) maps to
// (M[0][0] x + M[1][0] y + M[2][0], M[0][1] x + M[1][1] y + M[2][1]).
using TFloatMatrix = std::array<std::array<float, 3>, 3>;
constexpr TFloatMatrix IdentityMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// ---- rendering ----
void DrawFixedPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& points, TColor32 color, int mode, bool closed,
                       TPolyFillMode fillRule);
void DrawPolyPolyline(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& contours, TColor32 color, int mode,
                      bool closed, TPolyFillMode fillRule);
// Unless fill.NoFill, the points filled in the fill colour; then their edges' outline grown by
// the stroke width, filled in the stroke colour with the winding rule.
void DrawStrokedPolygon(Bitmap32& bitmap, const TArrayOfFixedPoint& points, bool closed, const TStrokeDesc& stroke,
                        const TFillDesc& fill, bool antialiased, TPolyFillMode fillRule);

// ---- Bezier chains ----
void DrawBezierPolyline(Bitmap32& bitmap, const TArrayOfFixedPoint& chain, TColor32 color, int mode, bool closed,
                        TPolyFillMode fillRule);
void DrawStrokedBezier(Bitmap32& bitmap, const TArrayOfFixedPoint& chain, bool closed, const TStrokeDesc& stroke,
                       const TFillDesc& fill, bool antialiased, TPolyFillMode fillRule);
// Each chain flattened by itself; a chain that is not drawn leaves its contour empty.
void DrawBezierPolyPolyline(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& chains, TColor32 color, int mode,
                            bool closed, TPolyFillMode fillRule);

// ---- shapes ----
void DrawEllipse(Bitmap32& bitmap, const TFixedRect& rect, TColor32 color, int mode);
void DrawEllipseStroked(Bitmap32& bitmap, const TFixedRect& rect, const TStrokeDesc& stroke, const TFillDesc& fill,
                        bool antialiased);
void DrawRotatedEllipse(Bitmap32& bitmap, TFixedPoint center, TFixed width, TFixed height, double angle,
                        TColor32 color, int mode);
void DrawArc(Bitmap32& bitmap, TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
             TColor32 color, int mode);
void DrawEllipticPie(Bitmap32& bitmap, TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
                     TColor32 color, int mode);
void DrawPie(Bitmap32& bitmap, TFixedPoint center, TFixed radius, double startAngle, double endAngle, TColor32 color,
             int mode);
void DrawRoundRect(Bitmap32& bitmap, const TFixedRect& rect, TFixed radius, TColor32 color, int mode);
void DrawSmoothCurves(Bitmap32& bitmap, const TArrayOfArrayOfFixedPoint& curves, TColor32 color, double tension,
                      bool closed, int mode);

// Text as filled glyph outlines. The outlines (y up, from the face's Qt font) and the pen
// advance per character ((the character's width from the current font engine, 0), plus the
// matrix's translation) go through the matrix; the pen starts at (0, 0) and every glyph is
// placed at (x, y) + pen. A character without outline (a space) advances the pen the same way,
// so spaces keep their place in turned text.
void DrawTextOutline(Bitmap32& bitmap, const Font& font, TFixed x, TFixed y, const QString& text, TColor32 color,
                     int mode, const TFloatMatrix& matrix);

// ---- chain builders ----
// The 13-point chain of the ellipse of that size about a centre, written at the chain's start.
void MakeEllipseBezier(TFixedPoint center, TFixed width, TFixed height, TArrayOfFixedPoint& chain);
// The 13-point chain of the ellipse inscribed in a rectangle.
TArrayOfFixedPoint MakeEllipseRectBezier(const TFixedRect& rect);
// Appends the segments of an arc; every segment spans less than half a turn.
void AppendArcBezier(TFixedPoint center, TFixed rx, TFixed ry, double startAngle, double endAngle,
                     TArrayOfFixedPoint& chain);
// The 22-point chain of a rectangle with quarter-ellipse corners.
TArrayOfFixedPoint MakeRoundRectBezier(const TFixedRect& rect, TFixed radius);
// The chain of a smooth curve through the points (empty for fewer than 3). Tension 0 gives
// the Catmull-Rom curve.
void MakeSmoothCurveBezier(const TArrayOfFixedPoint& points, bool closed, TArrayOfFixedPoint& chain, double tension);
void RotateFixedPoints(TArrayOfFixedPoint& points, TFixedPoint center, double angle);

// ---- flattening ----
// A chain is drawn when it has 3k + 1 points (k >= 1) and not all of them lie beyond the same
// edge of the bitmap's rectangle (0, 0, width, height).
bool IsDrawableBezierChain(const TArrayOfFixedPoint& chain, int width, int height);
// The polyline of a drawable chain (empty otherwise): pieces are halved until their control
// polygon's Manhattan length is within 2 pixels; straight pieces and pieces beyond one edge
// stay whole.
TArrayOfFixedPoint FlattenBezier(const TArrayOfFixedPoint& chain, int width, int height);

} // namespace rir
