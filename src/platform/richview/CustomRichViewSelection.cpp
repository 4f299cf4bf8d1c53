// The selection of a rich-text view: positions in units, the mouse and keys that select,
// copying to the clipboard, and moving the keyboard through the hyperlinks with Tab.
#include "platform/richview/CustomRichView.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVTableItemInfo.h"
#include "platform/ui/UiService.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

namespace rir {

// The view's positions count units: each item adds its unitLength, and each item that startsLine
// adds one more unit for the break before it, so unitCount, unitText, positionToItem,
// itemToPosition and the start table in paintSelection all follow the same walk over the items.
// positionAt and wordAt turn mouse points into such positions, select keeps m_anchor and m_caret
// clamped to them, and selectedText, copy and paintSelection read the range back out of the items
// and the layout. Mouse handlers share hot and pressed link state, so a link only fires when press
// and release hit the same one without a drag. Tab navigation keeps the focused link as a pair of
// list pointer and item index, found again by collectLinks each time and cleared when focus
// leaves.
const QString TCustomRichView::RichFormMimeType = QStringLiteral("application/x-rir-rvxml");

namespace {

using LinkAt = std::pair<const TCustomRVData*, int>;

// The hyperlinks of a list in the order of the text: a table's cells row by row, each cell's
// items in order, in their place among the list's items.
void collectLinks(const TCustomRVData& data, const TRVStyle& style, std::vector<LinkAt>& links)
{
    // A table item is never a link itself: its cells are walked recursively, so links in nested
    // tables are found too, and each keeps its own cell's list pointer.
    for (int i = 0; i < data.itemCount(); ++i) {
        const TCustomRVItemInfo* item = data.item(i);
        if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(item)) {
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->colCount(); ++c)
                    if (const TRVTableCellData* cell = table->cell(r, c))
                        collectLinks(*cell, style, links);
        } else if (item->isHyperlink(style)) {
            // A link is identified by its list and index together, since equal indices in
            // different cells name different items.
            links.emplace_back(&data, i);
        }
    }
}

// The boxes of item `itemNo` of `data` in a layout and the table cells inside it, each with
// its line, offset to the text's coordinates.
void eachBoxOf(const RVDocLayout& lay, QPoint origin, const TCustomRVData* data, int itemNo,
               const std::function<void(const QRect&)>& found)
{
    // Cell layouts are searched recursively with the origin moved by the box's x, the line's top,
    // the cell's top-left and the content offsets, so every rectangle comes out in the outer
    // text's coordinates.
    for (const RVLine& line : lay.lines)
        for (int k = 0; k < line.boxCount; ++k) {
            const RVBox& b = lay.boxes[std::size_t(line.firstBox + k)];
            if (b.table >= 0 && std::size_t(b.table) < lay.tables.size()) {
                for (const RVCellLayout& c : lay.tables[std::size_t(b.table)].cells)
                    if (c.content)
                        eachBoxOf(*c.content, origin + QPoint(b.x, line.top) + c.rect.topLeft()
                                      + QPoint(c.contentLeft, c.contentTop),
                                  data, itemNo, found);
            } else if (lay.data == data && b.itemNo == itemNo) {
                // A width of at least 1 keeps a zero-width box from giving an empty rectangle,
                // which would vanish from the union in focusLinkRect.
                found(QRect(b.x, line.top, std::max(1, b.width), line.height).translated(origin));
            }
        }
}

} // namespace

// Characters below 32 become spaces one for one, so the length is kept and offsets into the item's
// text index the same characters in the result used for measuring.
QString TCustomRichView::shownText(QStringView s)
{
    QString out = s.toString();
    for (QChar& c : out)
        if (c.unicode() < 32)
            c = u' ';
    return out;
}

// Width of the characters from `from` up to `to`, plus the box's extra word spacing once per
// space: "a b c" with a wordSpacing of 3 gets 6 added.
qreal TCustomRichView::textAdvance(const QFontMetricsF& fm, const RVBox& b, const QString& shown, int from, int to)
{
    const QString part = shown.mid(from, to - from);
    qreal w = fm.horizontalAdvance(part);
    if (b.wordSpacing != 0)
        w += b.wordSpacing * part.count(u' ');
    return w;
}

// ---- positions ----

