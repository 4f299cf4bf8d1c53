// A blob is a graph part that marks a position and can be dragged with the mouse, moved with
// the arrow keys, snapped to a grid or to the axis ticks, and selected. The graph draws each
// visible blob into a transparent layer of its own over the picture, so moving a blob redraws
// only that layer. The base draws nothing; the shape blob and the blob group draw.
#pragma once

#include "graph/KvGraphPart.h"

#include <functional>

namespace rir {

class TKvGraphBlob;
class ImageBitmap32;

// 0 mouse pressed on the blob, 1 dragged, 2 mouse released, 3 tracking move, 4 keyboard
// nudge, 5 selected.
using TKvGraphBlobState = int;
enum : int {
    bsPressed = 0,
    bsDragged = 1,
    bsReleased = 2,
    bsTracking = 3,
    bsNudged = 4,
    bsSelected = 5,
};

// Every move request; the handler may change x and y.
using TKvGraphBlobMovedEvent = std::function<void(TKvGraphBlob& sender, double& x, double& y, TKvGraphBlobState state)>;

class TKvGraphBlob : public TKvGraphPart {
public:
    TKvGraphBlob() = default;
    QString className() const override { return QStringLiteral("TKvGraphBlob"); }

    double LocationX() const { return m_x; }
    double LocationY() const { return m_y; }
    void SetLocationX(double v);
    void SetLocationY(double v);
    // The position in pixels; an infinite location lies InfinityOffset pixels past the axis end.
    int ViewX() const;
    int ViewY() const;

    double SnapIntervalX() const { return m_snapIntervalX; }
    double SnapIntervalY() const { return m_snapIntervalY; }
    double SnapOriginX() const { return m_snapOriginX; }
    double SnapOriginY() const { return m_snapOriginY; }
    void SetSnapIntervalX(double v) { setSnap(m_snapIntervalX, v); }
    void SetSnapIntervalY(double v) { setSnap(m_snapIntervalY, v); }
    void SetSnapOriginX(double v) { setSnap(m_snapOriginX, v); }
    void SetSnapOriginY(double v) { setSnap(m_snapOriginY, v); }
    bool SnapToTicks = false;
    bool CanMove = true;
    bool StickyFocus = false;
    bool ShowCursor = false;
    bool DisableRedraw = false;
    int InfinityOffset = 10;

    TKvGraphBlobMovedEvent OnMoved;
    std::function<void(TKvGraphBlob& sender)> OnFocusGained;
    std::function<void(TKvGraphBlob& sender)> OnFocusLost;

    // The layer the graph made for the blob at its last repaint, or null.
    ImageBitmap32* Layer = nullptr;

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    double DistanceTo(int x, int y) override;
    void SetVisible(bool v) override;

    virtual void GetSnapBounds(double& minX, double& maxX, double& minY, double& maxY);
    virtual void DoFocusGained();
    virtual void DoFocusLost();
    // The blob the point (plot values) hits: itself or, for a group, a member; null here.
    virtual TKvGraphBlob* HitTest(double x, double y);
    // The one entry of every move: constrain, OnMoved, store, redraw the layer.
    virtual void Moved(TKvGraphBlobState state, double x, double y);
    // Clamps to the axis ranges and snaps.
    virtual void ConstrainPosition(double& x, double& y);

    // Clears the layer and draws the blob into it; an owned blob redraws its owner.
    void RedrawLayer();
    void InvalidateGraph();
    void SetSelected(bool v);
    bool IsSelected() const;
    void SetTracking(bool v);
    bool IsTracking() const;
    // The arrow keys: left (-1, 0), up (0, 1), right (1, 0), down (0, -1).
    void Nudge(int dx, int dy);

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    void setSnap(double& field, double v);

    double m_x = 0;
    double m_y = 0;
    double m_snapIntervalX = 0;
    double m_snapIntervalY = 0;
    double m_snapOriginX = 0;
    double m_snapOriginY = 0;
};

// Registers the blob classes for cloning by class name.
void RegisterGraphBlobClasses();

} // namespace rir
