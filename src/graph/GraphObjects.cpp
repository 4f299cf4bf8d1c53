/*
 * Implements the editable objects drawn on a graph: lines, circles, parabolas, two kinds of curve,
 * filled triangles, polygons and rectangles, a point, free text, labels tied to other objects, and
 * a region marker. Each object keeps its points as X and Y expression texts in a shared state. The
 * state evaluates them to plot values, or to nothing when any point fails, before each draw or hit
 * test. Draw paints the finished object, DrawPreview paints the raw points a drawing tool is
 * placing, and DistanceInPixels answers a pixel distance, or -1 when the object cannot be hit.
 * TEditablePart adds label ownership, point editing and the "Points" property to both the plot and
 * the region bases.
 */
#include "graph/GraphObjects.h"

#include "graph/DoublePtList.h"
#include "graph/GraphManager.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "utils/KvMath.h"

#include <QPainter>
#include <cmath>

namespace rir {

namespace {

// Pen width of finished objects; PreviewWidth is used instead while a tool is still placing
// points.
constexpr float DrawWidth = 1.2f;
constexpr float PreviewWidth = 1.5f;
// Arrow-head size passed to DrawGraphArrowHead for the line's start and end arrows.
constexpr int ArrowSize = 15;
// The grey of the drawing cursor.
constexpr TColor32 CursorGrey = Color32(153, 153, 153, 255);

// Both coordinates must be finite; a NaN or infinity from an expression makes the point unusable.
bool finitePt(const TKvGraphPt& p)
{
    // std::isfinite rejects both NaN and +-infinity, so a division by zero inside an expression is
    // caught here.
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

// Blanks and control characters off both ends.
QString trimControls(const QString& s)
{
    // Trims every character whose code is 32 or less: the space and the ASCII controls such as tab
    // and newline. Wider Unicode spaces stay. For example "  a\t" gives "a".
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 32)
        ++a;
    while (b > a && s[b - 1].unicode() <= 32)
        --b;
    return s.mid(a, b - a);
}

} // namespace

// Answers null for any component that does not implement the editable interface.
IEditableGraphObject* AsEditable(Component* c)
{
    return dynamic_cast<IEditableGraphObject*>(c);
}

// ---- shared state ----

std::optional<TKvGraphPtArray> TGraphObjectState::Values() const
{
    // Reserving by the point count spares reallocation, since every point either lands in out or
    // aborts the whole result.
    TKvGraphPtArray out;
    out.reserve(std::size_t(Points.count()));
    // The whole array is all or nothing: one non-finite or throwing point yields nullopt, so
    // callers never see a partial set.
    try {
        for (const TKvGraphExprPt* p : Points) {
            const TKvGraphPt v = p->GetXY();
            if (!finitePt(v))
                return std::nullopt;
            out.push_back(v);
        }
    } catch (...) {
        // A text that does not evaluate: the object has no usable points.
        return std::nullopt;
    }
    // On an empty Points list this returns an empty array, not nullopt; callers that need points
    // check size themselves.
    return out;
}

TKvGraphExprPt* TGraphObjectState::NewPoint()
{
    // The new point takes the state's OnEvaluate callback, so its texts are evaluated the same way
    // as the others.
    auto* p = new TKvGraphExprPt;
    p->OnEvaluate = OnEvaluate;
    Points.add(p);
    return p;
}

// Finds the point with the largest X. The >= comparison makes ties go to the later index: X values
// 1, 3, 3 give index 2. An empty array gives -1.
int TGraphObjectState::RightmostIndex(const TKvGraphPtArray& values)
{
    int best = values.empty() ? -1 : 0;
    for (int i = 1; i < int(values.size()); ++i)
        if (values[std::size_t(i)].X >= values[std::size_t(best)].X)
            best = i;
    return best;
}

// With no points nothing is written, so ReadPoints will later find no key and leave the points as
// they are.
void TGraphObjectState::WritePoints(PropertyStream& out) const
{
    if (Points.isEmpty())
        return;
    QStringList list;
    // Each point becomes one string, its X text and Y text joined by a NUL character that ordinary
    // expression text does not hold.
    for (const TKvGraphExprPt* p : Points)
        list << p->XText + QChar(0) + p->YText;
    out.write(QStringLiteral("Points"), list);
}

// Returns false, changing nothing, when the stream has no "Points" key. The caller updates the
// label only on true.
bool TGraphObjectState::ReadPoints(const PropertyStream& in)
{
    if (!in.has(QStringLiteral("Points")))
        return false;
    // The old points are dropped first, so the read list replaces them rather than appending.
    Points.clear();
    for (const QString& s : in.read(QStringLiteral("Points")).toStringList()) {
        const QStringList words = s.split(QChar(0), Qt::SkipEmptyParts);
        TKvGraphExprPt* p = NewPoint();
        // QStringList::value returns an empty string for a missing index, so a string without a
        // second word gives an empty Y text.
        p->XText = words.value(0);
        p->YText = words.value(1);
    }
    return true;
}

// ---- the base ----

std::optional<TKvGraphPtArray> TAbstractGraphObject::ValuesIf(int count) const
{
    // A negative count skips the check and accepts any number of points. Otherwise the point count
    // must match exactly, before any evaluation is tried.
    if (count >= 0 && PointCount() != count)
        return std::nullopt;
    return m_state.Values();
}

TAbstractGraphObject::Pen TAbstractGraphObject::DrawPen(bool mono, TColor32 monoColor) const
{
    // The mono pen used for region passes is always solid with width 0, whatever the object's own
    // style.
    if (mono)
        return {monoColor, 0.0f, grSolid};
    return {OpaqueColor32(Color()), DrawWidth, LineStyle()};
}

// Draws only the point markers. Subclasses call it after their figure so the markers sit on top.
void TAbstractGraphObject::Draw(Bitmap32& bitmap, bool, TColor32)
{
    TKvCustomGraph* g = Graph();
    if (!m_state.ShowPoints || !g)
        return;
    const TColor32 c = OpaqueColor32(Color());
    // At most the first two points get a marker, whatever the object's point count.
    for (int i = 0; i < std::min(2, PointCount()); ++i) {
        try {
            const TKvGraphPt p = GetPoint(i)->GetXY();
            if (!finitePt(p))
                continue;
            const TFixedPoint f = GraphFixedPoint(*g, p.X, p.Y);
            // Filled circle of size 3 in the object's opaque colour, centred on the sub-pixel
            // position.
            DrawSymbol(bitmap, grCircle, f.X, f.Y, c, c, true, 3);
        } catch (...) {
            // A marker whose point does not evaluate is left out.
        }
    }
}

namespace {

// Places a label at the rightmost point of values, with its vertical alignment by where that
// point lies between the lowest and the highest y.
void placeLabel(TGraphObjectLabel& label, const TKvGraphPtArray& values, bool withOffsets)
{
    // With withOffsets true, the label records which point it hangs from and zeroes its offsets.
    // Region labels pass false and keep their own.
    int ref = TGraphObjectState::RightmostIndex(values);
    double lo = 0, hi = 0;
    if (ref >= 0) {
        // lo and hi start from a real value rather than 0, so all-negative or all-positive Y
        // values give the true range.
        lo = hi = values[0].Y;
        for (const TKvGraphPt& p : values) {
            lo = std::min(lo, p.Y);
            hi = std::max(hi, p.Y);
        }
        // A label created without a point gets one here before its anchor is set.
        if (label.PointCount() == 0)
            label.AddPoint();
        label.GetPoint(0)->SetXY(values[std::size_t(ref)]);
        if (withOffsets) {
            label.RefPoint = ref;
            label.DX = 0;
            label.DY = 0;
        }
    }
    label.HAlignment = taLeftJustify;
    label.VAlignment = taMiddle;
    // Alignment stays middle when there are no points, no offsets, or all Y values are equal. The
    // equal case would otherwise divide by zero.
    if (ref < 0 || !withOffsets || SameValue(lo, hi))
        return;
    // Relative height of the anchor point. With Y values 0 and 10 and the rightmost point at 9.5,
    // r is 0.95 and the label aligns top; at 0.5 it stays middle.
    const double r = (values[std::size_t(ref)].Y - lo) / (hi - lo);
    if (r > 0.9)
        label.VAlignment = taTop;
    else if (r < 0.1)
        label.VAlignment = taBottom;
}

} // namespace

// Places the label once. After PositionSet is true, later point edits no longer move it.
void TAbstractGraphObject::UpdateLabel()
{
    TGraphObjectLabel* label = m_state.Label;
    if (!label || label->PositionSet)
        return;
    // Points that do not evaluate leave the label unplaced until they do.
    const std::optional<TKvGraphPtArray> values = m_state.Values();
    if (!values)
        return;
    try {
        placeLabel(*label, *values, true);
    } catch (const Exception&) {
        // A point the label cannot take leaves it where it was; it is not placed again.
    }
    // PositionSet is set even when placing threw, so a failed placement is not retried.
    label->PositionSet = true;
    NotifyGraphChanged();
}

// Maps the style to 0 solid, 1 any non-solid style, 2 for objects that have no line style at all.
int TAbstractGraphObject::GetLineStyle() const
{
    if (!m_hasLineStyle)
        return 2;
    return LineStyle() != grSolid ? 1 : 0;
}

void TAbstractGraphObject::SetLineStyle(int value)
{
    // Any value other than 1 means solid. Objects without a line style ignore the call.
    if (m_hasLineStyle)
        TKvGraphCustomPlot::SetLineStyle(value == 1 ? grDashed : grSolid);
}

void TAbstractGraphObject::AddLabel(TGraphManager* manager)
{
    if (m_state.Label)
        return;
    // Unlike the region's AddLabel, this ties the label to the object, so the label can draw a
    // leader line to it.
    NewLabel(manager)->SetTarget(this);
    UpdateLabel();
}

// ---- lines ----

void TGraphLineObject::DrawFigure(Bitmap32& bitmap, const TKvGraphPt& a, const TKvGraphPt& b, TColor32 color,
                                  float width, TKvGRLineStyle style)
{
    // Callers check Graph() first; this dereferences it unconditionally.
    TKvCustomGraph& g = *Graph();
    if (ExtendLine)
        DrawGraphLine(bitmap, g, color, width, style, a.X, a.Y, b.X, b.Y);
    else
        DrawGraphSegment(bitmap, g, color, width, style, a.X, a.Y, b.X, b.Y);
    // The start arrow is drawn from b toward a, so its tip lands on the first point. The end arrow
    // points from a to b.
    if (StartArrow)
        DrawGraphArrowHead(bitmap, g, b, a, color, ArrowSize);
    if (EndArrow)
        DrawGraphArrowHead(bitmap, g, a, b, color, ArrowSize);
}

void TGraphLineObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    // Exactly two evaluable points are needed. With fewer or more, only the base markers are
    // drawn.
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(2)) {
        const Pen pen = DrawPen(mono, monoColor);
        DrawFigure(bitmap, (*v)[0], (*v)[1], pen.Color, pen.Width, pen.Style);
    }
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphLineObject::DistanceInPixels(double x, double y)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf(2);
    if (!g || !v)
        return -1;
    const TKvGraphPt &a = (*v)[0], &b = (*v)[1];
    // Two coincident points define no direction. Hits are then measured to the vertical line
    // through a.X, spanning the Y axis range.
    if (SameValue(a.X, b.X) && SameValue(a.Y, b.Y))
        return SegmentDistancePixels(g, {a.X, g->AxisY().Maximum()}, {a.X, g->AxisY().Minimum()}, x, y, true);
    return SegmentDistancePixels(g, a, b, x, y, ExtendLine);
}

void TGraphLineObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() < 2 || !Graph())
        return;
    // Only the first two points are used, even if the tool passes more.
    DrawFigure(bitmap, points[0], points[1], color, PreviewWidth, LineStyle());
}

void TGraphLineObject::writeProperties(PropertyStream& out) const
{
    TAbstractGraphObject::writeProperties(out);
    out.write(QStringLiteral("ExtendLine"), ExtendLine);
    out.write(QStringLiteral("StartArrow"), StartArrow);
    out.write(QStringLiteral("EndArrow"), EndArrow);
}

void TGraphLineObject::readProperties(const PropertyStream& in)
{
    TAbstractGraphObject::readProperties(in);
    // Each flag keeps its current value when the stream lacks the key.
    ExtendLine = in.read(QStringLiteral("ExtendLine"), ExtendLine).toBool();
    StartArrow = in.read(QStringLiteral("StartArrow"), StartArrow).toBool();
    EndArrow = in.read(QStringLiteral("EndArrow"), EndArrow).toBool();
}

// ---- circle ----

void TGraphCircleObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(2)) {
        const Pen pen = DrawPen(mono, monoColor);
        DrawGraphCircle(bitmap, *Graph(), pen.Color, pen.Width, pen.Style, (*v)[0].X, (*v)[0].Y, (*v)[1].X,
                        (*v)[1].Y);
    }
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphCircleObject::DistanceInPixels(double x, double y)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf(2);
    if (!g || !v)
        return -1;
    const TKvGraphPt &c = (*v)[0], &p = (*v)[1];
    // The radius is the plot-value distance from the centre (first point) to the second point.
    const double r = PointDistance(c, p);
    const double d = std::hypot(x - c.X, y - c.Y);
    // A cursor exactly on the centre has no direction to project along, so it answers -1 instead
    // of a distance.
    if (!(d > 0) || !std::isfinite(r / d))
        return -1;
    // Projects the cursor radially onto the circle. With centre (0,0), point (3,4) giving r = 5,
    // and cursor (6,8) at d = 10, the nearest point is (3,4).
    const double nx = c.X + (x - c.X) * r / d, ny = c.Y + (y - c.Y) * r / d;
    // The gap is measured in pixels between the cursor and that radial point.
    return PointsDistancePixels(g, x, y, nx, ny);
}

void TGraphCircleObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() < 2 || !Graph())
        return;
    DrawGraphCircle(bitmap, *Graph(), color, PreviewWidth, LineStyle(), points[0].X, points[0].Y, points[1].X,
                    points[1].Y);
}

// ---- parabola ----

void TGraphParabolaObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(2)) {
        const Pen pen = DrawPen(mono, monoColor);
        DrawGraphParabola(bitmap, *Graph(), pen.Color, pen.Width, pen.Style, ParabolaType, (*v)[0].X, (*v)[0].Y,
                          (*v)[1].X, (*v)[1].Y);
    }
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphParabolaObject::DistanceInPixels(double x, double y)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf(2);
    if (!g || !v)
        return -1;
    // Worked out for the vertical axis; for the horizontal one x and y trade places, and
    // swap() turns a point back before its pixels are measured.
    const bool h = ParabolaType == ptLeftRight;
    // Mirrors a point across y = x for the horizontal case. Applied twice it restores the point,
    // so the measurement works in one orientation only.
    auto swap = [h](TKvGraphPt p) { return h ? TKvGraphPt{p.Y, p.X} : p; };
    const TKvGraphPt V = swap((*v)[0]), P = swap((*v)[1]);
    const double X = h ? y : x, Y = h ? x : y;
    // dX and dY are the plot-value widths of 5 pixels along the swapped axes. Together they make
    // the hit box around the cursor.
    const double dX = h ? g->AxisY().PixelLengthToValue(5) : g->AxisX().PixelLengthToValue(5);
    const double dY = h ? g->AxisX().PixelLengthToValue(5) : g->AxisY().PixelLengthToValue(5);
    // Every distance is measured between swapped-back points and the real cursor (x, y), so the
    // pixel scales of the true axes apply.
    auto line = [&](TKvGraphPt a, TKvGraphPt b) { return SegmentDistancePixels(g, swap(a), swap(b), x, y, true); };
    // A point level with the vertex makes the parabola degenerate into the straight line through
    // both points.
    if (std::fabs(P.Y - V.Y) <= 1e-6)
        return line(V, P);
    // Focal parameter of Y = V.Y + (X - V.X)^2 / (4p). With V = (0,0) and P = (2,1), p = 4 / 4 =
    // 1, so f(u) = u^2 / 4 and f(2) = 1.
    const double p = (P.X - V.X) * (P.X - V.X) / ((P.Y - V.Y) * 4);
    if (!std::isfinite(p))
        return -1;
    // With p near zero, P lies straight above or below the vertex and the curve becomes a ray from
    // V through P. A cursor on P's side measures to that line; one on the other side measures to
    // the vertex.
    if (std::fabs(p) <= 1e-6) {
        if ((V.Y < P.Y && V.Y < Y) || (V.Y > P.Y && V.Y > Y))
            return line(V, P);
        return PointDistancePixels(g, swap(V), x, y);
    }
    auto f = [&](double u) { return V.Y + (u - V.X) * (u - V.X) / (4 * p); };
    // Samples the curve at the left and right edges of the 5-pixel box around the cursor.
    const double fl = f(X - dX), fr = f(X + dX);
    const double a = fl - (Y + dY), b = fr - (Y + dY), c = fl - (Y - dY), d = fr - (Y - dY);
    // When both samples lie above the box's top and bottom, or both below, the curve passes the
    // box by and counts as not hit.
    if ((a > 0 && b > 0 && c > 0 && d > 0) || (a < 0 && b < 0 && c < 0 && d < 0))
        return -1;
    if (!std::isfinite(fl) || !std::isfinite(fr))
        return -1;
    // Otherwise the curve inside the box is approximated by the chord between the two samples, and
    // the distance to that line is returned.
    return line({X - dX, fl}, {X + dX, fr});
}

void TGraphParabolaObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() < 2 || !Graph())
        return;
    DrawGraphParabola(bitmap, *Graph(), color, PreviewWidth, LineStyle(), ParabolaType, points[0].X, points[0].Y,
                      points[1].X, points[1].Y);
}

void TGraphParabolaObject::writeProperties(PropertyStream& out) const
{
    TAbstractGraphObject::writeProperties(out);
    out.write(QStringLiteral("ParabolaType"), int(ParabolaType));
}

void TGraphParabolaObject::readProperties(const PropertyStream& in)
{
    TAbstractGraphObject::readProperties(in);
    // Only the stored value 1 gives the horizontal axis; any other value reads as up-down.
    ParabolaType = in.read(QStringLiteral("ParabolaType"), 0).toInt() == 1 ? ptLeftRight : ptUpDown;
}

// ---- curves ----

void TGraphCurve3Object::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    // The three-point curve needs exactly three evaluable points.
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(3)) {
        const Pen pen = DrawPen(mono, monoColor);
        DrawGraphCurve3(bitmap, *Graph(), *v, pen.Color, pen.Style, pen.Width);
    }
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphCurve3Object::DistanceInPixels(double x, double y)
{
    const std::optional<TKvGraphPtArray> v = ValuesIf(3);
    return v ? Curve3DistancePixels(Graph(), *v, x, y) : -1;
}

