/*
 * Execute resets the walk's state, runs the BeforeIterate hook, then walks the view's items
 * depth-first, calling VisitControl for each control or problem-control item and descending into
 * table cells. During a visit, RVData and ItemNo name the list and index of the current item. Stop
 * ends the walk after that visit. TRVControlRenamer overrides the visit to rename controls.
 */
#include "problem/RVControlIterator.h"

#include "platform/AsciiCase.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVTableItemInfo.h"

namespace rir {

void TRVControlIterator::Execute(TCustomRichView* view)
{
    View = view;
    Stopped = false;
    BeforeIterate();
    if (view)
        walk(view->RVData(), 0);
}

void TRVControlIterator::VisitControl(TCustomRVItemInfo&) {}

void TRVControlIterator::BeforeIterate() {}

void TRVControlIterator::walk(TCustomRVData& data, int depth)
{
    // Stopped is checked before each item and each cell, so a Stop ends every level of the walk.
    for (int i = 0; i < data.itemCount() && !Stopped; ++i) {
        TCustomRVItemInfo* item = data.item(i);
        const int kind = item->kind();
        if (kind == rvkind::Control || kind == rvkind::ProblemControl) {
            RVData = &data;
            ItemNo = i;
            VisitControl(*item);
        } else if (kind == rvkind::Table && depth < 64) {
            auto* table = dynamic_cast<TRVTableItemInfo*>(item);
            if (!table)
                continue;
            for (int r = 0; r < table->rowCount() && !Stopped; ++r)
                for (int c = 0; c < table->colCount() && !Stopped; ++c)
                    if (TRVTableCellData* cell = table->cell(r, c))
                        walk(*cell, depth + 1);
        }
    }
}

void TRVControlRenamer::VisitControl(TCustomRVItemInfo& item)
{
    if (ascii::equal(item.text, OldName)) {
        item.text = NewName;
        return;
    }
    // A property name after the last point is kept: with OldName "Box", the text "box.Value"
    // becomes NewName + ".Value". A dot at index 0 never matches.
    const qsizetype dot = item.text.lastIndexOf(u'.');
    if (dot > 0 && ascii::equal(QStringView(item.text).left(dot), OldName))
        item.text = NewName + item.text.mid(dot);
}

} // namespace rir
