/*
 * Implements the caption strip, which owns its buttons in m_buttons. Each button holds a back
 * pointer to the strip, so a change to a button triggers a relayout or repaint. LayoutButtons
 * places the visible buttons from FreeRight leftwards. Mouse handlers turn points into indices
 * with HitIndex and drive hover through SetHotIndex and pressing through PressButton, and the
 * click fires on release before ReleasePressed. One single-shot timer delays a hint after the hot
 * button changes and a second hides it. paintEvent draws a gradient, then the elided caption, then
 * every button through DrawButton, which uses FaceFor to choose a glyph or an image-list picture.
 */
#include "graph/KvCaptionButtons.h"
#include "platform/LogCaught.h"

#include "graph/KvGraphHintWindow.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace rir {

void TKvCaptionButton::SetDown(bool down)
{
    // Only pressing a grouped button raises the others of its group. They are set through m_down
    // directly, and the one update below repaints them all. Example: A and B have GroupIndex 1 and
    // A is down; SetDown(true) on B leaves only B down.
    if (down && GroupIndex != 0 && m_owner) {
        for (int i = 0; i < m_owner->Count(); ++i) {
            TKvCaptionButton& b = m_owner->Button(i);
            if (&b != this && b.GroupIndex == GroupIndex)
                b.m_down = false;
        }
    }
    m_down = down;
    if (m_owner)
        m_owner->update();
}

void TKvCaptionButton::Assign(const TKvCaptionButton& s)
{
    // Name, GroupIndex, the image indexes, BoundsRect and the down state are not copied.
    // AssignButtons copies the group and image indexes itself.
    Caption = s.Caption;
    Hint = s.Hint;
    Glyph = s.Glyph;
    Enabled = s.Enabled;
    Visible = s.Visible;
    Transparent = s.Transparent;
    Distance = s.Distance;
    ShowHint = s.ShowHint;
    Flat = s.Flat;
    Color = s.Color;
    Font = s.Font;
    Layout = s.Layout;
    Width = s.Width;
    AutoSize = s.AutoSize;
    OnClick = s.OnClick;
    OnDblClick = s.OnDblClick;
    OnMouseEnter = s.OnMouseEnter;
    OnMouseExit = s.OnMouseExit;
    PopupMenu = s.PopupMenu;
    DropDownMenu = s.DropDownMenu;
    if (m_owner)
        m_owner->Changed();
}

// ---------------------------------------------------------------------------------------------

TKvCaptionButtons::TKvCaptionButtons(QWidget* parent)
    : QWidget(parent), m_showTimer(new QTimer(this)), m_hideTimer(new QTimer(this))
{
    // Mouse tracking delivers move events with no button held, which hot tracking and hints need.
    setMouseTracking(true);
    setFixedHeight(22);
    m_showTimer->setSingleShot(true);
    m_hideTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, [this] { ShowHintNow(); });
    connect(m_hideTimer, &QTimer::timeout, this, [this] { HideHint(); });
}

TKvCaptionButtons::~TKvCaptionButtons()
{
    // The hint window is created without a parent in ShowHintNow, so the strip must delete it. A
    // QPointer whose window is already gone yields null, and deleting null does nothing.
    delete m_hintWindow.data();
}

TKvGraphHintWindow* TKvCaptionButtons::HintWindow() const
{
    return m_hintWindow.data();
}

void TKvCaptionButtons::SetListIndex(int index)
{
    // Leaves the layout alone when nothing changes. An index past the end of ImageList is
    // accepted, and FaceFor then returns an empty pixmap.
    if (index < 0 || index == m_listIndex)
        return;
    m_listIndex = index;
    Changed();
}

TKvCaptionButton& TKvCaptionButtons::Add()
{
    m_buttons.push_back(std::make_unique<TKvCaptionButton>());
    // The back pointer lets SetDown and Assign repaint or relayout the strip.
    m_buttons.back()->m_owner = this;
    Changed();
    return *m_buttons.back();
}

void TKvCaptionButtons::AssignButtons(const TKvCaptionButtons& source)
{
    // Clear resets the hot and pressed indexes before the buttons are freed, so no stale index
    // remains.
    Clear();
    for (const auto& b : source.m_buttons) {
        TKvCaptionButton& n = Add();
        n.Assign(*b);
        n.GroupIndex = b->GroupIndex;
        n.ImageIndex = b->ImageIndex;
        n.PressedImageIndex = b->PressedImageIndex;
        n.OverImageIndex = b->OverImageIndex;
    }
    Changed();
}

