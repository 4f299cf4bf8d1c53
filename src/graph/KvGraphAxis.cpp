/*
 * One graph axis. It maps values to pixels linearly or through log10, builds its tick list lazily
 * from an optional handler and/or regular spacing, places labels, and draws the line, ticks,
 * labels, arrows, title and grid. It also measures how far all of these overhang the plot
 * rectangle. Range, type and pixel changes recompute the scale, and most setters drop the cached
 * tick list so the next use rebuilds it. Drawing writes AxisBottomExtent, AxisLeftExtent and the
 * title band back into the graph; DrawTitle's alternate placements read those values, so they
 * depend on DrawAxis having run first.
 */
#include "graph/KvGraphAxis.h"

#include "graph/FormatFloat.h"
#include "graph/GraphGeometry.h"
#include "graph/KvGraphFrame.h"
#include "utils/KvMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rir {

TColor32 OpaqueColor32(TColor c)
{
    // Whatever alpha the converted colour has, it is forced to fully opaque.
    return color::toQColor(c).rgba() | 0xFF000000u;
}

void TextOut32(Bitmap32& bitmap, int x, int y, const QString& text, int aaLevel, TColor32 color)
{
    // A zero-size rect with no flags draws unwrapped text with its top-left corner at (x, y).
    IntRect r{x, y, x, y};
    DrawText32(bitmap, text, aaLevel, color, r, 0);
}

namespace {

int satInt(double v)
{
    // NaN fails the self-comparison and maps to 0.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483647.0, 2147483647.0));
}

} // namespace

TKvGraphAxis::TKvGraphAxis(TKvCustomGraph* graph, bool vertical) : m_graph(graph), m_vertical(vertical)
{
    // Both fonts start as the graph's font; without a graph they keep their defaults.
    if (graph) {
        m_labelFont = graph->GraphFont();
        m_titleFont = graph->GraphFont();
    }
}

void TKvGraphAxis::Changed()
{
    if (m_graph)
        m_graph->Changed();
}

void TKvGraphAxis::RangeChanged()
{
    // The ticks are dropped before rescaling so that no stale pixels survive the range change.
    m_tickList.reset();
    RecalcScale();
    Changed();
}

void TKvGraphAxis::SetMinimum(double v)
{
    if (v == m_min)
        return;
    m_min = v;
    RangeChanged();
}

void TKvGraphAxis::SetMaximum(double v)
{
    if (v == m_max)
        return;
    m_max = v;
    RangeChanged();
}

void TKvGraphAxis::SetRange(double min, double max)
{
    if (min == m_min && max == m_max)
        return;
    m_min = min;
    m_max = max;
    RangeChanged();
}

void TKvGraphAxis::SetAxisType(TKvGraphAxisType t)
{
    if (t == m_type)
        return;
    m_type = t;
    m_tickList.reset(); // the tick pixels move with the scale
    RecalcScale();
    Changed();
}

// Setters whose change drops the tick list.
#define RIR_TICK_SETTER(Name, Type, field)                                                                             \
    void TKvGraphAxis::Name(Type v)                                                                                    \
    {                                                                                                                  \
        if (v == field)                                                                                                \
            return;                                                                                                    \
        field = v;                                                                                                     \
        m_tickList.reset();                                                                                            \
        Changed();                                                                                                     \
    }
// Each generated setter ignores an equal value. These seven drop the cached ticks, because
// spacing, label spacing, format, origin and location all change the tick values or labels; they
// do not rescale.
RIR_TICK_SETTER(SetTickSpacing, double, m_tickSpacing)
RIR_TICK_SETTER(SetLabelSpacing, int, m_labelSpacing)
RIR_TICK_SETTER(SetValueFormat, const QString&, m_valueFormat)
RIR_TICK_SETTER(SetOrigin, TKvGraphAxisOrigin, m_origin)
RIR_TICK_SETTER(SetOriginValue, double, m_originValue)
RIR_TICK_SETTER(SetLocation, TKvGraphAxisOrigin, m_location)
RIR_TICK_SETTER(SetLocationValue, double, m_locationValue)
#undef RIR_TICK_SETTER

// Setters that only redraw.
#define RIR_PLAIN_SETTER(Name, Type, field)                                                                            \
    void TKvGraphAxis::Name(Type v)                                                                                    \
    {                                                                                                                  \
        if (v == field)                                                                                                \
            return;                                                                                                    \
        field = v;                                                                                                     \
        Changed();                                                                                                     \
    }
