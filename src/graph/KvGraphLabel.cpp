/*
 * Draws a label anchored at a location. AnchorPixel maps the location to a pixel according to the
 * units, and anchorAt adds fixed-point and plot-value forms of it. Draw then lays down an axis
 * tick or guides and axis labels, a symbol and the text, in that order, so later layers cover
 * earlier ones. Formula text is typeset by whatever CreateGraphFormula returns: the installed
 * factory's product, or the equation document. The properties are written and read by name, with
 * defaults for missing ones.
 */
#include "graph/KvGraphLabel.h"

#include "equation/KvEqDocument.h"
#include "graph/KvGraphFrame.h"
#include "platform/canvas/PainterCanvas.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace rir {

namespace {

// The equation document as the formula typesetter: it draws on a transparent image that is
// blended onto the bitmap.
class EqDocumentFormula : public TKvGraphFormula {
public:
    // The document's settings are applied before the text is given to it.
    void SetText(const QString& text, const TKvGraphFormulaSettings& s) override
    {
        m_doc.SetInterpretFunctions(s.InterpretFunctions);
        m_doc.SetFont(s.TextFont);
        m_doc.SIComma = s.SIComma;
        m_doc.SICommaChar = s.SICommaChar;
        m_doc.SICommaDecimal = s.SICommaDecimal;
        m_color = s.TextFont.color();
        m_doc.SetText(text);
    }
    QSize Size() override { return QSize(m_doc.GetWidth(), m_doc.GetHeight()); }
    // Renders onto a transparent image, clipped to the bitmap's size, then blends it at (x, y). A
    // formula with an empty size draws nothing.
    void Draw(Bitmap32& bitmap, int x, int y) override
    {
        const QSize size = Size();
        if (size.width() <= 0 || size.height() <= 0)
            return;
        // Never larger than the bitmap: the rest could not be seen.
        const int w = std::min(size.width(), std::max(bitmap.width(), 1));
        const int h = std::min(size.height(), std::max(bitmap.height(), 1));
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            PainterCanvas canvas(p);
            canvas.setPen(Pen(m_color));
            canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
            m_doc.Draw(canvas);
        }
        bitmap.blendImage(QPoint(x, y), img, IntRect{0, 0, bitmap.width(), bitmap.height()});
    }

private:
    TKvEqDocument m_doc;
    QColor m_color;
};

// Constructed on first use; while empty, CreateGraphFormula falls back to the equation document.
TKvGraphFormulaFactory& formulaFactory()
{
    static TKvGraphFormulaFactory factory;
    return factory;
}

// NaN counts as equal to NaN, so setting an unset location again sends no change notice, while NaN
// against any number differs.
bool sameLocation(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b);
    return a == b;
}

} // namespace

// An empty factory restores the default typesetter.
void SetGraphFormulaFactory(TKvGraphFormulaFactory factory)
{
    formulaFactory() = std::move(factory);
}

std::unique_ptr<TKvGraphFormula> CreateGraphFormula()
{
    if (formulaFactory())
        return formulaFactory()();
    return std::make_unique<EqDocumentFormula>();
}

TKvGraphLabel::TKvGraphLabel()
{
    m_font = Font(QStringLiteral("Arial"), 10);
}

void TKvGraphLabel::SetLocationX(double v)
{
    if (sameLocation(m_x, v))
        return;
    m_x = v;
    NotifyGraphChanged();
}

void TKvGraphLabel::SetLocationY(double v)
{
    if (sameLocation(m_y, v))
        return;
    m_y = v;
    NotifyGraphChanged();
}

// Maps the location to a pixel according to the units. A NaN coordinate that the units need, a
// missing graph or unknown units give no anchor. Axis units place the other coordinate on that
// axis's line.
bool TKvGraphLabel::AnchorPixel(int& ax, int& ay) const
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return false;
    switch (m_units) {
    case PlotCoords:
        if (std::isnan(m_x) || std::isnan(m_y))
            return false;
        ax = XToPixel(m_x);
        ay = YToPixel(m_y);
        return true;
    case GraphPercent:
        if (std::isnan(m_x) || std::isnan(m_y))
            return false;
        ax = g->PercentToPixelX(m_x);
        ay = g->PercentToPixelY(m_y);
        return true;
    case XAxis:
        if (std::isnan(m_x))
            return false;
        ax = XToPixel(m_x);
        ay = g->AxisX().LinePixel();
        return true;
    case YAxis:
        if (std::isnan(m_y))
            return false;
        ax = g->AxisY().LinePixel();
        ay = YToPixel(m_y);
        return true;
    }
    return false;
}

