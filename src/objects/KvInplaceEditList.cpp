/*
 * Implements a cell editor that has a button at one edge, together with the popup list that button
 * drops down. The button either drops a pick list or fires an edit-button callback. UpdateContents
 * reads the cell's style from the grid, resets the loaded flag and chooses the active list.
 * DropDown loads the items through OnGetPickListItems, then sizes, places and shows the list, and
 * installs an application-wide event filter so that a press anywhere else closes it. CloseUp hides
 * the list and, when it accepts, writes the chosen item's text into the editor and the grid's
 * cell. The editor keeps the focus throughout, so keys reach the open list only through HandleKey;
 * the list's mouse release and the editor's drag tracking both end in CloseUp.
 */
#include "objects/KvInplaceEditList.h"
#include "platform/LogCaught.h"

#include "platform/ui/ScrollBar.h"
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace rir {

// ---------------------------------------------------------------------------------------------
// TPopupListbox
// ---------------------------------------------------------------------------------------------

namespace {
// Room an item's text needs beside it inside the list.
int itemTextMargin(const QWidget* w)
{
    // Twice the style's focus-frame horizontal margin plus one on each side, so a margin of 2
    // gives 6 pixels added to the text's advance.
    return 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
}
// The list's frame line width; DropDown counts it twice when it works out the list's non-client
// width.
constexpr int ListFrame = 1;
} // namespace

// The editor is the Qt parent, so the list is deleted with it, although the Tool flag makes it a
// separate top-level window.
TPopupListbox::TPopupListbox(TKvInplaceEditList* editor)
    : QListWidget(editor), m_editor(editor)
{
    // A window that never takes focus, so the keyboard stays with the editor and keys reach the
    // list only through the editor's ProcessKey calling HandleKey.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(ListFrame);
    setUniformItemSizes(true);
    ui::useScrollBars(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The list shows its choice as the focused list does, although the editor keeps the focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    // Stays hidden until DropDown shows it.
    hide();
}

// Copies the item texts in row order; DropDown uses this both to re-add the items and to look up
// the editor's text with indexOf.
QStringList TPopupListbox::Items() const
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items << item(i)->text();
    return items;
}

// clear() also drops the current row. Each item's size hint uses the font at call time, which is
// why DropDown calls this again after it sets the list's font.
void TPopupListbox::SetItems(const QStringList& items)
{
    clear();
    const int h = ItemHeight();
    for (const QString& text : items) {
        auto* it = new QListWidgetItem(text, this);
        it->setSizeHint(QSize(TextWidth(text), h));
    }
}

// Any index outside 0..count()-1, such as the -1 that indexOf returns for a text not in the list,
// leaves no current row, so CloseUp then takes nothing.
void TPopupListbox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(index);
}

int TPopupListbox::ItemHeight() const
{
    return fontMetrics().height();
}

int TPopupListbox::TextWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text) + itemTextMargin(this);
}

// The order matters: Tab is checked first, then the characters that reset the search, then
// printable characters for the search; only what is left goes to the list's own navigation.
void TPopupListbox::HandleKey(QKeyEvent* e)
{
    const int key = TKvCustomGrid::KeyCode(e);
    if (key == Qt::Key_Tab && !(e->modifiers() & Qt::AltModifier)) {
        // Tab moves on to the next cell.
        int k = key;
        // k is a copy of the key, so a change the grid makes to it is not seen here.
        m_editor->Grid()->KeyDown(k, e->modifiers());
        return;
    }
    const QChar ch = TKvCustomGrid::TypedChar(e);
    // Backspace and Escape characters only empty the search text; the selection stays where it is.
    if (ch == QChar(0x08) || ch == QChar(0x1B)) {
        SearchText.clear();
        return;
    }
    if (!ch.isNull() && ch.unicode() >= 0x20) {
        // A pause longer than SearchResetMs starts a new search. For example, "c" followed by "a"
        // within 2 s searches "ca", while "a" typed 3 s after "c" searches "a". Past
        // MaxSearchLength characters the text stops growing, and when no item matches, the current
        // row is left unchanged.
        const qint64 now = m_editor->Grid()->TickCount();
        if (now - SearchTickCount > SearchResetMs)
            SearchText.clear();
        SearchTickCount = now;
        if (SearchText.length() < MaxSearchLength)
            SearchText += ch;
        // The first item that starts with the search text, in any case.
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text().startsWith(SearchText, Qt::CaseInsensitive)) {
                setCurrentRow(i);
                break;
            }
        }
        return;
    }
    // Arrows, page keys and other keys get the default list navigation.
    QListWidget::keyPressEvent(e);
}

