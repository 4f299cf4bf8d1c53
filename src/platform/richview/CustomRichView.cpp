#include "platform/richview/CustomRichView.h"
#include "platform/LogCaught.h"

#include "platform/imaging/Graphic.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVStyle.h"
#include "platform/ui/ScrollBar.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace rir {

TCustomRichView::TCustomRichView(QWidget* parent)
    : QAbstractScrollArea(parent), m_data(std::make_unique<TCustomRVData>()), m_ownStyle(std::make_unique<TRVStyle>()),
      m_fonts(std::make_unique<RVFontCache>())
{
    m_data->setRichView(this);
    setFrameShape(QFrame::NoFrame);
    // Tab reaches the view; a click takes the keyboard only on the text or for a selection
    // (see mousePressEvent), never on the blank part. An editor takes it at any click.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    ui::useScrollBars(this);
    // The student scrolling (the wheel, the bar) leaves the widget kept in sight where it is.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_keptInSight = nullptr; });
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(m_settings.vSmallStep);
    // A timer rather than a queued call: the pass runs once the queued events are handled and
    // their queue is empty again, so the requests each control it shows queues are found and
    // dropped at once (while the queue is being handled it keeps every entry handled so far).
    m_catchUp = new QTimer(this);
    m_catchUp->setSingleShot(true);
    m_catchUp->setInterval(0);
    connect(m_catchUp, &QTimer::timeout, this, &TCustomRichView::placeDeferred);
    coalesceScrollBarLayouts();
}

void TCustomRichView::coalesceScrollBarLayouts()
{
    // The scroll area queues a layout of its bars and viewport at every change of a bar's
    // range, and each runs in full: a text that grows by hundreds of steps before the queue runs
    // would be laid out as many times, all alike. One queued layout takes in every change made
    // before it runs; a change after it has started queues the next one.
    if (QAbstractScrollArea::staticMetaObject.indexOfSlot("_q_showOrHideScrollBars()") < 0)
        return;
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        if (!disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars())))
            continue;
        connect(bar, &QScrollBar::rangeChanged, this, [this] {
            if (m_barLayoutQueued)
                return;
            m_barLayoutQueued = true;
            QMetaObject::invokeMethod(this, &TCustomRichView::layOutScrollBars, Qt::QueuedConnection);
        });
    }
}

void TCustomRichView::layOutScrollBars()
{
    if (std::exchange(m_barLayoutQueued, false))
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::DirectConnection);
}

TCustomRichView::~TCustomRichView()
{
    m_controls.clear();
    m_layout.reset();
    m_data.reset();
}

void TCustomRichView::setStyle(TRVStyle* style)
{
    m_style = style;
    m_data->notifyStyleChanged();
    contentChanged();
}

void TCustomRichView::settingsChanged()
{
    // Setting a policy lays the scroll bars out again even when it stays the same.
    const Qt::ScrollBarPolicy v = m_settings.vScrollBarVisible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != v)
        setVerticalScrollBarPolicy(v);
    const Qt::ScrollBarPolicy h = m_settings.hScrollBarVisible ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != h)
        setHorizontalScrollBarPolicy(h);
    verticalScrollBar()->setSingleStep(std::max(1, m_settings.vSmallStep));
    // The lines depend on the settings through the text width only, which the next layout
    // compares: a layout of the same width is kept.
    contentChangedFrom(itemCount());
}

int TCustomRichView::textWidth() const
{
    int w = viewport()->width() - m_settings.leftMargin - m_settings.rightMargin;
    // Text as wide as the window ignores the limits.
    if (m_settings.clientTextWidth)
        return std::max(1, w);
    if (m_settings.maxTextWidth > 0)
        w = std::min(w, m_settings.maxTextWidth);
    if (m_settings.minTextWidth > 0)
        w = std::max(w, m_settings.minTextWidth);
    return std::max(1, w);
}

void TCustomRichView::clear()
{
    m_pendingVScroll.reset();
    m_data->clear();
}