RIR_PLAIN_SETTER(SetColor, TColor, m_color)
RIR_PLAIN_SETTER(SetVisible, bool, m_visible)
RIR_PLAIN_SETTER(SetShowGrid, bool, m_showGrid)
RIR_PLAIN_SETTER(SetGridMajor, bool, m_gridMajor)
RIR_PLAIN_SETTER(SetTickStyle, TKvGraphTickStyle, m_tickStyle)
RIR_PLAIN_SETTER(SetTickLabelMargin, int, m_tickLabelMargin)
RIR_PLAIN_SETTER(SetHideTicks, bool, m_hideTicks)
RIR_PLAIN_SETTER(SetHideLabels, bool, m_hideLabels)
RIR_PLAIN_SETTER(SetShowMaxArrow, bool, m_showMaxArrow)
RIR_PLAIN_SETTER(SetShowMinArrow, bool, m_showMinArrow)
RIR_PLAIN_SETTER(SetTitle, const QString&, m_title)
RIR_PLAIN_SETTER(SetAltTitlePos, bool, m_altTitlePos)
RIR_PLAIN_SETTER(SetLabelFont, const Font&, m_labelFont)
RIR_PLAIN_SETTER(SetTitleFont, const Font&, m_titleFont)
RIR_PLAIN_SETTER(SetTextAlias, int, m_textAlias)
#undef RIR_PLAIN_SETTER

void TKvGraphAxis::SetPixelRange(int start, int end)
{
    if (start == m_pixelStart && end == m_pixelEnd)
        return;
    // A pixel change rescales and drops the ticks but does not call Changed.
    m_pixelStart = start;
    m_pixelEnd = end;
    m_tickList.reset();
    RecalcScale();
}

void TKvGraphAxis::RecalcScale()
{
    // A zero pixel length gives scale 1 rather than dividing by zero.
    if (m_pixelStart == m_pixelEnd) {
        m_scale = 1;
        return;
    }
    const double pixels = double(m_pixelEnd) - double(m_pixelStart);
    double lo = m_min, hi = m_max;
    // A log axis needs both ends positive, or the scale falls back to 1. With min 1, max 1000 and
    // 300 pixels, lo = 0 and hi = 3, giving 100 pixels per decade.
    if (m_type == TKvGraphAxisType::Log) {
        if (!(lo > 0) || !(hi > 0)) {
            m_scale = 1;
            return;
        }
        lo = std::log10(lo);
        hi = std::log10(hi);
    }
    const double span = hi - lo;
    // A reversed pixel range (end before start) gives a negative scale.
    const double s = pixels / span;
    // A zero or non-finite span (equal ends, NaN, a range that overflows) falls back to 1.
    m_scale = std::isfinite(span) && span != 0 && std::isfinite(s) && s != 0 ? s : 1;
}

bool TKvGraphAxis::Transformed(double v, double& out) const
{
    if (m_type == TKvGraphAxisType::Log) {
        // On a log axis, zero, negative and NaN values have no position.
        if (!(v > 0))
            return false;
        out = std::log10(v);
    } else {
        out = v;
    }
    return std::isfinite(out);
}

int TKvGraphAxis::ValueToPixel(double v) const
{
    double tv = 0, tmin = 0;
    if (!Transformed(v, tv) || !Transformed(m_min, tmin))
        return 0;
    // With min 0, scale 2 and start 50, the value 10 maps to 70. On a log axis with min 1, scale
    // 100 and start 0, the value 100 maps to 200.
    const double p = (tv - tmin) * m_scale + m_pixelStart;
    if (std::isnan(p) || std::isinf(tv - tmin))
        return 0;
    // The result is clamped to ±PixelLimit before rounding so it fits an int. A failed transform
    // returns 0, which is also an ordinary pixel.
    return int(std::nearbyint(std::clamp(p, -PixelLimit, PixelLimit)));
}

TFixed TKvGraphAxis::ValueToFixedPixel(double v) const
{
    double tv = 0, tmin = 0;
    if (!Transformed(v, tv) || !Transformed(m_min, tmin))
        return 0;
    const double p = (tv - tmin) * m_scale + m_pixelStart;
    if (std::isnan(p) || std::isinf(tv - tmin))
        return 0;
    // Through single precision, as the fixed-point conversion takes it.
    const float f = float(std::clamp(p, -PixelLimit, PixelLimit));
    return Fixed(double(f));
}

double TKvGraphAxis::PixelToValue(int p) const
{
    return FixedPixelToValue(Fixed(p));
}