void TKvCaptionButtons::Clear()
{
    HideHint();
    m_hotIndex = -1;
    m_pressedIndex = -1;
    m_buttons.clear();
    Changed();
}

void TKvCaptionButtons::Changed()
{
    LayoutButtons();
}

QRect TKvCaptionButtons::ButtonRow() const
{
    return QRect(0, 2, width(), std::max(0, height() - 4));
}

int TKvCaptionButtons::FreeRight() const
{
    return width() - 2;
}

void TKvCaptionButtons::LayoutButtons()
{
    const QRect row = ButtonRow();
    // x starts at the right end and moves left past each placed button, so button 0 is the
    // rightmost. Example: a 200×22 strip gives a row 18 high and FreeRight 198. The default Width
    // -1 gives w 20, so with Distance 0 the rect spans x 178..197 and y 2..19, and the next button
    // ends at 178.
    int x = FreeRight();
    for (int i = 0; i < Count(); ++i) {
        TKvCaptionButton& b = *m_buttons[std::size_t(i)];
        // Invisible buttons take no space. Their empty rect contains no point, and DrawButton
        // skips it.
        if (!b.Visible) {
            b.BoundsRect = QRect();
            continue;
        }
        int w = b.Width == -1 ? row.height() + 2 : b.Width;
        if (b.AutoSize) {
            // The picture and the caption side by side (or stacked), with a margin of 4.
            const QPixmap face = FaceFor(i);
            const int textWidth = b.Caption.isEmpty() ? 0 : QFontMetrics(b.Font).horizontalAdvance(b.Caption);
            const bool across = b.Layout == TCaptionGlyphLayout::Left || b.Layout == TCaptionGlyphLayout::Right;
            const int gap = !face.isNull() && textWidth > 0 && across ? 3 : 0;
            // Example for AutoSize: a 16-wide face and a 40-wide caption with Left layout give
            // 16+3+40+8 = 67. Stacked layouts take the wider of the two plus 8.
            w = (across ? face.width() + gap + textWidth : std::max(face.width(), textWidth)) + 8;
        }
        const int right = x - b.Distance;
        const int left = right - w;
        // QRect's corner form counts bottom-right as inclusive, hence right - 1.
        b.BoundsRect = QRect(QPoint(left, row.top()), QPoint(right - 1, row.top() + row.height() - 1));
        x = left;
    }
    update();
}

int TKvCaptionButtons::ButtonAt(QPoint p) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_buttons[std::size_t(i)]->BoundsRect.contains(p))
            return i;
    // Count() marks a miss; HitIndex turns it into -1.
    return Count();
}

int TKvCaptionButtons::HitIndex(QPoint p) const
{
    const int i = ButtonAt(p);
    return i < Count() ? i : -1;
}

int TKvCaptionButtons::ImageIndexFor(int index) const
{
    const TKvCaptionButton& b = *m_buttons.at(std::size_t(index));
    // A pressed image takes precedence over a hover image, which takes precedence over the normal
    // one; -1 switches an alternate image off.
    if (b.Down() && b.PressedImageIndex != -1)
        return b.PressedImageIndex;
    if (index == m_hotIndex && b.OverImageIndex != -1)
        return b.OverImageIndex;
    return b.ImageIndex;
}

QPixmap TKvCaptionButtons::FaceFor(int index) const
{
    const TKvCaptionButton& b = *m_buttons.at(std::size_t(index));
    // A glyph always wins. The image list is used only when it is non-empty and the button has no
    // glyph.
    if (ImageList.empty() || !b.Glyph.isNull())
        return b.Glyph;
    if (m_listIndex >= int(ImageList.size()))
        return {};
    const std::vector<QPixmap>& list = ImageList[std::size_t(m_listIndex)];
    const int i = ImageIndexFor(index);
    return i >= 0 && i < int(list.size()) ? list[std::size_t(i)] : QPixmap();
}

void TKvCaptionButtons::HideHint()
{
    m_showTimer->stop();
    m_hideTimer->stop();
    if (m_hintWindow)
        m_hintWindow->hide();
}

void TKvCaptionButtons::ShowHintNow()
{
    if (m_hintText.isEmpty())
        return;
    // Created lazily on first use, as a top-level window.
    if (!m_hintWindow)
        m_hintWindow = new TKvGraphHintWindow(nullptr);
    m_hintWindow->ActivateHint(m_hintRect, m_hintText);
    // Once the hint is shown, it disappears after HintHidePause.
    m_hideTimer->start(HintHidePause);
}

