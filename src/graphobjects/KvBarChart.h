// The bar chart control: a graph with a value axis and a category axis. Bar k (counting the
// visible bars from 1) stands at category k, BarSize pixels wide with a gap of BarGap times
// BarSize to its neighbours, from the value axis' minimum (or from 0 with ZeroBar) to its
// value. Vertical charts have the categories along x; horizontal ones along y, bar 1 at the
// top. The category axis is labelled with the bars' texts or letters A, B, C ..., unless the
// legend band under the plot names them. With AutoSize on the control sizes itself so that
// the category axis is just long enough for the bars and the value axis is BarAspect times
// BarSize long.
#pragma once

#include "graph/KvGraphPart.h"
#include "graphobjects/KvChartGraph.h"

#include <vector>

namespace rir {

class TKvBarChart;

enum TKvBarOrientation { barVertical, barHorizontal };

// "A", "B", ... "Z", then "AA", "AB", ... for index 0, 1, ...
QString BarLetter(int index);

class TKvBar : public TKvGraphPart {
public:
    QString className() const override { return QStringLiteral("TKvBar"); }
    // A bar owns nothing and minds no other part.
    bool hearsTree() const override { return false; }

    double BarValue() const { return m_value; }
    void SetBarValue(double v) { setField(m_value, v); }
    const QString& Text() const { return m_text; }
    void SetText(const QString& t) { setField(m_text, t); }
    TColor OutlineColor() const { return m_outlineColor; }
    void SetOutlineColor(TColor c) { setField(m_outlineColor, c); }
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { setField(m_color, c); }
    bool HideFromLegend() const { return m_hideFromLegend; }
    void SetHideFromLegend(bool v) { setField(m_hideFromLegend, v); }
    // The number of visible bars before this one in its chart's list.
    int VisibleIndex() const;

    // The bar's rectangle in pixels as it is filled (right and bottom one past the frame).
    IntRect BarRect() const;
    // The same for the bar standing at a given visible index (what VisibleIndex gives), as the
    // chart draws its bars one after another.
    IntRect BarRectAt(int visibleIndex) const;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    void DrawAt(Bitmap32& bitmap, int visibleIndex);

private:
    double m_value = 0;
    QString m_text;
    TColor m_outlineColor = clBlack;
    TColor m_color = clWhite;
    bool m_hideFromLegend = false;
};

class TKvBarLegend {
public:
    explicit TKvBarLegend(TKvBarChart* chart);
    // Spacings are kept within this many pixels either way.
    static constexpr int MaxSpacing = 10000;
    TKvBarChart* Owner() const { return m_chart; }

    int LegendSpacing() const { return m_legendSpacing; }
    void SetLegendSpacing(int v);
    int LabelSpacing() const { return m_labelSpacing; }
    void SetLabelSpacing(int v);
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    const Font& LabelFont() const { return m_labelFont; }
    void SetLabelFont(const Font& f);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int RowHeight() const { return m_rowH; }
    int SwatchSize() const { return m_swatch; }

    void Measure(Bitmap32& bitmap);
    void Draw(Bitmap32& bitmap);
    // The bars that have a legend row, in list order.
    std::vector<TKvBar*> Entries() const;

private:
    TKvBarChart* m_chart;
    int m_legendSpacing = 10;
    int m_labelSpacing = 2;
    TColor m_color = clWindow;
    Font m_labelFont;
    bool m_visible = true;
    int m_width = 0;
    int m_height = 0;
    int m_maxW = 0;
    int m_rowH = 0;
    int m_swatch = 0;
};

class TKvBarChart : public TKvChartGraph {
public:
    explicit TKvBarChart(QWidget* parent = nullptr);
    ~TKvBarChart() override;
    QString className() const override { return QStringLiteral("TKvBarChart"); }

    // Sizes beyond these (from documents) are taken as these, so that the layout's
    // arithmetic stays in range.
    static constexpr int MaxBarSize = 10000;
    static constexpr double MaxBarFactor = 100;

    TKvBarOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TKvBarOrientation o);
    int BarSize() const { return m_barSize; }
    void SetBarSize(int v);
    double BarGap() const { return m_barGap; }
    void SetBarGap(double v);
    double BarAspect() const { return m_barAspect; }
    void SetBarAspect(double v);
    bool ZeroBar() const { return m_zeroBar; }
    void SetZeroBar(bool v);
    bool UseLetters() const { return m_useLetters; }
    void SetUseLetters(bool v);
    TKvBarLegend& Legend() { return m_legend; }
    // The value axis: y when vertical, x when horizontal; the other is the category axis.
    TKvGraphAxis& Axis() { return m_orientation == barVertical ? AxisY() : AxisX(); }
    TKvGraphAxis& CategoryAxis() { return m_orientation == barVertical ? AxisX() : AxisY(); }

    int BarCount() const { return int(m_bars.size()); }
    TKvBar* GetBar(int i) const { return i >= 0 && i < BarCount() ? m_bars[std::size_t(i)] : nullptr; }
    int VisibleBarCount() const;

    void SetupCategoryAxis();
    bool CanAutoSize(int& width, int& height) override;
    // Frees the parts and every bar.
    void ClearChart();

    void PlaceAxes() override;
    void PaintGraph(Bitmap32& bitmap) override;
    void AdjustPlotRect(Bitmap32& bitmap, IntRect& rect) override;
    void DrawClippedExtras(Bitmap32& bitmap) override;

protected:
    void notification(Component* c, TOperation op) override;

private:
    void buildCategoryTicks(TKvGraphTickList& list, bool& processDefault);

    std::vector<TKvBar*> m_bars;
    TKvBarLegend m_legend;
    TKvBarOrientation m_orientation = barVertical;
    int m_barSize = 20;
    double m_barGap = 0.5;
    double m_barAspect = 4;
    bool m_zeroBar = false;
    bool m_useLetters = false;
};

} // namespace rir
