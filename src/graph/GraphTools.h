// The drawing tools and the selection tool of the graph manager. A drawing tool collects the
// points of one object from the presses that reach the drawing cursor, draws a rubber-band
// preview between them and the cursor (kept inside the plot rectangle), tells the prompt for
// its step and makes the finished object. The selection tool selects a drawn object, shows
// its points as handles to drag, moves the whole object by a drag on its body or with the
// arrow keys, deletes it, opens the in-place edit of a text and lets the student drag labels.
#pragma once

#include "graph/GraphManager.h"

namespace rir {

class TKvBlobGroup;

// A tool that needs a fixed number of points and makes one kind of object.
class TPointsGraphTool : public TAbstractGraphTool {
public:
    void MouseDown(bool& done, double x, double y) override;
    IEditableGraphObject* FinishObject() override;
    QString GetPrompt() override;
    virtual int Needed() const = 0;
    virtual int Kind() const = 0;
    // The object can be finished with the points collected.
    virtual bool Complete() const { return PointCount() == Needed(); }

protected:
    // The prompt number for a count of collected points; 0 for none.
    virtual int PromptNumber(int count) const = 0;
    TColor32 PreviewColor() const;
    TKvGRLineStyle DefaultStyle() const;
    TKvCustomGraph* Graph() const;
    // Draws with the bitmap clipped to the graph's plot rectangle.
    template <class F>
    void InPlot(Bitmap32& bitmap, F&& draw);
    void DrawMarkers(Bitmap32& bitmap);
    // The line family's preview: with one point, the line or segment to the cursor with its
    // arrow heads, and the marker.
    void DrawLinePreview(Bitmap32& bitmap, double x, double y, bool extend, bool startArrow, bool endArrow);
    // The triangle and three-point curve preview: the line preview, then with one point the
    // segment to the cursor, with two the segment between them when the cursor sits on one,
    // else the curve or the filled triangle through the cursor.
    void DrawThreePointPreview(Bitmap32& bitmap, double x, double y, TKvGRLineStyle style, bool curve);
};

class TLineGraphTool : public TPointsGraphTool {
public:
    QString className() const override { return QStringLiteral("TLineGraphTool"); }
    bool ExtendLine = false;
    bool StartArrow = false;
    bool EndArrow = false;
    int Needed() const override { return 2; }
    int Kind() const override;
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 2 ? 101 + count : 0; }
};

class TArrowLineGraphTool : public TLineGraphTool {
public:
    TArrowLineGraphTool() { EndArrow = true; }
    QString className() const override { return QStringLiteral("TArrowLineGraphTool"); }
};

class TDblArrowLineGraphTool : public TLineGraphTool {
public:
    TDblArrowLineGraphTool()
    {
        StartArrow = true;
        EndArrow = true;
    }
    QString className() const override { return QStringLiteral("TDblArrowLineGraphTool"); }
};

class TCircleGraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TCircleGraphTool"); }
    int Kind() const override { return gkCircle; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 2 ? 105 + count : 0; }
};

class TParabolaGraphTool : public TPointsGraphTool {
public:
    QString className() const override { return QStringLiteral("TParabolaGraphTool"); }
    TParabolaType ParabolaType = ptUpDown;
    int Needed() const override { return 2; }
    int Kind() const override { return ParabolaType == ptLeftRight ? gkParabolaLeftRight : gkParabolaUpDown; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 2 ? 103 + count : 0; }
};

class TRectangleGraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TRectangleGraphTool"); }
    int Kind() const override { return gkRectangle; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 2 ? 112 + count : 0; }
};

class TTriangleGraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TTriangleGraphTool"); }
    int Needed() const override { return 3; }
    int Kind() const override { return gkTriangle; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 3 ? 109 + count : 0; }
};

class TCurve3GraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TCurve3GraphTool"); }
    int Needed() const override { return 3; }
    int Kind() const override { return gkCurve3; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 3 ? 114 + count : 0; }
};

class TCurve4GraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TCurve4GraphTool"); }
    int Needed() const override { return 4; }
    int Kind() const override { return gkCurveX; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 4 ? 117 + count : 0; }
};

class TPolygonGraphTool : public TLineGraphTool {
public:
    QString className() const override { return QStringLiteral("TPolygonGraphTool"); }
    int Needed() const override { return 3; }
    int Kind() const override { return gkPolygon; }
    // A press within 7 pixels of the first point closes a polygon of 3 or more points.
    void MouseDown(bool& done, double x, double y) override;
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;
    bool Complete() const override { return PointCount() >= 3; }
    // Escape finishes a polygon of 3 or more points.
    void KeyDown(int& key, TKvShiftState shift) override;

protected:
    int PromptNumber(int count) const override { return count < 3 ? 123 + count : 126; }
};

class TPointGraphTool : public TPointsGraphTool {
public:
    QString className() const override { return QStringLiteral("TPointGraphTool"); }
    int Needed() const override { return 1; }
    int Kind() const override { return gkPoint; }

protected:
    int PromptNumber(int count) const override { return count < 1 ? 107 : 0; }
};

class TTextGraphTool : public TPointsGraphTool {
public:
    QString className() const override { return QStringLiteral("TTextGraphTool"); }
    int Needed() const override { return 1; }
    int Kind() const override { return gkText; }

protected:
    int PromptNumber(int count) const override { return count < 1 ? 121 : 0; }
};

class TRegionGraphTool : public TPointsGraphTool {
public:
    QString className() const override { return QStringLiteral("TRegionGraphTool"); }
    int Needed() const override { return 1; }
    int Kind() const override { return gkRegion; }
    void DrawPreview(Bitmap32& bitmap, double x, double y) override;

protected:
    int PromptNumber(int count) const override { return count < 1 ? 122 : 0; }
};

class TSelectionTool : public TAbstractGraphTool {
public:
    ~TSelectionTool() override;
    QString className() const override { return QStringLiteral("TSelectionTool"); }

    IEditableGraphObject* Selected() const { return m_selected; }
    TKvBlobGroup* Handles() const { return m_handles; }
    bool Nudging() const { return m_nudging; }

    void MouseDown(bool& done, double x, double y) override;
    void Select(IEditableGraphObject* obj) override { SelectObject(obj); }
    IEditableGraphObject* GetSelected() override { return m_selected; }
    QString GetPrompt() override;
    void MoveBy(double dx, double dy) override;
    void EndDrag() override;
    void DeleteSelected() override;
    void KeyDown(int& key, TKvShiftState shift) override;
    void Deactivate() override;

    void SelectObject(IEditableGraphObject* obj);
    void Nudge(int dx, int dy);
    void DeleteSelectedObject();

protected:
    void notification(Component* c, TOperation op) override;

private:
    void FreeHandles();
    void DrawGroup(Bitmap32& bitmap);
    void HandleFocusChanged(TKvGraphBlob& sender);
    void HandleMoved(TKvGraphBlob& sender, double& x, double& y, int state);
    void LabelHandleMoved(double& x, double& y, int state);
    // The point handles (the label handle excluded).
    int PointHandleCount() const;
    bool HasLabelHandle() const;

    IEditableGraphObject* m_selected = nullptr;
    TKvBlobGroup* m_handles = nullptr;
    bool m_nudging = false;
};

} // namespace rir
