// The student-drawing grapher's controls: its button, the inline graph it binds with the
// palette, the drawing window round trip, turning drawings into edit objects and back, the
// response and output displays, and finishing.
#include "graphobjects/ChartObjectSupport.h"
#include "platform/LogCaught.h"
#include "graphobjects/FormSDGrapher.h"
#include "graphobjects/GrapherShapes.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/SDGrapher.h"

#include "equation/RIREqLabel.h"
#include "graph/GraphManager.h"
#include "graph/GraphObjectUtils.h"
#include "graph/GraphObjects.h"
#include "graph/TDXXYGraphControl.h"
#include "platform/AsciiCase.h"
#include "platform/ui/UiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <algorithm>

namespace rir {

namespace {

// The kinds of drawn objects that stand for a required type.
std::vector<int> kindsOf(int type)
{
    // Each value returned is a bit index in a TGraphKindSet (see SetLabelKinds). sdParabola and
    // sdLineOrCurve give more than one, and sdLineOrCurve shares 7 and 8 with sdCurve3 and
    // sdCurve4. An unknown type gives an empty list, so it adds no kind.
    switch (type) {
    case sdLine: return {gkLine};
    case sdCircle: return {1};
    case sdParabola: return {2, 3};
    case sdPoint: return {4};
    case sdTriangle: return {5};
    case sdRectangle: return {6};
    case sdCurve3: return {7};
    case sdCurve4: return {8};
    case sdLineOrCurve: return {0, 7, 8};
    case sdArrow1: return {9};
    case sdArrow2: return {10};
    case sdRegion: return {12};
    default: return {};
    }
}

// The edit-object type of a drawn object, tested from the most derived class; empty for
// objects that are not graded.
QString editTypeOf(IEditableGraphObject& drawn)
{
    // A null part matches none of the casts and gives the empty string. Text is recognised by its
    // class name rather than by a cast.
    TKvGraphPart* part = drawn.GetObject();
    if (dynamic_cast<TGraphArrowLineObject*>(part))
        return QStringLiteral("arrow1");
    if (dynamic_cast<TGraphDblArrowLineObject*>(part))
        return QStringLiteral("arrow2");
    if (dynamic_cast<TGraphLineObject*>(part))
        return QStringLiteral("line");
    if (dynamic_cast<TGraphCircleObject*>(part))
        return QStringLiteral("circle");
    if (dynamic_cast<TGraphParabolaObject*>(part))
        return QStringLiteral("parabola");
    if (dynamic_cast<TGraphTriangleObject*>(part))
        return QStringLiteral("triangle");
    if (dynamic_cast<TGraphRectangleObject*>(part))
        return QStringLiteral("rectangle");
    if (dynamic_cast<TGraphCurve3Object*>(part))
        return QStringLiteral("curve3");
    if (dynamic_cast<TGraphCurveXObject*>(part))
        return QStringLiteral("curve4");
    if (part && part->className() == QLatin1String("TGraphTextObject"))
        return QStringLiteral("text");
    if (dynamic_cast<TGraphPointObject*>(part))
        return QStringLiteral("point");
    if (dynamic_cast<TGraphRegionObject*>(part))
        return QStringLiteral("region");
    if (dynamic_cast<TGraphPolygonObject*>(part))
        return QStringLiteral("polygon");
    return QString();
}

// Replaces the manager's student objects with the list. The old ones are deleted first. Snapping,
// point value hiding, label kinds and shown point kinds are copied from the grapher before any
// object is placed. With retag set, every placed part gets tag. The select tool becomes current
// only when something was placed and the problem is not in review mode, and the graph is then
// repainted.
void placeAll(TTDXSDGrapher& g, TGraphManager& manager, const std::vector<TTDXXYGraphEditObject*>& list,
              bool retag, int tag)
{
    manager.DeleteStudentObjects();
    manager.SnapMode = g.SnapMode;
    manager.SnapX = g.SnapX;
    manager.SnapY = g.SnapY;
    manager.ApplySnapMode();
    manager.HidePointValues = g.HidePointValues;
    g.SetLabelKinds(manager);
    g.SetShowPointKinds(manager);
    for (TTDXXYGraphEditObject* o : list) {
        IEditableGraphObject* drawn = o->PlaceInGraph(manager);
        if (retag && drawn && drawn->GetObject())
            drawn->GetObject()->setTag(tag);
    }
    if (!list.empty() && !(g.Problem() && g.Problem()->ReviewMode))
        manager.SetCurrentTool(gtSelect);
    if (TKvCustomGraph* graph = manager.Graph())
        graph->update();
}

// Borrowed pointers: the list keeps ownership, so they are only good while the list is neither
// changed nor destroyed.
std::vector<TTDXXYGraphEditObject*> pointers(TEditObjectList& list)
{
    std::vector<TTDXXYGraphEditObject*> out;
    for (auto& o : list)
        out.push_back(o.get());
    return out;
}

} // namespace

TTDXXYGraphControl* TTDXSDGrapher::GetGrapherGraphControl()
{
    TTDXXYGraph* graph = GetGraph();
    return graph ? graph->GetGraphControl() : nullptr;
}

TTDXSDGrapherButton* TTDXSDGrapher::Button() const
{
    return m_button.data();
}

void TTDXSDGrapher::CollectDrawnObjects(TGraphManager& manager, TEditObjectList& list)
{
    // The list is emptied first, so it ends up holding exactly the convertible drawings now on the
    // manager.
    list.clear();
    for (int i = 0; i < manager.StudentObjectCount(); ++i) {
        IEditableGraphObject* drawn = manager.GetStudentObject(i);
        // Only parts with a negative tag are taken, so parts that FinishControl turned from -1
        // into 1 are skipped.
        if (!drawn || !drawn->GetObject() || drawn->GetObject()->tag() >= 0)
            continue;
        const QString type = editTypeOf(*drawn);
        // Parts that editTypeOf does not know, and types that CreateGrapherEditObject does not
        // make, are dropped without notice.
        if (type.isEmpty())
            continue;
        std::unique_ptr<TTDXXYGraphEditObject> o = CreateGrapherEditObject(type, this);
        if (!o)
            continue;
        // Only parabolas and texts carry extra data. A drawn ptLeftRight orientation becomes
        // gpLeftRight, and any other becomes gpUpDown.
        if (auto* p = dynamic_cast<TTDXXYGraphEditParabola*>(o.get()))
            if (auto* dp = dynamic_cast<TGraphParabolaObject*>(drawn->GetObject()))
                p->ParabolaType = dp->ParabolaType == ptLeftRight ? gpLeftRight : gpUpDown;
        if (auto* t = dynamic_cast<TTDXXYGraphEditText*>(o.get()))
            if (auto* dt = dynamic_cast<TGraphTextObject*>(drawn->GetObject()))
                t->Text = dt->Text;
        for (int k = 0; k < drawn->PointCount(); ++k)
            o->AddPoint()->Assign(*drawn->GetPoint(k));
        o->Color = drawn->GetColor();
        o->LineStyle = drawn->GetLineStyle();
        o->UseExpr = !drawn->GetMovable();
        o->ShowPoints = drawn->GetShowPoints();
        o->LabelText = drawn->GetLabelText();
        // The label's position fields are copied only when a label exists. Without one, only
        // LabelPositionSet is cleared, and the other label fields keep what the new object starts
        // with.
        if (TGraphObjectLabel* label = drawn->GetLabel()) {
            o->LabelPositionSet = label->PositionSet;
            o->LabelDX = label->DX;
            o->LabelDY = label->DY;
            o->LabelRefPoint = label->RefPoint;
        } else {
            o->LabelPositionSet = false;
        }
        list.push_back(std::move(o));
    }
}

void TTDXSDGrapher::PlaceObjects(TGraphManager& manager, TEditObjectList& list, int tag)
{
    // Only the answer list is retagged with tag. Other lists keep the tags that their placement
    // gives them.
    placeAll(*this, manager, pointers(list), &list == &AnswerObjects, tag);
}

void TTDXSDGrapher::ShowObjectsOnControls(TEditObjectList& list)
{
    TTDXXYGraph* graph = GetGraph();
    if (!graph)
        return;
    // Each control of the graph that has a manager gets the whole list. Since placeAll deletes
    // student objects first, this replaces what the control showed rather than adding to it.
    for (int i = 0; i < graph->ControlCount(); ++i)
        if (TTDXXYGraphControl* c = graph->Control(i); c && c->Manager())
            PlaceObjects(*c->Manager(), list, -1);
}

void TTDXSDGrapher::SetLabelKinds(TGraphManager& manager)
{
    // Label texts start from LabelTexts and gain the trimmed text of each required object that
    // needs a label. Blank texts are skipped, duplicates are kept, and the list is sorted before
    // the manager gets it. The label kinds are the union of kindsOf over those same objects.
    QStringList texts = LabelTexts;
    TGraphKindSet kinds;
    for (const auto& r : RequiredObjects) {
        if (!r->RequireLabel)
            continue;
        if (!r->LabelText.trimmed().isEmpty())
            texts << r->LabelText.trimmed();
        for (int k : kindsOf(r->ObjectType))
            kinds.set(std::size_t(k));
    }
    texts.sort();
    manager.SetLabelTexts(texts);
    manager.LabelKinds = kinds;
    manager.FormulaLabels = FormulaLabels;
}

void TTDXSDGrapher::SetShowPointKinds(TGraphManager& manager)
{
    // The union of kindsOf over the required objects that have ShowPoints set; with none of them
    // it is an empty set.
    TGraphKindSet kinds;
    for (const auto& r : RequiredObjects)
        if (r->ShowPoints)
            for (int k : kindsOf(r->ObjectType))
                kinds.set(std::size_t(k));
    manager.ShowPointKinds = kinds;
}

void TTDXSDGrapher::showGathered(TTDXXYGraphControl& control, bool output)
{
    TTDXXYGraph* graph = GetGraph();
    if (!graph || !control.Manager())
        return;
    // Draws what the graph's graphers show up to this one, in their order on the graph. For
    // example, with grapher A (Correct), then B (not correct), then this one, a response shows A's
    // drawing, B's answer and this drawing, and an output shows all three answers. If B has
    // ClearPrevious set, A's part is dropped. Objects are gathered by pointer, so each object is
    // placed once.
    graph->ConfigureGraphControl(control, false);
    std::vector<TTDXXYGraphEditObject*> gathered;
    auto add = [&](TEditObjectList& list) {
        for (auto& o : list)
            if (std::find(gathered.begin(), gathered.end(), o.get()) == gathered.end())
                gathered.push_back(o.get());
    };
    // An answer that cannot be worked out is not drawn.
    auto addAnswer = [&](TTDXSDGrapher& g) {
        if (g.AnswerWorkedOut())
            add(g.AnswerObjects);
    };
    bool reached = false;
    // The loop stops right after this grapher, so later graphers add nothing.
    for (int i = 0; i < graph->GrapherCount() && !reached; ++i) {
        auto* g = dynamic_cast<TTDXSDGrapher*>(graph->Grapher(i));
        if (!g)
            continue;
        // A grapher that clears the earlier drawings drops what was gathered before it.
        if (g->ClearPrevious)
            gathered.clear();
        reached = g == this;
        // Outside output, a grapher's answer takes the place of its drawing only for earlier
        // graphers that are not correct; this grapher always shows its own drawing.
        if (output || !(reached || g->Correct))
            addAnswer(*g);
        else
            add(g->DrawnObjects);
    }
    // A grapher that is not on the graph's list still shows its own part last, after every grapher
    // on it.
    if (!reached) {
        if (ClearPrevious)
            gathered.clear();
        if (output)
            addAnswer(*this);
        else
            add(DrawnObjects);
    }
    // The gathered objects are placed without retagging.
    placeAll(*this, *control.Manager(), gathered, false, -1);
}

void TTDXSDGrapher::ShowResponse(TTDXXYGraphControl& control)
{
    showGathered(control, false);
}

void TTDXSDGrapher::ShowOutput(TTDXXYGraphControl& control)
{
    showGathered(control, true);
}

// ---------------------------------------------------------------- controls

QWidget* TTDXSDGrapher::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    // The correct answer that cannot be worked out reads so, as plain text, in place of a graph
    // without it.
    if (ascii::equal(propName, u"output") && !AnswerWorkedOut() && !(Problem() && Problem()->AuthoringView)) {
        TTDXEqLabel* label = NewPropertyEquationLabel(richView, Problem(), propName);
        label->SetTextMode(true);
        label->SetText(UnknownAnswerText());
        label->SetAutoSize(true);
        return label;
    }
    // Any other named property gets an inline graph control. The name is kept in the sdgSuffix
    // property so that InitControl can tell the output graph from the response graph.
    if (!propName.isEmpty()) {
        auto* control = new TTDXXYGraphControl();
        TakeSurfacesFromDocument(*control, *this);
        control->setProperty("sdgSuffix", propName);
        const TTDXProblem* p = Problem();
        control->SetColor(p && p->AuthoringView ? p->AuthoringVarBackground : clWhite);
        const Font text = FirstTextStyleFont(Problem());
        // Only the name, size, bold, italic and underline come from the first text style; the rest
        // of the graph font is kept.
        Font f = control->GraphFont();
        f.setName(text.name());
        f.setSize(text.size());
        f.setBold(text.bold());
        f.setItalic(text.italic());
        f.setUnderline(text.underline());
        control->SetGraphFont(f);
        return control;
    }
    // Only the unnamed control, the button, adds the grapher's possible points to the problem,
    // once for each button made.
    if (Problem())
        Problem()->AddPossiblePoints(GetPoints());
    auto* button = new TTDXSDGrapherButton(this);
    if (Problem() && Problem()->Printing) {
        // On paper the grapher is its graph. The button that opens the drawing window is for
        // the screen and takes no room; a finished grapher prints its right or wrong mark.
        // The button on the screen stays the grapher's own.
        if (Finished)
            button->SetFinishedFace(Correct);
        else
            button->setFixedSize(0, 0);
        return button;
    }
    // Only the screen button opens the window and is remembered in m_button. The printed button is
    // neither connected nor kept.
    QObject::connect(button, &QAbstractButton::clicked, this,
                     guarded("A grapher's button", [this] { OpenFromButton(); }));
    m_button = button;
    return button;
}

