/*
 * An editor over the view's item list, where the caret and the anchor are positions counted in
 * units. Every edit runs between beginStep and endStep. Inside, the do* primitives change the list
 * and record a Change that holds the value no longer in the list, so apply() swaps it back for
 * undo and forward again for redo. Compound edits (splitAt, removeRange, insertTextAt,
 * insertBreakAt) are built from the primitives, and normalize() tidies the list before endStep.
 * endStep stores the step, merges consecutive typing into one step, reformats either one item or
 * the whole document, and calls OnChange. Key, mouse and input-method events map onto these edits
 * and onto caret moves.
 */
#include "platform/richview/RichViewEdit.h"
#include "platform/LogCaught.h"

#include "platform/imaging/Graphic.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/ui/UiService.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace rir {

namespace {

// A new text run with the look and tags of `like` (or plain with `styleNo`).
std::unique_ptr<TCustomRVItemInfo> newRun(const TCustomRVItemInfo* like, int styleNo, const QString& text)
{
    // A negative style number becomes style 0. The run's continuesLine and lineBreakInPara are
    // left at their defaults, so callers set them.
    auto it = std::make_unique<TCustomRVItemInfo>(std::max(0, styleNo));
    it->text = text;
    // The paragraph always comes from `like`; the tags, hint and unicode mark come from it only
    // when it is a text run.
    if (like) {
        it->paraNo = like->paraNo;
        if (like->isText()) {
            it->tag = like->tag;
            it->tagNumber = like->tagNumber;
            it->hint = like->hint;
            it->unicode = like->unicode;
        }
    }
    return it;
}

// Whether two neighbouring runs on one line can be one run.
bool canJoin(const TCustomRVItemInfo& a, const TCustomRVItemInfo& b)
{
    // Two runs join only when the second continues the first's line without a break, checkpoint or
    // page break, and both have the same style and tags. A delete-protected run is never merged
    // into another.
    return a.isText() && b.isText() && a.styleNo == b.styleNo && b.continuesLine && !b.lineBreakInPara
        && !b.checkpoint && !b.pageBreakBefore && a.tag == b.tag && a.tagNumber == b.tagNumber && a.hint == b.hint
        && a.unicode == b.unicode && !a.deleteProtect && !b.deleteProtect;
}

} // namespace

// One reversible change. Each field holds the value that is not in the list at the moment, so
// every application swaps it with the list.
struct TRichViewEdit::Change {
    enum Kind { Text, Insert, Remove, Flags, ItemTextStyle } kind = Text;
    int itemNo = 0;
    QString text;                              // Text: the other text
    std::unique_ptr<TCustomRVItemInfo> held;   // Insert/Remove: the item while out of the list
    int styleNo = 0, paraNo = 0;               // Flags: the other values; ItemTextStyle: the other style
    bool continuesLine = false, lineBreakInPara = false;
};

// One undo unit: its changes in the order they were made, plus the caret and anchor on each side.
// Steps marked typing may later absorb the next typing step.
struct TRichViewEdit::Step {
    std::vector<Change> changes;
    int caretBefore = 0, anchorBefore = 0, caretAfter = 0, anchorAfter = 0;
    bool typing = false;
};

TRichViewEdit::TRichViewEdit(QWidget* parent) : TCustomRichView(parent)
{
    // With the input-method attribute set, composed text reaches inputMethodEvent.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setAttribute(Qt::WA_InputMethodEnabled);
}

TRichViewEdit::~TRichViewEdit()
{
    // Items kept by the history go before the view's own list.
    m_undo.clear();
    m_redo.clear();
    m_building.reset();
}

// ---- positions ----

int TRichViewEdit::styleAt(int pos) const
{
    // The style of the text run at the position; a non-text item, or no item at all, gives the
    // current typing style.
    int i, off;
    positionToItem(pos, i, off);
    if (i >= 0 && RVData().item(i)->isText())
        return RVData().item(i)->styleNo;
    return m_typingStyle;
}

void TRichViewEdit::setCaretPos(int pos, bool extend)
{
    // The position is clamped to [0, unitCount()]. The typing style follows the caret, so new text
    // takes the look of the run it is typed into.
    const int p = std::clamp(pos, 0, unitCount());
    m_caret = p;
    if (!extend)
        m_anchor = p;
    m_typingStyle = styleAt(p);
    ensureCaretVisible();
    // A caret that moved shows at once and blinks from there.
    if (m_focused)
        m_blink.Restart();
    viewport()->update();
}

void TRichViewEdit::select(int anchor, int caret)
{
    // The anchor is clamped here, and setCaretPos clamps the caret while keeping that anchor.
    m_anchor = std::clamp(anchor, 0, unitCount());
    setCaretPos(caret, true);
}

// ---- geometry ----

namespace {

// The text box of an item holding the offset; for a non-text item its only box.
const RVBox* boxOf(const RVDocLayout& lay, int itemNo, int offset, int& lineNo)
{
    // The scan starts at the item's first line. A text box matches when the offset lies in [from,
    // from + length], so an offset at a wrap point matches the end of one box and the start of the
    // next. The later box wins, putting the caret at the start of the next line: with boxes from 0
    // (length 5) and from 5, offset 5 first matches the first box, then the second, since 5 >
    // 0+5-1 and its from is 5.
    if (itemNo < 0 || itemNo >= int(lay.itemLine.size()))
        return nullptr;
    int l = lay.itemLine[std::size_t(itemNo)];
    if (l < 0)
        return nullptr;
    const RVBox* found = nullptr;
    for (; l < int(lay.lines.size()); ++l) {
        const RVLine& line = lay.lines[std::size_t(l)];
        bool any = false;
        for (int k = 0; k < line.boxCount; ++k) {
            const RVBox& b = lay.boxes[std::size_t(line.firstBox + k)];
            if (b.itemNo != itemNo)
                continue;
            any = true;
            if (b.lineIndex < 0 || (offset >= b.from && offset <= b.from + b.length)) {
                if (found && offset > found->from + found->length - 1 && b.from == offset) {
                    found = &b;
                    lineNo = l;
                    return found;
                }
                if (!found) {
                    found = &b;
                    lineNo = l;
                }
            }
        }
        // The scan stops at the first line without the item after a match, or once the lines move
        // on to later items.
        if (!any && found)
            break;
        if (line.firstItem > itemNo)
            break;
    }
    // When no box matched, the line number still falls back to the item's first line, so callers
    // get a line with a null box.
    if (!found && lay.itemLine[std::size_t(itemNo)] >= 0)
        lineNo = lay.itemLine[std::size_t(itemNo)];
    return found;
}

} // namespace

