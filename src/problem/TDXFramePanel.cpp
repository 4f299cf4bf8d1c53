#include "problem/TDXFramePanel.h"
#include "platform/LogCaught.h"

#include "platform/richview/CustomRichView.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRVItemInfo.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/KeyUse.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <climits>

namespace rir {

namespace {

// A frame's text. While it has the keyboard, Enter is its own when it holds a hyperlink (the
// one that has the keyboard follows); the window does not take Enter for a check.
class TFrameView : public TCustomRichView, public ui::KeyUser {
public:
    using TCustomRichView::TCustomRichView;
    bool UsesKeyItself(int key) const override
    {
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !hasFocus() || !style())
            return false;
        for (int i = 0; i < RVData().itemCount(); ++i)
            if (RVData().item(i)->isHyperlink(*style()))
                return true;
        return false;
    }
};

} // namespace

TTDXFramePanel::TTDXFramePanel(QWidget* owner) : QFrame(owner)
{
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(1, 1, 1, 1);
    setAutoFillBackground(true);
    m_view = new TFrameView(this);
    RVViewSettings& s = m_view->settings();
    s.topMargin = 4;
    s.leftMargin = 8;
    s.bottomMargin = 0;
    s.clientTextWidth = true;
    s.vScrollBarVisible = false;
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->OnJump = [this](TCustomRVData* data, int itemNo) { linkClicked(itemNo, data); };
    // The arrow beside the box that has the keyboard moves with the text, once the scroll is
    // handled (and goes while the box is out of sight).
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_arrowQueued)
            return;
        m_arrowQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_arrowQueued = false;
                if (m_problem && !m_problem->Busy() && !m_problem->Printing && m_problem->ObjectManager())
                    m_problem->PlaceArrowMarker();
            },
            Qt::QueuedConnection);
    });
    placeView();
}

TTDXFramePanel::~TTDXFramePanel() = default;

void TTDXFramePanel::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
    m_view->setStyle(problem ? problem->StyleSheet() : nullptr);
    if (problem)
        m_view->OnControlNeeded = [problem](TCustomRichView* sender, const QString& name, QWidget*& control) {
            problem->ControlNeeded(sender, name, control);
        };
    else
        m_view->OnControlNeeded = nullptr;
}

int TTDXFramePanel::AppendText(const QString& text, TTDXNewLineMode mode)
{
    if (!m_problem)
        return m_view->itemCount();
    return scrolledTo(m_problem->LoadStepText(m_view, text, true, mode));
}

int TTDXFramePanel::AppendText(const TTDXStep& step, TTDXNewLineMode mode)
{
    if (!m_problem)
        return m_view->itemCount();
    return scrolledTo(m_problem->LoadStepText(m_view, step, true, mode));
}

int TTDXFramePanel::scrolledTo(int first)
{
    if (!m_problem->Initting && !m_problem->TestMode && !m_problem->SocraticReplaying && first < m_view->itemCount()) {
        // The new step shows from its top, or the text from its end when the view asks so.
        const int top = m_view->itemTop(first);
        if (m_view->settings().scrollToEnd)
            m_view->scrollLater(INT_MAX);
        else if (top >= 0)
            m_view->scrollLater(top);
    }
    return first;
}

int TTDXFramePanel::GetContentHeight()
{
    if (!m_view->isFormatted())
        m_view->format();
    // The view never scrolls sideways: its text takes the width of the panel.
    return m_view->documentHeight() + 4;
}

void TTDXFramePanel::AdjustScrollBar(bool reformat)
{
    // The border is drawn inside the panel: the whole height counts (the content height
    // allows for it).
    if (height() < GetContentHeight()) {
        const int position = m_view->vScrollPos();
        m_view->settings().vSmallStep = 10;
        m_view->verticalScrollBar()->setSingleStep(10);
        if (m_vScrollShown)
            return;
        m_vScrollShown = true;
        m_view->settings().vScrollBarVisible = true;
        // The bar takes its width from the text: the view lays its text out again at once
        // when it hears of its new width, and then it needs no second layout here.
        const int laidOut = m_view->layouts();
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        placeView();
        if (reformat) {
            if (m_view->layouts() == laidOut)
                m_view->format();
            // A scroll to new text still to come goes where it was asked to.
            if (!m_view->scrollPending())
                m_view->setVScrollPos(position);
        }
    } else {
        m_view->settings().vSmallStep = 1;
        m_view->verticalScrollBar()->setSingleStep(1);
        if (!m_vScrollShown)
            return;
        const int laidOut = m_view->layouts();
        HideVScrollBar();
        if (reformat && m_view->layouts() == laidOut)
            m_view->format();
    }
}

void TTDXFramePanel::HideVScrollBar()
{
    if (!m_vScrollShown)
        return;
    m_vScrollShown = false;
    m_view->settings().vScrollBarVisible = false;
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placeView();
}

void TTDXFramePanel::ClearText()
{
    m_view->clear();
    Mark = 0;
    m_view->format();
}

void TTDXFramePanel::DeleteFromMark()
{
    const int count = m_view->itemCount();
    if (Mark >= 0 && Mark < count)
        m_view->RVData().deleteItems(Mark, count - Mark);
    m_view->format();
}

void TTDXFramePanel::SetBorderColor(TColor color)
{
    if (m_borderColor == color)
        return;
    m_borderColor = color;
    update();
}

TColor TTDXFramePanel::PanelColor() const
{
    return color::fromQColor(palette().color(backgroundRole()));
}

void TTDXFramePanel::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, std::max(0, width), std::max(0, height));
    placeView();
}

void TTDXFramePanel::placeView()
{
    const QRect inner = contentsRect();
    const QSize old = m_view->size();
    m_view->setGeometry(inner);
    if (!m_view->isVisible() && old != inner.size()) {
        // A hidden view gets its resize only when shown; the layout is needed now (content
        // heights decide where the frames go), so it is told at once.
        QResizeEvent e(inner.size(), old);
        QCoreApplication::sendEvent(m_view, &e);
    }
}

void TTDXFramePanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    QColor c = color::toQColor(m_borderColor);
    if (!c.isValid())
        return;
    p.setPen(c);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTDXFramePanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    placeView();
}

void TTDXFramePanel::linkClicked(int itemNo, TCustomRVData* data)
{
    if (!m_problem || !data || itemNo < 0 || itemNo >= data->itemCount())
        return;
    const TCustomRVItemInfo* item = data->item(itemNo);
    if (m_problem->OnLinkClicked)
        m_problem->OnLinkClicked(m_problem, item->hint, item->text);
}

bool TTDXFramePanel::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QFrame::event(e); });
}

} // namespace rir
