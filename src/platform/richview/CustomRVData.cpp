#include "platform/richview/CustomRVData.h"

#include "platform/Exception.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace rir {

namespace {
[[noreturn]] void listIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

std::uint64_t nextListUid()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
} // namespace

TCustomRVData::TCustomRVData() : m_uid(nextListUid()) {}

TCustomRVData::~TCustomRVData()
{
    // Items go from the last to the first, so that controls leave in reverse order.
    while (!m_items.empty())
        m_items.pop_back();
}

TCustomRVItemInfo* TCustomRVData::item(int index) const
{
    if (index < 0 || index >= itemCount())
        listIndexError(index);
    return m_items[std::size_t(index)].get();
}

TCustomRVItemInfo* TCustomRVData::insertItem(int index, std::unique_ptr<TCustomRVItemInfo> item)
{
    if (!item)
        throw EListError(QStringLiteral("No item to insert"));
    if (index < 0 || index > itemCount())
        listIndexError(index);
    TCustomRVItemInfo* raw = item.get();
    raw->m_owner = this;
    const bool atEnd = index == itemCount();
    m_items.insert(m_items.begin() + index, std::move(item));
    if (atEnd)
        ++m_version;
    else
        restructured();
    raw->attached(this);
    if (atEnd && m_appendRuns > 0) {
        if (m_appendedFrom < 0)
            m_appendedFrom = index;
        return raw;
    }
    changedFrom(index);
    return raw;
}

TCustomRVData::AppendRun::~AppendRun()
{
    if (--m_data.m_appendRuns == 0 && m_data.m_appendedFrom >= 0)
        m_data.changedFrom(std::min(m_data.m_appendedFrom, m_data.itemCount()));
}

TCustomRVItemInfo* TCustomRVData::addText(const QString& text, int textStyleNo, int paraNo, bool continuesLine)
{
    auto it = std::make_unique<TCustomRVItemInfo>(std::max(0, textStyleNo));
    it->text = text;
    it->paraNo = paraNo;
    it->continuesLine = continuesLine && itemCount() > 0;
    return appendItem(std::move(it));
}

std::unique_ptr<TCustomRVItemInfo> TCustomRVData::takeItem(int index)
{
    item(index);
    auto p = std::move(m_items[std::size_t(index)]);
    m_items.erase(m_items.begin() + index);
    restructured();
    p->m_owner = nullptr;
    changedFrom(index);
    return p;
}

void TCustomRVData::deleteItems(int from, int count)
{
    if (count <= 0)
        return;
    if (from < 0 || from >= itemCount())
        listIndexError(from);
    const int to = std::min(itemCount(), from + count);
    for (int i = to - 1; i >= from; --i)
        m_items.erase(m_items.begin() + i);
    restructured();
    changedFrom(from);
}

void TCustomRVData::clear()
{
    while (!m_items.empty())
        m_items.pop_back();
    restructured();
    changed();
}

int TCustomRVData::indexOf(const TCustomRVItemInfo* item) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TRVStyle* TCustomRVData::style() const
{
    return m_view ? m_view->style() : nullptr;
}

bool TCustomRVData::stringTags() const
{
    return m_view && m_view->stringTags();
}

int TCustomRVData::depth() const
{
    int d = 0;
    for (const TCustomRVData* p = parentData(); p; p = p->parentData())
        ++d;
    return d;
}

void TCustomRVData::noteChangedFrom(int index)
{
    // The log keeps its first items rising: a report from an item at or before those of
    // earlier reports stands for them. A long log folds its older half into one entry that
    // names the first item of them all, which answers for them as a whole.
    index = std::max(0, index);
    ++m_changeReports;
    while (!m_changeLog.empty() && m_changeLog.back().second >= index)
        m_changeLog.pop_back();
    if (m_changeLog.size() >= 128) {
        m_changeLog[63].second = m_changeLog.front().second;
        m_changeLog.erase(m_changeLog.begin(), m_changeLog.begin() + 63);
    }
    m_changeLog.emplace_back(m_changeReports, index);
}

int TCustomRVData::firstChangedSince(std::uint64_t reports) const
{
    int first = std::numeric_limits<int>::max();
    for (auto it = m_changeLog.rbegin(); it != m_changeLog.rend() && it->first > reports; ++it)
        first = it->second;
    return first;
}

void TCustomRVData::changed()
{
    m_appendedFrom = -1;
    noteChangedFrom(0);
    if (TCustomRichView* v = richView())
        v->contentChanged();
}

void TCustomRVData::changedFrom(int index)
{
    // Items appended in a run and not reported yet change with this.
    if (m_appendedFrom >= 0)
        index = std::min(index, std::exchange(m_appendedFrom, -1));
    // The view's own list hears of the change from the view, which notes it there.
    TCustomRichView* v = richView();
    if (v && !parentData() && &v->RVData() == this) {
        v->contentChangedFrom(index);
        return;
    }
    noteChangedFrom(index);
    if (v)
        v->contentChanged(); // the view lays out everything again; this list noted the item
}

void TCustomRVData::itemChanged(const TCustomRVItemInfo* item)
{
    const int index = indexOf(item);
    if (index >= 0)
        changedFrom(index);
    else
        changed();
}

void TCustomRVData::notifyStyleChanged()
{
    for (auto& it : m_items)
        it->styleChanged();
}

QString TCustomRVData::plainText() const
{
    QString out;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const auto& it = m_items[i];
        if (i > 0 && !it->continuesLine)
            out += QLatin1String("\r\n");
        out += it->plainText();
    }
    return out;
}

} // namespace rir