double TKvGraphAxis::FixedPixelToValue(TFixed p) const
{
    double tmin = 0;
    if (!Transformed(m_min, tmin) || m_scale == 0)
        return 0;
    // This inverts ValueToPixel: with min 0, scale 2 and start 50, the fixed pixel 70 maps back to
    // 10.
    return Untransformed((FixedToFloat(p) - m_pixelStart) / m_scale + tmin);
}

double TKvGraphAxis::PixelLengthToValue(int n) const
{
    if (m_scale == 0)
        return 0;
    // On a log axis the result is a ratio: at 100 pixels per decade, 100 pixels gives 10.
    return Untransformed(n / m_scale);
}

double TKvGraphAxis::Untransformed(double t) const
{
    if (!std::isfinite(t))
        return 0;
    if (m_type != TKvGraphAxisType::Log)
        return t;
    // A throwing or non-finite power yields 0.
    try {
        const double r = FloatPower(10, t);
        return std::isfinite(r) ? r : 0;
    } catch (...) {
        return 0;
    }
}

QString TKvGraphAxis::FormatValue(double v) const
{
    // The graph's number handler, when set, replaces FormatFloat.
    if (m_graph && m_graph->OnFormatNumber)
        return m_graph->OnFormatNumber(*m_graph, v, m_valueFormat);
    return FormatFloat(m_valueFormat, v);
}

bool TKvGraphAxis::IsGraphAxis() const
{
    // Only the graph's X, Y and alternate Y axes count; any other axis gets location value and
    // line pixel 0.
    return m_graph && (this == &m_graph->AxisX() || this == &m_graph->AxisY() || this == &m_graph->AltAxisY());
}

double TKvGraphAxis::GetLocationValue() const
{
    if (!IsGraphAxis())
        return 0;
    // The X axis is located by Y values; every other axis is located by X values.
    const TKvGraphAxis& other = this == &m_graph->AxisX() ? m_graph->AxisY() : m_graph->AxisX();
    switch (m_location) {
    case aoZero:
        return 0;
    case aoMinimum:
        return other.Minimum();
    case aoMaximum:
        return other.Maximum();
    case aoCustom:
        return m_locationValue;
    }
    return 0;
}

int TKvGraphAxis::GetLinePixel() const
{
    if (!IsGraphAxis())
        return 0;
    // A horizontal axis line sits at the Y pixel of the location value, and a vertical one at the
    // X pixel.
    if (this == &m_graph->AxisX())
        return m_graph->AxisY().ValueToPixel(GetLocationValue());
    return m_graph->AxisX().ValueToPixel(GetLocationValue());
}

const TKvGraphTickList& TKvGraphAxis::TickList()
{
    BuildTickList();
    return *m_tickList;
}