void TTDXSDGrapher::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    TTDXInputObject::PlaceControl(richView, item);
}

void TTDXSDGrapher::attachInline(TTDXXYGraphControl& c)
{
    // Binds the grapher's own inline graph. It clears earlier drawings when ClearPrevious is set,
    // routes the enter, change and enlarge events to this grapher, and copies the grapher's
    // settings to the manager. It also shows the palette on screen and registers this grapher on
    // the graph so that showGathered walks it.
    TTDXXYGraph* graph = GetGraph();
    TTDXProblem* p = Problem();
    const bool printing = p && p->Printing;
    c.setEnabled(true);
    // Clearing removes the manager's student objects and any control parts tagged 1 or -1, the
    // tags used for finished drawings and for student drawings.
    if (ClearPrevious) {
        if (c.Manager())
            c.Manager()->DeleteStudentObjects();
        for (int i = c.PartCount() - 1; i >= 0; --i)
            if (TKvGraphPart* part = c.GetPart(i); part && (part->tag() == 1 || part->tag() == -1))
                Component::free(part);
        c.update();
    }
    if (!printing) {
        graph->Attached = true;
        graph->OnEnlargeRequest = [this](TTDXXYGraph&) { OpenDrawingWindow(); };
    }
    c.OnEnterKey = [this](TTDXXYGraphControl&) { GraphEnterPressed(); };
    if (TGraphManager* m = c.Manager()) {
        m->SnapMode = SnapMode;
        m->SnapX = SnapX;
        m->SnapY = SnapY;
        m->ApplySnapMode();
        m->HidePointValues = HidePointValues;
        // The manager ignores Enter itself; the control's OnEnterKey handles it through
        // GraphEnterPressed instead, and FinishControl sets this back to false.
        m->IgnoreEnter = true;
        m->OnPromptChange = [this](TGraphManager&) { GraphInputChanged(); };
        m->OnObjectModified = [this](TGraphManager&) { GraphInputChanged(); };
        SetLabelKinds(*m);
        SetShowPointKinds(*m);
    }
    // The drawing tools are for the screen: on paper they would only leave an empty band
    // below the graph.
    if (!printing) {
        c.SetShowPalette(true);
        if (p && p->TestMode)
            c.SetPaletteColor(107 | (162 << 8) | (156 << 16));
    }
    c.OnObjectsChange = [this](TGraphManager&) { DrawingChanged(); };
    // Registering here makes this grapher one of those that showGathered walks.
    graph->AddGrapher(this);
    c.SetPaletteTools(ToolButtons.join(u','));
}

