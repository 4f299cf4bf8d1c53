#include "equation/KvEqLinearText.h"

#include "equation/KvEqRow.h"

namespace rir {

void NormaliseTree(TKvEqNode* node)
{
    if (auto* row = dynamic_cast<TKvEqRow*>(node); row && row->GetCount() > 0) {
        row->FlattenRows();
        if (!row->NoMerge)
            row->MergeTextRuns();
        row->Retokenise();
    }
    if (auto* list = dynamic_cast<TKvEqList*>(node))
        for (TKvEqNode* child : list->GetNodes())
            NormaliseTree(child);
}

void BreakQuotedNumberKeyword(QString& text)
{
    qsizetype at = 0;
    while ((at = text.indexOf(QStringLiteral("num("), at, Qt::CaseInsensitive)) >= 0) {
        text.insert(at + 2, QStringLiteral("{}"));
        at += 6;
    }
}

} // namespace rir
