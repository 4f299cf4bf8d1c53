/*
 * Connects a graph's mouse and key events and a cursor blob to the current editing tool, which the
 * factory creates by number. Every event handler runs inside guarded, which counts how deeply
 * events are nested, logs and swallows any exception, and frees tools that were replaced during an
 * event only when the outermost step returns. Student objects are the graph parts with a negative
 * tag; they are counted, indexed, hit-tested and deleted by walking the graph's parts in order.
 * The host learns about changes through the On... callbacks, and a line editor and a label menu
 * are created on demand for text editing.
 */
#include "graph/GraphManager.h"

#include "graph/GraphObjectFactory.h"
#include "graph/GraphObjects.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphBlob.h"
#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/NumberText.h"
#include "utils/KvMath.h"
#include "utils/KvStrUtils.h"

#include <cmath>
#include <limits>

namespace rir {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Runs one event step. The depth lets SetCurrentTool tell whether it is inside a handler, and
// m_retiredTools is cleared only after the count returns to zero.
template <class F>
void TGraphManager::guarded(F&& f)
{
    ++m_eventDepth;
    try {
        f();
    } catch (...) {
        // An event step that fails (a point text that does not evaluate, a failing handler)
        // ends here; the graph goes on.
        logCaught("A graph drawing step");
    }
    // This runs after the catch, so retired tools are freed even when the step fails.
    if (--m_eventDepth == 0)
        m_retiredTools.clear();
}

TGraphManager::TGraphManager(TKvCustomGraph* graph, TAbstractGraphFactory* factory)
    : m_graph(graph), m_factory(factory)
{
    // Both pointers are used without further checks from here on, so a null one throws.
    if (!graph || !factory)
        throw Exception(QStringLiteral("A graph manager needs a graph and a factory"));
    // The objects drawn on a managed graph are copied by class name (into an enlarged graph,
    // for one), so their classes are known before the first is drawn.
    RegisterGraphObjectClasses();
    graph->SetClipFunctions(true);
    // Registering for free notification lets notification() clear m_cursor if the cursor is freed
    // before the manager.
    m_cursor = factory->CreateCursor(graph);
    freeNotification(m_cursor);
    // The cursor stays hidden until SetCurrentTool picks a tool other than the select tool.
    m_cursor->SetVisible(false);
    m_cursor->OnMoved = [this](TKvGraphBlob& sender, double& x, double& y, TKvGraphBlobState state) {
        CursorMoved(sender, x, y, state);
    };
    m_cursor->OnDrawPreview = [this](TGraphCursor&, Bitmap32& bitmap, double x, double y) {
        CursorDrawPreview(bitmap, x, y);
    };
    graph->SetSelectedBlob(m_cursor);
    graph->OnPlotClick = [this](TKvCustomGraph&, double x, double y) { PlotMouseDown(x, y); };
    graph->OnPlotMouseMove = [this](TKvCustomGraph&, TKvShiftState shift, double x, double y) {
        PlotMouseMove(shift, x, y);
    };
    graph->OnMouseUp = [this](TKvCustomGraph&, Qt::MouseButton, TKvShiftState, int, int) { GraphMouseUp(); };
    // The handler is attached with this as its owner, so the destructor can detach exactly this
    // listener.
    graph->AttachKeyDown(this, [this](TKvCustomGraph&, int& key, TKvShiftState shift) { GraphKeyDown(key, shift); });
    // A distance in pixels: ObjectAt ignores objects whose DistanceInPixels is greater than this.
    SelectDistance = 5;
    ApplySnapMode();
}

TGraphManager::~TGraphManager()
{
    // The graph outlives the manager: its events must no longer reach it.
    if (TKvCustomGraph* g = m_graph.data()) {
        g->OnPlotClick = nullptr;
        g->OnPlotMouseMove = nullptr;
        g->OnMouseUp = nullptr;
        // The keys go back to the listener before, unless one attached later still has them.
        g->DetachKeyDown(this);
    }
    // m_cursor is null here if the cursor was already freed and notification() cleared it.
    if (m_cursor) {
        m_cursor->OnMoved = nullptr;
        m_cursor->OnDrawPreview = nullptr;
        removeFreeNotification(m_cursor);
    }
    // The tool is deactivated before it is destroyed, and tools retired during events are freed
    // with it.
    if (m_tool)
        m_tool->Deactivate();
    m_tool.reset();
    m_retiredTools.clear();
    delete m_textEditor.data();
}

// Clears the pointers to the cursor or the menu's label when that component is freed, so no
// handler reaches a freed object.
void TGraphManager::notification(Component* c, TOperation op)
{
    if (op == opRemove && c == m_cursor)
        m_cursor = nullptr;
    if (op == opRemove && c == m_menuLabel) {
        // The menu's choices no longer have a label to go to.
        m_menuLabel = nullptr;
        if (m_labelMenu)
            m_labelMenu->clear();
    }
    Component::notification(c, op);
}

// ---- editing widgets ----

void TGraphManager::ShowTextEditor(const QRect& rect, const QFont& font, const QString& text)
{
    TKvCustomGraph* g = m_graph.data();
    if (!g)
        return;
    // The editor is created once, parented to the graph, and ends the edit through guarded when
    // editing finishes.
    if (!m_textEditor) {
        m_textEditor = new QLineEdit;
        m_textEditor->hide();
        m_textEditor->setParent(g);
        QObject::connect(m_textEditor.data(), &QLineEdit::editingFinished, m_textEditor.data(),
                         [this] { guarded([this] { EndTextEdit(); }); });
    }
    m_textEditor->setFont(font);
    m_textEditor->setText(text);
    // The width is at least 20 pixels, so a rectangle 8 wide gets an editor 20 wide; the height is
    // the editor's own size hint.
    m_textEditor->setGeometry(rect.left(), rect.top(), std::max(rect.width(), 20), m_textEditor->sizeHint().height());
    m_textEditor->show();
    m_textEditor->setFocus();
}

QString TGraphManager::CloseTextEditor()
{
    QLineEdit* edit = m_textEditor.data();
    if (!edit)
        return QString();
    // The pointer is cleared first, so the next ShowTextEditor builds a new editor; deleteLater
    // defers the deletion to the event loop.
    m_textEditor = nullptr;
    // Disconnected first: hiding the editor must not end the edit a second time.
    QObject::disconnect(edit, nullptr, nullptr, nullptr);
    const QString text = edit->text();
    edit->hide();
    edit->deleteLater();
    return text;
}

void TGraphManager::ShowLabelMenu(TGraphObjectLabel& label, const std::vector<TLabelChoice>& choices,
                                  std::optional<QPoint> globalPos)
{
    // Each of the two hears when the other is freed.
    m_menuLabel = &label;
    // The label's free notification clears m_menuLabel, and each choice checks for it before it
    // acts.
    freeNotification(m_menuLabel);
    if (!m_labelMenu)
        m_labelMenu = std::make_unique<QMenu>();
    // The menu is reused, so earlier choices are dropped before the new ones are added.
    m_labelMenu->clear();
    for (const TLabelChoice& choice : choices) {
        QAction* a = m_labelMenu->addAction(choice.Icon, choice.Text);
        // The caption is copied into the handler, so it stays valid however long the menu lives.
        QObject::connect(a, &QAction::triggered, m_labelMenu.get(), [this, caption = choice.Caption] {
            guarded([&] {
                if (m_menuLabel)
                    m_menuLabel->ChooseText(caption);
            });
        });
    }
    // Without a position the menu is filled but not shown.
    if (globalPos)
        m_labelMenu->popup(*globalPos);
}

// ---- tools ----

void TGraphManager::SetCurrentTool(int number)
{
    // Any text edit ends before the tool that owns the selection goes away.
    EndTextEdit();
    // The factory may return no tool; m_toolNumber still takes the number, and the cursor stays
    // hidden.
    std::unique_ptr<TAbstractGraphTool> t = m_factory->CreateTool(number);
    // Outside an event the old tool is destroyed when this block ends; inside one it waits in
    // m_retiredTools.
    if (std::unique_ptr<TAbstractGraphTool> old = std::move(m_tool)) {
        old->Deactivate();
        // A tool may be replaced while its own handler runs: it is freed when the outermost
        // event step returns.
        if (m_eventDepth > 0)
            m_retiredTools.push_back(std::move(old));
    }
    m_toolNumber = number;
    if (t) {
        m_tool = std::move(t);
        m_tool->SetManager(this);
    }
    if (m_cursor) {
        // The cursor is shown and selected for drawing tools, with its marker hidden for the
        // region tool.
        if (m_tool && number != gtSelect) {
            m_cursor->SetVisible(true);
            m_cursor->SetMarkerHidden(false);
            m_cursor->SetSelected(true);
            m_cursor->ShowCursor = false;
            m_cursor->SetMarkerHidden(number == gtRegion);
        } else {
            m_cursor->SetVisible(false);
        }
    }
    if (OnToolChange)
        OnToolChange(*this);
    // NaN clears the position text while the tool changes.
    UpdatePositionText({NaN, NaN});
    FirePromptChange();
}

QString TGraphManager::GetPromptText()
{
    return m_tool ? m_tool->GetPrompt() : m_factory->GetPrompt(100);
}

IEditableGraphObject* TGraphManager::GetSelectedObject()
{
    return m_tool ? m_tool->GetSelected() : nullptr;
}

void TGraphManager::SelectObject(IEditableGraphObject* obj)
{
    // Switching to the select tool first ends any edit and retires the drawing tool, and only then
    // is the object selected.
    guarded([&] {
        SetCurrentTool(gtSelect);
        if (m_tool && obj)
            m_tool->Select(obj);
        FirePromptChange();
    });
}

void TGraphManager::DeleteSelectedObject()
{
    guarded([&] {
        if (!m_tool)
            return;
        EndTextEdit();
        m_tool->DeleteSelected();
    });
}

void TGraphManager::BeginTextEdit(IEditableGraphObject* obj)
{
    // Selecting first makes EndTextEdit later end the edit of this same object; Editing is set
    // only when the object accepts the edit.
    if (obj != GetSelectedObject())
        SelectObject(obj);
    if (obj && obj->BeginEdit(this))
        Editing = true;
}

void TGraphManager::EndTextEdit()
{
    if (!Editing)
        return;
    // A rejected text throws out of EndEdit; Editing is still cleared below, so a failed edit
    // cannot block the next one.
    try {
        if (IEditableGraphObject* obj = GetSelectedObject())
            obj->EndEdit();
    } catch (const Exception&) {
        // A text that does not take keeps the object as it was; the editing ends all the same.
    }
    Editing = false;
}

void TGraphManager::AddLabelTo(IEditableGraphObject* obj)
{
    if (obj)
        obj->AddLabel(this);
}

TColor TGraphManager::ObjectColor(IEditableGraphObject* obj)
{
    return m_factory->ObjectColor(obj);
}

TColor32 TGraphManager::PreviewColor()
{
    // While a drawing tool is active, its number picks the colour; with the select tool, points
    // and arrow lines take factory colours for fixed numbers, and everything else is orange (255,
    // 185, 40).
    if (m_toolNumber != gtSelect)
        return m_factory->PreviewColor(m_toolNumber);
    if (IEditableGraphObject* obj = GetSelectedObject()) {
        const int kind = obj->GetKind();
        if (kind == gkPoint)
            return m_factory->PreviewColor(6);
        if (kind == gkArrowLine || kind == gkDblArrowLine)
            return m_factory->PreviewColor(11);
    }
    return Color32(255, 185, 40, 255);
}

double TGraphManager::HandleSnapX()
{
    // Mode 0 snaps to the axis tick spacing, mode 2 to SnapX, and any other mode, or mode 0
    // without a graph, to 0.
    if (SnapMode == 0 && m_graph)
        return m_graph->AxisX().TickSpacing();
    return SnapMode == 2 ? SnapX : 0;
}

double TGraphManager::HandleSnapY()
{
    if (SnapMode == 0 && m_graph)
        return m_graph->AxisY().TickSpacing();
    return SnapMode == 2 ? SnapY : 0;
}

void TGraphManager::ApplySnapMode()
{
    if (!m_cursor || !m_graph)
        return;
    // Mode 1 clears both intervals and sets SnapToTicks; an unknown mode leaves the cursor as it
    // was.
    switch (SnapMode) {
    case 0:
        m_cursor->SetSnapIntervalX(m_graph->AxisX().TickSpacing());
        m_cursor->SetSnapIntervalY(m_graph->AxisY().TickSpacing());
        break;
    case 1:
        m_cursor->SetSnapIntervalX(0);
        m_cursor->SetSnapIntervalY(0);
        m_cursor->SnapToTicks = true;
        break;
    case 2:
        m_cursor->SetSnapIntervalX(SnapX);
        m_cursor->SetSnapIntervalY(SnapY);
        break;
    default:
        break;
    }
}

// ---- student objects ----

bool TGraphManager::IsStudentPart(TKvGraphPart* part, IEditableGraphObject*& obj) const
{
    // A negative tag marks a student part; obj is null for any other part, and also when
    // AsEditable gives nothing.
    obj = part && part->tag() < 0 ? AsEditable(part) : nullptr;
    return obj != nullptr;
}

int TGraphManager::StudentObjectCount() const
{
    int n = 0;
    if (!m_graph)
        return 0;
    IEditableGraphObject* obj = nullptr;
    for (int i = 0; i < m_graph->PartCount(); ++i)
        if (IsStudentPart(m_graph->GetPart(i), obj))
            ++n;
    return n;
}

IEditableGraphObject* TGraphManager::GetStudentObject(int index) const
{
    if (!m_graph || index < 0)
        return nullptr;
    IEditableGraphObject* obj = nullptr;
    // n counts only student parts, and the post-increment makes index 1 return the second one
    // found.
    for (int i = 0, n = 0; i < m_graph->PartCount(); ++i)
        if (IsStudentPart(m_graph->GetPart(i), obj) && n++ == index)
            return obj;
    return nullptr;
}

int TGraphManager::StudentObjectIndex(IEditableGraphObject* target) const
{
    if (!m_graph || !target)
        return -1;
    IEditableGraphObject* obj = nullptr;
    for (int i = 0, n = 0; i < m_graph->PartCount(); ++i) {
        if (!IsStudentPart(m_graph->GetPart(i), obj))
            continue;
        if (obj == target)
            return n;
        ++n;
    }
    return -1;
}

void TGraphManager::DeleteStudentObjects()
{
    guarded([&] {
        EndTextEdit();
        // The current tool is dropped before the objects it may hold are freed.
        SetCurrentTool(gtNone);
        int i = 0;
        // The index advances only past kept parts: freeing a part removes it from the graph, so
        // the next part moves into place i; m_graph is checked again each round.
        while (m_graph && i < m_graph->PartCount()) {
            TKvGraphPart* part = m_graph->GetPart(i);
            IEditableGraphObject* obj = nullptr;
            if (IsStudentPart(part, obj) && obj->GetObject()->tag() < 0)
                Component::free(part); // the graph's lists drop it, so the index stays
            else
                ++i;
        }
        FireObjectsChange();
    });
}

IEditableGraphObject* TGraphManager::ObjectAt(double x, double y)
{
    if (!m_graph)
        return nullptr;
    // Objects farther than SelectDistance, and objects whose distance throws (-1), are skipped.
    int best = 30000;
    IEditableGraphObject* result = nullptr;
    IEditableGraphObject* obj = nullptr;
    for (int i = 0; i < m_graph->PartCount(); ++i) {
        if (!IsStudentPart(m_graph->GetPart(i), obj))
            continue;
        int d = -1;
        try {
            d = obj->DistanceInPixels(x, y);
        } catch (...) {
            d = -1;
        }
        if (d < 0 || d > SelectDistance)
            continue;
        // An object of one point (a point, a region's seed) wins over any other within reach.
        if (obj->PointCount() == 1) {
            result = obj;
            best = 0;
        } else if (d < best) {
            result = obj;
            best = d;
        }
    }
    return result;
}

// ---- texts and events ----

void TGraphManager::UpdatePositionText(const TKvGraphPt& pt)
{
    // Any NaN coordinate clears the text, and a formatting failure clears it too; OnPositionChange
    // fires in every case.
    if (std::isnan(pt.X) || std::isnan(pt.Y)) {
        PositionText.clear();
    } else {
        try {
            PositionText = QStringLiteral("(") + FormatSignificant(3, pt.X) + QStringLiteral(",") +
                           FormatSignificant(3, pt.Y) + QStringLiteral(")");
        } catch (...) {
            PositionText.clear();
        }
    }
    if (OnPositionChange)
        OnPositionChange(*this);
}

double TGraphManager::EvaluateText(const QString& text)
{
    // A host evaluator takes over completely; otherwise the text must parse as a plain number, or
    // EConvertError is thrown.
    if (OnEvaluateText)
        return OnEvaluateText(text);
    if (const std::optional<double> v = numtext::parseDouble(text))
        return *v;
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

void TGraphManager::FirePromptChange()
{
    if (OnPromptChange)
        OnPromptChange(*this);
}

void TGraphManager::FireObjectsChange()
{
    if (OnObjectsChange)
        OnObjectsChange(*this);
}

void TGraphManager::FireObjectModified()
{
    if (OnObjectModified)
        OnObjectModified(*this);
}

void TGraphManager::FinishToolObject()
{
    guarded([&] {
        if (!m_tool)
            return;
        // The tool returns null while its object still needs more points.
        IEditableGraphObject* obj = m_tool->FinishObject();
        if (!obj)
            return;
        // The finished object gets the manager's colour, line style, point display and label, and
        // is then selected, which also switches to the select tool.
        obj->SetColor(ObjectColor(obj));
        obj->SetLineStyle(DefaultLineStyle);
        if (KindIn(ShowPointKinds, obj->GetKind()))
            obj->SetShowPoints(true);
        if (auto* point = dynamic_cast<TGraphPointObject*>(obj->GetObject()); point && HidePointValues)
            point->DrawValues = false;
        if (KindIn(LabelKinds, obj->GetKind()))
            AddLabelTo(obj);
        SelectObject(obj);
    });
}

void TGraphManager::CursorMoved(TKvGraphBlob&, double& x, double& y, int state)
{
    guarded([&] {
        if (state == bsPressed && m_tool) {
            // A press at the tool's last point, equal within SameValueRelative, adds nothing.
            const bool repeated = m_tool->PointCount() > 0 &&
                                  SameValueRelative(m_tool->Points().back().X, x) &&
                                  SameValueRelative(m_tool->Points().back().Y, y);
            if (!repeated) {
                bool done = false;
                m_tool->MouseDown(done, x, y);
                if (done)
                    FinishToolObject();
                FirePromptChange();
            }
        }
        // The position text follows the cursor only while the cursor is visible.
        if (m_cursor && m_cursor->Visible())
            UpdatePositionText({x, y});
    });
}

void TGraphManager::CursorDrawPreview(Bitmap32& bitmap, double x, double y)
{
    guarded([&] {
        if (m_tool)
            m_tool->DrawPreview(bitmap, x, y);
    });
}

void TGraphManager::PlotMouseDown(double x, double y)
{
    guarded([&] {
        DownX = x;
        DownY = y;
        if (m_graph) {
            // The pixel position pressed here lets PlotMouseMove ignore moves that stay on the
            // same pixel.
            LastPixelX = m_graph->AxisX().ValueToPixel(x);
            LastPixelY = m_graph->AxisY().ValueToPixel(y);
        }
        EndTextEdit();
        // Only the select tool takes presses here; other tools take theirs through the cursor in
        // CursorMoved.
        if (m_toolNumber == gtSelect && m_tool) {
            bool done = false;
            m_tool->MouseDown(done, x, y);
            FirePromptChange();
        }
        // This is read after the press has selected an object, so a drag moves only the object
        // this press selected.
        DragObject = GetSelectedObject();
        if (OnPlotMouseDown)
            OnPlotMouseDown(*this, x, y);
    });
}

void TGraphManager::PlotMouseMove(TKvShiftState shift, double x, double y)
{
    guarded([&] {
        if (!(shift & ssLeft) || Editing || !m_tool || !m_graph)
            return;
        IEditableGraphObject* obj = GetSelectedObject();
        if (!obj || obj != DragObject || !obj->GetMovable())
            return;
        const int px = m_graph->AxisX().ValueToPixel(x), py = m_graph->AxisY().ValueToPixel(y);
        if (px == LastPixelX && py == LastPixelY)
            return;
        Dragged = true;
        LastPixelX = px;
        LastPixelY = py;
        // The offset is always measured from the press, not from the last move: a press at x = 1,
        // then moves to 3 and 4, give MoveBy(2, ...) and then MoveBy(3, ...).
        m_tool->MoveBy(x - DownX, y - DownY);
    });
}

void TGraphManager::GraphMouseUp()
{
    guarded([&] {
        DragObject = nullptr;
        // EndDrag and the modified event fire only after at least one real move.
        if (m_tool && Dragged) {
            Dragged = false;
            m_tool->EndDrag();
            FireObjectModified();
        }
        Dragged = false;
    });
}

void TGraphManager::GraphKeyDown(int& key, TKvShiftState shift)
{
    guarded([&] {
        // The key is passed by reference, so the tool can change it.
        if (m_tool)
            m_tool->KeyDown(key, shift);
    });
}

} // namespace rir