void TTDXSDGrapher::InitControl(TCustomRichView* richView, QWidget* control, int& vShift)
{
    TTDXInputObject::InitControl(richView, control, vShift);
    TTDXProblem* p = Problem();
    const bool printing = p && p->Printing;
    // Inline graph controls made by CreateControl are filled here with the output or the response;
    // any other suffix places nothing.
    if (auto* suffixed = dynamic_cast<TTDXXYGraphControl*>(control)) {
        TTDXXYGraph* graph = GetGraph();
        // The graph is drawn at its large size here, and keeps its own size afterwards.
        struct SizeScope {
            TTDXXYGraph* graph;
            TTDXXYGraphSize saved;
            ~SizeScope()
            {
                if (graph)
                    graph->Size = saved;
            }
        } scope{printing ? nullptr : graph, graph ? graph->Size : gsSmall};
        if (scope.graph)
            graph->Size = gsLarge;
        const QString suffix = suffixed->property("sdgSuffix").toString();
        if (ascii::equal(suffix, u"output"))
            ShowOutput(*suffixed);
        else if (ascii::equal(suffix, u"response"))
            ShowResponse(*suffixed);
        // No tool stays active on a display graph.
        if (suffixed->Manager())
            suffixed->Manager()->SetCurrentTool(gtNone);
        return;
    }
    auto* button = dynamic_cast<TTDXSDGrapherButton*>(control);
    // Only this grapher's button goes on. On screen that is the one stored in m_button; when
    // printing it is any of its buttons, since printed buttons are never stored.
    if (!button || button->Grapher() != this || (control != m_button && !printing))
        return;
    if (p && p->AuthoringView) {
        button->setEnabled(false);
        return;
    }
    TTDXXYGraph* graph = GetGraph();
    // A finished grapher on paper shows its drawing on its own graph when correct, and the correct
    // answer otherwise.
    if (printing && Finished)
        if (TTDXXYGraphControl* c = GetGrapherGraphControl()) {
            if (Correct)
                ShowResponse(*c);
            else
                ShowOutput(*c);
        }
    // Everything below binds the live graph, so it is skipped once the grapher is finished or when
    // there is no graph.
    if (!graph || Finished)
        return;
    TTDXXYGraphControl* c = graph->GetGraphControl();
    if (c)
        attachInline(*c);
    if (!DrawnObjects.empty()) {
        // On paper only the grapher's own graph gets the drawing; on screen every control of the
        // graph does.
        if (printing && c && c->Manager())
            PlaceObjects(*c->Manager(), DrawnObjects, -1);
        else
            ShowObjectsOnControls(DrawnObjects);
    }
    if (!printing)
        SetEmpty(DrawnObjects.empty());
}