bool TKvGraphLabel::IsAt(double x, double y)
{
    int ax = 0, ay = 0;
    if (!Visible() || !AnchorPixel(ax, ay))
        return false;
    // The hit box is a square of half-side SymbolSize. For example, size 3 and anchor (100, 50)
    // accept x 97–103 and y 47–53.
    return std::fabs(ax - x) <= m_symbolSize && std::fabs(ay - y) <= m_symbolSize;
}

// For percent units, the fixed-point position comes from the graph's percent mapping, and the plot
// values are read back from the axes so axis labels can show them. For other units, the stored
// location serves as the values.
TKvGraphLabel::Anchor TKvGraphLabel::anchorAt(TKvCustomGraph& g, int ax, int ay) const
{
    Anchor a{ax, ay, Fixed(ax), Fixed(ay), m_x, m_y};
    if (m_units == GraphPercent) {
        a.fx = g.PercentToFixedX(m_x);
        a.fy = g.PercentToFixedY(m_y);
        a.vx = g.AxisX().FixedPixelToValue(a.fx);
        a.vy = g.AxisY().FixedPixelToValue(a.fy);
    }
    return a;
}

void TKvGraphLabel::drawAxisTick(Bitmap32& bitmap, const Anchor& a, int tick, TColor32 color) const
{
    // The tick goes on the same side as the text: taTop puts both below the anchor, at larger y.
    // Middle and centre alignment draw no tick.
    if (m_units == XAxis && m_symbol == grNone && m_vAlign != taMiddle)
        bitmap.line(FixedPoint(a.x, a.y), FixedPoint(a.x, m_vAlign == taTop ? a.y + tick : a.y - tick), color, true);
    if (m_units == YAxis && m_symbol == grNone && m_hAlign != taCenter)
        bitmap.line(FixedPoint(a.x, a.y), FixedPoint(m_hAlign == taLeftJustify ? a.x + tick : a.x - tick, a.y), color,
                    true);
}

namespace {

// Where a guide from a point to an axis ends: at the axis line, or, when it would run through
// the axis' labels (the point lies on their side), short of the last one it meets, so that the
// numbers and letters it passes stay readable. `across` is the guide's own coordinate (x of a
// guide to the horizontal axis), `from` the point's and `line` the axis line's along the guide.
int guideEnd(const std::vector<QRect>& labels, bool toHorizontalAxis, int across, int from, int line)
{
    const int lo = std::min(from, line), hi = std::max(from, line);
    int end = line;
    for (const QRect& box : labels) {
        if (box.isEmpty())
            continue;
        const int boxLo = toHorizontalAxis ? box.top() : box.left();
        const int boxHi = toHorizontalAxis ? box.bottom() : box.right();
        const int sideLo = toHorizontalAxis ? box.left() : box.top();
        const int sideHi = toHorizontalAxis ? box.right() : box.bottom();
        // Skips boxes that the guide's line misses or that lie wholly outside the span between the
        // point and the axis line.
        if (across < sideLo || across > sideHi || boxHi < lo || boxLo > hi)
            continue;
        // For example, a point at y 100 and an axis line at 300 with a box spanning 290–310 end
        // the guide at 288; from the other side, the guide ends 2 pixels past the box.
        end = from > line ? std::max(end, boxHi + 2) : std::min(end, boxLo - 2);
    }
    return end;
}

} // namespace

void TKvGraphLabel::drawAxisDecorations(Bitmap32& bitmap, TKvCustomGraph& g, const Anchor& a, TColor32 color) const
{
    TKvGraphAxis& axisX = g.AxisX();
    TKvGraphAxis& axisY = g.AxisY();
    const IntRect plot = g.PlotRect();
    // A guide shortened by the labels is drawn while some of it is left.
    const auto guideLeft = [](int end, int line, int point) {
        // For example, a point at 100, a line at 300 and an end at 288 draw a guide. An end at 95
        // would pass the point, so nothing is drawn.
        return end == line || (point > line ? end < point : end > point);
    };
    if (m_extendToXAxis) {
        const int line = axisX.LinePixel();
        // Labels of a hidden axis do not shorten the guide.
        const int end = guideEnd(axisX.Visible() ? axisX.LabelBoxes(bitmap) : std::vector<QRect>(), true, a.x, a.y, line);
        if (guideLeft(end, line, a.y))
            DrawStyledPolyline(bitmap, {{a.fx, Fixed(end)}, {a.fx, a.fy}}, color, grDotted, 1.2f);
    }
    if (m_extendToYAxis) {
        const int line = axisY.LinePixel();
        const int end = guideEnd(axisY.Visible() ? axisY.LabelBoxes(bitmap) : std::vector<QRect>(), false, a.y, a.x, line);
        if (guideLeft(end, line, a.x))
            DrawStyledPolyline(bitmap, {{Fixed(end), a.fy}, {a.fx, a.fy}}, color, grDotted, 1.2f);
    }
    if (m_labelXAxis) {
        bitmap.setFont(axisX.LabelFont());
        // An empty custom label shows the axis-formatted value of the anchor.
        const QString t = m_labelX.isEmpty() ? axisX.FormatValue(a.vx) : m_labelX;
        int w = 0, h = 0;
        TextExtent32(bitmap, t, 2, w, h);
        int x = a.x + 3;
        // The label sits right of the anchor unless it would pass the plot's right edge; then it
        // moves to the left.
        if (x + w > plot.right)
            x = a.x - w - 3;
        TextOut32(bitmap, x, axisX.LinePixel() - h - 3, t, 2, color);
    }
    if (m_labelYAxis) {
        bitmap.setFont(axisY.LabelFont());
        const QString t = m_labelY.isEmpty() ? axisY.FormatValue(a.vy) : m_labelY;
        int w = 0, h = 0;
        TextExtent32(bitmap, t, 2, w, h);
        int y = a.y - h - 3;
        // The label sits above the anchor's row unless it would pass the plot's top; then it moves
        // below.
        if (y < plot.top)
            y = a.y + 3;
        TextOut32(bitmap, axisY.LinePixel() + 3, y, t, 2, color);
    }
}

