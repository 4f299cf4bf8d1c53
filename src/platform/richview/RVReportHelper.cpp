#include "platform/richview/RVReportHelper.h"

#include "platform/imaging/PrintPictures.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVPaperLayout.h"

#include <QPaintDevice>
#include <QPainter>
#include <QCoreApplication>
#include <QDataStream>
#include <QVariant>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace rir {

TRVReportHelper::TRVReportHelper() : m_view(std::make_unique<TReportRichView>())
{
    // Sized by hand: picturing a control of a never-shown window would otherwise first shrink
    // the window to its preferred size, cutting the control's picture to what is left.
    m_view->resize(m_view->size());
}

TRVReportHelper::~TRVReportHelper() = default;

void TRVReportHelper::init(QPaintDevice* device, int width)
{
    m_dpiX = device ? std::max(1, device->logicalDpiX()) : 96;
    m_dpiY = device ? std::max(1, device->logicalDpiY()) : 96;
    m_width96 = std::max(1, int(std::lround(width / scaleX())));
    const RVViewSettings& s = m_view->settings();
    RVLayoutEngine engine(*m_view->style());
    m_view->RVData().notifyStyleChanged();
    // Paper ends where the text does: wide pictures and tables are laid out to fit it.
    const PaperLayoutScope paper;
    const int textWidth = std::max(1, m_width96 - s.leftMargin - s.rightMargin);
    m_layout = engine.layout(m_view->RVData(), textWidth);
    // Each control takes its final size before the text is measured around it, rather than
    // when it is first drawn: a print pictures it once at the size its place was made for.
    if (settleControls(*m_layout))
        m_layout = engine.layout(m_view->RVData(), textWidth);
    // A control that takes a share of a table cell learns its width from this layout only: it
    // is given that width and lays itself out for it (a written answer takes the height its
    // text needs there), and the text is laid out again with the heights they then have.
    for (int round = 0; round < 2 && fitCellShareControls(*m_layout, 0); ++round)
        m_layout = engine.layout(m_view->RVData(), textWidth);
    // A control drawn smaller to fit that can be laid out narrower keeps its text's size.
    if (narrowControls(*m_layout))
        m_layout = engine.layout(m_view->RVData(), textWidth);
    m_pages.clear();
    collectBreaks();
}

namespace {

// Calls `visit(item, box, depth)` for every control laid out in `doc` and in the tables in it,
// as deep as tables are laid out (depth 0: the text's own lines).
void forEachControl(const RVDocLayout& doc, int depth,
                    const std::function<void(TRVControlItemInfo&, const RVBox&, int)>& visit)
{
    if (depth > RVLayoutEngine::MaxTableDepth || !doc.data)
        return;
    for (const RVLine& line : doc.lines)
        for (int i = 0; i < line.boxCount; ++i) {
            const RVBox& b = doc.boxes[std::size_t(line.firstBox + i)];
            if (b.table >= 0) {
                for (const RVCellLayout& c : doc.tables[std::size_t(b.table)].cells)
                    if (c.content)
                        forEachControl(*c.content, depth + 1, visit);
                continue;
            }
            if (b.itemNo < 0 || b.itemNo >= doc.data->itemCount())
                continue;
            if (TRVControlItemInfo* ci = doc.data->item(b.itemNo)->asControl())
                visit(*ci, b, depth);
        }
}

} // namespace

bool TRVReportHelper::settleControls(const RVDocLayout& doc)
{
    std::vector<QWidget*> controls;
    forEachControl(doc, 0, [&controls](TRVControlItemInfo& ci, const RVBox&, int) {
        if (QWidget* control = ci.control())
            controls.push_back(control);
    });
    if (controls.empty())
        return false;
    // The report's view lays its text out once, when it first takes its size, and takes its
    // controls in: done now, not while the first control is drawn. A report without controls
    // has no need of that layout.
    sendPendingResizes(m_view.get());
    bool resized = false;
    for (QWidget* control : controls) {
        // Its polish and the resizes it was given while hidden, which drawing it would
        // otherwise send it (a field that sizes itself to its answer lays itself out then).
        const QSize before = control->size();
        control->ensurePolished();
        sendPendingResizes(control);
        resized = resized || control->size() != before;
    }
    return resized;
}