void TKvGraphAxis::BuildTickList()
{
    // The list stays cached until a setter or a range or pixel change resets it.
    if (m_tickList)
        return;
    m_tickList = std::make_unique<TKvGraphTickList>();
    TKvGraphTickList& list = *m_tickList;
    m_handlerTicks = 0;
    // The handler runs first and its tick count is kept in m_handlerTicks, because PlaceLabels
    // moves only those labels. Unless the handler sets processDefault, its ticks are the whole
    // list.
    if (OnBuildTickList) {
        bool processDefault = false;
        try {
            OnBuildTickList(*this, list, processDefault);
        } catch (...) {
            // A failing handler counts as one that supplied nothing more.
            processDefault = false;
        }
        m_handlerTicks = int(list.ticks().size());
        if (!processDefault)
            return;
    }
    // Regular ticks fall at origin + i × spacing.
    double origin = 0;
    switch (m_origin) {
    case aoZero:
        origin = 0;
        break;
    case aoMinimum:
        origin = m_min;
        break;
    case aoMaximum:
        origin = m_max;
        break;
    case aoCustom:
        origin = m_originValue;
        break;
    }
    const IntRect plot = m_graph ? m_graph->PlotRect() : IntRect{};
    bool tooMany = false;
    if (m_tickSpacing > 0) {
        bool crossTest = false;
        int crossPixel = 0;
        // On a horizontal axis whose line is more than one pixel inside the plot's top and bottom,
        // a tick landing on the visible Y axis line is skipped. A vertical axis does the same with
        // the X axis line when its own line is inside the plot or at its left edge with the X
        // minimum arrow shown.
        if (m_graph && !m_vertical) {
            if (m_graph->AxisY().Visible() && plot.top + 1 < m_linePixel && m_linePixel < plot.bottom - 1) {
                crossTest = true;
                crossPixel = m_graph->AxisY().LinePixel();
            }
        } else if (m_graph) {
            const TKvGraphAxis& x = m_graph->AxisX();
            if (x.Visible()
                && ((plot.left < m_linePixel && m_linePixel < plot.right)
                    || (m_linePixel <= plot.left && x.ShowMinArrow()))) {
                crossTest = true;
                crossPixel = x.LinePixel();
            }
        }
        // In doubles: an extreme range or spacing must reach the fallback, not overflow; a
        // range that is not finite has no regular ticks.
        const bool finite = std::isfinite(m_min) && std::isfinite(m_max) && std::isfinite(origin);
        // Ticks are indexed from the first to the last multiple inside the range, widened by the
        // tolerance. With min 0.3, max 2.1, origin 0 and spacing 0.5, first is ceil(0.6) = 1 and
        // last is floor(4.2) = 4, giving 0.5, 1.0, 1.5 and 2.0.
        const double first =
            finite ? std::ceil((m_min - ValueTolerance(m_min) - origin) / m_tickSpacing) : std::nan("");
        const double last =
            finite ? std::floor((m_max + ValueTolerance(m_max) - origin) / m_tickSpacing) : std::nan("");
        const double count = std::fabs(first - last);
        // Counters beyond 2^53 cannot step by one either.
        if (!std::isfinite(first) || !std::isfinite(last) || !(count < double(plot.width()))
            || std::fabs(first) > 9e15 || std::fabs(last) > 9e15) {
            tooMany = true;
        } else {
            const long long f = (long long)first, l = (long long)last;
            for (long long i = f; i <= l; ++i) {
                const double v = double(i) * m_tickSpacing + origin;
                if (crossTest && ValueToPixel(v) == crossPixel)
                    continue;
                // A label spacing of 2 makes the even indices labelled majors (1.0 and 2.0 above),
                // and a spacing of 0 makes every tick minor. A negative index with a zero
                // remainder also counts as major.
                if (m_labelSpacing >= 1 && i % m_labelSpacing == 0)
                    list.AddMajorTick(FormatValue(v), 2, v);
                else
                    list.AddMinorTick(v);
            }
        }
    }
    // The fallback labels the minimum and the maximum, adding the origin for -2. A negative label
    // spacing adds these on top of any regular ticks.
    if (tooMany || m_labelSpacing < 0) {
        list.AddMajorTick(FormatValue(m_min), 2, m_min);
        list.AddMajorTick(FormatValue(m_max), 2, m_max);
        if (m_labelSpacing == -2)
            list.AddMajorTick(FormatValue(origin), 2, origin);
    }
}

bool TKvGraphAxis::PixelInRange(int p) const
{
    // The test is inclusive at both ends and works whichever end is larger.
    return p >= std::min(m_pixelStart, m_pixelEnd) && p <= std::max(m_pixelStart, m_pixelEnd);
}

int TKvGraphAxis::TickLength(int kind) const
{
    // Kind 2 is what AddMajorTick receives here. Without a graph, lengths are 5 for kind 2, 3 for
    // kind 1 and 0 for anything else.
    if (!m_graph)
        return kind == 2 ? 5 : kind == 1 ? 3 : 0;
    return kind == 1 ? m_graph->MinorTickLength() : kind == 2 ? m_graph->MajorTickLength() : 0;
}

TColor32 TKvGraphAxis::Color32() const
{
    return OpaqueColor32(m_color);
}

namespace {

void PixelLine(Bitmap32& bitmap, int x1, int y1, int x2, int y2, TColor32 color, bool includeEnd)
{
    bitmap.line(FixedPoint(x1, y1), FixedPoint(x2, y2), color, includeEnd);
}

} // namespace

void TKvGraphAxis::TickExtent(const TKvGraphTick& tick, int& f, int& gap) const
{
    f = TickLength(tick.Kind);
    // Location at the maximum and the inverted style each flip the direction, so both together
    // restore it.
    if (m_location == aoMaximum)
        f = -f;
    if (m_tickStyle == tkInverted)
        f = -f;
    // The gap extends the tick by the label margin in the same direction, so length 5 and margin 2
    // give f = 5, gap = 7, or f = -5, gap = -7 when flipped.
    gap = f >= 0 ? f + m_tickLabelMargin : f - m_tickLabelMargin;
}

