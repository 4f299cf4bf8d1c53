// The pie chart control: a graph whose hidden axes run from -1 to 1 in both directions, so
// that the unit circle about the origin is the pie. Its pieces are parts it owns and draws
// itself after the plots, as sectors going counter-clockwise from the positive x axis; the
// legend beside, above or below the pie lists every visible piece with a colour swatch and
// an entry text (the piece's text and its share as a percentage, a decimal, a fraction or
// the value itself). With AutoSize on the control sizes itself around pie, legend and title.
#pragma once

#include "graph/KvGraphPart.h"
#include "graphobjects/KvChartGraph.h"
#include "utils/KvStrUtils.h"

#include <optional>
#include <vector>

namespace rir {

class TKvPieChart;

enum TKvPieLegendAlign { lpLeft, lpRight, lpTop, lpBottom };
enum TKvPieLegendLabelFormat { lfPercent, lfDecimal, lfFraction, lfDataValues, lfLabelOnly };

// Up to three significant digits in general form, with an exponent ("1.23E3", "1E-5") only
// for numbers of more than three integer digits or below 0.00001.
QString FormatGeneral3(double x);

class TKvPiePiece : public TKvGraphPart {
public:
    QString className() const override { return QStringLiteral("TKvPiePiece"); }
    // A piece owns nothing and minds no other part.
    bool hearsTree() const override { return false; }

    double PieValue() const { return m_value; }
    void SetPieValue(double v) { setField(m_value, v); }
    const QString& Text() const { return m_text; }
    void SetText(const QString& t) { setField(m_text, t); }
    TColor OutlineColor() const { return m_outlineColor; }
    void SetOutlineColor(TColor c) { setField(m_outlineColor, c); }
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { setField(m_color, c); }
    // The number of visible pieces before this one in its chart's list.
    int VisibleIndex() const;

    // The chart draws its pieces; a piece draws nothing by itself.
    void Draw(Bitmap32&, bool, TColor32) override {}

private:
    double m_value = 0;
    QString m_text;
    TColor m_outlineColor = clBlack;
    TColor m_color = clWhite;
};

class TKvPieLegend {
public:
    explicit TKvPieLegend(TKvPieChart* chart);
    // Spacings are kept within this many pixels either way, so that the layout's arithmetic
    // stays in range.
    static constexpr int MaxSpacing = 10000;

    TKvPieChart* Owner() const { return m_chart; }

    int LegendSpacing() const { return m_legendSpacing; }
    void SetLegendSpacing(int v) { set(m_legendSpacing, std::clamp(v, -MaxSpacing, MaxSpacing)); }
    int LabelSpacing() const { return m_labelSpacing; }
    void SetLabelSpacing(int v) { set(m_labelSpacing, std::clamp(v, -MaxSpacing, MaxSpacing)); }
    TColor Color() const { return m_color; }
    void SetColor(TColor c) { set(m_color, c); }
    const Font& LabelFont() const { return m_labelFont; }
    void SetLabelFont(const Font& f) { set(m_labelFont, f); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { set(m_visible, v); }
    TKvPieLegendAlign LegendAlign() const { return m_align; }
    void SetLegendAlign(TKvPieLegendAlign a) { set(m_align, a); }
    TKvPieLegendLabelFormat LabelFormat() const { return m_format; }
    void SetLabelFormat(TKvPieLegendLabelFormat f) { set(m_format, f); }
    const QString& ValueFormat() const { return m_valueFormat; }
    void SetValueFormat(const QString& f) { set(m_valueFormat, f); }
    // Computed by Measure.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int SwatchSize() const { return m_swatch; }
    int EntryHeight() const { return m_maxH; }

    // The entry text of a piece: its text and its share (or value) as the label format says;
    // "????" for a share that cannot be had.
    QString EntryText(const TKvPiePiece& piece) const;
    // The same with the chart's Total() given (a legend lists every piece against one total).
    QString EntryText(const TKvPiePiece& piece, double total) const;
    void Measure(Bitmap32& bitmap);
    // Draws the legend: only the entries whose rows reach into the bitmap.
    void Draw(Bitmap32& bitmap);
    // How many times the entries were measured, and how many rows the last Draw drew: the work
    // a legend of many entries costs.
    int Measures() const { return m_measures; }
    int RowsDrawn() const { return m_rowsDrawn; }

private:
    template <class T, class V>
    void set(T& field, const V& value);
    QString formatValue(double v) const;

    TKvPieChart* m_chart;
    int m_legendSpacing = 10;
    int m_labelSpacing = 5;
    TColor m_color = clWindow;
    Font m_labelFont;
    bool m_visible = true;
    TKvPieLegendAlign m_align = lpRight;
    TKvPieLegendLabelFormat m_format = lfPercent;
    QString m_valueFormat;
    int m_width = 0;
    int m_height = 0;
    int m_maxW = -1;
    int m_maxH = -1;
    int m_swatch = 0;
    // The chart's change count the sizes above were measured at: a legend of thousands of
    // entries is measured once for every layout and drawing until something changes.
    std::optional<quint64> m_measuredAt;
    int m_measures = 0;
    int m_rowsDrawn = 0;
};

class TKvPieChart : public TKvChartGraph {
public:
    explicit TKvPieChart(QWidget* parent = nullptr);
    ~TKvPieChart() override;
    QString className() const override { return QStringLiteral("TKvPieChart"); }

    // Pixels between the title and the legend.
    static constexpr int TitleGap = 4;
    TKvPieLegend& Legend() { return m_legend; }
    const TKvPieLegend& Legend() const { return m_legend; }
    int PieSize() const { return m_pieSize; }
    // Kept between 0 and 10000 pixels.
    void SetPieSize(int v);
    // The three number settings of a value format, copied from the problem.
    bool SIGrouping = false;
    QChar SIChar = QChar(u' ');
    bool DecimalComma = false;
    TCurrencyType Currency = currDollar;

    int PieceCount() const { return int(m_pieces.size()); }
    TKvPiePiece* GetPiece(int i) const { return i >= 0 && i < PieceCount() ? m_pieces[std::size_t(i)] : nullptr; }
    // The sum of the visible pieces' values.
    double Total() const;

    // The size that holds pie, legend and title (only the sides Align leaves free change).
    bool CanAutoSize(int& width, int& height) override;
    // Frees the parts and every piece.
    void ClearChart();

    void DrawTitle(Bitmap32& bitmap) override;
    void DrawPlotBackground(Bitmap32&) override {}
    void AdjustPlotRect(Bitmap32& bitmap, IntRect& rect) override;
    void DrawClippedExtras(Bitmap32& bitmap) override;

    // The sectors as they are drawn: start and end angles in degrees, one per visible piece
    // (a single visible piece or a zero total gives one full turn).
    struct Sector {
        TKvPiePiece* Piece = nullptr;
        double From = 0;
        double To = 0;
        // The colours it is drawn in (a full turn without a piece: white, framed in black).
        TColor Fill() const { return Piece ? Piece->Color() : clWhite; }
        TColor Outline() const { return Piece ? Piece->OutlineColor() : clBlack; }
    };
    std::vector<Sector> Sectors() const;

protected:
    void notification(Component* c, TOperation op) override;

private:
    void drawSector(Bitmap32& bitmap, double a1, double a2, TColor fill, TColor outline);

    std::vector<TKvPiePiece*> m_pieces;
    TKvPieLegend m_legend;
    int m_pieSize = 100;
};

template <class T, class V>
void TKvPieLegend::set(T& field, const V& value)
{
    if (field == value)
        return;
    field = value;
    m_chart->Changed();
}

} // namespace rir
