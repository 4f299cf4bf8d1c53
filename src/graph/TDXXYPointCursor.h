// The marker with which a student places one point on a graph or on a number line. Until the
// point is placed (Mode 0) it follows the mouse as a small grey disc with guide lines, or, with
// ArrowMarker, stays put and shows gold arrow heads pointing at it; once placed (Mode 1) it is
// a black dot, ringed in gold while selected, that the mouse and the arrow keys move. On a
// number line y is always 0 and x may lie 10 pixels beyond either end of the axis.
#pragma once

#include "graph/KvGraphShapeBlob.h"

namespace rir {

class TKvCustomGraph;

class TTDXXYPointCursor : public TKvGraphShapeBlob {
public:
    TTDXXYPointCursor() = default;
    QString className() const override { return QStringLiteral("TTDXXYPointCursor"); }

    // A cursor owned by the graph, with its appearance applied.
    static TTDXXYPointCursor* Create(TKvCustomGraph* graph);

    int Mode() const { return m_mode; }
    void SetMode(int mode);
    bool ArrowMarker() const { return m_arrowMarker; }
    void SetArrowMarker(bool on);
    // Set once after creation.
    bool NumberLine = false;

    // Size, guide lines, tracking and focus behaviour from the mode and the selection.
    void UpdateAppearance();

    void DoFocusGained() override;
    void DoFocusLost() override;
    void GetSnapBounds(double& minX, double& maxX, double& minY, double& maxY) override;
    void ConstrainPosition(double& x, double& y) override;
    void DrawShape(Bitmap32& bitmap, TFixedPoint centre) override;
    void DrawArrowMarker(Bitmap32& bitmap, TFixedPoint centre);

private:
    bool IsGraphSelected() const;
    // Ten pixels on the X axis in values.
    double EndMargin() const;

    int m_mode = 0;
    bool m_arrowMarker = false;
};

} // namespace rir