void TPopupListbox::keyPressEvent(QKeyEvent* e)
{
    guardEvent([&] {
        HandleKey(e);
        // Accepted, so the key does not propagate on to the parent editor.
        e->accept();
    });
}

void TPopupListbox::PressAt(const QPoint& pos)
{
    // itemAt takes viewport coordinates, hence the mapping from the list's own coordinates; a
    // point on the frame or below the last item selects nothing.
    if (QListWidgetItem* it = itemAt(viewport()->mapFrom(this, pos)))
        setCurrentItem(it);
}

void TPopupListbox::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // The default handling runs first, so a release over an item has already made it current
        // when CloseUp reads ItemIndex.
        QListWidget::mouseReleaseEvent(e);
        // Releasing inside the list takes the choice; outside it closes the list without it.
        const QPoint p = mapFromGlobal(e->globalPosition().toPoint());
        m_editor->CloseUp(rect().contains(p));
    });
}

// ---------------------------------------------------------------------------------------------
// TKvInplaceEditList
// ---------------------------------------------------------------------------------------------

TKvInplaceEditList::TKvInplaceEditList(TKvCustomGrid* grid)
    : TKvInplaceEdit(grid), m_buttonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this))
{
    // With mouse tracking on, mouseMoveEvent also sees moves without a button held, which it needs
    // to switch the cursor over the button. The button starts as wide as the style's scroll-bar
    // extent.
    setMouseTracking(true);
}

TKvInplaceEditList::~TKvInplaceEditList()
{
    // Removes the application-wide filter if the list was still open; when the filter is already
    // off this does nothing.
    watchOutsidePresses(false);
}

void TKvInplaceEditList::SetButtonWidth(int value)
{
    // A negative width is clamped to 0. BoundsChanged then narrows the text area by the new width.
    m_buttonWidth = std::max(0, value);
    BoundsChanged();
    update();
}

// Created lazily with this editor as its parent; the same instance serves every pick-list cell.
TPopupListbox* TKvInplaceEditList::PickList()
{
    if (!m_pickList)
        m_pickList = new TPopupListbox(this);
    return m_pickList;
}

// The button spans the full height at the trailing edge. For example, a width of 100 with a button
// of 17 gives x from 83 to 99; in right-to-left layout it sits at x 0..16.
QRect TKvInplaceEditList::ButtonRect() const
{
    if (m_editStyle == TEditStyle::esSimple)
        return {};
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(0, 0, m_buttonWidth, height());
    return QRect(width() - m_buttonWidth, 0, m_buttonWidth, height());
}

void TKvInplaceEditList::BoundsChanged()
{
    // The base computes EditRect first; the text area is then cut back by the button width on the
    // button's side, so with a right of 99 and a 17-pixel button it ends at 82.
    TKvInplaceEdit::BoundsChanged();
    if (m_editStyle == TEditStyle::esSimple)
        return;
    QRect r = EditRect();
    if (layoutDirection() == Qt::RightToLeft)
        r.setLeft(m_buttonWidth);
    else
        r.setRight(r.right() - m_buttonWidth);
    SetEditRect(r);
}

