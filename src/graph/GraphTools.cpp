/*
 * Implements the tools that build a graph object from mouse presses, and the selection tool that
 * puts drag handles on a picked object. Each drawing tool reads the graph, preview colour and dash
 * style from its manager. It draws its rubber-band preview clipped to the plot rectangle through
 * InPlot, and FinishObject passes the collected points to a new object that the manager's factory
 * creates. The selection tool owns one handle group per selection, and handle callbacks route
 * drags into HandleMoved and LabelHandleMoved, which write the object's points and its label. Free
 * notifications clear m_selected and m_handles when either component is destroyed elsewhere.
 */
#include "graph/GraphTools.h"

#include "graph/GraphObjectFactory.h"
#include "graph/KvBlobGroup.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "utils/KvMath.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

// Pen width of the preview lines, segments and curves; the filled previews do not use it.
constexpr float PreviewLineWidth = 1.2f;
// Passed as both coordinates to UpdatePositionText when there is no single handle position to
// report.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Drawing limited to r (intersected with any clip already set), the clip restored after.
template <class F>
void clipped(Bitmap32& bitmap, IntRect r, F&& draw)
{
    // Saved so that the caller's clip is put back whether draw returns or throws.
    const std::optional<IntRect> saved = bitmap.clipRect();
    // Example: an existing clip of (0,0,100,100) and an r of (50,-10,200,80) give a clip of
    // (50,0,100,80).
    if (saved)
        r = IntRect{std::max(r.left, saved->left), std::max(r.top, saved->top), std::min(r.right, saved->right),
                    std::min(r.bottom, saved->bottom)};
    bitmap.setClipRect(r);
    // On an exception the saved clip is restored and the exception is rethrown unchanged.
    try {
        draw();
    } catch (...) {
        bitmap.setClipRect(saved);
        throw;
    }
    bitmap.setClipRect(saved);
}

} // namespace

// ---- drawing tools ----

TKvCustomGraph* TPointsGraphTool::Graph() const
{
    // Null without a manager. The preview methods test this before drawing, because
    // DrawLinePreview, DrawMarkers and InPlot dereference it unchecked.
    return Manager() ? Manager()->Graph() : nullptr;
}

TColor32 TPointsGraphTool::PreviewColor() const
{
    // A fixed fallback colour is used when the tool has no manager.
    return Manager() ? Manager()->PreviewColor() : Color32(0, 0, 255, 150);
}

TKvGRLineStyle TPointsGraphTool::DefaultStyle() const
{
    // Dashed only when a manager exists and asks for dashed defaults.
    return Manager() && Manager()->IsDashedDefault() ? grDashed : grSolid;
}

template <class F>
void TPointsGraphTool::InPlot(Bitmap32& bitmap, F&& draw)
{
    // The clip is the plot rectangle as the graph reports it at the moment of the call.
    clipped(bitmap, Graph()->PlotRect(), std::forward<F>(draw));
}

void TPointsGraphTool::DrawMarkers(Bitmap32& bitmap)
{
    TKvCustomGraph* g = Graph();
    // Markers go at the collected points, not at the cursor, converted to pixels by
    // GraphFixedPoint.
    for (const TKvGraphPt& p : m_points) {
        const TFixedPoint f = GraphFixedPoint(*g, p.X, p.Y);
        DrawSquareMarker(bitmap, f.X, f.Y, false);
    }
}

void TPointsGraphTool::MouseDown(bool& done, double x, double y)
{
    // Presses beyond Needed are ignored, so the count never exceeds it. Example: a line needs 2,
    // so the first press gives count 1 and done false, and the second gives count 2 and done true.
    if (PointCount() < Needed())
        AppendPoint({x, y});
    done = PointCount() == Needed();
}