void TKvCaptionButtons::SetHotIndex(int index)
{
    if (index == m_hotIndex)
        return;
    // Any change of hot button hides the current hint, stops both timers and cancels a pending
    // press.
    HideHint();
    // Moving off a pressed button cancels its click.
    ReleasePressed();
    // On exit the button's handler runs before the strip's; on enter the strip's runs before the
    // button's.
    if (m_hotIndex >= 0 && m_hotIndex < Count()) {
        const int old = m_hotIndex;
        TKvCaptionButton& b = Button(old);
        if (b.OnMouseExit)
            b.OnMouseExit(b);
        if (OnMouseExit)
            OnMouseExit(*this, old);
    }
    m_hotIndex = index;
    if (index >= 0 && index < Count()) {
        TKvCaptionButton& b = Button(index);
        m_hintText.clear();
        if (!b.Hint.isEmpty() && b.ShowHint) {
            QFontMetrics fm(font());
            // The hint text is measured with word wrap inside 1000×1000. It is then placed in
            // global coordinates just below and right of the button and widened by 4.
            QRect r = fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, b.Hint);
            r.moveTopLeft(mapToGlobal(b.BoundsRect.bottomRight() + QPoint(1, 1)));
            r.setWidth(r.width() + 4);
            m_hintText = b.Hint;
            m_hintRect = r;
            // Only the text and position are stored here; ShowHintNow shows them after HintPause
            // unless HideHint stops the timer first.
            m_showTimer->start(HintPause);
        }
        if (OnMouseEnter)
            OnMouseEnter(*this, index);
        if (b.OnMouseEnter)
            b.OnMouseEnter(b);
    }
    update();
}

void TKvCaptionButtons::PressButton(int index)
{
    Button(index).SetDown(true);
    m_pressedIndex = index;
    update();
}

void TKvCaptionButtons::ReleasePressed()
{
    // Grouped buttons stay down after release and only ungrouped ones are raised; the pressed
    // index is cleared either way.
    if (m_pressedIndex >= 0 && m_pressedIndex < Count() && Button(m_pressedIndex).GroupIndex == 0)
        Button(m_pressedIndex).SetDown(false);
    m_pressedIndex = -1;
    update();
}

void TKvCaptionButtons::DoDblClick(int index)
{
    TKvCaptionButton& b = Button(index);
    if (b.OnDblClick)
        b.OnDblClick(b);
    if (OnDblClick)
        OnDblClick(*this, index);
}

void TKvCaptionButtons::mouseMoveEvent(QMouseEvent* event)
{
    if (Enabled)
        SetHotIndex(HitIndex(event->position().toPoint()));
    event->accept();
}

void TKvCaptionButtons::mousePressEvent(QMouseEvent* event)
{
    if (!Enabled)
        return QWidget::mousePressEvent(event);
    const int i = HitIndex(event->position().toPoint());
    // Updating the hot index first cancels any press on a different button before this one is
    // pressed.
    SetHotIndex(i);
    if (i < 0)
        return QWidget::mousePressEvent(event);
    TKvCaptionButton& b = Button(i);
    if (event->button() == Qt::LeftButton) {
        if (b.Enabled) {
            HideHint();
            PressButton(i);
            if (b.DropDownMenu)
                b.DropDownMenu->popup(mapToGlobal(b.BoundsRect.bottomLeft() + QPoint(0, 1)));
        }
    } else if (event->button() == Qt::RightButton) {
        // A right click does not press the button; its context menu opens at the cursor.
        if (b.PopupMenu)
            b.PopupMenu->popup(event->globalPosition().toPoint());
    }
    event->accept();
}

void TKvCaptionButtons::mouseReleaseEvent(QMouseEvent* event)
{
    // The click fires only if the press survived: moving onto another button clears m_pressedIndex
    // through SetHotIndex. Handlers run while the button is still down, with the button's handler
    // first and the strip's second.
    if (event->button() == Qt::LeftButton && m_pressedIndex >= 0 && m_pressedIndex < Count()) {
        const int i = m_pressedIndex;
        TKvCaptionButton& b = Button(i);
        if (b.OnClick)
            b.OnClick(b);
        if (OnClick)
            OnClick(*this, i);
        ReleasePressed();
    }
    event->accept();
}

void TKvCaptionButtons::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int i = HitIndex(event->position().toPoint());
    if (Enabled && i >= 0 && event->button() == Qt::LeftButton) {
        DoDblClick(i);
        event->accept(); // the window does not maximise
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TKvCaptionButtons::leaveEvent(QEvent* event)
{
    // Leaving the strip fires the exit events, hides the hint and cancels the press.
    SetHotIndex(-1);
    QWidget::leaveEvent(event);
}

void TKvCaptionButtons::focusOutEvent(QFocusEvent* event)
{
    HideHint();
    QWidget::focusOutEvent(event);
}

void TKvCaptionButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Buttons are anchored at the right edge, so every width change moves them.
    LayoutButtons();
}