void TKvInplaceEditList::UpdateContents()
{
    // Any open list is closed, rejecting its choice, before the style changes. Clearing the loaded
    // flag makes the next cell ask for its own items again.
    CloseUp(false);
    m_activeList = nullptr;
    m_pickListLoaded = false;
    // Only the pick-list style gets an active list. Without one, DropDown does nothing and the
    // arrow is painted in the shadow colour.
    m_editStyle = Grid()->GetEditStyle(Grid()->Col(), Grid()->Row());
    if (m_editStyle == TEditStyle::esPickList)
        m_activeList = PickList();
    TKvInplaceEdit::UpdateContents();
    // Runs after the style is set, because BoundsChanged reads m_editStyle to decide whether to
    // cut room for the button.
    BoundsChanged();
    update();
}

// Items load at most once per cell. The handler receives the current items and may replace them;
// with no handler the existing items stay.
void TKvInplaceEditList::DoGetPickListItems()
{
    if (m_pickListLoaded)
        return;
    if (OnGetPickListItems) {
        QStringList items = PickList()->Items();
        OnGetPickListItems(Grid()->Col(), Grid()->Row(), items);
        PickList()->SetItems(items);
    }
    // The flag is set only for a non-empty list, so an empty result is asked for again on the next
    // drop-down.
    m_pickListLoaded = PickList()->count() > 0;
}