IEditableGraphObject* TPointsGraphTool::FinishObject()
{
    // Nothing is created unless the points are complete, the manager and its graph exist and the
    // factory makes an object of this Kind.
    if (!Complete())
        return nullptr;
    TGraphManager* m = Manager();
    if (!m || !m->Graph())
        return nullptr;
    IEditableGraphObject* obj = m->Factory()->CreateObject(m->Graph(), Kind());
    if (!obj)
        return nullptr;
    // The manager's evaluator as it is now: the points stay readable after the manager goes.
    const TKvGraphExprEvaluator evaluate = m->OnEvaluateText;
    // One expression point is added per collected point, in press order, and each gets its
    // evaluator before its coordinates are set.
    for (const TKvGraphPt& p : m_points) {
        TKvGraphExprPt* pt = obj->AddPoint();
        pt->OnEvaluate = evaluate;
        pt->SetXY(p);
    }
    // Announced once, after every point is in place.
    obj->GetObject()->NotifyGraphChanged();
    return obj;
}

QString TPointsGraphTool::GetPrompt()
{
    // Example: a line tool holding one point gets prompt 102. A count of Needed or more maps to 0,
    // which yields an empty prompt.
    const int n = PromptNumber(PointCount());
    return n && Manager() ? Manager()->Factory()->GetPrompt(n) : QString();
}

void TPointsGraphTool::DrawLinePreview(Bitmap32& bitmap, double x, double y, bool extend, bool startArrow,
                                       bool endArrow)
{
    // Previews only between the first and second press.
    if (PointCount() != 1)
        return;
    TKvCustomGraph& g = *Graph();
    const TKvGraphPt p0 = m_points[0], c{x, y};
    const TColor32 color = PreviewColor();
    InPlot(bitmap, [&] {
        if (extend)
            DrawGraphLine(bitmap, g, color, PreviewLineWidth, DefaultStyle(), p0.X, p0.Y, x, y);
        else
            DrawGraphSegment(bitmap, g, color, PreviewLineWidth, DefaultStyle(), p0.X, p0.Y, x, y);
        // The two heads take the same points in swapped order, so they point in opposite
        // directions along the line.
        if (startArrow)
            DrawGraphArrowHead(bitmap, g, c, p0, color, 15);
        if (endArrow)
            DrawGraphArrowHead(bitmap, g, p0, c, color, 15);
    });
    // Markers are drawn after InPlot returns, so they are not clipped to the plot rectangle.
    DrawMarkers(bitmap);
}

int TLineGraphTool::Kind() const
{
    // A start arrow without an end arrow falls through to gkLine, because EndArrow is false.
    if (StartArrow && EndArrow)
        return gkDblArrowLine;
    return EndArrow ? gkArrowLine : gkLine;
}

void TLineGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    // Circle and rectangle override DrawPreview, so only the line family reaches this.
    if (Graph())
        DrawLinePreview(bitmap, x, y, ExtendLine, StartArrow, EndArrow);
}

void TCircleGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    if (!Graph() || PointCount() != 1)
        return;
    const TKvGraphPt p0 = m_points[0];
    InPlot(bitmap, [&] {
        // Previewed from the first point and the cursor with the default style.
        DrawGraphCircle(bitmap, *Graph(), PreviewColor(), PreviewLineWidth, DefaultStyle(), p0.X, p0.Y, x, y);
    });
    DrawMarkers(bitmap);
}

void TParabolaGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    if (!Graph() || PointCount() != 1)
        return;
    const TKvGraphPt p0 = m_points[0];
    InPlot(bitmap, [&] {
        // ParabolaType chooses the orientation of the preview, as it does for Kind.
        DrawGraphParabola(bitmap, *Graph(), PreviewColor(), PreviewLineWidth, DefaultStyle(), ParabolaType, p0.X,
                          p0.Y, x, y);
    });
    DrawMarkers(bitmap);
}

void TRectangleGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    if (!Graph() || PointCount() != 1)
        return;
    TKvCustomGraph& g = *Graph();
    const TKvGraphPt p0 = m_points[0];
    InPlot(bitmap, [&] {
        // A flat rectangle, where the cursor shares either coordinate with the first point, is
        // shown as a solid segment. Example: p0 at (1,2) and the cursor at (1,5) draw a segment,
        // while (3,5) fills the four corners.
        if (!SameValue(x, p0.X) && !SameValue(y, p0.Y))
            FillGraphPolygon(bitmap, g, {{p0.X, p0.Y}, {x, p0.Y}, {x, y}, {p0.X, y}}, PreviewColor());
        else
            DrawGraphSegment(bitmap, g, PreviewColor(), PreviewLineWidth, grSolid, x, y, p0.X, p0.Y);
    });
    DrawMarkers(bitmap);
}

