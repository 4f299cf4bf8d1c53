// One axis of a graph control: its value range, linear or logarithmic scale, the mapping
// between values and pixels, where its line lies, the ticks with their label texts, the
// grid, the arrows beyond the plot rectangle and the title.
//
// Every mapping answers 0 when its arithmetic fails (a logarithm of a non-positive value, a
// division by zero, a non-finite operand) and clamps pixels to +-10000 before rounding, so
// values from documents can never overflow a pixel.
#pragma once

#include "graph/KvGRUtils.h"
#include "platform/Color.h"
#include "platform/fonts/Font.h"

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace rir {

class TKvCustomGraph;
class TKvGraphAxis;

enum class TKvGraphAxisType { Linear, Log };
enum TKvGraphAxisOrigin { aoZero, aoMinimum, aoMaximum, aoCustom };
enum TKvGraphTickStyle { tkNormal, tkInverted, tkFull };

struct TKvGraphTick {
    double Value = 0;
    QString Text;       // empty: no label
    int Kind = 0;       // 0 label only, 1 minor tick, 2 major tick
    int Alignment = 0;  // 0, 1, 2: the label after, before or centred on the tick
    bool NoGrid = false;
};

class TKvGraphTickList {
public:
    void AddTick(const QString& text, int alignment, double value, int kind, bool noGrid)
    {
        m_ticks.push_back({value, text, kind, alignment, noGrid});
    }
    void AddMajorTick(const QString& text, int alignment, double value) { AddTick(text, alignment, value, 2, false); }
    void AddMinorTick(double value) { AddTick(QString(), 2, value, 1, false); }
    void AddLabel(const QString& text, int alignment, double value) { AddTick(text, alignment, value, 0, false); }
    int Count() const { return int(m_ticks.size()); }
    const TKvGraphTick& operator[](int i) const { return m_ticks[std::size_t(i)]; }
    const std::vector<TKvGraphTick>& ticks() const { return m_ticks; }
    void Clear() { m_ticks.clear(); }

private:
    std::vector<TKvGraphTick> m_ticks;
};

using TKvGraphOnBuildTickList =
    std::function<void(TKvGraphAxis& sender, TKvGraphTickList& tickList, bool& processDefault)>;

// The room axis decorations need beyond each side of the plot rectangle.
struct TKvOverhang {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TKvOverhang&) const = default;
};

class TKvGraphAxis {
public:
    // The pixel limit of every mapping.
    static constexpr double PixelLimit = 10000;
    static constexpr int TitleGap = 5;

    TKvGraphAxis(TKvCustomGraph* graph, bool vertical);

    TKvCustomGraph* Graph() const { return m_graph; }
    bool Vertical() const { return m_vertical; }
    void SetVertical(bool v) { m_vertical = v; }

    // ---- properties ----
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    void SetMinimum(double v);
    void SetMaximum(double v);
    void SetRange(double min, double max);
    TKvGraphAxisType AxisType() const { return m_type; }
    void SetAxisType(TKvGraphAxisType t);
    double TickSpacing() const { return m_tickSpacing; }
    void SetTickSpacing(double v);
    int LabelSpacing() const { return m_labelSpacing; }
    void SetLabelSpacing(int v);
    const QString& ValueFormat() const { return m_valueFormat; }
    void SetValueFormat(const QString& f);
    TKvGraphAxisOrigin Origin() const { return m_origin; }
    void SetOrigin(TKvGraphAxisOrigin o);
    double OriginValue() const { return m_originValue; }
    void SetOriginValue(double v);
    TKvGraphAxisOrigin Location() const { return m_location; }
    void SetLocation(TKvGraphAxisOrigin l);
    double LocationValue() const { return m_locationValue; }
    void SetLocationValue(double v);
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool ShowGrid() const { return m_showGrid; }
    void SetShowGrid(bool v);
    bool GridMajor() const { return m_gridMajor; }
    void SetGridMajor(bool v);
    TKvGraphTickStyle TickStyle() const { return m_tickStyle; }
    void SetTickStyle(TKvGraphTickStyle s);
    int TickLabelMargin() const { return m_tickLabelMargin; }
    void SetTickLabelMargin(int v);
    bool HideTicks() const { return m_hideTicks; }
    void SetHideTicks(bool v);
    bool HideLabels() const { return m_hideLabels; }
    void SetHideLabels(bool v);
    bool ShowMaxArrow() const { return m_showMaxArrow; }
    void SetShowMaxArrow(bool v);
    bool ShowMinArrow() const { return m_showMinArrow; }
    void SetShowMinArrow(bool v);
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& t);
    bool AltTitlePos() const { return m_altTitlePos; }
    void SetAltTitlePos(bool v);
    const Font& LabelFont() const { return m_labelFont; }
    void SetLabelFont(const Font& f);
    const Font& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const Font& f);
    int TextAlias() const { return m_textAlias; }
    void SetTextAlias(int level);
    bool Zoomed = false; // kept for the graph objects; the axis does not use it

    TKvGraphOnBuildTickList OnBuildTickList;

    // ---- mapping ----
    int PixelStart() const { return m_pixelStart; }
    int PixelEnd() const { return m_pixelEnd; }
    double Scale() const { return m_scale; }
    int LinePixel() const { return m_linePixel; }
    void SetLinePixel(int p) { m_linePixel = p; }
    void SetPixelRange(int start, int end);

    int ValueToPixel(double v) const;
    TFixed ValueToFixedPixel(double v) const;
    double PixelToValue(int p) const;
    double FixedPixelToValue(TFixed p) const;
    double PixelLengthToValue(int n) const;
    QString FormatValue(double v) const;
    double GetLocationValue() const;
    int GetLinePixel() const;

    // ---- ticks ----
    // The ticks, built on first use after every change that drops them.
    const TKvGraphTickList& TickList();
    void ClearTickList() { m_tickList.reset(); }
    void BuildTickList();

    // ---- drawing ----
    void DrawAxis(Bitmap32& bitmap);
    void DrawTitle(Bitmap32& bitmap);
    void DrawArrows(Bitmap32& bitmap);
    void DrawGrid(Bitmap32& bitmap, TColor color);
    void CalcOverhang(Bitmap32& bitmap, TKvOverhang& rect);
    // Where each tick's label is drawn, in list order, in the bitmap's font after DrawAxis set
    // the label font (an empty box: no label).
    std::vector<QRect> LabelBoxes(Bitmap32& bitmap);