void TKvCaptionButtons::DrawButton(QPainter& p, int index)
{
    TKvCaptionButton& b = Button(index);
    const QRect r = b.BoundsRect;
    if (r.isEmpty())
        return;
    p.save();
    // Transparent buttons let the strip gradient show through.
    if (!b.Transparent)
        p.fillRect(r, color::toQColor(b.Color));
    const bool hot = index == m_hotIndex;
    const QColor light(255, 255, 255), shadow(110, 110, 110);
    // A Flat button gets a bevel only while hot or down. Down swaps the light and shadow edges, so
    // the button looks sunken.
    if (b.Down() || !b.Flat || hot) {
        const bool sunken = b.Down();
        p.setPen(sunken ? shadow : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunken ? light : shadow);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // The face and caption are clipped to the button plus one pixel.
    p.setClipRect(r.adjusted(-1, -1, 1, 1));
    p.setFont(b.Font);
    const QPixmap face = FaceFor(index);
    // A down button's contents shift one pixel right and down.
    const int shift = b.Down() ? 1 : 0;
    const QRect inner = r.adjusted(2 + shift, 2 + shift, -2 + shift, -2 + shift);
    const bool across = b.Layout == TCaptionGlyphLayout::Left || b.Layout == TCaptionGlyphLayout::Right;
    const int textWidth = b.Caption.isEmpty() ? 0 : p.fontMetrics().horizontalAdvance(b.Caption);
    const int textHeight = b.Caption.isEmpty() ? 0 : p.fontMetrics().height();
    const int gap = !face.isNull() && textWidth > 0 ? 3 : 0;
    const int totalW = across ? face.width() + gap + textWidth : std::max(face.width(), textWidth);
    const int totalH = across ? std::max(face.height(), textHeight) : face.height() + gap + textHeight;
    // Centres the face and caption as one block. Example: a 16-wide face with no caption in a
    // 16-wide inner rect gives origin.x = inner.left().
    const QPoint origin(inner.left() + (inner.width() - totalW) / 2, inner.top() + (inner.height() - totalH) / 2);
    QPoint glyphAt = origin, textAt = origin;
    switch (b.Layout) {
    case TCaptionGlyphLayout::Left: textAt.rx() += face.width() + gap; break;
    case TCaptionGlyphLayout::Right: glyphAt.rx() += textWidth + gap; break;
    case TCaptionGlyphLayout::Top: textAt.ry() += face.height() + gap; break;
    case TCaptionGlyphLayout::Bottom: glyphAt.ry() += textHeight + gap; break;
    }
    // Side by side, the face and the caption are each centred vertically on their own.
    if (across) {
        glyphAt.ry() = inner.top() + (inner.height() - face.height()) / 2;
        textAt.ry() = inner.top() + (inner.height() - textHeight) / 2;
    }
    if (!face.isNull()) {
        // Disabled buttons draw the face at 40% opacity and the caption in grey.
        if (!b.Enabled)
            p.setOpacity(0.4);
        p.drawPixmap(glyphAt, face);
        p.setOpacity(1);
    }
    if (textWidth > 0) {
        p.setPen(b.Enabled ? QColor(0, 0, 0) : QColor(128, 128, 128));
        p.drawText(QRect(textAt, QSize(textWidth, textHeight)), Qt::AlignCenter, b.Caption);
    }
    p.restore();
}

void TKvCaptionButtons::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    const QColor base = color::toQColor(StripColor);
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(1, base);
    p.fillRect(rect(), g);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The caption runs from x 6 to 10 pixels before the leftmost visible button (or FreeRight if
    // there is none) and is elided at the right.
    const int firstLeft = [this] {
        int left = FreeRight();
        for (const auto& b : m_buttons)
            if (!b->BoundsRect.isEmpty())
                left = std::min(left, b->BoundsRect.left());
        return left;
    }();
    p.drawText(QRect(6, 0, std::max(0, firstLeft - 10), height()), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(Caption, Qt::ElideRight, std::max(0, firstLeft - 10)));
    for (int i = 0; i < Count(); ++i)
        DrawButton(p, i);
}

bool TKvCaptionButtons::event(QEvent* e)
{
    // Every event passes through deliverGuarded, which receives the base-class handling as a
    // callable.
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