namespace {

// Compares each coordinate with a relative tolerance instead of exact equality.
bool samePoint(const TKvGraphPt& a, double x, double y)
{
    return SameValueRelative(a.X, x) && SameValueRelative(a.Y, y);
}

} // namespace

void TPointsGraphTool::DrawThreePointPreview(Bitmap32& bitmap, double x, double y, TKvGRLineStyle style,
                                             bool curve)
{
    if (!Graph())
        return;
    // With one point this draws the segment and markers; with two it returns without drawing.
    DrawLinePreview(bitmap, x, y, false, false, false);
    if (PointCount() < 1)
        return;
    TKvCustomGraph& g = *Graph();
    const TColor32 c = PreviewColor();
    InPlot(bitmap, [&] {
        const TKvGraphPt p0 = m_points[0];
        if (PointCount() == 1) {
            DrawGraphSegment(bitmap, g, c, PreviewLineWidth, style, p0.X, p0.Y, x, y);
            return;
        }
        const TKvGraphPt p1 = m_points[1];
        // A cursor on either collected point would make the third point coincide, so only the
        // segment between the first two is shown.
        if (samePoint(p0, x, y) || samePoint(p1, x, y))
            DrawGraphSegment(bitmap, g, c, PreviewLineWidth, style, p0.X, p0.Y, p1.X, p1.Y);
        else if (curve)
            DrawGraphCurve3(bitmap, g, {p0, p1, {x, y}}, c, style, PreviewLineWidth);
        else
            FillGraphPolygon(bitmap, g, {p0, p1, {x, y}}, c);
    });
    DrawMarkers(bitmap);
}

void TTriangleGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    DrawThreePointPreview(bitmap, x, y, grSolid, false);
}

void TCurve3GraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    DrawThreePointPreview(bitmap, x, y, DefaultStyle(), true);
}

void TCurve4GraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    if (!Graph())
        return;
    DrawLinePreview(bitmap, x, y, false, false, false);
    if (PointCount() < 1)
        return;
    TKvCustomGraph& g = *Graph();
    // A copy of the points with the cursor appended; m_points itself is left unchanged.
    TKvGraphPtArray pts = m_points;
    pts.push_back({x, y});
    InPlot(bitmap, [&] {
        // A curve is drawn only from three collected points on, and while the cursor's x differs
        // from the last point's. Example: points at x 0, 1, 2 with the cursor at x 2 give a
        // polyline.
        if (PointCount() > 2 && !SameValue(x, m_points.back().X))
            DrawGraphCurveX(bitmap, g, pts, PreviewColor(), DefaultStyle(), PreviewLineWidth);
        else
            DrawGraphPolyline(bitmap, g, pts, PreviewColor(), DefaultStyle(), PreviewLineWidth);
    });
    DrawMarkers(bitmap);
}

void TPolygonGraphTool::MouseDown(bool& done, double x, double y)
{
    // Reset on each press, so a press that only adds a point never reports done.
    done = false;
    // The first three presses always add a point.
    if (PointCount() < 3) {
        AppendPoint({x, y});
        return;
    }
    const int d = PointDistancePixels(Graph(), m_points[0], x, y);
    // A negative distance never closes the polygon. Example: a press 7 pixels from the first point
    // closes it without adding a point, while 8 pixels adds a fourth point.
    done = d >= 0 && d < 8;
    if (!done)
        AppendPoint({x, y});
}

void TPolygonGraphTool::KeyDown(int& key, TKvShiftState)
{
    // key is left unchanged, and fewer than three points ignore Escape.
    if (key == Qt::Key_Escape && PointCount() > 2 && Manager())
        Manager()->FinishToolObject();
}

void TPolygonGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    if (!Graph() || PointCount() < 1)
        return;
    TKvCustomGraph& g = *Graph();
    const TColor32 c = PreviewColor();
    InPlot(bitmap, [&] {
        // Draws the edges between the collected points, then the last point to the cursor, with no
        // closing edge back to the first point.
        for (std::size_t i = 1; i < m_points.size(); ++i)
            DrawGraphSegment(bitmap, g, c, PreviewLineWidth, grSolid, m_points[i - 1].X, m_points[i - 1].Y,
                             m_points[i].X, m_points[i].Y);
        DrawGraphSegment(bitmap, g, c, PreviewLineWidth, grSolid, m_points.back().X, m_points.back().Y, x, y);
    });
    DrawMarkers(bitmap);
}

