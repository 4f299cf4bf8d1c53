#include "equation/KvEqEditor.h"

#include "equation/KvEqObject.h"

#include "equation/KvEqABS.h"
#include "equation/KvEqBAR.h"
#include "equation/KvEqChar.h"
#include "equation/KvEqDivide.h"
#include "equation/KvEqIntegral.h"
#include "equation/KvEqObject.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqSqrt.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqSum.h"
#include "equation/KvEqSupSub.h"
#include "equation/KvEqSymbolTable.h"
#include "equation/KvEqSymbolW.h"
#include "equation/KvEqText.h"
#include "equation/KvEqUtils.h"
#include "equation/KvEqParser.h"
#include "platform/LogCaught.h"
#include "platform/canvas/PainterCanvas.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QPalette>
#include <QPointer>
#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace rir {

namespace {

// Every hosted control where its place stands now, the document's own position set first. A
// place's position is kept relative to its parent: a place after one that grew keeps its
// position in its row while the row moves, so each control is put in place from the whole
// equation's layout.
void placeHostedControls(TKvEqDocument& doc)
{
    if (doc.GetControlCount() == 0)
        return;
    // Measuring a place can add hosted controls: walk a copy.
    const std::vector<TKvEqNode*> nodes = doc.ControlNodes();
    for (TKvEqNode* node : nodes)
        if (auto* place = dynamic_cast<TKvEqObject*>(node))
            place->PlaceControl();
}

} // namespace

namespace {

// The characters that typing accepts: the printable ASCII ones and the euro, pound and yen
// signs.
bool IsTypeable(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= 32 && u <= 126) || u == 0x20AC || u == 0x00A3 || u == 0x00A5;
}

// The path from the document down to a node: the index of each node in its parent, outermost
// first.
std::vector<int> PathOf(TKvEqNode* node)
{
    std::vector<int> path;
    for (TKvEqNode* n = node; n && n->Parent(); n = n->Parent())
        path.push_back(n->Parent()->IndexOf(n));
    std::reverse(path.begin(), path.end());
    return path;
}

TKvEqNode* NodeAt(TKvEqList* root, const std::vector<int>& path)
{
    TKvEqNode* n = root;
    for (int i : path) {
        auto* list = n->AsList();
        if (!list || i < 0 || i >= list->GetCount())
            return nullptr;
        n = list->GetChild(i);
    }
    return n;
}

// The deepest nesting of structures among the children of a row between two caret stops:
// what a structure wrapped around that stretch takes inside it. Walked without recursion.
int StructureDepth(TKvEqRow* row, int from, int to)
{
    const int lo = std::min(from, to), hi = std::max(from, to);
    std::vector<std::pair<TKvEqNode*, int>> pending;
    for (int i = 0; i < row->GetCount(); ++i)
        if (row->CaretStop(i) < hi && row->CaretStop(i + 1) > lo)
            pending.emplace_back(row->GetChild(i), 0);
    int deepest = 0;
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        TKvEqList* list = node->AsList();
        if (!list)
            continue;
        if (dynamic_cast<TKvEqComposite*>(node))
            deepest = std::max(deepest, ++depth);
        for (TKvEqNode* child : list->Children())
            pending.emplace_back(child, depth);
    }
    return deepest;
}

TKvEqOwnedNodes NodesOf(TKvEqNodePtr node)
{
    TKvEqOwnedNodes nodes;
    nodes.push_back(std::move(node));
    return nodes;
}

// The widget that held the focus before the change being delivered now: a widget hears of its
// focus before the application announces the change, so this still names the old holder.
QPointer<QWidget>& FocusBefore()
{
    static QPointer<QWidget> before;
    static QPointer<QObject> trackedApp;
    if (qApp && trackedApp != qApp) {
        trackedApp = qApp;
        before = QApplication::focusWidget();
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { before = now; });
    }
    return before;
}

} // namespace

qsizetype NodeCount(TKvEqNode* root)
{
    qsizetype count = 0;
    std::vector<TKvEqNode*> pending{root};
    while (!pending.empty()) {
        TKvEqNode* node = pending.back();
        pending.pop_back();
        ++count;
        if (TKvEqList* list = node->AsList())
            for (TKvEqNode* child : list->Children())
                pending.push_back(child);
    }
    return count;
}

// ======================================================================== editor

namespace {

// An editor tells an assistive tool what Qt's own answer for its framed base would: a framed
// box, with the widget's name, tool tip, place and state. Answered at the editor's own class,
// the look-up does not ask every factory for each base class in turn, as Qt does for a class
// it does not know, at every editor shown.
QAccessibleInterface* editorAccessible(const QString&, QObject* object)
{
    if (auto* editor = object && object->isWidgetType() ? dynamic_cast<TKvEqEditor*>(object) : nullptr)
        return new QAccessibleWidget(editor, QAccessible::Border);
    return nullptr;
}

void answerEditorsAccessibility()
{
    static const bool installed = (QAccessible::installFactory(editorAccessible), true);
    (void)installed;
}

} // namespace

TKvEqEditor::TKvEqEditor(QWidget* parent) : TKvEqEditor(parent, Framing{}) {}

