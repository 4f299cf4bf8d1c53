/*
 * The in-place line editor of the grid: it sits over the current cell, takes its text, mask and
 * length limit from the grid, and stores each text change back through the grid's UpdateText. A
 * key goes first through KeyDown, which hands navigation keys to the grid's KeyDown and clears
 * them. What is left goes through KeyPress, where the grid may refuse the character and its
 * permission to modify applies, and only then through QLineEdit's own handling. Placing goes
 * through BaseMove, which applies the grid's insets. Wheel, focus and double clicks are passed
 * back to the grid, and each event handler runs inside guardEvent.
 */
#include "objects/KvInplaceEdit.h"
#include "platform/LogCaught.h"

#include "platform/ui/UiService.h"

#include <QApplication>
#include <QKeyEvent>

namespace rir {

TKvInplaceEdit::TKvInplaceEdit(TKvCustomGrid* grid) : QLineEdit(grid), m_grid(grid)
{
    // Stays hidden until BaseMove first places it on a shown cell.
    hide();
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    // The grid's popup menu serves the editor too; the edit's own menu would bypass the grid's
    // permission to modify and the clipboard service.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Every change of the text is stored into the editor's cell at once.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // While m_updating is set the text is being filled from the cell, so nothing is written
        // back.
        if (!m_updating)
            m_grid->UpdateText();
    });
}

TKvInplaceEdit::~TKvInplaceEdit() = default;

// ---- placing ---------------------------------------------------------------------------------

void TKvInplaceEdit::Move(const QRect& loc)
{
    // Move repaints only when the editor was hidden; UpdateLoc repaints it even when it was
    // already shown.
    BaseMove(loc, false);
}

void TKvInplaceEdit::UpdateLoc(const QRect& loc)
{
    BaseMove(loc, true);
}

void TKvInplaceEdit::BaseMove(const QRect& loc, bool redraw)
{
    // An empty rectangle means the cell is not shown, so the editor is hidden instead of placed.
    if (loc.isEmpty()) {
        Hide(false);
        return;
    }
    QMargins insets;
    m_grid->GetEditorInsets(m_grid->InplaceCol(), m_grid->InplaceRow(), insets);
    // Example: loc (100, 40) of 64 by 24 with insets of 2 on every side gives (102, 42) of 60 by
    // 20.
    const QRect r(loc.left() + insets.left(), loc.top() + insets.top(), loc.width() - insets.left() - insets.right(),
                  loc.height() - insets.top() - insets.bottom());
    const bool wasHidden = isHidden();
    setGeometry(r);
    BoundsChanged();
    if (wasHidden)
        show();
    if (wasHidden || redraw)
        update();
    // The editor takes the focus only when the grid itself held it, so placing never draws focus
    // away from another widget of the window.
    if (m_grid->window()->focusWidget() == m_grid)
        setFocus(Qt::OtherFocusReason);
}

void TKvInplaceEdit::Hide(bool Always)
{
    // Always forces the repaint and the focus hand-back even when the editor is already hidden.
    if (isHidden() && !Always)
        return;
    update();
    // The focus returns to the grid before hiding, so the grid keeps receiving keys.
    if (window()->focusWidget() == this)
        m_grid->setFocus(Qt::OtherFocusReason);
    hide();
}

void TKvInplaceEdit::Deselect()
{
    deselect();
    setCursorPosition(int(text().length()));
}

void TKvInplaceEdit::SetEditRect(const QRect& r)
{
    m_editRect = r;
    // Example: an editor of 60 by 20 with r = (2, 2, 56, 18) gives margins of 2 left, 2 top, 2
    // right and 0 bottom.
    setTextMargins(r.left(), r.top(), std::max(0, width() - r.left() - r.width()),
                   std::max(0, height() - r.top() - r.height()));
}

void TKvInplaceEdit::BoundsChanged()
{
    // The text stands 2 pixels in from the left, top and right.
    SetEditRect(QRect(2, 2, std::max(0, width() - 4), std::max(0, height() - 2)));
}

void TKvInplaceEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    BoundsChanged();
}

void TKvInplaceEdit::SetTextQuietly(const QString& value)
{
    // The earlier flag is restored rather than cleared, so a call made while UpdateContents is
    // loading keeps the write-back off.
    const bool was = m_updating;
    m_updating = true;
    setText(value);
    m_updating = was;
}

void TKvInplaceEdit::UpdateContents()
{
    m_updating = true;
    clear();
    const int col = m_grid->Col();
    const int row = m_grid->Row();
    m_editMask = m_grid->GetEditMask(col, row);
    const int limit = m_grid->GetEditLimit();
    // A limit of 0 or less gives no limit of its own, so 32767 is used.
    setMaxLength(limit > 0 ? limit : 32767);
    setText(m_grid->GetEditText(col, row));
    setModified(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color::toQColor(m_grid->Color()));
    setPalette(pal);
    m_updating = false;
}

// ---- clipboard -------------------------------------------------------------------------------

void TKvInplaceEdit::CutToClipboard()
{
    // Cutting needs both the grid's permission and a selection; copying needs only the selection
    // because it leaves the text unchanged.
    if (!m_grid->CanEditModify() || !hasSelectedText())
        return;
    ui::UiService::current().setClipboardText(selectedText());
    del();
}