void TGraphCurve3Object::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    // Unlike the lines, the preview needs exactly three points and draws nothing for two.
    if (points.size() != 3 || !Graph())
        return;
    DrawGraphCurve3(bitmap, *Graph(), points, color, LineStyle(), PreviewWidth);
}

void TGraphCurveXObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    // Any count is accepted here, and the size check below asks for at least two points for the
    // spline.
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    if (v && v->size() >= 2) {
        const Pen pen = DrawPen(mono, monoColor);
        DrawGraphCurveX(bitmap, *Graph(), *v, pen.Color, pen.Style, pen.Width);
    }
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphCurveXObject::DistanceInPixels(double x, double y)
{
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    return v && v->size() >= 2 ? CurveXDistancePixels(Graph(), *v, x, y) : -1;
}

void TGraphCurveXObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() < 2 || !Graph())
        return;
    DrawGraphCurveX(bitmap, *Graph(), points, color, LineStyle(), PreviewWidth);
}

// ---- filled shapes ----

namespace {

TColor32 fillColor(TColor color, bool mono, TColor32 monoColor)
{
    // Filled shapes use alpha 200 of 255 so what lies under them shows through. The mono colour is
    // taken as given.
    return mono ? monoColor : SetAlpha(OpaqueColor32(color), 200);
}

// Answers only inside or outside: 0 when the polygon contains the point, -1 otherwise, with no
// distance to the edge.
int insideDistance(const TKvGraphPtArray& v, double x, double y)
{
    TDoublePtList list;
    for (const TKvGraphPt& p : v)
        list.AddPoint(p);
    return list.ContainsPoint(x, y) ? 0 : -1;
}

} // namespace

void TGraphTriangleObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(3))
        FillGraphPolygon(bitmap, *Graph(), *v, fillColor(Color(), mono, monoColor));
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphTriangleObject::DistanceInPixels(double x, double y)
{
    const std::optional<TKvGraphPtArray> v = ValuesIf(3);
    return v ? insideDistance(*v, x, y) : -1;
}

void TGraphTriangleObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() == 3 && Graph())
        FillGraphPolygon(bitmap, *Graph(), points, color);
}

void TGraphPolygonObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    // No size check: whatever number of points evaluates is passed to the fill.
    if (const std::optional<TKvGraphPtArray> v = ValuesIf())
        FillGraphPolygon(bitmap, *Graph(), *v, fillColor(Color(), mono, monoColor));
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphPolygonObject::DistanceInPixels(double x, double y)
{
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    // Fewer than three points enclose no area and are never hit.
    return v && v->size() >= 3 ? insideDistance(*v, x, y) : -1;
}

void TGraphPolygonObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    // The preview fills any number of points, including the one or two of an unfinished polygon.
    if (Graph())
        FillGraphPolygon(bitmap, *Graph(), points, color);
}

void TGraphRectangleObject::DrawFigure(Bitmap32& bitmap, const TKvGraphPt& p0, const TKvGraphPt& p1, TColor32 fill)
{
    TKvCustomGraph& g = *Graph();
    // A rectangle with zero width or height has no area. It is drawn as a segment in the object's
    // own colour and style instead, even in the preview, where fill is ignored.
    if (!SameValue(p0.X, p1.X) && !SameValue(p0.Y, p1.Y))
        FillGraphPolygon(bitmap, g, {{p0.X, p0.Y}, {p1.X, p0.Y}, {p1.X, p1.Y}, {p0.X, p1.Y}}, fill);
    else
        DrawGraphSegment(bitmap, g, OpaqueColor32(Color()), DrawWidth, LineStyle(), p0.X, p0.Y, p1.X, p1.Y);
}

void TGraphRectangleObject::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    if (!Graph())
        return;
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(2))
        DrawFigure(bitmap, (*v)[0], (*v)[1], fillColor(Color(), mono, monoColor));
    TAbstractGraphObject::Draw(bitmap, mono, monoColor);
}

int TGraphRectangleObject::DistanceInPixels(double x, double y)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf(2);
    if (!g || !v)
        return -1;
    // The two points may be any opposite corners. min and max turn them into ordered bounds.
    const double x0 = std::min((*v)[0].X, (*v)[1].X), x1 = std::max((*v)[0].X, (*v)[1].X);
    const double y0 = std::min((*v)[0].Y, (*v)[1].Y), y1 = std::max((*v)[0].Y, (*v)[1].Y);
    // Inside both ranges is a hit at distance 0. Inside one range, the nearest thing is the edge
    // facing the cursor; inside neither, the nearest corner. With x 0..4, y 0..2 and cursor (2,5),
    // the top edge y = 2 is measured.
    const bool inX = x >= x0 && x <= x1, inY = y >= y0 && y <= y1;
    if (inX && inY)
        return 0;
    if (inX) {
        const double sy = y > y1 ? y1 : y0;
        return SegmentDistancePixels(g, {x0, sy}, {x1, sy}, x, y, false);
    }
    if (inY) {
        const double sx = x > x1 ? x1 : x0;
        return SegmentDistancePixels(g, {sx, y0}, {sx, y1}, x, y, false);
    }
    return PointDistancePixels(g, {x > x1 ? x1 : x0, y > y1 ? y1 : y0}, x, y);
}

void TGraphRectangleObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    if (points.size() == 2 && Graph())
        DrawFigure(bitmap, points[0], points[1], color);
}

// ---- point ----

TGraphPointObject::TGraphPointObject()
{
    // A point has no line style and may be drawn outside the plot clip.
    m_hasLineStyle = false;
    SetNoClip(true);
}

void TGraphPointObject::Draw(Bitmap32& bitmap, bool, TColor32)
{
    // Mono is not used: in the region pass the point bounds regions in its own colour.
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(1))
        DrawPreview(bitmap, *v, OpaqueColor32(Color()));
}

void TGraphPointObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    TKvCustomGraph* g = Graph();
    if (points.empty() || !g)
        return;
    const TKvGraphPt& p = points[0];
    TKvGraphAxis &ax = g->AxisX(), &ay = g->AxisY();
    if (DrawLines) {
        // Dotted guides run from the X axis minimum across to the point, and from the Y axis
        // minimum up to it.
        DrawGraphSegment(bitmap, *g, color, DrawWidth, grDotted, ax.Minimum(), p.Y, p.X, p.Y);
        DrawGraphSegment(bitmap, *g, color, DrawWidth, grDotted, p.X, ay.Minimum(), p.X, p.Y);
    }
    if (DrawValues) {
        const IntRect& r = g->PlotRect();
        bitmap.setFont(ax.LabelFont());
        QString text = ax.FormatValue(p.X);
        QSize s = TextExtent32(bitmap, text, 2);
        const int px = ax.ValueToPixel(p.X);
        // The X value sits 3 pixels right of the guide unless it would pass the plot's right edge.
        // With px 500, text width 40 and right edge 530, 543 > 530 moves it to 457.
        const int left = px + 3 + s.width() > r.right ? px - s.width() - 3 : px + 3;
        TextOut32(bitmap, left, r.bottom - s.height() - 3, text, 2, color);
        bitmap.setFont(ay.LabelFont());
        text = ay.FormatValue(p.Y);
        s = TextExtent32(bitmap, text, 2);
        const int py = ay.ValueToPixel(p.Y);
        // The Y value sits above the point unless that would pass the plot's top. It then goes 3
        // pixels below.
        const int top = py - s.height() - 3 < r.top ? py + 3 : py - s.height() - 3;
        TextOut32(bitmap, r.left + 3, top, text, 2, color);
    }
    const TFixedPoint f = GraphFixedPoint(*g, p.X, p.Y);
    DrawSymbol(bitmap, grCircle, f.X, f.Y, color, color, true, 3);
}

int TGraphPointObject::DistanceInPixels(double x, double y)
{
    // Any count is accepted; only the first point is measured.
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    return v && !v->empty() ? PointDistancePixels(Graph(), (*v)[0], x, y) : -1;
}

void TGraphPointObject::writeProperties(PropertyStream& out) const
{
    TAbstractGraphObject::writeProperties(out);
    out.write(QStringLiteral("DrawLines"), DrawLines);
    out.write(QStringLiteral("DrawValues"), DrawValues);
}

void TGraphPointObject::readProperties(const PropertyStream& in)
{
    TAbstractGraphObject::readProperties(in);
    // Unlike the line flags, these default to false when absent rather than keeping the current
    // value.
    DrawLines = in.read(QStringLiteral("DrawLines"), false).toBool();
    DrawValues = in.read(QStringLiteral("DrawValues"), false).toBool();
}

// ---- text ----

TGraphTextObject::TGraphTextObject() : TextFont(QStringLiteral("Times New Roman"), 10)
{
    // Text has no line style and may overhang the plot clip.
    m_hasLineStyle = false;
    SetNoClip(true);
}

TGraphTextObject::~TGraphTextObject()
{
    // An open editor belongs to this object's edit, so it is closed before the object goes.
    if (m_editManager)
        m_editManager->CloseTextEditor();
}

void TGraphTextObject::notification(Component* c, TOperation op)
{
    // Forgets the manager when it is freed first, so the destructor never calls a freed manager.
    if (op == opRemove && c == m_editManager)
        m_editManager = nullptr;
    TAbstractGraphObject::notification(c, op);
}

QLineEdit* TGraphTextObject::Editor() const
{
    return m_editManager ? m_editManager->TextEditor() : nullptr;
}

QString TGraphTextObject::DisplayText() const
{
    return trimControls(Text).isEmpty() ? QStringLiteral("???") : Text;
}

namespace {

// The typeset form of a formula text, or null when it does not read.
std::unique_ptr<TKvGraphFormula> typeset(TKvCustomGraph* g, const Font& font, const QString& s)
{
    // Builds a formula from the text with function interpretation off, and the graph's decimal
    // comma settings when there is a graph.
    std::unique_ptr<TKvGraphFormula> f = CreateGraphFormula();
    try {
        TKvGraphFormulaSettings settings;
        settings.TextFont = font;
        settings.InterpretFunctions = false;
        if (g) {
            settings.SIComma = g->SIComma;
            settings.SICommaChar = g->SICommaChar;
            settings.SICommaDecimal = g->SICommaDecimal;
        }
        f->SetText(s, settings);
        (void)f->Size();
    } catch (...) {
        return nullptr;
    }
    return f;
}

QString errorText(const QString& s)
{
    // A formula that cannot be typeset is shown as plain text with this prefix.
    return QStringLiteral("!ERROR-") + s;
}

} // namespace

QSize TGraphTextObject::MeasureText(Bitmap32& bitmap, const QString& s)
{
    // In formula mode a readable formula is measured by its typeset size; otherwise the plain or
    // error text is measured in the text font.
    if (Formula) {
        if (std::unique_ptr<TKvGraphFormula> f = typeset(Graph(), TextFont, s))
            return f->Size();
    }
    bitmap.setFont(TextFont);
    return TextExtent32(bitmap, Formula ? errorText(s) : s, 2);
}

// Returns the text rectangle and stores the wider frame in m_frameRect for LeaderLine. The
// anchored side of the frame touches the anchor and the free side adds the margin. With left
// alignment, anchor x 100, margin 5 and width 40: text 105..145, frame 100..150.
QRect TGraphTextObject::TextRect(QPoint anchor, QSize size)
{
    const int m = Margin;
    int left = 0, right = 0, top = 0, bottom = 0, fl = 0, fr = 0, ft = 0, fb = 0;
    switch (HAlignment) {
    case taLeftJustify:
        left = anchor.x() + m;
        right = left + size.width();
        fl = anchor.x();
        fr = right + m;
        break;
    case taRightJustify:
        right = anchor.x() - m;
        left = right - size.width();
        fl = left - m;
        fr = anchor.x();
        break;
    case taCenter:
        // Centred text gets the margin on both sides of the frame instead of touching the anchor.
        left = anchor.x() - size.width() / 2;
        right = left + size.width();
        fl = left - m;
        fr = right + m;
        break;
    }
    switch (VAlignment) {
    case taTop:
        // Top alignment puts the text's top edge at the anchor row plus the margin.
        top = anchor.y() + m;
        bottom = top + size.height();
        ft = anchor.y();
        fb = bottom + m;
        break;
    case taBottom:
        bottom = anchor.y() - m;
        top = bottom - size.height();
        ft = top - m;
        fb = anchor.y();
        break;
    case taMiddle:
        top = anchor.y() - size.height() / 2;
        bottom = top + size.height();
        ft = top - m;
        fb = bottom + m;
        break;
    }
    // QRect from corners with exclusive right and bottom edges.
    m_frameRect = QRect(QPoint(fl, ft), QSize(fr - fl, fb - ft));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QRect TGraphTextObject::LayOut(Bitmap32& bitmap, QPoint anchor)
{
    return TextRect(anchor, MeasureText(bitmap, DisplayText()));
}

void TGraphTextObject::Draw(Bitmap32& bitmap, bool, TColor32)
{
    // Mono is not used: the text bounds regions in its own colour.
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(1))
        DrawPreview(bitmap, *v, OpaqueColor32(Color()));
}

void TGraphTextObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    TKvCustomGraph* g = Graph();
    if (points.empty() || !g)
        return;
    // The anchor is the first point converted to pixels through the X and Y axes.
    const QPoint anchor(g->AxisX().ValueToPixel(points[0].X), g->AxisY().ValueToPixel(points[0].Y));
    const QString shown = DisplayText();
    if (Formula) {
        Font f = TextFont;
        f.setColor(QColor::fromRgba(color));
        // The formula is typeset with the font recoloured, since its colour comes from the font
        // and not from a text call.
        if (std::unique_ptr<TKvGraphFormula> formula = typeset(g, f, shown)) {
            const QRect r = TextRect(anchor, formula->Size());
            try {
                formula->Draw(bitmap, r.left(), r.top());
            } catch (...) {
                // A formula that fails while drawing leaves its place empty.
            }
            // Once the formula typeset, the plain fallback is skipped even if drawing failed.
            return;
        }
    }
    const QString plain = Formula ? errorText(shown) : shown;
    bitmap.setFont(TextFont);
    const QRect r = TextRect(anchor, TextExtent32(bitmap, plain, 2));
    TextOut32(bitmap, r.left(), r.top(), plain, 2, color);
}

int TGraphTextObject::DistanceInPixels(double x, double y)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    if (!g || !v || v->empty())
        return -1;
    const QPoint anchor(g->AxisX().ValueToPixel((*v)[0].X), g->AxisY().ValueToPixel((*v)[0].Y));
    // A 1x1 scratch bitmap gives a font context for measuring without touching the real canvas.
    ImageBitmap32 scratch(1, 1);
    const QRect r = LayOut(scratch, anchor);
    const QPoint p(g->AxisX().ValueToPixel(x), g->AxisY().ValueToPixel(y));
    // A hit inside the text answers the fixed distance 3, not 0.
    return r.contains(p) ? 3 : -1;
}

bool TGraphTextObject::BeginEdit(TGraphManager* manager)
{
    TKvCustomGraph* g = Graph();
    const std::optional<TKvGraphPtArray> v = ValuesIf();
    // Needs a graph, at least one evaluable point and a manager; otherwise nothing is opened and
    // false is returned.
    if (!g || !v || v->empty() || !manager)
        return false;
    m_editManager = manager;
    // Each of the two hears when the other is freed.
    freeNotification(manager);
    const QPoint anchor(g->AxisX().ValueToPixel((*v)[0].X), g->AxisY().ValueToPixel((*v)[0].Y));
    ImageBitmap32 scratch(1, 1);
    const QRect r = LayOut(scratch, anchor);
    QFont qf(TextFont.name());
    qf.setPixelSize(TextFont.pixelSize());
    // The editor runs from the text to the graph's right edge.
    manager->ShowTextEditor(QRect(r.left(), r.top(), g->width() - r.left(), r.height()), qf, Text);
    return true;
}

bool TGraphTextObject::EndEdit()
{
    // The manager is taken and cleared first, so a second EndEdit finds none and returns at once.
    TGraphManager* manager = std::exchange(m_editManager, nullptr);
    if (!manager || !manager->TextEditor())
        return true;
    // The edited text is trimmed of edge blanks and controls before it is stored.
    Text = trimControls(manager->CloseTextEditor());
    NotifyGraphChanged();
    return true;
}

void TGraphTextObject::writeProperties(PropertyStream& out) const
{
    TAbstractGraphObject::writeProperties(out);
    out.write(QStringLiteral("Text"), Text);
    out.write(QStringLiteral("HAlignment"), int(HAlignment));
    out.write(QStringLiteral("VAlignment"), int(VAlignment));
    out.write(QStringLiteral("Margin"), Margin);
    out.write(QStringLiteral("Formula"), Formula);
}

void TGraphTextObject::readProperties(const PropertyStream& in)
{
    TAbstractGraphObject::readProperties(in);
    Text = in.read(QStringLiteral("Text")).toString();
    // Stored alignments are clamped to 0..2, so an out-of-range value reads as the nearest valid
    // one.
    HAlignment = TAlignment(std::clamp(in.read(QStringLiteral("HAlignment"), 0).toInt(), 0, 2));
    VAlignment = TKvVAlignment(std::clamp(in.read(QStringLiteral("VAlignment"), 0).toInt(), 0, 2));
    Margin = in.read(QStringLiteral("Margin"), Margin).toInt();
    Formula = in.read(QStringLiteral("Formula"), false).toBool();
}

// ---- label ----

TGraphObjectLabel::TGraphObjectLabel()
{
    // Labels sit 5 pixels from their anchor and cannot be moved as ordinary objects.
    Margin = 5;
    m_state.Movable = false;
}

TGraphObjectLabel::~TGraphObjectLabel() = default;

void TGraphObjectLabel::SetTarget(IEditableGraphObject* target)
{
    m_target = target;
}

void TGraphObjectLabel::notification(Component* c, TOperation op)
{
    // The target is compared by its component, so a freed target stops leader lines and colour
    // lookups.
    if (op == opRemove && m_target && m_target->GetObject() == c)
        m_target = nullptr;
    if (op == opRemove && c == m_menuManager)
        m_menuManager = nullptr;
    TGraphTextObject::notification(c, op);
}