TKvEqEditor::TKvEqEditor(QWidget* parent, const Framing& frame)
    : QFrame(parent), HighlightColor(palette().color(QPalette::Highlight)), m_font(DefaultEqFont())
{
    // The width first, while there is no frame yet: the frame's margins are then set once.
    setLineWidth(frame.lineWidth);
    setFrameStyle(frame.style);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(frame.fillsBackground);
    resize(250, 250);
    m_document = std::make_unique<TKvEqDocument>();
    InitDocument(*m_document);
    m_caretRow = m_document.get();
    UpdateColorCoding();
    FocusBefore();
    answerEditorsAccessibility();
}

TKvEqEditor::~TKvEqEditor()
{
    FreeUndoSteps();
}

void TKvEqEditor::InitDocument(TKvEqDocument& doc)
{
    doc.Editable = true;
    doc.Container = this;
    doc.OnCreateControl = [this](TKvEqDocument*, const QString& name) { return HandleCreateControl(name); };
    doc.SetFont(m_font);
}

QWidget* TKvEqEditor::HandleCreateControl(const QString& name)
{
    if (!OnCreateEditor)
        return nullptr;
    TKvEqEditor* nested = OnCreateEditor(this, name);
    if (nested)
        nested->ParentEditor = this;
    return nested;
}

QString TKvEqEditor::Text() const
{
    return m_document->WriteText();
}

void TKvEqEditor::SetText(const QString& text)
{
    try {
        m_document->SetText(text);
    } catch (...) {
        // The document drops what it held on a parse error, so the caret cannot stay in one
        // of its rows.
        m_caretRow = m_document.get();
        m_caretIndex = m_anchorIndex = 0;
        AdjustSize();
        update();
        UpdateCaret();
        throw;
    }
    AdjustSize();
    m_caretRow = m_document.get();
    m_caretIndex = m_anchorIndex = 0;
    update();
    UpdateCaret();
}

void TKvEqEditor::SetReadOnly(bool on)
{
    if (on == m_readOnly)
        return;
    m_readOnly = on;
    UpdateColorCoding();
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
    if (on && hasFocus())
        clearFocus();
    UpdateCaret();
    update();
}

int TKvEqEditor::Descent() const
{
    return m_document->GetDescent() + Inset();
}

void TKvEqEditor::SetEqFont(const Font& font)
{
    m_font = font;
    m_document->SetFont(font);
    AdjustSize();
    UpdateCaret();
    update();
}

void TKvEqEditor::SetAutoSize(bool on)
{
    m_autoSize = on;
    AdjustSize();
}

void TKvEqEditor::UpdateColorCoding()
{
    m_document->SetColorCoding(isEnabled() && !m_readOnly);
}

void TKvEqEditor::Clear()
{
    m_caretRow = m_document.get();
    m_caretIndex = m_anchorIndex = 0;
    m_document->Clear();
    FreeUndoSteps();
    AdjustSize();
    CollapseSelection();
    // An emptied box of the size it had (an empty box is as wide as a short answer) is not
    // repainted by a resize: it shows that it is empty now.
    update();
    UndoChanged();
    Changed();
}

void TKvEqEditor::Changed()
{
    if (OnChanged)
        OnChanged(this);
}

void TKvEqEditor::UndoChanged()
{
    if (OnUndoChanged)
        OnUndoChanged(this);
}

bool TKvEqEditor::RoomFor(int count, qsizetype newNodes, bool structure, int wrapped) const
{
    TKvEqRow* row = m_caretRow;
    // Typing into an input slot of a row goes into that row.
    if (row->GetCount() == 0)
        if (auto* parent = dynamic_cast<TKvEqRow*>(row->Parent()))
            row = parent;
    bool room = row->GetCaretLength() + count <= kMaxRowLength && EquationNodes() + newNodes <= kMaxNodes;
    if (room && structure) {
        int depth = 0;
        for (TKvEqNode* n = m_caretRow; n; n = n->Parent())
            if (dynamic_cast<TKvEqComposite*>(n))
                ++depth;
        room = depth + 1 + wrapped < TKvEqParser::kMaxNesting;
    }
    if (!room)
        QApplication::beep();
    return room;
}

qsizetype TKvEqEditor::EquationNodes() const
{
    // Counted again only when the equation may have changed: any change below the document
    // takes its measure, and measuring it again gives it a new stamp.
    TKvEqDocument* doc = m_document.get();
    const bool same = m_counted.document == doc && doc->HasMetrics() && doc->PaintStamp() == m_counted.stamp;
    if (!same)
        m_counted = {doc, doc->HasMetrics() ? doc->PaintStamp() : 0, NodeCount(doc) - 1};
    return m_counted.nodes;
}

// ---- undo ----