QPoint TKvGraphAxis::LabelPlace(const TKvGraphTick& tick, int p, int gap, int w, int h) const
{
    const int c = m_linePixel;
    if (!m_vertical) {
        // Horizontal labels go below the line by |gap|, or above it, box included, at the maximum.
        // Alignment 0 starts the label at p, 1 ends it at p, and other values centre it.
        const int y = m_location == aoMaximum ? c - std::abs(gap) - h : c + std::abs(gap);
        const int x = tick.Alignment == 0 ? p : tick.Alignment == 1 ? p - w : p - w / 2;
        return {x, y};
    }
    // Vertical labels go right of the line at the maximum, with 2 extra pixels, otherwise left of
    // it. Alignment 0 puts the label's bottom at p, 1 its top, and other values centre it.
    const int x = m_location == aoMaximum ? c + std::abs(gap) + 2 : c - gap - w;
    const int y = tick.Alignment == 0 ? p - h : tick.Alignment == 1 ? p : p - h / 2;
    return {x, y};
}

std::vector<int> TKvGraphAxis::LabelShifts(Bitmap32& bitmap)
{
    std::vector<QRect> nominal;
    const std::vector<QRect> placed = PlaceLabels(bitmap, nominal);
    std::vector<int> shifts(placed.size(), 0);
    // The shift is how far PlaceLabels moved each label across the axis; it is 0 for labels it did
    // not move.
    for (std::size_t i = 0; i < placed.size(); ++i)
        shifts[i] = !m_vertical ? std::abs(placed[i].top() - nominal[i].top()) : std::abs(placed[i].left() - nominal[i].left());
    return shifts;
}

std::vector<QRect> TKvGraphAxis::LabelBoxes(Bitmap32& bitmap)
{
    // Unlike LabelShifts, this sets the label font before measuring.
    bitmap.setFont(m_labelFont);
    std::vector<QRect> nominal;
    return PlaceLabels(bitmap, nominal);
}

std::vector<QRect> TKvGraphAxis::PlaceLabels(Bitmap32& bitmap, std::vector<QRect>& nominal)
{
    BuildTickList();
    const std::vector<TKvGraphTick>& ticks = m_tickList->ticks();
    // The label boxes where the drawing rules put them; an empty box has no label.
    nominal.assign(ticks.size(), QRect());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const int p = ValueToPixel(ticks[i].Value);
        if (m_hideLabels || ticks[i].Text.isEmpty() || !PixelInRange(p))
            continue;
        int w = 0, h = 0, f = 0, gap = 0;
        TextExtent32(bitmap, ticks[i].Text, m_textAlias, w, h);
        TickExtent(ticks[i], f, gap);
        // A minimum size of 1 keeps a label with zero extent non-empty, so it still counts as an
        // obstacle.
        nominal[i] = QRect(LabelPlace(ticks[i], p, gap, w, h), QSize(std::max(w, 1), std::max(h, 1)));
    }
    std::vector<QRect> boxes = nominal;
    // Away from the line: down (or up above a line at the maximum) on the horizontal axis, left
    // (or right) on a vertical one, past the box it would cover, with a small gap beside text.
    const bool outward = m_location != aoMaximum;
    constexpr int SideGap = 3;
    // Only handler-supplied labels move; regular labels stay at their nominal places but still
    // block others. Labels are moved in list order, so each one is tested against earlier labels
    // already moved.
    for (std::size_t i = 0; i < std::size_t(m_handlerTicks) && i < ticks.size(); ++i) {
        if (boxes[i].isEmpty())
            continue;
        QRect box = boxes[i];
        // Each move passes one box, so as many moves as boxes settle it.
        for (std::size_t round = 0; round <= boxes.size(); ++round) {
            const auto hit = std::find_if(boxes.begin(), boxes.end(), [&](const QRect& other) {
                return &other != &boxes[i] && !other.isEmpty() && other.intersects(box);
            });
            if (hit == boxes.end())
                break;
            if (!m_vertical)
                box.moveTop(outward ? hit->bottom() + 1 : hit->top() - box.height());
            else
                box.moveLeft(outward ? hit->left() - SideGap - box.width() : hit->right() + 1 + SideGap);
        }
        boxes[i] = box;
    }
    return boxes;
}

