/*
 * Draws the handle markers and implements the drawing cursor, the point handle and the label
 * handle, plus the factory that builds tools by number, drawn objects by kind, handles and label
 * handles. Each blob's UpdateAppearance resets its guide lines, tracking, sticky focus and size
 * and asks the graph to redraw. It runs when the factory creates the blob and again on every focus
 * change, before the base handler. The cursor draws the current tool's preview through
 * OnDrawPreview before its own disc. Objects from CreateObject carry tag -1, and a label handle
 * registers a free notification on its text object so it drops the pointer once that object is
 * freed.
 */
#include "graph/GraphObjectFactory.h"

#include "graph/GraphTools.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"

#include <cmath>
#include <cstdlib>

namespace rir {

namespace {

// Colour of the cursor disc, used for both its outline and its fill.
constexpr TColor32 CursorGrey = Color32(153, 153, 153, 255);

// Draws a marker as two filled symbols, a size 3 one in the outer colour and then a size 2 one on
// top in the inner colour, so the outer colour shows as a rim; highlighting changes only the inner
// colour.
void drawMarker(Bitmap32& bitmap, TKvGRShape shape, TFixed x, TFixed y, bool highlighted)
{
    const TColor32 outer = Color32(51, 102, 204, 255);
    const TColor32 inner = highlighted ? Color32(255, 203, 90, 255) : Color32(64, 128, 255, 255);
    DrawSymbol(bitmap, shape, x, y, outer, outer, true, 3);
    DrawSymbol(bitmap, shape, x, y, inner, inner, true, 2);
}

} // namespace

void DrawSquareMarker(Bitmap32& bitmap, TFixed x, TFixed y, bool highlighted)
{
    // Square markers mark the defining points of lines, curves and other non-point objects.
    drawMarker(bitmap, grSquare, x, y, highlighted);
}

void DrawRoundMarker(Bitmap32& bitmap, TFixed x, TFixed y, bool highlighted)
{
    // Round markers mark the handle of a point object.
    drawMarker(bitmap, grCircle, x, y, highlighted);
}

// ---- cursor ----

void TGraphCursor::SetMarkerHidden(bool v)
{
    // The stored flag alone changes nothing on screen, so the appearance is recomputed and the
    // graph redrawn at once.
    m_markerHidden = v;
    UpdateAppearance();
}

void TGraphCursor::UpdateAppearance()
{
    // Every setting is reset first and the guides are turned on again only for a selected cursor
    // with a visible marker, so a hidden marker or a lost selection always leaves no guide lines.
    SetShowVertLine(false);
    SetShowHorzLine(false);
    // Unlike the handles, the cursor tracks the mouse and keeps its focus, which is what lets the
    // tools' previews follow the pointer.
    SetTracking(true);
    StickyFocus = true;
    SetSize(3);
    if (IsSelected() && !m_markerHidden) {
        SetShowVertLine(true);
        SetShowHorzLine(true);
    }
    // Changing the settings does not redraw by itself; this asks the graph to repaint with the new
    // look.
    NotifyGraphChanged();
}

void TGraphCursor::DoFocusGained()
{
    // The appearance is recomputed on every focus change, because the guide lines depend on
    // whether the cursor is selected.
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusGained();
}

void TGraphCursor::DoFocusLost()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusLost();
}

void TGraphCursor::DrawShape(Bitmap32& bitmap, TFixedPoint centre)
{
    // The preview is drawn before the marker so the disc stays on top. It gets the cursor's
    // position in plot values, while the disc uses the pixel centre passed in.
    if (OnDrawPreview) {
        try {
            OnDrawPreview(*this, bitmap, LocationX(), LocationY());
        } catch (...) {
            // A preview that fails leaves the cursor drawn alone.
        }
    }
    // With the marker hidden only the preview, if any, is drawn; the disc size follows the blob
    // size set in UpdateAppearance.
    if (!m_markerHidden)
        DrawSymbol(bitmap, grCircle, centre.X, centre.Y, CursorGrey, CursorGrey, true, Size());
}

// ---- point handle ----