std::unique_ptr<TKvEqUndo> TKvEqEditor::TakeUndoStep(bool typing)
{
    auto step = std::make_unique<TKvEqUndo>();
    step->CaretIndex = m_caretIndex;
    step->AnchorIndex = m_anchorIndex;
    step->Typing = typing;
    step->RowPath = PathOf(m_caretRow);

    std::vector<KeptCopy> now;
    now.reserve(std::size_t(m_document->GetCount()));
    for (TKvEqNode* child : m_document->Children())
        now.push_back({child, child->HasMetrics() ? child->PaintStamp() : 0, nullptr});
    // An edit changes a stretch of the children: those before and after it keep their copies.
    auto same = [](const KeptCopy& kept, const KeptCopy& child) {
        return kept.node == child.node && kept.stamp != 0 && kept.stamp == child.stamp;
    };
    const std::size_t n = std::min(now.size(), m_keptCopies.size());
    std::size_t front = 0, back = 0;
    while (front < n && same(m_keptCopies[front], now[front])) {
        now[front].copy = m_keptCopies[front].copy;
        now[front].nodes = m_keptCopies[front].nodes;
        ++front;
    }
    while (back < n - front && same(m_keptCopies[m_keptCopies.size() - 1 - back], now[now.size() - 1 - back])) {
        now[now.size() - 1 - back].copy = m_keptCopies[m_keptCopies.size() - 1 - back].copy;
        now[now.size() - 1 - back].nodes = m_keptCopies[m_keptCopies.size() - 1 - back].nodes;
        ++back;
    }
    step->Children.reserve(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!now[i].copy) {
            now[i].copy = m_document->GetChild(int(i))->Clone();
            now[i].nodes = NodeCount(now[i].copy.get());
        }
        step->Children.push_back(now[i].copy);
        step->Nodes += now[i].nodes;
    }
    m_keptCopies = std::move(now);
    return step;
}

void TKvEqEditor::KeepUndoStep(std::unique_ptr<TKvEqUndo> step)
{
    m_undoNodes += step->Nodes;
    m_undoSteps.push_back(std::move(step));
    std::size_t drop = 0;
    while (m_undoNodes > kMaxUndoNodes && drop + 1 < m_undoSteps.size())
        m_undoNodes -= m_undoSteps[drop++]->Nodes;
    m_undoSteps.erase(m_undoSteps.begin(), m_undoSteps.begin() + std::ptrdiff_t(drop));
}

void TKvEqEditor::PushUndo()
{
    KeepUndoStep(TakeUndoStep(false));
    UndoChanged();
}

void TKvEqEditor::PushTypingUndo()
{
    if (!m_undoSteps.empty() && m_undoSteps.back()->Typing)
        return;
    KeepUndoStep(TakeUndoStep(true));
    UndoChanged();
}

void TKvEqEditor::EndTypingUndo()
{
    if (!m_undoSteps.empty())
        m_undoSteps.back()->Typing = false;
}

void TKvEqEditor::Undo()
{
    if (m_undoSteps.empty())
        return;
    std::unique_ptr<TKvEqUndo> step = std::move(m_undoSteps.back());
    m_undoSteps.pop_back();
    m_undoNodes -= step->Nodes;
    auto document = std::make_unique<TKvEqDocument>();
    for (const auto& child : step->Children)
        document->Add(child->Clone());
    // The restored nodes were not read from the document's empty text.
    if (document->GetCount() > 0)
        document->ForgetText();
    TKvEqNode* at = NodeAt(document.get(), step->RowPath);
    TKvEqRow* row = at ? at->AsRow() : nullptr;
    // Undo changes the equation, never the editor's configuration.
    document->CopySettingsFrom(*m_document);
    document->SetFont(m_font);
    m_document = std::move(document);
    m_caretRow = row ? row : m_document.get();
    m_caretIndex = step->CaretIndex;
    m_anchorIndex = step->AnchorIndex;
    SettleCaret();
    AdjustSize();
    UpdateCaret();
    UndoChanged();
    Changed();
    update();
}

void TKvEqEditor::FreeUndoSteps()
{
    m_undoSteps.clear();
    m_undoNodes = 0;
}

// ---- caret and selection ----

void TKvEqEditor::PlaceDocument() const
{
    m_document->SetPosition(Inset(), Inset());
}

void TKvEqEditor::SettleCaret()
{
    while (m_caretRow->GetCount() > 0) {
        auto* parent = dynamic_cast<TKvEqRow*>(m_caretRow->Parent());
        if (!parent)
            break;
        // The stop of the row in its parent, counted without measuring the parent (which would
        // merge the row away now).
        int stop = 0;
        const int index = parent->IndexOf(m_caretRow);
        for (int k = 0; k < index; ++k)
            stop += parent->GetChild(k)->GetCaretLength();
        m_caretIndex += stop;
        m_anchorIndex += stop;
        m_caretRow = parent;
    }
}

void TKvEqEditor::CollapseSelection()
{
    const bool had = HasSelection();
    m_anchorIndex = m_caretIndex;
    if (had)
        update();
    UpdateCaret();
}

void TKvEqEditor::UpdateCaret()
{
    StateChanged();
    const QRect before = m_caretRect;
    m_caretRect = QRect();
    if (hasFocus() && isEnabled() && !m_readOnly && !HasSelection() && m_caretRow) {
        PlaceDocument();
        const QRect r = m_caretRow->GetCaretRect(m_caretIndex);
        m_caretRect = QRect(std::max(r.left(), 0), std::max(r.top(), 0), 1, r.height());
    }
    if (before != m_caretRect) {
        // A caret that moved shows at once and blinks from there.
        if (m_caretRect.isEmpty())
            m_blink.Stop();
        else
            m_blink.Restart();
        update();
    }
}

void TKvEqEditor::AdjustSize()
{
    StateChanged();
    // The equation is measured once; the layout around the editor (an answer field's text)
    // is told only when the size changed, which most keys in a fraction, a root or a matrix
    // leave as it was.
    const QSize hint = sizeHint();
    if (hint != m_announcedHint) {
        m_announcedHint = hint;
        updateGeometry();
    }
    if (m_autoSize && size() != hint)
        resize(hint);
    // A hosted control after a place that changed size moves now, at the key that changed it.
    if (m_document->GetControlCount() > 0) {
        PlaceDocument();
        placeHostedControls(*m_document);
    }
}