QVariant TRichViewEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // caretRect is in viewport coordinates; the input method wants widget coordinates, hence the
    // offset by the viewport's position.
    if (query == Qt::ImCursorRectangle) {
        const QRect caret = caretRect();
        if (caret.isValid())
            return caret.translated(viewport()->pos());
    }
    return TCustomRichView::inputMethodQuery(query);
}

QRect TRichViewEdit::caretRect() const
{
    const RVDocLayout* lay = layout();
    if (!lay)
        return {};
    const TCustomRVData& d = RVData();
    int i, off;
    positionToItem(m_caret, i, off);
    const QPoint o = docOrigin();
    // With no item, or nothing laid out yet, the caret stands at the document origin and is as
    // tall as the typing style's font.
    if (i < 0 || lay->lines.empty()) {
        const QFontMetrics fm(style()->textStyle(m_typingStyle).font());
        return QRect(o, QSize(1, fm.height()));
    }
    int lineNo = -1;
    const RVBox* b = boxOf(*lay, i, off, lineNo);
    if (lineNo < 0)
        return {};
    const RVLine& line = lay->lines[std::size_t(lineNo)];
    int x = 0;
    if (b) {
        const TCustomRVItemInfo& it = *d.item(i);
        if (b->lineIndex >= 0) {
            const QFontMetricsF fm(style()->textStyle(it.styleNo).font());
            // In a text box the caret's x is the box's x plus the width of the shown text from the
            // box start to the offset.
            x = b->x + int(std::lround(textAdvance(fm, *b, shownText(it.text), b->from, off)));
        } else {
            // A non-text item has one unit: offset 0 is its left edge and offset 1 is its right
            // edge.
            x = b->x + (off > 0 ? b->width : 0);
        }
    }
    return QRect(o + QPoint(x, line.top), QSize(1, line.height));
}

int TRichViewEdit::lineEdge(int pos, bool end) const
{
    const RVDocLayout* lay = layout();
    if (!lay)
        return pos;
    int i, off;
    positionToItem(pos, i, off);
    int lineNo = -1;
    boxOf(*lay, i, off, lineNo);
    if (lineNo < 0)
        return pos;
    const RVLine& line = lay->lines[std::size_t(lineNo)];
    if (line.boxCount == 0)
        return pos;
    // Home takes the first box on the caret's line and End takes the last box.
    const RVBox& b = lay->boxes[std::size_t(line.firstBox + (end ? line.boxCount - 1 : 0))];
    if (b.lineIndex < 0)
        return itemToPosition(b.itemNo, end ? 1 : 0);
    if (!end)
        return itemToPosition(b.itemNo, b.from);
    const TCustomRVItemInfo& it = *RVData().item(b.itemNo);
    int e = b.from + b.length;
    // At a wrap the space that ended the line belongs to its box. End stops before that space so
    // the caret stays on this line. For "hello world" wrapped after "hello ", the box is from 0
    // with length 6; e = 6 < 11 and text[5] is a space, so End gives offset 5. The item's last
    // character is never trimmed.
    if (e < int(it.text.size()) && e > b.from && it.text.at(e - 1).isSpace())
        --e;
    return itemToPosition(b.itemNo, e);
}

int TRichViewEdit::moveVertical(int pos, int dy) const
{
    const RVDocLayout* lay = layout();
    if (!lay || lay->lines.empty())
        return pos;
    const int saved = m_caret;
    // caretRect reads m_caret, so the position is put there for a moment and the real caret is
    // restored straight after.
    const_cast<TRichViewEdit*>(this)->m_caret = pos;
    const QRect r = caretRect();
    const_cast<TRichViewEdit*>(this)->m_caret = saved;
    if (r.isNull())
        return pos;
    const int docY = r.top() - docOrigin().y();
    // The first line whose bottom lies below the caret's top is the caret's line.
    auto it = std::upper_bound(lay->lines.begin(), lay->lines.end(), docY,
                               [](int y, const RVLine& l) { return y < l.top + l.height; });
    int lineNo = int(it - lay->lines.begin());
    int target;
    // A dy of ±1 moves one line. A page move aims at the line under docY + dy, and is made to move
    // at least one line when that is still the same line.
    if (dy == 1 || dy == -1) {
        target = lineNo + dy;
    } else {
        const int y = docY + dy;
        auto t = std::upper_bound(lay->lines.begin(), lay->lines.end(), y,
                                  [](int yy, const RVLine& l) { return yy < l.top + l.height; });
        target = y < 0 ? -1 : int(t - lay->lines.begin());
        if (target == lineNo)
            target += dy > 0 ? 1 : -1;
    }
    // Moving above the first line goes to position 0, and moving below the last line goes to the
    // document end.
    if (target < 0)
        return 0;
    if (target >= int(lay->lines.size()))
        return unitCount();
    const RVLine& tl = lay->lines[std::size_t(target)];
    // The caret keeps its x and lands on the middle of the target line.
    return positionAt(QPoint(r.left(), tl.top + tl.height / 2) + docOrigin());
}

int TRichViewEdit::wordMove(int pos, bool forward) const
{
    const QString t = unitText();
    int p = pos;
    const int n = int(t.size());
    if (forward) {
        // A character that is neither a word character nor a space is a step of its own. Otherwise
        // the word is skipped, then the plain spaces after it. In "ab, cd", moving forward from 0
        // gives 2, and from 2 gives 3 (past the comma).
        if (p < n && !isWordChar(t.at(p)) && !t.at(p).isSpace())
            return p + 1;
        while (p < n && isWordChar(t.at(p)))
            ++p;
        while (p < n && t.at(p) == u' ')
            ++p;
    } else {
        // Backward skips plain spaces first, then either one non-word character or a whole word.
        // Only U+0020 counts as a space here, not tabs.
        while (p > 0 && t.at(p - 1) == u' ')
            --p;
        if (p > 0 && !isWordChar(t.at(p - 1)))
            return p - 1;
        while (p > 0 && isWordChar(t.at(p - 1)))
            --p;
    }
    return p;
}

