/*
 * Draws the navigation strip's pictures and runs the strip. NavPicture paints item faces coloured
 * by result and end faces with arrows; TNavButton picks its face from its item's result;
 * TEndButton paints its set's picture. TFrmNavigation keeps the item list that the host fills with
 * ClearItems and AddItem, then shows one page of it through Layout, which reuses ten item buttons,
 * sizes them by the chosen mode and places the end buttons. Pages step by nine items, so one item
 * is shared by neighbouring pages. Past either end of the list, the end buttons call the host's
 * objective callbacks.
 */
#include "host/FormNavigation.h"
#include "platform/LogCaught.h"

#include "host/RIRProblemPanelBase.h"
#include "platform/ui/DrawnPictures.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace rir {

namespace {
// Item titles drawn without antialiasing keep full hinting, so their letters stay evenly spaced
// at small pixel sizes.
void setNavFontStrategy(QFont& f, bool antiAlias)
{
    f.setStyleStrategy(antiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
    f.setHintingPreference(antiAlias ? QFont::PreferDefaultHinting : QFont::PreferFullHinting);
}
} // namespace

namespace {

// Item faces are ItemW x ItemH at their narrowest; end buttons are always EndW x EndH, and item
// buttons start EndW from the strip's left edge.
constexpr int ItemW = 34, ItemH = 25, EndW = 20, EndH = 21;

// Result colours of the faces: worked on, not tried, full credit, zero, partial.
QColor resultColor(int face, bool green)
{
    // Faces 0 to 4 are the results and 5 to 9 the same results for the current item, so face % 5
    // picks the colour: face 7 is full credit's green.
    switch (face % 5) {
    case 0: // worked on (in progress, tried, or an essay waiting for its grade)
        return QColor(255, 236, 170);
    case 1: // not tried
        return green ? QColor(226, 240, 236) : QColor(232, 238, 250);
    case 2:
        return QColor(150, 215, 140);
    case 3:
        return QColor(240, 150, 140);
    default:
        return QColor(250, 205, 120);
    }
}

} // namespace

QPixmap NavPicture(TNavPictureSet set, int index, int width, qreal ratio)
{
    const bool item = set == ItemButtonsBlue || set == ItemButtonsGreen;
    const bool green = set == ItemButtonsGreen || set == EndButtonsGreen;
    // Only item faces take the asked width, with 0 meaning ItemW; end faces ignore it.
    const int w = item ? (width > 0 ? width : ItemW) : EndW, h = item ? ItemH : EndH;
    QPixmap img = drawn::Pixmap(QSize(w, h), ratio, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge = green ? QColor(40, 100, 90) : QColor(52, 74, 122);
    if (item) {
        // Indexes 5 to 9 mark the current item: a darker bottom and a 2-pixel near-black border
        // set it apart.
        const bool current = index >= 5;
        QColor fill = resultColor(index, green);
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, fill.lighter(112));
        g.setColorAt(1, fill.darker(current ? 125 : 105));
        p.setBrush(g);
        p.setPen(QPen(current ? QColor(20, 20, 20) : edge, current ? 2 : 1));
        p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 4, 4);
        return img;
    }
    // End buttons: 0 previous, 1 next (to another objective), 2 previous page, 3 next page,
    // 4 and 5 the disabled previous and next.
    const bool next = index % 2 == 1;
    // Odd pictures are next ones and point right, so 5, the disabled next, keeps a right-pointing
    // arrow.
    const bool disabled = index >= 4;
    const bool otherObjective = index <= 1;
    QColor fill = disabled ? QColor(200, 200, 200) : otherObjective ? QColor(255, 214, 120) : (green ? QColor(120, 190, 175) : QColor(140, 170, 225));
    p.setBrush(fill);
    p.setPen(QPen(disabled ? QColor(150, 150, 150) : edge, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    QPainterPath arrow;
    const double cx = w / 2.0, cy = h / 2.0;
    // Each arrow is a closed triangle 10 pixels tall around the centre, its tip 4 pixels toward
    // the side it points.
    if (next) {
        arrow.moveTo(cx - 3, cy - 5);
        arrow.lineTo(cx + 4, cy);
        arrow.lineTo(cx - 3, cy + 5);
    } else {
        arrow.moveTo(cx + 3, cy - 5);
        arrow.lineTo(cx - 4, cy);
        arrow.lineTo(cx + 3, cy + 5);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, disabled ? QColor(150, 150, 150) : edge);
    return img;
}

// ---- TNavButton ----

TNavButton::TNavButton(TFrmNavigation* owner, QWidget* parent) : QAbstractButton(parent), m_owner(owner)
{
    setFocusPolicy(Qt::NoFocus);
}

int TNavButton::FaceIndex() const
{
    // A button with no item, as after hideItemButtonsFrom, shows face 0.
    if (!Item)
        return 0;
    int face;
    // In test mode outside review, results stay hidden: an item shows "not tried" (1) only while
    // LastCorrect is negative and not -2, otherwise "worked on" (0).
    if (m_owner->TestMode && !m_owner->Review)
        face = Item->LastCorrect < 0 && Item->LastCorrect != -2 ? 1 : 0;
    else if (Item->IsUngraded())
        face = 0;
    else if (Item->IsFullCredit())
        face = 2;
    else if (Item->IsPartialCredit())
        face = 4;
    else if (Item->IsZeroScore())
        face = 3;
    else if (Item->InProgress == 1)
        face = 0;
    else
        face = 1;
    // The current item adds 5: a full-credit current item gets face 7.
    if (Item->Ordinal == m_owner->Current())
        face += 5;
    return face;
}

QSize TNavButton::AutoSize() const
{
    QFont f = font();
    setNavFontStrategy(f, AntiAlias);
    const int text = QFontMetrics(f).horizontalAdvance(this->text());
    // Caption width plus both paddings, never narrower than ItemW: a 10-pixel caption gives 30,
    // raised to 34.
    return {std::max(PaddingLeft + text + PaddingRight, ItemW), ItemH};
}

void TNavButton::paintEvent(QPaintEvent*)
{
    // The face drawn at the button's width and at the screen's pixels, the caption on it.
    QPainter screen(this);
    // The face is drawn at the screen's pixel density and the caption is painted onto that pixmap
    // before it reaches the screen.
    QPixmap face = NavPicture(m_owner->TestMode ? ItemButtonsGreen : ItemButtonsBlue, FaceIndex(), width(),
                              screen.device()->devicePixelRatioF());
    {
        QPainter p(&face);
        QFont f = font();
        setNavFontStrategy(f, AntiAlias);
        p.setFont(f);
        p.setPen(QColor(20, 28, 48));
        const QRect textRect = rect();
        // Captions too wide for the button lose their end to an ellipsis, with 2 pixels kept free
        // on each side.
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, std::max(width() - 4, 0));
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    screen.drawPixmap(0, 0, face);
}

void TEndButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A disabled button keeps its direction: odd pictures become 5 and even ones 4.
    p.drawPixmap(0, 0, NavPicture(Set, isEnabled() ? Picture : (Picture % 2 ? 5 : 4), 0, p.device()->devicePixelRatioF()));
}

// ---- TFrmNavigation ----

TFrmNavigation::TFrmNavigation(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmNavigation"));
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);
    btnPrev = new TEndButton(this);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnPrev->resize(EndW, EndH);
    btnNext = new TEndButton(this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->resize(EndW, EndH);
    btnNext->Picture = 1;
    btnPrev->setFocusPolicy(Qt::NoFocus);
    btnNext->setFocusPolicy(Qt::NoFocus);
    connect(btnPrev, &QAbstractButton::clicked, this,
            guarded("The navigation's previous page", [this] { btnNextPrevClick(false); }));
    connect(btnNext, &QAbstractButton::clicked, this,
            guarded("The navigation's next page", [this] { btnNextPrevClick(true); }));
    // The PageSize item buttons are made once and are only shown, hidden and given items by
    // Layout; a click on a button whose Item is null does nothing.
    for (int i = 0; i < PageSize; ++i) {
        auto* b = new TNavButton(this, this);
        b->setObjectName(QStringLiteral("navButton%1").arg(i));
        b->hide();
        connect(b, &QAbstractButton::clicked, this, guarded("An item of the navigation", [this, b] {
            if (b->Item && OnItemClick)
                OnItemClick(b, *b->Item);
        }));
        m_buttons[size_t(i)] = b;
    }
    buildMenu();
    // A click on the strip takes the keyboard itself (rather than its panel taking it) and
    // hands it back to the answer box that had it: turning pages leaves it there. A click that
    // moved to another item has given the keyboard to that item (its first answer box, or the
    // panel): it stays there.
    setFocusPolicy(Qt::ClickFocus);
    // Only a change that gives the strip itself the focus, taken from another widget, is acted on.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now != this || !old || old == this)
                return;
            // Deferring to the next event-loop pass lets the click's own handlers run first; focus
            // goes back only if the strip still holds it then, and the QPointer skips a widget
            // destroyed in between.
            QTimer::singleShot(0, this, [this, back = QPointer<QWidget>(old)] {
                if (back && back->isVisible() && back->isEnabled() && hasFocus())
                    back->setFocus(Qt::OtherFocusReason);
            });
        });
}

