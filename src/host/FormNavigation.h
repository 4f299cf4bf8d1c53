// The strip of numbered item buttons at the top of the problem panel: ten to a page, pages
// sharing one item, a previous and a next button at the ends that turn pages and, past
// either end, ask for the neighbouring objective.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QMenu;

namespace rir {

struct TTDXExerciseInfo;
class TFrmNavigation;

// Picture sets: item faces (34 x 25, ten each) and end faces (20 x 21, six each).
enum TNavPictureSet { ItemButtonsBlue, EndButtonsBlue, ItemButtonsGreen, EndButtonsGreen };

// The drawn pictures of the four sets (our own artwork), an item face as wide as asked (its
// own width without one), with `ratio` pixels to each of its own (the screen's pixel density).
QPixmap NavPicture(TNavPictureSet set, int index, int width = 0, qreal ratio = 1);

class TNavButton : public QAbstractButton {
public:
    TNavButton(TFrmNavigation* owner, QWidget* parent);
    const TTDXExerciseInfo* Item = nullptr;
    int PaddingLeft = 10, PaddingRight = 10;
    bool AntiAlias = false;
    // The face picture index by the item's result (+5 for the current item).
    int FaceIndex() const;
    QSize AutoSize() const;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    TFrmNavigation* m_owner;
};

class TEndButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    TNavPictureSet Set = EndButtonsBlue;
    int Picture = 0;

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
};

class TFrmNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageSize = 10;
    enum SizeMode { Autosize = 0, Small = 1, Large = 2, SizeToLargest = 3 };

    explicit TFrmNavigation(QWidget* parent = nullptr);

    void ClearItems();
    void AddItem(const TTDXExerciseInfo* item);
    void Layout();
    void SetCurrent(int ordinal);
    int PageOfItem(int ordinal) const;
    int FirstOnPage() const { return m_page * (PageSize - 1); }
    int PageCount() const;
    void SetPage(int page) { m_page = page; }
    int Page() const { return m_page; }
    int Current() const { return m_current; }
    int ItemCount() const { return int(m_items.size()); }

    bool AntiAlias = false;
    int SizeModeValue = SizeToLargest;
    bool OrdinalCaptions = false, Hints = false, TestMode = false, Review = false;
    bool MoreBefore = false, MoreAfter = false;

    std::function<void(QObject* button, const TTDXExerciseInfo& item)> OnItemClick;
    std::function<void()> OnNextObjective;
    std::function<void()> OnPrevObjective;

    TEndButton* btnPrev = nullptr;
    TEndButton* btnNext = nullptr;
    const std::array<TNavButton*, PageSize>& Buttons() const { return m_buttons; }
    QMenu* PopupMenu() const { return m_menu; }
    void btnNextPrevClick(bool next);
    void SetBackground(const QColor& c);

protected:
    // Its handlers are a door from the window into the problem: what they start ends here.
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void buildMenu();
    // Gives the buttons the `n` items from `first`, sized by the size mode in the strip's
    // `space`, placed from the left end at `itemY`; the right end of the last.
    int placeItemButtons(int first, int n, int space, int itemY);
    // Hides the item buttons from `first` on, with no item.
    void hideItemButtonsFrom(int first);
    std::vector<const TTDXExerciseInfo*> m_items;
    std::array<TNavButton*, PageSize> m_buttons{};
    int m_page = 0;
    int m_current = 0;
    QMenu* m_menu = nullptr;
};

} // namespace rir
