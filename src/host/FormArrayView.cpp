/*
 * Shows the elements of one array in a small tool window that stays on top and is deleted when
 * closed. The constructor builds a sortable three-column list that fills the window, and SetArray
 * refills that list from an array, one row per element. If reading the length fails, the list is
 * left empty. If reading one element fails, the exception's text goes in that row's value column.
 */
#include "host/FormArrayView.h"

#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "problem/RIRArray.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace rir {

TfrmArrayView::TfrmArrayView(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmArrayView"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(263, 361);
    lstValues = new QTreeWidget(this);
    lstValues->setObjectName(QStringLiteral("lstValues"));
    lstValues->setHeaderLabels({QStringLiteral("Index"), QStringLiteral("Value"), QStringLiteral("Not worked out")});
    lstValues->setRootIsDecorated(false);
    lstValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstValues->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    lstValues->setSortingEnabled(true);
    lstValues->sortByColumn(0, Qt::AscendingOrder);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(lstValues);
}

void TfrmArrayView::SetArray(TTDXArray* array)
{
    m_array = array;
    lstValues->clear();
    if (!array)
        return;
    setWindowTitle(array->Name());
    int length = 0;
    try {
        length = array->GetLength();
    } catch (const std::exception&) {
        length = 0;
    }
    // Rows are collected first and added in one call, which spares the list from updating for each
    // row.
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < length; ++i) {
        QString value;
        QString why;
        try {
            value = array->GetValue(i).toText();
            // ItemFailure is read only after GetValue succeeds, so a row whose value threw has an
            // empty third column.
            why = array->ItemFailure(i);
        } catch (const std::exception& e) {
            value = exceptionText(e);
        }
        // Indexes are shown from 1, so element 0 is row "1".
        items << new QTreeWidgetItem(QStringList{numtext::formatInt(i + 1), value, why});
    }
    lstValues->addTopLevelItems(items);
}

} // namespace rir