void TTDXSDGrapher::FinishControl(TTDXControlInfo& info)
{
    TTDXInputObject::FinishControl(info);
    // In review, a correct grapher draws the student's drawing again.
    if (Problem() && Problem()->ReviewMode && Correct)
        ShowObjectsOnControls(DrawnObjects);
    TTDXXYGraph* graph = GetGraph();
    TTDXXYGraphControl* c = graph ? graph->GetGraphControl() : nullptr;
    if (graph) {
        graph->Attached = false;
        graph->OnEnlargeRequest = nullptr;
        if (c) {
            c->OnEnterKey = nullptr;
            c->SetShowPalette(false);
            // OnObjectsChange still reports to DrawingChanged after finishing; only the palette,
            // Enter and enlarge hooks are removed.
            c->OnObjectsChange = [this](TGraphManager&) { DrawingChanged(); };
            if (TGraphManager* m = c->Manager()) {
                // The manager loses its change events first: putting the tools away is no
                // input of the student's.
                m->OnPromptChange = nullptr;
                m->OnObjectModified = nullptr;
                m->SetCurrentTool(gtNone);
                m->IgnoreEnter = false;
            }
        }
    }
    if (m_button && info.Control == m_button) {
        // Disconnecting from this stops clicks on the finished button from opening the drawing
        // window.
        m_button->disconnect(this);
        m_button->SetFinishedFace(Correct);
        m_button->setVisible(true);
        FitControl(m_button);
    }
    // The drawing stays on the graph as a finished drawing, no longer the student's objects.
    if (c) {
        // Tag 1 keeps these parts out of CollectDrawnObjects, while attachInline of a later
        // grapher with ClearPrevious still removes them.
        for (int i = 0; i < c->PartCount(); ++i)
            if (TKvGraphPart* part = c->GetPart(i); part && part->tag() == -1)
                part->setTag(1);
        c->update();
    }
}

