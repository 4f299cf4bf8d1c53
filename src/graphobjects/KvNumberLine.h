// The number-line control: a graph laid out as one horizontal line (x from -10 to 10 with full
// ticks and arrows at both ends, the y axis hidden at -1 .. 1), and the part that draws one
// interval on it: a thick line between two ends, each end a hollow or filled dot (or, in
// interval notation, a parenthesis or bracket), an arrow where the interval runs past the
// axis, and value labels above the ends.
#pragma once

#include "graph/KvGraphFrame.h"
#include "graph/KvGraphPart.h"

namespace rir {

class TKvNumberLine : public TKvCustomGraph {
public:
    explicit TKvNumberLine(QWidget* parent = nullptr);
    QString className() const override { return QStringLiteral("TKvNumberLine"); }
    TKvGraphAxis& Axis() { return AxisX(); }
    // The control's own double-click handler (the graph's default behaviour is kept without one).
    std::function<void(TKvNumberLine& sender)> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

enum TKvNumberLinePtStyle { nlptNone, nlptOpen, nlptClose };

class TKvNumberLinePlot : public TKvGraphCustomPlot {
public:
    TKvNumberLinePlot();
    QString className() const override { return QStringLiteral("TKvNumberLinePlot"); }

    double Minimum() const { return m_min; }
    void SetMinimum(double v) { setField(m_min, v); }
    double Maximum() const { return m_max; }
    void SetMaximum(double v) { setField(m_max, v); }
    TKvNumberLinePtStyle MinPointStyle() const { return m_minStyle; }
    void SetMinPointStyle(TKvNumberLinePtStyle s) { setField(m_minStyle, s); }
    TKvNumberLinePtStyle MaxPointStyle() const { return m_maxStyle; }
    void SetMaxPointStyle(TKvNumberLinePtStyle s) { setField(m_maxStyle, s); }
    bool MinShowLabel() const { return m_minLabel; }
    void SetMinShowLabel(bool v) { setField(m_minLabel, v); }
    bool MaxShowLabel() const { return m_maxLabel; }
    void SetMaxShowLabel(bool v) { setField(m_maxLabel, v); }
    bool ShowLine() const { return m_showLine; }
    void SetShowLine(bool v) { setField(m_showLine, v); }
    bool IntervalNotation() const { return m_intervalNotation; }
    void SetIntervalNotation(bool v) { setField(m_intervalNotation, v); }

    // The pixel layout the drawing uses, worked out from the values and the axis.
    struct Layout {
        int XL = 0, XR = 0, Y = 0;
        double Low = 0, High = 0;
        TKvNumberLinePtStyle LowStyle = nlptNone, HighStyle = nlptNone;
        bool LowLabel = false, HighLabel = false;
        bool LeftArrow = false, RightArrow = false;
    };
    Layout ComputeLayout() const;
    // "##0.##": at most two decimals, no grouping.
    static QString LabelText(double v);

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;

private:
    void drawEnd(Bitmap32& bitmap, int x, int y, TKvNumberLinePtStyle style, bool low, TColor32 c, TColor32 b);
    void drawLabel(Bitmap32& bitmap, double v, int y, TColor32 c);

    double m_min = 0;
    double m_max = 0;
    TKvNumberLinePtStyle m_minStyle = nlptNone;
    TKvNumberLinePtStyle m_maxStyle = nlptNone;
    bool m_minLabel = false;
    bool m_maxLabel = false;
    bool m_showLine = true;
    bool m_intervalNotation = false;
    int m_lineHalfWidth = 2;
    int m_dotHalfSize = 4;
};

} // namespace rir