void TRegionGraphTool::DrawPreview(Bitmap32& bitmap, double x, double y)
{
    TKvCustomGraph* g = Graph();
    if (!g)
        return;
    // Graph() is not null here, so Manager() is not null either. The preview is a single marker at
    // the cursor's pixel, drawn unclipped.
    const TColor32 c = Manager()->Factory()->PreviewColor(14);
    rir::DrawRegionMarker(bitmap, g->AxisX().ValueToPixel(x), g->AxisY().ValueToPixel(y), c, false, c);
}

// ---- selection tool ----

TSelectionTool::~TSelectionTool()
{
    // Removing the notification first means the selected object is no longer told to call back
    // into this tool.
    FreeHandles();
    if (m_selected)
        removeFreeNotification(m_selected->GetObject());
    m_selected = nullptr;
}

void TSelectionTool::Deactivate()
{
    FreeHandles();
    if (m_selected)
        removeFreeNotification(m_selected->GetObject());
    m_selected = nullptr;
}

void TSelectionTool::notification(Component* c, TOperation op)
{
    // Each pointer to a component being removed is cleared, so later calls never touch a destroyed
    // handle group or object.
    if (op == opRemove) {
        if (c == m_handles)
            m_handles = nullptr;
        if (m_selected && c == m_selected->GetObject())
            m_selected = nullptr;
    }
    TAbstractGraphTool::notification(c, op);
}

void TSelectionTool::FreeHandles()
{
    // m_handles is cleared before the free, so a notification arriving during the free already
    // finds it null.
    if (TKvBlobGroup* h = std::exchange(m_handles, nullptr)) {
        removeFreeNotification(h);
        Component::free(h);
    }
}

bool TSelectionTool::HasLabelHandle() const
{
    if (!m_handles || m_handles->MemberCount() == 0)
        return false;
    // SelectObject creates the label handle after every point handle, so only the last member can
    // be the label.
    return dynamic_cast<TGraphLabelBlob*>(m_handles->GetMember(m_handles->MemberCount() - 1)) != nullptr;
}

int TSelectionTool::PointHandleCount() const
{
    if (!m_handles)
        return 0;
    // Example: two point handles plus a label handle are 3 members, which gives 2.
    return m_handles->MemberCount() - (HasLabelHandle() ? 1 : 0);
}

QString TSelectionTool::GetPrompt()
{
    // Text objects get their own prompt, since a second press on them opens the in-place edit.
    if (m_selected && m_selected->GetKind() == gkText)
        return QStringLiteral("Click on the current text, enter new text, and press ENTER.");
    if (m_selected)
        return QStringLiteral(
            "An object is selected.  Delete it, change style, or move it with keyboard arrow keys or by dragging.");
    // Prompt 108 is used while nothing is selected.
    return Manager() ? Manager()->Factory()->GetPrompt(108) : QString();
}

void TSelectionTool::MouseDown(bool&, double x, double y)
{
    TGraphManager* m = Manager();
    if (!m)
        return;
    // Click runs before the selection changes. A second press on the selected object opens text
    // editing instead of reselecting, and a press on empty space passes null, which drops the
    // selection.
    IEditableGraphObject* obj = m->ObjectAt(x, y);
    if (obj)
        obj->Click(m, x, y);
    if (obj && obj == m_selected)
        m->BeginTextEdit(obj);
    else
        SelectObject(obj);
}

