// An item list: the content of a view or of one table cell, addressed by item index.
#pragma once

#include "platform/richview/CustomRVItemInfo.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rir {

class TCustomRichView;
class TRVStyle;

class TCustomRVData {
public:
    TCustomRVData();
    virtual ~TCustomRVData();
    TCustomRVData(const TCustomRVData&) = delete;
    TCustomRVData& operator=(const TCustomRVData&) = delete;

    int itemCount() const { return int(m_items.size()); }
    // Raise EListError for an index outside the list.
    TCustomRVItemInfo* item(int index) const;
    const QString& itemText(int index) const { return item(index)->text; }
    int itemStyle(int index) const { return item(index)->styleNo; }

    // Inserts at `index` (0 to itemCount()); raises EListError outside that range.
    TCustomRVItemInfo* insertItem(int index, std::unique_ptr<TCustomRVItemInfo> item);
    TCustomRVItemInfo* appendItem(std::unique_ptr<TCustomRVItemInfo> item) { return insertItem(itemCount(), std::move(item)); }
    // Convenience: appends a text run.
    TCustomRVItemInfo* addText(const QString& text, int textStyleNo, int paraNo = 0, bool continuesLine = false);
    std::unique_ptr<TCustomRVItemInfo> takeItem(int index);
    void deleteItems(int from, int count);
    void clear();

    // Index of the item, or -1.
    int indexOf(const TCustomRVItemInfo* item) const;

    // The style sheet, the view and the enclosing list (none for a view's own list).
    virtual TRVStyle* style() const;
    virtual TCustomRichView* richView() const { return m_view; }
    virtual TCustomRVData* parentData() const { return nullptr; }
    // Whether items carry text tags (else integer tags): the view's tag mode.
    virtual bool stringTags() const;
    // Nesting depth: 0 for a view's list, one more per enclosing table cell.
    int depth() const;

    // While one lasts, items inserted at the end of the list report their change once, when the
    // outermost run ends, as one change from the first of them (a text read in appends
    // thousands). Any other change reported meanwhile reports theirs with it.
    class AppendRun {
    public:
        explicit AppendRun(TCustomRVData& data) : m_data(data) { ++m_data.m_appendRuns; }
        ~AppendRun();
        AppendRun(const AppendRun&) = delete;
        AppendRun& operator=(const AppendRun&) = delete;

    private:
        TCustomRVData& m_data;
    };

    // Tells the view that the content changed and needs a new layout.
    void changed();
    // The same when only the items from `index` on changed (a view's own list keeps the
    // lines above them).
    void changedFrom(int index);
    // The same after a change to one item.
    void itemChanged(const TCustomRVItemInfo* item);
    // Tells every item that the style sheet changed.
    void notifyStyleChanged();

    // Plain text: paragraphs separated by line ends.
    QString plainText() const;

    // Set by the view that owns the list.
    void setRichView(TCustomRichView* view) { m_view = view; }

    // Change stamps for readers that keep what they learnt of the list: a number no other list
    // has, a count that moves on at every change of the items, and the count at the last
    // change that was more than items added at the end (an item taken, deleted or inserted
    // before others, or a control item's control replaced). While `restructuredAt()` stays
    // at or below a count seen, the items seen then are still the first ones, unchanged.
    std::uint64_t uid() const { return m_uid; }
    std::uint64_t version() const { return m_version; }
    std::uint64_t restructuredAt() const { return m_restructuredAt; }
    void restructured() { m_restructuredAt = ++m_version; }

    // Changes reported to the list or its view (`changed`, `changedFrom`, the view's
    // `contentChanged` and `contentChangedFrom`), for readers that kept what they learnt of
    // items nobody said changed: a count of the reports, and the first item that the reports
    // made since a count could have changed (INT_MAX for none; an older report may be named
    // with a newer one, so the answer may come earlier than the reports said, never later).
    std::uint64_t changeReports() const { return m_changeReports; }
    int firstChangedSince(std::uint64_t reports) const;
    void noteChangedFrom(int index);

private:
    std::vector<std::unique_ptr<TCustomRVItemInfo>> m_items;
    TCustomRichView* m_view = nullptr;
    std::uint64_t m_uid;
    std::uint64_t m_version = 0;
    std::uint64_t m_restructuredAt = 0;
    std::uint64_t m_changeReports = 0;
    // (count after the report, first item), first items rising.
    std::vector<std::pair<std::uint64_t, int>> m_changeLog;
    int m_appendRuns = 0;
    int m_appendedFrom = -1; // the first item appended in the runs and not reported yet
};

} // namespace rir