void TRichViewEdit::ensureCaretVisible()
{
    if (!layout())
        return;
    const QRect r = caretRect();
    if (r.isNull())
        return;
    const int h = viewport()->height(), w = viewport()->width();
    // Each direction scrolls just far enough to bring the caret rectangle inside the viewport. The
    // horizontal scroll also keeps the page margin on the side it scrolls toward.
    if (r.top() < 0)
        setVScrollPos(vScrollPos() + r.top());
    else if (r.bottom() >= h)
        setVScrollPos(vScrollPos() + r.bottom() - h + 1);
    if (r.left() < 0)
        setHScrollPos(hScrollPos() + r.left() - settings().leftMargin);
    else if (r.right() >= w)
        setHScrollPos(hScrollPos() + r.right() - w + 1 + settings().rightMargin);
}

// ---- primitive changes ----

void TRichViewEdit::doSetText(int itemNo, const QString& text)
{
    // The old text is kept so that apply() can swap it back.
    Change c;
    c.kind = Change::Text;
    c.itemNo = itemNo;
    c.text = RVData().item(itemNo)->text;
    RVData().item(itemNo)->text = text;
    m_building->changes.push_back(std::move(c));
    // m_textOnlyItem is -1 while nothing is recorded, an item index while every change was to that
    // one item's text, and -2 otherwise. endStep then reformats only that item when it can.
    if (m_textOnlyItem == -1)
        m_textOnlyItem = itemNo;
    else if (m_textOnlyItem != itemNo)
        m_textOnlyItem = -2;
}

void TRichViewEdit::doInsert(int itemNo, std::unique_ptr<TCustomRVItemInfo> item)
{
    // Inserting changes the structure, so the step needs a full format.
    RVData().insertItem(itemNo, std::move(item));
    Change c;
    c.kind = Change::Insert;
    c.itemNo = itemNo;
    m_building->changes.push_back(std::move(c));
    m_textOnlyItem = -2;
}

void TRichViewEdit::doRemove(int itemNo)
{
    Change c;
    c.kind = Change::Remove;
    c.itemNo = itemNo;
    c.held = RVData().takeItem(itemNo);
    // A control item taken out of the list hides its widget while the Change holds it.
    if (auto* ci = c.held->asControl(); ci && ci->control())
        ci->control()->hide();
    m_building->changes.push_back(std::move(c));
    m_textOnlyItem = -2;
}

void TRichViewEdit::doSetItemTextStyle(int itemNo, int styleNo)
{
    TCustomRVItemInfo& it = *RVData().item(itemNo);
    // Setting the style an item already has records nothing.
    if (it.itemTextStyle() == styleNo)
        return;
    Change c;
    c.kind = Change::ItemTextStyle;
    c.itemNo = itemNo;
    c.styleNo = it.itemTextStyle();
    it.setItemTextStyle(styleNo);
    m_building->changes.push_back(std::move(c));
    m_textOnlyItem = -2;
}

void TRichViewEdit::doSetFlags(int itemNo, int styleNo, int paraNo, bool continuesLine, bool lineBreakInPara)
{
    TCustomRVItemInfo& it = *RVData().item(itemNo);
    // A change that leaves all four values as they are is not recorded, which keeps steps small
    // and lets an empty step be dropped.
    if (it.styleNo == styleNo && it.paraNo == paraNo && it.continuesLine == continuesLine
        && it.lineBreakInPara == lineBreakInPara)
        return;
    Change c;
    c.kind = Change::Flags;
    c.itemNo = itemNo;
    c.styleNo = it.styleNo;
    c.paraNo = it.paraNo;
    c.continuesLine = it.continuesLine;
    c.lineBreakInPara = it.lineBreakInPara;
    it.styleNo = styleNo;
    it.paraNo = paraNo;
    it.continuesLine = continuesLine;
    it.lineBreakInPara = lineBreakInPara;
    m_building->changes.push_back(std::move(c));
    m_textOnlyItem = -2;
}

void TRichViewEdit::apply(Change& c, bool undoing)
{
    TCustomRVData& d = RVData();
    switch (c.kind) {
    // Text, Flags and ItemTextStyle changes swap, so the same call works in both directions.
    case Change::Text:
        std::swap(c.text, d.item(c.itemNo)->text);
        break;
    case Change::Flags: {
        TCustomRVItemInfo& it = *d.item(c.itemNo);
        std::swap(c.styleNo, it.styleNo);
        std::swap(c.paraNo, it.paraNo);
        std::swap(c.continuesLine, it.continuesLine);
        std::swap(c.lineBreakInPara, it.lineBreakInPara);
        break;
    }
    case Change::ItemTextStyle: {
        TCustomRVItemInfo& it = *d.item(c.itemNo);
        const int now = it.itemTextStyle();
        it.setItemTextStyle(c.styleNo);
        c.styleNo = now;
        break;
    }
    case Change::Insert:
    case Change::Remove:
        // Undoing an insert or redoing a remove takes the item out; the other two cases put the
        // held item back at the same index. Undo applies changes in reverse order so that each
        // index matches the list it was recorded against.
        if ((c.kind == Change::Insert) == undoing) {
            c.held = d.takeItem(c.itemNo);
            if (auto* ci = c.held->asControl(); ci && ci->control())
                ci->control()->hide();
        } else {
            d.insertItem(c.itemNo, std::move(c.held));
        }
        break;
    }
}

void TRichViewEdit::beginStep(bool typing)
{
    // Steps nest: only the outermost begin creates a Step and only the outermost end records it,
    // so compound edits can call edits that open steps of their own.
    if (m_buildDepth++ > 0)
        return;
    m_building = std::make_unique<Step>();
    m_building->caretBefore = m_caret;
    m_building->anchorBefore = m_anchor;
    m_building->typing = typing;
    m_textOnlyItem = -1;
}

