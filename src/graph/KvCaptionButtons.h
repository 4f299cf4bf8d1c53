// A title strip with extra buttons: the row a window shows at its top, inside its client
// area, with the window's caption on the left and buttons laid out from the right end towards
// the left. The buttons react to the mouse with hover, press and click (moving off a pressed
// button cancels its click), double clicks, hints, a drop-down menu and a context menu; clicks
// are reported with the button's index. Buttons of a group stay down after a click and
// pressing another of the group raises them.
#pragma once

#include "platform/Color.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTimer;

namespace rir {

class TKvCaptionButtons;
class TKvGraphHintWindow;

// Where the picture sits against the caption on a button face.
enum class TCaptionGlyphLayout { Left, Top, Right, Bottom };

class TKvCaptionButton {
public:
    // The button's name (not shown, not copied by Assign).
    QString Name;
    QString Caption;
    QString Hint;
    bool ShowHint = false;
    QPixmap Glyph;
    TCaptionGlyphLayout Layout = TCaptionGlyphLayout::Left;
    QFont Font;
    bool Enabled = true;
    bool Visible = true;
    bool Transparent = false;
    bool Flat = false;
    bool AutoSize = false;
    // -1: square, the button row's height + 2.
    int Width = -1;
    // The gap to the previous button (the one to the right).
    int Distance = 0;
    // 0: no group.
    int GroupIndex = 0;
    TColor Color = clBtnFace;
    int ImageIndex = 0;
    int PressedImageIndex = 0;
    int OverImageIndex = 0;
    QPointer<QMenu> PopupMenu;
    QPointer<QMenu> DropDownMenu;
    std::function<void(TKvCaptionButton& sender)> OnClick;
    std::function<void(TKvCaptionButton& sender)> OnDblClick;
    std::function<void(TKvCaptionButton& sender)> OnMouseEnter;
    std::function<void(TKvCaptionButton& sender)> OnMouseExit;

    // Set by the layout, in the strip's coordinates; empty for an invisible button.
    QRect BoundsRect;
    bool Down() const { return m_down; }
    // Pressing a grouped button first raises the other down buttons of its group.
    void SetDown(bool down);

    // Copies the settings and events; not the group nor the image indexes.
    void Assign(const TKvCaptionButton& source);

private:
    friend class TKvCaptionButtons;
    TKvCaptionButtons* m_owner = nullptr;
    bool m_down = false;
};

using TKvCaptionButtonClickEvent = std::function<void(TKvCaptionButtons& sender, int index)>;

class TKvCaptionButtons : public QWidget {
public:
    explicit TKvCaptionButtons(QWidget* parent = nullptr);
    ~TKvCaptionButtons() override;

    // The window's caption, shown at the left of the strip.
    QString Caption;
    TColor StripColor = 0x00A07850; // a muted blue
    // Pictures by list and index, used for buttons without a glyph when not empty.
    std::vector<std::vector<QPixmap>> ImageList;
    int ListIndex() const { return m_listIndex; }
    // Negative values are ignored.
    void SetListIndex(int index);
    bool Enabled = true;

    TKvCaptionButton& Add();
    int Count() const { return int(m_buttons.size()); }
    TKvCaptionButton& Button(int i) { return *m_buttons.at(std::size_t(i)); }
    // Copies the buttons of another strip.
    void AssignButtons(const TKvCaptionButtons& source);
    void Clear();

    int HotIndex() const { return m_hotIndex; }
    int PressedIndex() const { return m_pressedIndex; }

    TKvCaptionButtonClickEvent OnClick;
    TKvCaptionButtonClickEvent OnDblClick;
    TKvCaptionButtonClickEvent OnMouseEnter;
    TKvCaptionButtonClickEvent OnMouseExit;

    // The row of buttons: the strip shrunk by 2 pixels at top and bottom, ending 2 pixels
    // before the right end.
    QRect ButtonRow() const;
    int FreeRight() const;
    // Places every button (right to left) and repaints.
    void LayoutButtons();
    // The index of the first button containing the point (strip coordinates), or Count().
    int ButtonAt(QPoint p) const;
    void SetHotIndex(int index);
    void PressButton(int index);
    void ReleasePressed();
    void DoDblClick(int index);
    int ImageIndexFor(int index) const;
    // The face a button shows: its glyph, or the image list's picture for it.
    QPixmap FaceFor(int index) const;
    void DrawButton(QPainter& painter, int index);
    // A button changed: everything is laid out again and repainted.
    void Changed();

    // The hint timings in milliseconds.
    int HintPause = 500;
    int HintHidePause = 2500;
    TKvGraphHintWindow* HintWindow() const;
    QString HintText() const { return m_hintText; }
    QRect HintRect() const { return m_hintRect; }
    void HideHint();

    QSize sizeHint() const override { return QSize(200, 22); }

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int HitIndex(QPoint p) const;
    void ShowHintNow();

    std::vector<std::unique_ptr<TKvCaptionButton>> m_buttons;
    int m_listIndex = 0;
    int m_hotIndex = -1;
    int m_pressedIndex = -1;
    QPointer<TKvGraphHintWindow> m_hintWindow;
    QString m_hintText;
    QRect m_hintRect;
    QTimer* m_showTimer;
    QTimer* m_hideTimer;
};

} // namespace rir
