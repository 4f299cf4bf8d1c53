// The shapes a student draws on a graph: lines, rays and arrows, circles, parabolas, curves,
// points, texts, triangles, rectangles, polygons, region fills, and the labels any of them can
// carry. Each is a graph part that the graph paints with its other plots (and that bounds
// region fills), and at the same time an IEditableGraphObject through which the graph
// manager, the drawing tools, the selection tool and the grapher of student drawings create,
// hit-test, move, restyle, label and edit it without knowing its class.
//
// Defining points are expression points (texts). A text that cannot be evaluated makes the
// object behave as if it had too few points: it draws nothing and its distance is -1; no
// evaluation error ever leaves an object's drawing, hit test or label placement.
#pragma once

#include "graph/GraphObjectUtils.h"
#include "graph/KvGraphExprPt.h"
#include "graph/KvGraphPart.h"
#include "graph/KvObjectList.h"
#include "platform/fonts/Font.h"

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <optional>

class QMenu;

namespace rir {

class TGraphManager;
class TGraphObjectLabel;

// Kinds of drawn objects; the tools, the factory and the grapher switch on them.
enum TGraphObjectKind {
    gkLine = 0,
    gkCircle = 1,
    gkParabolaUpDown = 2,
    gkParabolaLeftRight = 3,
    gkPoint = 4,
    gkTriangle = 5,
    gkRectangle = 6,
    gkCurve3 = 7,
    gkCurveX = 8,
    gkArrowLine = 9,
    gkDblArrowLine = 10,
    gkText = 11,
    gkRegion = 12,
    gkPolygon = 13,
};

class IEditableGraphObject {
public:
    virtual ~IEditableGraphObject() = default;
    // The distance in whole pixels from a plot point to the object as drawn; -1 when the
    // object cannot say (too few points, points that do not evaluate, or not near).
    virtual int DistanceInPixels(double x, double y) = 0;
    virtual int PointCount() const = 0;
    // The object's own point; EListError outside 0..PointCount()-1.
    virtual TKvGraphExprPt* GetPoint(int index) const = 0;
    // Stores the point with 4 significant digits and places the label; a bad index is ignored.
    virtual void SetPointValue(int index, double& x, double& y) = 0;
    // The shape the given points would make, for rubber-banding and dragging.
    virtual void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) = 0;
    virtual TKvGraphPart* GetObject() = 0;
    virtual void SetColor(TColor value) = 0;
    virtual TColor GetColor() const = 0;
    virtual TKvGraphExprPt* AddPoint() = 0;
    virtual bool GetMovable() const = 0;
    virtual void SetMovable(bool value) = 0;
    // 0 solid, 1 dashed, 2 no line style.
    virtual int GetLineStyle() const = 0;
    // 1 dashed, anything else solid; nothing without a line style.
    virtual void SetLineStyle(int value) = 0;
    virtual bool BeginEdit(TGraphManager* manager) = 0;
    virtual bool EndEdit() = 0;
    virtual int GetKind() const = 0;
    virtual void AddLabel(TGraphManager* manager) = 0;
    virtual void HandleMoved(int index, double& x, double& y) = 0;
    virtual TGraphObjectLabel* GetLabel() const = 0;
    virtual QString GetLabelText() const = 0;
    virtual void SetLabelText(TGraphManager* manager, const QString& text) = 0;
    virtual bool CanSelect(TGraphManager* manager) = 0;
    virtual void Click(TGraphManager* manager, double x, double y) = 0;
    // The point whose handle drags the whole object, or -1.
    virtual int CenterPointIndex() const = 0;
    virtual void SetShowPoints(bool value) = 0;
    virtual bool GetShowPoints() const = 0;
};

// The drawn object of a graph part, or null.
IEditableGraphObject* AsEditable(Component* c);

// What every drawn object keeps besides its plot or region base: the points, the evaluator
// given to new points, Movable, ShowPoints and the label link.
class TGraphObjectState {
public:
    TGraphObjectState() = default;
    TGraphObjectState(const TGraphObjectState&) = delete;
    TGraphObjectState& operator=(const TGraphObjectState&) = delete;

