// TKvInplaceEditList: the in-place editor with a button at its right edge that drops down a
// pick list (TPopupListbox) or fires an ellipsis-button event.
#pragma once

#include "objects/KvInplaceEdit.h"
#include "platform/ui/KeyUse.h"

#include <QListWidget>
#include <QStringList>

namespace rir {

class TKvInplaceEditList;

// The drop-down list of a pick-list editor: a bordered, top-most tool window shown without
// activation. Typing searches it incrementally.
class TPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListbox(TKvInplaceEditList* editor);

    static constexpr int MaxSearchLength = 32;
    static constexpr qint64 SearchResetMs = 2000;

    QString SearchText;
    qint64 SearchTickCount = 0;

    QStringList Items() const;
    void SetItems(const QStringList& items);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    int ItemHeight() const;
    // Width of an item's text in the list's font.
    int TextWidth(const QString& text) const;

    // Handles a key sent on by the editor while the list is open.
    void HandleKey(QKeyEvent* e);
    // A press at a point of the list (its own coordinates): selects the item there.
    void PressAt(const QPoint& pos);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool focusNextPrevChild(bool next) override { return false; }

private:
    TKvInplaceEditList* m_editor;
};

class TKvInplaceEditList : public TKvInplaceEdit, public ui::KeyUser {
    Q_OBJECT
public:
    // While its list is open, Enter picks and Escape closes the list.
    bool UsesKeyItself(int key) const override { return m_listVisible && ui::IsOpenListKey(key); }
    explicit TKvInplaceEditList(TKvCustomGrid* grid);
    ~TKvInplaceEditList() override;

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    // The pick list, created on first use.
    TPopupListbox* PickList();
    // The list of the current cell: the pick list for the pick-list style, else none.
    TPopupListbox* ActiveList() const { return m_activeList; }
    TEditStyle EditStyle() const { return m_editStyle; }
    int DropDownRows = 0;  // rows shown at most; 0: all
    bool ListVisible() const { return m_listVisible; }
    bool Tracking() const { return m_tracking; }
    bool Pressed() const { return m_pressed; }
    bool PickListLoaded() const { return m_pickListLoaded; }
    // The button's rectangle (editor coordinates); empty for the simple style.
    QRect ButtonRect() const;

    std::function<void(int ACol, int ARow, QStringList& Items)> OnGetPickListItems;
    std::function<void(TKvInplaceEditList* Sender)> OnEditButtonClick;

    void BoundsChanged() override;
    void UpdateContents() override;
    void KeyDown(int& Key, TShiftState Shift) override;
    void DblClick() override;

    virtual void DoDropDownKeys(int& Key, TShiftState Shift);
    virtual void DoEditButtonClick();
    virtual void CloseUp(bool Accept);
    virtual void DoGetPickListItems();
    virtual void DropDown();

protected:
    void ProcessKey(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TPopupListbox;
    bool filterEvent(QObject* watched, QEvent* event);
    void stopTracking();
    void trackButton(const QPoint& pos);
    void paintButton(QPainter& p);
    // A press anywhere else in the application closes the open list rejecting.
    void watchOutsidePresses(bool on);

    int m_buttonWidth;
    TPopupListbox* m_pickList = nullptr;
    TPopupListbox* m_activeList = nullptr;
    TEditStyle m_editStyle = TEditStyle::esSimple;
    bool m_listVisible = false;
    bool m_tracking = false;
    bool m_pressed = false;
    bool m_pickListLoaded = false;
    bool m_listHasMouse = false;  // a drag from the button went on into the open list
    bool m_watching = false;
};

} // namespace rir