void TKvGraphAxis::DrawAxis(Bitmap32& bitmap)
{
    if (!m_visible || !m_graph)
        return;
    TKvCustomGraph& g = *m_graph;
    const IntRect plot = g.PlotRect();
    if (!m_vertical)
        g.TitleBandLimit = g.TitlePosition() == tpTop ? plot.top : plot.bottom;
    bitmap.setFont(m_labelFont);
    BuildTickList();
    const int c = m_linePixel;
    const TColor32 col = Color32();
    if (!m_vertical) {
        PixelLine(bitmap, m_pixelStart, c, m_pixelEnd, c, col, false);
        g.ExtendTitleBand(c);
    } else {
        PixelLine(bitmap, c, m_pixelStart, c, m_pixelEnd, col, false);
    }
    // These shifts are measured with the label font just set and follow the same tick order as the
    // loop below.
    const std::vector<int> shifts = LabelShifts(bitmap);
    for (std::size_t i = 0; i < m_tickList->ticks().size(); ++i) {
        const TKvGraphTick& tick = m_tickList->ticks()[i];
        const int p = ValueToPixel(tick.Value);
        if (!PixelInRange(p))
            continue;
        int f = 0, gap = 0;
        TickExtent(tick, f, gap);
        int w = 0, h = 0;
        const bool label = !tick.Text.isEmpty() && !m_hideLabels;
        if (label)
            TextExtent32(bitmap, tick.Text, m_textAlias, w, h);
        const QPoint at = label ? LabelPlace(tick, p, gap, w, h) : QPoint();
        if (!m_vertical) {
            // A zero-length horizontal tick draws nothing and leaves the extents alone; vertical
            // ticks have no such check.
            if (f != 0) {
                if (!m_hideTicks)
                    PixelLine(bitmap, p, m_tickStyle == tkFull ? c - f : c, p, c + f, col, true);
                // The extents include the tick and margin even when the ticks are hidden.
                g.ExtendTitleBand(c + gap);
                g.AxisBottomExtent = std::max(g.AxisBottomExtent, c + gap);
            }
            if (label) {
                // The shift is applied away from the line, matching the direction PlaceLabels
                // moved the box.
                const int y = at.y() + (m_location == aoMaximum ? -shifts[i] : shifts[i]);
                const int x = at.x();
                TextOut32(bitmap, x, y, tick.Text, m_textAlias, col);
                g.ExtendTitleBand(y);
                g.ExtendTitleBand(y + h);
                g.AxisBottomExtent = std::max(g.AxisBottomExtent, y + h);
                g.AxisLeftExtent = std::min(g.AxisLeftExtent, x - TitleGap);
            }
        } else {
            if (!m_hideTicks)
                PixelLine(bitmap, m_tickStyle == tkFull ? c + f : c, p, c - f, p, col, true);
            // The left extent keeps a TitleGap clearance from the tick or the line.
            g.AxisLeftExtent = std::min(g.AxisLeftExtent, (m_tickStyle == tkFull ? c - gap : c) - TitleGap);
            if (label) {
                const int x = at.x() + (m_location == aoMaximum ? shifts[i] : -shifts[i]);
                const int y = at.y();
                TextOut32(bitmap, x, y, tick.Text, m_textAlias, col);
                g.ExtendTitleBand(y);
                g.ExtendTitleBand(y + h);
                g.AxisBottomExtent = std::max(g.AxisBottomExtent, y + h);
                g.AxisLeftExtent = std::min(g.AxisLeftExtent, x - TitleGap);
            }
        }
    }
    // Arrows are drawn last, over the line ends.
    DrawArrows(bitmap);
}

namespace {

// A notched arrow head: tip, back corner, notch, other back corner.
void ArrowHead(Bitmap32& bitmap, std::initializer_list<QPoint> pts, TColor32 color)
{
    TArrayOfFixedPoint poly;
    for (const QPoint& p : pts)
        poly.push_back(FixedPoint(p.x(), p.y()));
    DrawFixedPolyline(bitmap, poly, color, 5, true, pfAlternate);
}

} // namespace