void TRichViewEdit::endStep()
{
    if (--m_buildDepth > 0)
        return;
    std::unique_ptr<Step> step = std::move(m_building);
    // An empty step leaves the history, including redo, untouched and causes no reformat and no
    // OnChange.
    if (step->changes.empty())
        return;
    step->caretAfter = m_caret;
    step->anchorAfter = m_anchor;
    // Any recorded edit discards what could be redone.
    m_redo.clear();
    Step* last = m_undo.empty() ? nullptr : m_undo.back().get();
    // A typing step joins the previous one when that one was typing too, ended where this one
    // starts, and neither had a selection. A run of keystrokes then undoes as one.
    if (step->typing && last && last->typing && last->caretAfter == step->caretBefore
        && last->anchorAfter == last->caretAfter && step->anchorBefore == step->caretBefore) {
        for (Change& c : step->changes)
            last->changes.push_back(std::move(c));
        last->caretAfter = step->caretAfter;
        last->anchorAfter = step->anchorAfter;
    } else {
        m_undo.push_back(std::move(step));
    }
    // A step that only changed one item's text reformats just that item; anything else lays out
    // the whole document.
    if (m_textOnlyItem >= 0) {
        reformatItem(m_textOnlyItem);
    } else {
        contentChanged();
        format();
    }
    ensureCaretVisible();
    viewport()->update();
    if (OnChange)
        OnChange(this);
}

void TRichViewEdit::undo()
{
    if (m_undo.empty() || m_readOnly)
        return;
    std::unique_ptr<Step> s = std::move(m_undo.back());
    m_undo.pop_back();
    // Changes are undone newest first; caret and anchor go back to their places before the step.
    for (auto it = s->changes.rbegin(); it != s->changes.rend(); ++it)
        apply(*it, true);
    m_caret = s->caretBefore;
    m_anchor = s->anchorBefore;
    m_redo.push_back(std::move(s));
    historyApplied();
}

void TRichViewEdit::historyApplied()
{
    contentChanged();
    format();
    // Extending keeps the restored anchor, while the call still refreshes the typing style,
    // scrolls and repaints.
    setCaretPos(m_caret, true);
    if (OnChange)
        OnChange(this);
}

void TRichViewEdit::redo()
{
    if (m_redo.empty() || m_readOnly)
        return;
    std::unique_ptr<Step> s = std::move(m_redo.back());
    m_redo.pop_back();
    for (Change& c : s->changes)
        apply(c, false);
    m_caret = s->caretAfter;
    m_anchor = s->anchorAfter;
    s->typing = false;  // typing after a redo starts a step of its own
    m_undo.push_back(std::move(s));
    historyApplied();
}

void TRichViewEdit::clearUndo()
{
    m_undo.clear();
    m_redo.clear();
}

void TRichViewEdit::clearAll()
{
    // Clearing the text is not an undoable step; the history goes first because it holds indices
    // into the old list.
    clearUndo();
    RVData().clear();
    m_caret = m_anchor = 0;
    m_typingStyle = 0;
    format();
}

// ---- compound edits ----

void TRichViewEdit::splitAt(int pos)
{
    int i, off;
    positionToItem(pos, i, off);
    if (i < 0)
        return;
    const TCustomRVItemInfo& it = *RVData().item(i);
    // Only a text run split strictly inside its text changes anything. Splitting "hello" at offset
    // 2 gives "he" and a run "llo" that continues the line.
    if (!it.isText() || off <= 0 || off >= int(it.text.size()))
        return;
    auto right = newRun(&it, it.styleNo, it.text.mid(off));
    right->continuesLine = true;
    const QString left = it.text.left(off);
    doSetText(i, left);
    doInsert(i + 1, std::move(right));
}

void TRichViewEdit::removeRange(int a, int b)
{
    if (a >= b)
        return;
    // After the two splits no text run straddles either end, so whole items can be removed.
    splitAt(b);
    splitAt(a);
    TCustomRVData& d = RVData();
    const int n = d.itemCount();
    std::vector<char> removed(std::size_t(n), 0), sepGone(std::size_t(n), 0);
    int p = 0;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        // Each line start after the document start takes one unit for the separator before the
        // item, and the item's units follow it.
        const bool sep = startsLine(d, i);
        const int sepPos = p;
        if (sep)
            ++p;
        const int s = p, len = unitLength(it);
        p += len;
        bool inside;
        // An item with units goes when all of them lie in [a, b). An empty item starting a line
        // goes when its separator and its start both lie in the range. Any other empty item goes
        // only when it lies strictly inside.
        if (len > 0)
            inside = s >= a && s + len <= b;
        else if (sep)
            inside = sepPos >= a && s <= b;
        else
            inside = s > a && s < b;
        removed[std::size_t(i)] = inside;
        // A deleted separator means the item's line joins the line before it.
        sepGone[std::size_t(i)] = sep && sepPos >= a && sepPos < b;
        if (inside && first < 0)
            first = i;
    }
    // What the first removed item's line keeps when its start is not deleted.
    bool keepLine = false;
    int keepPara = 0, keepStyle = m_typingStyle;
    bool keepBreak = false;
    if (first >= 0) {
        const TCustomRVItemInfo& f = *d.item(first);
        // The first removed item's line must still start when its separator survives or when it is
        // the document's first item.
        keepLine = first == 0 || (startsLine(d, first) && !sepGone[std::size_t(first)]);
        keepPara = f.paraNo;
        keepBreak = f.lineBreakInPara;
        if (f.isText())
            keepStyle = f.styleNo;
    }
    // Surviving items whose separator was deleted now continue the previous line.
    for (int i = 0; i < n; ++i)
        if (!removed[std::size_t(i)] && sepGone[std::size_t(i)]) {
            const TCustomRVItemInfo& it = *d.item(i);
            doSetFlags(i, it.styleNo, it.paraNo, true, false);
        }
    // Removal runs backwards so the indices still to be removed stay valid.
    for (int i = n - 1; i >= 0; --i)
        if (removed[std::size_t(i)])
            doRemove(i);
    if (keepLine) {
        // The item now at `first`, if it only continued the line, takes over the line's start with
        // the kept paragraph and break kind. Otherwise an empty run holds that start. The
        // document's first item never gets a line break within a paragraph.
        if (first < d.itemCount() && (first == 0 || d.item(first)->continuesLine)) {
            const TCustomRVItemInfo& it = *d.item(first);
            doSetFlags(first, it.styleNo, keepPara, false, first > 0 && keepBreak);
        } else {
            auto run = newRun(nullptr, keepStyle, QString());
            run->paraNo = keepPara;
            run->lineBreakInPara = first > 0 && keepBreak;
            doInsert(first, std::move(run));
        }
    }
}