bool TRVReportHelper::fitCellShareControls(const RVDocLayout& doc, int depth)
{
    bool resized = false;
    forEachControl(doc, depth, [&resized](TRVControlItemInfo& ci, const RVBox& b, int at) {
        QWidget* control = ci.control();
        // A control resized while hidden has not yet laid itself out for its width: it is
        // owed its resize.
        if (at == 0 || !control || ci.percentWidth <= 0 || b.contentWidth <= 0 ||
            (control->width() == b.contentWidth && !control->testAttribute(Qt::WA_PendingResizeEvent)))
            return;
        const QSize before = control->size();
        giveWidth(*control, b.contentWidth);
        resized = resized || control->size() != before || control->height() != b.contentHeight;
    });
    return resized;
}

bool TRVReportHelper::narrowControls(const RVDocLayout& doc)
{
    bool resized = false;
    const QByteArray signature = QByteArray(NarrowMethod) + "(int)";
    forEachControl(doc, 0, [&](TRVControlItemInfo& ci, const RVBox& b, int) {
        QWidget* control = ci.madeControl();
        if (!control || ci.percentWidth > 0 || b.contentWidth <= 0 || b.contentWidth >= control->width() ||
            control->metaObject()->indexOfMethod(signature.constData()) < 0)
            return;
        const QSize before = control->size();
        int taken = 0;
        QMetaObject::invokeMethod(control, NarrowMethod, Qt::DirectConnection, Q_RETURN_ARG(int, taken),
                                  Q_ARG(int, b.contentWidth));
        resized = resized || control->size() != before;
    });
    return resized;
}

