/*
 * Implements a drop-down answer field. A fill-in object keeps its choices (each a value plus a
 * message), draws a display order for them (shuffled when asked) and fills a box control whose
 * first row is blank, followed by the choices' expanded texts in that order. The box shows the
 * picked text in an equation label and opens a frameless list window that does not take
 * activation, placed below it or above it when the screen runs out. An application-wide event
 * filter lets a press elsewhere close the list and a press-drag-release pick a row. A pick tells
 * the problem the input changed; StoreResponse maps the box's row back through Order to a choice
 * index in Chosen, CheckAnswer compares that with CorrectIndex, and review data carry Order and
 * Chosen so a replay shows the same arrangement.
 */
#include "objects/RIRFillIn.h"
#include "platform/LogCaught.h"

#include "problem/DocumentReading.h"

#include "equation/FormResponseHint.h"
#include "expr/ExprObjectHost.h"
#include "objects/RIRAnswerControls.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/ui/DrawnPictures.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/UiService.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

namespace rir {

namespace {

QColor qcolor(TColor c)
{
    return color::toQColor(c);
}

// The 10 x 6 arrow of the box, with `ratio` pixels to each of its own.
QPixmap arrowGlyph(const QColor& color, qreal ratio)
{
    QPixmap pixmap = drawn::Pixmap(QSize(10, 6), ratio, Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(color);
    p.setBrush(color);
    // At a ratio of 1 the triangle is drawn without smoothing so its edges stay on whole pixels;
    // only scaled pixmaps are antialiased.
    if (pixmap.devicePixelRatio() != 1)
        p.setRenderHint(QPainter::Antialiasing);
    // A downward-pointing triangle inside the 10 x 6 area, leaving a 2-pixel margin at the top and
    // sides.
    p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(8, 2), QPoint(5, 5)}));
    return pixmap;
}

} // namespace

// ================================================================ TTDXFillInChoice

TTDXFillInChoice::TTDXFillInChoice(TTDXFillIn* owner)
    : Owner(owner), Msg(std::make_unique<TTDXMessage>(owner ? owner->Problem() : nullptr))
{
}

// ================================================================ TTDXFillInListBox

TTDXFillInListBox::TTDXFillInListBox(TTDXFillInControl* box)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_box(box)
{
    setObjectName(QStringLiteral("FillInList"));
    // The list opens without taking activation and never takes focus, so the keyboard stays with
    // the box while the list is open; mouse tracking lets the highlight follow the pointer without
    // a press.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

int TTDXFillInListBox::Count() const
{
    // The list has no rows of its own: it counts, measures and draws the box's Items, so
    // rebuilding Items changes the list at once.
    return int(m_box->Items.size());
}

void TTDXFillInListBox::SetItemIndex(int index)
{
    // An index outside the rows clears the highlight; with 3 rows, index 3 or -2 both become -1.
    m_itemIndex = index >= 0 && index < Count() ? index : -1;
    update();
}

int TTDXFillInListBox::ItemHeight(int index) const
{
    // Each row is as tall as the box measures its item, so formula rows may differ in height.
    return m_box->ItemSize(index).height();
}

QRect TTDXFillInListBox::ItemRect(int index) const
{
    // Rows stack from y = 1, just inside the 1-pixel border, and are 2 pixels narrower than the
    // list for the left and right border. With row heights 16 and 20, row 1 starts at 17.
    int top = 1;
    for (int i = 0; i < index; ++i)
        top += ItemHeight(i);
    return QRect(1, top, width() - 2, ItemHeight(index));
}

int TTDXFillInListBox::ContentHeight() const
{
    // The rows' height alone, without the border; DropDown adds 2 for it.
    int h = 0;
    for (int i = 0; i < Count(); ++i)
        h += ItemHeight(i);
    return h;
}

int TTDXFillInListBox::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < Count(); ++i)
        if (ItemRect(i).contains(pos))
            return i;
    return -1;
}

int TTDXFillInListBox::IndexAtGlobal(const QPoint& global) const
{
    // A hidden list reports no row, so the box's filter ignores drags once the list has closed.
    return isVisible() ? indexAt(mapFromGlobal(global)) : -1;
}

bool TTDXFillInListBox::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return listEvent(e); });
}

bool TTDXFillInListBox::listEvent(QEvent* e)
{
    // If the list window is activated anyway (for instance by the window system on a click), the
    // activation goes straight back to the box's window so the box keeps the keyboard.
    if (e->type() == QEvent::WindowActivate)
        m_box->takeActivationBack();
    return QWidget::event(e);
}

void TTDXFillInListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // The rectangle is shrunk by one pixel so that its right and bottom edges fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (int i = 0; i < Count(); ++i)
        m_box->DrawItem(p, i, ItemRect(i), i == m_itemIndex);
}

void TTDXFillInListBox::mouseMoveEvent(QMouseEvent* e)
{
    const int i = indexAt(e->position().toPoint());
    // Moving over the border or past the last row leaves the highlight where it was.
    if (i >= 0 && i != m_itemIndex)
        SetItemIndex(i);
}

void TTDXFillInListBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int i = indexAt(e->position().toPoint());
    if (i >= 0)
        SetItemIndex(i);
    // Any left press in the list closes it accepting the highlighted row: the row under the press
    // when there is one, otherwise the row highlighted before.
    m_box->CloseUp(true);
}

// ================================================================ TTDXFillInControl

TTDXFillInControl::TTDXFillInControl(TTDXFillIn* fillIn, QWidget* parent) : QFrame(parent), m_fillIn(fillIn)
{
    setObjectName(QStringLiteral("FillInBox"));
    setFocusPolicy(Qt::StrongFocus);
    // Frame colours stay white until the fill-in's SetFrameStyle sets them for the active or
    // finished state.
    BevelShadow = BevelLight = BorderColor = Qt::white;
    // The list is a separate top-level window without a parent, so the box's destructor deletes
    // it.
    m_list = new TTDXFillInListBox(this);
    m_label = new TTDXEqLabelField(this);
    m_label->SetIncludeLeading(true);
    m_label->SetTransparent(false);
    // The label is disabled and ignores the mouse, so presses fall through to the box and open the
    // list.
    m_label->setEnabled(false);
    m_label->SetTextMode(true);
    m_label->SetAutoSize(false);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow = new QToolButton(this);
    m_arrow->setObjectName(QStringLiteral("FillInArrow"));
    m_arrow->setFocusPolicy(Qt::NoFocus);
    const QColor arrow = palette().color(QPalette::ButtonText);
    m_arrow->setIcon(drawn::Icon([&](qreal ratio) { return arrowGlyph(arrow, ratio); }, drawn::ScreenRatio(this)));
    m_arrow->setIconSize(QSize(10, 6));
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedWidth(15);
    // The list opens on the arrow's press, not its release, so the press can be dragged onto a row
    // and let go there, as the filter handles.
    connect(m_arrow, &QToolButton::pressed, this, guarded("The arrow of a fill-in", [this] {
        if (!m_dropped && !finished())
            DropDown();
    }));
    // The filter sees every event of the application but acts only while the list is open; it is
    // removed in the destructor.
    qApp->installEventFilter(this);
    resize(40, 20);
}

