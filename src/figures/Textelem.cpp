/*
 * Draws a text element of a figure in one of three ways: as plain text in its font, as a formula
 * typeset by TKvEqDocument, or as the picture a TMathClient returns for the text. Draw puts the
 * problem's values into the text, measures the result in device pixels and turns that into a
 * world-unit size. It stores that size in m_measuredW and m_measuredH and in the element's scale
 * texts, and ApplyTransform reads the measured size to scale the element's matrix. Formula and
 * math-image modes exclude each other through their setters. AppendDrawnValues records the same
 * expanded text that Draw reads, and ReadXML and WriteXML map the element to a "text" tag.
 */
#include "figures/Textelem.h"

#include "equation/KvEqDocument.h"
#include "figures/ViewPort.h"
#include "figures/shapepainter.h"
#include "net/MathClient.h"
#include "platform/bitmap/ImageBitmap32.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QPainter>
#include <cmath>
#include <memory>

namespace rir {

namespace {

// Row-vector matrices of the plane.
TMatrix translation(double x, double y)
{
    // With row vectors the offset sits in the third row: the point (1, 1), as [1 1 1] times m,
    // becomes (1 + x, 1 + y).
    TMatrix m = IdentityMatrix3();
    m.m[2][0] = x;
    m.m[2][1] = y;
    return m;
}

TMatrix rotation(double radians)
{
    TMatrix m = IdentityMatrix3();
    // Turns counterclockwise with y up: at radians = pi/2 the point (1, 0) maps to (0, 1).
    const double c = std::cos(radians), s = std::sin(radians);
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    return m;
}

QPainter* bitmapPainter(TShapePainter& painter)
{
    // A direct QPainter exists only when the painter is the 32-bit kit drawing into an
    // ImageBitmap32; otherwise this gives null, and Draw leaves a formula or a picture undrawn.
    auto* kit = dynamic_cast<TGR32ShapePainter*>(&painter);
    auto* image = kit ? dynamic_cast<ImageBitmap32*>(&kit->Buffer()) : nullptr;
    return image ? image->directPainter() : nullptr;
}

int floorInt(double v)
{
    // Non-finite values give 0, and the clamp keeps the int conversion in range: 3e9 becomes
    // 2147483647.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

} // namespace

TTextElement::TTextElement(TAbstractElement* owner) : TAbstractElement(owner)
{
    Brush.reset();
    // The scale texts stay "1.0" until Draw replaces them with the measured size.
    SetScaleX(QStringLiteral("1.0"));
    SetScaleY(QStringLiteral("1.0"));
}

void TTextElement::SetFormula(bool value)
{
    m_formula = value;
    // Turning formula mode on clears math-image mode, but turning it off leaves math-image mode as
    // it was.
    if (value)
        m_mathImage = false;
}

void TTextElement::SetMathImage(bool value)
{
    m_mathImage = value;
    if (value)
        m_formula = false;
}

void TTextElement::AppendDrawnValues(QString& out) const
{
    TAbstractElement::AppendDrawnValues(out);
    // The text as it shows, with the problem's values put in.
    if (TTDXProblem* problem = ElemProblem(); problem && Visible) {
        try {
            // These are the same expansion flags Draw uses, so the recorded text is exactly what
            // the drawing shows.
            out += problem->ExpandReferences(Text, eoShownText | (m_formula ? eoSymbolicEq : 0) | (m_mathImage ? eoParenthesizeValues : 0));
        } catch (const std::exception&) {
            // The drawing stops at the text and says why.
            out += u'!' + Text;
        }
    }
    // The terminator keeps one element's entry apart from the next, so "ab" then "c" records
    // differently from "a" then "bc".
    out += u'\0';
}

void TTextElement::Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix)
{
    if (!Visible)
        return;
    TTDXProblem* problem = ElemProblem();
    // Without a problem the raw text is shown.
    m_shown = Text;
    if (problem)
        m_shown = problem->ExpandReferences(Text, eoShownText | (m_formula ? eoSymbolicEq : 0) | (m_mathImage ? eoParenthesizeValues : 0));

    std::unique_ptr<TKvEqDocument> doc;
    std::unique_ptr<TMathClient> client;
    const QImage* picture = nullptr;
    if (m_formula) {
        doc = std::make_unique<TKvEqDocument>();
        // If the text cannot be typeset, the doc is dropped and "!ERROR" is drawn as plain text
        // instead.
        try {
            doc->SetInterpretFunctions(InterpretFunctions);
            if (problem) {
                doc->SIComma = problem->SICommaFormatting;
                doc->SICommaChar = problem->SICommaChar;
                doc->SICommaDecimal = problem->SICommaDecimal;
            }
            Font f = TextFont;
            f.setColor(color::toQColor(ForeColor));
            doc->SetFont(f);
            doc->SetText(m_shown);
            doc->GetWidth();
        } catch (const std::exception&) {
            doc.reset();
            m_shown = QStringLiteral("!ERROR");
        }
    } else if (m_mathImage) {
        // Without a problem no picture is asked for, so the element shows "!Error".
        if (problem) {
            client = std::make_unique<TMathClient>();
            problem->SetUpMathClient(*client);
            client->SetEvaluate(MathImageOptions.Evaluate);
            client->SetPlot(MathImageOptions.IsPlot);
            client->SetPlotWidth(MathImageOptions.PlotWidth);
            client->SetPlotHeight(MathImageOptions.PlotHeight);
            picture = client->GetImage(m_shown);
        }
        if (!picture) {
            client.reset();
            m_shown = QStringLiteral("!Error");
        }
    }

    // The size is in device pixels, taken from the typeset doc, the picture, or the painter's
    // extent of the text in TextFont.
    int w, h;
    if (doc) {
        w = doc->GetWidth();
        h = doc->GetHeight();
    } else if (picture) {
        w = picture->width();
        h = picture->height();
    } else {
        painter.SetFont(TextFont);
        const QSize size = painter.TextExtent(m_shown);
        w = size.width();
        h = size.height();
    }
    double mw, mh;
    viewport.DeviceToWorldSize(w, h, mw, mh);
    m_measuredW = mw;
    // The height is taken as absolute because the world's y axis points up while the device's
    // points down.
    m_measuredH = std::fabs(mh);
    // The element's box then carries the world size of the text as it was drawn.
    m_sx.SetText(NumberText(m_measuredW));
    m_sy.SetText(NumberText(m_measuredH));

    TAbstractElement::Draw(painter, viewport, matrix);
    const QPoint a = Device(viewport, matrix, 0, 0);
    // The text rises from its anchor: its top is the anchor's device y less the measured height,
    // rounded down. With a.y = 80 and a height of 12.4, top is 67.
    const int top = floorInt(a.y() - m_measuredH);
    if (doc || picture) {
        if (QPainter* p = bitmapPainter(painter)) {
            // Saving and restoring the painter keeps the antialiasing and the canvas shift from
            // reaching the elements drawn after this one.
            p->save();
            p->setRenderHint(QPainter::Antialiasing, true);
            if (doc) {
                PainterCanvas canvas(*p);
                canvas.setBrush(rir::Brush(Qt::white, BrushStyle::Clear));
                canvas.translate(a.x(), top);
                doc->Draw(canvas);
            } else {
                p->drawImage(QPoint(a.x(), top), *picture);
            }
            p->restore();
        }
    } else {
        painter.SetForeColor(ForeColor);
        painter.TextOut(a.x(), top, m_shown);
    }
}

void TTextElement::ApplyTransform(TMatrix& p)
{
    TAbstractElement::ApplyTransform(p);
    double angle, sx, sy;
    // MatrixDecompose gives the angle in degrees, so it is converted to radians.
    MatrixDecompose(p, angle, sx, sy);
    const double theta = angle * M_PI / 180;
    const TKvGraphPt o = MatrixTransformPoint(p, GetOriginX(), GetOriginY());
    TMatrix unrotate;
    // Multiplying p by a shift to the origin o and a rotation of minus theta, then a shift back,
    // leaves p without its rotation about o.
    MatrixMultiply(translation(-o.X, -o.Y), rotation(-theta), unrotate);
    TMatrix r;
    MatrixMultiply(p, unrotate, r);
    MatrixMultiply(r, translation(o.X, o.Y), r);
    const TKvGraphPt r00 = MatrixTransformPoint(r, 0, 0);
    const double bigH = std::fabs(MatrixTransformPoint(r, 0, 1).Y - r00.Y);
    const double bigW = std::fabs(MatrixTransformPoint(r, 1, 0).X - r00.X);
    // The factor is the measured size over the unrotated extent of one unit, so a width of 40 over
    // an extent of 20 scales by 2. A zero extent keeps the factor at 1 to avoid dividing by zero.
    const double fx = bigW == 0 ? 1 : m_measuredW / bigW;
    const double fy = bigH == 0 ? 1 : m_measuredH / bigH;
    for (int row = 0; row < 3; ++row) {
        unrotate.m[row][0] *= fx;
        unrotate.m[row][1] *= fy;
    }
    MatrixMultiply(unrotate, translation(o.X, o.Y), unrotate);
    MatrixMultiply(p, unrotate, p);
}

bool TTextElement::HitTest(const TViewPort&, const TMatrix& matrix, double x, double y)
{
    // The test uses the element's square under the matrix; the viewport is not used.
    return HitTestSquare(matrix, x, y);
}

void TTextElement::ReadXML(const TDomElement& element)
{
    TAbstractElement::ReadXML(element);
    TextFont.setName(AttrOrDefault(element.getAttribute(u"fontname"), QStringLiteral("Arial")));
    TextFont.setSize(AttrToInt(element.getAttribute(u"fontsize"), 10));
    ForeColor = AttrToColor(element.getAttribute(u"color"), clBlack);
    Text = AttrOrDefault(element.getAttribute(u"value"), QStringLiteral("[empty]"));
    // Formula is read before mathimage, so a tag that sets both ends in math-image mode.
    SetFormula(AttrToBool(element.getAttribute(u"formula"), false));
    InterpretFunctions = AttrToBool(element.getAttribute(u"intfuncs"), false);
    SetMathImage(AttrToBool(element.getAttribute(u"mathimage"), false));
    MathImageOptions.IsPlot = AttrToBool(element.getAttribute(u"isplot"), false);
    MathImageOptions.Evaluate = AttrToBool(element.getAttribute(u"meval"), false);
    MathImageOptions.PlotWidth = AttrToInt(element.getAttribute(u"plotwidth"), 0);
    MathImageOptions.PlotHeight = AttrToInt(element.getAttribute(u"plotheight"), 0);
    TextFont.setBold(AttrToBool(element.getAttribute(u"bold"), false));
    TextFont.setItalic(AttrToBool(element.getAttribute(u"italic"), false));
    TextFont.setUnderline(AttrToBool(element.getAttribute(u"underline"), false));
    TextFont.setStrikeOut(AttrToBool(element.getAttribute(u"strikeout"), false));
}

void TTextElement::WriteXML(TDomElement& parent) const
{
    TDomElement* e = WriteCommon(parent, QStringLiteral("text"));
    e->setAttribute(QStringLiteral("fontname"), TextFont.name());
    e->setAttribute(QStringLiteral("fontsize"), QString::number(TextFont.size()));
    e->setAttribute(QStringLiteral("value"), Text);
    e->setAttribute(QStringLiteral("color"), ColorText(ForeColor));
    auto flag = [e](const char* name, bool on) {
        if (on)
            e->setAttribute(QLatin1String(name), QStringLiteral("1"));
    };
    flag("formula", m_formula);
    flag("intfuncs", InterpretFunctions);
    flag("mathimage", m_mathImage);
    flag("isplot", MathImageOptions.IsPlot);
    flag("meval", MathImageOptions.Evaluate);
    // Plot sizes are written only when positive, and a size left unwritten reads back as 0.
    if (MathImageOptions.PlotWidth > 0)
        e->setAttribute(QStringLiteral("plotwidth"), QString::number(MathImageOptions.PlotWidth));
    if (MathImageOptions.PlotHeight > 0)
        e->setAttribute(QStringLiteral("plotheight"), QString::number(MathImageOptions.PlotHeight));
    flag("bold", TextFont.bold());
    flag("italic", TextFont.italic());
    flag("underline", TextFont.underline());
    flag("strikeout", TextFont.strikeOut());
}

} // namespace rir