namespace {

// Where the controls that show lines of text (TRVReportHelper::LineBreaksMethod) in a layout
// whose top is at `y0`, drawn at `scale` of its size, may be cut: between their lines, where
// no other box of the control's line of text runs across.
void controlBreaks(const RVDocLayout& doc, const TRVStyle& style, double y0, double scale, std::vector<int>& out)
{
    if (!doc.data)
        return;
    for (const RVLine& line : doc.lines)
        for (int i = 0; i < line.boxCount; ++i) {
            const RVBox& b = doc.boxes[std::size_t(line.firstBox + i)];
            if (b.table >= 0 || b.itemNo < 0 || b.itemNo >= doc.data->itemCount())
                continue;
            const TRVControlItemInfo* ci = doc.data->item(b.itemNo)->asControl();
            QWidget* w = ci ? ci->madeControl() : nullptr;
            QList<int> ys;
            if (!w || w->width() <= 0 || w->height() <= 0 ||
                w->metaObject()->indexOfMethod((QByteArray(TRVReportHelper::LineBreaksMethod) + "()").constData()) < 0 ||
                !QMetaObject::invokeMethod(w, TRVReportHelper::LineBreaksMethod, Qt::DirectConnection,
                                           Q_RETURN_ARG(QList<int>, ys)))
                continue;
            // The picture stands in its place with its proportions, from the place's top.
            const QRect place = doc.contentRect(b, line, style);
            const double k = std::min(place.width() / double(w->width()), place.height() / double(w->height()));
            for (const int y : ys) {
                if (y <= 0 || y >= w->height())
                    continue;
                const double at = place.top() + k * y;
                bool clear = true;
                for (int j = 0; j < line.boxCount && clear; ++j) {
                    const RVBox& o = doc.boxes[std::size_t(line.firstBox + j)];
                    clear = j == i || at <= line.baseline - o.ascent || at >= line.baseline + o.descent;
                }
                if (clear)
                    out.push_back(int(std::lround(y0 + scale * at)));
            }
        }
}

// Where the tables of a layout whose top is at `y0`, drawn at `scale` of its size, may break:
// between rows where no merged cell runs across, and inside a row where a table nested in a
// cell breaks and no other cell of the row has a line across that place. A table drawn smaller
// breaks at its rows' smaller places.
void tableBreaks(const RVDocLayout& doc, const TRVStyle& style, double y0, double scale, std::vector<int>& out,
                 int depth, qint64& work)
{
    if (depth > RVLayoutEngine::MaxTableDepth || !doc.data)
        return;
    for (const RVLine& line : doc.lines)
        for (int i = 0; i < line.boxCount; ++i) {
            const RVBox& b = doc.boxes[std::size_t(line.firstBox + i)];
            if (b.table < 0)
                continue;
            const RVTableLayout& t = doc.tables[std::size_t(b.table)];
            const auto& ti = static_cast<const TRVTableItemInfo&>(*doc.data->item(t.itemNo));
            if (!ti.printSplitRows)
                continue;
            const double top = y0 + scale * line.top;
            const double k = scale * t.scale;  // from the table's own size to the page's
            const int rows = int(t.rowTop.size());
            const auto lastRow = [&](const RVCellLayout& c) {
                return std::min(rows, c.row + ti.cell(c.row, c.col)->rowSpan) - 1;
            };
            // How many merged cells run across the place above each row: one pass over the cells.
            std::vector<int> across(std::size_t(rows) + 1, 0);
            work += qint64(t.cells.size());
            for (const RVCellLayout& c : t.cells)
                if (const int last = lastRow(c); last > c.row) {
                    ++across[std::size_t(c.row) + 1];
                    --across[std::size_t(last) + 1];
                }
            for (int r = 1, crossing = 0; r < rows; ++r) {
                crossing += across[std::size_t(r)];
                if (crossing == 0)
                    out.push_back(int(std::lround(top + k * t.rowTop[std::size_t(r)])));
            }
            // The cells over each row (a merged cell over every row it spans), made when a cell
            // holds a table.
            std::vector<std::vector<int>> over;
            for (const RVCellLayout& c : t.cells) {
                if (!c.content)
                    continue;
                // Breaks of a table nested in the cell, and between the lines of a control in it.
                std::vector<int> inner;
                const double cellTop = top + k * (c.rect.top() + c.contentTop);
                tableBreaks(*c.content, style, cellTop, k, inner, depth + 1, work);
                controlBreaks(*c.content, style, cellTop, k, inner);
                if (inner.empty())
                    continue;
                if (over.empty()) {
                    work += qint64(t.cells.size());
                    over.resize(std::size_t(rows));
                    for (std::size_t i = 0; i < t.cells.size(); ++i)
                        for (int r = std::max(0, t.cells[i].row), last = lastRow(t.cells[i]); r <= last; ++r)
                            over[std::size_t(r)].push_back(int(i));
                }
                for (int y : inner) {
                    // A cell that holds y is over the last row starting at or above it.
                    const auto below = std::upper_bound(t.rowTop.begin(), t.rowTop.end(), y,
                                                        [&](int v, int rowTop) { return v < top + k * rowTop; });
                    static const std::vector<int> none;
                    const std::vector<int>& candidates =
                        below == t.rowTop.begin() ? none : over[std::size_t(below - t.rowTop.begin() - 1)];
                    bool clear = true;
                    work += qint64(candidates.size());
                    for (const int i : candidates) {
                        const RVCellLayout& o = t.cells[std::size_t(i)];
                        if (&o == &c || !o.content || y <= top + k * o.rect.top() || y >= top + k * o.rect.bottom())
                            continue;
                        const double rel = (y - (top + k * (o.rect.top() + o.contentTop))) / k;
                        for (const RVLine& ol : o.content->lines)
                            if (rel > ol.top && rel < ol.top + ol.height)
                                clear = false;
                    }
                    if (clear)
                        out.push_back(y);
                }
            }
        }
}

} // namespace

void TRVReportHelper::collectBreaks()
{
    m_breaks.clear();
    m_forced.clear();
    if (!m_layout)
        return;
    const int top = m_view->settings().topMargin;
    for (const RVLine& line : m_layout->lines) {
        const int y = top + line.top;
        // A page never holds the top margin alone: the first line starts the text.
        if (&line != &m_layout->lines.front())
            m_breaks.push_back(y);
        if (line.pageBreakBefore && y > 0)
            m_forced.push_back(y);
    }
    m_breakWork = 0;
    tableBreaks(*m_layout, *m_view->style(), top, 1, m_breaks, 0, m_breakWork);
    controlBreaks(*m_layout, *m_view->style(), top, 1, m_breaks);
    m_breaks.push_back(documentHeight());
    std::sort(m_breaks.begin(), m_breaks.end());
    m_breaks.erase(std::unique(m_breaks.begin(), m_breaks.end()), m_breaks.end());
    std::sort(m_forced.begin(), m_forced.end());
}