void TGraphHandle::UpdateAppearance()
{
    SetShowVertLine(false);
    SetShowHorzLine(false);
    // Handles neither track the mouse nor keep their focus, unlike the cursor, and are one size
    // larger.
    SetTracking(false);
    StickyFocus = false;
    SetSize(4);
    NotifyGraphChanged();
}

void TGraphHandle::DoFocusGained()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusGained();
}

void TGraphHandle::DoFocusLost()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusLost();
}

void TGraphHandle::DrawShape(Bitmap32& bitmap, TFixedPoint centre)
{
    // A region handle draws nothing; it stays a blob and can still be hit and dragged.
    if (RegionHandle)
        return;
    // The selected handle draws its marker with the highlighted inner colour.
    if (PointHandle)
        DrawRoundMarker(bitmap, centre.X, centre.Y, IsSelected());
    else
        DrawSquareMarker(bitmap, centre.X, centre.Y, IsSelected());
}

// ---- label handle ----

void TGraphLabelBlob::UpdateAppearance()
{
    SetShowVertLine(false);
    SetShowHorzLine(false);
    SetTracking(false);
    StickyFocus = false;
    // The label handle's size does not set what it draws: DrawShape outlines the label's frame,
    // and HitTest uses the frame as well.
    SetSize(2);
    NotifyGraphChanged();
}

void TGraphLabelBlob::DoFocusGained()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusGained();
}

void TGraphLabelBlob::DoFocusLost()
{
    UpdateAppearance();
    TKvGraphShapeBlob::DoFocusLost();
}

void TGraphLabelBlob::DrawShape(Bitmap32& bitmap, TFixedPoint)
{
    // The text object is cleared by notification once freed; the handle then draws nothing.
    if (!TextObject)
        return;
    const QRect r = TextObject->GetFrameRect();
    // Right and bottom are left plus width and top plus height, one pixel beyond QRect's own
    // right() and bottom().
    const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
    // Outlines the frame through its four corners, starting at the top left and going down, across
    // and up.
    bitmap.polyPolyline({{FixedPoint(l, t), FixedPoint(l, b), FixedPoint(rr, b), FixedPoint(rr, t)}},
                        OpaqueColor32(clGray), LineQuality::Plain, true);
}

TKvGraphBlob* TGraphLabelBlob::HitTest(double x, double y)
{
    // Without a graph the value-to-pixel conversion is unavailable, and without a label there is
    // no frame to hit.
    if (!Graph() || !TextObject)
        return nullptr;
    // Normalized so a frame with negative width or height still gives left below right and top
    // below bottom.
    const QRect q = TextObject->GetFrameRect().normalized();
    const int l = q.left(), t = q.top(), r = q.left() + q.width(), b = q.top() + q.height();
    const int px = XToPixel(x), py = YToPixel(y);
    // Only a band of 5 pixels about each side hits; the vertical sides stop 5 pixels short of the
    // corners and the horizontal sides run 5 past them. For a frame spanning 10..110 by 20..60, a
    // press at (12, 40) hits the left side, while (60, 40) inside the frame misses, so presses
    // inside pass on to whatever lies below.
    const bool hit = (std::abs(px - l) <= 5 && t + 5 < py && py < b - 5) ||
                     (std::abs(px - r) <= 5 && t + 5 < py && py < b - 5) ||
                     (std::abs(py - t) <= 5 && l - 5 < px && px < r + 5) ||
                     (std::abs(py - b) <= 5 && l - 5 < px && px < r + 5);
    return hit ? this : nullptr;
}

void TGraphLabelBlob::notification(Component* c, TOperation op)
{
    // Pairs with the freeNotification set in CreateLabelBlob, so the handle never keeps a pointer
    // to a freed label.
    if (op == opRemove && c == TextObject)
        TextObject = nullptr;
    // The base handler still runs for every other component and operation.
    TKvGraphShapeBlob::notification(c, op);
}

// ---- factory ----

TColor TGraphObjectFactory::DefaultColor()
{
    return RGBColor(64, 128, 255);
}