void TKvInplaceEdit::CopyToClipboard()
{
    if (hasSelectedText())
        ui::UiService::current().setClipboardText(selectedText());
}

void TKvInplaceEdit::PasteFromClipboard()
{
    if (!m_grid->CanEditModify())
        return;
    insert(ui::UiService::current().clipboardText());
}

void TKvInplaceEdit::ClearSelection()
{
    if (m_grid->CanEditModify() && hasSelectedText())
        del();
}

// ---- keyboard --------------------------------------------------------------------------------

void TKvInplaceEdit::KeyDown(int& Key, TShiftState Shift)
{
    // The grid handles the key, and the key is cleared so the edit does not act on it and
    // OnKeyDown is not raised again at the end.
    auto sendToParent = [&] {
        m_grid->KeyDown(Key, Shift);
        Key = 0;
    };
    auto parentEvent = [&] {
        if (m_grid->OnKeyDown)
            m_grid->OnKeyDown(m_grid, Key, Shift);
    };
    // With goAlwaysShowEditor, Left, Right, Home and End leave the cell once the caret stands at
    // the text's edge.
    const bool forwardMovement = m_grid->Options() & goAlwaysShowEditor;
    const bool ctrl = Shift & Qt::ControlModifier;
    const int length = int(text().length());
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    // The caret at the start (end) with nothing or everything selected.
    const bool leftSide = selStart == 0 && (selEnd == 0 || selEnd == length);
    // Example: with "abc" fully selected (0 to 3), both leftSide and rightSide hold; with the
    // caret at 0, only leftSide holds.
    const bool rightSide = (selStart == 0 || selEnd == selStart) && selEnd == length;
    switch (Key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        sendToParent();
        break;
    case Qt::Key_Insert:
        // Plain Insert goes to the grid, and Shift+Insert (paste) is dropped when the grid forbids
        // changes.
        if (Shift == Qt::NoModifier)
            sendToParent();
        else if (Shift == Qt::ShiftModifier && !m_grid->CanEditModify())
            Key = 0;
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        if (forwardMovement && (ctrl || leftSide))
            sendToParent();
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        if (forwardMovement && (ctrl || rightSide))
            sendToParent();
        break;
    case Qt::Key_Tab:
        if (!(Shift & Qt::AltModifier))
            sendToParent();
        break;
    case Qt::Key_Delete:
        // Ctrl+Delete goes to the grid, and plain Delete is dropped when the grid forbids changes.
        if (ctrl)
            sendToParent();
        else if (!m_grid->CanEditModify())
            Key = 0;
        break;
    case Qt::Key_F2:
        // OnKeyDown sees F2 first; if it left F2 unchanged, the caret moves to the end. The return
        // keeps OnKeyDown from running a second time.
        parentEvent();
        if (Key == Qt::Key_F2) {
            Deselect();
            Key = 0;
        }
        return;
    default:
        break;
    }
    if (Key != 0)
        parentEvent();
}

void TKvInplaceEdit::KeyPress(QChar& Key)
{
    // The grid sees each character first; a null result means it consumed the character.
    m_grid->KeyPress(Key);
    if (Key.isNull())
        return;
    const char16_t c = Key.unicode();
    const bool printable = c >= 0x20 && c != 0x7F;
    // A printable character the grid refuses is dropped with a beep.
    if (printable && !m_grid->CanEditAcceptKey(Key)) {
        Key = QChar();
        QApplication::beep();
        return;
    }
    switch (c) {
    // Tab and Esc were already dealt with as keys in KeyDown, so their characters type nothing.
    case 0x09:
    case 0x1B:
        Key = QChar();
        break;
    case 0x0D: {
        const int length = int(text().length());
        const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
        const int selLength = int(selectedText().length());
        // Enter toggles between everything selected and nothing selected. Empty text counts as
        // everything selected, so it deselects.
        if (selStart == 0 && selLength == length)
            Deselect();
        else
            selectAll();
        Key = QChar();
        break;
    }
    case 0x08:
    case 0x16:  // Ctrl+V
    case 0x18:  // Ctrl+X
        // Backspace, Ctrl+V and Ctrl+X change the text and are dropped when the grid forbids
        // changes; Ctrl+C falls through as a non-printable character and stays.
        if (!m_grid->CanEditModify())
            Key = QChar();
        break;
    default:
        if (printable && !m_grid->CanEditModify())
            Key = QChar();
        break;
    }
}

void TKvInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    guardEvent([&] {
        ProcessKey(e);
        // Nothing the editor saw goes on to the grid a second time.
        e->accept();
    });
}

void TKvInplaceEdit::ProcessKey(QKeyEvent* e)
{
    // The grid's handlers may delete the editor, so self is checked before touching members again.
    QPointer<TKvInplaceEdit> self(this);
    int key = TKvCustomGrid::KeyCode(e);
    const QChar typed = TKvCustomGrid::TypedChar(e);
    // A flag still set when KeyDown returns drops the character this key would type.
    m_dropChar = false;
    KeyDown(key, e->modifiers());
    if (!self)
        return;
    QChar ch = m_dropChar ? QChar() : typed;
    m_dropChar = false;
    if (!ch.isNull())
        KeyPress(ch);
    if (!self)
        return;
    // hadChar tells the default handling whether the key typed a character at all, even one
    // KeyPress has since cleared.
    DefaultKeyHandling(e, key, ch, !typed.isNull());
}

