// The base of every structure node (fraction, root, script, limits, decoration, matrix ...):
// a list whose children are rows, one per argument. It supplies the text form
// @KEYWORD{row;row...}, hit testing that snaps a click to the nearest argument row, where the
// caret lands when it enters or leaves the node, and the treatment of the node as a whole by
// deletions and selections.
#pragma once

#include "equation/KvEqList.h"
#include "equation/KvEqRow.h"

namespace rir {

class TKvEqComposite : public TKvEqList {
public:
    using TKvEqNode::GetRow;
    // The argument row at index.
    TKvEqRow* GetRow(int index) const { return static_cast<TKvEqRow*>(GetChild(index)); }
    // Adds a row (an empty one when none is given) and returns it.
    TKvEqRow* AddRow(TKvEqRowPtr row = nullptr);

    TKvEqNode* HitTest(int x, int y) override;
    TKvEqRow* LastCaretTarget() override;
    TKvEqRow* FirstCaretTarget() override;
    void DeleteRange(TKvEqCaretEvent& event) override;
    void GetEnterPosition(TKvEqRow*& row, int& index) override;
    QString WriteText() override;
    void WrapNodes(TKvEqOwnedNodes nodes) override;
    void CaretLeftOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;
    void CaretRightOutOf(TKvEqNode* child, TKvEqCaretEvent& event) override;

    // The keyword without the at-sign.
    virtual QString GetKeyword() = 0;

protected:
    // Replaces the copy's rows by clones of this node's rows and returns the copy.
    template <class T>
    std::unique_ptr<T> CloneRowsInto(std::unique_ptr<T> copy)
    {
        copy->FreeChildren();
        for (TKvEqNode* row : Children())
            copy->Add(row->Clone());
        return copy;
    }
    // Markup: an opening line (with or without the indent), the rows one level deeper, and
    // the closing line with the indent.
    void WriteMarkupRows(QStringList& lines, int level, const QString& tag, bool indentOpening, const QString& openingExtra = QString());
    // Selects the whole node in its parent row (caret before or after it).
    bool SelectInParent(TKvEqCaretEvent& event, bool caretAfter);
    // The metrics of argument row i.
    const TKvEqMetrics& RowMetrics(int i);
    // Row i as structures lay it out: its metrics with the width of its content. The row's
    // margin lies left of the content and counts for nothing, so a laid-out content never
    // ends past the width that the structure measured for it.
    TKvEqMetrics RowBox(int i);
    // Places row i with its content's top left corner at (x, y).
    void PlaceRow(int i, int x, int y) { GetRow(i)->PlaceContent(x, y); }
};

} // namespace rir