void TRichViewEdit::insertTextAt(int pos, const QString& text)
{
    if (text.isEmpty())
        return;
    TCustomRVData& d = RVData();
    const int style = m_typingStyle;
    // An empty document gets a single run holding the text.
    if (d.itemCount() == 0) {
        doInsert(0, newRun(nullptr, style, text));
        return;
    }
    int i, off;
    positionToItem(pos, i, off);
    TCustomRVItemInfo* it = d.item(i);
    // A text run already in the typing style takes the text in place, with no new item.
    if (it->isText() && it->styleNo == style) {
        doSetText(i, QString(it->text).insert(off, text));
        return;
    }
    // An empty run takes the typing style and the text, rather than leaving an empty run beside a
    // new one.
    if (it->isText() && it->text.isEmpty()) {
        doSetFlags(i, style, it->paraNo, it->continuesLine, it->lineBreakInPara);
        doSetText(i, text);
        return;
    }
    splitAt(pos);
    positionToItem(pos, i, off);
    it = d.item(i);
    // At an item's start the new run takes over that item's line start and break kind, and the old
    // item then continues the new run's line.
    if (off == 0) {
        // At the start of a line: the new run takes over the line's start.
        auto run = newRun(it, style, text);
        run->continuesLine = it->continuesLine;
        run->lineBreakInPara = it->lineBreakInPara;
        doSetFlags(i, it->styleNo, it->paraNo, true, false);
        doInsert(i, std::move(run));
        return;
    }
    if (i + 1 < d.itemCount()) {
        const TCustomRVItemInfo* next = d.item(i + 1);
        // The next run continues this line in the typing style, so the text is put at its front.
        if (next->isText() && next->continuesLine && next->styleNo == style) {
            doSetText(i + 1, text + next->text);
            return;
        }
    }
    auto run = newRun(it, style, text);
    run->continuesLine = true;
    doInsert(i + 1, std::move(run));
}

void TRichViewEdit::insertBreakAt(int pos)
{
    TCustomRVData& d = RVData();
    // A break needs an item to split, so an empty document first gets an empty run.
    if (d.itemCount() == 0)
        doInsert(0, newRun(nullptr, m_typingStyle, QString()));
    splitAt(pos);
    int i, off;
    positionToItem(pos, i, off);
    const TCustomRVItemInfo& it = *d.item(i);
    const int style = it.isText() ? it.styleNo : m_typingStyle;
    // At an item's start that item begins a new paragraph, and an empty run placed before it keeps
    // the old line's paragraph and break kind.
    if (off == 0) {
        auto run = newRun(&it, style, QString());
        run->lineBreakInPara = i > 0 && it.lineBreakInPara;
        doSetFlags(i, it.styleNo, it.paraNo, false, false);
        doInsert(i, std::move(run));
        return;
    }
    // When the position ends a run with more on the line, the next item starts the new paragraph.
    if (i + 1 < d.itemCount() && d.item(i + 1)->continuesLine) {
        const TCustomRVItemInfo& next = *d.item(i + 1);
        doSetFlags(i + 1, next.styleNo, next.paraNo, false, false);
        return;
    }
    // At the end of a line an empty run is added after the item to hold the new line.
    doInsert(i + 1, newRun(&it, style, QString()));
}

// Keeps the list tidy after an edit: the first item starts the document, the items of a
// paragraph share its style, neighbouring runs of one look are one run, and an empty run
// stays only where it is the whole line.
void TRichViewEdit::normalize()
{
    TCustomRVData& d = RVData();
    if (d.itemCount() == 0)
        return;
    {
        const TCustomRVItemInfo& f = *d.item(0);
        // The document's first item can neither continue a line nor break within a paragraph.
        doSetFlags(0, f.styleNo, f.paraNo, false, false);
    }
    for (int i = 1; i < d.itemCount(); ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        const TCustomRVItemInfo& prev = *d.item(i - 1);
        // Items inside a paragraph take the previous item's paragraph style; full-width items and
        // their neighbours keep their own.
        if (!it.startsParagraph() && !it.isFullWidth() && !prev.isFullWidth() && it.paraNo != prev.paraNo)
            doSetFlags(i, it.styleNo, prev.paraNo, it.continuesLine, it.lineBreakInPara);
    }
    // The walk runs backwards so that removing or joining at i leaves the items still to visit
    // where they were.
    for (int i = d.itemCount() - 1; i >= 0; --i) {
        const TCustomRVItemInfo& it = *d.item(i);
        const bool nextJoins = i + 1 < d.itemCount() && d.item(i + 1)->continuesLine && !d.item(i + 1)->isFullWidth();
        if (it.isText() && it.text.isEmpty() && !it.checkpoint && !it.deleteProtect) {
            // An empty run that continues a line after an ordinary item adds nothing and is
            // dropped.
            if (it.continuesLine && i > 0 && !d.item(i - 1)->isFullWidth()) {
                doRemove(i);
                continue;
            }
            // An empty run at a line's start hands its start, paragraph and break kind to the item
            // that continues that line.
            if (nextJoins) {
                const TCustomRVItemInfo& next = *d.item(i + 1);
                doSetFlags(i + 1, next.styleNo, it.paraNo, it.continuesLine, it.lineBreakInPara);
                doRemove(i);
                continue;
            }
        }
        if (i + 1 < d.itemCount() && canJoin(it, *d.item(i + 1))) {
            doSetText(i, it.text + d.item(i + 1)->text);
            doRemove(i + 1);
        }
    }
}