void TTDXSDGrapher::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ShowCorrectAnswer(info);
    // An answer that cannot be worked out is not drawn (nor made up).
    if (!AnswerWorkedOut())
        return;
    // Each answer object's points are frozen before the list is placed on every control of the
    // graph.
    for (auto& o : AnswerObjects)
        o->FreezePoints();
    ShowObjectsOnControls(AnswerObjects);
}

bool TTDXSDGrapher::AnswerWorkedOut()
{
    // Evaluates both coordinates of every point of every answer object and stops at the first one
    // that throws a std::exception, logging its 1-based place, for example "answer object 2 point
    // 1 y". With no answer objects the result is true. Other exception types are not caught here.
    for (std::size_t i = 0; i < AnswerObjects.size(); ++i) {
        TTDXXYGraphEditObject& o = *AnswerObjects[i];
        for (int k = 0; k < o.PointCount(); ++k) {
            TKvGraphExprPt& point = *o.GetPoint(k);
            for (const QChar coordinate : {u'x', u'y'}) {
                try {
                    // The value is discarded; only whether evaluating it throws matters.
                    coordinate == u'x' ? point.GetX() : point.GetY();
                } catch (const std::exception& e) {
                    LogEvaluationMistake(
                        QStringLiteral("answer object %1 point %2 %3").arg(i + 1).arg(k + 1).arg(coordinate), e);
                    return false;
                }
            }
        }
    }
    return true;
}

