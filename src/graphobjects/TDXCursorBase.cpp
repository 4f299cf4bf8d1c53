/*
 * Works a point-cursor answer. TTDXCursorEdit is a read-only equation box that passes focus and
 * clicks to its linked graph and asks its cursor object to refit it when it resizes.
 * TTDXCursorObject reads and writes its expected points as XML and makes its boxes in
 * CreateControl. InitControl then creates a point cursor on the linked graph and takes that
 * graph's Enter and period keys, and FinishControl frees the cursor and shows an answer marker.
 * Cursors, markers and own boxes live in two slots, one for the screen and one for printing,
 * chosen by slot(), and a watcher clears the cursor and marker pointers when those components are
 * freed.
 */
#include "graphobjects/TDXCursorBase.h"

#include "equation/FormResponseHint.h"
#include "graph/KvGraphAxis.h"
#include "graph/KvGraphFrame.h"
#include "graph/KvGraphLabel.h"
#include "graph/TDXXYPointCursor.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "platform/ui/UiService.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace rir {

namespace {

// Line separator for the solution texts.
const QString CRLF = QStringLiteral("\r\n");

// Puts r in the low byte, g in the next byte and b in the third.
constexpr TColor RGB(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

} // namespace

// ---------------------------------------------------------------- TTDXCursorEdit

void TTDXCursorEdit::ShowText(const QString& text)
{
    // A text that SetText rejects with an Exception leaves the box empty; other exception types
    // pass through.
    try {
        SetText(text);
    } catch (const Exception&) {
        SetText(QString());
    }
}

void TTDXCursorEdit::SetBoxColor(const QColor& color)
{
    // Both Base and Window take the colour, and auto-fill makes the widget paint it.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    setAutoFillBackground(true);
}

void TTDXCursorEdit::focusInEvent(QFocusEvent* event)
{
    TTDXEqEditor::focusInEvent(event);
    // With a graph, focus moves on to the graph, so the arrow keys reach the cursor rather than
    // the box.
    if (Graph)
        Graph->setFocus(Qt::OtherFocusReason);
}

void TTDXCursorEdit::mousePressEvent(QMouseEvent* event)
{
    // With a graph, a click only focuses the graph and is accepted, so the editor never sees it.
    if (Graph) {
        Graph->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    TTDXEqEditor::mousePressEvent(event);
}

void TTDXCursorEdit::resizeEvent(QResizeEvent* event)
{
    TTDXEqEditor::resizeEvent(event);
    // m_fitting stops the resize caused by BoxResized from calling back into it; the rollback
    // resets it on return.
    if (!Cursor || m_fitting)
        return;
    // Formatting places the controls again, which may resize this one.
    const QScopedValueRollback guard(m_fitting, true);
    Cursor->BoxResized(this);
}

// ---------------------------------------------------------------- TTDXCursorObject

void TTDXCursorObject::Watcher::notification(Component* c, TOperation op)
{
    Component::notification(c, op);
    // Only removals matter: a freed cursor or marker is cleared from both slots, so no pointer to
    // it is kept.
    if (op != opRemove)
        return;
    for (int i = 0; i < 2; ++i) {
        if (m_o->m_cursor[i] == c)
            m_o->m_cursor[i] = nullptr;
        if (static_cast<Component*>(m_o->m_marker[i]) == c)
            m_o->m_marker[i] = nullptr;
    }
}

TTDXCursorObject::TTDXCursorObject(TTDXObjectHolder* owner) : TTDXInputObject(owner) {}

TTDXCursorObject::~TTDXCursorObject()
{
    // Key handlers are detached only from graphs still alive, since the QPointer is null for
    // graphs already deleted.
    for (const QPointer<TKvCustomGraph>& g : std::as_const(m_keyGraphs))
        if (g)
            g->DetachKeyDown(this);
    for (int i = 0; i < 2; ++i) {
        if (m_cursor[i])
            m_watcher.removeFreeNotification(m_cursor[i]);
        if (m_marker[i])
            m_watcher.removeFreeNotification(static_cast<Component*>(m_marker[i]));
    }
    if (m_hint)
        delete m_hint.data();
}

int TTDXCursorObject::slot() const
{
    const TTDXProblem* p = Problem();
    // Slot 1 holds the printed copy's cursor and marker and slot 0 holds the screen's, so the two
    // never share them.
    return p && p->Printing ? 1 : 0;
}

TTDXXYPointCursor* TTDXCursorObject::PointCursor() const { return m_cursor[slot()]; }
TKvGraphLabel* TTDXCursorObject::AnswerMarker() const { return m_marker[slot()]; }

QString TTDXCursorObject::FormatNumber(double v) const
{
    // Infinities become entity text. A blank Format falls back to "#", and without a problem
    // ExprProblem() does the formatting.
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("&inf;") : QStringLiteral("-&inf;");
    const QString format = Format.trimmed().isEmpty() ? QStringLiteral("#") : Format;
    if (TTDXProblem* p = Problem())
        return p->FormatNumber(format, v);
    return ExprProblem().FormatNumber(format, v);
}

bool TTDXCursorObject::SameValue(double a, double b)
{
    // The tolerance is the larger of an absolute 1e-8 and 1e-8 of the smaller value. For 1e9 and
    // 1e9+5 it is max(1e-8, 10), so the two count as the same. For negative values the relative
    // part is negative, so the absolute 1e-8 applies.
    return std::abs(a - b) <= std::max(1e-8, std::min(a, b) * 1e-8);
}

double TTDXCursorObject::ExpectedCoordinate(int index, QChar coordinate)
{
    TTDXPoint* p = Points.Items(index);
    TTDXExpression& e = coordinate == u'x' ? p->X : p->Y;
    // A failing evaluation is reported under the point's name, for example "point 1 x" for index
    // 0.
    return NamingFailure(PointMistakeName(index, coordinate), [&] { return e.EvaluateValue().toDouble(); });
}

QString TTDXCursorObject::PointText(int i, bool values)
{
    TTDXPoint* p = Points.Items(i);
    // Without values this gives the expression texts, for example "(a,2*b)"; with values each
    // coordinate is evaluated and formatted by FormatNumber.
    if (!values)
        return u'(' + p->X.Text() + u',' + p->Y.Text() + u')';
    return u'(' + FormatNumber(p->X.EvaluateValue().toDouble()) + u',' + FormatNumber(p->Y.EvaluateValue().toDouble())
        + u')';
}

void TTDXCursorObject::SetProblem(TTDXProblem* problem)
{
    TTDXInputObject::SetProblem(problem);
    Points.SetProblem(problem);
}

void TTDXCursorObject::ReadXML(const TDomElement& element)
{
    TTDXInputObject::ReadXML(element);
    GraphName = element.getAttribute(u"graph");
    Format = element.getAttribute(u"format");
    ClearMarkers = AttrToBool(element.getAttribute(u"clear"), false);
    Show = AttrToBool(element.getAttribute(u"show"), false);
    // Points are cleared and given the problem before any <points> child is read, so reading the
    // same object again starts afresh.
    Points.Clear();
    Points.SetProblem(Problem());
    for (const auto& child : element.children())
        if (child->isElement() && ascii::equal(child->name(), u"points"))
            Points.ReadXML(*child);
    // Each point's expression texts are checked, but only points missing x are logged as lacking a
    // coordinate.
    for (int i = 0; i < Points.Count(); ++i) {
        CheckExpressionText(PointMistakeName(i, u'x'), Points.Items(i)->X.Text());
        CheckExpressionText(PointMistakeName(i, u'y'), Points.Items(i)->Y.Text());
    }
    LogPointsWithout(u'x');
    // A cursor nothing can be graded against: the student's point is never correct.
    if (Points.Count() == 0)
        LogMistake(QStringLiteral("points"), QStringLiteral("none is given (no <pt> element); no answer is graded as correct"));
}

void TTDXCursorObject::LogPointsWithout(QChar coordinate)
{
    for (int i = 0; i < Points.Count(); ++i) {
        const TTDXPoint* p = Points.Items(i);
        if ((coordinate == u'x' ? p->X : p->Y).IsEmpty())
            LogMistake(PointMistakeName(i, coordinate), QStringLiteral("none is given (no %1 attribute); 0 is used").arg(coordinate));
    }
}

QString TTDXCursorObject::PointMistakeName(int index, QChar coordinate)
{
    return QStringLiteral("point %1 %2").arg(index + 1).arg(coordinate);
}

void TTDXCursorObject::WriteXML(TDomElement& element)
{
    TTDXInputObject::WriteXML(element);
    // Blank and false values are not written, and ReadXML reads their absence back as the same
    // defaults.
    if (!GraphName.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("graph"), GraphName);
    if (!Format.trimmed().isEmpty())
        element.setAttribute(QStringLiteral("format"), Format);
    if (ClearMarkers)
        element.setAttribute(QStringLiteral("clear"), QStringLiteral("1"));
    if (Show)
        element.setAttribute(QStringLiteral("show"), QStringLiteral("1"));
    if (Points.Count() > 0)
        Points.WriteXML(*element.appendElement(QStringLiteral("points")));
}

void TTDXCursorObject::Clear()
{
    TTDXInputObject::Clear();
    Points.Clear();
}

void TTDXCursorObject::forgetCursor()
{
    // The watcher stops watching before the pointers are dropped; the cursors and markers
    // themselves are not freed here.
    for (int i = 0; i < 2; ++i) {
        if (m_cursor[i])
            m_watcher.removeFreeNotification(m_cursor[i]);
        if (m_marker[i])
            m_watcher.removeFreeNotification(static_cast<Component*>(m_marker[i]));
        m_cursor[i] = nullptr;
        m_marker[i] = nullptr;
    }
}

void TTDXCursorObject::ResetAnswer()
{
    TTDXInputObject::ResetAnswer();
    // Everything tied to earlier controls is dropped: cursors, markers, own boxes, the list of
    // boxes and the hint pointer.
    forgetCursor();
    m_ownBox[0].clear();
    m_ownBox[1].clear();
    m_boxes.clear();
    m_hint.clear();
}

void TTDXCursorObject::GetSolutionTexts(QString& text)
{
    QStringList lines;
    // One line per point in expression form, then the base text if it gave any, joined with CRLF.
    for (int i = 0; i < Points.Count(); ++i)
        lines << PointText(i, false);
    QString base;
    TTDXInputObject::GetSolutionTexts(base);
    if (!base.isEmpty())
        lines << base;
    text = lines.join(CRLF);
}

void TTDXCursorObject::GetSolutionValues(QString& text)
{
    QStringList lines;
    // The same layout as GetSolutionTexts, but with evaluated values.
    for (int i = 0; i < Points.Count(); ++i)
        lines << PointText(i, true);
    QString base;
    TTDXInputObject::GetSolutionValues(base);
    if (!base.isEmpty())
        lines << base;
    text = lines.join(CRLF);
}

QWidget* TTDXCursorObject::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    TTDXProblem* problem = Problem();
    auto* box = new TTDXCursorEdit(this);
    // The label is made only to lend its equation font and is deleted at once.
    if (TTDXEqLabel* sample = NewPropertyEquationLabel(richView, problem, QString())) {
        box->SetEqFont(sample->EqFont());
        delete sample;
    }
    box->SetReadOnly(true);
    const bool authoring = AuthoringView();
    if (authoring) {
        box->SetBoxColor(color::toQColor(problem->AuthoringVarBackground));
        box->setEnabled(false);
    } else {
        box->SetBoxColor(Qt::white);
    }
    box->OutputBox = !propName.isEmpty();
    // An unnamed property is the cursor's own box; it gets grey text and is the only box that adds
    // the cursor's possible points.
    if (!box->OutputBox) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Text, QColor(165, 165, 165));
        box->setPalette(pal);
        if (problem)
            problem->AddPossiblePoints(GetPoints());
    }
    const bool visible = Show || box->OutputBox || authoring;
    // A 0 by 0 size hides an own box that is not shown; InitControl auto-sizes only visible boxes.
    box->resize(visible ? QSize(1, 1) : QSize(0, 0));
    if (authoring)
        box->ShowText(StartText());
    else
        box->ShowText(
            BoxText(ascii::equal(propName, u"output"), ascii::equal(propName, u"response") || propName.isEmpty()));
    m_boxes << box;
    // The message shows when an own box is made while this slot already holds a point cursor and a
    // linked control exists, and only outside printing.
    if (!box->OutputBox && LinkedControl() && PointCursor() && problem && !problem->Printing)
        ui::UiService::current().messageBox(TwoCursorsMessage(), QString(), ui::MessageType::Error, ui::MessageButtons::Ok);
    return box;
}

