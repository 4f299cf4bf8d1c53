#include "host/KvStringGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace rir {

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Each line of the text wrapped into `width`; a word wider than the line ends in an ellipsis.
QString wrapLines(const QString& text, const QFontMetrics& fm, int width)
{
    QStringList out;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& para : paragraphs) {
        QString line;
        const QStringList words = para.split(u' ');
        for (const QString& word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (fm.horizontalAdvance(candidate) <= width || line.isEmpty()) {
                line = candidate;
            } else {
                out << fm.elidedText(line, Qt::ElideRight, width);
                line = word;
            }
        }
        out << fm.elidedText(line, Qt::ElideRight, width);
    }
    return out.join(u'\n');
}

// Draws the cell's text wrapped into the cell moved in by 2 pixels at the left and top; the
// selection and focus decoration stay the view's own.
class WrapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        QStyledItemDelegate::paint(painter, o, index);
        const QRect r = option.rect.adjusted(2, 2, 0, 0);
        painter->save();
        painter->setClipRect(option.rect);
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                              : option.palette.text().color());
        painter->drawText(r, TextFlags, wrapLines(text, option.fontMetrics, std::max(1, r.width())));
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