void TTDXSDGrapher::ClearAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ClearAnswer(info);
    // Only the grapher's own graph control loses its student objects.
    if (TTDXXYGraphControl* c = GetGrapherGraphControl(); c && c->Manager())
        c->Manager()->DeleteStudentObjects();
}

QWidget* TTDXSDGrapher::GetFocusControl(TTDXControlInfo&)
{
    return GetGrapherGraphControl();
}

// ---------------------------------------------------------------- the drawing window

bool TTDXSDGrapher::OpenDrawingWindow()
{
    TTDXXYGraph* graph = GetGraph();
    TTDXXYGraphControl* c = GetGrapherGraphControl();
    // Owned by the grapher it opens from, and shown on top of its window.
    TfrmSDGrapher window(c);
    if (c && c->Manager()) {
        c->Manager()->SetCurrentTool(gtNone);
        // Whatever the student drew inline is first taken into DrawnObjects, so the window starts
        // from it. A cancelled window leaves this collected drawing in place.
        CollectDrawnObjects(*c->Manager(), DrawnObjects);
    }
    if (graph)
        graph->ConfigureGraphControl(*window.GraphControl(), false);
    window.OnHelp = [this] {
        if (Problem())
            Problem()->FireGraphHelp();
    };
    if (c) {
        // Parts tagged 1, the finished drawings, are copied into the window as its background.
        window.GraphControl()->CopyPartsByTag(c, {1});
        // Over the grapher, whole on the screen with its frame, its OK and Cancel in sight.
        if (QWidget* parent = c->parentWidget())
            window.FitOnScreen(parent->mapToGlobal(QPoint(0, 0)));
    }
    // The drawing goes on the window's own drawing manager, with the select tool current when
    // there is something to select.
    PlaceObjects(*window.DrawingManager(), DrawnObjects, -1);
    window.ShowButtons();
    if (!DrawnObjects.empty())
        window.DrawingManager()->SetCurrentTool(gtSelect);
    // The window counts as open, for this grapher and for the problem, until it is closed, also
    // when taking over the drawing fails.
    struct OpenScope {
        TTDXSDGrapher* grapher;
        bool open = false;
        explicit OpenScope(TTDXSDGrapher* g) : grapher(g) { mark(true); }
        ~OpenScope()
        {
            // After the explicit mark(false) below, open is false and this does nothing; the reset
            // only runs here when an exception ends the window early.
            if (!open)
                return;
            try {
                mark(false);
            } catch (...) {
                // the failure that ended the window is the one reported
            }
        }
        void mark(bool value)
        {
            open = value;
            grapher->WindowOpen = value;
            if (TTDXProblem* p = grapher->Problem()) {
                p->GraphWindowOpen = value;
                // Each change of the open state is passed to the problem through DoChange.
                p->DoChange();
            }
        }
    } scope(this);
    window.SetToolKeywords(ToolButtons.join(u','));
    if (OnDrawingWindowShow)
        OnDrawingWindowShow(window);
    // The dialog runs modally, and only Accepted takes over the drawing.
    const bool ok = ui::UiService::current().execDialog(window) == QDialog::Accepted;
    if (ok) {
        // Polylines are built first; then the window's objects replace DrawnObjects and are placed
        // on every control of the graph.
        BuildGraphPolylines();
        CollectDrawnObjects(*window.DrawingManager(), DrawnObjects);
        ShowObjectsOnControls(DrawnObjects);
        SetEmpty(DrawnObjects.empty());
    }
    // The window is marked closed before the inline tool is set.
    scope.mark(false);
    if (c && c->Manager())
        c->Manager()->SetCurrentTool(DrawnObjects.empty() ? gtNone : gtSelect);
    return ok;
}