void TCustomRichView::contentChangedFrom(int itemNo)
{
    if (m_data) {
        m_data->noteChangedFrom(itemNo);
        m_changeNoted = true;
    }
    // Items added one by one after a change that already waits for its layout (a text read in)
    // change nothing more: the layout to come starts at or before them.
    if (!m_layout && m_reuse && m_formatPending && itemNo >= m_reuseFrom && !isReportView()
        && m_settings.formatInvalidate) {
        m_changeNoted = false;
        return;
    }
    std::shared_ptr<RVDocLayout> keep = m_layout ? m_layout : m_reuse;
    std::vector<RVPlacedControl> controls = std::move(m_layout ? m_controls : m_reuseControls);
    const std::size_t indexed = m_layout ? m_indexed : m_reuseIndexed;
    QHash<const QWidget*, std::size_t> index = std::move(m_controlIndex);
    const int from = m_layout ? itemNo : std::min(m_reuseFrom, itemNo);
    contentChanged();
    if (keep) {
        m_reuse = std::move(keep);
        m_reuseFrom = std::max(0, from);
        m_reuseControls = std::move(controls);
        m_controlIndex = std::move(index);
        m_reuseIndexed = indexed;
    }
}

int TCustomRichView::deleteUnusedTextStyles()
{
    TRVStyle* sheet = style();
    const int n = sheet->textStyleCount();
    std::vector<bool> used(std::size_t(n), false);
    for (int i = 0; i < m_data->itemCount(); ++i)
        m_data->item(i)->markStylesInUse(used);
    std::vector<int> map(static_cast<std::size_t>(n), 0);
    std::vector<RVTextStyle> kept;
    for (int i = 0; i < n; ++i) {
        const RVTextStyle& ts = sheet->textStyles[std::size_t(i)];
        if (i == 0 || ts.standard || used[std::size_t(i)]) {
            map[std::size_t(i)] = int(kept.size());
            kept.push_back(ts);
        } else {
            map[std::size_t(i)] = 0;
        }
    }
    const int deleted = n - int(kept.size());
    if (deleted == 0)
        return 0;
    sheet->textStyles = std::move(kept);
    for (int i = 0; i < m_data->itemCount(); ++i)
        m_data->item(i)->updateStyles(map);
    sheet->changed();
    m_data->notifyStyleChanged();
    contentChanged();
    return deleted;
}

void TCustomRichView::contentChanged()
{
    // A change from some item on was noted as such.
    if (!std::exchange(m_changeNoted, false) && m_data)
        m_data->noteChangedFrom(0);
    m_layout.reset();
    m_reuse.reset();
    m_reuseControls.clear();
    m_controls.clear();
    forgetControlIndex();
    m_hotData = nullptr;
    m_hotItem = -1;
    m_pressData = nullptr;
    // A layout to come draws the view again: changes in a row ask for one drawing.
    const bool formatQueued = m_formatPending;
    scheduleFormat();
    if (!formatQueued || isReportView() || !m_settings.formatInvalidate)
        viewport()->update();
}

namespace {

// The views of this thread whose layout was scheduled, and whether the call that lays them out
// is queued.
struct ScheduledFormats {
    std::vector<QPointer<TCustomRichView>> views;
    bool queued = false;
};
thread_local ScheduledFormats t_scheduled;

} // namespace

void TCustomRichView::scheduleFormat()
{
    // Report views are laid out by their pagination only.
    if (m_formatPending || isReportView())
        return;
    m_formatPending = true;
    if (!m_formatQueued) {
        m_formatQueued = true;
        t_scheduled.views.emplace_back(this);
    }
    if (!std::exchange(t_scheduled.queued, true))
        QTimer::singleShot(0, &TCustomRichView::formatScheduled);
}

void TCustomRichView::formatScheduled()
{
    // Views scheduled while these are laid out go to the next call.
    const std::vector<QPointer<TCustomRichView>> views = std::exchange(t_scheduled.views, {});
    t_scheduled.queued = false;
    for (const QPointer<TCustomRichView>& view : views)
        if (view) {
            view->m_formatQueued = false;
            if (view->m_formatPending)
                view->format();
        }
}