void TTDXCursorObject::InitControl(TCustomRichView* richView, QWidget* control, int& vShift)
{
    auto* box = qobject_cast<TTDXCursorEdit*>(control);
    if (!box) {
        TTDXInputObject::InitControl(richView, control, vShift);
        return;
    }
    TTDXProblem* problem = Problem();
    const bool printing = problem && problem->Printing;
    const bool authoring = AuthoringView();
    if (authoring) {
        // The own box of a cursor that is not shown to the student is set in italics.
        if (!box->OutputBox && !Show) {
            Font f = box->EqFont();
            f.setItalic(true);
            box->SetEqFont(f);
        }
    } else if (!box->OutputBox) {
        m_ownBox[slot()] = box;
        TKvCustomGraph* graph = LinkedControl();
        // A finished cursor on paper shows only its marker and finished text, while an unfinished
        // one with a graph gets a live cursor.
        if (Finished && printing) {
            box->Graph = graph;
            if (graph)
                ShowAnswerMarker(graph);
            ColourBoxAnswered(box);
            box->ShowText(FinishedText());
        } else if (!Finished && graph) {
            box->Graph = graph;
            graph->setEnabled(true);
            if (ClearMarkers) {
                // Old answer markers carry tag -1 (see ShowAnswerMarker) and are removed walking
                // from the end.
                for (int i = graph->LabelCount() - 1; i >= 0; --i) {
                    TKvGraphLabel* l = graph->GetLabel(i);
                    if (l && l->tag() == -1)
                        Component::free(l);
                }
            }
            const int s = slot();
            bool created = false;
            // A cursor is made once per slot and reused on later InitControl calls; gaining or
            // losing focus both notify the problem.
            if (!m_cursor[s]) {
                m_cursor[s] = TTDXXYPointCursor::Create(graph);
                m_watcher.freeNotification(m_cursor[s]);
                m_cursor[s]->OnFocusGained = [this](TKvGraphBlob&) {
                    if (TTDXProblem* p = Problem())
                        p->DoChange();
                };
                m_cursor[s]->OnFocusLost = m_cursor[s]->OnFocusGained;
                SetUpPointCursor(m_cursor[s]);
                created = true;
            }
            // AttachControl is told whether the cursor is new.
            AttachControl(graph, created);
            graph->SetSelectedBlob(m_cursor[s]);
            // The cursor takes the keys from the graph's manager while it lives.
            graph->AttachKeyDown(this, [this](TKvCustomGraph&, int& key, TKvShiftState) { GraphKeyDown(key); });
            // Each graph is kept once, so the destructor can detach the key handler from it.
            if (!m_keyGraphs.contains(graph))
                m_keyGraphs << graph;
            if (!printing)
                SetEmpty(false);
        }
    }
    // Visible boxes size themselves to their text and sit 1 - BorderWidth lower, the same shift
    // BoxResized sets.
    if (Show || box->OutputBox || authoring || box->width() > 0) {
        box->SetAutoSize(true);
        vShift = 1 - TTDXCursorEdit::BorderWidth;
    }
}