    TKvObjectList<TKvGraphExprPt> Points;
    TKvGraphExprEvaluator OnEvaluate;
    bool Movable = true;
    bool ShowPoints = false;
    TGraphObjectLabel* Label = nullptr;

    // The values of all points; nullopt when a text does not evaluate or is not finite.
    std::optional<TKvGraphPtArray> Values() const;
    TKvGraphExprPt* NewPoint();
    // The index of the rightmost point (of equal x the later one), or -1.
    static int RightmostIndex(const TKvGraphPtArray& values);
    // "Points" as strings x text + char 0 + y text; nothing without points.
    void WritePoints(PropertyStream& out) const;
    // True when the stream had "Points" (the points were replaced).
    bool ReadPoints(const PropertyStream& in);
};

// The interface methods every drawn object answers alike, on either of its bases: the plot
// base (every object but the region fill) or the region base.
template <class Base>
class TEditablePart : public Base, public IEditableGraphObject {
public:
    TEditablePart() = default;
    // Frees an attached label with the object.
    ~TEditablePart() override;

    using Base::SetColor;
    TKvGraphExprEvaluator& OnEvaluate() { return m_state.OnEvaluate; }
    const TKvObjectList<TKvGraphExprPt>& Points() const { return m_state.Points; }
    // Places the attached label after a change of the points.
    virtual void UpdateLabel() = 0;

    int PointCount() const override { return m_state.Points.count(); }
    TKvGraphExprPt* GetPoint(int index) const override { return m_state.Points.at(index); }
    void SetPointValue(int index, double& x, double& y) override;
    TKvGraphPart* GetObject() override { return this; }
    void SetColor(TColor value) override { Base::SetColor(value); }
    TColor GetColor() const override { return Base::Color(); }
    TKvGraphExprPt* AddPoint() override { return m_state.NewPoint(); }
    bool GetMovable() const override { return m_state.Movable; }
    void SetMovable(bool value) override { m_state.Movable = value; }
    bool BeginEdit(TGraphManager*) override { return false; }
    bool EndEdit() override { return false; }
    void HandleMoved(int, double&, double&) override {}
    TGraphObjectLabel* GetLabel() const override { return m_state.Label; }
    QString GetLabelText() const override;
    void SetLabelText(TGraphManager* manager, const QString& text) override;
    bool CanSelect(TGraphManager*) override { return true; }
    void Click(TGraphManager*, double, double) override {}
    int CenterPointIndex() const override { return -1; }
    void SetShowPoints(bool value) override { m_state.ShowPoints = value; }
    bool GetShowPoints() const override { return m_state.ShowPoints; }

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

protected:
    void notification(Component* c, TOperation op) override;
    // A new label owned by the object's owner, Tag -1, one point, Formula from the manager.
    TGraphObjectLabel* NewLabel(TGraphManager* manager);

    TGraphObjectState m_state;
};

class TAbstractGraphObject : public TEditablePart<TKvGraphCustomPlot> {
public:
    TAbstractGraphObject() = default;
    QString className() const override { return QStringLiteral("TAbstractGraphObject"); }

    using TKvGraphCustomPlot::SetLineStyle;

    bool HasLineStyle() const { return m_hasLineStyle; }

    // Draws the point markers (points 0 and 1) when ShowPoints; the classes draw their
    // shape first.
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    void UpdateLabel() override;

    int DistanceInPixels(double, double) override { return -1; }
    void DrawPreview(Bitmap32&, const TKvGraphPtArray&, TColor32) override {}
    int GetLineStyle() const override;
    void SetLineStyle(int value) override;
    void AddLabel(TGraphManager* manager) override;

protected:
    // The point values when the object has exactly `count` points (any count when -1) and
    // all evaluate; nullopt otherwise.
    std::optional<TKvGraphPtArray> ValuesIf(int count = -1) const;
    // The pen of Draw: MonoColor solid one pixel wide, or Color, 1.2 pixels and LineStyle.
    struct Pen {
        TColor32 Color;
        float Width;
        TKvGRLineStyle Style;
    };
    Pen DrawPen(bool mono, TColor32 monoColor) const;

