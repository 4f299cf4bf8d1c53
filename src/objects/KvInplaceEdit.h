// TKvInplaceEdit: the borderless edit laid over the grid's current cell. It takes its text,
// mask and length limit from the grid and hands navigation keys back to it.
#pragma once

#include "objects/KvGrid.h"

#include <QLineEdit>

namespace rir {

class TKvInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TKvInplaceEdit(TKvCustomGrid* grid);
    ~TKvInplaceEdit() override;

    TKvCustomGrid* Grid() const { return m_grid; }

    // Places the editor over a cell rectangle (the grid's widget coordinates), less the grid's
    // editor insets; an empty rectangle hides it. UpdateLoc redraws in any case.
    void Move(const QRect& loc);
    void UpdateLoc(const QRect& loc);
    // Hides the editor when it is shown, or in any case with Always; a focused editor hands
    // the focus back to the grid.
    void Hide(bool Always);
    // Caret to the end, nothing selected.
    void Deselect();
    // The rectangle the text is laid out in (editor coordinates).
    QRect EditRect() const { return m_editRect; }
    // The grid's edit mask of the cell (kept; the edit does not enforce it).
    QString EditMask() const { return m_editMask; }
    // Time of the grid's last click on the current cell: a press within the double-click time
    // after it counts as a double click.
    qint64 ClickTime = 0;

    // Clipboard and clearing, allowed only when the grid lets the cell be modified. The
    // clipboard is the one of the user-interface service.
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection();

    virtual void BoundsChanged();
    virtual void UpdateContents();

    virtual void KeyDown(int& Key, TShiftState Shift);
    virtual void KeyPress(QChar& Key);
    virtual void DblClick();
    // Runs a typed character as if it came from the keyboard (the grid passes on the character
    // that showed the editor).
    void TypeChar(QChar ch);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    // Key press as key down, then the typed character, then the edit's own handling.
    virtual void ProcessKey(QKeyEvent* e);
    // Drops the typed character of the key being handled (set from KeyDown).
    void RemovePendingChar() { m_dropChar = true; }
    void DefaultKeyHandling(QKeyEvent* original, int key, QChar typed, bool hadChar);
    void BaseMove(const QRect& loc, bool redraw);

    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void SetEditRect(const QRect& r);
    // Sets the text without storing it into the cell on the way.
    void SetTextQuietly(const QString& value);

private:
    TKvCustomGrid* m_grid;
    QRect m_editRect;
    QString m_editMask;
    bool m_dropChar = false;
    bool m_updating = false;
};

} // namespace rir