void TTDXCursorObject::PaintControl(TTDXControlInfo& info, QImage& bitmap)
{
    auto* box = qobject_cast<TTDXCursorEdit*>(info.Control.data());
    if (!box) {
        TTDXInputObject::PaintControl(info, bitmap);
        return;
    }
    // For painting, each colour group's Light takes its Dark and its Midlight takes its Mid. The
    // guard then puts back the box's own palette, or the default when it had none, even if
    // painting throws.
    const QPalette screen = box->palette();
    const bool ownPalette = box->testAttribute(Qt::WA_SetPalette);
    QPalette paper = screen;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        paper.setColor(group, QPalette::Light, screen.color(group, QPalette::Dark));
        paper.setColor(group, QPalette::Midlight, screen.color(group, QPalette::Mid));
    }
    box->setPalette(paper);
    const auto restore = qScopeGuard([&] { box->setPalette(ownPalette ? screen : QPalette()); });
    TTDXInputObject::PaintControl(info, bitmap);
}

bool TTDXCursorObject::AuthoringView() const
{
    const TTDXProblem* p = Problem();
    return p && p->AuthoringView;
}

void TTDXCursorObject::BoxResized(TTDXCursorEdit* box)
{
    // In authoring view the box keeps no least size and the text is not laid out again.
    if (AuthoringView())
        return;
    // The box's item in the rich view gets the same absolute vertical shift that InitControl uses,
    // and then the box is fitted.
    if (TCustomRichView* view = FindRichView(box)) {
        TCustomRVData& data = view->RVData();
        for (int i = 0; i < data.itemCount(); ++i) {
            auto* item = data.item(i)->asControl();
            if (item && item->control() == box) {
                item->vShift = 1 - TTDXCursorEdit::BorderWidth;
                item->vShiftAbs = true;
            }
        }
    }
    FitControl(box);
}