    bool m_hasLineStyle = true;
};

// A line through two points (kind 0, ExtendLine set by the factory), a segment with an arrow
// at its second point (kind 9) or at both ends (kind 10).
class TGraphLineObject : public TAbstractGraphObject {
public:
    QString className() const override { return QStringLiteral("TGraphLineObject"); }
    bool ExtendLine = false;
    bool StartArrow = false;
    bool EndArrow = false;

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkLine; }
    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    void DrawFigure(Bitmap32& bitmap, const TKvGraphPt& a, const TKvGraphPt& b, TColor32 color, float width,
                    TKvGRLineStyle style);
};

class TGraphArrowLineObject : public TGraphLineObject {
public:
    TGraphArrowLineObject() { EndArrow = true; }
    QString className() const override { return QStringLiteral("TGraphArrowLineObject"); }
    int GetKind() const override { return gkArrowLine; }
};

class TGraphDblArrowLineObject : public TGraphLineObject {
public:
    TGraphDblArrowLineObject()
    {
        StartArrow = true;
        EndArrow = true;
    }
    QString className() const override { return QStringLiteral("TGraphDblArrowLineObject"); }
    int GetKind() const override { return gkDblArrowLine; }
};

// Point 0 the centre, point 1 a point on the circle; an ellipse on anisotropic axes.
class TGraphCircleObject : public TAbstractGraphObject {
public:
    TGraphCircleObject() { m_hasLineStyle = false; }
    QString className() const override { return QStringLiteral("TGraphCircleObject"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkCircle; }
    int CenterPointIndex() const override { return 0; }
};

// Point 0 the vertex, point 1 another point; the axis vertical (ptUpDown) or horizontal.
class TGraphParabolaObject : public TAbstractGraphObject {
public:
    QString className() const override { return QStringLiteral("TGraphParabolaObject"); }
    TParabolaType ParabolaType = ptUpDown;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return ParabolaType == ptLeftRight ? gkParabolaLeftRight : gkParabolaUpDown; }
    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;
};

// A quadratic in a chord-length parameter through exactly three points.
class TGraphCurve3Object : public TAbstractGraphObject {
public:
    QString className() const override { return QStringLiteral("TGraphCurve3Object"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkCurve3; }
};

// The natural spline y = f(x) through the points taken in order of x.
class TGraphCurveXObject : public TAbstractGraphObject {
public:
    QString className() const override { return QStringLiteral("TGraphCurveXObject"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkCurveX; }
};

// Semi-transparent fills; only the inside of a triangle or polygon hits.
class TGraphTriangleObject : public TAbstractGraphObject {
public:
    TGraphTriangleObject() { m_hasLineStyle = false; }
    QString className() const override { return QStringLiteral("TGraphTriangleObject"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkTriangle; }
};

// An axis-parallel rectangle given by two opposite corners; corners that share a coordinate
// draw a segment.
class TGraphRectangleObject : public TAbstractGraphObject {
public:
    TGraphRectangleObject() { m_hasLineStyle = false; }
    QString className() const override { return QStringLiteral("TGraphRectangleObject"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkRectangle; }

private:
    void DrawFigure(Bitmap32& bitmap, const TKvGraphPt& p0, const TKvGraphPt& p1, TColor32 fill);
};

class TGraphPolygonObject : public TAbstractGraphObject {
public:
    TGraphPolygonObject() { m_hasLineStyle = false; }
    QString className() const override { return QStringLiteral("TGraphPolygonObject"); }
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkPolygon; }
};

// A plotted point with optional dotted guides and value texts; drawn outside the plot
// rectangle too.
class TGraphPointObject : public TAbstractGraphObject {
public:
    TGraphPointObject();
    QString className() const override { return QStringLiteral("TGraphPointObject"); }
    bool DrawLines = false;
    bool DrawValues = false;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetKind() const override { return gkPoint; }
    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;
};

// A text or typeset formula anchored at its point, edited in place.
class TGraphTextObject : public TAbstractGraphObject {
public:
    TGraphTextObject();
    ~TGraphTextObject() override;
    QString className() const override { return QStringLiteral("TGraphTextObject"); }

