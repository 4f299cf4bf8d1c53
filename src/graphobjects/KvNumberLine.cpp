/*
 * Sets up the number-line control and draws an interval plot on it. ComputeLayout puts the two
 * ends in order, clips them to the x axis and turns them into pixels. Draw then fills the line,
 * adds an arrow where the interval runs past an axis end, and draws each remaining end's mark and
 * label. The plot draws nothing unless its graph is a number line.
 */
#include "graphobjects/KvNumberLine.h"

#include "graph/FormatFloat.h"
#include "graph/G32Interface.h"
#include "graph/KvGRUtils.h"
#include "graph/KvGraphAxis.h"
#include "platform/bitmap/Bitmap32.h"

#include <QMouseEvent>

#include <cmath>

namespace rir {

namespace {

TFixed fx(double v) { return TFixed(v * FixedOne); }
TFixedPoint fp(double x, double y) { return TFixedPoint{fx(x), fx(y)}; }

// Every pixel from (x1, y1) to (x2, y2), both inclusive.
void fillRect(Bitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 color)
{
    if (x2 < x1 || y2 < y1)
        return;
    TArrayOfArrayOfFixedPoint c(1);
    // The polygon runs to x2 + 1 and y2 + 1 so that the inclusive last column and row are covered:
    // x1 = x2 = 5 gives a polygon one pixel wide.
    c[0] = {fp(x1, y1), fp(x2 + 1, y1), fp(x2 + 1, y2 + 1), fp(x1, y2 + 1)};
    bitmap.polyPolygon(c, color, pfWinding, false);
}

// -1, 0 or 1; values within 1e-8 of each other are equal.
int compareValue(double a, double b)
{
    // With this tolerance an end lying on the axis minimum or maximum up to rounding counts as on
    // the axis, not past it, so it keeps its mark and gets no arrow.
    if (std::abs(a - b) <= 1e-8)
        return 0;
    return a < b ? -1 : 1;
}

} // namespace

TKvNumberLine::TKvNumberLine(QWidget* parent) : TKvCustomGraph(parent)
{
    // The hidden y axis runs from -1 to 1, so its value 0, where the plot draws its line, lies
    // midway up the control.
    AxisY().SetRange(-1, 1);
    AxisY().SetVisible(false);
    TKvGraphAxis& x = AxisX();
    x.SetRange(-10, 10);
    x.SetLabelSpacing(1);
    x.SetTitle(QString());
    x.SetShowMinArrow(true);
    x.SetShowMaxArrow(true);
    x.SetTickStyle(tkFull);
    SetIsotropic(false);
    SetMargins(20, 5, 20, 5);
    SetAutoAdjustMargins(false);
    SetMajorTickLength(5);
    SetMinorTickLength(4);
    SetClipFunctions(false);
    resize(300, 40);
}

void TKvNumberLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A handler takes the double click for itself; the graph's own handling runs only when none is
    // set.
    if (OnDblClick) {
        OnDblClick(*this);
        event->accept();
        return;
    }
    TKvCustomGraph::mouseDoubleClickEvent(event);
}

TKvNumberLinePlot::TKvNumberLinePlot()
{
    SetColor(TColor(0xFF0000));
}

QString TKvNumberLinePlot::LabelText(double v)
{
    return FormatFloat(u"##0.##", v);
}

TKvNumberLinePlot::Layout TKvNumberLinePlot::ComputeLayout() const
{
    Layout l;
    // Reversed values are swapped together with their styles and labels. Minimum 5 and Maximum 2
    // give Low 2, drawn with the maximum's style and label flag.
    if (m_min > m_max) {
        l.Low = m_max; l.LowStyle = m_maxStyle; l.LowLabel = m_maxLabel;
        l.High = m_min; l.HighStyle = m_minStyle; l.HighLabel = m_minLabel;
    } else {
        l.Low = m_min; l.LowStyle = m_minStyle; l.LowLabel = m_minLabel;
        l.High = m_max; l.HighStyle = m_maxStyle; l.HighLabel = m_maxLabel;
    }
    const TKvGraphAxis& axis = GetXAxis();
    // A low end past the axis minimum is drawn at the axis end with no mark. The left arrow
    // appears only if the high end reaches the axis, so an interval wholly to the left gets no
    // arrow.
    if (compareValue(l.Low, axis.Minimum()) < 0) {
        l.XL = axis.ValueToPixel(axis.Minimum());
        l.LowStyle = nlptNone;
        l.LeftArrow = compareValue(l.High, axis.Minimum()) >= 0;
    } else {
        l.XL = axis.ValueToPixel(l.Low);
    }
    if (compareValue(l.High, axis.Maximum()) > 0) {
        l.XR = axis.ValueToPixel(axis.Maximum());
        l.HighStyle = nlptNone;
        l.RightArrow = compareValue(l.Low, axis.Maximum()) <= 0;
    } else {
        l.XR = axis.ValueToPixel(l.High);
    }
    // All the plot's shapes are centred on this pixel row, the y axis' value 0.
    l.Y = GetYAxis().ValueToPixel(0);
    return l;
}