void TTDXCursorObject::GraphKeyDown(int& key)
{
    // Enter, Return and period are consumed by setting key to 0, so the graph does not act on
    // them; period does nothing more.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Period)
        return;
    const bool enter = key != Qt::Key_Period;
    key = 0;
    TTDXXYPointCursor* cursor = PointCursor();
    if (!enter || !cursor)
        return;
    // In mode 0, Enter moves to mode 1, which plots the point and deselects the cursor, so the box
    // is no longer empty. In mode 1, Enter asks for a check.
    if (cursor->Mode() == 0) {
        cursor->SetMode(1);
        if (TKvCustomGraph* g = cursor->Graph())
            g->SetSelectedBlob(nullptr);
        SetEmpty(false);
    } else if (cursor->Mode() == 1) {
        if (TTDXProblem* p = Problem())
            p->RequestCheckAnswer(this);
    }
}

void TTDXCursorObject::SelectPointCursor()
{
    if (TTDXXYPointCursor* c = PointCursor())
        if (TKvCustomGraph* g = c->Graph())
            g->SetSelectedBlob(c);
}

void TTDXCursorObject::ColourBoxAnswered(TTDXCursorEdit* box)
{
    if (!box)
        return;
    const TTDXProblem* p = Problem();
    // Without a problem, a fixed colour is used.
    box->SetBoxColor(color::toQColor(p ? p->AnsweredColor : TColor(0xF1E2D9)));
}