TTDXFillInControl::~TTDXFillInControl()
{
    qApp->removeEventFilter(this);
    // The list has no parent, so nothing else deletes it.
    delete m_list;
}

bool TTDXFillInControl::finished() const
{
    // A box whose fill-in is gone counts as not finished.
    return m_fillIn && m_fillIn->Finished;
}

QString TTDXFillInControl::Text() const
{
    return m_label->Text();
}

void TTDXFillInControl::SelectIndex(int index)
{
    // Selecting the index already shown does nothing, so the label is not typeset again.
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    try {
        // An index outside Items shows BlankText.
        m_label->SetText(index < 0 || index >= Items.size() ? BlankText : Items[index]);
    } catch (const std::exception&) {
        // An item that does not typeset shows its error mark (the label's EqError).
    }
    // The arrow shows while no choice is selected, or while the selected row has empty text that
    // typesets without error (the blank row); a shown choice hides it.
    m_arrow->setVisible(index < 0 || (m_label->Text().isEmpty() && !m_label->EqError()));
    AdjustSize();
    update();
}

void TTDXFillInControl::SetText(const QString& text)
{
    if (text != m_label->Text()) {
        try {
            m_label->SetText(text);
        } catch (const std::exception&) {
            // A text that does not typeset shows its error mark (the label's EqError).
        }
    }
    // The index is that of the first item equal to `text`, -1 when none is; the list's highlight
    // follows it.
    const int index = int(Items.indexOf(text));
    SelectIndex(index);
    m_list->SetItemIndex(index);
    AdjustSize();
    update();
}

QSize TTDXFillInControl::ItemSize(int index)
{
    // An index outside Items is measured as an empty text.
    const QString text = index >= 0 && index < Items.size() ? Items[index] : QString();
    const QFontMetrics fm(font());
    if (Formulas && !text.isEmpty()) {
        // The measuring label is made once, on the first formula item, and is reused by DrawItem
        // for painting.
        if (!m_measure) {
            m_measure = std::make_unique<TTDXEqLabel>();
            m_measure->SetTransparent(true);
        }
        m_measure->EqDocument()->SetInterpretFunctions(InterpretFunctions);
        m_measure->SetEqFont(EquationFontOf(font()));
        try {
            m_measure->SetText(text);
            const QSize s = m_measure->GetContentSize();
            // The formula's height gains a quarter of the amount by which the font's ascent plus
            // descent exceeds its pixel size. With ascent 15, descent 5 and pixel size 16, that is
            // 4 / 4 = 1 pixel.
            return QSize(s.width(), s.height() + std::max(0, fm.ascent() + fm.descent() - font().pixelSize()) / 4);
        } catch (const std::exception&) {
            // A formula that does not typeset is sized as the label's error text.
            return QSize(fm.horizontalAdvance(m_label->ErrorText), fm.height());
        }
    }
    // An empty text is measured as one space, so the blank row keeps a width and one line of
    // height.
    return QSize(fm.horizontalAdvance(text.isEmpty() ? QStringLiteral(" ") : text), fm.height());
}