int TCustomRichView::unitCount() const
{
    // Items "ab" and "cd", where only "cd" starts a line, give 2 + 1 + 2 = 5 units.
    const TCustomRVData& d = RVData();
    int n = 0;
    for (int i = 0; i < d.itemCount(); ++i)
        n += (startsLine(d, i) ? 1 : 0) + unitLength(*d.item(i));
    return n;
}

// Builds a string whose indices are the positions: '\n' for each line start, the text of text
// items and one ObjectUnit per other item; copy and wordAt index into it.
QString TCustomRichView::unitText() const
{
    const TCustomRVData& d = RVData();
    QString out;
    for (int i = 0; i < d.itemCount(); ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        if (startsLine(d, i))
            out += u'\n';
        if (it.isText())
            out += it.text;
        else
            out += QChar(ObjectUnit);
    }
    return out;
}

QString TCustomRichView::selectedText() const
{
    const TCustomRVData& d = RVData();
    // Walks the units up to the end of the selection; a line break is written as CRLF only when
    // its unit lies inside the selection.
    const int a = selStart(), b = selEnd();
    QString out;
    int p = 0;
    for (int i = 0; i < d.itemCount() && p < b; ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        if (startsLine(d, i)) {
            if (p >= a)
                out += QLatin1String("\r\n");
            ++p;
        }
        const int len = unitLength(it);
        if (it.isText()) {
            // Text at p = 3 reading "hello" with a selection 5 to 7 gives from 5, to 7 and mid(2,
            // 2), which is "ll".
            const int from = std::max(a, p), to = std::min(b, p + len);
            if (from < to)
                out += it.text.mid(from - p, to - from);
        } else if (p >= a && p + 1 <= b) {
            if (const TRVControlItemInfo* ci = it.asControl())
                out += controlText(ci->control());
            else
                out += it.plainText();
        }
        p += len;
    }
    return out;
}

QString TCustomRichView::controlText(QWidget* control) const
{
    // The handler decides first; without one only a QLabel gives text, and one showing rich text
    // gives nothing rather than its markup.
    if (OnControlText)
        return OnControlText(const_cast<TCustomRichView*>(this), control);
    const auto* label = qobject_cast<const QLabel*>(control);
    return label && label->textFormat() != Qt::RichText ? label->text() : QString();
}

// Negative positions count as 0, positions past the end land at the end of the last item, and an
// empty list leaves -1 and 0.
void TCustomRichView::positionToItem(int pos, int& itemNo, int& offset) const
{
    const TCustomRVData& d = RVData();
    const int n = d.itemCount();
    itemNo = -1;
    offset = 0;
    int p = std::max(0, pos);
    for (int i = 0; i < n; ++i) {
        const TCustomRVItemInfo& it = *d.item(i);
        if (startsLine(d, i)) {
            if (p == 0) {
                itemNo = i - 1;
                offset = unitLength(*d.item(i - 1));
                return;
            }
            --p;
        }
        const int len = unitLength(it);
        // p <= len means a position equal to an item's length stays at that item's end: with "ab"
        // then "cd" starting a line, position 2 is item 0 offset 2 and position 3 is item 1 offset
        // 0, after the break.
        if (p <= len) {
            itemNo = i;
            offset = p;
            return;
        }
        p -= len;
    }
    if (n > 0) {
        itemNo = n - 1;
        offset = unitLength(*d.item(n - 1));
    }
}

// The inverse of positionToItem: the break unit of itemNo itself is added, so offset 0 lies after
// the break; item 1 offset 0 above gives 2 + 1 = 3. The offset is not checked against the item's
// length.
int TCustomRichView::itemToPosition(int itemNo, int offset) const
{
    const TCustomRVData& d = RVData();
    int p = 0;
    for (int i = 0; i < itemNo && i < d.itemCount(); ++i)
        p += (startsLine(d, i) ? 1 : 0) + unitLength(*d.item(i));
    if (itemNo < d.itemCount() && startsLine(d, itemNo))
        ++p;
    return p + offset;
}