namespace {

void fittedItems(const RVDocLayout& doc, const TRVStyle& style, QStringList& out, int depth)
{
    if (depth > RVLayoutEngine::MaxTableDepth || !doc.data)
        return;
    for (const RVLine& line : doc.lines)
        for (int i = 0; i < line.boxCount; ++i) {
            const RVBox& b = doc.boxes[std::size_t(line.firstBox + i)];
            if (b.itemNo < 0 || b.itemNo >= doc.data->itemCount())
                continue;
            const TCustomRVItemInfo& it = *doc.data->item(b.itemNo);
            if (b.table >= 0) {
                const RVTableLayout& t = doc.tables[std::size_t(b.table)];
                const auto& ti = static_cast<const TRVTableItemInfo&>(it);
                if (t.scale < 1)
                    out << QStringLiteral("a table of %1 columns is drawn at %2% of its size (%3 px wide with every "
                                          "column at its narrowest, in %4 px)")
                               .arg(ti.colCount())
                               .arg(std::max(1, int(t.scale * 100)))
                               .arg(t.width)
                               .arg(b.width);
                else if (ti.bestWidth > t.width)
                    out << QStringLiteral("a table %1 px wide is laid out %2 px wide, its columns narrowed")
                               .arg(ti.bestWidth)
                               .arg(t.width);
                for (const RVCellLayout& c : t.cells)
                    if (c.content)
                        fittedItems(*c.content, style, out, depth + 1);
                continue;
            }
            if (!it.isRect() || it.styleNo == rvkind::Tab || it.styleNo == rvkind::ListMarker)
                continue;
            const auto& ri = static_cast<const TRVRectItemInfo&>(it);
            if (const TRVControlItemInfo* ci = ri.asControl()) {
                // A control laid out at its own width (asked with no text width) but placed
                // narrower was drawn smaller to fit; one that takes a share of the text is as
                // wide as the screen makes it.
                if (ci->percentWidth > 0 || !ci->hasControl())
                    continue;
                const QSize own = ci->contentSize(style, 0);
                if (b.contentWidth < own.width())
                    out << QStringLiteral("a control%1 of %2 x %3 px is drawn at %4 x %5 px")
                               .arg(it.text.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(it.text))
                               .arg(own.width())
                               .arg(own.height())
                               .arg(b.contentWidth)
                               .arg(b.contentHeight);
                continue;
            }
            const QSize own = ri.contentSize(style, doc.width);
            if (b.contentWidth < own.width())
                out << QStringLiteral("a picture of %1 x %2 px is drawn at %3 x %4 px")
                           .arg(own.width())
                           .arg(own.height())
                           .arg(b.contentWidth)
                           .arg(b.contentHeight);
        }
}

} // namespace

QStringList TRVReportHelper::fittedToPaper() const
{
    QStringList out;
    if (m_layout)
        fittedItems(*m_layout, *m_view->style(), out, 0);
    return out;
}

int TRVReportHelper::documentHeight() const
{
    const RVViewSettings& s = m_view->settings();
    return s.topMargin + (m_layout ? m_layout->height : 0) + s.bottomMargin;
}

bool TRVReportHelper::finished() const
{
    return m_layout && (m_pages.empty() ? documentHeight() <= 0 : m_pages.back().bottom >= documentHeight());
}

