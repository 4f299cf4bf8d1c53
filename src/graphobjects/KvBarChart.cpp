/*
 * Lays out and paints a bar chart with one bar per visible TKvBar, an optional legend band under
 * the plot, and a category axis labelled with bar names or letters. Bars stand at whole positions
 * 1..n on the category axis, counted over visible bars only. So VisibleIndex, SetupCategoryAxis,
 * buildCategoryTicks and DrawClippedExtras all number bars the same way. The chart owns its bars
 * and its legend. Setters call Changed, and those that alter category labels clear the category
 * tick list first.
 */
#include "graphobjects/KvBarChart.h"

#include "graph/KvGRUtils.h"
#include "graphobjects/ChartRects.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rir {

// Letters in bijective base 26, so there is no zero digit. Index 0 gives "A" and 25 gives "Z".
// Index 26 gives n=27: first r=0 ('A'), then n=1, then r=0 ('A'), so the result is "AA". Negative
// indexes act like 0.
QString BarLetter(int index)
{
    QString s;
    int n = std::max(0, index) + 1;
    while (n > 0) {
        const int r = (n - 1) % 26;
        s.prepend(QChar(u'A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

// ---------------------------------------------------------------- bar

int TKvBar::VisibleIndex() const
{
    // Counts the visible bars that come before this one in chart order. If this bar is not in the
    // chart, the result is the total visible count.
    const auto* chart = dynamic_cast<const TKvBarChart*>(Graph());
    if (!chart)
        return 0;
    int n = 0;
    for (int i = 0; i < chart->BarCount(); ++i) {
        const TKvBar* b = chart->GetBar(i);
        if (b == this)
            break;
        if (b->Visible())
            ++n;
    }
    return n;
}

IntRect TKvBar::BarRect() const
{
    return BarRectAt(VisibleIndex());
}

IntRect TKvBar::BarRectAt(int visibleIndex) const
{
    auto* chart = dynamic_cast<TKvBarChart*>(Graph());
    if (!chart)
        return {};
    TKvGraphAxis& cat = chart->CategoryAxis();
    TKvGraphAxis& val = chart->Axis();
    const double i = visibleIndex + 1;
    // The pixel gap (BarSize*BarGap) converted to category units. Half of it is taken off each
    // side of the unit slot. For example, g=0.2 gives d=0.4, so bar 3 spans 2.6..3.4. A gap of one
    // unit or more leaves zero width.
    const double g = std::fabs(cat.PixelLengthToValue(int(std::nearbyint(chart->BarSize() * chart->BarGap()))));
    const double d = std::max(0.0, 0.5 - g / 2);
    // Without ZeroBar, bars grow from the value axis minimum instead of from 0.
    const double base = chart->ZeroBar() ? 0 : val.Minimum();
    IntRect r;
    if (chart->Orientation() == barVertical) {
        r = {cat.ValueToPixel(i - d), val.ValueToPixel(m_value), cat.ValueToPixel(i + d), val.ValueToPixel(base)};
    } else {
        r = {val.ValueToPixel(base), cat.ValueToPixel(i - d), val.ValueToPixel(m_value), cat.ValueToPixel(i + d)};
    }
    NormalizeRect(r);
    // Widens by one pixel so the far edge of the normalised rectangle is filled too.
    ++r.right;
    ++r.bottom;
    return r;
}

void TKvBar::Draw(Bitmap32& bitmap, bool, TColor32)
{
    DrawAt(bitmap, VisibleIndex());
}

void TKvBar::DrawAt(Bitmap32& bitmap, int visibleIndex)
{
    auto* chart = dynamic_cast<TKvBarChart*>(Graph());
    if (!chart)
        return;
    const IntRect r = BarRectAt(visibleIndex);
    FillRect32(bitmap, r, OpaqueColor32(m_color));
    FrameRect32(bitmap, r, OpaqueColor32(m_outlineColor));
    // The base edge takes the category axis' colour again.
    const TColor32 axis = OpaqueColor32(chart->CategoryAxis().Color());
    if (chart->Orientation() == barVertical)
        FillRect32(bitmap, IntRect{r.left, r.bottom - 1, r.right, r.bottom}, axis);
    else
        FillRect32(bitmap, IntRect{r.left, r.top, r.left + 1, r.bottom + 1}, axis);
}

// ---------------------------------------------------------------- legend

TKvBarLegend::TKvBarLegend(TKvBarChart* chart) : m_chart(chart)
{
}

void TKvBarLegend::SetLegendSpacing(int v)
{
    m_legendSpacing = v;
    m_chart->Changed();
}

void TKvBarLegend::SetLabelSpacing(int v)
{
    // The spacing may be negative, down to -MaxSpacing.
    m_labelSpacing = std::clamp(v, -MaxSpacing, MaxSpacing);
    m_chart->Changed();
}

void TKvBarLegend::SetColor(TColor c)
{
    m_color = c;
    m_chart->Changed();
}

void TKvBarLegend::SetLabelFont(const Font& f)
{
    m_labelFont = f;
    m_chart->Changed();
}

void TKvBarLegend::SetVisible(bool v)
{
    m_visible = v;
    // Category labels depend on legend visibility (see buildCategoryTicks), so the old ticks must
    // be rebuilt.
    m_chart->CategoryAxis().ClearTickList();
    m_chart->Changed();
}

std::vector<TKvBar*> TKvBarLegend::Entries() const
{
    std::vector<TKvBar*> out;
    for (int i = 0; i < m_chart->BarCount(); ++i) {
        TKvBar* b = m_chart->GetBar(i);
        if (b->Visible() && !b->HideFromLegend())
            out.push_back(b);
    }
    return out;
}

void TKvBarLegend::Measure(Bitmap32& bitmap)
{
    bitmap.setFont(m_labelFont);
    int w = 0, h = 0;
    const std::vector<TKvBar*> entries = Entries();
    for (const TKvBar* b : entries) {
        // An empty name is measured as a space, so its row still has a height.
        const QSize s = TextExtent32(bitmap, b->Text().isEmpty() ? QStringLiteral(" ") : b->Text(), 2);
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    // The swatch is a square three quarters as tall as an "M".
    m_swatch = int(std::nearbyint(0.75 * TextExtent32(bitmap, u"M", 2).height()));
    if (m_swatch + m_labelSpacing > h)
        h = m_swatch;
    const int m = int(entries.size());
    m_maxW = w;
    m_rowH = h;
    m_width = m_swatch + w + 5 + 2 * m_labelSpacing;
    // With m rows there are m-1 gaps between rows plus padding above and below. For example, m=3,
    // h=14 and spacing 4 give 8+42+8=58. The floor at 0 keeps a negative spacing from shrinking
    // the gaps below zero.
    m_height = std::max(0, (m - 1) * m_labelSpacing) + m * h + 2 * m_labelSpacing;
}

void TKvBarLegend::Draw(Bitmap32& bitmap)
{
    if (!m_visible)
        return;
    Measure(bitmap);
    const IntRect& p = m_chart->PlotRect();
    // The band fills the bottom of the widget, under the plot width, with the height Measure just
    // found.
    const int y = m_chart->height() - m_height;
    const IntRect band{p.left, y, p.right, m_chart->height()};
    FillRect32(bitmap, band, OpaqueColor32(m_chart->PlotColor()));
    FrameRect32(bitmap, band, OpaqueColor32(m_chart->Axis().Color()));
    bitmap.setFont(m_labelFont);
    // The font colour is made fully opaque.
    const TColor32 ink = m_labelFont.color().rgba() | 0xFF000000u;
    const int x0 = p.left + m_labelSpacing + 2;
    int k = 0;
    for (const TKvBar* b : Entries()) {
        const int row = y + m_labelSpacing + std::max(0, k * m_labelSpacing) + k * m_rowH;
        // Letter mode writes "A:", "B:" and so on where the swatch would go, then the name after
        // it.
        if (m_chart->UseLetters()) {
            TextOut32(bitmap, x0, row, BarLetter(k) + u':', 2, ink);
        } else {
            const IntRect sw{x0, row + 2, x0 + m_swatch, row + 2 + m_swatch};
            FillRect32(bitmap, sw, OpaqueColor32(b->Color()));
            FrameRect32(bitmap, sw, OpaqueColor32(b->OutlineColor()));
        }
        TextOut32(bitmap, x0 + m_swatch + 5, row, b->Text(), 2, ink);
        ++k;
    }
}

// ---------------------------------------------------------------- chart

TKvBarChart::TKvBarChart(QWidget* parent) : TKvChartGraph(parent), m_legend(this)
{
    SetMarginBottom(0);
    TKvGraphAxis& v = Axis();
    v.SetLocation(aoMinimum);
    v.SetRange(0, 10);
    v.SetTickSpacing(1);
    v.SetLabelSpacing(2);
    SetIsotropic(false);
    SetShowGrid(true);
    SetTitlePosition(tpTop);
    m_legend.SetLabelFont(GraphFont());
    SetupCategoryAxis();
    SetAutoSize(true);
    // Cleared only after construction, so the setup calls above run with sizing already set.
    m_sizing = false;
}

TKvBarChart::~TKvBarChart()
{
    m_sizing = true;
    // The tick callbacks are removed before any bars are freed, because the category callback
    // captures this chart.
    AxisX().OnBuildTickList = nullptr;
    AxisY().OnBuildTickList = nullptr;
    ClearChart();
}

void TKvBarChart::notification(Component* c, TOperation op)
{
    TKvChartGraph::notification(c, op);
    // Drops a freed component from m_bars. ClearChart's loop relies on this to end.
    KeepPartList(m_bars, c, op);
}

int TKvBarChart::VisibleBarCount() const
{
    int n = 0;
    for (const TKvBar* b : m_bars)
        n += b->Visible() ? 1 : 0;
    return n;
}

void TKvBarChart::SetOrientation(TKvBarOrientation o)
{
    if (m_orientation == o)
        return;
    m_orientation = o;
    // The axes swap roles, so the category labels have to be built again.
    SwapAxes();
    CategoryAxis().ClearTickList();
    Changed();
}

void TKvBarChart::SetBarSize(int v)
{
    m_barSize = std::clamp(v, 0, MaxBarSize);
    Changed();
}

void TKvBarChart::SetBarGap(double v)
{
    // A non-finite gap becomes 0.
    m_barGap = std::isfinite(v) ? std::clamp(v, -MaxBarFactor, MaxBarFactor) : 0;
    Changed();
}

void TKvBarChart::SetBarAspect(double v)
{
    m_barAspect = std::isfinite(v) ? std::clamp(v, 0.0, MaxBarFactor) : 0;
    Changed();
}

void TKvBarChart::SetZeroBar(bool v)
{
    m_zeroBar = v;
    Changed();
}

void TKvBarChart::SetUseLetters(bool v)
{
    m_useLetters = v;
    CategoryAxis().ClearTickList();
    Changed();
}

void TKvBarChart::ClearChart()
{
    ClearParts();
    // Each free must take the bar out of m_bars through notification, or this loop would never
    // end.
    while (!m_bars.empty())
        Component::free(m_bars.back());
}

void TKvBarChart::SetupCategoryAxis()
{
    FlagGuard sizing(m_sizing);
    // At least one slot, so an empty chart still has a range.
    const double n = std::max(1, VisibleBarCount());
    TKvGraphAxis& cat = CategoryAxis();
    TKvGraphAxis& val = Axis();
    // The range puts bar k at value k with half a unit of margin at both ends. For horizontal bars
    // the range runs the other way.
    if (m_orientation == barVertical)
        cat.SetRange(0.5, n + 0.5);
    else
        cat.SetRange(n + 0.5, 0.5);
    cat.ClearTickList();
    cat.SetTickSpacing(1);
    cat.SetLabelSpacing(1);
    cat.SetLocation(aoMinimum);
    cat.SetShowMaxArrow(false);
    cat.SetShowGrid(false);
    cat.OnBuildTickList = [this](TKvGraphAxis&, TKvGraphTickList& list, bool& processDefault) {
        buildCategoryTicks(list, processDefault);
    };
    cat.SetTitleFont(val.TitleFont());
    cat.SetLabelFont(val.LabelFont());
    val.SetShowGrid(true);
    val.SetGridMajor(true);
    val.OnBuildTickList = nullptr;
}

void TKvBarChart::buildCategoryTicks(TKvGraphTickList& list, bool& processDefault)
{
    // No default numeric ticks are ever made. Names are left off the axis when the legend is
    // visible, because the legend shows them.
    processDefault = false;
    if (!m_useLetters && m_legend.Visible())
        return;
    int k = 0;
    for (const TKvBar* b : m_bars) {
        if (!b->Visible())
            continue;
        list.AddLabel(m_useLetters ? BarLetter(k) : b->Text(), taCenter, k + 1);
        ++k;
    }
}

void TKvBarChart::PlaceAxes()
{
    // Rebuilds the category axis before each layout, so its range follows the current visible bar
    // count.
    SetupCategoryAxis();
    TKvCustomGraph::PlaceAxes();
}

bool TKvBarChart::CanAutoSize(int& width, int& height)
{
    FlagGuard sizing(m_sizing);
    const IntRect r{0, 0, 1000, 1000};
    // Lays the chart out in a 1000x1000 test area. The part the plot does not take (r minus p) is
    // the room needed by axes, titles and margins.
    const IntRect p = LayOutIn(*this, r);
    const int n = VisibleBarCount();
    // Worked in doubles and kept to a size a widget can take: many wide bars with wide gaps
    // would overflow an int.
    const auto pixels = [](double v) { return int(std::clamp(v, 0.0, double(QWIDGETSIZE_MAX))); };
    // The length along the category axis. For example, 4 bars of size 30 with gap 0.5 give
    // 120+60=180.
    const int along = pixels(double(n) * m_barSize + std::nearbyint(n * m_barGap * m_barSize));
    const int across = pixels(std::nearbyint(m_barSize * m_barAspect));
    if (WidthFree()) {
        int c = across;
        // For vertical bars the width carries the bars plus gaps, and is at least as wide as the
        // legend. For horizontal bars it carries a single bar's aspect length.
        if (m_orientation == barVertical) {
            c = along;
            if (m_legend.Visible())
                c = std::max(c, m_legend.Width());
        }
        width = std::min(r.width() - p.width() + c, QWIDGETSIZE_MAX);
    }
    if (HeightFree())
        height = std::min(r.height() - p.height() + (m_orientation == barHorizontal ? along : across), QWIDGETSIZE_MAX);
    return true;
}

void TKvBarChart::AdjustPlotRect(Bitmap32& bitmap, IntRect& rect)
{
    if (!m_legend.Visible())
        return;
    m_legend.Measure(bitmap);
    // Keeps the legend band out of the plot area.
    rect.bottom -= m_legend.Height();
}

void TKvBarChart::PaintGraph(Bitmap32& bitmap)
{
    TKvCustomGraph::PaintGraph(bitmap);
    m_legend.Draw(bitmap);
}

void TKvBarChart::DrawClippedExtras(Bitmap32& bitmap)
{
    int k = 0;
    // Loops over a copy so that a change to m_bars while drawing does not disturb the loop. A
    // running index replaces each bar's own scan in VisibleIndex.
    for (TKvBar* b : std::vector<TKvBar*>(m_bars))
        if (b->Visible())
            b->DrawAt(bitmap, k++);
}

} // namespace rir