int TCustomRichView::positionAt(QPoint viewportPoint) const
{
    const RVDocLayout* lay = layout();
    if (!lay || lay->lines.empty())
        return 0;
    const QPoint p = viewportPoint - docOrigin();
    // The first line whose bottom lies below the point; a point below every line falls on the last
    // line, one above the first line on the first.
    auto it = std::upper_bound(lay->lines.begin(), lay->lines.end(), p.y(),
                               [](int y, const RVLine& l) { return y < l.top + l.height; });
    if (it == lay->lines.end())
        --it;
    const RVLine& line = *it;
    // A line without boxes gives the start of its first item.
    if (line.boxCount == 0)
        return itemToPosition(line.firstItem, 0);
    const TCustomRVData& d = RVData();
    for (int k = 0; k < line.boxCount; ++k) {
        const RVBox& b = lay->boxes[std::size_t(line.firstBox + k)];
        const bool last = k + 1 == line.boxCount;
        // Left of the first box the position is the start of that box's text, or before the
        // object.
        if (k == 0 && p.x() < b.x)
            return itemToPosition(b.itemNo, b.lineIndex >= 0 ? b.from : 0);
        // Boxes wholly left of the point are skipped, except the last, which takes any point to
        // its right.
        if (p.x() >= b.x + b.width && !last)
            continue;
        // An object box is split at half its width: the left half gives the position before it,
        // the right half the one after.
        if (b.lineIndex < 0)
            return itemToPosition(b.itemNo, p.x() >= b.x + b.width / 2 ? 1 : 0);
        const TCustomRVItemInfo& item = *d.item(b.itemNo);
        const QFontMetricsF fm(style()->textStyle(item.styleNo).font());
        const QString shown = shownText(item.text);
        qreal x = b.x;
        int off = b.from;
        const int end = b.from + b.length;
        // Characters are passed while the point is past their middle: with 6-pixel characters from
        // x = 10, a point at 18 passes the first (middle 13) and stops at the second (middle 19),
        // giving from + 1.
        while (off < end) {
            const qreal w = textAdvance(fm, b, shown, off, off + 1);
            if (p.x() < x + w / 2)
                break;
            x += w;
            ++off;
        }
        // The blank ending a wrapped line belongs before the next line's start.
        if (off == end && end < int(item.text.size()) && off > b.from && item.text.at(off - 1).isSpace())
            --off;
        return itemToPosition(b.itemNo, off);
    }
    return unitCount();
}

std::pair<int, int> TCustomRichView::wordAt(int pos) const
{
    const QString t = unitText();
    // Grows both ways over isWordChar from the clamped position; off a word both ends stay equal,
    // and the range is empty.
    int a = std::clamp(pos, 0, int(t.size())), b = a;
    while (a > 0 && isWordChar(t.at(a - 1)))
        --a;
    while (b < int(t.size()) && isWordChar(t.at(b)))
        ++b;
    return {a, b};
}

void TCustomRichView::select(int anchor, int caret)
{
    // Both ends are clamped to the current unit count; the anchor is the end that stays put while
    // mouseMoveEvent moves the caret.
    const int n = unitCount();
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    viewport()->update();
}

bool TCustomRichView::canSelect() const
{
    // An editor can always select; a view only when the setting allows it and it can take focus,
    // which Ctrl+A and Ctrl+C need.
    return isEditor() || (m_settings.allowSelection && focusPolicy() != Qt::NoFocus);
}

void TCustomRichView::takeKeyboardForSelection()
{
    // The view takes the keyboard by itself (see the constructor): only a press on its text or
    // a selection made with the mouse gives it the keys, for Ctrl+A and Ctrl+C; a click on the
    // blank part leaves the keyboard where it was.
    if (!hasFocus() && isEnabled())
        setFocus(Qt::MouseFocusReason);
}

// ---- clipboard ----