void TKvInplaceEditList::DropDown()
{
    // Does nothing when the list is already open or the cell has no list.
    if (m_listVisible || !m_activeList)
        return;
    // Set so that a drag starting from the button can carry on into the list, as handled in
    // mouseMoveEvent.
    m_tracking = true;
    TPopupListbox* list = m_activeList;
    int listWidth = width();
    int listHeight = list->height();
    if (list == m_pickList) {
        DoGetPickListItems();
        QPalette pal = list->palette();
        // The list's background follows the editor's base colour and its font follows the editor's
        // font.
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
        list->setPalette(pal);
        list->setFont(font());
        // The items take their heights from the list's font.
        list->SetItems(list->Items());
        const int n = list->count();
        const int itemHeight = list->ItemHeight();
        const bool limited = DropDownRows > 0 && n >= DropDownRows;
        // Worked example: with DropDownRows 8, 20 items and 16-pixel items, the height is 8*16+4 =
        // 132; with DropDownRows 0 and 5 items it is 5*16+4 = 84.
        listHeight = (limited ? DropDownRows : n) * itemHeight + 4;
        // The match uses exact, case-sensitive indexOf; an empty or unmatched text leaves no item
        // selected.
        list->SetItemIndex(text().isEmpty() ? -1 : int(list->Items().indexOf(text())));
        // The client area grows to the widest item's text.
        const bool scrolls = DropDownRows > 0 && n > DropDownRows;
        // limited uses >= but scrolls uses >, so with exactly DropDownRows items the list is that
        // tall and shows no scroll bar.
        const int nonClient = 2 * ListFrame + (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
        int clientWidth = listWidth - nonClient;
        for (const QString& item : list->Items())
            clientWidth = std::max(clientWidth, list->TextWidth(item));
        // The list is at least as wide as the editor and grows to fit the widest text. For
        // example, an editor of 120, a non-client width of 2 and a widest text of 150 give a
        // client width of 150 and a list width of 152.
        listWidth = clientWidth + nonClient;
    }
    list->resize(listWidth, listHeight);
    // Below the editor, or above it when it would pass the bottom of the screen.
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QRect screen = ui::UiService::current().screenGeometry(at);
    // QRect's bottom() is inclusive, hence the +1. For example, with a screen bottom of 1079, a
    // list at y 1000 with height 100 reaches 1100, which is past 1080, so the list opens above the
    // editor.
    if (at.y() + listHeight > screen.bottom() + 1)
        at.setY(mapToGlobal(QPoint(0, 0)).y() - listHeight);
    list->move(at);
    list->show();
    m_listVisible = true;
    watchOutsidePresses(true);
    update();
    // Focus returns to the editor so that later keys keep arriving in ProcessKey.
    setFocus(Qt::OtherFocusReason);
}

void TKvInplaceEditList::CloseUp(bool Accept)
{
    if (!m_listVisible)
        return;
    // Releases any mouse grab left by a drag from the button.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    m_tracking = false;
    m_pressed = false;
    m_listHasMouse = false;
    QString value;
    bool taken = false;
    // The chosen text is read before the list hides. Only the pick list with a current row yields
    // a value.
    if (m_activeList == m_pickList && m_pickList && m_pickList->ItemIndex() >= 0) {
        value = m_pickList->item(m_pickList->ItemIndex())->text();
        taken = true;
    }
    if (m_activeList)
        m_activeList->hide();
    m_listVisible = false;
    watchOutsidePresses(false);
    update();
    // Writes only when accepting, with an item chosen whose text differs from the editor's. The
    // text goes quietly into the editor, and then once into the cell through the grid.
    if (Accept && taken && value != text()) {
        SetTextQuietly(value);
        setModified(true);
        Grid()->SetEditText(Grid()->Col(), Grid()->Row(), value);
    }
}

// Setting Key to 0 means the key was consumed. Alt+Up and Alt+Down toggle the list, closing it
// with acceptance; Return accepts and Escape rejects, but only while the list is open. Keypad
// Enter is not handled here.
void TKvInplaceEditList::DoDropDownKeys(int& Key, TShiftState Shift)
{
    switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (Shift & Qt::AltModifier) {
            if (m_listVisible)
                CloseUp(true);
            else
                DropDown();
            Key = 0;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Escape:
        if (m_listVisible && !(Shift & Qt::AltModifier)) {
            CloseUp(Key == Qt::Key_Return);
            Key = 0;
        }
        break;
    default:
        break;
    }
}

// Without an OnEditButtonClick handler, the button does nothing.
void TKvInplaceEditList::DoEditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

// Only pick-list cells take this path. While their list is open, every key that is not consumed
// goes to the list instead of the text, so typing searches the list.
void TKvInplaceEditList::ProcessKey(QKeyEvent* e)
{
    if (m_editStyle == TEditStyle::esPickList) {
        int key = TKvCustomGrid::KeyCode(e);
        DoDropDownKeys(key, e->modifiers());
        // A key the drop-down handling took is gone, typed character and all.
        if (key == 0)
            return;
        if (m_listVisible && m_activeList) {
            m_activeList->HandleKey(e);
            return;
        }
    }
    TKvInplaceEdit::ProcessKey(e);
}

void TKvInplaceEditList::KeyDown(int& Key, TShiftState Shift)
{
    // Shift must equal Ctrl exactly, so Ctrl+Shift+Return falls through to the base. Removing the
    // pending character keeps the Return out of the typed-character step.
    if (m_editStyle == TEditStyle::esEllipsis && Key == Qt::Key_Return && Shift == Qt::ControlModifier) {
        DoEditButtonClick();
        RemovePendingChar();
        return;
    }
    TKvInplaceEdit::KeyDown(Key, Shift);
}

void TKvInplaceEditList::DblClick()
{
    // The base double-click handling runs for simple cells, and for any cell whose grid has an
    // OnDblClick handler.
    if (m_editStyle == TEditStyle::esSimple || Grid()->OnDblClick) {
        TKvInplaceEdit::DblClick();
        return;
    }
    if (m_editStyle == TEditStyle::esEllipsis) {
        DoEditButtonClick();
        return;
    }
    // A pick list: the next item (after the last, the first) becomes the text.
    DoGetPickListItems();
    TPopupListbox* list = PickList();
    if (list->count() == 0)
        return;
    const int index = int(list->Items().indexOf(text()));
    // Worked example: with items "", "Cash", "Land" and the text "Cash" (index 1), the next item
    // is "Land"; after "Land" comes index 0; a text not in the list gives -1 and so index 0.
    const int next = (index + 1) % list->count();
    list->SetItemIndex(next);
    const QString value = list->item(next)->text();
    SetTextQuietly(value);
    setModified(true);
    Grid()->SetEditText(Grid()->Col(), Grid()->Row(), value);
    selectAll();
}

// ---- mouse -----------------------------------------------------------------------------------

void TKvInplaceEditList::trackButton(const QPoint& pos)
{
    // Repaints only the button, and only when its pressed state changes.
    const bool pressed = ButtonRect().contains(pos);
    if (pressed != m_pressed) {
        m_pressed = pressed;
        update(ButtonRect());
    }
}

void TKvInplaceEditList::stopTracking()
{
    if (!m_tracking)
        return;
    // (-1, -1) lies outside the button in every layout, so this clears the pressed state before
    // tracking ends.
    trackButton(QPoint(-1, -1));
    m_tracking = false;
}

void TKvInplaceEditList::mousePressEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // A left press on the button closes an open list without its choice. When the list is
        // closed, the press starts tracking; for an ellipsis cell there is no active list, and the
        // release then fires the click.
        if (e->button() == Qt::LeftButton && m_editStyle != TEditStyle::esSimple &&
            ButtonRect().contains(e->position().toPoint())) {
            if (m_listVisible) {
                CloseUp(false);
            } else {
                m_tracking = true;
                trackButton(e->position().toPoint());
                if (m_activeList)
                    DropDown();
            }
            e->accept();
            return;
        }
        TKvInplaceEdit::mousePressEvent(e);
    });
}