bool TRVReportHelper::formatNextPage(int height)
{
    if (!m_layout)
        init(nullptr, 600);
    const int start = m_pages.empty() ? 0 : m_pages.back().bottom;
    const int total = documentHeight();
    if (start >= total)
        return false;
    const int h = std::max(1, int(std::floor(height / scaleY())));
    int limit = start + h;
    // A page break inside the page ends it there.
    auto f = std::upper_bound(m_forced.begin(), m_forced.end(), start);
    if (f != m_forced.end() && *f <= limit)
        limit = *f;
    int end = limit;
    if (limit < total) {
        // The last allowed break that fits. A line (or table row) that does not fit in what is
        // left of the page leaves the page empty and goes whole to the next one; only one that
        // does not fit the page after such an empty page either, taller than a page, is cut,
        // and goes on being cut on the pages after.
        auto it = std::upper_bound(m_breaks.begin(), m_breaks.end(), limit);
        const int candidate = it != m_breaks.begin() ? *(it - 1) : start;
        const bool afterEmpty = !m_pages.empty() && m_pages.back().bottom == m_pages.back().top;
        const bool atLineTop = start == 0 || std::binary_search(m_breaks.begin(), m_breaks.end(), start);
        const auto next = std::upper_bound(m_breaks.begin(), m_breaks.end(), start);
        const int lineEnd = next == m_breaks.end() ? total : *next;
        const bool tallerThanPage =
            m_pageHeight > 0 && lineEnd - start > std::max(1, int(std::floor(m_pageHeight / scaleY())));
        if (candidate > start)
            end = candidate;
        else if (atLineTop && !afterEmpty && !tallerThanPage)
            end = start;
    } else {
        end = total;
    }
    m_pages.push_back({start, end});
    return end < total;
}

int TRVReportHelper::tallestWholeLine(int most) const
{
    if (!m_layout)
        return 0;
    int tallest = 0, top = 0;
    for (const int y : m_breaks) {
        const int h = int(std::ceil((y - top) * scaleY()));
        if (h <= most)
            tallest = std::max(tallest, h);
        top = std::max(top, y);
    }
    return tallest;
}

int TRVReportHelper::nextLineHeight() const
{
    if (!m_layout || finished())
        return 0;
    const int start = m_pages.empty() ? 0 : m_pages.back().bottom;
    const auto next = std::upper_bound(m_breaks.begin(), m_breaks.end(), start);
    const int end = next == m_breaks.end() ? documentHeight() : *next;
    return int(std::ceil((end - start) * scaleY()));
}

int TRVReportHelper::lastPageHeight() const
{
    if (m_pages.empty())
        return 0;
    return int(std::lround((m_pages.back().bottom - m_pages.back().top) * scaleY()));
}

void TRVReportHelper::unformatLastPage()
{
    if (!m_pages.empty())
        m_pages.pop_back();
}

void TRVReportHelper::reset()
{
    m_pages.clear();
    m_layout.reset();
    m_breaks.clear();
    m_forced.clear();
}

void TRVReportHelper::sendPendingResizes(QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resized(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resized);
    }
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            sendPendingResizes(w);
}

void TRVReportHelper::giveWidth(QWidget& control, int width)
{
    control.resize(width, control.height());
    sendPendingResizes(&control);
    // Once more now that the widgets in it have their sizes: a control whose height follows
    // what they hold (a written answer) measures it again.
    QResizeEvent again(control.size(), control.size());
    QCoreApplication::sendEvent(&control, &again);
}

double TRVReportHelper::pictureRatio(const QImage& request)
{
    return std::clamp(request.devicePixelRatio(), MinPictureRatio, MaxPictureRatio);
}

namespace {

// The pixels a picture of a control of `size` takes a pixel of its own when drawn into `place`
// of the painter: those of the device there, at most MaxPictureRatio a pixel of the place (so
// that a control drawn smaller than its size takes the pixels of its place, not of its size),
// and never fewer than its place has (a page drawn down to a screen pixel a pixel still takes
// one pixel of it). A control drawn smaller than its size that is still taller than a page
// (`pageHeight`, in the place's pixels; 0 when not known) takes the pixels of its place at
// OversizeControlRatio only (see there).
double paperRatio(const QPainter& painter, const QRect& place, QSize size, int pageHeight)
{
    const double w = std::max(1, size.width()), h = std::max(1, size.height());
    const double placeRatio = std::max(place.width() / w, place.height() / h);
    const bool fitted = place.width() < size.width() || place.height() < size.height();
    const double most = fitted && pageHeight > 0 && place.height() > pageHeight
                            ? TRVReportHelper::OversizeControlRatio
                            : TRVReportHelper::MaxPictureRatio;
    const QSizeF device = painter.combinedTransform().mapRect(QRectF(place)).size().boundedTo(QSizeF(place.size()) * most);
    const double ratio = std::max({device.width() / w, device.height() / h, placeRatio});
    if (!std::isfinite(ratio))
        return TRVReportHelper::MaxPictureRatio;
    return std::clamp(ratio, TRVReportHelper::MinPictureRatio, TRVReportHelper::MaxPictureRatio);
}

// A number of the widget's own for as long as it lives, never given to another widget (an
// address may be).
quint64 printSerial(QWidget& widget)
{
    static quint64 next = 0;
    constexpr const char* Property = "printSerial";
    const QVariant known = widget.property(Property);
    if (known.isValid())
        return known.toULongLong();
    const quint64 serial = ++next;
    widget.setProperty(Property, serial);
    return serial;
}

} // namespace