void TCustomRichView::copy()
{
    if (!hasSelection())
        return;
    const RVViewSettings& opt = m_settings;
    ui::UiService& ui = ui::UiService::current();
    // A picture selected alone goes to the clipboard as a picture.
    if (opt.autoCopyImage && selEnd() - selStart() == 1 && unitText().at(selStart()) == QChar(ObjectUnit)) {
        int itemNo, offset;
        // selEnd is looked up and not selStart, because a position equal to an item's start maps
        // to the end of the item before it; one unit past the object's start maps to the object
        // itself.
        positionToItem(selEnd(), itemNo, offset);
        // Only a graphic item is copied as a picture; any other object falls through to the text
        // copy.
        const auto* item = itemNo >= 0 ? dynamic_cast<const TRVGraphicItemInfo*>(RVData().item(itemNo)) : nullptr;
        if (item && item->picture && !item->picture->isEmpty()) {
            // At most the size of a picture taken in (a metafile may say it is larger), with
            // its proportions.
            QSize size = item->picture->size();
            if (!imagecodecs::sizeAllowed(size, Graphic::MaxSide, Graphic::MaxPixels)) {
                // The factor is the smallest of 1, the side limit over the longer side, and the
                // root of the pixel limit over the area; with limits of 1000 and 500000, a 2000 by
                // 1000 picture gets min(1, 0.5, 0.5) and becomes 1000 by 500.
                const double shrink = std::min({1.0, double(Graphic::MaxSide) / std::max(size.width(), size.height()),
                                                std::sqrt(double(Graphic::MaxPixels) / (double(size.width()) * size.height()))});
                size = QSize(std::max(1, int(size.width() * shrink)), std::max(1, int(size.height() * shrink)));
            }
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            // White lies under any transparent parts of the picture.
            image.fill(Qt::white);
            QPainter p(&image);
            item->picture->draw(p, image.rect());
            p.end();
            ui.setClipboardImage(image);
            return;
        }
    }
    // One kind of plain text: either text option puts it there. The program's own form goes
    // beside it (rich text in other formats has no clipboard form in this system).
    const bool text = opt.autoCopyText || opt.autoCopyUnicodeText;
    const QString plain = text ? selectedText() : QString();
    // The own form needs both the option and a handler; an empty result leaves a plain-text copy
    // only.
    const QByteArray own = opt.autoCopyRvf && OnCopyRichForm ? OnCopyRichForm(this) : QByteArray();
    // With the own form present, the plain text goes beside it even when it is empty.
    if (!own.isEmpty())
        ui.setClipboardData(plain, RichFormMimeType, own);
    else if (!plain.isEmpty())
        ui.setClipboardText(plain);
}

// ---- painting ----

void TCustomRichView::paintSelection(QPainter& p, const QRect& area)
{
    const RVDocLayout* lay = layout();
    if (!lay || !hasSelection())
        return;
    const TCustomRVData& d = RVData();
    // start holds each item's position after its own break, the same count itemToPosition makes.
    std::vector<int> start(std::size_t(d.itemCount()));
    int pos = 0;
    for (int i = 0; i < d.itemCount(); ++i) {
        if (startsLine(d, i))
            ++pos;
        start[std::size_t(i)] = pos;
        pos += unitLength(*d.item(i));
    }
    // A selection the content no longer holds (the text was replaced) shows nothing.
    if (selEnd() > pos)
        return;
    // Focus chooses the active or inactive colour; an invalid one falls back to a fixed blue, and
    // alpha 110 keeps the text under it visible.
    QColor sel = color::toQColor(hasFocus() ? style()->selColor : style()->inactiveSelColor);
    if (!sel.isValid())
        sel = QColor(51, 153, 255);
    sel.setAlpha(110);
    const int a = selStart(), b = selEnd();
    const QPoint o = docOrigin();
    // The paint area is moved into document coordinates, so lines are compared with it directly
    // and lines outside it are skipped.
    const QRect clip = area.translated(-o);
    for (const RVLine& line : lay->lines) {
        if (line.top > clip.bottom() || line.top + line.height < clip.top())
            continue;
        for (int k = 0; k < line.boxCount; ++k) {
            const RVBox& bx = lay->boxes[std::size_t(line.firstBox + k)];
            if (bx.itemNo < 0 || bx.itemNo >= d.itemCount())
                continue;
            const TCustomRVItemInfo& it = *d.item(bx.itemNo);
            const int s = start[std::size_t(bx.itemNo)];
            int x0, x1;
            if (bx.lineIndex >= 0) {
                // The selection is cut to the characters this box shows, both in positions; a box
                // holding none of them paints nothing.
                const int from = std::max(a, s + bx.from), to = std::min(b, s + bx.from + bx.length);
                if (from >= to)
                    continue;
                const QFontMetricsF fm(style()->textStyle(it.styleNo).font());
                const QString shown = shownText(it.text);
                x0 = bx.x + int(textAdvance(fm, bx, shown, bx.from, from - s));
                // Left edge rounded down, right edge up, so a partly covered pixel is painted.
                x1 = bx.x + int(std::ceil(textAdvance(fm, bx, shown, bx.from, to - s)));
            } else {
                // An object box is painted whole, and only when its single unit is selected.
                if (s < a || s + 1 > b)
                    continue;
                x0 = bx.x;
                x1 = bx.x + bx.width;
            }
            // A QRect built from two corners includes both, hence the -1 on the right and bottom.
            p.fillRect(QRect(QPoint(x0, line.top), QPoint(x1 - 1, line.top + line.height - 1)).translated(o), sel);
        }
    }
}