QSize TKvEqEditor::sizeHint() const
{
    const int inset = Inset();
    // The document's width leaves out the row margin left of its content.
    return QSize(m_document->DrawnWidth() + 2 * inset, m_document->GetHeight() + 2 * inset);
}

// ---- keys ----

bool TKvEqEditor::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab move between input slots, never out of the control.
    return false;
}

bool TKvEqEditor::HandleCtrlKey(int key, bool run)
{
    const char* symbol = nullptr;
    switch (key) {
    case Qt::Key_A: symbol = "alpha"; break;
    case Qt::Key_B: symbol = "beta"; break;
    case Qt::Key_G: symbol = "gamma"; break;
    case Qt::Key_O: symbol = "theta"; break;
    case Qt::Key_P: symbol = "pi"; break;
    case Qt::Key_N: symbol = "cap"; break;
    case Qt::Key_U: symbol = "cup"; break;
    case Qt::Key_6: symbol = "or"; break;
    case Qt::Key_I: symbol = "inf"; break;
    case Qt::Key_4:
        if (run)
            TypeChar(CurrencyChar(m_document->CurrencyType));
        return true;
    case Qt::Key_Z:
        if (run)
            Undo();
        return true;
    case Qt::Key_M:
    case Qt::Key_R:
    case Qt::Key_Control:
        return true; // consumed, so that the host never acts on them
    default:
        return false;
    }
    if (run) {
        int index = 0;
        if (SymbolByName(QString::fromLatin1(symbol), index))
            InsertSymbol(index);
    }
    return true;
}

bool TKvEqEditor::event(QEvent* e)
{
    // The student's keys and clicks in an answer box reach the problem from here (an answer's
    // change, Enter's check): what they start ends here.
    return deliverGuarded(*this, *e, [&] {
        if (e->type() == QEvent::ShortcutOverride) {
            // The Ctrl table wins over the host's shortcuts; the action runs once, on the key press.
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->modifiers() & Qt::ControlModifier) && HandleCtrlKey(k->key(), false)) {
                e->accept();
                return true;
            }
        }
        return QFrame::event(e);
    });
}

