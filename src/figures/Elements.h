// The simple figure elements: a line with optional arrowheads, a rectangle, a quarter arc of
// an ellipse and an ellipse, each drawn in its unit square.
#pragma once

#include "figures/AbsElem.h"

#include <QPoint>
#include <array>

namespace rir {

class TGR32ShapePainter;

enum TLineArrowStyle { arNone, arTail, arHead, arBoth };

// The largest point buffer of a drawn shape (indexes 0 to 16000).
constexpr int MaxDevicePoints = 16001;

// The bitmap's line pattern for a style, in a colour (when the painter has a bitmap).
void SetElementLinePattern(TShapePainter& painter, TLineStyle style, TColor color);

class TLineElement : public TAbstractElement {
public:
    explicit TLineElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Line"); }
    // The line's y scale is always "0".
    void SetScaleY(const QString& text) override;
    TLineArrowStyle ArrowStyle = arNone;
    TLineStyle Style = lnSolid;
    int Thickness = 1;
    int ArrowSize = 11;
    QString Length() const { return ScaleX(); }

    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;

    // The four points (tip, barb, notch, barb) of an arrowhead from `from` to `tip`.
    std::array<QPoint, 4> MakeArrowHead(QPoint from, QPoint tip) const;
};

class TRectangleElement : public TAbstractElement {
public:
    explicit TRectangleElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Rect"); }
    TLineStyle Style = lnSolid;
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;
};

class TArcElement : public TAbstractElement {
public:
    explicit TArcElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Arc"); }
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;
};

class TEllipseElement : public TAbstractElement {
public:
    explicit TEllipseElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Ellipse"); }
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;

    // The point buffer: reallocated with capacity round(1.25 count) when the count exceeds
    // the capacity or falls below half of it; more than MaxDevicePoints raises ERangeError.
    void SetPointCount(int count);
    int PointCapacity() const { return int(m_points.size()); }
    const std::vector<QPoint>& LastPoints() const { return m_lastPoints; }

private:
    std::vector<QPoint> m_points;
    std::vector<QPoint> m_lastPoints;
    int m_count = 0;
};

// Shared readers of the size attributes.
void ReadAngleAndSize(TAbstractElement& e, const TDomElement& element, const QString& sizeDefault);
void WriteAngleAndSize(const TAbstractElement& e, TDomElement& element);

} // namespace rir