void TCustomRichView::paintLinkFocus(QPainter& p, const QRect& area)
{
    const RVDocLayout* lay = layout();
    // The dotted frame is shown only while the view has focus and a link is chosen.
    if (!lay || m_focusLink < 0 || !hasFocus())
        return;
    const QPoint o = docOrigin();
    const QRect clip = area.translated(-o);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Rectangles come in document coordinates, are tested against the clip and then moved by the
    // origin; a link wrapped over lines gets one frame per box.
    eachBoxOf(*lay, QPoint(), m_focusLinkData, m_focusLink, [&](const QRect& r) {
        if (r.intersects(clip))
            p.drawRect(r.adjusted(0, 0, -1, -1).translated(o));
    });
}

QRect TCustomRichView::focusLinkRect() const
{
    QRect all;
    // The union of all the link's boxes in document coordinates; it stays empty without a link or
    // a layout, or when the link has no box in it.
    if (const RVDocLayout* lay = layout(); lay && m_focusLink >= 0)
        eachBoxOf(*lay, QPoint(), m_focusLinkData, m_focusLink, [&](const QRect& r) { all |= r; });
    return all;
}

// ---- mouse and keys ----

void TCustomRichView::pressLink(QMouseEvent* e)
{
    // The move handler updates the hot link under the pointer, which is then remembered as the
    // pressed one; the drag flag starts clear for each press.
    m_dragSelected = false;
    mouseMoveEvent(e);
    m_pressData = m_hotData;
    m_pressItem = m_hotItem;
}

void TCustomRichView::mousePressEvent(QMouseEvent* e)
{
    m_mouseSelecting = false;
    pressLink(e);
    // This comes before the left-button test, so a right click collapses the selection even where
    // selecting is not allowed.
    if (e->button() == Qt::RightButton && m_settings.rightClickDeselect && hasSelection())
        select(m_caret, m_caret);
    if (e->button() != Qt::LeftButton || !canSelect() || !m_layout)
        return;
    m_mouseSelecting = true;
    const int p = positionAt(e->position().toPoint());
    // With Shift the old anchor stays and the press extends the selection.
    select(e->modifiers() & Qt::ShiftModifier ? m_anchor : p, p);
    // The keyboard is taken only when the press hits a box or leaves a selection, as with Shift.
    if (m_layout->hitTest(e->position().toPoint() - docOrigin()).box || hasSelection())
        takeKeyboardForSelection();
}

void TCustomRichView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_layout)
        return;
    // Called from press and release as well as on moves; selection follows only while a
    // left-button press that began selecting is held.
    if (m_mouseSelecting && (e->buttons() & Qt::LeftButton)) {
        select(m_anchor, positionAt(e->position().toPoint()));
        // Once any selection appears during the press the flag stays set until the next press.
        m_dragSelected = m_dragSelected || hasSelection();
        if (hasSelection())
            takeKeyboardForSelection();
    }
    const RVDocLayout::Hit hit = m_layout->hitTest(e->position().toPoint() - docOrigin());
    // The item index is checked against its list before asking whether it is a hyperlink.
    if (hit.box && hit.layout && hit.layout->data && hit.box->itemNo >= 0
        && hit.box->itemNo < hit.layout->data->itemCount()
        && hit.layout->data->item(hit.box->itemNo)->isHyperlink(*style()))
        setHot(hit.layout->data, hit.box->itemNo);
    else
        setHot(nullptr, -1);
}

void TCustomRichView::mouseReleaseEvent(QMouseEvent* e)
{
    // A last move updates the hot link under the release point, which must match the pressed one
    // for a click.
    mouseMoveEvent(e);
    m_mouseSelecting = false;
    // A press that selected text by dragging is not a click on the link it started on.
    if (e->button() == Qt::LeftButton && m_pressItem >= 0 && m_pressData == m_hotData && m_pressItem == m_hotItem
        && !m_dragSelected) {
        TCustomRVData* data = const_cast<TCustomRVData*>(m_hotData);
        const int item = m_hotItem;
        // The press state is cleared before OnJump is called, with the link kept in locals.
        m_pressData = nullptr;
        m_pressItem = -1;
        if (OnJump)
            OnJump(data, item);
    }
}