void TCustomRichView::format()
{
    if (m_painting > 0) {
        // Drawing a control's picture can run queued work; the layout being drawn stays.
        scheduleFormat();
        return;
    }
    m_formatPending = false;
    TRVStyle* sheet = style();
    std::shared_ptr<RVDocLayout> reuse = std::move(m_reuse);
    m_reuse.reset();
    std::vector<RVPlacedControl> reuseControls = std::move(m_reuseControls);
    m_reuseControls.clear();
    if (sheet->generation() != m_styleGeneration) {
        m_styleGeneration = sheet->generation();
        m_data->notifyStyleChanged();
        reuse.reset();
    }
    RVLayoutEngine engine(*sheet, m_fonts.get());
    ++m_layouts;
    const int width = textWidth();
    // After changes to the later items only, the lines above them stay, and so do their
    // controls.
    int firstLine = 0;
    if (reuse && reuse.use_count() == 1 && reuse->width == width
        && engine.layoutFrom(*reuse, *m_data, m_reuseFrom, &firstLine)) {
        m_layout = std::move(reuse);
        m_controls = std::move(reuseControls);
        while (!m_controls.empty() && m_controls.back().line >= firstLine)
            m_controls.pop_back();
        m_indexed = std::min(m_reuseIndexed, m_controls.size());
    } else {
        m_layout = engine.layout(*m_data, width);
        m_controls.clear();
        forgetControlIndex();
    }
    m_hotData = nullptr;
    m_hotItem = -1;
    laidOut(firstLine);
}

// After a new layout: the controls move to their places and the scroll range follows.
void TCustomRichView::laidOut(int firstLine)
{
    if (firstLine == 0) {
        m_controls.clear();
        forgetControlIndex();
    }
    const std::size_t kept = m_controls.size();
    collectControls(*m_layout, QPoint(0, 0), m_controls, firstLine);
    m_bottomsSoFar.resize(std::min(kept, m_bottomsSoFar.size()));
    for (std::size_t i = m_bottomsSoFar.size(); i < m_controls.size(); ++i)
        m_bottomsSoFar.push_back(std::max(i == 0 ? INT_MIN : m_bottomsSoFar[i - 1], m_controls[i].rect.bottom()));
    updateScrollBars();
    // The controls of the lines kept stand where they stood while the text has not moved.
    placeControls(m_placedOrigin && *m_placedOrigin == docOrigin() ? kept : 0, OutOfSight::PlaceLater);
    // Controls a scroll left out of sight before the layout still follow.
    queueDeferredPlacing();
    // Text added shows its end; a scroll asked for later goes there too.
    const int items = m_data->itemCount();
    if (m_settings.scrollToEnd && !isReportView() && items > m_itemsAtLayout) {
        if (m_pendingVScroll)
            m_pendingVScroll = INT_MAX;
        else
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    m_itemsAtLayout = items;
    // A box that grew as the student typed still shows.
    if (!m_pendingVScroll)
        showKeptWidget();
    if (m_settings.formatInvalidate)
        viewport()->update();
    if (OnFormatted)
        OnFormatted();
}

void TCustomRichView::reformatItem(int itemNo)
{
    TRVStyle* sheet = style();
    if (m_layout && m_painting == 0 && !m_formatPending && sheet->generation() == m_styleGeneration) {
        RVLayoutEngine engine(*sheet, m_fonts.get());
        if (engine.relayoutParagraph(*m_layout, *m_data, itemNo)) {
            laidOut();
            return;
        }
    }
    contentChanged();
    format();
}

int TCustomRichView::documentHeight() const
{
    return m_settings.topMargin + (m_layout ? m_layout->height : 0) + m_settings.bottomMargin;
}

int TCustomRichView::documentWidth() const
{
    const int text = m_layout ? std::max(m_layout->width, m_layout->contentWidth()) : textWidth();
    return m_settings.leftMargin + text + m_settings.rightMargin;
}

bool TCustomRichView::needsHScroll() const
{
    return documentWidth() > viewport()->width();
}

int TCustomRichView::hScrollPos() const
{
    return horizontalScrollBar()->value();
}

void TCustomRichView::setHScrollPos(int x)
{
    horizontalScrollBar()->setValue(x);
}

int TCustomRichView::itemTop(int itemNo) const
{
    if (!m_layout)
        return -1;
    const int t = m_layout->itemTop(itemNo);
    return t < 0 ? -1 : t + m_settings.topMargin;
}

int TCustomRichView::vScrollPos() const
{
    return verticalScrollBar()->value();
}

void TCustomRichView::setVScrollPos(int y)
{
    m_pendingVScroll.reset();
    verticalScrollBar()->setValue(y);
}

void TCustomRichView::scrollLater(int y)
{
    m_pendingVScroll = y;
    queueScroll();
}

void TCustomRichView::queueScroll()
{
    // A queued call of normal priority runs before the view is drawn (a request to draw waits
    // at low priority), so the text is drawn once, where the scroll puts it, with the controls
    // that the pass places in sight there.
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollQueued = false;
            // The bars' layout waiting behind this call comes first: it may change the view's size.
            layOutScrollBars();
            if (m_pendingVScroll || m_placingDeferred)
                placeDeferred();
        },
        Qt::QueuedConnection);
}

