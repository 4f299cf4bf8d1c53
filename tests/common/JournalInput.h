// Filling a journal's cells as a student does: an account picked from a cell's list, an amount
// typed into a cell.
#pragma once
#include "objects/RIRAccountingGrid.h"

#include <QString>
#include <QTest>

#include <gtest/gtest.h>

namespace rirtest {

// Picks item `index` of the account list of the cell in `row` (the list starts with an empty
// entry).
inline void pickAccount(rir::TTDXAccountingGrid* grid, int row, int index)
{
    grid->FocusCell(0, row, true);
    grid->ShowEditor();
    auto* editor = dynamic_cast<rir::TTDXAccountingInPlaceEdit*>(grid->InplaceEditor());
    ASSERT_TRUE(editor);
    editor->DropDown();
    editor->PickList()->SetItemIndex(index);
    editor->CloseUp(true);
}

// Types `value` into the cell of column `col` and `row`.
inline void typeAmount(rir::TTDXAccountingGrid* grid, int col, int row, const QString& value)
{
    grid->FocusCell(col, row, true);
    grid->ShowEditor();
    QTest::keyClicks(grid->InplaceEditor(), value);
}

} // namespace rirtest