// The edit's own handling of a key after the grid's rules: a key that types a character
// types what is left of it; other keys act when KeyDown left them.
void TKvInplaceEdit::DefaultKeyHandling(QKeyEvent* original, int key, QChar typed, bool hadChar)
{
    if (hadChar) {
        if (typed.isNull())
            return;
        // Clipboard keys go through the editor's clipboard methods, which apply the grid's
        // permission to modify.
        if (original->matches(QKeySequence::Paste)) {
            PasteFromClipboard();
            return;
        }
        if (original->matches(QKeySequence::Cut)) {
            CutToClipboard();
            return;
        }
        if (original->matches(QKeySequence::Copy)) {
            CopyToClipboard();
            return;
        }
        // An unchanged character replays the original event. A changed one is sent as a new event:
        // Backspace as its key, other control characters not at all.
        if (typed == TKvCustomGrid::TypedChar(original)) {
            QLineEdit::keyPressEvent(original);
        } else if (typed == QChar(0x08)) {
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(typed));
            QLineEdit::keyPressEvent(&ev);
        } else if (typed.unicode() >= 0x20) {
            QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
            QLineEdit::keyPressEvent(&ev);
        }
        return;
    }
    // A key cleared by KeyDown does nothing more.
    if (key == 0)
        return;
    if (original->matches(QKeySequence::Paste)) {  // Shift+Insert
        PasteFromClipboard();
        return;
    }
    if (original->matches(QKeySequence::Cut)) {  // Shift+Delete
        CutToClipboard();
        return;
    }
    if (original->matches(QKeySequence::Copy)) {  // Ctrl+Insert
        CopyToClipboard();
        return;
    }
    QLineEdit::keyPressEvent(original);
}

void TKvInplaceEdit::TypeChar(QChar ch)
{
    // Types a character given without a key event, under the same KeyPress rules as a typed key.
    KeyPress(ch);
    if (ch.isNull())
        return;
    if (ch == QChar(0x08)) {
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(ch));
        QLineEdit::keyPressEvent(&ev);
    } else if (ch.unicode() >= 0x20) {
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QLineEdit::keyPressEvent(&ev);
    }
}

void TKvInplaceEdit::keyReleaseEvent(QKeyEvent* e)
{
    guardEvent([&] {
        int key = TKvCustomGrid::KeyCode(e);
        // The release goes to the grid and is accepted so the grid does not get it twice.
        m_grid->KeyUp(key, e->modifiers());
        e->accept();
    });
}

bool TKvInplaceEdit::focusNextPrevChild(bool next)
{
    // With the grid's tabs on, Tab comes to the editor (and goes on to the grid).
    if (m_grid->Options() & goTabs)
        return false;
    return QLineEdit::focusNextPrevChild(next);
}

// ---- mouse -----------------------------------------------------------------------------------

void TKvInplaceEdit::wheelEvent(QWheelEvent* e)
{
    guardEvent([&] {
        // The editor's point is mapped into the grid and then into client coordinates; an
        // unhandled wheel is ignored and propagates to the parent widget.
        const QPoint clientPos = m_grid->toClient(mapToParent(e->position().toPoint()));
        if (m_grid->wheel(clientPos, e->angleDelta().y(), e->modifiers()))
            e->accept();
        else
            e->ignore();
    });
}

void TKvInplaceEdit::mousePressEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // A press soon after the grid's click that showed the editor is the second click of a
        // double click.
        if (e->button() == Qt::LeftButton && ClickTime != 0 &&
            m_grid->TickCount() - ClickTime < QApplication::doubleClickInterval()) {
            // ClickTime is cleared on each press, so only the first press after the grid's click
            // can complete a double click.
            ClickTime = 0;
            mouseDoubleClickEvent(e);
            return;
        }
        ClickTime = 0;
        QLineEdit::mousePressEvent(e);
    });
}

void TKvInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    guardEvent([&] {
        // QLineEdit's own double-click handling runs first, then the grid's DblClick.
        QLineEdit::mouseDoubleClickEvent(e);
        DblClick();
    });
}

void TKvInplaceEdit::DblClick()
{
    m_grid->DblClick();
}

void TKvInplaceEdit::focusInEvent(QFocusEvent* e)
{
    guardEvent([&] {
        QLineEdit::focusInEvent(e);
        // The grid is told of the focus change so that focus in the editor counts as focus inside
        // the grid.
        m_grid->enterOrExit(e, true);
    });
}

void TKvInplaceEdit::focusOutEvent(QFocusEvent* e)
{
    guardEvent([&] {
        QLineEdit::focusOutEvent(e);
        m_grid->enterOrExit(e, false);
    });
}

bool TKvInplaceEdit::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QLineEdit::event(e); });
}

} // namespace rir