void TCustomRichView::applyPendingScroll()
{
    if (const std::optional<int> y = std::exchange(m_pendingVScroll, std::nullopt))
        verticalScrollBar()->setValue(*y);
}

void TCustomRichView::scrollToShow(QWidget* focus)
{
    if (!focus || !viewport()->isAncestorOf(focus) || isReportView())
        return;
    m_keptInSight = focus;
    // The scroll asked for (to a step just shown) comes first: the widget may show there.
    if (m_pendingVScroll) {
        queueScroll();
        return;
    }
    showKeptWidget();
    m_keptInSight = focus;
}

void TCustomRichView::showKeptWidget()
{
    const QPointer<QWidget> focus = std::exchange(m_keptInSight, nullptr);
    if (!focus || !focus->isVisible() || !viewport()->isAncestorOf(focus))
        return;
    // A few pixels round the box, so that its frame shows too.
    constexpr int Margin = 4;
    const int seen = viewport()->height();
    const QRect box(focus->mapTo(viewport(), QPoint(0, 0)), focus->size());
    QRect wanted = box;
    if (box.height() + 2 * Margin > seen) {
        const QRect caret = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        wanted = caret.isValid() ? caret.translated(box.topLeft()) : QRect(box.topLeft(), QSize(box.width(), 1));
    }
    int dy = 0;
    if (wanted.bottom() + Margin >= seen)
        dy = wanted.bottom() + Margin - seen + 1;
    if (wanted.top() - dy < Margin)
        dy = wanted.top() - Margin;
    if (dy != 0) {
        QScrollBar* bar = verticalScrollBar();
        setVScrollPos(std::clamp(bar->value() + dy, bar->minimum(), bar->maximum()));
    }
}

void TCustomRichView::scrollToItem(int itemNo)
{
    if (!m_layout)
        format();
    const int t = itemTop(itemNo);
    if (t >= 0)
        setVScrollPos(t);
}

QPoint TCustomRichView::docOrigin() const
{
    return QPoint(m_settings.leftMargin - horizontalScrollBar()->value(), m_settings.topMargin - verticalScrollBar()->value());
}

void TCustomRichView::updateScrollBars()
{
    QScrollBar* sb = verticalScrollBar();
    const int page = viewport()->height();
    sb->setPageStep(std::max(1, page));
    sb->setSingleStep(std::max(1, m_settings.vSmallStep));
    sb->setRange(0, std::max(0, documentHeight() - page));
    // Text wider than the view (a minimum text width, unbroken lines, wide tables) scrolls sideways.
    QScrollBar* hb = horizontalScrollBar();
    const int pageW = viewport()->width();
    hb->setPageStep(std::max(1, pageW));
    hb->setSingleStep(std::max(1, m_settings.vSmallStep));
    hb->setRange(0, std::max(0, documentWidth() - pageW));
}

void TCustomRichView::watchControl(const RVPlacedControl& pc)
{
    // A control still to be made has nothing to watch: it waits until seen.
    if (QWidget* w = pc.item->madeControl(); w && pc.item->watcher() != this) {
        w->installEventFilter(this);
        pc.item->setWatcher(this);
    }
}