void TSelectionTool::SelectObject(IEditableGraphObject* obj)
{
    TGraphManager* m = Manager();
    // Drops the old selection and its handles; used on every path that changes the selection.
    auto drop = [&] {
        if (m_selected)
            removeFreeNotification(m_selected->GetObject());
        m_selected = nullptr;
        FreeHandles();
    };
    if (!obj) {
        drop();
    } else if (obj == m_selected) {
        // Already selected.
    } else if (!m || !m->Graph() || !obj->CanSelect(m)) {
        // An object that cannot be selected still clears the old selection and the position
        // readout.
        drop();
        if (m)
            m->UpdatePositionText({NaN, NaN});
    } else {
        drop();
        m_selected = obj;
        // Watched, so that notification clears m_selected if the object is freed elsewhere.
        freeNotification(obj->GetObject());
        m_nudging = false;
        TKvCustomGraph* g = m->Graph();
        // Created on the graph and watched through freeNotification, so FreeHandles and
        // notification keep m_handles in step with the group.
        m_handles = Component::create<TKvBlobGroup>(g);
        freeNotification(m_handles);
        // The group's drawing is routed to DrawGroup, which previews the object at the handle
        // locations.
        m_handles->OnDrawGroup = [this](TKvBlobGroup&, Bitmap32& bitmap) { DrawGroup(bitmap); };
        m->UpdatePositionText({NaN, NaN});
        // Handles only for points that all evaluate: an object whose texts do not is
        // selected without handles and cannot be dragged.
        TKvGraphPtArray values;
        try {
            for (int i = 0; i < obj->PointCount(); ++i)
                values.push_back(obj->GetPoint(i)->GetXY());
        } catch (...) {
            values.clear();
        }
        for (int i = 0; i < int(values.size()); ++i) {
            // One handle per evaluated point, made by the factory for this object's kind.
            TKvGraphBlob* h = m->Factory()->CreateHandle(m_handles, obj->GetKind());
            h->OnFocusGained = [this](TKvGraphBlob& b) { HandleFocusChanged(b); };
            h->OnFocusLost = [this](TKvGraphBlob& b) { HandleFocusChanged(b); };
            h->SetLocationX(values[std::size_t(i)].X);
            h->SetLocationY(values[std::size_t(i)].Y);
            h->OnMoved = [this](TKvGraphBlob& b, double& x, double& y, int state) { HandleMoved(b, x, y, state); };
            h->SetVisible(true);
            // The tag is the point index, which HandleMoved uses to name the point being moved.
            h->setTag(i);
            h->SetSnapIntervalX(m->HandleSnapX());
            h->SetSnapIntervalY(m->HandleSnapY());
            h->SnapToTicks = true;
            // Handles of an immovable object are created but cannot be dragged.
            h->CanMove = obj->GetMovable();
            // A one-point object gets its only handle focused, with its position shown at once.
            if (values.size() == 1) {
                g->SetSelectedBlob(h);
                m->UpdatePositionText({h->LocationX(), h->LocationY()});
            }
        }
        if (TGraphObjectLabel* label = obj->GetLabel(); label && label->PointCount() > 0) {
            auto* f = dynamic_cast<TGraphObjectFactory*>(m->Factory());
            // The factory may supply its own label blob. Otherwise a default blob is built that
            // points to the label and watches it.
            TGraphLabelBlob* l = f ? f->CreateLabelBlob(m_handles, label) : nullptr;
            if (!l) {
                l = Component::create<TGraphLabelBlob>(m_handles);
                l->TextObject = label;
                l->freeNotification(label);
                l->UpdateAppearance();
            }
            try {
                const TKvGraphPt p = label->GetPoint(0)->GetXY();
                l->SetLocationX(p.X);
                l->SetLocationY(p.Y);
            } catch (const Exception&) {
                // A label point that does not evaluate leaves its handle where it was.
            }
            l->OnMoved = [this](TKvGraphBlob&, double& x, double& y, int state) { LabelHandleMoved(x, y, state); };
            l->SetVisible(true);
            // A tag of -1 marks the label handle, and HandleMoved's t >= 0 tests skip it.
            l->setTag(-1);
            l->SnapToTicks = false;
            l->CanMove = true;
        }
        m_handles->SetVisible(true);
        g->Changed();
    }
    // Fired on every call, including when the same object is selected again.
    if (m)
        m->FireObjectsChange();
}

