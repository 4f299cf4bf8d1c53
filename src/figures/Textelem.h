// A label in a figure: plain text in a font, a formula in the linear equation syntax, or a
// picture the expression server draws from an expression. It is always drawn upright at its
// natural size, anchored at its insertion point: insertion (0, 0) pins the box's lower-left
// corner, (0.5, 0.5) its centre, at translation + position.
#pragma once

#include "figures/AbsElem.h"
#include "platform/fonts/Font.h"

namespace rir {

struct TMathImageOptions {
    bool Evaluate = false;
    bool IsPlot = false;
    int PlotWidth = 0;
    int PlotHeight = 0;
};

class TTextElement : public TAbstractElement {
public:
    explicit TTextElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Text"); }
    void AppendDrawnValues(QString& out) const override;

    QString Text;
    Font TextFont{QStringLiteral("Times New Roman"), 10};
    bool InterpretFunctions = false;
    TMathImageOptions MathImageOptions;
    bool Formula() const { return m_formula; }
    bool MathImage() const { return m_mathImage; }
    // A true value clears the other flag.
    void SetFormula(bool value);
    void SetMathImage(bool value);

    // The size measured at the last draw, in figure units.
    double MeasuredWidth() const { return m_measuredW; }
    double MeasuredHeight() const { return m_measuredH; }
    // The text shown at the last draw ("!ERROR" for a formula that does not read, "!Error"
    // for a math image without picture).
    const QString& ShownText() const { return m_shown; }

    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    // The element's matrix, then un-rotated about the insertion point and scaled so that the
    // unit square becomes an upright box of the measured size.
    void ApplyTransform(TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;

private:
    bool m_formula = false;
    bool m_mathImage = false;
    double m_measuredW = 1;
    double m_measuredH = 1;
    QString m_shown;
};

} // namespace rir