void TCustomRichView::placeControl(const RVPlacedControl& pc, QPoint origin)
{
    QWidget* w = pc.item->control();
    if (!w)
        return;
    if (w->parentWidget() != viewport())
        w->setParent(viewport());
    // A report draws each control itself, at the control's own size in the place its paper
    // layout gives it (TRVReportHelper): the view's own layout, at the view's width, would
    // resize a control wider than that to its fitted place, so that the control changed its
    // size between the print measuring it and drawing it. The view only holds them.
    if (isReportView())
        return;
    watchControl(pc);
    const QRect r = pc.rect.translated(origin);
    if (w->geometry() != r)
        w->setGeometry(r);
    if (w->isHidden()) {
        w->show();
        // Showing queues a request to draw the control. One out of sight needs none (the view
        // draws it with the text once a scroll brings it in), and one in sight is drawn with
        // the view: handled after the window has been drawn, the requests would draw every
        // control shown a second time. Taking them out of the queue would look through the
        // whole queue for each control, so the view lets each pass unhandled when it comes
        // (see eventFilter; a control that leaves the view first is forgotten). The request to
        // polish the control, queued when it was made, stays: the control was polished as it
        // showed, and it finds nothing to do.
        m_justShown.insert(w);
        if (r.intersects(viewport()->rect()))
            w->update();
    }
}

void TCustomRichView::placeControls(std::size_t from, OutOfSight wait)
{
    if (!m_layout)
        return;
    const QPoint origin = docOrigin();
    m_placing = true;
    if (from == 0) {
        m_placedOrigin = origin;
        m_placingDeferred = false;
        m_waitingForSight = false;
    }
    const QRect seen = viewport()->rect();
    // While a scroll waits, what is in sight now is not what will be drawn: the controls that
    // can wait are placed once the scroll has been made, those then in sight only.
    const bool scrollComes = wait == OutOfSight::PlaceLater && m_pendingVScroll;
    for (std::size_t i = from; i < m_controls.size(); ++i) {
        const RVPlacedControl& pc = m_controls[i];
        if (scrollComes && canWaitForScroll(pc)) {
            watchControl(pc);
            m_placingDeferred = true;
            continue;
        }
        if (wait != OutOfSight::PlaceNow && canWaitOutOfSight(pc, origin, seen)) {
            // Thousands of values shown in a long text would each be made a child of the view
            // and shown, unseen: they wait until a scroll brings them in. The view draws what is
            // in sight only, so what a student sees is the same.
            if (waitsUntilSeen(pc)) {
                watchControl(pc);
                m_waitingForSight = true;
                continue;
            }
            if (wait == OutOfSight::PlaceLater) {
                m_placingDeferred = true;
                continue;
            }
        }
        placeControl(pc, origin);
    }
    m_placing = false;
}

bool TCustomRichView::waitsUntilSeen(const RVPlacedControl& pc)
{
    // A control that the layout sizes (a share of the text width, or scaled down to it) takes
    // its size when it is placed. One still to be made is disabled until made.
    if (pc.item->percentWidth > 0 || pc.item->fitToTextWidth)
        return false;
    if (pc.item->controlWaitsToBeMade())
        return true;
    const QWidget* w = pc.item->madeControl();
    return w && !w->isEnabled();
}

bool TCustomRichView::waitingControlResized() const
{
    if (!m_waitingForSight || !m_layout || m_formatPending)
        return false;
    return std::any_of(m_controls.begin(), m_controls.end(), [this](const RVPlacedControl& pc) {
        return pc.item->watcher() == this && waitsUntilSeen(pc) && pc.item->control()->isHidden()
            && pc.item->control()->size() != pc.rect.size();
    });
}

bool TCustomRichView::canWaitOutOfSight(const RVPlacedControl& pc, QPoint origin, const QRect& seen) const
{
    // A control that takes the focus is placed at once, so that it can be given the focus and
    // the Tab key reaches it; one seen where it stands now moves at once too.
    if (pc.item->controlWaitsToBeMade())
        return !pc.rect.translated(origin).intersects(seen);
    const QWidget* w = pc.item->madeControl();
    if (!w || pc.rect.translated(origin).intersects(seen) || (w->focusPolicy() != Qt::NoFocus && w->isEnabled()))
        return false;
    return w->isHidden() || (w->parentWidget() == viewport() && !w->geometry().intersects(seen));
}

bool TCustomRichView::canWaitForScroll(const RVPlacedControl& pc)
{
    // Not shown yet, and not one that takes the focus (see canWaitOutOfSight).
    if (pc.item->controlWaitsToBeMade())
        return true;
    const QWidget* w = pc.item->madeControl();
    return w && w->isHidden() && (w->focusPolicy() == Qt::NoFocus || !w->isEnabled());
}