void TTDXSDGrapher::OpenFromButton()
{
    if (!Finished)
        OpenDrawingWindow();
}

void TTDXSDGrapher::GraphEnterPressed()
{
    TTDXProblem* p = Problem();
    // Enter does nothing while a check runs. With every input answered it asks for a check;
    // otherwise it opens the drawing window.
    if (!p || p->CheckRunning)
        return;
    if (p->AllInputsAnswered())
        p->RequestCheckAnswer(this);
    else
        OpenDrawingWindow();
}

void TTDXSDGrapher::DrawingChanged()
{
    if (Problem() && Problem()->Printing)
        return;
    TTDXXYGraphControl* c = GetGrapherGraphControl();
    // Counts as empty when there is no control, no manager, or no student objects on the grapher's
    // own graph.
    SetEmpty(!c || !c->Manager() || c->Manager()->StudentObjectCount() == 0);
}

void TTDXSDGrapher::GraphInputChanged()
{
    if (TTDXProblem* p = Problem())
        p->InputChanged();
}

void TTDXSDGrapher::GetHelpText(TTDXControlInfo&, QString& text)
{
    text = GetHelpText();
}

QString TTDXSDGrapher::GetHelpText()
{
    // There is no help text while the drawing window is open. Otherwise the hint for a selected
    // object comes before the active tool's prompt, and with neither the enlarge hint stays.
    if (WindowOpen)
        return QString();
    QString text = QStringLiteral("To pop up your graph, click the Click to enlarge graph button.");
    if (TTDXXYGraphControl* c = GetGrapherGraphControl(); c && c->Manager()) {
        TGraphManager* m = c->Manager();
        if (m->GetSelectedObject())
            text = QStringLiteral("An object is selected.  Delete it or move it with keyboard arrow keys or by dragging.");
        else if (m->ToolNumber() > gtNone)
            text = m->GetPromptText();
    }
    return text;
}

} // namespace rir