void TTDXFillInControl::DrawItem(QPainter& p, int index, const QRect& rect, bool selected)
{
    const QPalette pal = palette();
    p.fillRect(rect, selected ? pal.color(QPalette::Highlight) : QColor(Qt::white));
    const QColor textColor = selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::black);
    const QString text = Items.value(index);
    // The list sits at the box's x and has a 1-pixel border, so starting at rect.left() +
    // frameExtent + LabelMargin - 1 puts a row's text at frameExtent + LabelMargin. That is
    // exactly where the box's label shows it.
    const int inset = frameExtent() + LabelMargin - 1;
    const QSize size = ItemSize(index);
    int x = rect.left() + inset;
    if (Alignment & Qt::AlignRight)
        x = rect.right() - inset - size.width();
    else if (Alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    // m_measure exists here, because painting a row first measures it through ItemRect and
    // ItemSize.
    if (Formulas && !text.isEmpty() && m_measure) {
        try {
            m_measure->SetText(text);
            TKvEqDocument* doc = m_measure->EqDocument();
            // The problem's number-grouping settings are copied on every draw, so formula rows
            // show numbers as the rest of the problem does.
            if (TTDXProblem* problem = m_fillIn ? m_fillIn->Problem() : nullptr) {
                doc->SIComma = problem->SICommaFormatting;
                doc->SICommaChar = problem->SICommaChar;
                doc->SICommaDecimal = problem->SICommaDecimal;
            }
            p.save();
            // A formula is painted from the row's top edge; plain text below is centred
            // vertically.
            p.translate(x, rect.top());
            p.setPen(textColor);
            PainterCanvas canvas(p);
            m_measure->Paint(canvas);
            p.restore();
            return;
        } catch (const std::exception&) {
            p.setPen(textColor);
            p.drawText(QRect(x, rect.top(), rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       m_label->ErrorText);
            return;
        }
    }
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(QRect(x, rect.top(), rect.width(), rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TTDXFillInControl::AdjustSize()
{
    // With AutoSize off, the box keeps the size it was given.
    if (!AutoSize)
        return;
    const QFontMetrics fm(font());
    // The box is as wide as the widest of BlankText, the arrow and each item plus both margins.
    // With a frame of 1, margin 2 and a widest item of 60 pixels, the box is 64 + 2 = 66 wide.
    int w = std::max(fm.horizontalAdvance(BlankText), m_arrow->width());
    for (int i = 0; i < Items.size(); ++i)
        w = std::max(w, ItemSize(i).width() + 2 * LabelMargin);
    const int h = std::max(m_label->GetContentSize().height(), fm.height());
    resize(w + 2 * frameExtent(), h + 2 * frameExtent());
    placeLabel();
}

void TTDXFillInControl::placeLabel()
{
    // The label fills the inside of the frame less LabelMargin on each side, at least 1 pixel
    // wide; the arrow covers the right 15 pixels, 1 pixel in from the edge.
    const QRect area = rect().adjusted(frameExtent(), frameExtent(), -frameExtent(), -frameExtent());
    m_label->setGeometry(area.left() + LabelMargin, area.top(), std::max(1, area.width() - 2 * LabelMargin),
                         area.height());
    m_arrow->setGeometry(width() - 16, 1, 15, std::max(1, height() - 2));
}

void TTDXFillInControl::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    placeLabel();
}

std::optional<int> TTDXFillInControl::descent() const
{
    try {
        int d;
        // The distance from the box's bottom to its text baseline: the label's descent in formula
        // mode, otherwise the font's descent, plus the frame. No value is given when the label
        // cannot work it out.
        if (Formulas)
            d = const_cast<TTDXEqLabelField*>(m_label)->Descent();
        else
            d = QFontMetrics(font()).descent();
        return d + frameExtent();
    } catch (...) {
        return std::nullopt;
    }
}

void TTDXFillInControl::DropDown()
{
    // Right after the list closes, opening does nothing until a key press or the mouse entering
    // the box clears m_justClosed. This keeps the press that closed the list from opening it
    // again.
    if (m_justClosed)
        return;
    // Called while open, it closes the list without accepting.
    if (m_dropped) {
        CloseUp(false);
        return;
    }
    // Focus goes to the box so the open list's keys reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
    m_dropped = true;
    int h = m_list->ContentHeight() + 2;
    // A list without rows (a height of 2 + 0 or so) still opens one font line tall.
    if (h <= 4)
        h = QFontMetrics(font()).height() + 2;
    m_list->resize(width(), h);
    // The list starts 2 pixels above the box's bottom, over the box's frame.
    QPoint at = mapToGlobal(QPoint(0, height() - 2));
    const QRect screen = ui::UiService::current().availableGeometry(at);
    // If the list would pass the screen's bottom, it goes above the box instead. With the screen
    // ending at y 1079, the list at 1000 and h 100, 1100 > 1080, so it is placed to end at the
    // box's top.
    if (at.y() + h > screen.bottom() + 1)
        at = mapToGlobal(QPoint(0, 0)) - QPoint(0, h); // ends at the box's top
    m_list->move(at);
    // The row of the choice shown is highlighted; with none made, the blank row, so that Down
    // steps onto the first choice.
    m_indexBeforeDrop = m_list->ItemIndex();
    // The highlight before opening and the one at opening are kept, so CloseUp can tell whether
    // the student moved it.
    m_list->SetItemIndex(m_selectedIndex >= 0 ? m_selectedIndex : int(Items.indexOf(QString())));
    m_indexOnDrop = m_list->ItemIndex();
    m_list->show();
    m_list->raise();
}

void TTDXFillInControl::CloseUp(bool accept)
{
    if (!m_dropped)
        return;
    m_justClosed = true;
    setFocus(Qt::OtherFocusReason);
    // Not accepting, the highlight goes back to the choice shown (the blank row with none), so
    // that Up and Down on the closed box step from what the student sees.
    if (accept)
        AcceptSelection();
    else if (m_selectedIndex >= 0)
        m_list->SetItemIndex(m_selectedIndex);
    else // closed as it opened, the box steps as it did before it opened
        m_list->SetItemIndex(m_list->ItemIndex() == m_indexOnDrop ? m_indexBeforeDrop : std::min(m_list->ItemIndex(), 0));
    // Whether the list held the activation is read before hiding it, because hiding changes it.
    const bool listActive = m_list->isActiveWindow();
    m_list->hide();
    m_dropped = false;
    // Activation returns to the box's window only when the list had it, so a close caused by
    // another window's activation does not take that window's activation away.
    if (listActive || QApplication::activeWindow() == m_list)
        takeActivationBack();
}

void TTDXFillInControl::takeActivationBack()
{
    // Only the box's own visible, inactive window is activated, never the list.
    if (QWidget* own = window(); own && own != m_list && own->isVisible() && !own->isActiveWindow())
        own->activateWindow();
}

void TTDXFillInControl::AcceptSelection()
{
    const int i = m_list->ItemIndex();
    // A highlighted row with empty text (the blank row, or a choice that expands to nothing)
    // counts as no choice and shows BlankText.
    if (i >= 0 && !Items.value(i).isEmpty()) {
        SelectIndex(i);
    } else {
        // The blank item stays highlighted, so that the next Down picks the first choice.
        if (i < 0)
            m_list->SetItemIndex(-1);
        SelectIndex(-1);
    }
    // The handler runs on every accept, even when the shown choice did not change.
    if (OnSelectionChange)
        OnSelectionChange(this);
}

int TTDXFillInControl::itemStartingWith(const QKeyEvent& e) const
{
    // A letter or digit typed without Ctrl, Alt or Meta in the open list: the next item after
    // the highlighted one whose text starts with it, round to the first; -1 for none.
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    const QString typed = e.text();
    if (typed.size() != 1 || !typed.at(0).isLetterOrNumber())
        return -1;
    const int count = int(Items.size());
    const int from = m_list->ItemIndex();
    for (int n = 1; n <= count; ++n) {
        // The search wraps past the end. With 4 items and row 2 highlighted, it tries rows 3, 0, 1
        // and 2; with no highlight, it tries 0 to 3. Without items the loop does not run, so there
        // is no modulo by zero.
        const int i = ((from < 0 ? -1 : from) + n) % count;
        if (Items.at(i).trimmed().startsWith(typed, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void TTDXFillInControl::step(int delta)
{
    // The step is clamped to the rows and taken at once. From no highlight, Down goes to row 0
    // (blank) and then to row 1; Up from row 0 stays on row 0. Without items, row 0 becomes -1 in
    // SetItemIndex.
    const int i = std::clamp(m_list->ItemIndex() + delta, 0, std::max(0, int(Items.size()) - 1));
    m_list->SetItemIndex(i);
    AcceptSelection();
}

// Every event of the box, and each its filter sees while the list is open, is a door into the
// problem (a pick changes the answer): what it starts ends here.
bool TTDXFillInControl::event(QEvent* e)
{
    // The box's handlers run inside deliverGuarded, as the list's do.
    return deliverGuarded(*this, *e, [&] { return boxEvent(e); });
}

bool TTDXFillInControl::eventFilter(QObject* watched, QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return filterEvent(watched, e); });
}

bool TTDXFillInControl::boxEvent(QEvent* e)
{
    // Any key press clears m_justClosed, so F4 can reopen a list that was just closed.
    if (e->type() == QEvent::KeyPress)
        m_justClosed = false;
    return QFrame::event(e);
}

void TTDXFillInControl::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (m_dropped) {
        if (key == Qt::Key_Escape || key == Qt::Key_Cancel) {
            // While the list is open, every key is taken here: none reaches the parent, and Up and
            // Down move only the highlight until Enter accepts it.
            CloseUp(false);
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseUp(true);
        } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // One step per press while the list is open; nothing is accepted yet.
            const int i = m_list->ItemIndex() + (key == Qt::Key_Up ? -1 : 1);
            m_list->SetItemIndex(std::clamp(i, 0, std::max(0, int(Items.size()) - 1)));
        } else if (const int found = itemStartingWith(*e); found >= 0) {
            m_list->SetItemIndex(found);
        }
        e->accept();
        return;
    }
    // A held Enter is one press: its repeats neither check again nor move on.
    if (OnKeyPress && (key == Qt::Key_Return || key == Qt::Key_Enter) && (e->isAutoRepeat() || OnKeyPress(this, key))) {
        e->accept();
        return;
    }
    // A finished box changes nothing: its keys go to the parent.
    if (finished()) {
        QFrame::keyPressEvent(e);
        return;
    }
    // F4 and Alt+Down open the list; Up and Down step the shown choice by one row and take it
    // (Down from no choice onto the blank first row, the next Down onto the first choice; Up
    // from the first choice back to the blank row). Other keys go on to the box's parent.
    if (key == Qt::Key_F4 || (key == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        DropDown();
    } else if (key == Qt::Key_Up) {
        step(-1);
    } else if (key == Qt::Key_Down) {
        step(1);
    } else {
        QFrame::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TTDXFillInControl::mousePressEvent(QMouseEvent* e)
{
    // A press on the box toggles the list; a finished box does not open it.
    if (m_dropped)
        CloseUp(false);
    else if (!finished())
        DropDown();
    e->accept();
}

void TTDXFillInControl::wheelEvent(QWheelEvent* e)
{
    // The wheel changes the choice only of the box the student works in (it has the keyboard,
    // or its list is open); a box the mouse merely passes over lets the problem scroll.
    if (finished() || e->angleDelta().y() == 0 || (!hasFocus() && !m_dropped)) {
        QFrame::wheelEvent(e);
        return;
    }
    // Scrolling down (a negative y delta) steps to the next row.
    step(e->angleDelta().y() < 0 ? 1 : -1);
    e->accept();
}

void TTDXFillInControl::focusOutEvent(QFocusEvent* e)
{
    QFrame::focusOutEvent(e);
    // The list's own window taking the activation is no loss of focus.
    if (m_list->isActiveWindow())
        return;
    CloseUp(false);
}

bool TTDXFillInControl::filterEvent(QObject* watched, QEvent* e)
{
    // The filter always returns false, so every event still reaches its target; it only closes the
    // list or moves its highlight.
    if (!m_dropped)
        return false;
    // A press anywhere else than the box and its list closes the list without accepting.
    if (e->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Presses on the box, its children (the arrow), or the list leave it open.
        if (w && w != this && w != m_list && !isAncestorOf(w) && !m_list->isAncestorOf(w))
            CloseUp(false);
    } else if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
        // The press on the box (or its arrow) that dropped the list keeps the mouse until it
        // is let go: dragged over the list, the highlight follows it, and let go over an item,
        // the item is picked. Let go on the box, the list stays open for a click.
        auto* w = qobject_cast<QWidget*>(watched);
        // After the press that opened the list, the mouse stays with the box or its arrow, so
        // moves and releases over the list arrive addressed to them and are located here by global
        // position.
        if (!w || (w != this && !isAncestorOf(w)))
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        const int i = m_list->IndexAtGlobal(me->globalPosition().toPoint());
        if (i < 0)
            return false;
        m_list->SetItemIndex(i);
        if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
            CloseUp(true);
    }
    return false;
}

void TTDXFillInControl::enterEvent(QEnterEvent* e)
{
    QFrame::enterEvent(e);
    // Entering the box clears m_justClosed, so the next press opens the list.
    m_justClosed = false;
    ShowResponseHint();
}

void TTDXFillInControl::leaveEvent(QEvent* e)
{
    QFrame::leaveEvent(e);
    HideResponseHint();
}

void TTDXFillInControl::ShowResponseHint()
{
    TTDXFillIn* f = m_fillIn.data();
    // The student's answer is shown in a hint only once a fill-in is finished and wrong, and never
    // in a Socratic problem.
    if (!f || !f->Finished || f->Correct)
        return;
    if (f->Problem() && f->Problem()->ProblemType == rirSocraticEx)
        return;
    QString text = f->ResponseText();
    if (!Formulas)
        text.replace(u'-', QStringLiteral("&hyphen;"));
    if (!m_hint) {
        // The hint form is made on first use and kept, with function interpretation off.
        m_hint = std::make_unique<TfrmResponseHint>();
        m_hint->SetInterpretFunctions(false);
    }
    m_hint->SetResponse(text);
    // The hint appears 5 pixels right of the box's left edge and 5 below its bottom.
    m_hint->ShowAt(mapToGlobal(QPoint(5, height() + 5)));
}

void TTDXFillInControl::HideResponseHint()
{
    if (m_hint)
        m_hint->hide();
}

void TTDXFillInControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintAnswerFrame(p, rect(), PanelColor, BevelShadow, BevelLight);
    // The box with the keyboard doubles its outline, as a journal's cell does.
    if (hasFocus() && !finished()) {
        p.setPen(BevelShadow);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    if (m_fillIn && m_fillIn->Finished && !m_fillIn->Correct)
        PaintWrongMark(p, width());
}

// ================================================================ TTDXFillIn

TTDXFillIn::TTDXFillIn(TTDXObjectHolder* owner) : TTDXInputObject(owner)
{
    ElementName = QStringLiteral("fillin");
}

TTDXFillIn::~TTDXFillIn() = default;

const QStringList& TTDXFillIn::AlignNames()
{
    // The position of a name is the value of Align: 0 Left, 1 Right, 2 Center, as initBox maps it.
    static const QStringList names{QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")};
    return names;
}

TTDXFillInChoice* TTDXFillIn::AddChoice(const QString& value)
{
    auto choice = std::make_unique<TTDXFillInChoice>(this);
    choice->Value = value;
    m_choices.push_back(std::move(choice));
    // The first choice added becomes the correct one until the document says otherwise.
    if (m_choices.size() == 1)
        CorrectIndex = 0;
    return m_choices.back().get();
}

void TTDXFillIn::SetCorrectIndex(int index)
{
    // A negative index with choices becomes 0, and one past the end becomes 0, or -1 without
    // choices. With 3 choices, 5 gives 0; with none, every index gives -1.
    if (index < 0 && ChoiceCount() > 0)
        index = 0;
    else if (index >= ChoiceCount())
        index = ChoiceCount() > 0 ? 0 : -1;
    CorrectIndex = index;
}

void TTDXFillIn::DrawOrder()
{
    // An order whose length matches the choice count is kept, so an order from review data, or one
    // drawn earlier, survives another evaluation; any other length is drawn again.
    if (int(Order.size()) == ChoiceCount())
        return;
    Order.clear();
    std::vector<int> pool;
    for (int i = 0; i < ChoiceCount(); ++i)
        pool.push_back(i);
    if (!Shuffle) {
        Order = pool;
        return;
    }
    // Each pass takes a random element of the remaining pool, so every arrangement of the choices
    // can come out. With 3 choices, the first pick is one of 3, then one of 2, then the last.
    while (!pool.empty()) {
        const auto k = size_t(Random::instance().uniformIndex(std::int64_t(pool.size())));
        Order.push_back(pool[k]);
        pool.erase(pool.begin() + std::ptrdiff_t(k));
    }
}

QString TTDXFillIn::ChoiceText(int index, bool* failed)
{
    if (failed)
        *failed = false;
    // An index outside the choices (Chosen -1, no correct choice) gives an empty text.
    if (index < 0 || index >= ChoiceCount())
        return QString();
    const QString value = Choice(index)->Value;
    if (!Problem())
        return value;
    try {
        // References in the value are expanded with the problem's values, numbers as plain text,
        // and formulas symbolically when UseFormulas is set.
        return Problem()->ExpandReferences(value, eoPlainNumbers | (UseFormulas ? eoSymbolicEq : 0));
    } catch (const std::exception& e) {
        // Shown as written, and named once: a choice taken from another fill-in is named with
        // that one, wherever it shows.
        Problem()->ShowError(exceptionText(e));
        // A failure is logged on this fill-in, or on the fill-in the choices were copied from when
        // that one has this index. For the correct choice, the log also says the fill-in cannot be
        // checked.
        const TTDXNamedObject* owner = this;
        if (m_choicesTaken)
            if (auto* source = dynamic_cast<TTDXFillIn*>(Problem()->FindObject(m_choiceSource));
                source && index < source->ChoiceCount())
                owner = source;
        const QString shown = QStringLiteral("the choice shows its text as written");
        owner->LogEvaluationMistake(QStringLiteral("choice %1 value \"%2\"").arg(index).arg(QuotedText(value)), e,
                                    index == CorrectIndex
                                        ? shown + QStringLiteral(", and ")
                                            + CannotCheckOutcome(QStringLiteral("the fill-in"), QStringLiteral("a choice"))
                                        : shown,
                                    true);
        if (failed)
            *failed = true;
        return value;
    }
}

QString TTDXFillIn::ResponseText()
{
    return ChoiceText(Chosen);
}

QString TTDXFillIn::OutputText()
{
    bool failed = false;
    const QString text = ChoiceText(CorrectIndex, &failed);
    // A correct choice that does not expand is shown as UnknownAnswerText, not as its raw value.
    return failed ? UnknownAnswerText() : text;
}

void TTDXFillIn::GetResponse(Value& value)
{
    value = Value::fromText(ResponseText());
}

void TTDXFillIn::GetOutput(Value& value)
{
    value = Value::fromText(OutputText());
}

// ---------------------------------------------------------------- reading and writing

void TTDXFillIn::ReadXML(const TDomElement& element)
{
    TTDXInputObject::ReadXML(element);
    const QString source = element.getAttribute(u"choicesource");
    // The choices come from a fill-in read before this one: its name is looked up now.
    m_choicesTaken = false;
    if (!source.isEmpty() && Problem())
        if (auto* other = dynamic_cast<TTDXFillIn*>(Problem()->FindObject(source)); other && other != this) {
            m_choices.clear();
            for (const auto& c : other->m_choices)
                AddChoice(c->Value);
            m_choicesTaken = true;
        }
    // Each flag is off when its attribute is absent.
    Shuffle = AttrToBool(element.getAttribute(u"shuffle"), false);
    UseFormulas = AttrToBool(element.getAttribute(u"useformulas"), false);
    InterpretFunctions = AttrToBool(element.getAttribute(u"interpretfunctions"), false);
    Align = NameIndex(element.getAttribute(u"align"), AlignNames(), 0);
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement() || !ascii::equal(child.name(), u"choice"))
            continue;
        TTDXFillInChoice* choice = AddChoice(child.getAttribute(u"value"));
        // A choice's text is its value attribute: text written inside the element is not
        // read, and the choice offers an empty text.
        QString inside;
        // The element's text is gathered only to report it: it never becomes the choice.
        for (const auto& part : child.children())
            if (part->isText() || part->isCData())
                inside += part->value();
        inside = inside.trimmed();
        if (!child.hasAttribute(u"value") && !inside.isEmpty())
            LogLoadMistake(QStringLiteral("%1 \"%2\"").arg(PlaceInElement(element, child), QuotedText(inside)),
                           QStringLiteral("a choice's text is its value attribute (<choice value=\"%1\"/>), not the "
                                          "element's text; the choice is empty")
                               .arg(QuotedText(inside)));
        // ... nor another attribute (<choice text="positive"/>).
        else if (!child.hasAttribute(u"value") && !child.attributes().empty()) {
            const auto& written = child.attributes().front();
            const QString place = PlaceInElement(element, child, written.name);
            LogLoadMistake(QStringLiteral("%1 \"%2\"").arg(place, QuotedText(written.value)),
                           QStringLiteral("a choice's text is its value attribute (<choice value=\"%1\"/>); the choice is "
                                          "empty")
                               .arg(QuotedText(written.value)));
        }
        if (const xml::XmlNode* msg = child.firstChildElementIgnoreCase(u"msg"))
            choice->Msg->ReadXML(*msg);
    }
    const QString correct = element.getAttribute(u"correct");
    int index = -1;
    {
        // An index that does not read is named below, with the choices.
        const AttributeReading::Quiet quiet;
        index = AttrToInt(correct, -1);
    }
    // The index is clamped: correct="7" with 3 choices becomes choice 0, and the log says "choice
    // 0 is taken as correct".
    SetCorrectIndex(index);
    m_choiceSource = source;
    // Choices not taken from the source are what is named (once the document is read), not
    // the index that then points past them.
    const bool sourceMissed = !source.trimmed().isEmpty() && !m_choicesTaken;
    // Without any choice the choices are what is named (LogDocumentMistakes).
    if (!sourceMissed && ChoiceCount() > 0 && !correct.trimmed().isEmpty() && (index < 0 || index >= ChoiceCount())) {
        const QString taken = CorrectIndex < 0 ? QStringLiteral("no choice is correct")
                                               : QStringLiteral("choice %1 is taken as correct").arg(CorrectIndex);
        LogMistake(QStringLiteral("correct \"%1\"").arg(correct),
                   QStringLiteral("not the index of a choice (%1 %2, counted from 0); %3")
                       .arg(ChoiceCount())
                       .arg(ChoiceCount() == 1 ? QStringLiteral("choice") : QStringLiteral("choices"), taken));
    }
}

// Runs once the whole document is read, so a later fill-in can be told apart from a missing name.
void TTDXFillIn::LogDocumentMistakes()
{
    const QString source = m_choiceSource.trimmed();
    // Looked up as the reading looked it up.
    const auto* named = Problem() ? dynamic_cast<TTDXFillIn*>(Problem()->FindObject(m_choiceSource)) : nullptr;
    // The checks run in order and stop at the first that applies: the name finds no fill-in, names
    // this one itself, names one read later (while this one has choices of its own), and finally
    // having no choices at all.
    if (!source.isEmpty() && Problem() && !named) {
        LogNamesNothing(QStringLiteral("choicesource"), m_choiceSource, QStringLiteral("fill-in"),
                        QStringLiteral("no choices are taken from it"));
        return;
    }
    if (!source.isEmpty() && named == this) {
        LogLoadMistake(QStringLiteral("choicesource \"%1\"").arg(m_choiceSource),
                       QStringLiteral("names this fill-in itself; no choices are taken from it"));
        return;
    }
    if (ChoiceCount() > 0) {
        if (!source.isEmpty() && !m_choicesTaken)
            LogLoadMistake(QStringLiteral("choicesource \"%1\"").arg(m_choiceSource),
                           QStringLiteral("fill-in <%1> comes later in the document, so its choices are not taken; only "
                                          "this fill-in's own choices are offered")
                               .arg(source));
        return;
    }
    // The choices of a fill-in named later in the document are not there yet when this one
    // is read.
    const QString reason = source.isEmpty()
        ? QStringLiteral("none is given (no <choice> element)")
        : QStringLiteral("none is given, and fill-in <%1> comes later in the document, so its choices are not taken")
              .arg(source);
    LogLoadMistake(QStringLiteral("choices"), reason + QStringLiteral("; nothing can be chosen"));
}

void TTDXFillIn::WriteXML(TDomElement& element)
{
    TTDXInputObject::WriteXML(element);
    // Values at their defaults are left out; a choice's message is written only when it has steps.
    if (CorrectIndex >= 0)
        element.setAttribute(QStringLiteral("correct"), numtext::formatInt(CorrectIndex));
    if (Shuffle)
        element.setAttribute(QStringLiteral("shuffle"), QStringLiteral("1"));
    if (UseFormulas)
        element.setAttribute(QStringLiteral("useformulas"), QStringLiteral("1"));
    if (InterpretFunctions)
        element.setAttribute(QStringLiteral("interpretfunctions"), QStringLiteral("1"));
    if (Align > 0)
        element.setAttribute(QStringLiteral("align"), AlignNames().value(Align));
    for (const auto& c : m_choices) {
        xml::XmlNode* node = element.appendElement(QStringLiteral("choice"));
        node->setAttribute(QStringLiteral("value"), c->Value);
        if (c->Msg->StepCount() > 0)
            c->Msg->WriteXML(*node->appendElement(QStringLiteral("msg")));
    }
}

void TTDXFillIn::SetProblem(TTDXProblem* problem)
{
    TTDXInputObject::SetProblem(problem);
    // The choices' messages are moved to the same problem.
    for (const auto& c : m_choices)
        c->Msg->SetProblem(problem);
}

void TTDXFillIn::Evaluate()
{
    DrawOrder();
}

void TTDXFillIn::ClearComputedValue()
{
    // Review data fixed Chosen and Order, so they are kept.
    if (ReviewLoaded)
        return;
    Chosen = -1;
    Order.clear();
}

void TTDXFillIn::Clear()
{
    TTDXInputObject::Clear();
    m_choices.clear();
    CorrectIndex = Chosen = -1;
    Order.clear();
}

void TTDXFillIn::ResetAnswer()
{
    TTDXInputObject::ResetAnswer();
    Chosen = -1;
}

// A fill-in's review data come from outside: an order must be a rearrangement of the choices
// and a pick one of them, or they are not taken.
std::unique_ptr<TDomElement> TTDXFillIn::WriteReviewData(TDomElement&)
{
    // value holds the choice index (not the box row) and order the arrangement. With Order {2,0,1}
    // and Chosen 0, this gives value="0" and order="2,0,1".
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    data->setAttribute(QStringLiteral("value"), numtext::formatInt(Chosen));
    QStringList order;
    for (int i : Order)
        order << numtext::formatInt(i);
    data->setAttribute(QStringLiteral("order"), order.join(u','));
    return data;
}

void TTDXFillIn::ReadReviewData(const TDomElement& element)
{
    ReviewLoaded = true;
    const QString orderText = element.getAttribute(u"order").trimmed();
    if (!orderText.isEmpty()) {
        const QStringList parts = orderText.split(u',');
        // More entries than MaxChoices are refused before any is read.
        if (parts.size() > MaxChoices)
            throw Exception(QStringLiteral("The order of fill-in %1 is too long.").arg(Name()));
        std::vector<int> order;
        for (const QString& part : parts) {
            const int i = AttrToInt(part.trimmed(), -1);
            // Every entry must be an integer; "-1" is accepted as written, so it is not taken for
            // a failed read.
            if (i < 0 && part.trimmed() != u"-1")
                throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(part));
            order.push_back(i);
        }
        // An order of the choices' length must name each choice once; a shorter or longer one
        // is drawn again as usual.
        if (int(order.size()) == ChoiceCount()) {
            std::vector<bool> seen(order.size(), false);
            for (int i : order) {
                if (i < 0 || i >= ChoiceCount() || seen[size_t(i)])
                    throw Exception(QStringLiteral("The order of fill-in %1 does not name its choices.").arg(Name()));
                seen[size_t(i)] = true;
            }
        }
        Order = order;
    } else {
        // Without an order, the choices show in their own order.
        Shuffle = false;
        Order.clear();
    }
    const int chosen = AttrToInt(element.getAttribute(u"value"), -1);
    // A pick outside the choices is read as no pick.
    Chosen = chosen >= -1 && chosen < ChoiceCount() ? chosen : -1;
}

// ---------------------------------------------------------------- the check cycle

int TTDXFillIn::GetMaxTries()
{
    if (MaxTries >= 1)
        return MaxTries;
    // Without an explicit count, the default is capped at one fewer than the choices and is at
    // least 1: the default 3 with 3 choices gives 2, and 1 choice gives 1.
    return std::max(1, std::min(GetDefaultMaxTries(), ChoiceCount() - 1));
}

bool TTDXFillIn::IsInputControl(TTDXControlInfo& info)
{
    return info.PropName.isEmpty() && qobject_cast<TTDXFillInControl*>(info.Control.data()) != nullptr;
}

bool TTDXFillIn::IsEmpty(TTDXControlInfo& info)
{
    auto* box = qobject_cast<TTDXFillInControl*>(info.Control.data());
    // Row 0 is the blank row, so it counts as empty, as does no selection or no box.
    return !box || box->SelectedIndex() <= 0;
}

void TTDXFillIn::StoreResponse(TTDXControlInfo& info)
{
    if (!Problem() || !Problem()->CanStoreResponse())
        return;
    auto* box = qobject_cast<TTDXFillInControl*>(info.Control.data());
    if (!box)
        return;
    const int item = box->SelectedIndex();
    // Row r of the box is Order[r - 1], since row 0 is the blank. With Order {2,0,1}, row 1 stores
    // choice 2; row 0 stores -1.
    Chosen = item >= 1 && item - 1 < int(Order.size()) ? Order[size_t(item - 1)] : -1;
}

TTDXCheckStatus TTDXFillIn::CheckAnswer(TTDXControlInfo& info)
{
    TTDXCheckStatus status = TTDXInputObject::CheckAnswer(info);
    if (Problem() && Problem()->CanStoreResponse())
        StoreResponse(info);
    if (qobject_cast<TTDXFillInControl*>(info.Control.data())) {
        // The student chose among the texts shown: where the correct one cannot be worked out
        // for the values drawn, no choice is graded (the line naming it says so).
        bool failed = false;
        // The correct choice is expanded again for the values drawn; if it does not expand, the
        // answer scores 0 and the check ends with a logged failure.
        ChoiceText(CorrectIndex, &failed);
        if (failed) {
            Correct = false;
            Score = 0;
            throw ELoggedFailure(QStringLiteral("The correct choice of fill-in <%1> cannot be worked out.").arg(Name()));
        }
        if (Chosen == CorrectIndex)
            status = csCorrect;
        else if (Chosen == -1)
            status = csNoAnswer;
        else
            status = csWrong;
    }
    Correct = status == csCorrect;
    Score = Correct ? GetPoints() : 0;
    return status;
}

void TTDXFillIn::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ShowCorrectAnswer(info);
    if (auto* box = qobject_cast<TTDXFillInControl*>(info.Control.data()))
        box->SetText(OutputText());
}

void TTDXFillIn::ClearAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ClearAnswer(info);
    Chosen = -1;
    if (auto* box = qobject_cast<TTDXFillInControl*>(info.Control.data())) {
        box->List()->SetItemIndex(-1);
        box->SelectIndex(-1);
    }
}

void TTDXFillIn::ResetControl(TTDXControlInfo& info)
{
    TTDXInputObject::ResetControl(info);
    SetFrameStyle(qobject_cast<TTDXFillInControl*>(info.Control.data()));
}

void TTDXFillIn::FinishControl(TTDXControlInfo& info)
{
    TTDXInputObject::FinishControl(info);
    SetFrameStyle(qobject_cast<TTDXFillInControl*>(info.Control.data()));
}

bool TTDXFillIn::ShowWrongMessage(TTDXControlInfo& info, bool modal, int& popupResult)
{
    popupResult = 0;
    // The picked choice's own message is shown when it has steps; otherwise the default wrong
    // message is.
    if (Chosen >= 0 && Chosen < ChoiceCount() && Choice(Chosen)->Msg->StepCount() > 0) {
        popupResult = Choice(Chosen)->Msg->Show(modal);
        return true;
    }
    return ShowDefaultWrongMessage(info, modal, popupResult);
}

bool TTDXFillIn::ShowRightMessage(TTDXControlInfo& info)
{
    if (CorrectIndex >= 0 && CorrectIndex < ChoiceCount()) {
        TTDXMessage* msg = Choice(CorrectIndex)->Msg.get();
        if (msg->ShowsAnyStep()) {
            const bool was = msg->IsCorrectMessage;
            // The flag is set only while the correct choice's message shows, then restored.
            msg->IsCorrectMessage = true;
            msg->Show(true);
            msg->IsCorrectMessage = was;
            return true;
        }
    }
    return TTDXInputObject::ShowRightMessage(info);
}

// ---------------------------------------------------------------- controls

void TTDXFillIn::SetFrameStyle(TTDXFillInControl* box)
{
    if (!box)
        return;
    TTDXProblem* problem = Problem();
    // A finished box is painted entirely in the answered colour; an active one is white with its
    // bevel in the active border colour. Fixed colours stand in when there is no problem.
    if (Finished) {
        const QColor answered = qcolor(problem ? problem->AnsweredColor : TColor(0xF1E2D9));
        box->PanelColor = box->BevelShadow = box->BevelLight = box->BorderColor = answered;
    } else {
        const QColor active = qcolor(problem ? problem->ActiveBorderColor : TColor(0xCC6633));
        box->PanelColor = box->BorderColor = Qt::white;
        box->BevelShadow = box->BevelLight = active;
    }
    // The label's background follows the panel, so it does not show as a patch.
    box->Label()->Color = box->PanelColor;
    box->update();
    box->Label()->update();
}

bool TTDXFillIn::HandleKeyPress(TTDXFillInControl* box, int key)
{
    TTDXProblem* problem = Problem();
    if (!problem)
        return false;
    // Every key is swallowed while an answer is being checked.
    if (problem->Checking())
        return true;
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    AnswerEnterPressed(problem, box);
    return true;
}

QWidget* TTDXFillIn::CreateControl(TCustomRichView* richView, const QStringList&, const QString& propName)
{
    const QFont font = AnswerQFont(richView);
    // A property name ("output" or "response") makes a read-only label showing a text, not an
    // answer box.
    if (!propName.isEmpty()) {
        auto* label = new TTDXEqLabelField();
        label->SetIncludeLeading(true);
        label->PropertyName = propName;
        label->setEnabled(false);
        label->SetTransparent(true);
        label->SetEqFont(AnswerEqFont(richView));
        label->SetAutoSize(false);
        label->resize(1, 1);
        return label;
    }
    // Each answer box created adds the fill-in's points to the problem's possible total.
    if (Problem())
        Problem()->AddPossiblePoints(GetPoints());
    auto* box = new TTDXFillInControl(this);
    box->setFont(font);
    box->Label()->SetEqFont(AnswerEqFont(richView));
    box->OnSelectionChange = [this](TTDXFillInControl* sender) {
        TTDXProblem* problem = Problem();
        if (!problem)
            return;
        problem->InputChanged();
        // The rich view holding the box is laid out again, since a pick can change the box's size.
        if (TCustomRichView* view = FindRichView(sender)) {
            view->format();
            problem->UpdateLayout();
        }
    };
    box->OnKeyPress = [this](TTDXFillInControl* sender, int key) { return HandleKeyPress(sender, key); };
    // The box stays 1 x 1 without auto-sizing until InitControl fills it and sizes it.
    box->AutoSize = false;
    box->resize(1, 1);
    SetFrameStyle(box);
    return box;
}

void TTDXFillIn::initBox(TTDXFillInControl& box)
{
    // The order is drawn here if evaluation has not drawn it yet, so the rows match what
    // StoreResponse maps back.
    DrawOrder();
    box.Formulas = UseFormulas;
    box.Label()->SetTextMode(!UseFormulas);
    box.InterpretFunctions = InterpretFunctions;
    box.Label()->EqDocument()->SetInterpretFunctions(InterpretFunctions);
    box.Alignment = Align == 1 ? Qt::AlignRight : Align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    // The highlight is kept across the rebuild when it still falls on a row.
    const int kept = box.List()->ItemIndex();
    // A pick not yet stored (the box is placed again while the student works) stays shown.
    const QString picked = box.SelectedIndex() > 0 ? box.Text() : QString();
    box.Items.clear();
    // Row 0 is always blank, so box rows are one past their place in Order.
    box.Items << QString();
    for (int p = 0; p < int(Order.size()); ++p)
        box.Items << ChoiceText(Order[size_t(p)]);
    box.List()->SetItemIndex(kept < box.Items.size() ? kept : -1);
    TTDXProblem* problem = Problem();
    // A finished box (outside Socratic problems) shows the student's correct choice, or the
    // correct answer after a wrong one.
    if (Finished && !(problem && problem->ProblemType == rirSocraticEx))
        box.SetText(Correct ? ResponseText() : OutputText());
    else if (Chosen < 0)
        box.SetText(!picked.isEmpty() && box.Items.contains(picked) ? picked : box.BlankText);
    else
        box.SetText(ResponseText());
    box.LabelMargin = 2;
    box.AutoSize = false;
    box.AutoSize = true;
    // With AutoSize on, the box takes the width of its widest row.
    box.AdjustSize();
    SetFrameStyle(&box);
}

void TTDXFillIn::initLabel(TTDXEqLabelField& label)
{
    label.SetTextMode(!UseFormulas);
    label.EqDocument()->SetInterpretFunctions(InterpretFunctions);
    QString text;
    // "output" shows the correct choice, "response" the student's pick (or "nothing" once finished
    // without one); any other property name shows a marker text.
    if (ascii::equal(label.PropertyName, u"output")) {
        text = OutputText();
        if (text.isEmpty())
            text = QStringLiteral("Correct answer not defined");
    } else if (ascii::equal(label.PropertyName, u"response")) {
        text = ResponseText();
        if (text.isEmpty())
            text = Finished ? QStringLiteral("nothing") : Name() + u'.' + label.PropertyName;
    } else {
        text = QStringLiteral("INVALID_INPUT_PROPERTY");
    }
    try {
        label.SetText(text);
    } catch (const std::exception& e) {
        // A text that does not typeset keeps the label's error display, with the reason in the
        // tooltip.
        label.setToolTip(exceptionText(e));
    }
    label.SetAutoSize(true);
}

void TTDXFillIn::InitControl(TCustomRichView*, QWidget* control, int&)
{
    // A box or a property label is set up; any other control is left as it is.
    if (auto* box = qobject_cast<TTDXFillInControl*>(control))
        initBox(*box);
    else if (auto* label = qobject_cast<TTDXEqLabelField*>(control))
        initLabel(*label);
}

} // namespace rir
