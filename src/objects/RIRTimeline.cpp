/*
 * TTDXTimeline keeps a timeline's cell texts as the document stores them (row 0 the periods, each
 * later row a data series, cell 0 of each row its label), reads and writes them as XML, and
 * evaluates them into display texts. InitControl hands those texts to a TTDXTimelineControl, which
 * shows them as a grid with an extra row, the line, at grid row 1. SetData must run before
 * LayoutGrid, since it sizes the vectors that layout, CellRect and painting index. Measuring and
 * drawing share one equation document, which prepare reloads before each use.
 */
#include "objects/RIRTimeline.h"
#include "platform/LogCaught.h"

#include "equation/KvEqDocument.h"
#include "expr/RIRExpression.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRElement.h"
#include "problem/RIRProblem.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace rir {

namespace {

// Sets cell `col` of `row`, lengthening the row as needed.
void setCell(QStringList& row, int col, const QString& text)
{
    // Pads with empty strings up to `col`; a one-cell row given col 3 gains three cells, and only
    // the last gets `text`.
    while (row.size() <= col)
        row.append(QString());
    row[col] = text;
}

} // namespace

// ---------------------------------------------------------------- control

TTDXTimelineControl::TTDXTimelineControl(TTDXTimeline* timeline, QWidget* parent)
    : QWidget(parent), m_timeline(timeline), m_doc(std::make_unique<TKvEqDocument>())
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TTDXTimelineControl::~TTDXTimelineControl() = default;

void TTDXTimelineControl::SetData(const std::vector<QStringList>& cells)
{
    // The grid has one row more than `cells`, for the line. Its column count comes from the first
    // row alone, so cells past that width in longer rows are not shown. Every column starts at the
    // base width until LayoutGrid measures column 0.
    m_cells = cells;
    const int cols = m_cells.empty() ? 0 : int(m_cells[0].size());
    m_rowHeights.assign(std::size_t(m_cells.size() + 1), 0);
    m_colWidths.assign(std::size_t(cols), m_baseWidth);
}

void TTDXTimelineControl::SetBaseWidth(int width)
{
    m_baseWidth = width;
    for (std::size_t c = 1; c < m_colWidths.size(); ++c)
        m_colWidths[c] = width;
}

QString TTDXTimelineControl::CellText(int row, int col) const
{
    // Grid row 0 is data row 0, grid row 1 is the line and has no text, and grid row r >= 2 is
    // data row r - 1, so grid row 3 shows data series 2.
    if (row == 1 || row < 0 || col < 0)
        return QString();
    const int r = row == 0 ? 0 : row - 1;
    if (r >= int(m_cells.size()) || col >= m_cells[std::size_t(r)].size())
        return QString();
    return m_cells[std::size_t(r)][col];
}

bool TTDXTimelineControl::prepare(const QString& text) const
{
    // m_doc serves every measure and draw, so the separator settings, font and text colour are set
    // again on each call.
    m_doc->SIComma = SIComma;
    m_doc->SICommaChar = SICommaChar;
    m_doc->SICommaDecimal = SICommaDecimal;
    m_doc->SetFont(logicalFontOf(font(), palette().color(QPalette::WindowText)));
    try {
        m_doc->SetText(text);
    } catch (const std::exception&) {
        return false;
    }
    m_doc->Invalidate();
    return true;
}

QSize TTDXTimelineControl::MeasureText(const QString& text) const
{
    // An empty cell is measured as "0", so empty cells and the line row still get the height of a
    // typeset digit.
    const QString t = text.isEmpty() ? QStringLiteral("0") : text;
    if (prepare(t))
        return QSize(m_doc->GetWidth(), m_doc->GetHeight());
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(t), fm.height());
}