void TKvGraphAxis::DrawArrows(Bitmap32& bitmap)
{
    if (!m_graph)
        return;
    TKvCustomGraph& g = *m_graph;
    const IntRect r = g.PlotRect();
    const int c = m_linePixel;
    const TColor32 col = Color32();
    if (m_showMaxArrow) {
        if (!m_vertical) {
            // The line runs 12 pixels past the plot edge. The head has its tip at 15, its back
            // corners at 6 and its notch at 9, and the lower corner sits one pixel further out
            // than the upper.
            PixelLine(bitmap, r.right, c, r.right + 12, c, col, false);
            ArrowHead(bitmap, {{r.right + 15, c}, {r.right + 6, c - 3}, {r.right + 9, c}, {r.right + 6, c + 4}}, col);
        } else {
            PixelLine(bitmap, c, r.top, c, r.top - 12, col, false);
            g.ExtendTitleBand(r.top - 15);
            ArrowHead(bitmap, {{c, r.top - 15}, {c - 3, r.top - 6}, {c, r.top - 9}, {c + 4, r.top - 6}}, col);
        }
    }
    if (m_showMinArrow) {
        if (!m_vertical) {
            PixelLine(bitmap, r.left, c, r.left - 12, c, col, false);
            ArrowHead(bitmap, {{r.left - 15, c}, {r.left - 6, c - 3}, {r.left - 9, c}, {r.left - 6, c + 4}}, col);
            // The left extent is widened to the minimum arrow's tip plus TitleGap.
            g.AxisLeftExtent = std::min(g.AxisLeftExtent, r.left - 15 - TitleGap);
        } else {
            PixelLine(bitmap, c, r.bottom, c, r.bottom + 12, col, false);
            g.ExtendTitleBand(r.bottom + 15);
            ArrowHead(bitmap, {{c, r.bottom + 15}, {c - 3, r.bottom + 6}, {c, r.bottom + 9}, {c + 4, r.bottom + 6}},
                      col);
        }
    }
}

void TKvGraphAxis::DrawTitle(Bitmap32& bitmap)
{
    if (m_title.isEmpty() || !m_visible || !m_graph)
        return;
    TKvCustomGraph& g = *m_graph;
    const IntRect r = g.PlotRect();
    bitmap.setFont(m_titleFont);
    int tw = 0, th = 0;
    TextExtent32(bitmap, m_title, m_textAlias, tw, th);
    const TColor32 col = Color32();
    if (!m_vertical) {
        // This placement reads AxisBottomExtent, which DrawAxis raised past the labels, and
        // centres the title under the plot.
        if (m_altTitlePos) {
            const int x = r.left + (r.width() - tw) / 2;
            const int y = g.AxisBottomExtent;
            TextOut32(bitmap, x, y, m_title, m_textAlias, col);
            g.ExtendTitleBand(y + th);
        } else {
            // By default the title sits right of the plot end, just above the axis line.
            TextOut32(bitmap, r.right + TitleGap, m_linePixel - th - TitleGap, m_title, m_textAlias, col);
        }
        return;
    }
    if (m_altTitlePos) {
        // Glyph outlines come with y up: mirror y, then turn by 90 degrees, so (x, y) maps to
        // (-y, -x) and the text reads from bottom to top.
        TFloatMatrix m = IdentityMatrix;
        m[0][0] = 0;
        m[0][1] = -1;
        m[1][0] = -1;
        m[1][1] = 0;
        // Starting at the pixel range's centre shifted by half the title width centres the
        // upward-reading text. With a start of 400, an end of 100 and a width of 80, the base is
        // 290 and the text runs up to 210, centred on 250.
        const int baseY = satInt((double(m_pixelStart) + m_pixelEnd + tw) / 2);
        DrawTextOutline(bitmap, m_titleFont, Fixed(g.AxisLeftExtent), Fixed(baseY), m_title, col, 7, m);
        return;
    }
    // The title sits above the plot top. The Y axis title moves up one more row when the visible
    // alternate Y axis also has a title, so the two stack.
    int y = r.top - th - TitleGap;
    if (this == &g.AxisY() && g.AltAxisY().Visible() && !g.AltAxisY().Title().isEmpty())
        y -= th;
    const int x = m_location == aoMaximum ? m_linePixel - TitleGap - tw : m_linePixel + TitleGap;
    TextOut32(bitmap, x, y, m_title, m_textAlias, col);
    g.ExtendTitleBand(y);
    g.ExtendTitleBand(y + th);
}

void TKvGraphAxis::DrawGrid(Bitmap32& bitmap, TColor color)
{
    if (!m_showGrid || !m_graph)
        return;
    BuildTickList();
    const IntRect r = m_graph->PlotRect();
    const TColor32 col = OpaqueColor32(color);
    for (const TKvGraphTick& tick : m_tickList->ticks()) {
        // NoGrid ticks never get a line, and with major-only grids every tick of a kind other than
        // 2 is skipped.
        if (tick.NoGrid || (m_gridMajor && tick.Kind != 2))
            continue;
        const int p = ValueToPixel(tick.Value);
        if (!m_vertical) {
            if (p >= r.left && p <= r.right)
                PixelLine(bitmap, p, r.top, p, r.bottom, col, false);
        } else if (p >= r.top && p <= r.bottom) {
            PixelLine(bitmap, r.left, p, r.right, p, col, false);
        }
    }
}