// Any exception while typesetting yields a null formula, which drawText shows as "!ERROR". Size is
// set only when typesetting succeeds.
std::unique_ptr<TKvGraphFormula> TKvGraphLabel::typesetFormula(const TKvCustomGraph& g, QSize& size) const
{
    std::unique_ptr<TKvGraphFormula> formula = CreateGraphFormula();
    try {
        TKvGraphFormulaSettings s;
        s.TextFont = m_font;
        s.InterpretFunctions = m_interpretFunctions;
        s.SIComma = g.SIComma;
        s.SICommaChar = g.SICommaChar;
        s.SICommaDecimal = g.SICommaDecimal;
        formula->SetText(m_text, s);
        size = formula->Size();
    } catch (...) {
        formula.reset();
    }
    return formula;
}

void TKvGraphLabel::drawText(Bitmap32& bitmap, const TKvCustomGraph& g, int ax, int ay, int tick) const
{
    // The margin clears the tick for axis units without a symbol, and clears the symbol when there
    // is one.
    int margin = m_labelMargin;
    if ((m_units == XAxis || m_units == YAxis) && m_symbol == grNone)
        margin = tick + m_labelMargin;
    else if (m_symbol != grNone)
        margin = m_symbolSize + m_labelMargin;

    std::unique_ptr<TKvGraphFormula> formula;
    QString plain = m_text;
    int w = 0, h = 0;
    bitmap.setFont(m_font);
    if (m_formula) {
        QSize size;
        formula = typesetFormula(g, size);
        if (formula) {
            w = size.width();
            h = size.height();
        } else {
            plain = QStringLiteral("!ERROR");
        }
    }
    if (!formula)
        TextExtent32(bitmap, plain, 2, w, h);

    // A label on an axis has no margin along that axis, so it stays centred on its value.
    const int mx = m_units == XAxis ? 0 : margin;
    const int my = m_units == YAxis ? 0 : margin;
    // For example, taRightJustify with ax 200, margin 5 and width 40 puts the text at x 155.
    const int x = m_hAlign == taLeftJustify ? ax + mx : m_hAlign == taRightJustify ? ax - mx - w : ax - w / 2;
    const int y = m_vAlign == taTop ? ay + my : m_vAlign == taBottom ? ay - my - h : ay - h / 2;
    if (formula) {
        try {
            formula->Draw(bitmap, x, y);
        } catch (...) {
            // A formula that fails while drawing leaves its place empty; the paint goes on.
        }
    } else {
        // The alpha of the font colour is forced opaque.
        TextOut32(bitmap, x, y, plain, 2, m_font.color().rgba() | 0xFF000000u);
    }
}

// The mono flag and colour are ignored; a label draws the same in both passes.
void TKvGraphLabel::Draw(Bitmap32& bitmap, bool, TColor32)
{
    TKvCustomGraph* g = Graph();
    int ax = 0, ay = 0;
    // A location that is not a number has no place: the label draws nothing.
    if (!Visible() || !g || !AnchorPixel(ax, ay))
        return;
    const int tick = g->MajorTickLength();
    const TColor32 symColor = OpaqueColor32(m_symbolColor);
    const Anchor a = anchorAt(*g, ax, ay);
    drawAxisTick(bitmap, a, tick, symColor);
    // Guides and axis labels are drawn only for locations in the plot, not for those already on an
    // axis.
    if (m_units == PlotCoords || m_units == GraphPercent)
        drawAxisDecorations(bitmap, *g, a, symColor);
    if (m_symbol != grNone)
        DrawSymbol(bitmap, m_symbol, a.fx, a.fy, symColor, OpaqueColor32(m_symbolBackground), m_fillSymbol, m_symbolSize);
    if (!m_text.isEmpty())
        drawText(bitmap, *g, ax, ay, tick);
}