void TTDXCursorObject::UpdateBoxes(const QString& text)
{
    // Only the own box in the current slot is updated.
    if (TTDXCursorEdit* box = OwnBox())
        box->ShowText(text);
}

void TTDXCursorObject::ShowAnswerMarker(TKvCustomGraph* control)
{
    if (!control)
        return;
    const int s = slot();
    TKvGraphLabel*& marker = m_marker[s];
    // The marker is made once per slot with tag -1, which ClearMarkers looks for; only the screen
    // slot gets hover handlers.
    if (!marker) {
        marker = Component::create<TKvGraphLabel>(control);
        marker->setTag(-1);
        marker->SetSymbol(grCircle);
        marker->SetSymbolSize(4);
        marker->SetFillSymbol(true);
        marker->SetSymbolBackground(RGB(154, 176, 216));
        m_watcher.freeNotification(marker);
        if (s == 0) {
            control->OnLabelEnter = [this](TKvCustomGraph& g, TKvGraphLabel* label, bool&) {
                // The hint shows only over the screen marker of a finished, wrong answer, 10
                // pixels right of and below it, with the student's response as its text.
                if (label != m_marker[0] || !Finished || Correct)
                    return;
                if (!m_hint)
                    m_hint = new TfrmResponseHint(nullptr);
                m_hint->SetInterpretFunctions(false);
                Value v;
                GetResponse(v);
                m_hint->SetResponse(v.toText());
                const QPoint at = g.mapToGlobal(QPoint(label->XToPixel(label->LocationX()) + 10, label->YToPixel(label->LocationY()) + 10));
                m_hint->ShowAt(at);
            };
            control->OnLabelLeave = [this](TKvCustomGraph&, TKvGraphLabel*, bool&) {
                if (m_hint)
                    m_hint->hide();
            };
        }
    }
    // A correct answer is marked in black and any other answer in a second colour.
    marker->SetSymbolColor(Correct ? clBlack : RGB(191, 35, 36));
    double x = 0, y = 0;
    const MarkerPlace place = MarkerPosition(control, x, y);
    // Moved places the marker and Unknown hides it; any other place leaves the marker shown where
    // it was.
    if (place == MarkerPlace::Moved) {
        marker->SetLocationX(x);
        marker->SetLocationY(y);
    }
    marker->SetVisible(place != MarkerPlace::Unknown);
}

