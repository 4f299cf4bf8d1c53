// A blob drawn as a red disc, with optional dotted guide lines to the axes: the base of the
// drawing cursor, the drag and label handles of the drawing tools and the point cursor.
#pragma once

#include "graph/KvGraphBlob.h"

namespace rir {

class TKvGraphShapeBlob : public TKvGraphBlob {
public:
    TKvGraphShapeBlob() = default;
    QString className() const override { return QStringLiteral("TKvGraphShapeBlob"); }

    // Radius and hit half-size in pixels.
    int Size() const { return m_size; }
    void SetSize(int v) { setField(m_size, v); }
    bool ShowVertLine() const { return m_showVertLine; }
    void SetShowVertLine(bool v) { setField(m_showVertLine, v); }
    bool ShowHorzLine() const { return m_showHorzLine; }
    void SetShowHorzLine(bool v) { setField(m_showHorzLine, v); }

    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    TKvGraphBlob* HitTest(double x, double y) override;
    virtual void DrawShape(Bitmap32& bitmap, TFixedPoint centre);

    void writeProperties(PropertyStream& out) const override;
    void readProperties(const PropertyStream& in) override;

private:
    int m_size = 10;
    bool m_showVertLine = false;
    bool m_showHorzLine = false;
};

} // namespace rir