void TKvEqEditor::keyPressEvent(QKeyEvent* e)
{
    if (m_readOnly) {
        e->ignore();
        return;
    }
    if (KeyDown(e)) {
        e->accept();
        return;
    }
    const QString text = e->text();
    if (text.size() == 1 && !(e->modifiers() & Qt::ControlModifier)) {
        KeyPress(text[0]);
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool TKvEqEditor::KeyDown(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    m_ctrlHeld = mods & Qt::ControlModifier;
    const int key = e->key();
    if (key == Qt::Key_Delete || (key == Qt::Key_Backspace && m_caretIndex >= 0)) {
        PushUndo();
        DeleteAtCaret(key == Qt::Key_Backspace);
        return true;
    }
    TKvEqCaretKind kind = ckNone;
    switch (key) {
    case Qt::Key_Left: kind = ckLeft; break;
    case Qt::Key_Right: kind = ckRight; break;
    case Qt::Key_Up: kind = ckUp; break;
    case Qt::Key_Down: kind = ckDown; break;
    case Qt::Key_Home: kind = ckHome; break;
    case Qt::Key_End: kind = ckEnd; break;
    case Qt::Key_Tab: kind = shift ? ckPrevSlot : ckNextSlot; break;
    case Qt::Key_Backtab: kind = ckPrevSlot; break;
    default: break;
    }
    if (shift && kind == ckUp) {
        InsertSuperscript();
        return true;
    }
    if (shift && kind == ckDown) {
        InsertSubscript();
        return true;
    }
    if (kind != ckNone) {
        HandleCaretKey(kind, shift);
        return true;
    }
    if (m_ctrlHeld)
        return HandleCtrlKey(key, true);
    return false;
}

void TKvEqEditor::HandleCaretKey(TKvEqCaretKind kind, bool shift)
{
    const bool hadSelection = HasSelection();
    TKvEqCaretEvent event(kind, m_caretIndex, m_anchorIndex, m_caretRow);
    event.Select = shift && kind != ckNextSlot && kind != ckPrevSlot;
    m_caretRow->HandleCaretEvent(event);
    if (!event.Row)
        return;
    const bool rowChanged = event.Row != m_caretRow;
    m_anchorIndex = event.Select ? event.Anchor : event.Caret;
    m_caretRow = event.Row;
    m_caretIndex = event.Caret;
    SettleCaret();
    if (rowChanged)
        EndTypingUndo();
    if (HasSelection() || hadSelection != HasSelection())
        update();
    UpdateCaret();
}

void TKvEqEditor::TypeChar(QChar ch)
{
    KeyPress(ch);
}

void TKvEqEditor::KeyPress(QChar ch)
{
    if (ch == u'^') {
        InsertSuperscript();
        return;
    }
    if (ch == u'_') {
        InsertSubscript();
        return;
    }
    if (!IsTypeable(ch) || (!HasSelection() && !RoomFor(1, 1, false)))
        return;
    if (IsTextRunChar(ch))
        PushTypingUndo();
    else
        PushUndo();
    if (HasSelection())
        DeleteAtCaret(false);
    TKvEqCharEvent event(ch, m_caretIndex, m_caretRow);
    m_caretRow->TypeChar(event);
    if (!event.Row)
        return;
    m_caretRow = event.Row;
    m_caretIndex = m_anchorIndex = event.Caret;
    SettleCaret();
    AdjustSize();
    CollapseSelection();
    Changed();
}

void TKvEqEditor::DeleteAtCaret(bool backward)
{
    const bool hadSelection = HasSelection();
    if (m_caretIndex >= 0) {
        if (!hadSelection && backward)
            m_caretIndex = m_anchorIndex = m_caretIndex - 1;
        TKvEqCaretEvent event(ckNone, m_caretIndex, m_anchorIndex, m_caretRow);
        m_caretRow->DeleteRange(event);
        if (event.Row && event.Select) {
            // The row selected a structure or a slot instead of deleting it.
            m_caretRow = event.Row;
            m_anchorIndex = std::max(event.Anchor, 0);
            m_caretIndex = std::max(event.Caret, 0);
            SettleCaret();
            AdjustSize();
            update();
            UpdateCaret();
        } else {
            if (event.Row)
                m_caretRow = event.Row;
            m_caretIndex = m_anchorIndex = std::max(hadSelection ? event.Anchor : event.Caret, 0);
            SettleCaret();
            AdjustSize();
            CollapseSelection();
        }
    }
    update();
    Changed();
}

// ---- mouse and focus ----

void TKvEqEditor::mousePressEvent(QMouseEvent* e)
{
    QFrame::mousePressEvent(e);
    // Taken here: a nested editor's click must not go on to the editor around it.
    e->accept();
    if (m_readOnly || e->button() != Qt::LeftButton)
        return;
    PlaceDocument();
    const QPoint p = e->position().toPoint();
    if (auto* row = dynamic_cast<TKvEqRow*>(m_document->HitTest(p.x(), p.y()))) {
        const bool rowChanged = row != m_caretRow;
        m_caretRow = row;
        m_caretIndex = m_anchorIndex = row->CaretIndexAt(p.x(), p.y());
        SettleCaret();
        if (rowChanged)
            EndTypingUndo();
    }
    update();
    if (hasFocus())
        CollapseSelection();
    else
        setFocus(Qt::MouseFocusReason);
}

void TKvEqEditor::mouseMoveEvent(QMouseEvent* e)
{
    QFrame::mouseMoveEvent(e);
    if (m_readOnly || !(e->buttons() & Qt::LeftButton))
        return;
    PlaceDocument();
    const QPoint p = e->position().toPoint();
    // Dragging selects within the caret row only.
    if (m_document->HitTest(p.x(), p.y()) != m_caretRow)
        return;
    const int index = m_caretRow->CaretIndexAt(p.x(), p.y());
    if (index != m_caretIndex) {
        m_caretIndex = index;
        update();
    }
    UpdateCaret();
}

void TKvEqEditor::focusInEvent(QFocusEvent* e)
{
    if (m_readOnly) {
        // A read-only editor cannot take the focus, not even from code: it goes back to where
        // it was (or nowhere).
        QPointer<QWidget> back = FocusBefore();
        clearFocus();
        if (back && back != this && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
        return;
    }
    QFrame::focusInEvent(e);
    UpdateCaret();
    update();
}

void TKvEqEditor::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    m_caretRect = QRect();
    m_blink.Stop();
    update();
}

void TKvEqEditor::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        UpdateColorCoding();
        CollapseSelection();
    }
}

void TKvEqEditor::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    if (ParentEditor) {
        // A nested editor sits on the parent equation's baseline, and the parent grows and
        // shrinks with it.
        TKvEqDocument* parentDoc = ParentEditor->EqDocument();
        parentDoc->SetControlBaseline(this, -Descent());
        if (TKvEqObject* node = parentDoc->FindControlNode(this))
            node->ControlResized();
        ParentEditor->AdjustSize();
        ParentEditor->UpdateCaret();
        ParentEditor->update();
    }
}

// ---- painting ----

namespace {

// The solid colour the widget's background is filled with, or 0 when it is not one opaque
// colour (a picture drawn over it must then stay clear).
QRgb SolidBackground(const QWidget& w)
{
    if (!w.autoFillBackground() || w.testAttribute(Qt::WA_StyledBackground))
        return 0;
    const QBrush& brush = w.palette().brush(w.backgroundRole());
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
        return 0;
    return brush.color().rgba();
}

// The four strips of the widget round its contents, where the frame lies.
std::array<QRect, 4> StripsRound(const QRect& contents, int w, int h)
{
    const QRect& c = contents;
    return {QRect(0, 0, w, c.top()), QRect(0, c.bottom() + 1, w, h - c.bottom() - 1),
        QRect(0, c.top(), c.left(), c.height()), QRect(c.right() + 1, c.top(), w - c.right() - 1, c.height())};
}

} // namespace

void TKvEqEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // On one solid colour the editor paints every pixel itself: the picture of the equation
    // is filled with it and covers the contents, and the strips round them are filled here
    // before the frame is drawn on them; Qt need not fill the whole widget first. The widget
    // says so from one paint on for the next.
    const bool ownBackground = testAttribute(Qt::WA_OpaquePaintEvent);
    const bool solid = SolidBackground(*this) != 0;
    if (ownBackground) {
        const QBrush& brush = palette().brush(backgroundRole());
        if (solid && TakesPixelsAsTheyAre(painter)) {
            for (const QRect& strip : StripsRound(contentsRect(), width(), height()))
                if (!strip.isEmpty())
                    painter.fillRect(strip, brush);
        } else if (autoFillBackground()) {
            // As Qt fills a background: its pixels as they are, clear ones too.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), brush);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
    if (solid != ownBackground) {
        setAttribute(Qt::WA_OpaquePaintEvent, solid);
        // A background that stopped being one colour is Qt's to fill again, from the next paint.
        if (!solid)
            update();
    }
    PaintFrame(painter);
    PainterCanvas canvas(painter);
    PaintEquation(canvas);
}

void TKvEqEditor::PaintFrame(QPainter& painter)
{
    if (frameStyle() == QFrame::NoFrame)
        return;
    if (!TakesPixelsAsTheyAre(painter)) {
        drawFrame(&painter);
        return;
    }
    // The style draws the frame from the same state, palette and geometry as on the widget.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const FrameLook look{size(), frameRect(), frameStyle(), lineWidth(), midLineWidth(), int(option.state),
        int(option.palette.currentColorGroup()), option.palette.cacheKey(), style()};
    if (!(look == m_frameLook)) {
        // A new look (an answer box that grows at every key changes its size at every paint)
        // is drawn straight onto the widget; its picture is made once a second paint shows
        // the same look.
        m_frameLook = look;
        m_framePicture = QImage();
        drawFrame(&painter);
        return;
    }
    if (m_framePicture.isNull()) {
        m_framePicture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_framePicture.fill(Qt::transparent);
        QPainter p(&m_framePicture);
        drawFrame(&p);
    }
    // The frame lies outside the contents: only the four strips round them are drawn.
    for (const QRect& strip : StripsRound(contentsRect(), width(), height()))
        if (!strip.isEmpty())
            painter.drawImage(strip.topLeft(), m_framePicture, strip);
}

void TKvEqEditor::PaintEquation(Canvas& canvas)
{
    const int inset = Inset();
    canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
    Pen pen = canvas.pen();
    pen.setColor(m_font.color());
    canvas.setPen(pen);
    PlaceDocument();
    placeHostedControls(*m_document);
    if (!DrawPicture(canvas)) {
        CanvasOriginShift shift(canvas, inset, inset);
        m_document->Draw(canvas);
    }
    auto* painter = dynamic_cast<PainterCanvas*>(&canvas);
    if (!painter)
        return;
    QPainter& p = painter->painter();
    if (HasSelection() && hasFocus() && isEnabled() && !m_readOnly) {
        // The highlight merged with the inverted picture, as a classic selection shows.
        QRect r = m_caretRow->GetRangeRect(m_caretIndex, m_anchorIndex);
        r.adjust(0, 0, 1, 1);
        p.save();
        p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
        p.fillRect(r, HighlightColor);
        p.restore();
    }
    if (CaretShown())
        p.fillRect(m_caretRect, m_font.color());
}

bool TKvEqEditor::DrawPicture(Canvas& canvas)
{
    auto* painterCanvas = dynamic_cast<PainterCanvas*>(&canvas);
    if (!painterCanvas)
        return false;
    QPainter& p = painterCanvas->painter();
    // Pixels only where the target has pixels of the same size.
    if (!TakesPixelsAsTheyAre(p))
        return false;
    UpdatePicture();
    // The contents only: the frame round them is drawn on its own. An opaque picture is
    // copied as it is, without blending: the columns before the gap, then those after it.
    const QRect c = contentsRect().intersected(QRect(0, 0, m_drawnWidth, m_picture.height()));
    const int split = std::clamp(m_gapAt, c.left(), c.right() + 1);
    if (split > c.left())
        p.drawImage(canvas.origin() + c.topLeft(), m_picture, QRect(c.left(), c.top(), split - c.left(), c.height()));
    if (split <= c.right())
        p.drawImage(canvas.origin() + QPoint(split, c.top()), m_picture,
            QRect(split + m_gap, c.top(), c.right() + 1 - split, c.height()));
    return true;
}

namespace {

// Copies the columns [srcX, srcX + w) of every line of one picture to column dstX of another,
// or of the same one.
void CopyColumns(const QImage& src, int srcX, QImage& dst, int dstX, int w)
{
    if (w <= 0)
        return;
    const int h = std::min(src.height(), dst.height());
    const std::size_t bytes = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memmove(dst.scanLine(y) + std::size_t(dstX) * 4, src.constScanLine(y) + std::size_t(srcX) * 4, bytes);
}

} // namespace

