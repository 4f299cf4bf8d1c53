// The text part of a graph: plain text or a typeset formula anchored at a point, with an
// optional point symbol, dotted extension lines to the axes, value labels at the axes, or a
// small tick mark when the label sits on an axis.
#pragma once

#include "graph/KvGraphPart.h"
#include "platform/bitmap/Fixed.h"
#include "platform/fonts/Font.h"

#include <QSize>
#include <functional>
#include <memory>

namespace rir {

class TKvCustomGraph;
class TKvGraphLabel;

enum TKvGraphLocationUnits { PlotCoords, GraphPercent, XAxis, YAxis };

// The settings a formula label hands to its typesetter.
struct TKvGraphFormulaSettings {
    Font TextFont;
    bool InterpretFunctions = false;
    bool SIComma = false;
    QChar SICommaChar = QChar(u' ');
    bool SICommaDecimal = false;
};

// Typesets the linear equation text of a formula label. The equation document does it unless
// another typesetter is installed.
class TKvGraphFormula {
public:
    virtual ~TKvGraphFormula() = default;
    // Reads the text; raises when it cannot be read.
    virtual void SetText(const QString& text, const TKvGraphFormulaSettings& settings) = 0;
    virtual QSize Size() = 0;
    // Draws with the formula's top-left corner at (x, y).
    virtual void Draw(Bitmap32& bitmap, int x, int y) = 0;
};
using TKvGraphFormulaFactory = std::function<std::unique_ptr<TKvGraphFormula>()>;
// Installs a typesetter for formula labels (none: the equation document again).
void SetGraphFormulaFactory(TKvGraphFormulaFactory factory);
std::unique_ptr<TKvGraphFormula> CreateGraphFormula();

using TKvGraphLabelPartEvent = std::function<void(TKvCustomGraph& sender, TKvGraphLabel* label, bool& updatGraph)>;

class TKvGraphLabel : public TKvGraphPart {
public:
    TKvGraphLabel();
    QString className() const override { return QStringLiteral("TKvGraphLabel"); }

    const QString& Text() const { return m_text; }
    void SetText(const QString& t) { setField(m_text, t); }
    const Font& LabelFont() const { return m_font; }
    void SetFont(const Font& f) { setField(m_font, f); }
    double LocationX() const { return m_x; }
    double LocationY() const { return m_y; }
    // Redraw when the NaN-ness changes, or when both are numbers and differ.
    void SetLocationX(double v);
    void SetLocationY(double v);
    TKvGraphLocationUnits LocationUnits() const { return m_units; }
    void SetLocationUnits(TKvGraphLocationUnits u) { setField(m_units, u); }
    TAlignment HAlignment() const { return m_hAlign; }
    void SetHAlignment(TAlignment a) { setField(m_hAlign, a); }
    TKvVAlignment VAlignment() const { return m_vAlign; }
    void SetVAlignment(TKvVAlignment a) { setField(m_vAlign, a); }
    int LabelMargin() const { return m_labelMargin; }
    void SetLabelMargin(int m) { setField(m_labelMargin, m); }
    TKvGRShape Symbol() const { return m_symbol; }
    void SetSymbol(TKvGRShape s) { setField(m_symbol, s); }
    bool FillSymbol() const { return m_fillSymbol; }
    void SetFillSymbol(bool v) { setField(m_fillSymbol, v); }
    TColor SymbolColor() const { return m_symbolColor; }
    void SetSymbolColor(TColor c) { setField(m_symbolColor, c); }
    TColor SymbolBackground() const { return m_symbolBackground; }
    void SetSymbolBackground(TColor c) { setField(m_symbolBackground, c); }
    int SymbolSize() const { return m_symbolSize; }
    void SetSymbolSize(int s) { setField(m_symbolSize, s); }
    bool Formula() const { return m_formula; }
    void SetFormula(bool v) { setField(m_formula, v); }
    bool InterpretFunctions() const { return m_interpretFunctions; }
    void SetInterpretFunctions(bool v) { setField(m_interpretFunctions, v); }
    bool ExtendToXAxis() const { return m_extendToXAxis; }
    void SetExtendToXAxis(bool v) { setField(m_extendToXAxis, v); }
    bool ExtendToYAxis() const { return m_extendToYAxis; }
    void SetExtendToYAxis(bool v) { setField(m_extendToYAxis, v); }
    bool LabelXAxis() const { return m_labelXAxis; }
    void SetLabelXAxis(bool v) { setField(m_labelXAxis, v); }
    bool LabelYAxis() const { return m_labelYAxis; }
    void SetLabelYAxis(bool v) { setField(m_labelYAxis, v); }
    const QString& LabelX() const { return m_labelX; }
    void SetLabelX(const QString& t) { setField(m_labelX, t); }
    const QString& LabelY() const { return m_labelY; }
    void SetLabelY(const QString& t) { setField(m_labelY, t); }
    bool OnTop() const { return m_onTop; }
    void SetOnTop(bool v) { setField(m_onTop, v); }

    TKvGraphLabelPartEvent OnEnter;
    TKvGraphLabelPartEvent OnLeave;

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    // Whether the pixel point lies in the square of half-size SymbolSize around the anchor.
    bool IsAt(double x, double y);

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    // The anchor pixel; false when a location it needs is not a number.
    bool AnchorPixel(int& ax, int& ay) const;
    // The anchor: its pixel, its fixed-point place and the values the axes give it.
    struct Anchor {
        int x = 0, y = 0;
        TFixed fx = 0, fy = 0;
        double vx = 0, vy = 0;
    };
    // The anchor at pixel (ax, ay); a label placed in percents of the graph is placed between pixels.
    Anchor anchorAt(TKvCustomGraph& g, int ax, int ay) const;
    // The tick of a label on an axis that has no symbol, toward the side the text is aligned to.
    void drawAxisTick(Bitmap32& bitmap, const Anchor& a, int tick, TColor32 color) const;
    // The dotted lines to the axes and the value labels at them.
    void drawAxisDecorations(Bitmap32& bitmap, TKvCustomGraph& g, const Anchor& a, TColor32 color) const;
    // The formula typeset with the label's font and the graph's decimal comma, and its size;
    // none when the text does not typeset.
    std::unique_ptr<TKvGraphFormula> typesetFormula(const TKvCustomGraph& g, QSize& size) const;
    // The text or formula, beside the anchor (ax, ay) past the symbol or tick, as aligned.
    void drawText(Bitmap32& bitmap, const TKvCustomGraph& g, int ax, int ay, int tick) const;

    QString m_text;
    Font m_font;
    double m_x = 0;
    double m_y = 0;
    TKvGraphLocationUnits m_units = PlotCoords;
    TAlignment m_hAlign = taLeftJustify;
    TKvVAlignment m_vAlign = taTop;
    int m_labelMargin = 2;
    TKvGRShape m_symbol = grCircle;
    bool m_fillSymbol = true;
    TColor m_symbolColor = clBlack;
    TColor m_symbolBackground = clWhite;
    int m_symbolSize = 3;
    bool m_formula = false;
    bool m_interpretFunctions = false;
    bool m_extendToXAxis = false;
    bool m_extendToYAxis = false;
    bool m_labelXAxis = false;
    bool m_labelYAxis = false;
    QString m_labelX;
    QString m_labelY;
    bool m_onTop = false;
};

// Registers the label class for copying graph parts.
void RegisterGraphLabelClass();

} // namespace rir