private:
    void RecalcScale();
    // v' (log10 v on a Log axis); false when it cannot be computed.
    bool Transformed(double v, double& out) const;
    // t back from the scale (10^t on a Log axis); 0 when it cannot be computed.
    double Untransformed(double t) const;
    void Changed();
    void RangeChanged();
    bool PixelInRange(int p) const;
    int TickLength(int kind) const;
    // How far each tick's label moves away from the axis line, in list order. A label of a tick
    // the OnBuildTickList handler supplied that would cover another tick's label moves out past
    // it, so that both stay readable; the regular ticks' labels never move.
    std::vector<int> LabelShifts(Bitmap32& bitmap);
    // The labels' boxes before and after those moves.
    std::vector<QRect> PlaceLabels(Bitmap32& bitmap, std::vector<QRect>& nominal);
    // The tick mark's length F (signed as drawn) and the label's gap G from the line.
    void TickExtent(const TKvGraphTick& tick, int& f, int& gap) const;
    // Where a label of the given size stands before any move (its top left corner).
    QPoint LabelPlace(const TKvGraphTick& tick, int p, int gap, int w, int h) const;
    TColor32 Color32() const;
    bool IsGraphAxis() const;

    TKvCustomGraph* m_graph;
    bool m_vertical;
    double m_min = -10;
    double m_max = 10;
    TKvGraphAxisType m_type = TKvGraphAxisType::Linear;
    double m_tickSpacing = 2;
    int m_labelSpacing = 2;
    QString m_valueFormat = QStringLiteral("##0.##");
    TKvGraphAxisOrigin m_origin = aoZero;
    double m_originValue = 0;
    TKvGraphAxisOrigin m_location = aoZero;
    double m_locationValue = 0;
    TColor m_color = clBtnText;
    bool m_visible = true;
    bool m_showGrid = true;
    bool m_gridMajor = false;
    // How many ticks of the list the OnBuildTickList handler supplied (they come first).
    int m_handlerTicks = 0;
    TKvGraphTickStyle m_tickStyle = tkNormal;
    int m_tickLabelMargin = 0;
    bool m_hideTicks = false;
    bool m_hideLabels = false;
    bool m_showMaxArrow = false;
    bool m_showMinArrow = false;
    QString m_title;
    bool m_altTitlePos = false;
    Font m_labelFont;
    Font m_titleFont;
    int m_textAlias = 2;

    int m_pixelStart = 0;
    int m_pixelEnd = 0;
    double m_scale = 1.0;
    int m_linePixel = 0;
    std::unique_ptr<TKvGraphTickList> m_tickList;
};

// A platform colour as an opaque 32-bit colour.
TColor32 OpaqueColor32(TColor c);
// One line of text with its top-left corner at (x, y).
void TextOut32(Bitmap32& bitmap, int x, int y, const QString& text, int aaLevel, TColor32 color);

} // namespace rir
