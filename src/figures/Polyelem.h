// Open polylines and closed polygons of any number of points. The points are local
// coordinates, scaled by the element's Width and Height and placed by its transform.
#pragma once

#include "figures/AbsElem.h"
#include "graph/KvGraphPt.h"

#include <QPoint>
#include <vector>

namespace rir {

class TPolyElement : public TAbstractElement {
public:
    explicit TPolyElement(TAbstractElement* owner) : TAbstractElement(owner) {}
    TLineStyle Style = lnSolid;

    const std::vector<TKvGraphPt>& Points() const { return m_points; }
    void SetPoints(const std::vector<TKvGraphPt>& points);
    // Stores the points normalised to the unit square of their extent, the scales set to the
    // extent, and moves the origin back to where it was; the lower-left corner of the extent
    // comes back.
    TKvGraphPt SetPointsNormalized(const std::vector<TKvGraphPt>& points);

    // Base draw, then the points through the matrix and the viewport into the device buffer
    // (more than 16001 points raise ERangeError).
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    const std::vector<QPoint>& DevicePoints() const { return m_device; }

protected:
    void ReadPoints(const TDomElement& element);
    void WritePoints(TDomElement& element) const;
    std::vector<TKvGraphPt> MappedPoints(const TMatrix& matrix);

    std::vector<TKvGraphPt> m_points;
    std::vector<QPoint> m_device;
};

class TPolygonElement : public TPolyElement {
public:
    explicit TPolygonElement(TAbstractElement* owner) : TPolyElement(owner) {}
    QString GetTypeName() const override { return QStringLiteral("Polygon"); }
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
    void ReadTdl(const QStringList& fields, const QString& line, double figureHeight) override;
};

class TPolylineElement : public TPolyElement {
public:
    explicit TPolylineElement(TAbstractElement* owner);
    QString GetTypeName() const override { return QStringLiteral("Polyline"); }
    void Draw(TShapePainter& painter, const TViewPort& viewport, TMatrix& matrix) override;
    bool HitTest(const TViewPort& viewport, const TMatrix& matrix, double x, double y) override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& parent) const override;
};

} // namespace rir