bool TGraphObjectLabel::LeaderLine(TKvGraphPt& from, TKvGraphPt& to)
{
    TKvCustomGraph* g = Graph();
    // A leader line needs a graph, a live target, a placed label, a valid reference index and the
    // label's own point.
    if (!g || !m_target || !PositionSet || RefPoint < 0 || RefPoint >= m_target->PointCount() || PointCount() < 1)
        return false;
    TKvGraphPt ref, own;
    try {
        ref = m_target->GetPoint(RefPoint)->GetXY();
        own = GetPoint(0)->GetXY();
    } catch (...) {
        return false;
    }
    // When the label sits within 20 pixels of its reference point, no leader line is drawn.
    if (!finitePt(ref) || !finitePt(own) || PointsDistancePixels(g, ref.X, ref.Y, own.X, own.Y) <= 20)
        return false;
    QRect r = m_frameRect.normalized();
    TKvGraphAxis &ax = g->AxisX(), &ay = g->AxisY();
    // The frame's pixel edges become plot values, so the line end can be clamped in the same units
    // as the reference point.
    const double left = ax.PixelToValue(r.left()), right = ax.PixelToValue(r.left() + r.width());
    const double top = ay.PixelToValue(r.top()), bottom = ay.PixelToValue(r.top() + r.height());
    // CenterX and CenterY are refreshed on every call and written with the properties.
    CenterX = (left + right) / 2;
    CenterY = (top + bottom) / 2;
    // The line ends on the frame edge facing the reference point, or at the frame centre along an
    // axis where the point lies within the frame.
    to.X = ref.X < left ? left : ref.X > right ? right : CenterX;
    to.Y = ref.Y > top ? top : ref.Y < bottom ? bottom : CenterY;
    const int d = PointsDistancePixels(g, ref.X, ref.Y, to.X, to.Y);
    if (d <= 0)
        return false;
    // The line starts 7 pixels from the reference point along the line, leaving the marker clear.
    // At d = 70 pixels, t is 0.1.
    const double t = 7.0 / d;
    from = {Interpolate(ref.X, to.X, t), Interpolate(ref.Y, to.Y, t)};
    return true;
}

void TGraphObjectLabel::Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor)
{
    TGraphTextObject::Draw(bitmap, mono, monoColor);
    TKvGraphPt from, to;
    if (!LeaderLine(from, to))
        return;
    // A hairline of width 0.3 in the target's colour, drawn after the text.
    DrawGraphSegment(bitmap, *Graph(), OpaqueColor32(m_target->GetColor()), 0.3f, grSolid, from.X, from.Y, to.X,
                     to.Y);
}

void TGraphObjectLabel::ChooseText(const QString& text)
{
    // Applies a menu choice and asks for a redraw.
    Text = text;
    NotifyGraphChanged();
}

QMenu* TGraphObjectLabel::Menu() const
{
    return m_menuManager ? m_menuManager->LabelMenu() : nullptr;
}

void TGraphObjectLabel::Click(TGraphManager* manager, double, double)
{
    TKvCustomGraph* g = Graph();
    if (!manager || !g)
        return;
    std::vector<TGraphManager::TLabelChoice> choices;
    for (const QString& caption : manager->LabelTexts) {
        // Each choice starts with the caption as both its value and its text, and no icon.
        TGraphManager::TLabelChoice& a = choices.emplace_back(TGraphManager::TLabelChoice{caption, caption, {}});
        if (Formula) {
            // The caption typeset, as the item's picture.
            if (std::unique_ptr<TKvGraphFormula> f = typeset(g, TextFont, caption)) {
                // A caption larger than a menu entry's picture may be is offered as its text.
                constexpr int MaxIconWidth = 1024, MaxIconHeight = 256;
                const QSize s = f->Size();
                // Only a typeset caption with positive size within 1024 by 256 pixels becomes an
                // icon; larger ones keep their text.
                if (s.width() > 0 && s.height() > 0 && s.width() <= MaxIconWidth && s.height() <= MaxIconHeight) {
                    // The image is 4 pixels larger than the formula and cleared to zero, so the
                    // formula sits 2 pixels in on every side.
                    ImageBitmap32 img(s.width() + 4, s.height() + 4);
                    img.clear(0);
                    f->Draw(img, 2, 2);
                    a.Icon = QIcon(QPixmap::fromImage(img.image()));
                    // With an icon, the text is blanked so the entry shows only the picture.
                    a.Text = QString();
                }
            } else {
                // A caption that does not typeset is offered with the error prefix, as the label
                // would show it.
                a.Text = errorText(caption);
            }
        }
    }
    std::optional<QPoint> at;
    if (const std::optional<TKvGraphPtArray> v = ValuesIf(); v && !v->empty()) {
        const QPoint anchor(g->AxisX().ValueToPixel((*v)[0].X), g->AxisY().ValueToPixel((*v)[0].Y));
        ImageBitmap32 scratch(1, 1);
        const QRect r = LayOut(scratch, anchor);
        // The menu opens at the bottom-left corner of the label's text, mapped to screen
        // coordinates. Without evaluable points, no position is given.
        at = g->mapToGlobal(QPoint(r.left(), r.top() + r.height()));
    }
    // The manager is kept so Menu() can find the open menu until notification clears it.
    m_menuManager = manager;
    manager->ShowLabelMenu(*this, choices, at);
}

void TGraphObjectLabel::writeProperties(PropertyStream& out) const
{
    TGraphTextObject::writeProperties(out);
    out.write(QStringLiteral("XPercent"), XPercent);
    out.write(QStringLiteral("YPercent"), YPercent);
    out.write(QStringLiteral("DX"), DX);
    out.write(QStringLiteral("DY"), DY);
    out.write(QStringLiteral("RefPoint"), RefPoint);
    out.write(QStringLiteral("PositionSet"), PositionSet);
    out.write(QStringLiteral("CenterX"), CenterX);
    out.write(QStringLiteral("CenterY"), CenterY);
}

void TGraphObjectLabel::readProperties(const PropertyStream& in)
{
    TGraphTextObject::readProperties(in);
    XPercent = in.read(QStringLiteral("XPercent"), 0.0).toDouble();
    YPercent = in.read(QStringLiteral("YPercent"), 0.0).toDouble();
    DX = in.read(QStringLiteral("DX"), 0.0).toDouble();
    DY = in.read(QStringLiteral("DY"), 0.0).toDouble();
    // A missing RefPoint reads as 0, the first point of the target.
    RefPoint = in.read(QStringLiteral("RefPoint"), 0).toInt();
    PositionSet = in.read(QStringLiteral("PositionSet"), false).toBool();
    CenterX = in.read(QStringLiteral("CenterX"), 0.0).toDouble();
    CenterY = in.read(QStringLiteral("CenterY"), 0.0).toDouble();
}