namespace {

// The pixels of a picture of something of `size` at `ratio` pixels a pixel of its own, and the
// scale that takes (less than the ratio for a large one, see MaxPicturePixels).
// A picture of a control, of those pixels, taken from the account of the print in force
// (true without one).
bool takeControlPicture(QSize pixels, const QString& what)
{
    return PrintPictures::take(qint64(pixels.width()) * pixels.height(), what);
}

// How the print's account names the picture of a control.
QString pictureOfControl(const QWidget& control, QSize pixels)
{
    return QStringLiteral("a picture of the control %1 of %2 x %3 px at %4 x %5 px")
        .arg(!control.objectName().isEmpty() ? control.objectName() : QString::fromLatin1(control.metaObject()->className()))
        .arg(control.width())
        .arg(control.height())
        .arg(pixels.width())
        .arg(pixels.height());
}

QSize picturePixels(QSize size, double ratio, double& scale)
{
    const double area = double(size.width()) * size.height();
    scale = std::min(ratio, std::sqrt(double(TRVReportHelper::MaxPicturePixels) / area));
    // Rounded up to whole pixels, unless that passes the bound of pixels: then down.
    const auto side = [scale](int length, bool up) {
        return std::max(1, int(up ? std::ceil(length * scale) : std::floor(length * scale)));
    };
    QSize pixels(side(size.width(), scale >= 1), side(size.height(), scale >= 1));
    if (qint64(pixels.width()) * pixels.height() > TRVReportHelper::MaxPicturePixels)
        pixels = QSize(side(size.width(), false), side(size.height(), false));
    return pixels;
}

} // namespace

QImage TRVReportHelper::controlPicture(QWidget& control, double ratio)
{
    ratio = std::clamp(ratio, MinPictureRatio, MaxPictureRatio);
    QImage picture;
    // Native windows of the control and everything in it are made first, so that the whole
    // tree paints. Drawing a control of a window never shown lays that window out first,
    // which may give the control another size: it is then drawn again at that size.
    control.ensurePolished();
    for (int round = 0; round < 2; ++round) {
        const QSize size = control.size().expandedTo(QSize(1, 1));
        double scale = 1;
        const QSize pixels = picturePixels(size, ratio, scale);
        if (!takeControlPicture(pixels, pictureOfControl(control, pixels)))
            return QImage();
        picture = QImage(pixels, QImage::Format_ARGB32);
        if (picture.isNull())
            return picture;
        picture.fill(Qt::white);
        if (scale >= 1) {
            picture.setDevicePixelRatio(scale);
            control.render(&picture, QPoint(), QRegion(control.rect()), QWidget::DrawChildren);
        } else {
            QPainter painter(&picture);
            painter.scale(double(pixels.width()) / size.width(), double(pixels.height()) / size.height());
            control.render(&painter, QPoint(), QRegion(control.rect()), QWidget::DrawChildren);
        }
        if (control.size().expandedTo(QSize(1, 1)) == size)
            break;
    }
    return picture;
}

QImage TRVReportHelper::drawnPicture(QSize size, double ratio, const std::function<void(QPainter&)>& draw)
{
    ratio = std::clamp(ratio, MinPictureRatio, MaxPictureRatio);
    size = size.expandedTo(QSize(1, 1));
    double scale = 1;
    const QSize pixels = picturePixels(size, ratio, scale);
    if (!takeControlPicture(pixels, QStringLiteral("a picture of %1 x %2 px").arg(pixels.width()).arg(pixels.height())))
        return QImage();
    QImage picture(pixels, QImage::Format_ARGB32);
    if (picture.isNull())
        return picture;
    picture.fill(Qt::white);
    if (scale >= 1)
        picture.setDevicePixelRatio(scale);
    QPainter painter(&picture);
    if (scale < 1)
        painter.scale(double(pixels.width()) / size.width(), double(pixels.height()) / size.height());
    draw(painter);
    return picture;
}