void TFrmNavigation::SetBackground(const QColor& c)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

void TFrmNavigation::buildMenu()
{
    // Each menu choice sets one property and lays the strip out again; the menu only mirrors that
    // state.
    m_menu = new QMenu(this);
    QMenu* fontMenu = m_menu->addMenu(QStringLiteral("Font"));
    QAction* aa = fontMenu->addAction(QStringLiteral("AntiAlias"));
    aa->setObjectName(QStringLiteral("mniFontAntiAlias"));
    aa->setCheckable(true);
    connect(aa, &QAction::triggered, this, [this](bool on) {
        AntiAlias = on;
        Layout();
    });
    fontMenu->addSeparator();
    auto* names = new QActionGroup(this);
    for (const QString& name : {QStringLiteral("Times New Roman"), QStringLiteral("Arial")}) {
        QAction* a = fontMenu->addAction(name);
        a->setCheckable(true);
        names->addAction(a);
        connect(a, &QAction::triggered, this, [this, name] {
            QFont f = this->font();
            f.setFamily(name);
            setFont(f);
            Layout();
        });
    }
    fontMenu->addSeparator();
    auto* heights = new QActionGroup(this);
    for (int h : {10, 11, 12}) {
        QAction* a = fontMenu->addAction(QStringLiteral("%1 pixel height").arg(h));
        a->setCheckable(true);
        a->setData(h);
        heights->addAction(a);
        connect(a, &QAction::triggered, this, [this, h] {
            QFont f = this->font();
            f.setPixelSize(h);
            setFont(f);
            Layout();
        });
    }
    QMenu* sizes = m_menu->addMenu(QStringLiteral("Button Sizes"));
    auto* modes = new QActionGroup(this);
    const QString captions[] = {QStringLiteral("Autosize"), QStringLiteral("Small"), QStringLiteral("Large"),
                                QStringLiteral("Size To Largest")};
    for (int m = 0; m < 4; ++m) {
        QAction* a = sizes->addAction(captions[m]);
        a->setCheckable(true);
        a->setData(m);
        modes->addAction(a);
        connect(a, &QAction::triggered, this, [this, m] {
            SizeModeValue = m;
            Layout();
        });
    }
    // Opening checks the current choices.
    connect(m_menu, &QMenu::aboutToShow, this, [this, aa, names, heights, modes] {
        aa->setChecked(AntiAlias);
        // Any family other than Times New Roman shows Arial as checked.
        const bool times = font().family() == u"Times New Roman";
        names->actions()[times ? 0 : 1]->setChecked(true);
        for (QAction* a : heights->actions())
            a->setChecked(a->data().toInt() == font().pixelSize());
        for (QAction* a : modes->actions())
            a->setChecked(a->data().toInt() == SizeModeValue);
    });
}