void TTDXTimelineControl::LayoutGrid()
{
    const int rows = RowCount();
    const int cols = ColCount();
    // Columns 1 and on go back to the base width on each layout and are not widened by their
    // texts; only column 0 follows its widest label.
    for (int c = 0; c < cols; ++c)
        if (c > 0)
            m_colWidths[std::size_t(c)] = m_baseWidth;
    int col0 = 0;
    for (int r = 0; r < rows; ++r) {
        int h = 0;
        for (int c = 0; c < cols; ++c) {
            const QSize s = MeasureText(CellText(r, c));
            h = std::max(h, s.height());
            if (c == 0)
                col0 = std::max(col0, s.width());
        }
        // Each row is its tallest cell plus Gap; the line row, whose cells are empty, gets the
        // height of "0" plus Gap.
        m_rowHeights[std::size_t(r)] = h + Gap;
    }
    if (cols > 0)
        m_colWidths[0] = col0;
    int w = 0, h = 0;
    for (int x : m_colWidths)
        w += x;
    for (int y : m_rowHeights)
        h += y;
    resize(w, h);
    update();
}

QRect TTDXTimelineControl::CellRect(int row, int col) const
{
    if (row < 0 || col < 0 || row >= RowCount() || col >= ColCount())
        return QRect();
    int x = 0, y = 0;
    for (int c = 0; c < col; ++c)
        x += m_colWidths[std::size_t(c)];
    for (int r = 0; r < row; ++r)
        y += m_rowHeights[std::size_t(r)];
    return QRect(x, y, m_colWidths[std::size_t(col)], m_rowHeights[std::size_t(row)]);
}

TTDXTimelineControl::LineCell TTDXTimelineControl::LineAt(int col) const
{
    LineCell lc;
    const QRect r = CellRect(1, col);
    if (col < 1 || r.isNull())
        return lc;
    // Edges as the grid gives them: right and bottom one past the cell.
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    lc.drawn = true;
    // Half of Gap is left above the line's span and the rest below: with T = 40, height 20 and Gap
    // 4, y1 = 42, y2 = 58 and ym = 50.
    lc.y1 = T + Gap / 2;
    lc.y2 = B - Gap + Gap / 2;
    lc.ym = (lc.y1 + lc.y2) / 2;
    lc.xm = (L + R) / 2;
    const int last = ColCount() - 1;
    // The line starts at the middle of the first data column and ends at the middle of the last.
    // With one data column, that column is both first and last, and this branch wins, drawing from
    // the middle to the right edge.
    if (col == 1) {
        lc.x1 = lc.xm;
        lc.x2 = R;
    } else if (col == last) {
        lc.x1 = L;
        lc.x2 = lc.xm;
    } else {
        lc.x1 = L;
        lc.x2 = R;
    }
    // A tick marks a period whose label in data row 0 is not empty; an unlabelled period gets a
    // dashed segment and no tick.
    lc.tick = !CellText(0, col).isEmpty();
    lc.dashed = !lc.tick;
    return lc;
}

void TTDXTimelineControl::drawCell(QPainter& p, int row, int col, const QRect& r) const
{
    const QColor ink = palette().color(QPalette::WindowText);
    if (row == 1) {
        const LineCell lc = LineAt(col);
        if (!lc.drawn)
            return;
        QPen pen(ink, 1, lc.dashed ? Qt::DashLine : Qt::SolidLine);
        p.setPen(pen);
        if (lc.tick)
            p.drawLine(lc.xm, lc.y1, lc.xm, lc.y2);
        // Three one-pixel lines at ym - 1, ym and ym + 1 make the line three pixels thick.
        for (int dy : {0, -1, 1})
            p.drawLine(lc.x1, lc.ym + dy, lc.x2, lc.ym + dy);
        return;
    }
    const QString text = CellText(row, col);
    if (text.isEmpty())
        return;
    const QSize s = MeasureText(text);
    const int y = r.top() + (r.height() - s.height()) / 2;
    const int x = col == 0 ? r.left() : r.left() + (r.width() - s.width()) / 2;
    if (prepare(text)) {
        p.save();
        PainterCanvas canvas(p);
        canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
        canvas.translate(x, y);
        m_doc->Draw(canvas);
        p.restore();
        return;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QPoint(x, y + QFontMetrics(font()).ascent()), text);
}

void TTDXTimelineControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor back(Qt::white);
    // Each cell is filled white first because the widget is marked opaque-painted, so Qt does not
    // clear it beforehand.
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            const QRect cell = CellRect(r, c);
            p.fillRect(cell, back);
            drawCell(p, r, c, cell);
        }
}

void TTDXTimelineControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Measurements depend on the font, so a font change lays the grid out again. With no columns,
    // there is nothing to lay out yet.
    if (event->type() == QEvent::FontChange && ColCount() > 0)
        LayoutGrid();
}

// ---------------------------------------------------------------- object

TTDXTimeline::TTDXTimeline(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("Timeline");
    BaseWidth = 60;
    Gap = 4;
    resetCells();
}

void TTDXTimeline::resetCells()
{
    DataRows = 3;
    DataCols = 5;
    Cells.assign(3, QStringList(5, QString()));
}

void TTDXTimeline::Clear()
{
    TTDXNamedObject::Clear();
    resetCells();
}

void TTDXTimeline::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    BaseWidth = AttrToInt(element.getAttribute(u"basewidth"), 60);
    Gap = AttrToInt(element.getAttribute(u"gap"), 4);
    const int rows = AttrToInt(element.getAttribute(u"datarows"), 3);
    const int cols = AttrToInt(element.getAttribute(u"datacols"), 5);
    // Counts outside 0 to the maximums throw before DataRows, DataCols and Cells change, though
    // BaseWidth and Gap are already set by then.
    if (rows < 0 || cols < 0 || rows > MaxRows || cols > MaxCols)
        throw ERangeError(QStringLiteral("Range check error"));
    DataRows = rows;
    DataCols = cols;
    Cells.assign(std::size_t(rows), QStringList(cols, QString()));
    // Each "periods" element writes row 0, and the n-th "dataseries" writes row n; other elements
    // are skipped. Rows past datarows are appended, so three data series with datarows 2 give four
    // rows.
    int series = 0;
    for (const TDomElement* child : element.childElements()) {
        int row = -1;
        if (ascii::equal(child->name(), u"periods"))
            row = 0;
        else if (ascii::equal(child->name(), u"dataseries"))
            row = ++series;
        if (row < 0)
            continue;
        if (row >= MaxRows)
            throw ERangeError(QStringLiteral("Range check error"));
        while (int(Cells.size()) <= row)
            Cells.emplace_back();
        QStringList& cells = Cells[std::size_t(row)];
        // Cell 0 is the label. Each "data" child fills the next cell from 1, lengthening the row
        // past datacols if needed; a data index that reaches MaxCols throws.
        setCell(cells, 0, child->getAttribute(u"label"));
        int col = 0;
        for (const TDomElement* data : child->childElements()) {
            if (!ascii::equal(data->name(), u"data"))
                continue;
            if (++col >= MaxCols)
                throw ERangeError(QStringLiteral("Range check error"));
            setCell(cells, col, data->getAttribute(u"value"));
        }
    }
}

void TTDXTimeline::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    // DataRows and DataCols are written as stored, not counted from Cells, so they can differ from
    // the rows and cells written below.
    element.setAttribute(QStringLiteral("basewidth"), numtext::formatInt(BaseWidth));
    element.setAttribute(QStringLiteral("gap"), numtext::formatInt(Gap));
    element.setAttribute(QStringLiteral("datarows"), numtext::formatInt(DataRows));
    element.setAttribute(QStringLiteral("datacols"), numtext::formatInt(DataCols));
    for (std::size_t i = 0; i < Cells.size(); ++i) {
        const QStringList& row = Cells[i];
        auto e = xml::XmlNode::createElement(i == 0 ? QStringLiteral("periods") : QStringLiteral("dataseries"));
        e->setAttribute(QStringLiteral("label"), row.isEmpty() ? QString() : row[0]);
        for (qsizetype j = 1; j < row.size(); ++j) {
            auto d = xml::XmlNode::createElement(QStringLiteral("data"));
            d->setAttribute(QStringLiteral("value"), row[j]);
            e->appendChild(std::move(d));
        }
        element.appendChild(std::move(e));
    }
}