std::unique_ptr<TAbstractGraphTool> TGraphObjectFactory::CreateTool(int number)
{
    // Numbers without a case, gtNone among them, give no tool.
    switch (number) {
    case gtSelect:
        return std::make_unique<TSelectionTool>();
    case gtLine: {
        auto t = std::make_unique<TLineGraphTool>();
        // The line tool extends its line, as CreateObject does for line objects.
        t->ExtendLine = true;
        return t;
    }
    case gtCircle:
        return std::make_unique<TCircleGraphTool>();
    case gtParabolaUpDown:
    case gtParabolaLeftRight: {
        auto t = std::make_unique<TParabolaGraphTool>();
        // Both parabola numbers share one tool class; the number picks its orientation.
        t->ParabolaType = number == gtParabolaLeftRight ? ptLeftRight : ptUpDown;
        return t;
    }
    case gtPoint:
        return std::make_unique<TPointGraphTool>();
    case gtTriangle:
        return std::make_unique<TTriangleGraphTool>();
    case gtRectangle:
        return std::make_unique<TRectangleGraphTool>();
    case gtCurve3:
        return std::make_unique<TCurve3GraphTool>();
    case gtCurve4:
        return std::make_unique<TCurve4GraphTool>();
    case gtArrowLine:
        return std::make_unique<TArrowLineGraphTool>();
    case gtDblArrowLine:
        return std::make_unique<TDblArrowLineGraphTool>();
    case gtText:
        return std::make_unique<TTextGraphTool>();
    case gtRegion:
        return std::make_unique<TRegionGraphTool>();
    case gtPolygon:
        return std::make_unique<TPolygonGraphTool>();
    default:
        return nullptr;
    }
}

TGraphCursor* TGraphObjectFactory::CreateCursor(Component* owner)
{
    auto* c = Component::create<TGraphCursor>(owner);
    // A new cursor takes its settings at once rather than waiting for its first focus change.
    c->UpdateAppearance();
    return c;
}

IEditableGraphObject* TGraphObjectFactory::CreateObject(Component* owner, int kind)
{
    IEditableGraphObject* obj = nullptr;
    // Kinds without a case give null before any tag is set.
    switch (kind) {
    case gkLine: {
        auto* o = Component::create<TGraphLineObject>(owner);
        // Line objects extend their line, as the line tool does.
        o->ExtendLine = true;
        obj = o;
        break;
    }
    case gkCircle:
        obj = Component::create<TGraphCircleObject>(owner);
        break;
    case gkParabolaUpDown:
    case gkParabolaLeftRight: {
        auto* o = Component::create<TGraphParabolaObject>(owner);
        // Both parabola kinds share one class; the kind picks its orientation.
        o->ParabolaType = kind == gkParabolaLeftRight ? ptLeftRight : ptUpDown;
        obj = o;
        break;
    }
    case gkPoint:
        obj = Component::create<TGraphPointObject>(owner);
        break;
    case gkTriangle:
        obj = Component::create<TGraphTriangleObject>(owner);
        break;
    case gkRectangle:
        obj = Component::create<TGraphRectangleObject>(owner);
        break;
    case gkCurve3:
        obj = Component::create<TGraphCurve3Object>(owner);
        break;
    case gkCurveX:
        obj = Component::create<TGraphCurveXObject>(owner);
        break;
    case gkArrowLine:
        obj = Component::create<TGraphArrowLineObject>(owner);
        break;
    case gkDblArrowLine:
        obj = Component::create<TGraphDblArrowLineObject>(owner);
        break;
    case gkText:
        obj = Component::create<TGraphTextObject>(owner);
        break;
    case gkRegion:
        obj = Component::create<TGraphRegionObject>(owner);
        break;
    case gkPolygon:
        obj = Component::create<TGraphPolygonObject>(owner);
        break;
    default:
        return nullptr;
    }
    // Tag -1 marks the object as the student's, which the manager's enumeration and deletion of
    // student objects go by.
    obj->GetObject()->setTag(-1);
    return obj;
}

TKvGraphBlob* TGraphObjectFactory::CreateHandle(Component* owner, int kind)
{
    auto* h = Component::create<TGraphHandle>(owner);
    // Only the point and region kinds change how a handle draws; every other kind gets a square
    // marker.
    h->PointHandle = kind == gkPoint;
    h->RegionHandle = kind == gkRegion;
    h->UpdateAppearance();
    return h;
}