    QString Text;
    TAlignment HAlignment = taLeftJustify;
    TKvVAlignment VAlignment = taTop;
    int Margin = 0;
    bool Formula = false;
    Font TextFont;

    // Text, or "???" when it is blank.
    QString DisplayText() const;
    // The size of s as shown: a formula typeset (or "!ERROR-" + s in plain text when it does
    // not read), plain text in the object's font at antialias level 2.
    QSize MeasureText(Bitmap32& bitmap, const QString& s);
    // The text rectangle for a text of that size at the anchor; stores the frame (the
    // rectangle with its margin) in FrameRect.
    virtual QRect TextRect(QPoint anchor, QSize size);
    const QRect& GetFrameRect() const { return m_frameRect; }

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    bool BeginEdit(TGraphManager* manager) override;
    bool EndEdit() override;
    int GetKind() const override { return gkText; }
    // The in-place editor (the manager's) while an edit of this text is open.
    QLineEdit* Editor() const;

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

protected:
    void notification(Component* c, TOperation op) override;
    // Lays the shown text out at the anchor pixel; the text rectangle.
    QRect LayOut(Bitmap32& bitmap, QPoint anchor);
    QRect m_frameRect;

private:
    TGraphManager* m_editManager = nullptr;
};

// The label of a drawn object: text chosen from the manager's offered texts, joined to its
// object's reference point by a leader line once it is placed more than 20 pixels away.
class TGraphObjectLabel : public TGraphTextObject {
public:
    TGraphObjectLabel();
    ~TGraphObjectLabel() override;
    QString className() const override { return QStringLiteral("TGraphObjectLabel"); }

    double XPercent = 0;
    double YPercent = 0;
    double DX = 0;
    double DY = 0;
    int RefPoint = 0;
    bool PositionSet = false;
    double CenterX = 0;
    double CenterY = 0;

    // The object the label belongs to (none for labels of region fills).
    IEditableGraphObject* Target() const { return m_target; }
    void SetTarget(IEditableGraphObject* target);

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    bool CanSelect(TGraphManager*) override { return false; }
    bool BeginEdit(TGraphManager*) override { return false; }
    // Opens the menu of the manager's offered texts below the label.
    void Click(TGraphManager* manager, double x, double y) override;
    // The menu of the last click (tests pick from it).
    QMenu* Menu() const;
    // What choosing an offered text does.
    void ChooseText(const QString& text);

    // The leader line's ends in plot values when one would be drawn now.
    bool LeaderLine(TKvGraphPt& from, TKvGraphPt& to);

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

protected:
    void notification(Component* c, TOperation op) override;

private:
    IEditableGraphObject* m_target = nullptr;
    // The manager whose menu the last click opened.
    TGraphManager* m_menuManager = nullptr;
};

// A region fill around its seed, point 0, bounded by the other plots; its marker is on.
class TGraphRegionObject : public TEditablePart<TKvGraphRegion> {
public:
    TGraphRegionObject();
    QString className() const override { return QStringLiteral("TGraphRegionObject"); }

    bool PrepareFill() override;
    void DrawRegionMarker(Bitmap32& bitmap) override;
    // The label follows the seed on every change and has no target.
    void UpdateLabel() override;

    int DistanceInPixels(double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, const TKvGraphPtArray& points, TColor32 color) override;
    int GetLineStyle() const override { return 2; }
    void SetLineStyle(int) override {}
    int GetKind() const override { return gkRegion; }
    void AddLabel(TGraphManager* manager) override;
};

extern template class TEditablePart<TKvGraphCustomPlot>;
extern template class TEditablePart<TKvGraphRegion>;

// Registers the fourteen object classes for cloning (done once; safe to call again).
void RegisterGraphObjectClasses();

} // namespace rir