std::vector<QStringList> TTDXTimeline::EvaluateCells()
{
    TTDXProblem* problem = Problem();
    const qsizetype width = Cells.empty() ? 0 : Cells[0].size();
    std::vector<QStringList> out(Cells.size(), QStringList(width, QString()));
    for (std::size_t r = 0; r < Cells.size(); ++r) {
        QStringList& row = out[r];
        // c is the output column and written the cell's index in the source row; they part once an
        // array spreads. In source row ["x", "a", "b"] where "a" gives three items, "x" lands in
        // column 0, the items in 1 to 3, and "b" in 4.
        int c = -1;
        int written = -1; // the cell's place in the document
        for (const QString& t : Cells[r]) {
            ++c;
            ++written;
            bool spread = false;
            if (problem) {
                try {
                    // Every cell, labels included, is tried as an expression. Only an array result
                    // is used here; any other value, or an exception, falls through to the
                    // expansion below.
                    TTDXExpression e = TTDXExpression::CreateSubstituting(problem);
                    e.SetText(t);
                    const Value v = e.EvaluateValue();
                    if (v.isArray()) {
                        const ValueArray& items = v.arrayItems();
                        for (std::size_t k = 0; k < items.size(); ++k) {
                            const Value& item = items[k];
                            const bool nan = item.isNumber() && std::isnan(item.toDouble());
                            setCell(row, c + int(k), nan ? QString() : item.toText());
                        }
                        // The items fill columns c to c + n - 1, so c moves to the last of them;
                        // an empty array still empties its one cell.
                        if (!items.empty())
                            c += int(items.size()) - 1;
                        else
                            setCell(row, c, QString());
                        spread = true;
                    }
                } catch (const std::exception&) {
                    // A value that does not evaluate leaves its cells as written.
                }
            }
            if (spread)
                continue;
            // As the document names the cell: "periods label", "dataseries 2/data 3 value".
            const QString element = r == 0 ? QStringLiteral("periods") : QStringLiteral("dataseries %1").arg(r);
            const QString cell = written == 0 ? element + QStringLiteral(" label")
                                              : QStringLiteral("%1/data %2 value").arg(element).arg(written);
            setCell(row, c, ExpandOrWritten(WrittenAs(cell, t), t));
        }
    }
    return out;
}

QWidget* TTDXTimeline::CreateControl(TCustomRichView* richView, const QStringList&, const QString&)
{
    auto* control = new TTDXTimelineControl(this, richView ? richView->viewport() : nullptr);
    control->setEnabled(false);
    return control;
}

void TTDXTimeline::InitControl(TCustomRichView*, QWidget* widget, int&)
{
    auto* control = qobject_cast<TTDXTimelineControl*>(widget);
    if (!control)
        return;
    if (const TTDXProblem* problem = Problem()) {
        control->SIComma = problem->SICommaFormatting;
        control->SICommaChar = problem->SICommaChar;
        control->SICommaDecimal = problem->SICommaDecimal;
    }
    // SetData sizes the grid, SetBaseWidth then sets columns 1 and on, and Gap must be set before
    // LayoutGrid adds it to each row height.
    const std::vector<QStringList> cells = EvaluateCells();
    control->SetData(cells);
    control->SetBaseWidth(BaseWidth);
    control->Gap = Gap;
    control->LayoutGrid();
    control->update();
}

bool TTDXTimelineControl::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