void TRichViewEdit::insertText(const QString& text)
{
    if (m_readOnly)
        return;
    QString t = text;
    // CRLF and lone CR both become a line feed. The object unit is removed, and other control
    // characters except line feed and tab become spaces.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.remove(QChar(ObjectUnit));
    for (QChar& c : t)
        if (c.unicode() < 32 && c != u'\n' && c != u'\t')
            c = u' ';
    // At most two characters and no line feed counts as typing, so a surrogate pair still merges
    // into the step before.
    const bool typing = !t.contains(u'\n') && t.size() <= 2;
    beginStep(typing);
    // A protected selection aborts the edit; endStep still runs to close the step.
    if (!replaceSelection()) {
        endStep();
        return;
    }
    const QStringList parts = t.split(u'\n');
    for (int k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            // Each line feed becomes a paragraph break, which takes one unit.
            insertBreakAt(m_caret);
            ++m_caret;
        }
        insertTextAt(m_caret, parts[k]);
        m_caret += int(parts[k].size());
    }
    m_anchor = m_caret;
    // A typing step that only touched one run's text skips normalize, so endStep can still
    // reformat just that run.
    if (!typing || m_textOnlyItem < 0)
        normalize();
    endStep();
}

void TRichViewEdit::insertParagraph()
{
    if (m_readOnly)
        return;
    beginStep();
    if (!replaceSelection()) {
        endStep();
        return;
    }
    insertBreakAt(m_caret);
    m_anchor = ++m_caret;
    normalize();
    endStep();
}

void TRichViewEdit::deleteSelection()
{
    if (m_readOnly || !hasSelection())
        return;
    beginStep();
    if (replaceSelection())
        normalize();
    endStep();
}

bool TRichViewEdit::rangeProtected(int a, int b) const
{
    const TCustomRVData& d = RVData();
    int p = 0;
    for (int i = 0; i < d.itemCount() && p < b; ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        if (startsLine(d, i))
            ++p;
        const int len = unitLength(it);
        // A protected empty item counts as one unit, so a range that starts at it touches it. For
        // example, with such an item at p = 3, the range [3, 4) gives 3 < 4 and 3 + 1 > 3, which
        // is true.
        if (it.deleteProtect && p < b && p + std::max(len, 1) > a)
            return true;
        p += len;
    }
    return false;
}

bool TRichViewEdit::replaceSelection()
{
    if (!hasSelection())
        return true;
    const int a = selStart(), b = selEnd();
    if (rangeProtected(a, b))
        return false;
    removeRange(a, b);
    m_caret = m_anchor = a;
    return true;
}

void TRichViewEdit::deleteBackward()
{
    if (m_readOnly)
        return;
    if (!hasSelection()) {
        if (m_caret == 0)
            return;
        const QString t = unitText();
        // The previous character is deleted as a one-character selection, two units when it is a
        // surrogate pair.
        int from = m_caret - 1;
        if (from > 0 && t.at(from).isLowSurrogate() && t.at(from - 1).isHighSurrogate())
            --from;
        m_anchor = from;
        deleteSelection();
        // When the delete was refused, the step recorded nothing and the anchor would still be one
        // unit back.
        m_anchor = m_caret;  // nothing selected when the character stays
        return;
    }
    deleteSelection();
}

void TRichViewEdit::deleteForward()
{
    if (m_readOnly)
        return;
    if (!hasSelection()) {
        const QString t = unitText();
        if (m_caret >= int(t.size()))
            return;
        int to = m_caret + 1;
        // A surrogate pair after the caret is deleted whole.
        if (to < int(t.size()) && t.at(to - 1).isHighSurrogate() && t.at(to).isLowSurrogate())
            ++to;
        m_anchor = to;
        deleteSelection();
        m_anchor = m_caret;  // nothing selected when the character stays
        return;
    }
    deleteSelection();
}

void TRichViewEdit::insertItem(std::unique_ptr<TCustomRVItemInfo> item)
{
    if (m_readOnly || !item)
        return;
    beginStep();
    if (!replaceSelection()) {
        endStep();
        return;
    }
    insertItemAtCaret(std::move(item));
    m_anchor = m_caret;
    normalize();
    endStep();
}

void TRichViewEdit::insertItemAtCaret(std::unique_ptr<TCustomRVItemInfo> item)
{
    TCustomRVData& d = RVData();
    if (d.itemCount() == 0) {
        doInsert(0, std::move(item));
    } else {
        splitAt(m_caret);
        int i, off;
        positionToItem(m_caret, i, off);
        const TCustomRVItemInfo& at = *d.item(i);
        item->paraNo = at.paraNo;
        // At a line's start the item takes over the line's start and break kind, and the item that
        // was there continues its line.
        if (off == 0 && (i == 0 || startsLine(d, i))) {
            item->continuesLine = at.continuesLine;
            item->lineBreakInPara = at.lineBreakInPara;
            doSetFlags(i, at.styleNo, at.paraNo, true, false);
            doInsert(i, std::move(item));
        } else {
            item->continuesLine = true;
            doInsert(i + 1, std::move(item));
        }
    }
    // An inserted item takes one unit.
    ++m_caret;
}