void TSelectionTool::DrawGroup(Bitmap32& bitmap)
{
    TGraphManager* m = Manager();
    if (!m_selected || !m_handles || !m || !m->Graph())
        return;
    TKvGraphPtArray pts;
    // Handle locations, not the object's points, are used so that the highlight follows a drag
    // before the points are written.
    for (int i = 0; i < PointHandleCount(); ++i) {
        const TKvGraphBlob* h = m_handles->GetMember(i);
        pts.push_back({h->LocationX(), h->LocationY()});
    }
    auto* plot = dynamic_cast<TKvGraphCustomPlot*>(m_selected->GetObject());
    auto draw = [&] {
        try {
            m_selected->DrawPreview(bitmap, pts, m->PreviewColor());
        } catch (...) {
            // The highlight is left out; the handles still draw.
        }
    };
    // A plot that asks for no clipping is previewed unclipped; anything else is clipped to the
    // plot rectangle widened by one pixel on the right and bottom.
    if (plot && plot->NoClip()) {
        draw();
    } else {
        const IntRect& r = m->Graph()->PlotRect();
        clipped(bitmap, IntRect{r.left, r.top, r.right + 1, r.bottom + 1}, draw);
    }
}

void TSelectionTool::HandleFocusChanged(TKvGraphBlob& sender)
{
    TGraphManager* m = Manager();
    if (!m || !m->Graph())
        return;
    // Only the focused handle shows its position; any other focus change clears the readout.
    if (m->Graph()->SelectedBlob() == &sender)
        m->UpdatePositionText({sender.LocationX(), sender.LocationY()});
    else
        m->UpdatePositionText({NaN, NaN});
}

void TSelectionTool::HandleMoved(TKvGraphBlob& sender, double& x, double& y, int state)
{
    TGraphManager* m = Manager();
    // A nudge run ends at the first move in any other state.
    if (m_nudging && state != bsNudged)
        m_nudging = false;
    const int t = sender.tag();
    if (!m_selected || !m)
        return;
    m_selected->HandleMoved(t, x, y);
    // Dragging the centre moves the whole object: the other handle follows, and the centre
    // goes exactly as far as that handle could. While nudging every handle moves by itself.
    if (t >= 0 && t == m_selected->CenterPointIndex() && !m_nudging && m_selected->PointCount() > 1 && m_handles) {
        TKvGraphBlob* h1 = nullptr;
        for (int i = 0; i < PointHandleCount(); ++i)
            if (m_handles->GetMember(i)->tag() == 1)
                h1 = m_handles->GetMember(i);
        if (h1) {
            // Example: with p0 at (0,0) and p1 at (3,4), dragging the centre to (1,1) sends h1 to
            // (4,5). If h1 stops at (3.5,5), the centre becomes (0.5,1).
            const TKvGraphPt p0 = m_selected->GetPoint(0)->GetXY(), p1 = m_selected->GetPoint(1)->GetXY();
            h1->Moved(state, x + (p1.X - p0.X), y + (p1.Y - p0.Y));
            x = p0.X + (h1->LocationX() - p1.X);
            y = p0.Y + (h1->LocationY() - p1.Y);
        }
    }
    // Points are written only on release or nudge, and only for point handles of movable objects;
    // during a drag only the handles move.
    if ((state == bsReleased || state == bsNudged) && t >= 0 && m_selected->GetMovable()) {
        m_selected->SetPointValue(t, x, y);
        if (m->Graph())
            m->Graph()->Changed();
        m->FireObjectModified();
    }
    TGraphObjectLabel* label = m_selected ? m_selected->GetLabel() : nullptr;
    // The label follows the handle of its reference point, shifted by the difference between the
    // new x, y and that handle's stored location.
    if (label && !m_nudging && label->RefPoint == t && HasLabelHandle() &&
        (state == bsDragged || state == bsTracking || state == bsNudged)) {
        TKvGraphBlob* l = m_handles->GetMember(m_handles->MemberCount() - 1);
        TKvGraphBlob* h = t >= 0 && t < PointHandleCount() ? m_handles->GetMember(t) : nullptr;
        if (h)
            l->Moved(bsTracking, x - h->LocationX() + l->LocationX(), y - h->LocationY() + l->LocationY());
    }
    // The readout shows the values after any centre adjustment above.
    if (m->Graph() && m->Graph()->SelectedBlob() == &sender)
        m->UpdatePositionText({x, y});
}