void TFrmNavigation::contextMenuEvent(QContextMenuEvent* e)
{
    m_menu->popup(e->globalPos());
}

void TFrmNavigation::resizeEvent(QResizeEvent*)
{
    Layout();
}

void TFrmNavigation::ClearItems()
{
    m_items.clear();
    // Clearing also drops MoreBefore and MoreAfter, so the host sets them again after refilling;
    // page and current are kept, and the next Layout clamps them.
    MoreBefore = MoreAfter = false;
}

void TFrmNavigation::AddItem(const TTDXExerciseInfo* item)
{
    m_items.push_back(item);
}

int TFrmNavigation::PageOfItem(int ordinal) const
{
    if (m_items.empty())
        return 0;
    const int f = m_items.front()->Ordinal;
    // Pages step by PageSize - 1 = 9 ordinals, counted from the first item's: with the first at 0,
    // ordinals 0 to 9 are page 0 and 10 to 18 page 1, and (0 - 0 - 1) / 9 truncates to 0.
    return std::max((ordinal - f - 1) / (PageSize - 1), 0);
}

int TFrmNavigation::PageCount() const
{
    if (m_items.empty())
        return 0;
    // With ordinals 0 to 18 the last is on page 1, giving 2 pages; a 20th item makes 3.
    return PageOfItem(m_items.back()->Ordinal) + 1;
}