void TRichViewEdit::insertItems(std::vector<std::unique_ptr<TCustomRVItemInfo>> items)
{
    if (m_readOnly || items.empty())
        return;
    beginStep();
    if (!replaceSelection()) {
        endStep();
        return;
    }
    const int typing = m_typingStyle;
    TCustomRVData& d = RVData();
    // Whether the caret stands at the start of a line.
    const auto atLineStart = [&] {
        int i, off;
        positionToItem(m_caret, i, off);
        return i < 0 || (off == 0 && (i == 0 || startsLine(d, i)));
    };
    bool lineTaken = false;  // the item before stands on a line of its own (a table, a rule)
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::unique_ptr<TCustomRVItemInfo>& item = items[k];
        if (!item)
            continue;
        const bool fullWidth = item->isFullWidth();
        // An item starts a new line when it did not continue the line in the source, or when the
        // item before took a whole line. A full-width item also forces a break when the caret is
        // not at a line start.
        const bool newLine = k > 0 && (!item->continuesLine || lineTaken);
        if (newLine || (fullWidth && !atLineStart())) {
            // A new line: its first item takes the paragraph style and the kind of break.
            insertBreakAt(m_caret);
            ++m_caret;
            int i, off;
            positionToItem(m_caret, i, off);
            // The new line's first item gets the source item's break kind and paragraph style,
            // falling back to the current paragraph when that index is not in this sheet.
            if (i >= 0 && newLine && !fullWidth) {
                const TCustomRVItemInfo& first = *d.item(i);
                const int para = item->paraNo >= 0 && item->paraNo < style()->paraStyleCount() ? item->paraNo : first.paraNo;
                doSetFlags(i, first.styleNo, para, false, item->lineBreakInPara);
            }
        }
        lineTaken = fullWidth;
        if (item->isText()) {
            // A text style missing from this sheet falls back to the typing style in force before
            // the insert.
            m_typingStyle = item->styleNo < style()->textStyleCount() ? item->styleNo : typing;
            QString text = item->text;
            text.remove(QChar(ObjectUnit));
            // Pasted text may hold no line breaks, so every control character except tab becomes a
            // space.
            for (QChar& c : text)
                if (c.unicode() < 32 && c != u'\t')
                    c = u' ';
            insertTextAt(m_caret, text);
            m_caret += int(text.size());
        } else {
            // Inserted objects lose their delete protection and page break.
            item->deleteProtect = false;
            item->pageBreakBefore = false;
            insertItemAtCaret(std::move(item));
        }
    }
    // What follows on the line of a table or a rule moves to a line of its own.
    if (lineTaken && m_caret < unitCount()) {
        int i, off;
        positionToItem(m_caret, i, off);
        if (i + 1 < d.itemCount() && d.item(i + 1)->continuesLine)
            insertBreakAt(m_caret);
    }
    m_anchor = m_caret;
    // The typing style is put back before normalize and the recorded step. The caret's style is
    // read again only once the list is final.
    m_typingStyle = typing;
    normalize();
    endStep();
    m_typingStyle = styleAt(m_caret);
}

void TRichViewEdit::applyTextStyle(int styleNo)
{
    if (m_readOnly || styleNo < 0)
        return;
    if (!hasSelection()) {
        // Without a selection only the style of the next typed text changes.
        m_typingStyle = styleNo;
        return;
    }
    beginStep();
    forEachSelectedItem([&](int i, TCustomRVItemInfo& it) {
        if (it.isText())
            doSetFlags(i, styleNo, it.paraNo, it.continuesLine, it.lineBreakInPara);
    });
    m_typingStyle = styleNo;
    normalize();
    endStep();
}

void TRichViewEdit::forEachSelectedItem(const std::function<void(int itemNo, TCustomRVItemInfo& item)>& visit)
{
    const int a = selStart(), b = selEnd();
    // Splitting at both ends makes the selection ends fall on item bounds, so each visited item
    // lies wholly inside. Empty items are never visited.
    splitAt(b);
    splitAt(a);
    TCustomRVData& d = RVData();
    int p = 0;
    for (int i = 0; i < d.itemCount(); ++i) {
        TCustomRVItemInfo& it = *d.item(i);
        if (startsLine(d, i))
            ++p;
        const int len = unitLength(it);
        if (len > 0 && p >= a && p + len <= b)
            visit(i, it);
        p += len;
    }
}

void TRichViewEdit::applyStyleConversion(int userData)
{
    if (m_readOnly || !OnStyleConversion || !hasSelection())
        return;
    beginStep();
    forEachSelectedItem([&](int i, TCustomRVItemInfo& it) {
        if (it.isText()) {
            // The callback maps each style number; a negative result leaves the item as it is. A
            // non-text item with a text style of its own is converted too.
            const int to = OnStyleConversion(this, it.styleNo, userData, true);
            if (to >= 0)
                doSetFlags(i, to, it.paraNo, it.continuesLine, it.lineBreakInPara);
        } else if (it.itemTextStyle() >= 0) {
            const int to = OnStyleConversion(this, it.itemTextStyle(), userData, true);
            if (to >= 0)
                doSetItemTextStyle(i, to);
        }
    });
    normalize();
    endStep();
}

void TRichViewEdit::applyParaStyle(int paraNo)
{
    if (m_readOnly || paraNo < 0)
        return;
    TCustomRVData& d = RVData();
    if (d.itemCount() == 0)
        return;
    beginStep();
    int i0, o0, i1, o1;
    positionToItem(selStart(), i0, o0);
    positionToItem(selEnd(), i1, o1);
    // The range widens to whole paragraphs: back to the first one's start and on to the item
    // before the next paragraph.
    while (i0 > 0 && !d.item(i0)->startsParagraph())
        --i0;
    while (i1 + 1 < d.itemCount() && !d.item(i1 + 1)->startsParagraph())
        ++i1;
    for (int i = i0; i <= i1; ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        doSetFlags(i, it.styleNo, paraNo, it.continuesLine, it.lineBreakInPara);
    }
    endStep();
}

void TRichViewEdit::insertTab()
{
    auto tab = std::make_unique<TRVTabItemInfo>();
    // The tab draws in the typing style, and that style is set again once the insert is done.
    tab->textStyleNo = m_typingStyle;
    const int style = m_typingStyle;
    insertItem(std::move(tab));
    m_typingStyle = style;
}

void TRichViewEdit::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    copy();
    deleteSelection();
}

void TRichViewEdit::paste()
{
    if (m_readOnly)
        return;
    ui::UiService& ui = ui::UiService::current();
    // A rich clipboard form goes to the callback first; only when none is there, or the callback
    // declines it, is plain text pasted.
    if (OnPasteRichForm)
        if (const QByteArray form = ui.clipboardData(RichFormMimeType); !form.isEmpty() && OnPasteRichForm(this, form))
            return;
    const QString t = ui.clipboardText();
    if (!t.isEmpty())
        insertText(t);
}

// ---- events ----