void TCustomRichView::placeScrolledControls()
{
    if (!m_layout || !m_placedOrigin) {
        placeControls(0, OutOfSight::WhenSeen);
        return;
    }
    // Only the controls seen before or after the scroll move now; the others, out of sight
    // both times, follow once the events queued so far are handled (or when asked for). A
    // control that an earlier scroll left behind stands out of sight too.
    const QPoint before = *m_placedOrigin;
    const QPoint origin = docOrigin();
    if (before == origin)
        return;
    const QRect seen = viewport()->rect();
    const QRect seenBefore = seen.translated(-before), seenAfter = seen.translated(-origin);
    m_placing = true;
    m_placedOrigin = origin;
    // The controls whose bottoms, and those of all before them, stand above both views are
    // out of sight both times.
    std::size_t first = 0;
    if (m_bottomsSoFar.size() == m_controls.size()) {
        const int top = std::min(seenBefore.top(), seenAfter.top());
        first = std::size_t(std::lower_bound(m_bottomsSoFar.begin(), m_bottomsSoFar.end(), top) - m_bottomsSoFar.begin());
        if (first > 0)
            m_placingDeferred = true;
    }
    for (std::size_t i = first; i < m_controls.size(); ++i) {
        const RVPlacedControl& pc = m_controls[i];
        // One seen before only that was never shown has nothing to leave.
        if (pc.rect.intersects(seenAfter) || (pc.rect.intersects(seenBefore) && !canWaitForScroll(pc)))
            placeControl(pc, origin);
        else if (waitsUntilSeen(pc))
            m_waitingForSight = true;
        else
            m_placingDeferred = true;
    }
    m_placing = false;
    queueDeferredPlacing();
}

void TCustomRichView::queueDeferredPlacing()
{
    if (!m_placingDeferred)
        return;
    if (m_pendingVScroll)
        queueScroll();
    else if (!m_catchUp->isActive())
        m_catchUp->start();
}

void TCustomRichView::placeDeferred()
{
    // The scroll leaves controls out of sight in turn: they move with the others below.
    const bool scrolled = m_pendingVScroll.has_value();
    applyPendingScroll();
    if (scrolled)
        showKeptWidget();
    m_catchUp->stop();
    // An assistive tool is told of every control.
    if (m_placingDeferred)
        placeControls(0, QAccessible::isActive() ? OutOfSight::PlaceNow : OutOfSight::WhenSeen);
}

void TCustomRichView::placeAllControls()
{
    if (m_placingDeferred || m_waitingForSight)
        placeControls();
}

void TCustomRichView::forgetControlIndex()
{
    m_controlIndex.clear();
    m_indexed = 0;
}

const RVPlacedControl* TCustomRichView::placedControl(const QWidget* control) const
{
    if (!control)
        return nullptr;
    // The index covers the first m_indexed controls; what it answers is checked, so an entry
    // left from an earlier layout only sends the search through the list.
    m_indexed = std::min(m_indexed, m_controls.size());
    // A control still to be made is no control asked for.
    for (; m_indexed < m_controls.size(); ++m_indexed)
        if (const QWidget* w = m_controls[m_indexed].item->madeControl())
            m_controlIndex.insert(w, m_indexed);
    if (const auto it = m_controlIndex.constFind(control);
        it != m_controlIndex.cend() && *it < m_controls.size() && m_controls[*it].item->madeControl() == control)
        return &m_controls[*it];
    for (std::size_t i = m_controls.size(); i-- > 0;)
        if (m_controls[i].item->madeControl() == control) {
            m_controlIndex.insert(control, i);
            return &m_controls[i];
        }
    return nullptr;
}

void TCustomRichView::bringControlToPlace(const QWidget* control)
{
    if ((!m_placingDeferred && !m_waitingForSight) || !m_layout)
        return;
    if (const RVPlacedControl* pc = placedControl(control)) {
        m_placing = true;
        placeControl(*pc, docOrigin());
        m_placing = false;
    }
}

bool TCustomRichView::controlFitsLayout(const QWidget* control) const
{
    if (!m_layout || m_formatPending || !control)
        return false;
    const RVPlacedControl* pc = placedControl(control);
    return pc && control->size() == pc->rect.size();
}