void TSelectionTool::LabelHandleMoved(double& x, double& y, int state)
{
    TGraphManager* m = Manager();
    TGraphObjectLabel* label = m_selected ? m_selected->GetLabel() : nullptr;
    if (!label || !m)
        return;
    // A label without a point gets one, so that point 0 can be written.
    if (label->PointCount() == 0)
        label->AddPoint();
    label->GetPoint(0)->SetX(x);
    label->GetPoint(0)->SetY(y);
    // Only a drag recomputes the reference point and offset; other states just move the label's
    // point.
    if (state == bsDragged) {
        // The label belongs to the object's point nearest to where it is dragged.
        int best = -1, bestD = 0;
        for (int i = 0; i < m_selected->PointCount(); ++i) {
            const TKvGraphPt p = m_selected->GetPoint(i)->GetXY();
            const int d = PointsDistancePixels(m->Graph(), p.X, p.Y, x, y);
            // Negative distances are skipped, and ties keep the earlier point. Example: distances
            // 10, 4 and 4 choose point 1.
            if (d >= 0 && (best < 0 || d < bestD)) {
                best = i;
                bestD = d;
            }
        }
        if (best >= 0) {
            const TKvGraphPt p = m_selected->GetPoint(best)->GetXY();
            label->RefPoint = best;
            label->DX = x - p.X;
            label->DY = y - p.Y;
        }
        // Set even when no distance could be measured, so the label keeps its last reference point
        // and offset.
        label->PositionSet = true;
    }
    if (m->Graph())
        m->Graph()->Changed();
}

// Moves the point handles from the object's points by dx, dy, one axis at a time. If any handle
// fails to move on an axis, every handle returns to its old place on that axis, so the object
// keeps its shape when one handle meets a limit.
void TSelectionTool::MoveBy(double dx, double dy)
{
    if (!m_selected || !m_handles)
        return;
    const int n = PointHandleCount();
    TKvGraphPtArray points;
    for (int i = 0; i < n; ++i)
        points.push_back(m_selected->GetPoint(i)->GetXY());
    std::vector<TKvGraphPt> old;
    for (int i = 0; i < n; ++i)
        old.push_back({m_handles->GetMember(i)->LocationX(), m_handles->GetMember(i)->LocationY()});
    // Redraw is held off while the handles move one by one, so no half-moved state is drawn.
    m_handles->DisableRedraw = true;
    // m_handles is read anew on each call, so a group cleared during a Moved callback is not used.
    auto member = [&](int i) { return m_handles ? m_handles->GetMember(i) : nullptr; };
    bool movedX = true, movedY = true;
    for (int i = 0; i < n; ++i)
        if (TKvGraphBlob* h = member(i))
            h->Moved(bsTracking, points[std::size_t(i)].X + dx, old[std::size_t(i)].Y);
    for (int i = 0; i < n; ++i)
        if (TKvGraphBlob* h = member(i); h && SameValueRelative(h->LocationX(), old[std::size_t(i)].X))
            movedX = false;
    if (!movedX)
        for (int i = 0; i < n; ++i)
            if (TKvGraphBlob* h = member(i))
                h->Moved(bsTracking, old[std::size_t(i)].X, h->LocationY());
    for (int i = 0; i < n; ++i)
        if (TKvGraphBlob* h = member(i))
            h->Moved(bsTracking, h->LocationX(), points[std::size_t(i)].Y + dy);
    for (int i = 0; i < n; ++i)
        if (TKvGraphBlob* h = member(i); h && SameValueRelative(h->LocationY(), old[std::size_t(i)].Y))
            movedY = false;
    if (!movedY)
        for (int i = 0; i < n; ++i)
            if (TKvGraphBlob* h = member(i))
                h->Moved(bsTracking, h->LocationX(), old[std::size_t(i)].Y);
    if (!m_handles)
        return;
    m_handles->DisableRedraw = false;
    // Nothing is repainted when both axes were blocked.
    if (movedX || movedY) {
        m_handles->RedrawLayer();
        if (TGraphManager* m = Manager(); m && m->Graph())
            m->Graph()->repaint();
    }
}

