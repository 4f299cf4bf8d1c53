#include "host/KvStringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace rir {

namespace {

// The lines are broken by wrapLines; drawing and measuring only stack them.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop;

// The line as it is when it fits the width by the same measure the wrapping uses, else cut
// with an ellipsis.
QString fitted(const QString& line, const QFontMetrics& fm, int width)
{
    return fm.horizontalAdvance(line) <= width ? line : fm.elidedText(line, Qt::ElideRight, width);
}

// Each line of the text wrapped into `width`; a word wider than the line ends in an ellipsis.
// Line ends of any kind ("\r\n" in error messages) break the line.
QString wrapLines(const QString& text, const QFontMetrics& fm, int width)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(u'\r', u'\n');
    plain.replace(QChar::LineSeparator, u'\n');
    QStringList out;
    const QStringList paragraphs = plain.split(u'\n');
    for (const QString& para : paragraphs) {
        QString line;
        const QStringList words = para.split(u' ');
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (fm.horizontalAdvance(candidate) <= width || line.isEmpty()) {
                line = candidate;
            } else {
                out << fitted(line, fm, width);
                line = word;
            }
        }
        out << fitted(line, fm, width);
    }
    return out.join(u'\n');
}

// Draws the cell's text once, wrapped into the cell moved in by 2 pixels at the left and top;
// the background, selection and focus decoration are the style's own, drawn without the text.
class WrapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The cell's own text (the option's has its line ends turned into line separators).
        const QString text = index.data(Qt::DisplayRole).toString();
        o.text.clear();
        // Not QStyledItemDelegate::paint: it reads the item again, text and all.
        const QWidget* widget = o.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        if (text.isEmpty())
            return;
        // Wrapped into the width the row's height was measured for (the column's width - 4;
        // the cell's rectangle leaves out the grid line).
        const QRect r = option.rect.adjusted(2, 2, 0, 0);
        // In the grid's font, which the row heights were measured in.
        const QFont font = widget ? widget->font() : o.font;
        painter->save();
        painter->setClipRect(option.rect);
        painter->setFont(font);
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                              : option.palette.text().color());
        const auto* view = qobject_cast<const QTableView*>(widget);
        const int width = (view ? view->columnWidth(index.column()) : option.rect.width()) - 4;
        painter->drawText(r, TextFlags, wrapLines(text, QFontMetrics(font), std::max(1, width)));
        painter->restore();
    }
};

} // namespace

TKvStringGrid::TKvStringGrid(QWidget* parent) : QTableWidget(parent)
{
    setItemDelegate(new WrapDelegate(this));
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(DefaultColWidth);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (AutoRowHeights) {
            AutoSizeRows();
            viewport()->update();
        }
    });
}

int TKvStringGrid::TextHeight(const QString& text, int columnWidth) const
{
    const QFontMetrics fm(font());
    const int width = std::max(1, columnWidth - 4);
    const QString wrapped = wrapLines(text, fm, width);
    return fm.boundingRect(QRect(0, 0, width, 1 << 20), TextFlags, wrapped).height() + 4;
}

void TKvStringGrid::AutoSizeRows()
{
    for (int r = 0; r < rowCount(); ++r) {
        int h = DefaultRowHeight;
        for (int c = 0; c < columnCount(); ++c) {
            const QString text = Cell(c, r);
            if (!text.isEmpty())
                h = std::max(h, TextHeight(text, columnWidth(c)));
        }
        setRowHeight(r, h);
    }
}

QString TKvStringGrid::Cell(int col, int row) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void TKvStringGrid::SetCell(int col, int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, col))
        it->setText(text);
    else
        setItem(row, col, new QTableWidgetItem(text));
}

} // namespace rir