bool TRVReportHelper::isBlank(const QImage& picture)
{
    if (picture.isNull())
        return false;
    // Read where it stands, whatever its format: no copy of its pixels is made.
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != first)
                return false;
    return true;
}

QImage TRVReportHelper::fallbackPicture(QSize size)
{
    // The box of a very large control is made smaller, with its proportions: the page stretches
    // it into the control's place, and a picture of the control's full size may well be what
    // could not be made.
    if (size.width() > MaxFallbackSide || size.height() > MaxFallbackSide)
        size.scale(MaxFallbackSide, MaxFallbackSide, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    if (!PrintPictures::take(qint64(size.width()) * size.height(),
                             QStringLiteral("a crossed box of %1 x %2 px").arg(size.width()).arg(size.height())))
        return QImage();
    QImage bitmap(size, QImage::Format_ARGB32);
    if (bitmap.isNull())
        return bitmap;
    QPainter p(&bitmap);
    drawFallback(p, bitmap.rect());
    return bitmap;
}

void TRVReportHelper::drawFallback(QPainter& p, const QRect& rect)
{
    p.save();
    p.fillRect(rect, Qt::white);
    // Lines a pixel wide, or wider on a large box, so that the box still shows when a page
    // draws it much smaller; never wider than a sixteenth of its short side, so that the frame
    // and diagonals of a long, thin box stay lines with white between them.
    const int width = std::max(1, std::min(std::max(rect.width(), rect.height()) / 256, std::min(rect.width(), rect.height()) / 16));
    p.setPen(QPen(QColor(Qt::red), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const QRect inner = rect.adjusted(width / 2, width / 2, -(width / 2), -(width / 2));
    p.drawRect(QRect(inner.topLeft(), inner.size() - QSize(1, 1))); // a stroked rectangle covers one pixel more
    p.drawLine(inner.topLeft(), inner.bottomRight());
    p.drawLine(inner.bottomLeft(), inner.topRight());
    p.restore();
}

QRectF TRVReportHelper::pictureTarget(const QRect& place, const QSize& picture)
{
    if (picture.isEmpty() || place.isEmpty())
        return QRectF(place);
    // A picture keeps its proportions: one of another shape than its place (a control that
    // took another height once drawn) is drawn as large as fits, from the place's top left.
    const double scale = std::min(place.width() / double(picture.width()), place.height() / double(picture.height()));
    const QSizeF fitted(picture.width() * scale, picture.height() * scale);
    if (place.width() - fitted.width() <= 1 && place.height() - fitted.height() <= 1)
        return QRectF(place);
    return QRectF(QPointF(place.topLeft()), fitted);
}

void TRVReportHelper::drawPage(int pageNo, QPainter& p, QPoint at, int height)
{
    if (!m_layout || pageNo < 0 || pageNo >= pagesCount())
        return;
    const Page& pg = m_pages[std::size_t(pageNo)];
    const RVViewSettings& s = m_view->settings();
    int h96 = pg.bottom - pg.top;
    if (height > 0)
        h96 = std::min(h96, int(std::ceil(height / scaleY())));
    p.save();
    p.translate(at);
    p.scale(scaleX(), scaleY());
    p.setClipRect(QRect(0, 0, m_width96, h96), Qt::IntersectClip);
    RVPaintOptions opt;
    opt.printing = true;
    opt.drawControl = [this](QPainter& pp, const TRVControlItemInfo& ci, const QRect& r) {
        // A control that takes a share of the text width is as wide as its place on the page,
        // as the screen's view makes it.
        if (QWidget* w = ci.control(); w && ci.percentWidth > 0 && w->width() != r.width())
            w->resize(r.width(), w->height());
        // The crossed box the screen shows costs nothing to draw, whatever the control's size.
        if (QWidget* w = ci.control(); w && w->property(CrossedBoxProperty).toBool()) {
            drawFallback(pp, r);
            return;
        }
        // A control drawn on paper as it paints itself, scaled into its place with its
        // proportions: its text goes to the page as text.
        if (QWidget* w = ci.control();
            w && !w->size().isEmpty() &&
            w->metaObject()->indexOfMethod((QByteArray(DrawMethod) + "(QPainter*,QRect)").constData()) >= 0) {
            const QRectF target = pictureTarget(r, w->size());
            const double kx = target.width() / w->width(), ky = target.height() / w->height();
            // Only the part of it this page shows is drawn: the lines of its text above and below
            // the page stay off it.
            QRect shown = w->rect();
            if (pp.hasClipping()) {
                const QRectF band = pp.clipBoundingRect().intersected(target);
                if (band.isEmpty())
                    return;
                shown = QRectF((band.left() - target.left()) / kx, (band.top() - target.top()) / ky, band.width() / kx,
                               band.height() / ky)
                            .toAlignedRect()
                            .intersected(w->rect());
            }
            pp.save();
            pp.translate(target.topLeft());
            pp.scale(kx, ky);
            QMetaObject::invokeMethod(w, DrawMethod, Qt::DirectConnection, Q_ARG(QPainter*, &pp), Q_ARG(QRect, shown));
            pp.restore();
            return;
        }
        // The picture is made at the page's resolution where the control stands: its lines and
        // text stay sharp on paper, and a one-pixel line of the control is as wide as a screen
        // pixel of the page, so a page drawn down to a screen pixel a pixel still takes one
        // pixel of it. A control drawn smaller than its size (fitted to the paper's width)
        // takes only the pixels of its place.
        QWidget* w = ci.control();
        const int pageHeight = m_pageHeight > 0 ? int(std::lround(m_pageHeight / scaleY())) : 0;
        const double ratio = paperRatio(pp, r, w ? w->size() : r.size(), pageHeight);
        bool nothing = false;
        const auto draw = [&] {
            QImage picture(1, 1, QImage::Format_ARGB32);
            picture.setDevicePixelRatio(ratio);
            const qint64 request = picture.cacheKey();
            if (OnPrintComponent)
                OnPrintComponent(this, const_cast<TRVControlItemInfo&>(ci), picture);
            else if (w)
                picture = controlPicture(*w, ratio);
            if (picture.cacheKey() == request) {
                nothing = true;
                return QImage();
            }
            if (picture.isNull() && PrintPictures::current() && PrintPictures::current()->refused())
                return QImage();
            if (picture.isNull()) {
                // A control that could not be drawn prints as a crossed box, never as nothing.
                qWarning("A control (%s) could not be drawn for printing: a crossed box stands in its place.",
                         qUtf8Printable(!w                           ? QStringLiteral("none")
                                        : !w->objectName().isEmpty() ? w->objectName()
                                                                     : QString::fromLatin1(w->metaObject()->className())));
                picture = fallbackPicture(r.size());
            }
            picture.setDevicePixelRatio(1);
            return picture;
        };
        // A control that runs over several pages (or is drawn again for a page kept together)
        // is pictured once per print and size: every page shows that one picture.
        PrintPictures* print = PrintPictures::current();
        QImage picture;
        if (print && w) {
            QByteArray key("control");
            QDataStream(&key, QIODevice::Append) << printSerial(*w) << w->size() << ratio;
            picture = print->picture(key, draw);
        } else {
            picture = draw();
        }
        if (nothing || picture.isNull())
            return;
        // (A picture the print's account refused draws nothing: the print stops with the reason.)
        // All of its pixels into the control's place (a recorded page keeps no pixel ratio),
        // stretched without smoothing: each pixel of the control stays a sharp square on paper.
        // A page keeps the picture itself rather than a copy in its recording, so that the
        // placements that share one picture (a figure placed many times) go to paper as one.
        pp.save();
        pp.setRenderHint(QPainter::SmoothPixmapTransform, false);
        PagePicture::DrawKeptImage(pp, pictureTarget(r, picture.size()), picture);
        pp.restore();
    };
    const QPoint origin(s.leftMargin, s.topMargin - pg.top);
    paintLayout(p, *m_layout, origin, QRect(0, pg.top - s.topMargin, m_width96, h96), *m_view->style(), opt);
    p.restore();
}

} // namespace rir