void TKvGraphLabel::writeProperties(PropertyStream& out) const
{
    TKvGraphPart::writeProperties(out);
    out.write(QStringLiteral("Text"), m_text);
    out.write(QStringLiteral("FontName"), m_font.name());
    out.write(QStringLiteral("FontSize"), m_font.size());
    out.write(QStringLiteral("FontBold"), m_font.bold());
    out.write(QStringLiteral("FontItalic"), m_font.italic());
    out.write(QStringLiteral("FontColor"), m_font.color().rgba());
    out.write(QStringLiteral("LocationX"), m_x);
    out.write(QStringLiteral("LocationY"), m_y);
    out.write(QStringLiteral("LocationUnits"), int(m_units));
    out.write(QStringLiteral("HAlignment"), int(m_hAlign));
    out.write(QStringLiteral("VAlignment"), int(m_vAlign));
    out.write(QStringLiteral("LabelMargin"), m_labelMargin);
    out.write(QStringLiteral("Symbol"), int(m_symbol));
    out.write(QStringLiteral("FillSymbol"), m_fillSymbol);
    out.write(QStringLiteral("SymbolColor"), m_symbolColor);
    out.write(QStringLiteral("SymbolBackground"), m_symbolBackground);
    out.write(QStringLiteral("SymbolSize"), m_symbolSize);
    out.write(QStringLiteral("Formula"), m_formula);
    out.write(QStringLiteral("InterpretFunctions"), m_interpretFunctions);
    out.write(QStringLiteral("ExtendToXAxis"), m_extendToXAxis);
    out.write(QStringLiteral("ExtendToYAxis"), m_extendToYAxis);
    out.write(QStringLiteral("LabelXAxis"), m_labelXAxis);
    out.write(QStringLiteral("LabelYAxis"), m_labelYAxis);
    out.write(QStringLiteral("LabelX"), m_labelX);
    out.write(QStringLiteral("LabelY"), m_labelY);
    out.write(QStringLiteral("OnTop"), m_onTop);
}

void TKvGraphLabel::readProperties(const PropertyStream& in)
{
    TKvGraphPart::readProperties(in);
    // Each helper reads one named property, with the given default when it is missing.
    auto i = [&](const char* n, int def) { return in.read(QString::fromLatin1(n), def).toInt(); };
    auto b = [&](const char* n, bool def) { return in.read(QString::fromLatin1(n), def).toBool(); };
    auto s = [&](const char* n) { return in.read(QString::fromLatin1(n)).toString(); };
    m_text = s("Text");
    m_font.setName(in.read(QStringLiteral("FontName"), QStringLiteral("Arial")).toString());
    m_font.setSize(i("FontSize", 10));
    m_font.setBold(b("FontBold", false));
    m_font.setItalic(b("FontItalic", false));
    // A missing colour reads as opaque black.
    m_font.setColor(QColor::fromRgba(in.read(QStringLiteral("FontColor"), 0xFF000000u).toUInt()));
    m_x = in.read(QStringLiteral("LocationX"), 0.0).toDouble();
    m_y = in.read(QStringLiteral("LocationY"), 0.0).toDouble();
    m_units = TKvGraphLocationUnits(std::clamp(i("LocationUnits", 0), 0, int(YAxis)));
    m_hAlign = TAlignment(std::clamp(i("HAlignment", 0), 0, int(taCenter)));
    m_vAlign = TKvVAlignment(std::clamp(i("VAlignment", 0), 0, int(taMiddle)));
    m_labelMargin = i("LabelMargin", 2);
    // The stored symbol is clamped to the shapes from the first through grTriangle, with grCircle
    // as the default.
    m_symbol = TKvGRShape(std::clamp(i("Symbol", int(grCircle)), 0, int(grTriangle)));
    m_fillSymbol = b("FillSymbol", true);
    m_symbolColor = i("SymbolColor", clBlack);
    m_symbolBackground = i("SymbolBackground", clWhite);
    m_symbolSize = i("SymbolSize", 3);
    m_formula = b("Formula", false);
    m_interpretFunctions = b("InterpretFunctions", false);
    m_extendToXAxis = b("ExtendToXAxis", false);
    m_extendToYAxis = b("ExtendToYAxis", false);
    m_labelXAxis = b("LabelXAxis", false);
    m_labelYAxis = b("LabelYAxis", false);
    m_labelX = s("LabelX");
    m_labelY = s("LabelY");
    m_onTop = b("OnTop", false);
}

void RegisterGraphLabelClass()
{
    // A function-local static is initialised once, so repeated or concurrent calls register the
    // class only once.
    static const bool done = [] {
        RegisterClass<TKvGraphLabel>();
        return true;
    }();
    (void)done;
}

} // namespace rir