IEditableGraphObject* TGraphObjectFactory::CreateTextObject(Component* owner)
{
    // Unlike CreateObject, this sets no tag on the new text object.
    return Component::create<TGraphTextObject>(owner);
}

QString TGraphObjectFactory::GetPrompt(int number)
{
    // Some prompt numbers share one text; a number without a case gives an empty prompt.
    switch (number) {
    case 100:
        return QStringLiteral("Choose a tool in the palette and follow the instructions to create your graph.");
    case 101:
        return QStringLiteral("Click the graph to plot the first point on your line.");
    case 102:
        return QStringLiteral("Click the graph to plot the second point on your line.");
    case 103:
        return QStringLiteral("Click the graph to plot the vertex of your parabola.");
    case 104:
        return QStringLiteral("Click the graph to plot another point on your parabola.");
    case 105:
        return QStringLiteral("Click the graph to plot the center of your circle.");
    case 106:
        return QStringLiteral("Click the graph to plot another point on your circle.");
    case 107:
        return QStringLiteral("Click the graph to plot your point.");
    case 108:
        return QStringLiteral("Click a line or a point to select it.");
    case 109:
        return QStringLiteral("Click the graph to plot the first point of your triangle.");
    case 110:
        return QStringLiteral("Click the graph to plot the second point of your triangle.");
    case 111:
        return QStringLiteral("Click the graph to plot the last point of your triangle.");
    case 112:
        return QStringLiteral("Click the graph to plot one corner of your rectangle.");
    case 113:
        return QStringLiteral("Click the graph to plot the opposite corner of your rectangle.");
    case 114:
    case 117:
        return QStringLiteral("Click the graph to plot the first point of your curve.");
    case 115:
    case 118:
        return QStringLiteral("Click the graph to plot the second point of your curve.");
    case 116:
    case 120:
        return QStringLiteral("Click the graph to plot the last point of your curve.");
    case 119:
        return QStringLiteral("Click the graph to plot the third point of your curve.");
    case 121:
        return QStringLiteral("Click the graph to insert text.");
    case 122:
        return QStringLiteral("Click the region you would like to fill with color.");
    case 123:
        return QStringLiteral("Click the graph to plot the first point of your polygon.");
    case 124:
        return QStringLiteral("Click the graph to plot the second point of your polygon.");
    case 125:
        return QStringLiteral("Click the graph to plot the third point of your polygon.");
    case 126:
        return QStringLiteral(
            "Click the graph to plot next point of polygon. Click at first point or hit ESC to finish plotting.");
    default:
        return {};
    }
}

TColor TGraphObjectFactory::ObjectColor(IEditableGraphObject* obj)
{
    const TColor blue = RGBColor(60, 112, 224);
    // A null object, like any kind without a case, gets the same colour.
    if (!obj)
        return blue;
    switch (obj->GetKind()) {
    case gkRectangle:
    case gkPolygon:
        return RGBColor(60, 224, 112);
    case gkArrowLine:
    case gkDblArrowLine:
        return RGBColor(255, 0, 0);
    case gkRegion:
        return RGBColor(255, 255, 166);
    default:
        return blue;
    }
}

TColor32 TGraphObjectFactory::PreviewColor(int toolNumber)
{
    // The region tool gets a preview colour of its own; every other tool shares one partly
    // transparent colour.
    return toolNumber == gtRegion ? Color32(64, 128, 255, 255) : Color32(0, 0, 255, 150);
}

TGraphLabelBlob* TGraphObjectFactory::CreateLabelBlob(Component* group, TGraphTextObject* label)
{
    auto* b = Component::create<TGraphLabelBlob>(group);
    // The label is kept as a plain pointer, so the free notification on the next line is what
    // clears it when the label is freed.
    b->TextObject = label;
    b->freeNotification(label);
    // Sets the label handle's settings right after it is made, as for the cursor and handles.
    b->UpdateAppearance();
    return b;
}

} // namespace rir