void TCustomRichView::paintDocument(QPainter& p, QPoint origin, const QRect& docRect, bool printing)
{
    if (!m_layout || waitingControlResized())
        format();
    if (!m_layout)
        return;
    RVPaintOptions opt;
    opt.printing = printing;
    opt.showCheckpoints = m_settings.showCheckpoints && !printing;
    opt.showPageBreaks = m_settings.showPageBreaks && !printing;
    opt.drawControl = [printing](QPainter& pp, const TRVControlItemInfo& ci, const QRect& r) {
        if (printing && ci.printsItself()) {
            ci.printItem(pp, r, false);
            return;
        }
        QWidget* w = ci.control();
        if (!w)
            return;
        // On paper a control is drawn as it paints itself, scaled into its place: its lines and
        // text stay sharp.
        if (printing && !w->size().isEmpty()) {
            pp.save();
            pp.translate(r.topLeft());
            pp.scale(r.width() / double(w->width()), r.height() / double(w->height()));
            w->render(&pp, QPoint(), QRegion(w->rect()), QWidget::DrawChildren);
            pp.restore();
            return;
        }
        const QPixmap pm = w->grab();
        pp.drawPixmap(r, pm);
    };
    const QPoint textOrigin = origin + QPoint(m_settings.leftMargin, m_settings.topMargin);
    const std::shared_ptr<RVDocLayout> layout = m_layout;
    ++m_painting;
    struct Done {
        int& n;
        ~Done() { --n; }
    } done{m_painting};
    paintLayout(p, *layout, textOrigin, docRect.translated(-QPoint(m_settings.leftMargin, m_settings.topMargin)),
                *style(), opt);
}

QImage TCustomRichView::renderToImage()
{
    if (!m_layout || waitingControlResized())
        format();
    const int w = std::max(1, viewport()->width());
    const int h = std::max(1, documentHeight());
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QColor back = color::toQColor(m_settings.backColor != clNone ? m_settings.backColor : style()->color);
    img.fill(back.isValid() ? back : QColor(Qt::white));
    QPainter p(&img);
    paintDocument(p, QPoint(0, 0), QRect(0, 0, w, h));
    return img;
}

void TCustomRichView::paintEvent(QPaintEvent* e)
{
    if (!m_layout || waitingControlResized())
        format();
    if (!m_layout)
        return;
    QPainter p(viewport());
    const QRect area = e->rect();
    QColor back = color::toQColor(m_settings.backColor != clNone ? m_settings.backColor : style()->color);
    if (!back.isValid())
        back = Qt::white;
    p.fillRect(area, back);
    if (m_settings.backImage && m_settings.backStyle != RVBackgroundStyle::Color && !m_settings.backImage->isEmpty()) {
        const QSize is = m_settings.backImage->size();
        switch (m_settings.backStyle) {
        case RVBackgroundStyle::Stretch:
            m_settings.backImage->draw(p, viewport()->rect());
            break;
        case RVBackgroundStyle::Center:
            m_settings.backImage->draw(p, QRect(QPoint((viewport()->width() - is.width()) / 2, (viewport()->height() - is.height()) / 2), is));
            break;
        default: {
            // A tiled picture moves with the text, a fixed one stays.
            const bool moves = m_settings.backStyle == RVBackgroundStyle::Tile;
            const int dy = moves ? vScrollPos() % is.height() : 0;
            const int dx = moves ? hScrollPos() % is.width() : 0;
            for (int y = -dy; y < viewport()->height(); y += is.height())
                for (int x = -dx; x < viewport()->width(); x += is.width())
                    m_settings.backImage->draw(p, QRect(QPoint(x, y), is));
        }
        }
    }
    RVPaintOptions opt;
    opt.hotData = m_hotData;
    opt.hotItem = m_hotItem;
    opt.showCheckpoints = m_settings.showCheckpoints;
    opt.showPageBreaks = m_settings.showPageBreaks;
    const QPoint origin = docOrigin();
    const std::shared_ptr<RVDocLayout> layout = m_layout;
    ++m_painting;
    paintLayout(p, *layout, origin, area.translated(-origin), *style(), opt);
    --m_painting;
    paintSelection(p, area);
    paintLinkFocus(p, area);
}