void TFrmNavigation::SetCurrent(int ordinal)
{
    m_current = ordinal;
    const int first = FirstOnPage();
    if (first < int(m_items.size())) {
        const int firstOrdinal = m_items[size_t(first)]->Ordinal;
        // The page turns only when the new current item is off the shown one: on page 1, whose
        // first ordinal is 9, current 9 stays there though PageOfItem(9) is 0.
        if (ordinal < firstOrdinal || ordinal > firstOrdinal + PageSize - 1)
            m_page = PageOfItem(ordinal);
    } else {
        m_page = PageOfItem(ordinal);
    }
    Layout();
}

namespace {

// An end button's state: enabled with its page picture when another page of the strip lies that
// way, enabled with its picture of more beyond the list when the host has more there, otherwise
// disabled with its page picture.
void setEndButton(TEndButton& b, bool anotherPage, bool moreBeyond, int pagePicture, int beyondPicture)
{
    if (anotherPage) {
        b.setEnabled(true);
        b.Picture = pagePicture;
    } else if (moreBeyond) {
        b.setEnabled(true);
        b.Picture = beyondPicture;
    } else {
        b.setEnabled(false);
        b.Picture = pagePicture;
    }
}

// The width of buttons sized to the largest, from their own widths: the widest one's, or an
// equal share of `space` when n of the widest do not fit.
int widthToLargest(const std::vector<int>& own, int space)
{
    const int n = int(own.size());
    if (n == 0)
        return 0;
    const int w = *std::max_element(own.begin(), own.end());
    // For widths {40, 60, 34} in 150 pixels, 3 x 60 = 180 does not fit, so each gets 50; in 200
    // pixels each gets 60.
    return n * w > space ? space / n : w;
}

} // namespace