void TTDXCursorObject::FinishControl(TTDXControlInfo& info)
{
    TTDXInputObject::FinishControl(info);
    auto* box = qobject_cast<TTDXCursorEdit*>(info.Control.data());
    // Output boxes finish with the base class only.
    if (box && box->OutputBox)
        return;
    if (TKvCustomGraph* g = LinkedControl())
        ShowAnswerMarker(g);
    const int s = slot();
    // The live cursor is unwatched and its pointer cleared before it is freed.
    if (TTDXXYPointCursor* c = m_cursor[s]) {
        m_watcher.removeFreeNotification(c);
        m_cursor[s] = nullptr;
        Component::free(c);
    }
    DetachWindowEvents();
    // The finishing box, or else the own box, gets the answered colour.
    ColourBoxAnswered(box ? box : OwnBox());
}

QWidget* TTDXCursorObject::GetFocusControl(TTDXControlInfo&)
{
    TTDXXYPointCursor* c = PointCursor();
    return c ? c->Graph() : nullptr;
}

void TTDXCursorObject::GetHelpText(TTDXControlInfo&, QString& text)
{
    // Help always reads the screen cursor. With none, the text is cleared, and a mode other than 0
    // or 1 leaves the text as it came.
    TTDXXYPointCursor* c = m_cursor[0];
    if (!c) {
        text.clear();
        return;
    }
    if (c->Mode() == 0) {
        text = QStringLiteral("Use the arrow keys to move the graph cursor, then press enter to plot a point.");
    } else if (c->Mode() == 1) {
        if (!c->IsSelected())
            text = QStringLiteral("Click Check Answer, or click on the point to select it for moving or deleting.");
        else if (Problem() && Problem()->TestMode)
            text = QStringLiteral("Use the arrow keys to %1, then click Next Question or Previous Question.")
                       .arg(ArrowKeysAim());
        else
            text = QStringLiteral("Use the arrow keys to %1, then click Check Answer.").arg(ArrowKeysAim());
    }
}

} // namespace rir