// ---- region ----

TGraphRegionObject::TGraphRegionObject()
{
    // Regions show their marker by default.
    DrawMarker = true;
}

bool TGraphRegionObject::PrepareFill()
{
    // Only the first point matters: it becomes the region's location, set without a change notice.
    const std::optional<TKvGraphPtArray> v = m_state.Values();
    if (!v || v->empty())
        return false;
    SetLocationQuiet((*v)[0].X, (*v)[0].Y);
    return true;
}

void TGraphRegionObject::DrawRegionMarker(Bitmap32& bitmap)
{
    // The base marker is drawn only after the location has been moved to the current first point.
    if (PrepareFill())
        TKvGraphRegion::DrawRegionMarker(bitmap);
}

// Unlike the base version, this places the label on every call and does not set PositionSet or the
// offsets.
void TGraphRegionObject::UpdateLabel()
{
    TGraphObjectLabel* label = m_state.Label;
    if (!label)
        return;
    const std::optional<TKvGraphPtArray> v = m_state.Values();
    if (!v || v->empty())
        return;
    try {
        placeLabel(*label, *v, false);
    } catch (const Exception&) {
        // A point the label cannot take leaves it where it was.
    }
    // The label itself is notified, not this region.
    label->NotifyGraphChanged();
}

int TGraphRegionObject::DistanceInPixels(double x, double y)
{
    const std::optional<TKvGraphPtArray> v = m_state.Values();
    // A region is hit by distance to its first point, the spot the fill starts from.
    return v && !v->empty() ? PointDistancePixels(Graph(), (*v)[0], x, y) : -1;
}

void TGraphRegionObject::DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color)
{
    TKvCustomGraph* g = Graph();
    if (points.empty() || !g)
        return;
    // The preview marker is drawn at the first point with the cursor grey and the given colour.
    rir::DrawRegionMarker(bitmap, g->AxisX().ValueToPixel(points[0].X), g->AxisY().ValueToPixel(points[0].Y),
                          CursorGrey, true, color);
}

void TGraphRegionObject::AddLabel(TGraphManager* manager)
{
    if (m_state.Label)
        return;
    // The new label is not tied to the region, so it draws no leader line.
    NewLabel(manager);
    UpdateLabel();
}

// ---- what every object shares ----

template <class Base>
TEditablePart<Base>::~TEditablePart()
{
    // The label pointer is cleared before the label is freed, so the removal notice it sends
    // cannot reach a half-cleared state.
    if (TGraphObjectLabel* label = std::exchange(m_state.Label, nullptr)) {
        // The notice link is dropped first, then the label's own pointer back here, so neither
        // side calls the other while it goes away.
        this->removeFreeNotification(label);
        label->SetTarget(nullptr);
        Component::free(label);
    }
}

template <class Base>
void TEditablePart<Base>::SetPointValue(int index, double& x, double& y)
{
    // An out-of-range index is ignored. The coordinates are taken by reference but only read.
    if (index < 0 || index >= PointCount())
        return;
    GetPoint(index)->SetX(x);
    GetPoint(index)->SetY(y);
    // The label is updated before the change notice, so listeners see the label and points agree.
    UpdateLabel();
    this->NotifyGraphChanged();
}

template <class Base>
QString TEditablePart<Base>::GetLabelText() const
{
    return m_state.Label ? m_state.Label->Text : QString();
}

template <class Base>
void TEditablePart<Base>::SetLabelText(TGraphManager* manager, const QString& text)
{
    // Creates the label when there is none yet; an existing label keeps its position.
    AddLabel(manager);
    if (!m_state.Label)
        return;
    m_state.Label->Text = text;
    UpdateLabel();
    m_state.Label->NotifyGraphChanged();
}

template <class Base>
TGraphObjectLabel* TEditablePart<Base>::NewLabel(TGraphManager* manager)
{
    // The label is owned by this object's owner, so it lives beside the object rather than inside
    // it.
    auto* label = Component::create<TGraphObjectLabel>(this->owner());
    // The label renders as a formula only when a manager exists and asks for formula labels.
    label->Formula = manager && manager->FormulaLabels;
    // Tag -1 marks the label apart from the objects the user draws.
    label->setTag(-1);
    label->AddPoint();
    m_state.Label = label;
    // This object hears when the label is freed, and clears m_state.Label in notification.
    this->freeNotification(label);
    return label;
}

template <class Base>
void TEditablePart<Base>::notification(Component* c, TOperation op)
{
    if (op == opRemove && c == m_state.Label)
        m_state.Label = nullptr;
    Base::notification(c, op);
}

template <class Base>
void TEditablePart<Base>::writeProperties(PropertyStream& out) const
{
    Base::writeProperties(out);
    m_state.WritePoints(out);
}

template <class Base>
void TEditablePart<Base>::readProperties(const PropertyStream& in)
{
    Base::readProperties(in);
    // The label follows the read points only when the stream actually held points.
    if (m_state.ReadPoints(in))
        UpdateLabel();
}

// The template is instantiated here for its two bases, plots and regions, since its members are
// defined in this file.
template class TEditablePart<TKvGraphCustomPlot>;
template class TEditablePart<TKvGraphRegion>;

void RegisterGraphObjectClasses()
{
    // A function-local static runs the registration once per process, including when called from
    // several threads, since C++11 makes its first initialisation thread-safe.
    static const bool done = [] {
        RegisterClass<TGraphLineObject>();
        RegisterClass<TGraphCircleObject>();
        RegisterClass<TGraphParabolaObject>();
        RegisterClass<TGraphPointObject>();
        RegisterClass<TGraphArrowLineObject>();
        RegisterClass<TGraphCurve3Object>();
        RegisterClass<TGraphCurveXObject>();
        RegisterClass<TGraphDblArrowLineObject>();
        RegisterClass<TGraphObjectLabel>();
        RegisterClass<TGraphRectangleObject>();
        RegisterClass<TGraphTextObject>();
        RegisterClass<TGraphTriangleObject>();
        RegisterClass<TGraphRegionObject>();
        RegisterClass<TGraphPolygonObject>();
        return true;
    }();
    (void)done;
}

} // namespace rir