void TKvNumberLinePlot::Draw(Bitmap32& bitmap, bool, TColor32)
{
    TKvCustomGraph* g = Graph();
    // Any graph other than a number line draws nothing.
    if (!g || !dynamic_cast<TKvNumberLine*>(g))
        return;
    const TColor32 c = OpaqueColor32(Color());
    const TColor32 b = OpaqueColor32(g->PlotColor());
    const Layout l = ComputeLayout();
    const int y = l.Y;
    const int h = m_lineHalfWidth;
    if (m_showLine) {
        fillRect(bitmap, l.XL, y - h, l.XR, y + h, c);
        // The line goes on 9 pixels past the axis end, and the arrowhead's tip lies 15 pixels past
        // it, with its notch at 9.
        if (l.LeftArrow) {
            const int a = GetXAxis().ValueToPixel(GetXAxis().Minimum());
            fillRect(bitmap, a - 9, y - h, a, y + h, c);
            TArrayOfArrayOfFixedPoint poly(1);
            poly[0] = {fp(a - 15, y), fp(a - 4, y - 5), fp(a - 9, y), fp(a - 4, y + 6)};
            bitmap.polyPolygon(poly, c, pfWinding, true);
        }
        if (l.RightArrow) {
            const int a = GetXAxis().ValueToPixel(GetXAxis().Maximum());
            fillRect(bitmap, a, y - h, a + 9, y + h, c);
            TArrayOfArrayOfFixedPoint poly(1);
            poly[0] = {fp(a + 15, y), fp(a + 4, y - 5), fp(a + 9, y), fp(a + 4, y + 6)};
            bitmap.polyPolygon(poly, c, pfWinding, true);
        }
    }
    bitmap.setFont(GetXAxis().LabelFont());
    // An end with an arrow gets no mark or label. A clipped end already has style nlptNone, so a
    // label shows only for an end that lies on the axis.
    if (!l.LeftArrow) {
        drawEnd(bitmap, l.XL, y, l.LowStyle, true, c, b);
        if (l.LowStyle != nlptNone && l.LowLabel)
            drawLabel(bitmap, l.Low, y, c);
    }
    if (!l.RightArrow) {
        drawEnd(bitmap, l.XR, y, l.HighStyle, false, c, b);
        if (l.HighStyle != nlptNone && l.HighLabel)
            drawLabel(bitmap, l.High, y, c);
    }
}

void TKvNumberLinePlot::drawEnd(Bitmap32& bitmap, int x, int y, TKvNumberLinePtStyle style, bool low, TColor32 c,
                                TColor32 b)
{
    if (style == nlptNone)
        return;
    // In dot notation a closed end is filled with the line colour. An open end is filled with the
    // plot colour b, so it shows as a ring.
    if (!m_intervalNotation) {
        const bool closed = style == nlptClose;
        DrawSymbol(bitmap, grCircle, fx(x), fx(y), c, closed ? c : b, true, m_dotHalfSize);
        return;
    }
    // s mirrors the shapes: 1 for the low end (opening to the right), -1 for the high end.
    const double s = low ? 1 : -1;
    // Both shapes reach 7.5 pixels above and below the line. The open end is a smooth curve
    // through four points, and the closed end is a polyline of six points.
    TArrayOfArrayOfFixedPoint pts(1);
    if (style == nlptOpen) {
        pts[0] = {fp(x + 2 * s, y + 7.5), fp(x - 1 * s, y), fp(x + 2 * s, y - 7.5), fp(x, y)};
        DrawSmoothCurves(bitmap, pts, c, -0.3, true, 15);
    } else {
        pts[0] = {fp(x + 2.5 * s, y + 7.5), fp(x - 0.3 * s, y + 7.5), fp(x - 0.3 * s, y - 7.5),
                  fp(x + 2.5 * s, y - 7.5), fp(x + 0.3 * s, y - 7.5), fp(x + 0.3 * s, y + 7.5)};
        DrawPolyPolyline(bitmap, pts, c, 15, true, pfWinding);
    }
}

void TKvNumberLinePlot::drawLabel(Bitmap32& bitmap, double v, int y, TColor32 c)
{
    const TKvGraphAxis& axis = GetXAxis();
    const QString text = LabelText(v);
    int w = 0, h = 0;
    TextExtent32(bitmap, text, axis.TextAlias(), w, h);
    TKvCustomGraph* g = Graph();
    // The label is centred on its value: text 20 pixels wide at pixel 100 starts at 90. Its top
    // lies above the line by the major tick length, the text height and the axis' label margin.
    const int x = axis.ValueToPixel(v) - w / 2;
    const int top = y - (g->MajorTickLength() + h + axis.TickLabelMargin());
    TextOut32(bitmap, x, top, text, axis.TextAlias(), c);
}

} // namespace rir