void TKvEqEditor::UpdatePicture()
{
    const QSize size = this->size();
    const int width = size.width(), height = size.height();
    const int inset = Inset();
    m_document->EnsureLayout();
    DrawnLook look;
    look.document = m_document.get();
    look.height = height;
    look.inset = inset;
    look.color = m_font.color().rgba();
    look.colorCoding = m_document->ColorCoding();
    look.numberColor = m_document->NumberCOlor.rgba();
    look.varColor = m_document->VarCOlor.rgba();
    look.unmatchedColor = m_document->UnMatchedParenColor.rgba();
    look.boxPen = m_document->EmptyBoxPen();
    look.boxBrush = m_document->EmptyBoxBrush();
    look.background = SolidBackground(*this);
    // On a solid background the picture is filled with it and copied without blending.
    const QImage::Format format = look.background ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QColor clear = look.background ? QColor::fromRgba(look.background) : QColor(Qt::transparent);

    std::vector<DrawnChild> now;
    now.reserve(std::size_t(m_document->GetCount()));
    for (TKvEqNode* child : m_document->Children())
        now.push_back({child, QRect(inset + child->Left(), inset + child->Top(), child->GetWidth(), child->GetHeight()),
            child->PaintStamp()});

    // Ink may stray a little outside a child's box (italic overhangs): a band drawn again
    // reaches that far into the children kept on both sides, which are drawn there too.
    const int slack = std::max(4, m_document->GetEmWidth() / 3);
    // The band [from, to) is drawn again; the old picture's columns from moveFrom on become
    // the columns from `to` on (the children after the change, shifted by the change's width).
    const int oldWidth = m_drawnWidth;
    int from = 0, to = width, moveFrom = 0, moveWidth = 0;
    const bool reuse = !m_picture.isNull() && look == m_drawnLook && m_picture.height() == height;
    if (reuse) {
        const std::size_t n = std::min(m_drawn.size(), now.size());
        std::size_t k = 0;
        while (k < n && m_drawn[k] == now[k])
            ++k;
        if (k == m_drawn.size() && k == now.size() && oldWidth == width)
            return; // nothing changed
        // Columns past the old picture's width were never drawn (a wider editor shows more).
        from = k > 0 ? std::clamp(now[k - 1].box.right() + 1 - slack, 0, std::min(width, oldWidth)) : 0;
        std::size_t s = 0;
        const int dx = n > k ? now.back().box.left() - m_drawn.back().box.left() : 0;
        auto moved = [dx](const DrawnChild& a, const DrawnChild& b) {
            return a.node == b.node && a.stamp == b.stamp && a.box.translated(dx, 0) == b.box;
        };
        while (s < n - k && moved(m_drawn[m_drawn.size() - 1 - s], now[now.size() - 1 - s]))
            ++s;
        if (s > 0) {
            const int start = m_drawn[m_drawn.size() - s].box.left() + slack;
            if (start >= 0 && start + dx >= from && start + dx < width && start < oldWidth) {
                moveFrom = start;
                to = start + dx;
                moveWidth = std::min(oldWidth - moveFrom, width - to);
            }
        }
    }
    // Unused columns the picture keeps for edits that add width: a quarter of the editor's
    // width, at least some characters' worth.
    const int spare = std::max(64, width / 4);
    int gapAt = width, gap = spare;
    if (!reuse || (from == 0 && moveWidth == 0)) {
        m_picture = QImage(width + spare, height, format);
        from = 0;
        to = width;
        moveWidth = 0;
    } else {
        // The kept columns [0, from) come to lie in place and the moved ones after the gap:
        // the gap moves into the columns drawn again, or next to them.
        if (m_gapAt < from) {
            CopyColumns(m_picture, m_gapAt + m_gap, m_picture, m_gapAt, from - m_gapAt);
            m_gapAt = from;
        } else if (moveWidth > 0 && m_gapAt > moveFrom) {
            const int end = std::min(m_gapAt, moveFrom + moveWidth);
            CopyColumns(m_picture, moveFrom, m_picture, moveFrom + m_gap, end - moveFrom);
            m_gapAt = moveFrom;
        }
        // The moved columns stay where they lie; the gap takes up the change of width.
        if (moveWidth > 0) {
            gapAt = to;
            gap = m_gap + moveFrom - to;
        } else {
            gapAt = width;
            gap = m_picture.width() - width;
        }
        if (gap < 0 || width + gap > m_picture.width() || gap > 2 * spare) {
            // No room left, or far more than the editor needs since it shrank: a picture of
            // the editor's width and the spare columns.
            QImage next(width + spare, height, format);
            CopyColumns(m_picture, 0, next, 0, from);
            gap = next.width() - width;
            CopyColumns(m_picture, moveFrom + m_gap, next, to + gap, moveWidth);
            m_picture = std::move(next);
        }
    }
    m_gapAt = gapAt;
    m_gap = gap;
    m_drawnWidth = width;
    m_drawn = std::move(now);
    m_drawnLook = look;

    // Clear and draw the band, and what the move left uncovered at the right (after the gap).
    const int tail = to + moveWidth;
    QPainter p(&m_picture);
    PainterCanvas canvas(p);
    canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
    Pen pen = canvas.pen();
    pen.setColor(m_font.color());
    canvas.setPen(pen);
    for (const auto& [x0, x1, offset] : {std::tuple(from, to, 0), std::tuple(tail, width, gap)}) {
        if (x1 <= x0)
            continue;
        const QRect band(x0 + offset, 0, x1 - x0, height);
        p.setClipRect(band);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(band, clear);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        CanvasOriginShift shift(canvas, inset + offset, inset);
        m_document->DrawPart(canvas, QRect(x0 - inset, -inset, x1 - x0, height), slack);
    }
}

// ======================================================================== insert commands

bool TKvEqEditor::CaretRowAccepts(const std::type_info& nodeClass) const
{
    TKvEqList* parent = m_caretRow->Parent();
    return !(m_caretRow->GetCount() == 0 && parent && typeid(*parent) == nodeClass);
}

