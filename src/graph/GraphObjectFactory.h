// The factory of the graph manager: it makes the drawing tools by number, the drawing cursor,
// the drawn objects by kind (each a student object with Tag -1), the handles of a selected
// object and the handle of an object label, and it holds the prompts and the colours of
// objects and previews. Also the drawing cursor, the point handle and the label handle, and
// the square and round handle markers.
#pragma once

#include "graph/GraphManager.h"
#include "graph/KvGraphShapeBlob.h"

namespace rir {

// The follow-the-mouse cursor of the drawing tools: a grey disc with dotted guides while it
// is the selected blob; it draws the current tool's preview first.
class TGraphCursor : public TKvGraphShapeBlob {
public:
    QString className() const override { return QStringLiteral("TGraphCursor"); }
    std::function<void(TGraphCursor& sender, Bitmap32& bitmap, double x, double y)> OnDrawPreview;
    bool MarkerHidden() const { return m_markerHidden; }
    void SetMarkerHidden(bool v);
    void UpdateAppearance();
    void DoFocusGained() override;
    void DoFocusLost() override;
    void DrawShape(Bitmap32& bitmap, TFixedPoint centre) override;

private:
    bool m_markerHidden = false;
};

// One handle per defining point of the selected object: nested squares, nested discs for a
// point object, nothing for a region fill (it can still be pressed and dragged).
class TGraphHandle : public TKvGraphShapeBlob {
public:
    QString className() const override { return QStringLiteral("TGraphHandle"); }
    bool PointHandle = false;
    bool RegionHandle = false;
    void UpdateAppearance();
    void DoFocusGained() override;
    void DoFocusLost() override;
    void DrawShape(Bitmap32& bitmap, TFixedPoint centre) override;
};

// The handle of an object label: the label's grey frame, grabbed only within 5 pixels of it.
class TGraphLabelBlob : public TKvGraphShapeBlob {
public:
    QString className() const override { return QStringLiteral("TGraphLabelBlob"); }
    TGraphTextObject* TextObject = nullptr;
    void UpdateAppearance();
    void DoFocusGained() override;
    void DoFocusLost() override;
    void DrawShape(Bitmap32& bitmap, TFixedPoint centre) override;
    TKvGraphBlob* HitTest(double x, double y) override;

protected:
    void notification(Component* c, TOperation op) override;
};

void DrawSquareMarker(Bitmap32& bitmap, TFixed x, TFixed y, bool highlighted);
void DrawRoundMarker(Bitmap32& bitmap, TFixed x, TFixed y, bool highlighted);

class TGraphObjectFactory : public TAbstractGraphFactory {
public:
    TColor DefaultColor() override;
    std::unique_ptr<TAbstractGraphTool> CreateTool(int number) override;
    TGraphCursor* CreateCursor(Component* owner) override;
    IEditableGraphObject* CreateObject(Component* owner, int kind) override;
    TKvGraphBlob* CreateHandle(Component* owner, int kind) override;
    IEditableGraphObject* CreateTextObject(Component* owner) override;
    QString GetPrompt(int number) override;
    TColor ObjectColor(IEditableGraphObject* obj) override;
    TColor32 PreviewColor(int toolNumber) override;
    TGraphLabelBlob* CreateLabelBlob(Component* group, TGraphTextObject* label);
};

// A platform colour of red, green and blue.
constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor(r | (g << 8) | (b << 16));
}

} // namespace rir