void TRichViewEdit::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    auto move = [&](int pos) {
        setCaretPos(pos, shift);
        e->accept();
    };
    if (e->matches(QKeySequence::Copy))
        return copy();
    if (e->matches(QKeySequence::Cut))
        return cut();
    if (e->matches(QKeySequence::Paste))
        return paste();
    // Ctrl+Y and Ctrl+Shift+Z are checked before the platform's Undo binding, so they always redo.
    if (ctrl && (e->key() == Qt::Key_Y || (shift && e->key() == Qt::Key_Z)))
        return redo();
    if (e->matches(QKeySequence::Undo))
        return undo();
    if (e->matches(QKeySequence::Redo))
        return redo();
    if (e->matches(QKeySequence::SelectAll))
        return selectAll();
    switch (e->key()) {
    case Qt::Key_Left:
        // With a selection, a plain Left or Right collapses it to its start or end instead of
        // moving.
        if (hasSelection() && !shift)
            return move(selStart());
        return move(ctrl ? wordMove(m_caret, false) : std::max(0, m_caret - 1));
    case Qt::Key_Right:
        if (hasSelection() && !shift)
            return move(selEnd());
        // The position is not clamped here; setCaretPos clamps it to the document end.
        return move(ctrl ? wordMove(m_caret, true) : m_caret + 1);
    case Qt::Key_Up:
        return move(moveVertical(m_caret, -1));
    case Qt::Key_Down:
        return move(moveVertical(m_caret, 1));
    case Qt::Key_PageUp:
        // Page keys move by the viewport height, at least one pixel.
        return move(moveVertical(m_caret, -std::max(1, viewport()->height())));
    case Qt::Key_PageDown:
        return move(moveVertical(m_caret, std::max(1, viewport()->height())));
    case Qt::Key_Home:
        return move(ctrl ? 0 : lineEdge(m_caret, false));
    case Qt::Key_End:
        return move(ctrl ? unitCount() : lineEdge(m_caret, true));
    case Qt::Key_Backspace:
        deleteBackward();
        return e->accept();
    case Qt::Key_Delete:
        deleteForward();
        return e->accept();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (settings().ignoreEnter)
            break;
        insertParagraph();
        return e->accept();
    case Qt::Key_Tab:
        if (!typesTab(*e))
            break;
        insertTab();
        return e->accept();
    default:
        break;
    }
    const QString t = e->text();
    // Only printable text typed without Ctrl is inserted, so DEL (0x7F) and other control codes
    // fall through to the base class.
    if (!t.isEmpty() && !ctrl && t.at(0).unicode() >= 32 && t.at(0) != QChar(0x7F)) {
        insertText(t);
        return e->accept();
    }
    TCustomRichView::keyPressEvent(e);
}

// Text composed by an input method arrives as its committed string.
void TRichViewEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty())
        insertText(e->commitString());
    e->accept();
}

void TRichViewEdit::mousePressEvent(QMouseEvent* e)
{
    m_mouseSelecting = false;
    // A right click can drop the selection, collapsing it to the caret.
    if (e->button() == Qt::RightButton && settings().rightClickDeselect && hasSelection()) {
        setCaretPos(m_caret);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // With one-click hypertext (or Ctrl held, when the settings say so) a press on a link is
    // the link's (the release jumps), not the caret's.
    if (jumpsOnClick(e->modifiers())) {
        // Passing the press through the base move handler updates the hot item under the pointer
        // before it is checked.
        TCustomRichView::mouseMoveEvent(e);
        if (hotItem() >= 0) {
            pressLink(e);
            return;
        }
    }
    setFocus(Qt::MouseFocusReason);
    m_mouseSelecting = true;
    setCaretPos(positionAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
}

bool TRichViewEdit::jumpsOnClick(Qt::KeyboardModifiers modifiers) const
{
    return settings().singleClick || (settings().ctrlJump && (modifiers & Qt::ControlModifier));
}

void TRichViewEdit::mouseMoveEvent(QMouseEvent* e)
{
    // Dragging with the left button after a press in the text extends the selection.
    if (m_mouseSelecting && (e->buttons() & Qt::LeftButton)) {
        setCaretPos(positionAt(e->position().toPoint()), true);
        return;
    }
    m_mouseSelecting = false;
    TCustomRichView::mouseMoveEvent(e);
    // The pointing hand shows only where a click would jump.
    viewport()->setCursor(hotItem() >= 0 && jumpsOnClick(e->modifiers()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void TRichViewEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !settings().dblClickSelectWord)
        return;
    // A double click selects the word around the clicked position.
    const auto [a, b] = wordAt(positionAt(e->position().toPoint()));
    select(a, b);
}

bool TRichViewEdit::takesTab() const
{
    return !m_readOnly && !settings().ignoreTab;
}

bool TRichViewEdit::typesTab(const QKeyEvent& e) const
{
    return e.key() == Qt::Key_Tab && !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
           && takesTab();
}

bool TRichViewEdit::event(QEvent* e)
{
    // Tab types a tab while the editor takes it, before it could move the keyboard on.
    if (e->type() == QEvent::KeyPress && typesTab(*static_cast<QKeyEvent*>(e)))
        return deliverGuarded(*this, *e, [&] {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        });
    return TCustomRichView::event(e);
}

void TRichViewEdit::focusInEvent(QFocusEvent* e)
{
    // Focus restarts the blink so the caret shows at once.
    m_focused = true;
    m_blink.Restart();
    viewport()->update();
    TCustomRichView::focusInEvent(e);
}

void TRichViewEdit::focusOutEvent(QFocusEvent* e)
{
    m_focused = false;
    m_blink.Stop();
    viewport()->update();
    TCustomRichView::focusOutEvent(e);
}

void TRichViewEdit::paintEvent(QPaintEvent* e)
{
    TCustomRichView::paintEvent(e);
    const RVDocLayout* lay = layout();
    if (!lay)
        return;
    QPainter p(viewport());
    // The caret is drawn as a one-pixel bar in the typing style's colour.
    if (caretShown()) {
        const QRect r = caretRect();
        if (!r.isNull())
            p.fillRect(r, QColor(color::toQColor(style()->textStyle(m_typingStyle).color)));
    }
}

} // namespace rir