void TKvEqEditor::InsertStructureAt(TKvEqOwnedNodes nodes, int focusIndex)
{
    if (focusIndex < 0 || std::size_t(focusIndex) >= nodes.size() || !nodes[std::size_t(focusIndex)])
        return;
    // A structure wrapped around the selection holds the selection's structures too.
    const TKvEqNode* focusNode = nodes[std::size_t(focusIndex)].get();
    const bool wraps = HasSelection() && dynamic_cast<const TKvEqComposite*>(focusNode);
    qsizetype newNodes = 0;
    for (const auto& node : nodes)
        newNodes += node ? NodeCount(node.get()) : 0;
    if (!RoomFor(int(nodes.size()), newNodes, true, wraps ? StructureDepth(m_caretRow, m_caretIndex, m_anchorIndex) : 0))
        return;
    PushUndo();
    // An input slot inside a row gives way to what is inserted in it. Only a slot that stands
    // in a row does: the root and the argument rows of structures are rows with a margin too,
    // and must never be unlinked and freed.
    if (m_caretRow->GetCount() == 0)
        if (auto* parent = dynamic_cast<TKvEqRow*>(m_caretRow->Parent())) {
            TKvEqRow* slot = m_caretRow;
            const int index = parent->IndexOf(slot);
            m_caretRow = parent;
            m_caretIndex = m_anchorIndex = parent->CaretStop(index);
            auto* first = dynamic_cast<TKvEqRow*>(nodes.front().get());
            if (!(first && first->HasMargin()))
                parent->Remove(slot);
        }
    TKvEqNode* focus = nodes[std::size_t(focusIndex)].get();
    TKvEqNode* enter = focus;
    if (HasSelection())
        enter = m_caretRow->WrapRange(std::move(nodes), focusIndex, m_caretIndex, m_anchorIndex);
    else
        m_caretRow->InsertNodes(std::move(nodes), m_caretIndex);
    if (enter) {
        TKvEqRow* row = m_caretRow;
        int index = m_caretIndex;
        enter->GetEnterPosition(row, index);
        m_caretRow = row;
        m_caretIndex = m_anchorIndex = index;
        SettleCaret();
    }
    AdjustSize();
    CollapseSelection();
    update();
    Changed();
}

void TKvEqEditor::InsertSqrt()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqSqrt>(false)), 0);
}

void TKvEqEditor::InsertRoot()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqSqrt>(true)), 0);
}

void TKvEqEditor::InsertFraction()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqDivide>()), 0);
}

void TKvEqEditor::InsertMixedNumber()
{
    TKvEqOwnedNodes nodes;
    const int at = std::min(m_caretIndex, m_anchorIndex);
    if (at > 0 && dynamic_cast<TKvEqText*>(m_caretRow->NodeBeforeCaret(at)))
        nodes.push_back(std::make_unique<TKvEqOp>(opSpace));
    nodes.push_back(std::make_unique<TKvEqRow>());
    nodes.push_back(std::make_unique<TKvEqDivide>());
    const int slot = int(nodes.size()) - 2;
    InsertStructureAt(std::move(nodes), slot);
}

void TKvEqEditor::InsertOrderedPair()
{
    TKvEqOwnedNodes nodes;
    nodes.push_back(std::make_unique<TKvEqParen>(QChar(u'(')));
    nodes.push_back(std::make_unique<TKvEqRow>());
    nodes.push_back(std::make_unique<TKvEqChar>(QChar(u',')));
    nodes.push_back(std::make_unique<TKvEqRow>());
    nodes.push_back(std::make_unique<TKvEqParen>(QChar(u')')));
    InsertStructureAt(std::move(nodes), 1);
}

void TKvEqEditor::InsertSymbol(int index)
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqSymbolW>(index)), 0);
}

void TKvEqEditor::InsertAbs()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqABS>()), 0);
}

void TKvEqEditor::InsertSuperscript()
{
    if (m_document->Authoring || CaretRowAccepts(typeid(TKvEqSuperScript)))
        InsertStructureAt(NodesOf(std::make_unique<TKvEqSuperScript>()), 0);
}

void TKvEqEditor::InsertSubscript()
{
    if (m_document->Authoring || CaretRowAccepts(typeid(TKvEqSubScript)))
        InsertStructureAt(NodesOf(std::make_unique<TKvEqSubScript>()), 0);
}

void TKvEqEditor::InsertSubscriptPair()
{
    TKvEqOwnedNodes nodes;
    nodes.push_back(std::make_unique<TKvEqSubScript>());
    nodes.push_back(std::make_unique<TKvEqRow>(0)); // no margin: not an input slot
    nodes.push_back(std::make_unique<TKvEqSubScript>());
    InsertStructureAt(std::move(nodes), 0);
}

void TKvEqEditor::InsertSupSub()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqSupSub>()), 0);
}

void TKvEqEditor::InsertOverbar()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqBAR>(TKvEqBAR::kOverBar)), 0);
}

void TKvEqEditor::InsertDoubleOverbar()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqBAR>(TKvEqBAR::kOvDbBar)), 0);
}

void TKvEqEditor::InsertHat()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqBAR>(TKvEqBAR::kHat)), 0);
}

void TKvEqEditor::InsertIntegral()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqIntegral>(true)), 0);
}

void TKvEqEditor::InsertSum()
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqSum>(true)), 0);
}

void TKvEqEditor::InsertOperator(int code)
{
    InsertStructureAt(NodesOf(std::make_unique<TKvEqOp>(code)), 0);
}

} // namespace rir