void TKvInplaceEditList::mouseMoveEvent(QMouseEvent* e)
{
    guardEvent([&] {
        const QPoint pos = e->position().toPoint();
        setCursor(ButtonRect().contains(pos) ? Qt::ArrowCursor : Qt::IBeamCursor);
        // The press began on the editor, so its drag events keep coming here; they are mapped into
        // the list's coordinates to see whether the drag has reached the list.
        if (m_listVisible && m_activeList && (m_tracking || m_listHasMouse)) {
            const QPoint listPos = m_activeList->mapFromGlobal(mapToGlobal(pos));
            if (m_activeList->rect().contains(listPos)) {
                // Dragging from the button into the list picks the item under the mouse.
                stopTracking();
                m_listHasMouse = true;
                m_activeList->PressAt(listPos);
                e->accept();
                return;
            }
        }
        if (m_tracking)
            trackButton(pos);
        // Once a drag has entered the list, moves outside it are not passed to the edit, so they
        // select no text.
        if (m_listHasMouse) {
            e->accept();
            return;
        }
        TKvInplaceEdit::mouseMoveEvent(e);
    });
}

void TKvInplaceEditList::mouseReleaseEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // A drag that went into the list ends here: released inside the list it takes the item,
        // released outside it rejects.
        if (m_listHasMouse && m_activeList) {
            const QPoint listPos = m_activeList->mapFromGlobal(mapToGlobal(e->position().toPoint()));
            m_listHasMouse = false;
            CloseUp(m_activeList->rect().contains(listPos));
            e->accept();
            return;
        }
        // Read before stopTracking clears it. The ellipsis click fires only when the button is
        // still pressed at release, that is, when the mouse is released over it.
        const bool wasPressed = m_pressed;
        stopTracking();
        if (e->button() == Qt::LeftButton && m_editStyle == TEditStyle::esEllipsis && wasPressed)
            DoEditButtonClick();
        TKvInplaceEdit::mouseReleaseEvent(e);
    });
}

void TKvInplaceEditList::mouseDoubleClickEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // A double click on the button is no double click of the edit.
        if (m_editStyle != TEditStyle::esSimple && ButtonRect().contains(e->position().toPoint())) {
            e->accept();
            return;
        }
        TKvInplaceEdit::mouseDoubleClickEvent(e);
    });
}

// ---- closing on focus loss and outside presses -----------------------------------------------

void TKvInplaceEditList::focusOutEvent(QFocusEvent* e)
{
    guardEvent([&] {
        // Showing the list may activate its window on some platforms: that is no loss of focus.
        const bool toOwnList = m_activeList && (QApplication::activeWindow() == m_activeList ||
                                                QApplication::focusWidget() == m_activeList);
        // Any other loss of focus closes the list without taking its choice.
        if (!toOwnList)
            CloseUp(false);
        TKvInplaceEdit::focusOutEvent(e);
    });
}