int TFrmNavigation::placeItemButtons(int first, int n, int space, int itemY)
{
    int x = EndW;
    for (int i = 0; i < n; ++i) {
        TNavButton* b = m_buttons[size_t(i)];
        const TTDXExerciseInfo* item = m_items[size_t(first + i)];
        b->Item = item;
        // Captions are ordinals from 1 when OrdinalCaptions is set, else the item's own caption.
        b->setText(OrdinalCaptions ? QString::number(item->Ordinal + 1) : item->GetCaption());
        b->setToolTip(Hints ? item->GetHintText() : QString());
        b->AntiAlias = AntiAlias;
        int w;
        switch (SizeModeValue) {
        case Small:
            w = ItemW;
            break;
        case Large:
            w = space / n;
            break;
        default:
            // A title wider than the strip is cut to it: no button is wider than can show.
            w = std::min(b->AutoSize().width(), std::max(space, ItemW));
        }
        b->setGeometry(x, itemY, w, ItemH);
        b->show();
        b->update();
        x += w;
    }
    // Size to largest first lays the buttons out at their autosize widths, then reads those widths
    // back and places them all again at one width.
    if (SizeModeValue == SizeToLargest) {
        std::vector<int> own(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            own[size_t(i)] = m_buttons[size_t(i)]->width();
        const int w = widthToLargest(own, space);
        x = EndW;
        for (int i = 0; i < n; ++i) {
            m_buttons[size_t(i)]->setGeometry(x, itemY, w, ItemH);
            x += w;
        }
    }
    // The right end of the last button is where Layout puts the next button.
    return x;
}

void TFrmNavigation::hideItemButtonsFrom(int first)
{
    for (int i = first; i < PageSize; ++i) {
        // Clearing Item makes a hidden button draw face 0 and ignore clicks.
        m_buttons[size_t(i)]->Item = nullptr;
        m_buttons[size_t(i)]->hide();
    }
}

void TFrmNavigation::Layout()
{
    const int count = int(m_items.size());
    const int endSet = TestMode ? EndButtonsGreen : EndButtonsBlue;
    btnPrev->Set = btnNext->Set = TNavPictureSet(endSet);
    const int cy = (height() - EndH) / 2;
    btnPrev->move(0, cy);
    if (count == 0) {
        // No item of this objective: the ends still lead to the objectives around it.
        hideItemButtonsFrom(0);
        // Pictures 2 and 3 turn pages, while 0 and 1 lead to the neighbouring objective; with no
        // items only the latter can be enabled.
        setEndButton(*btnPrev, false, MoreBefore, 2, 0);
        setEndButton(*btnNext, false, MoreAfter, 3, 1);
        btnNext->move(EndW, cy);
        update();
        return;
    }
    // Page and current are clamped to the list first, since SetPage and ClearItems can leave them
    // out of range.
    m_page = std::clamp(m_page, 0, PageOfItem(m_items.back()->Ordinal));
    m_current = std::clamp(m_current, m_items.front()->Ordinal, m_items.back()->Ordinal);
    const int first = FirstOnPage();
    // A page shows at most PageSize items: page 1 runs from index 9 to index 18, or to the last.
    const int last = std::min(first + PageSize - 1, count - 1);
    const int n = last - first + 1;
    setEndButton(*btnPrev, m_page > 0, MoreBefore, 2, 0);
    // The item buttons share the width left between the two end buttons, never less than 0.
    const int space = std::max(width() - EndW - EndW, 0);
    const int x = placeItemButtons(first, n, space, (height() - ItemH) / 2);
    btnNext->move(x, cy);
    // The next button turns a page while the page's last index is short of the list's last.
    setEndButton(*btnNext, last < count - 1, MoreAfter, 3, 1);
    hideItemButtonsFrom(n);
    btnPrev->update();
    btnNext->update();
}

void TFrmNavigation::btnNextPrevClick(bool next)
{
    if (next) {
        // Next turns a page while one is left; only on the last page does it ask for the next
        // objective, and only when MoreAfter is set and a handler is given; previous mirrors this
        // from page 0.
        if (!m_items.empty() && m_page < PageOfItem(m_items.back()->Ordinal)) {
            ++m_page;
            Layout();
        } else if (MoreAfter && OnNextObjective) {
            OnNextObjective();
        }
    } else {
        if (m_page > 0) {
            --m_page;
            Layout();
        } else if (MoreBefore && OnPrevObjective) {
            OnPrevObjective();
        }
    }
}

bool TFrmNavigation::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

bool TNavButton::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QAbstractButton::event(e); });
}

bool TEndButton::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QAbstractButton::event(e); });
}

} // namespace rir