void TSelectionTool::EndDrag()
{
    // Needs one handle per object point; each handle location is then written back as that point's
    // value.
    if (!m_selected || !m_handles || PointHandleCount() < m_selected->PointCount())
        return;
    for (int i = 0; i < m_selected->PointCount(); ++i) {
        TKvGraphBlob* h = m_handles->GetMember(i);
        double x = h->LocationX(), y = h->LocationY();
        m_selected->SetPointValue(i, x, y);
    }
    if (TGraphManager* m = Manager(); m && m->Graph())
        m->Graph()->Changed();
}

void TSelectionTool::Nudge(int dx, int dy)
{
    if (!m_selected || !m_handles || !m_selected->GetMovable())
        return;
    // Set first, so that HandleMoved moves each handle by itself and skips the centre and label
    // follow.
    m_nudging = true;
    // Includes the label handle, which is nudged like the point handles.
    const int n = m_handles->MemberCount();
    std::vector<TKvGraphPt> old;
    for (int i = 0; i < n; ++i)
        old.push_back({m_handles->GetMember(i)->LocationX(), m_handles->GetMember(i)->LocationY()});
    bool failed = false;
    for (int i = 0; i < n && m_handles; ++i) {
        TKvGraphBlob* h = m_handles->GetMember(i);
        h->Nudge(dx, dy);
        if (SameValueRelative(h->LocationX(), old[std::size_t(i)].X) &&
            SameValueRelative(h->LocationY(), old[std::size_t(i)].Y))
            failed = true;
    }
    // If any handle could not move, all handles go back in the bsNudged state, and HandleMoved
    // writes those old values back to the points.
    if (failed)
        for (int i = 0; i < n && m_handles; ++i)
            m_handles->GetMember(i)->Moved(bsNudged, old[std::size_t(i)].X, old[std::size_t(i)].Y);
}

void TSelectionTool::DeleteSelectedObject()
{
    TGraphManager* m = Manager();
    if (!m_selected || !m_handles || !m)
        return;
    FreeHandles();
    // Taken before the free, so the object now at the same index, or the new last one, is selected
    // next. Example: deleting index 2 of 3 objects selects index 1.
    int i = m->StudentObjectIndex(m_selected);
    Component* obj = m_selected->GetObject();
    removeFreeNotification(obj);
    // Cleared and unwatched before the free, so notification does not run for it.
    m_selected = nullptr;
    Component::free(obj);
    i = std::min(i, m->StudentObjectCount() - 1);
    if (i >= 0)
        SelectObject(m->GetStudentObject(i));
    m->FirePromptChange();
    // SelectObject already fired this when something was selected again.
    if (!m_selected)
        m->FireObjectsChange();
}

void TSelectionTool::DeleteSelected()
{
    TGraphManager* m = Manager();
    DeleteSelectedObject();
    // Nothing after this line may touch the tool: it may have been replaced.
    if (m && m->StudentObjectCount() == 0 && m->ToolNumber() == gtSelect)
        m->SetCurrentTool(gtNone);
}

void TSelectionTool::KeyDown(int& key, TKvShiftState)
{
    TGraphManager* m = Manager();
    if (!m || !m->Graph())
        return;
    TKvCustomGraph* g = m->Graph();
    switch (key) {
    case Qt::Key_Delete:
        DeleteSelected();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is skipped entirely while the manager sets IgnoreEnter.
        if (m->IgnoreEnter)
            return;
        // With no focused handle, Enter drops the selection. With one, it reselects the object,
        // which rebuilds its handles from the current points; the drop comes first because
        // selecting the same object again does nothing.
        if (!g->SelectedBlob()) {
            SelectObject(nullptr);
        } else if (IEditableGraphObject* obj = m_selected) {
            SelectObject(nullptr);
            SelectObject(obj);
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The arrows are ignored while a handle has focus.
        if (g->SelectedBlob())
            return;
        // A positive dy means up, so Up nudges by (0,1) and Down by (0,-1).
        if (key == Qt::Key_Left)
            Nudge(-1, 0);
        else if (key == Qt::Key_Up)
            Nudge(0, 1);
        else if (key == Qt::Key_Right)
            Nudge(1, 0);
        else
            Nudge(0, -1);
        return;
    default:
        return;
    }
}

} // namespace rir