void TCustomRichView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !canSelect() || !m_settings.dblClickSelectWord || !m_layout)
        return QAbstractScrollArea::mouseDoubleClickEvent(e);
    const auto [a, b] = wordAt(positionAt(e->position().toPoint()));
    select(a, b);
    if (hasSelection())
        takeKeyboardForSelection();
}

bool TCustomRichView::usesTabKey(const QKeyEvent* e) const
{
    // Editors keep Tab for themselves; Backtab counts as well and always moves backwards, since
    // forward needs Key_Tab.
    if (isEditor() || (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab))
        return false;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // Tab mode takes Tab without Ctrl, CtrlTab mode only with Ctrl, and any other mode never.
    switch (m_settings.tabNavigation) {
    case RVTabNavigation::Tab: return !ctrl;
    case RVTabNavigation::CtrlTab: return ctrl;
    default: return false;
    }
}

void TCustomRichView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        copy();
        return e->accept();
    }
    if (e->matches(QKeySequence::SelectAll) && canSelect()) {
        selectAll();
        return e->accept();
    }
    if (usesTabKey(e)) {
        const bool forward = e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
        // Past the first or last link the keyboard moves on to the next or previous widget.
        if (!moveLinkFocus(forward))
            QAbstractScrollArea::focusNextPrevChild(forward);
        return e->accept();
    }
    if (!isEditor() && m_focusLink >= 0
        && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        // Only a link the text still holds (its cell may have gone with a cleared step).
        std::vector<LinkAt> links;
        // The links are collected afresh, so the pair fires only if it is still found in the text.
        collectLinks(RVData(), *style(), links);
        if (std::find(links.begin(), links.end(), LinkAt(m_focusLinkData, m_focusLink)) != links.end()) {
            if (OnJump)
                OnJump(const_cast<TCustomRVData*>(m_focusLinkData), m_focusLink);
            return e->accept();
        }
    }
    // Keys not handled here go to the base class.
    QAbstractScrollArea::keyPressEvent(e);
}

bool TCustomRichView::focusNextPrevChild(bool next)
{
    // Tab without Ctrl reaches here before the key handler: the hyperlinks come first.
    if (!isEditor() && hasFocus() && m_settings.tabNavigation == RVTabNavigation::Tab && moveLinkFocus(next))
        return true;
    // Leaving the view drops the link focus and repaints to remove its frame.
    if (m_focusLink >= 0) {
        m_focusLink = -1;
        m_focusLinkData = nullptr;
        viewport()->update();
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool TCustomRichView::moveLinkFocus(bool forward)
{
    // Every hyperlink of the text, also those in table cells.
    std::vector<LinkAt> links;
    collectLinks(RVData(), *style(), links);
    const int n = int(links.size());
    const auto current = std::find(links.begin(), links.end(), LinkAt(m_focusLinkData, m_focusLink));
    // Without a current link, or when it is gone, forward starts at the first and backward at the
    // last; otherwise one step. With 3 links and index 2 focused, forward gives 3, which clears
    // the focus and returns false.
    const int i = m_focusLink < 0 || current == links.end() ? (forward ? 0 : n - 1)
                                                             : int(current - links.begin()) + (forward ? 1 : -1);
    if (i >= 0 && i < n) {
        m_focusLinkData = links[std::size_t(i)].first;
        m_focusLink = links[std::size_t(i)].second;
        // A layout is built first so the link's rectangle can be found.
        if (!m_layout)
            format();
        // The view scrolls to the link's line (a link in a cell: the cell's line).
        if (const QRect r = focusLinkRect(); !r.isEmpty())
            setVScrollPos(r.top() + m_settings.topMargin);
    } else {
        m_focusLink = -1;
        m_focusLinkData = nullptr;
    }
    viewport()->update();
    return m_focusLink >= 0;
}

void TCustomRichView::focusInEvent(QFocusEvent* e)
{
    // Tabbed into: the first (or, going back, the last) hyperlink has the keyboard.
    m_focusLink = -1;
    m_focusLinkData = nullptr;
    if (!isEditor() && m_settings.tabNavigation != RVTabNavigation::None
        && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason))
        moveLinkFocus(e->reason() == Qt::TabFocusReason);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TCustomRichView::focusOutEvent(QFocusEvent* e)
{
    // A popup or a window change keeps the link, so its frame returns when focus comes back.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) {
        m_focusLink = -1;
        m_focusLinkData = nullptr;
    }
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

} // namespace rir
