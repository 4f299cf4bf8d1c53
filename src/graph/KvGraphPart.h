// Everything drawn on a graph except its axes is a graph part: a component owned by the graph,
// or by another part that the graph owns. The part base converts plot values to pixels
// through its graph's axes; the plot base is the base of every curve; a region is a
// flood-filled area around a seed point; a shape is a polygon in plot values.
#pragma once

#include "graph/Component.h"
#include "graph/KvGRUtils.h"
#include "graph/KvGraphPt.h"
#include "platform/Color.h"

#include <vector>

namespace rir {

class TKvCustomGraph;
class TKvGraphAxis;

// The graph that owns c, directly or through a chain of parts; null when there is none.
TKvCustomGraph* GetOwningGraph(const Component* c);

class TKvGraphPart : public Component {
public:
    TKvGraphPart() = default;
    QString className() const override { return QStringLiteral("TKvGraphPart"); }

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool v);
    bool UseAltYAxis() const { return m_useAltYAxis; }
    void SetUseAltYAxis(bool v);
    QString Hint;

    // Mono asks for a silhouette in monoColor with a solid one-pixel pen (the region pass
    // draws boundaries so); otherwise the part uses its own colours.
    virtual void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) = 0;
    // The distance in pixels from a pixel point to the drawn part; -1 when it cannot tell.
    virtual double DistanceTo(int x, int y);

    TKvCustomGraph* Graph() const { return GetOwningGraph(this); }
    void NotifyGraphChanged();
    // The axes of the owning graph; they need one.
    TKvGraphAxis& GetXAxis() const;
    TKvGraphAxis& GetYAxis() const;
    int XToPixel(double x) const;
    TFixed XToFixedPixel(double x) const;
    int YToPixel(double y) const;
    TFixed YToFixedPixel(double y) const;
    double XPixelToValue(int p) const;
    double XPixelLengthToValue(int n) const;
    double YPixelToValue(int p) const;
    double YPixelLengthToValue(int n) const;

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

protected:
    template <class T, class V>
    void setField(T& field, const V& value)
    {
        if (field == value)
            return;
        field = value;
        NotifyGraphChanged();
    }

private:
    bool m_visible = true;
    bool m_useAltYAxis = false;
};

class TKvGraphCustomPlot : public TKvGraphPart {
public:
    QString className() const override { return QStringLiteral("TKvGraphCustomPlot"); }

    TColor Color() const { return m_color; }
    void SetColor(TColor c) { setField(m_color, c); }
    TKvGRLineStyle LineStyle() const { return m_lineStyle; }
    void SetLineStyle(TKvGRLineStyle s) { setField(m_lineStyle, s); }
    bool NoRegion() const { return m_noRegion; }
    void SetNoRegion(bool v) { setField(m_noRegion, v); }
    bool NoClip() const { return m_noClip; }
    void SetNoClip(bool v) { setField(m_noClip, v); }
    // Kept for the graph objects; the frame never reads them.
    quint16 UserData = 0;
    quint8 UserFlag = 0;

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    TColor m_color = clBlack;
    TKvGRLineStyle m_lineStyle = grSolid;
    bool m_noRegion = false;
    bool m_noClip = false;
};

class TKvGraphRegion : public TKvGraphPart {
public:
    QString className() const override { return QStringLiteral("TKvGraphRegion"); }

    TColor Color() const { return m_color; }
    void SetColor(TColor c) { setField(m_color, c); }
    double LocationX() const { return m_x; }
    void SetLocationX(double v) { setField(m_x, v); }
    double LocationY() const { return m_y; }
    void SetLocationY(double v) { setField(m_y, v); }
    int OffsetX() const { return m_offsetX; }
    void SetOffsetX(int v) { setField(m_offsetX, v); }
    // Counts upwards.
    int OffsetY() const { return m_offsetY; }
    void SetOffsetY(int v) { setField(m_offsetY, v); }
    bool DrawMarker = false;
    TColor32 MarkerCOlor = 0x7F000000u;

    // The seed pixel: the location's pixel moved by the offsets.
    QPoint SeedPixel() const;
    // A region is filled by the graph's region pass (see RegionFill); drawn on its own it
    // draws nothing.
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    virtual void DrawRegionMarker(Bitmap32& bitmap);
    // Asked by the region pass before it reads the seed: false leaves the region unfilled.
    virtual bool PrepareFill() { return true; }

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

protected:
    // Moves the seed without asking for a redraw (used while the graph paints).
    void SetLocationQuiet(double x, double y)
    {
        m_x = x;
        m_y = y;
    }

private:
    TColor m_color = clRed;
    double m_x = 0;
    double m_y = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
};

class TKvGraphShape : public TKvGraphPart {
public:
    QString className() const override { return QStringLiteral("TKvGraphShape"); }

    // Appends a vertex and redraws.
    void AddPoint(const TKvGraphPt& pt);
    int PointCount() const { return int(m_points.size()); }
    TKvGraphPt GetPoint(int i) const;
    TColor32 FillColor() const { return m_fillColor; }
    void SetFillColor(TColor32 c) { setField(m_fillColor, c); }
    TColor32 LineColor() const { return m_lineColor; }
    void SetLineColor(TColor32 c) { setField(m_lineColor, c); }
    bool Filled() const { return m_filled; }
    void SetFilled(bool v) { setField(m_filled, v); }
    bool Outlined() const { return m_outlined; }
    void SetOutlined(bool v) { setField(m_outlined, v); }

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    // 0 inside the polygon, -1 outside.
    double DistanceTo(int x, int y) override;

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    std::vector<TKvGraphPt> m_points;
    TColor32 m_fillColor = 0;
    TColor32 m_lineColor = 0;
    bool m_filled = false;
    bool m_outlined = false;
};

} // namespace rir