void TCustomRichView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (e->size().width() != e->oldSize().width() || !m_layout) {
        format();
        return;
    }
    updateScrollBars();
    const QPoint origin = docOrigin();
    if (!m_placedOrigin || *m_placedOrigin != origin || m_bottomsSoFar.size() != m_controls.size()) {
        placeControls(0, OutOfSight::WhenSeen);
        return;
    }
    // Made taller or shorter with the text where it stood (a frame above one that grows, at
    // each step): the controls above or below what is seen before and after, with all before
    // or after them, keep what the last placing gave them, so that a text of thousands of
    // values is not looked through at every step. Those round what is seen are placed as
    // placeControls places them with OutOfSight::WhenSeen. Both views are taken in the text's
    // coordinates, with room for a scroll bar that came or went.
    constexpr int Margin = 64;
    const QRect seen = viewport()->rect();
    const int top = seen.top() - origin.y() - Margin;
    const int bottom = seen.bottom() + std::max(0, e->oldSize().height() - e->size().height()) - origin.y() + Margin;
    const std::size_t first =
        std::size_t(std::lower_bound(m_bottomsSoFar.begin(), m_bottomsSoFar.end(), top) - m_bottomsSoFar.begin());
    std::size_t end = m_controls.size();
    for (int highestTop = INT_MAX; end > first; --end) {
        highestTop = std::min(highestTop, m_controls[end - 1].rect.top());
        if (highestTop <= bottom)
            break;
    }
    m_placing = true;
    for (std::size_t i = first; i < end; ++i) {
        const RVPlacedControl& pc = m_controls[i];
        if (canWaitOutOfSight(pc, origin, seen) && waitsUntilSeen(pc)) {
            watchControl(pc);
            m_waitingForSight = true;
        } else {
            placeControl(pc, origin);
        }
    }
    m_placing = false;
}

void TCustomRichView::scrollContentsBy(int, int)
{
    viewport()->update();
    placeScrolledControls();
}

void TCustomRichView::setHot(const TCustomRVData* data, int itemNo)
{
    if (data == m_hotData && itemNo == m_hotItem)
        return;
    m_hotData = data;
    m_hotItem = itemNo;
    viewport()->setCursor(itemNo >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
    if (OnHover)
        OnHover(const_cast<TCustomRVData*>(data), itemNo);
}

void TCustomRichView::leaveEvent(QEvent*)
{
    setHot(nullptr, -1);
}

bool TCustomRichView::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QAbstractScrollArea::event(e); });
}

bool TCustomRichView::viewportEvent(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return viewEvent(e); });
}

bool TCustomRichView::eventFilter(QObject* watched, QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return filterEvent(watched, e); });
}

bool TCustomRichView::viewEvent(QEvent* e)
{
    if (e->type() == QEvent::Leave)
        setHot(nullptr, -1);
    // A control shown by the view that leaves it (or goes) before its request to draw itself
    // came is forgotten.
    if (e->type() == QEvent::ChildRemoved && !m_justShown.isEmpty())
        m_justShown.remove(static_cast<QChildEvent*>(e)->child());
    return QAbstractScrollArea::viewportEvent(e);
}

bool TCustomRichView::filterEvent(QObject* watched, QEvent* e)
{
    // The request to draw itself that a control shown by the view queued (see placeControl).
    if (e->type() == QEvent::UpdateLater && !m_justShown.isEmpty() && m_justShown.remove(watched))
        return true;
    // A control changed its size: lay the text out again around it. The view's own scroll bars,
    // which the scroll area watches too, are no controls: looked for, each resize of the view
    // would look through all its controls.
    if (!m_placing && e->type() == QEvent::Resize && m_layout && watched->isWidgetType()
        && watched != verticalScrollBar() && watched != horizontalScrollBar()) {
        const auto* w = static_cast<const QWidget*>(watched);
        if (const RVPlacedControl* pc = placedControl(w); pc && w->size() != pc->rect.size())
            scheduleFormat();
    }
    // A control that waited unseen and can now be used is placed with the others.
    if (!m_placing && e->type() == QEvent::EnabledChange && m_waitingForSight && watched->isWidgetType()
        && static_cast<const QWidget*>(watched)->isEnabled()) {
        m_placingDeferred = true;
        queueDeferredPlacing();
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

} // namespace rir