void TKvGraphAxis::CalcOverhang(Bitmap32& bitmap, TKvOverhang& rect)
{
    // The overhang starts at zero, which is what an invisible or graphless axis returns.
    rect = {};
    if (!m_visible || !m_graph)
        return;
    TKvCustomGraph& g = *m_graph;
    const IntRect plot = g.PlotRect();
    BuildTickList();
    bitmap.setFont(m_labelFont);
    const int a = m_linePixel;
    int across = 0, above = 0, below = 0, leftOver = 0, rightOver = 0;
    const std::vector<int> shifts = LabelShifts(bitmap);
    for (std::size_t i = 0; i < m_tickList->ticks().size(); ++i) {
        const TKvGraphTick& tick = m_tickList->ticks()[i];
        const int p = ValueToPixel(tick.Value);
        if (!PixelInRange(p))
            continue;
        int w = 0, h = 0;
        if (!tick.Text.isEmpty())
            TextExtent32(bitmap, tick.Text, m_textAlias, w, h);
        if (m_vertical) {
            // The width across the axis adds the tick length, the label shift, and the 2 extra
            // pixels LabelPlace uses at the maximum.
            const int wp = w + (m_location == aoMaximum ? 2 : 0) + TickLength(tick.Kind) + shifts[i];
            across = std::max(across, wp);
            // The vertical overhang follows LabelPlace's alignment: 0 reaches above p, 1 below,
            // and 2 half each way.
            if (tick.Alignment == 0)
                above = std::max(above, h);
            else if (tick.Alignment == 2) {
                above = std::max(above, h / 2);
                below = std::max(below, h / 2);
            } else if (tick.Alignment == 1)
                below = std::max(below, h);
        } else {
            // Both sides take the same height here, because the side of the line is decided after
            // the loop.
            const int hp = h + TickLength(tick.Kind) + shifts[i];
            above = std::max(above, hp);
            below = std::max(below, hp);
            if (w > 0) {
                if (tick.Alignment == 0)
                    rightOver = std::max(rightOver, p + w - m_pixelEnd);
                else if (tick.Alignment == 1)
                    leftOver = std::max(leftOver, m_pixelStart - (p - w));
                else if (tick.Alignment == 2) {
                    rightOver = std::max(rightOver, p + w / 2 - m_pixelEnd);
                    leftOver = std::max(leftOver, m_pixelStart - (p - w / 2));
                }
            }
        }
    }
    const int minor = g.MinorTickLength();
    if (m_vertical) {
        // A vertical axis line left of the plot's right edge overhangs to the left by its distance
        // from the plot's left edge plus the label width; otherwise it overhangs to the right.
        // Either way the overhang is at least the minor tick length.
        if (a < plot.right)
            rect.Left = std::max(minor, plot.left - a + across);
        else
            rect.Right = std::max(minor, a + across - plot.right);
        rect.Top = std::max(rect.Top, above);
        rect.Bottom = std::max(rect.Bottom, below);
        if (m_showMaxArrow)
            rect.Top = std::max(rect.Top, 15);
        if (m_showMinArrow)
            rect.Bottom = std::max(rect.Bottom, 15);
    } else {
        // A horizontal line below the plot's top overhangs downward by whatever reaches past the
        // plot bottom; otherwise it overhangs upward.
        if (plot.top < a)
            rect.Bottom = std::max(0, a + std::max(below, minor) - plot.bottom);
        else
            rect.Top = std::max(above, minor);
        rect.Left = std::max(rect.Left, leftOver);
        rect.Right = std::max(rect.Right, rightOver);
        if (m_showMaxArrow)
            rect.Right = std::max(rect.Right, 15);
        if (m_showMinArrow)
            rect.Left = std::max(rect.Left, 15);
    }
    if (m_title.isEmpty())
        return;
    bitmap.setFont(m_titleFont);
    int tw = 0, th = 0;
    TextExtent32(bitmap, m_title, m_textAlias, tw, th);
    if (!m_vertical) {
        if (!m_altTitlePos)
            rect.Right = std::max(rect.Right, tw + TitleGap);
        return;
    }
    if (m_location != aoMaximum)
        rect.Right = std::max(0, a + tw + TitleGap - plot.right);
    rect.Top = std::max(rect.Top, th + TitleGap);
    // This adds the same extra title row as DrawTitle.
    if (this == &g.AxisY() && g.AltAxisY().Visible() && !g.AltAxisY().Title().isEmpty())
        rect.Top += th;
}

} // namespace rir