void TKvInplaceEditList::hideEvent(QHideEvent* e)
{
    guardEvent([&] {
        // The list is a separate window, so it would stay on screen after the editor hides unless
        // it is closed here, rejecting.
        CloseUp(false);
        TKvInplaceEdit::hideEvent(e);
    });
}

void TKvInplaceEditList::watchOutsidePresses(bool on)
{
    // m_watching prevents installing the filter twice or removing it when it is not installed.
    if (on == m_watching)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TKvInplaceEditList::eventFilter(QObject* watched, QEvent* event)
{
    // While installed, this sees the events of every object in the application.
    return deliverGuarded(*this, *event, [&] { return filterEvent(watched, event); });
}

bool TKvInplaceEditList::filterEvent(QObject* watched, QEvent* event)
{
    if (m_listVisible &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress)) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Presses on the editor, the list, or any child of either count as inside. A watched
        // object that is not a widget is ignored.
        const bool ours = w && (w == this || isAncestorOf(w) ||
                                (m_activeList && (w == m_activeList || m_activeList->isAncestorOf(w))));
        if (w && !ours)
            CloseUp(false);
    }
    // Closing does not swallow the press; the result is whatever the base filter returns.
    return TKvInplaceEdit::eventFilter(watched, event);
}

// ---- painting --------------------------------------------------------------------------------

void TKvInplaceEditList::paintEvent(QPaintEvent* e)
{
    // The base draws the text first, and the button is painted over it.
    TKvInplaceEdit::paintEvent(e);
    if (m_editStyle == TEditStyle::esSimple)
        return;
    QPainter p(this);
    paintButton(p);
}

void TKvInplaceEditList::paintButton(QPainter& p)
{
    const QRect r = ButtonRect();
    if (r.isEmpty())
        return;
    const QColor face = color::toQColor(clBtnFace);
    const QColor light = color::toQColor(clBtnHighlight);
    const QColor shadow = color::toQColor(clBtnShadow);
    const QColor dark = color::toQColor(cl3DDkShadow);
    p.fillRect(r, face);
    // Pulled in by one pixel, so that lines drawn along the edges of e stay inside r.
    const QRect e = r.adjusted(0, 0, -1, -1);
    if (m_pressed) {
        // Flat when pressed.
        p.setPen(shadow);
        p.setBrush(Qt::NoBrush);
        p.drawRect(e);
    } else {
        // A raised edge.
        p.setPen(light);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(dark);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
        p.setPen(shadow);
        p.drawLine(e.left() + 1, e.bottom() - 1, e.right() - 1, e.bottom() - 1);
        p.drawLine(e.right() - 1, e.top() + 1, e.right() - 1, e.bottom() - 1);
    }
    const int shift = m_pressed ? 1 : 0;
    if (m_editStyle == TEditStyle::esEllipsis) {
        // Three black squares, two sides apart.
        const int side = std::max(1, m_buttonWidth / 8);
        const int x = r.left() + (r.width() - side) / 2 + shift;
        const int y = r.top() + (r.height() - side) / 2 + shift;
        for (int dx : {-2 * side, 0, 2 * side})
            p.fillRect(QRect(x + dx, y, side, side), Qt::black);
    } else {
        // The drop-down arrow; grey when the cell has no list.
        const int w = std::max(3, (m_buttonWidth / 2) | 1);
        const int h = (w + 1) / 2;
        const int x = r.left() + (r.width() - w) / 2 + shift;
        const int y = r.top() + (r.height() - h) / 2 + shift;
        p.setPen(Qt::NoPen);
        p.setBrush(m_activeList ? QColor(Qt::black) : shadow);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QPoint pts[3] = {QPoint(x, y), QPoint(x + w, y), QPoint(x + w / 2, y + h)};
        p.drawPolygon(pts, 3);
    }
}

bool TPopupListbox::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QListWidget::event(e); });
}

} // namespace rir
