#include "platform/richview/RVLayout.h"

#include "platform/NumberText.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/fonts/QtFontEngine.h"
#include "platform/imaging/Graphic.h"
#include "platform/richview/RVPaperLayout.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RVTableItemInfo.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace rir {

namespace {
thread_local bool t_paperLayout = false;
} // namespace

PaperLayoutScope::PaperLayoutScope() : m_previous(t_paperLayout) { t_paperLayout = true; }
PaperLayoutScope::~PaperLayoutScope() { t_paperLayout = m_previous; }
bool PaperLayoutScope::active() { return t_paperLayout; }

namespace {

constexpr int kUnbounded = 1 << 22;

int ceilPx(qreal v) { return int(std::ceil(v - 1e-4)); }

const RVListLevel* listLevel(const TRVStyle& style, int listNo, int level)
{
    if (listNo < 0 || listNo >= style.listStyleCount())
        return nullptr;
    const RVListStyle& ls = style.listStyles[std::size_t(listNo)];
    if (ls.levels.empty())
        return nullptr;
    return &ls.levels[std::size_t(std::clamp(level, 0, int(ls.levels.size()) - 1))];
}

QString romanNumber(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return numtext::formatInt(n);
    static const struct {
        int v;
        const char* s;
    } k[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
             {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString out;
    for (const auto& e : k)
        while (n >= e.v) {
            out += QLatin1String(e.s);
            n -= e.v;
        }
    return upper ? out.toUpper() : out;
}

QString alphaNumber(int n, bool upper)
{
    if (n <= 0)
        return numtext::formatInt(n);
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(char16_t((upper ? u'A' : u'a') + n % 26)));
        n /= 26;
    }
    return out;
}

QString counterText(const RVListLevel& lv, int counter)
{
    switch (lv.type) {
    case RVListType::Decimal:
    case RVListType::ImageListCounter: return numtext::formatInt(counter);
    case RVListType::LowerAlpha: return alphaNumber(counter, false);
    case RVListType::UpperAlpha: return alphaNumber(counter, true);
    case RVListType::LowerRoman: return romanNumber(counter, false);
    case RVListType::UpperRoman: return romanNumber(counter, true);
    default: return {};
    }
}

// Marker text from a level's format text: "%<level>:s" stands for that level's counter.
QString markerTextFor(const RVListStyle& ls, int level, const std::vector<int>& counters)
{
    const RVListLevel& lv = ls.levels[std::size_t(level)];
    QString fmt = !lv.formatStringW.isEmpty() ? lv.formatStringW : lv.formatString;
    if (fmt.isEmpty()) {
        if (lv.type == RVListType::Bullet || lv.type == RVListType::UniBullet)
            return QString(QChar(0x2022));
        if (!lv.numbered())
            return {};
        fmt = QStringLiteral("%") + numtext::formatInt(level) + QStringLiteral(":s.");
    }
    QString out;
    int sequential = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        if (fmt[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int idx = -1;
        while (j < fmt.size() && fmt[j].isDigit()) {
            idx = std::max(idx, 0) * 10 + fmt[j].digitValue();
            if (idx > 100)
                idx = 100;
            ++j;
        }
        if (j < fmt.size() && fmt[j] == u':')
            ++j;
        if (j < fmt.size() && (fmt[j] == u's' || fmt[j] == u'd')) {
            if (idx < 0)
                idx = sequential++;
            if (idx < int(counters.size()) && idx <= level) {
                // Legal numbering writes the counters of the levels above in decimal.
                if (lv.legalStyleNumbering && idx < level)
                    out += numtext::formatInt(counters[std::size_t(idx)]);
                else
                    out += counterText(ls.levels[std::size_t(idx)], counters[std::size_t(idx)]);
            }
            i = j;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

} // namespace

// ---- RVDocLayout ----

int RVDocLayout::itemTop(int itemNo) const
{
    if (itemNo < 0 || itemNo >= int(itemLine.size()) || itemLine[std::size_t(itemNo)] < 0)
        return -1;
    return lines[std::size_t(itemLine[std::size_t(itemNo)])].top;
}

QRect RVDocLayout::boxRect(const RVBox& b, const RVLine& line) const
{
    return QRect(b.x, line.baseline - b.ascent, b.width, b.ascent + b.descent);
}

QRect RVDocLayout::contentRect(const RVBox& b, const RVLine& line, const TRVStyle&) const
{
    if (b.lineIndex >= 0 || b.table >= 0 || (b.contentWidth == 0 && b.contentHeight == 0))
        return boxRect(b, line);
    return QRect(b.x + b.spacing, line.baseline - b.ascent + b.spacing, b.contentWidth, b.contentHeight);
}

int RVDocLayout::contentWidth() const
{
    if (m_widthSoFar.size() > lines.size())
        m_widthSoFar.resize(lines.size());
    for (std::size_t n = m_widthSoFar.size(); n < lines.size(); ++n) {
        const RVLine& l = lines[n];
        int w = n == 0 ? 0 : m_widthSoFar[n - 1];
        for (int i = 0; i < l.boxCount; ++i) {
            const RVBox& b = boxes[std::size_t(l.firstBox + i)];
            w = std::max(w, b.x + b.inkWidth);
        }
        m_widthSoFar.push_back(w);
    }
    return m_widthSoFar.empty() ? 0 : m_widthSoFar.back();
}

void RVDocLayout::linesChangedFrom(int line) const
{
    m_widthSoFar.resize(std::min(m_widthSoFar.size(), std::size_t(std::max(0, line))));
}

RVDocLayout::Hit RVDocLayout::hitTest(QPoint p) const
{
    Hit hit;
    auto it = std::upper_bound(lines.begin(), lines.end(), p.y(), [](int y, const RVLine& l) { return y < l.top + l.height; });
    if (it == lines.end() || p.y() < it->top)
        return hit;
    const RVLine& line = *it;
    for (int i = 0; i < line.boxCount; ++i) {
        const RVBox& b = boxes[std::size_t(line.firstBox + i)];
        const QRect r = boxRect(b, line);
        if (p.x() < r.left() || p.x() >= r.left() + std::max(1, b.width))
            continue;
        if (b.table >= 0) {
            const RVTableLayout& t = tables[std::size_t(b.table)];
            const QPoint tp = p - QPoint(b.x, line.top);
            for (const RVCellLayout& c : t.cells) {
                if (!c.rect.contains(tp) || !c.content)
                    continue;
                const QPoint co(c.rect.left() + c.contentLeft, c.rect.top() + c.contentTop);
                Hit inner = c.content->hitTest(tp - co);
                if (inner.box) {
                    inner.origin += QPoint(b.x, line.top) + co;
                    return inner;
                }
            }
            hit.layout = this;
            hit.box = &b;
            return hit;
        }
        if (p.y() >= r.top() && p.y() < r.bottom() + 1) {
            hit.layout = this;
            hit.box = &b;
            return hit;
        }
    }
    return hit;
}

// ---- the engine ----

namespace {

// Words up to this length are measured once per font and kept; longer ones are measured by
// their characters and not kept.
constexpr qsizetype kCachedWordLength = 64;
// The word caches of all fonts start over when they hold this many words together.
constexpr std::size_t kWordCacheLimit = 30000;

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(QStringView s) const { return qHash(s); }
    std::size_t operator()(const QString& s) const { return qHash(QStringView(s)); }
};
struct ViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};

bool isBlank(QChar c) { return c.isSpace(); }

// Runs up to this length keep where their lines may end, with the widths there, per font: a
// run met again (a blank or a few words between values) is laid out from one lookup.
constexpr qsizetype kCachedRunLength = 64;

// Widths of the words and characters measured in one font, and the breaks of short runs. The
// caches outlive the engines (one layout each) so that laying a document out again measures
// nothing; they belong to the thread that lays out.
struct FontWidths {
    std::unordered_map<QString, qreal, ViewHash, ViewEqual> words;
    std::unordered_map<char32_t, qreal> chars;
    // Shared with the layout using them: the caches may start over while a run is laid out.
    std::unordered_map<QString, std::shared_ptr<const RVLayoutEngine::TextBreaks>, ViewHash, ViewEqual> runs;
    // The texts of boxes drawn, shaped once (see ShapedGlyphRuns).
    std::unordered_map<QString, QList<QGlyphRun>, ViewHash, ViewEqual> glyphs;
};

struct WidthCaches {
    std::unordered_map<QString, std::unique_ptr<FontWidths>> byFont;
    std::size_t words = 0;  // of all fonts together

    FontWidths& of(const QString& fontKey)
    {
        auto& w = byFont[fontKey];
        if (!w)
            w = std::make_unique<FontWidths>();
        return *w;
    }
    // Room for one more word or run: every font's words and runs are dropped when the limit is
    // reached.
    void makeRoom()
    {
        if (++words <= kWordCacheLimit)
            return;
        for (auto& f : byFont) {
            f.second->words.clear();
            f.second->runs.clear();
        }
        words = 1;
    }
};

WidthCaches& widthCaches()
{
    thread_local WidthCaches caches;
    return caches;
}

} // namespace

struct RVLayoutEngine::FontEntry {
    QFont font;
    QFontMetricsF metrics;
    qreal ascent = 0, descent = 0;
    FontWidths& widths;

    explicit FontEntry(const QFont& f) : font(f), metrics(f), widths(widthCaches().of(f.key()))
    {
        ascent = metrics.ascent();
        descent = metrics.descent();
    }

    qreal charWidth(char32_t c)
    {
        // Control characters stand as blanks.
        if (c < 32)
            c = u' ';
        auto& chars = widths.chars;
        auto it = chars.find(c);
        if (it == chars.end()) {
            if (chars.size() >= kWordCacheLimit)
                chars.clear();
            const char32_t one[] = {c};
            it = chars.emplace(c, metrics.horizontalAdvance(QString::fromUcs4(one, 1))).first;
        }
        return it->second;
    }

    // Width of the characters from `from` up to `to` of `s`, added one by one.
    qreal charsWidth(QStringView s, qsizetype from, qsizetype to)
    {
        qreal w = 0;
        for (qsizetype i = from; i < to; ++i) {
            char32_t c = s[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(s[i + 1].unicode())) {
                c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
                ++i;
            }
            w += charWidth(c);
        }
        return w;
    }

    qreal width(QStringView w)
    {
        if (w.isEmpty())
            return 0;
        if (w.size() > kCachedWordLength)
            return charsWidth(w, 0, w.size());
        auto& words = widths.words;
        auto it = words.find(w);
        if (it != words.end())
            return it->second;
        widthCaches().makeRoom();
        const QString key = w.toString();
        const qreal v = metrics.horizontalAdvance(key);
        words.emplace(key, v);
        return v;
    }
};

RVLayoutEngine::RVLayoutEngine(const TRVStyle& style, RVFontCache* fonts) : m_style(style), m_fontCache(fonts) {}
RVLayoutEngine::~RVLayoutEngine() = default;

RVFontCache::RVFontCache() = default;
RVFontCache::~RVFontCache() = default;

std::shared_ptr<RVLayoutEngine::FontEntry> RVFontCache::entry(const QFont& font)
{
    auto it = m_entries.constFind(font);
    if (it == m_entries.cend()) {
        // A long list of fonts starts over.
        if (m_entries.size() >= 256)
            m_entries.clear();
        it = m_entries.insert(font, std::make_shared<RVLayoutEngine::FontEntry>(font));
    }
    return *it;
}

std::shared_ptr<RVLayoutEngine::FontEntry> RVFontCache::entry(const RVTextStyle& style)
{
    // A view lays out with a handful of styles, again at each change of its text.
    constexpr std::size_t kRecent = 8;
    for (auto it = m_recentStyles.rbegin(); it != m_recentStyles.rend(); ++it)
        if (it->style == style)
            return it->entry;
    if (m_recentStyles.size() >= kRecent)
        m_recentStyles.erase(m_recentStyles.begin());
    m_recentStyles.push_back({style, entry(style.font())});
    return m_recentStyles.back().entry;
}

RVLayoutEngine::FontEntry& RVLayoutEngine::fontOf(int styleNo)
{
    if (styleNo >= int(m_fonts.size()))
        m_fonts.resize(std::size_t(styleNo) + 1);
    auto& f = m_fonts[std::size_t(styleNo)];
    if (!f) {
        const RVTextStyle& style = m_style.textStyle(styleNo);
        f = m_fontCache ? m_fontCache->entry(style) : std::make_shared<FontEntry>(style.font());
    }
    return *f;
}

const RVLayoutEngine::TextBreaks& RVLayoutEngine::breakText(const TCustomRVItemInfo& item, FontEntry& font,
                                                             std::shared_ptr<const TextBreaks>& hold)
{
    const QString& text = item.text;
    const bool cached = text.size() <= kCachedRunLength;
    if (cached) {
        const auto it = font.widths.runs.find(QStringView(text));
        if (it != font.widths.runs.end()) {
            hold = it->second;
            return *hold;
        }
    }
    // The text as drawn: control characters as blanks.
    QString shown = text;
    bool simple = true;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c < 32)
            shown[i] = u' ';
        else if (c >= 0x0370)
            simple = false;
    }
    const int n = int(shown.size());
    std::vector<int>& pos = m_breaks.pos;
    pos.clear();
    pos.push_back(0);
    if (simple) {
        // Latin text: a line may end after blanks, and after a hyphen between letters.
        const QChar* t = shown.constData();
        for (int i = 1; i < n; ++i) {
            const QChar prev = t[i - 1], cur = t[i];
            if ((prev == u' ' && cur != u' ')
                || (prev == u'-' && i >= 2 && t[i - 2].isLetterOrNumber() && cur.isLetterOrNumber()))
                pos.push_back(i);
        }
    } else {
        QTextBoundaryFinder bf(QTextBoundaryFinder::Line, shown);
        for (qsizetype p = bf.toNextBoundary(); p > 0; p = bf.toNextBoundary())
            if (p <= n && p > pos.back())
                pos.push_back(int(p));
    }
    if (pos.back() != n)
        pos.push_back(n);
    m_breaks.xEnd.resize(pos.size());
    m_breaks.xInk.resize(pos.size());
    m_breaks.xEnd[0] = m_breaks.xInk[0] = 0;
    const QStringView view(shown);
    for (std::size_t i = 1; i < pos.size(); ++i) {
        const int a = pos[i - 1], b = pos[i];
        int e = b;
        while (e > a && isBlank(view[e - 1]))
            --e;
        const qreal x0 = m_breaks.xEnd[i - 1];
        const qreal ink = font.width(view.mid(a, e - a));
        m_breaks.xInk[i] = x0 + ink;
        m_breaks.xEnd[i] = e == b ? x0 + ink : x0 + font.width(view.mid(a, b - a));
    }
    if (cached) {
        widthCaches().makeRoom();
        // A key of its own: a text that is a piece of a larger block (a read document's) would
        // keep the whole block for as long as the cache keeps the run.
        font.widths.runs.emplace(QStringView(text).toString(), std::make_shared<const TextBreaks>(m_breaks));
    }
    return m_breaks;
}

int RVLayoutEngine::numberMarkers(const TCustomRVData& data, int from)
{
    std::vector<std::vector<int>> counters(std::size_t(m_style.listStyleCount()));
    // Lists a paragraph of something else came between since their last marker.
    std::vector<char> interrupted(counters.size(), 0);
    int first = -1;
    for (int i = from; i < data.itemCount(); ++i) {
        TCustomRVItemInfo* item = data.item(i);
        auto* m = item->styleNo == rvkind::ListMarker ? dynamic_cast<TRVMarkerItemInfo*>(item) : nullptr;
        // (Without lists nothing is interrupted.)
        if (!interrupted.empty() && (i == 0 || item->startsParagraph() || item->isFullWidth() || data.item(i - 1)->isFullWidth()))
            for (std::size_t l = 0; l < interrupted.size(); ++l)
                if (!m || int(l) != m->listNo)
                    interrupted[l] = 1;
        if (!m)
            continue;
        if (first < 0)
            first = i;
        m->markerText.clear();
        m->counter = 0;
        if (m->listNo < 0 || m->listNo >= m_style.listStyleCount())
            continue;
        const RVListStyle& ls = m_style.listStyles[std::size_t(m->listNo)];
        if (ls.levels.empty())
            continue;
        const int level = std::clamp(m->level, 0, int(ls.levels.size()) - 1);
        auto& c = counters[std::size_t(m->listNo)];
        c.resize(ls.levels.size(), 0);
        // A level that does not number continuously starts again after an interruption.
        if (interrupted[std::size_t(m->listNo)] && !ls.levels[std::size_t(level)].continuous)
            std::fill(c.begin(), c.end(), 0);
        interrupted[std::size_t(m->listNo)] = 0;
        c[std::size_t(level)] = m->useStart ? m->startFrom : c[std::size_t(level)] + 1;
        for (std::size_t l = std::size_t(level) + 1; l < c.size(); ++l)
            if (ls.levels[l].levelReset)
                c[l] = 0;
        for (int l = 0; l < level; ++l)
            if (c[std::size_t(l)] == 0)
                c[std::size_t(l)] = 1;
        m->counter = c[std::size_t(level)];
        m->markerText = markerTextFor(ls, level, c);
    }
    return first;
}

std::unique_ptr<RVDocLayout> RVLayoutEngine::layout(const TCustomRVData& data, int width, int depth)
{
    auto doc = std::make_unique<RVDocLayout>();
    doc->data = &data;
    doc->width = std::max(1, width);
    doc->itemLine.assign(std::size_t(data.itemCount()), -1);
    doc->firstMarker = numberMarkers(data);
    int y = 0;
    layoutItems(*doc, data, 0, y, depth);
    doc->height = y;
    // The layout is kept while the document shows: no room left over from growing.
    doc->boxes.shrink_to_fit();
    doc->lines.shrink_to_fit();
    doc->blocks.shrink_to_fit();
    return doc;
}

void RVLayoutEngine::layoutItems(RVDocLayout& doc, const TCustomRVData& data, int from, int& y, int depth)
{
    const int n = data.itemCount();
    int i = from;
    while (i < n) {
        doc.blocks.push_back({i, int(doc.lines.size()), int(doc.boxes.size()), int(doc.tables.size()),
                              int(doc.paras.size()), y});
        const TCustomRVItemInfo* it = data.item(i);
        if (it->isFullWidth()) {
            if (it->styleNo == rvkind::Table) {
                const RVParaStyle& ps = m_style.paraStyle(it->paraNo);
                const int left = ps.leftIndent, right = std::max(left + 1, doc.width - ps.rightIndent);
                layoutTable(doc, data, i, left, right, y, depth);
            } else {
                layoutBreak(doc, *it, i, y);
            }
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n) {
            const TCustomRVItemInfo* nx = data.item(j);
            if (nx->isFullWidth() || nx->startsParagraph())
                break;
            ++j;
        }
        layoutParagraph(doc, data, i, j, y);
        i = j;
    }
}

namespace {

// Whether item `i` (after the first) starts a block: a rule or a table, the item after one, or
// the start of a paragraph.
bool startsBlock(const TCustomRVData& data, int i)
{
    const TCustomRVItemInfo* it = data.item(i);
    return it->isFullWidth() || it->startsParagraph() || data.item(i - 1)->isFullWidth();
}

} // namespace

bool RVLayoutEngine::layoutFrom(RVDocLayout& doc, const TCustomRVData& data, int itemNo, int* firstLine)
{
    if (doc.data != &data)
        return false;
    const int n = data.itemCount();
    // The block holding the item before the change: a paragraph that went on into the
    // changed items is laid out again whole. Blocks above it are kept as they are.
    const int before = std::min(itemNo, n) - 1;
    std::size_t keep = 0;
    RVBlockStart start;
    bool started = false;
    if (before >= 0 && itemNo < n && startsBlock(data, itemNo)) {
        // The changed items start a block where one started before (or the items were added
        // after the last): the block before them ended there and is kept too.
        if (itemNo == int(doc.itemLine.size())) {
            start = {itemNo, int(doc.lines.size()), int(doc.boxes.size()), int(doc.tables.size()), int(doc.paras.size()), doc.height};
            keep = doc.blocks.size();
            started = true;
        } else {
            const auto at = std::lower_bound(doc.blocks.begin(), doc.blocks.end(), itemNo,
                                             [](const RVBlockStart& b, int item) { return b.item < item; });
            if (at != doc.blocks.end() && at->item == itemNo) {
                start = *at;
                keep = std::size_t(at - doc.blocks.begin());
                started = true;
            }
        }
    }
    if (!started && before >= 0) {
        const auto at = std::upper_bound(doc.blocks.begin(), doc.blocks.end(), before,
                                         [](int item, const RVBlockStart& b) { return item < b.item; });
        keep = at == doc.blocks.begin() ? 0 : std::size_t(at - doc.blocks.begin()) - 1;
    }
    if (!started) {
        if (keep < doc.blocks.size())
            start = doc.blocks[keep];
        else
            start.item = 0, keep = 0;
    }
    if (firstLine)
        *firstLine = start.line;
    doc.lines.resize(std::size_t(start.line));
    doc.linesChangedFrom(start.line);
    doc.boxes.resize(std::size_t(start.box));
    doc.tables.resize(std::size_t(start.table));
    doc.paras.resize(std::size_t(start.para));
    doc.blocks.resize(keep);
    doc.itemLine.resize(std::size_t(n), -1);
    std::fill(doc.itemLine.begin() + std::min(start.item, n), doc.itemLine.end(), -1);
    // Markers are numbered again from the first one that may have changed: without one
    // above the kept lines, the counting starts where they end.
    if (doc.firstMarker >= 0 && doc.firstMarker < start.item)
        doc.firstMarker = numberMarkers(data);
    else
        doc.firstMarker = numberMarkers(data, start.item);
    int y = start.y;
    layoutItems(doc, data, start.item, y, 0);
    doc.height = y;
    return true;
}

bool RVLayoutEngine::relayoutParagraph(RVDocLayout& doc, const TCustomRVData& data, int itemNo)
{
    const int n = data.itemCount();
    if (itemNo < 0 || itemNo >= n || int(doc.itemLine.size()) != n || doc.data != &data
        || data.item(itemNo)->isFullWidth())
        return false;
    int from = itemNo;
    while (from > 0 && !data.item(from)->startsParagraph() && !data.item(from - 1)->isFullWidth())
        --from;
    int to = itemNo + 1;
    while (to < n && !data.item(to)->isFullWidth() && !data.item(to)->startsParagraph())
        ++to;
    const int firstLine = doc.itemLine[std::size_t(from)];
    const int endLine = to < n ? doc.itemLine[std::size_t(to)] : int(doc.lines.size());
    if (firstLine < 0 || endLine <= firstLine || endLine > int(doc.lines.size()))
        return false;
    const RVParaStyle& ps = m_style.paraStyle(data.item(from)->paraNo);
    const RVLine& lastOld = doc.lines[std::size_t(endLine - 1)];
    const int oldTop = doc.lines[std::size_t(firstLine)].top - ps.spaceBefore;
    const int oldEnd = lastOld.top + lastOld.height + ps.spaceAfter;
    const int oldFirstBox = doc.lines[std::size_t(firstLine)].firstBox;
    const int oldEndBox = lastOld.firstBox + lastOld.boxCount;

    RVDocLayout part;
    part.data = &data;
    part.width = doc.width;
    part.itemLine.assign(std::size_t(n), -1);
    int y = oldTop;
    layoutParagraph(part, data, from, to, y);
    const int dy = y - oldEnd;
    const int dLines = int(part.lines.size()) - (endLine - firstLine);
    const int dBoxes = int(part.boxes.size()) - (oldEndBox - oldFirstBox);

    for (RVLine& l : part.lines)
        l.firstBox += oldFirstBox;
    for (std::size_t i = std::size_t(endLine); i < doc.lines.size(); ++i) {
        RVLine& l = doc.lines[i];
        l.top += dy;
        l.baseline += dy;
        l.firstBox += dBoxes;
    }
    doc.linesChangedFrom(firstLine);
    doc.boxes.erase(doc.boxes.begin() + oldFirstBox, doc.boxes.begin() + oldEndBox);
    doc.boxes.insert(doc.boxes.begin() + oldFirstBox, part.boxes.begin(), part.boxes.end());
    doc.lines.erase(doc.lines.begin() + firstLine, doc.lines.begin() + endLine);
    doc.lines.insert(doc.lines.begin() + firstLine, part.lines.begin(), part.lines.end());
    for (int k = 0; k < n; ++k) {
        int& il = doc.itemLine[std::size_t(k)];
        if (k >= from && k < to)
            il = part.itemLine[std::size_t(k)] < 0 ? -1 : part.itemLine[std::size_t(k)] + firstLine;
        else if (k >= to && il >= 0)
            il += dLines;
    }
    // Background blocks: the paragraph's own is replaced, the ones below move.
    std::vector<RVParaBlock> paras;
    paras.reserve(doc.paras.size() + 1);
    bool placed = false;
    for (const RVParaBlock& b : doc.paras) {
        if (b.top >= oldTop && b.top < oldEnd && b.bottom <= oldEnd)
            continue;
        if (b.top >= oldEnd && !placed) {
            paras.insert(paras.end(), part.paras.begin(), part.paras.end());
            placed = true;
        }
        RVParaBlock m = b;
        if (b.top >= oldEnd) {
            m.top += dy;
            m.bottom += dy;
        }
        paras.push_back(m);
    }
    if (!placed)
        paras.insert(paras.end(), part.paras.begin(), part.paras.end());
    const int dParas = int(paras.size()) - int(doc.paras.size());
    doc.paras = std::move(paras);
    doc.height += dy;
    for (RVBlockStart& b : doc.blocks)
        if (b.item >= to) {
            b.line += dLines;
            b.box += dBoxes;
            b.para += dParas;
            b.y += dy;
        }
    return true;
}

namespace {

// A line of its own holding the one box of a rule or a table, `height` tall at `y`.
RVBox& addFullWidthLine(RVDocLayout& doc, const TCustomRVItemInfo& item, int itemNo, int x, int width, int height, int& y)
{
    RVLine line;
    line.top = y;
    line.height = height;
    line.baseline = y + height;
    line.firstBox = int(doc.boxes.size());
    line.boxCount = 1;
    line.paraNo = item.paraNo;
    line.paraStart = true;
    line.firstItem = itemNo;
    line.pageBreakBefore = item.pageBreakBefore;
    RVBox b;
    b.itemNo = itemNo;
    b.x = x;
    b.width = b.inkWidth = width;
    b.ascent = height;
    doc.boxes.push_back(b);
    doc.itemLine[std::size_t(itemNo)] = int(doc.lines.size());
    doc.lines.push_back(line);
    y += height;
    return doc.boxes.back();
}

} // namespace

// A horizontal rule: a line of its own between the paragraph's indents.
void RVLayoutEngine::layoutBreak(RVDocLayout& doc, const TCustomRVItemInfo& item, int itemNo, int& y)
{
    const RVParaStyle& ps = m_style.paraStyle(item.paraNo);
    const int left = ps.leftIndent, right = std::max(left + 1, doc.width - ps.rightIndent);
    const auto& br = static_cast<const TRVBreakItemInfo&>(item);
    addFullWidthLine(doc, item, itemNo, left, right - left, std::max(1, br.width) + 2 * BreakPadding, y);
}

namespace {

// Room for the boxes of a line, kept for the thread rather than for an engine: a view makes an
// engine for each layout, and the layout of an appended step fills only a few paragraphs.
std::vector<RVBox>& lineBoxes()
{
    thread_local std::vector<RVBox> boxes;
    return boxes;
}

} // namespace

// The paragraph being laid out and the line being filled.
struct RVLayoutEngine::LineState {
    RVDocLayout& doc;
    const TCustomRVData& data;
    const RVParaStyle& ps;
    int paraNo = 0;
    int from = 0;             // the paragraph's first item
    int left = 0, right = 0;  // of the lines after the first
    int markerTextStart = -1; // where the text after a list marker starts
    bool wrap = true;
    int& y;
    std::vector<RVBox> line;
    int x = 0;
    bool firstLine = true;
    int lineFirstItem = 0;
    bool hardEnd = false;     // the line being finished ends its paragraph or a forced line
};

void RVLayoutEngine::layoutParagraph(RVDocLayout& doc, const TCustomRVData& data, int from, int to, int& y)
{
    const TCustomRVItemInfo& first = *data.item(from);
    const RVParaStyle& ps = m_style.paraStyle(first.paraNo);
    // The boxes of a line are gathered in a buffer of the thread, taken for the paragraph (and
    // given back after it) so that its room serves every paragraph laid out.
    LineState s{doc, data, ps, first.paraNo, from, ps.leftIndent, 0, -1, !ps.noWrap, y, std::move(lineBoxes()), 0, true, from};
    s.line.clear();
    s.line.reserve(32);
    s.right = std::max(s.left + 1, doc.width - ps.rightIndent);
    int firstLeft = s.left + ps.firstIndent;
    if (first.styleNo == rvkind::ListMarker) {
        const auto& m = static_cast<const TRVMarkerItemInfo&>(first);
        if (const RVListLevel* lv = listLevel(m_style, m.listNo, m.level)) {
            firstLeft = s.left + lv->markerIndent;
            s.markerTextStart = s.left + lv->leftIndent + lv->firstIndent;
            s.left += lv->leftIndent;
        }
    }
    s.right = std::max(s.right, s.left + 1);
    s.x = std::max(0, firstLeft);

    RVParaBlock block;
    block.paraNo = s.paraNo;
    block.left = ps.leftIndent;
    block.right = doc.width - ps.rightIndent;
    y += ps.spaceBefore;
    block.top = y;

    for (int k = from; k < to; ++k) {
        const TCustomRVItemInfo* it = data.item(k);
        if (k > from && it->lineBreakInPara) {
            s.hardEnd = true;
            startLine(s, k);
        }
        if (s.line.empty())
            s.lineFirstItem = k;
        if (it->isText())
            placeText(s, k, *it);
        else if (it->isRect())
            placeBox(s, k, static_cast<const TRVRectItemInfo&>(*it));
    }
    s.hardEnd = true;
    finishLine(s);
    // A buffer grown by an uncommonly long line is let go.
    if (s.line.capacity() <= 1024)
        lineBoxes() = std::move(s.line);
    block.bottom = y;
    y += ps.spaceAfter;
    if (ps.backColor != clNone || ps.borderStyle != RVBorderStyle::None)
        doc.paras.push_back(block);
}

// Ends the current line and starts the next one at the left indent with item `itemNo`.
void RVLayoutEngine::startLine(LineState& s, int itemNo)
{
    finishLine(s);
    s.x = s.left;
    s.lineFirstItem = itemNo;
}

// Puts the boxes gathered for the line on a line of the layout: its height from the tallest
// box and the line spacing, the boxes moved for the alignment.
void RVLayoutEngine::finishLine(LineState& s)
{
    const RVParaStyle& ps = s.ps;
    RVDocLayout& doc = s.doc;
    std::vector<RVBox>& line = s.line;
    int asc = 0, desc = 0;
    if (line.empty()) {
        const FontEntry& f = fontOf(0);
        asc = ceilPx(f.ascent);
        desc = ceilPx(f.descent);
    }
    for (const RVBox& b : line) {
        asc = std::max(asc, b.ascent);
        desc = std::max(desc, b.descent);
    }
    int height = asc + desc;
    if (ps.lineSpacingType == RVLineSpacingType::Percent) {
        if (ps.lineSpacing > 0 && ps.lineSpacing != 100)
            height = std::max(1, int(std::lround(double(height) * std::min(ps.lineSpacing, 1000) / 100.0)));
    } else {
        height += std::clamp(ps.lineSpacing, 0, 1000);
    }
    if (!line.empty() && ps.alignment == RVAlignment::Justify && !s.hardEnd)
        justifyLine(s);
    s.hardEnd = false;
    if (!line.empty() && ps.alignment != RVAlignment::Left && ps.alignment != RVAlignment::Justify) {
        const RVBox& last = line.back();
        const int contentRight = last.x + last.inkWidth;
        int shift = s.right - contentRight;
        if (ps.alignment == RVAlignment::Center)
            shift /= 2;
        if (shift > 0)
            for (RVBox& b : line)
                b.x += shift;
    }
    RVLine l;
    l.top = s.y;
    l.height = height;
    l.baseline = s.y + asc;
    l.firstBox = int(doc.boxes.size());
    l.boxCount = int(line.size());
    l.paraNo = s.paraNo;
    l.paraStart = s.firstLine;
    l.firstItem = line.empty() ? s.lineFirstItem : line.front().itemNo;
    if (!line.empty()) {
        const RVBox& fb = line.front();
        l.pageBreakBefore = fb.from == 0 && s.data.item(fb.itemNo)->pageBreakBefore;
    } else {
        l.pageBreakBefore = s.data.item(s.lineFirstItem)->pageBreakBefore;
    }
    const int lineNo = int(doc.lines.size());
    for (const RVBox& b : line) {
        int& il = doc.itemLine[std::size_t(b.itemNo)];
        if (il < 0)
            il = lineNo;
    }
    if (line.empty() && doc.itemLine[std::size_t(s.lineFirstItem)] < 0)
        doc.itemLine[std::size_t(s.lineFirstItem)] = lineNo;
    doc.boxes.insert(doc.boxes.end(), line.begin(), line.end());
    doc.lines.push_back(l);
    s.y += height;
    line.clear();
    s.firstLine = false;
}

namespace {

bool isSpaceUnit(QChar c)
{
    return c == u' ' || c.unicode() < 32;
}

} // namespace

// Spreads the room left on a wrapped line over its blanks (those ending the line excepted).
void RVLayoutEngine::justifyLine(LineState& s)
{
    std::vector<RVBox>& line = s.line;
    int lastText = -1;
    for (int i = int(line.size()) - 1; i >= 0 && lastText < 0; --i)
        if (line[std::size_t(i)].lineIndex >= 0)
            lastText = i;
    if (lastText < 0)
        return;
    auto blanks = [&](int i) {
        const RVBox& b = line[std::size_t(i)];
        if (b.lineIndex < 0)
            return 0;
        const QString& t = s.data.item(b.itemNo)->text;
        int end = std::min<int>(b.from + b.length, int(t.size()));
        if (i >= lastText)
            while (end > b.from && isSpaceUnit(t.at(end - 1)))
                --end;
        int n = 0;
        for (int k = b.from; k < end; ++k)
            if (isSpaceUnit(t.at(k)))
                ++n;
        return n;
    };
    int total = 0;
    for (int i = 0; i < int(line.size()); ++i)
        total += blanks(i);
    const RVBox& last = line.back();
    const int extra = s.right - (last.x + last.inkWidth);
    if (total == 0 || extra <= 0)
        return;
    const qreal per = qreal(extra) / total;
    qreal acc = 0;
    for (int i = 0; i < int(line.size()); ++i) {
        RVBox& b = line[std::size_t(i)];
        const int before = int(std::lround(acc));
        b.x += before;
        const int n = blanks(i);
        if (n == 0)
            continue;
        acc += n * per;
        const int grow = int(std::lround(acc)) - before;
        b.wordSpacing = per;
        b.width += grow;
        b.inkWidth += grow;
    }
}

bool RVLayoutEngine::carryWordStart(LineState& s, int itemNo)
{
    std::vector<RVBox>& line = s.line;
    // The boxes at the line's end that hold no break, back to the text with a blank: text
    // boxes, and the items that stand in a line as a character does (a symbol, a picture, a
    // control), which the text after them follows without a break ("A = l·w" and its ".").
    const auto inlineItem = [&s](const RVBox& b) {
        const int kind = s.data.item(b.itemNo)->styleNo;
        return b.table < 0 && kind != rvkind::Tab && kind != rvkind::ListMarker && kind != rvkind::Break;
    };
    const int last = int(line.size()) - 1;
    int k = last;
    int cut = -1;      // a blank inside box k: the carried text starts at `cut`
    int whole = -1;    // box k ends with a blank: the boxes after it are carried
    for (; k >= 0; --k) {
        const RVBox& b = line[std::size_t(k)];
        if (b.lineIndex < 0) {
            if (!inlineItem(b))
                return false;
            continue;
        }
        if (b.length <= 0)
            return false;
        const QString& t = s.data.item(b.itemNo)->text;
        const int end = std::min<int>(b.from + b.length, int(t.size()));
        if (end <= b.from)
            return false;
        if (isSpaceUnit(t.at(end - 1))) {
            if (k == last)
                return false;
            whole = k + 1;
            break;
        }
        for (int c = end - 1; c > b.from; --c)
            if (isSpaceUnit(t.at(c - 1))) {
                cut = c;
                break;
            }
        if (cut >= 0)
            break;
    }
    if (k < 0 || (k == 0 && cut < 0 && whole < 0))
        return false;
    const int carryFrom = whole >= 0 ? whole : k + (cut >= 0 ? 1 : 0);
    std::vector<RVBox> moved(line.begin() + carryFrom, line.end());
    line.erase(line.begin() + carryFrom, line.end());
    if (cut >= 0) {
        RVBox& head = line.back();
        const TCustomRVItemInfo& it = *s.data.item(head.itemNo);
        FontEntry& font = fontOf(it.styleNo);
        const QStringView t(it.text);
        const int end = head.from + head.length;
        RVBox tail = head;
        tail.from = cut;
        tail.length = end - cut;
        tail.width = tail.inkWidth = ceilPx(font.width(t.mid(cut, end - cut)));
        head.length = cut - head.from;
        int ink = cut;
        while (ink > head.from && isSpaceUnit(t[ink - 1]))
            --ink;
        head.width = ceilPx(font.width(t.mid(head.from, head.length)));
        head.inkWidth = ceilPx(font.width(t.mid(head.from, ink - head.from)));
        moved.insert(moved.begin(), tail);
    }
    startLine(s, moved.front().itemNo);
    for (RVBox& b : moved) {
        b.x = s.x;
        s.x += b.width;
        s.line.push_back(b);
    }
    (void)itemNo;
    return true;
}

// A text run: as many words as fit on each line; a word wider than a whole line is cut
// between characters.
void RVLayoutEngine::placeText(LineState& s, int itemNo, const TCustomRVItemInfo& item)
{
    FontEntry& font = fontOf(item.styleNo);
    std::shared_ptr<const TextBreaks> hold;
    const TextBreaks& runBreaks = breakText(item, font, hold);
    // Control characters are measured as the blanks they are drawn as.
    const QString& text = item.text;
    const std::vector<int>& breaks = runBreaks.pos;
    const std::vector<qreal>& xEnd = runBreaks.xEnd;
    const std::vector<qreal>& xInk = runBreaks.xInk;
    const int n = int(text.size());
    const RVTextStyle& ts = m_style.textStyle(item.styleNo);
    const int asc = ceilPx(font.ascent), desc = ceilPx(font.descent);
    const int shift = ts.vShift ? int(std::lround(ts.vShift * (font.ascent + font.descent) / 100.0)) : 0;
    RVBox b;
    b.itemNo = itemNo;
    b.ascent = asc + shift;
    b.descent = desc - shift;
    b.shift = shift;
    b.lineIndex = 0;
    if (n == 0) {
        b.x = s.x;
        s.line.push_back(b);
        return;
    }
    int pos = 0;
    qreal x0 = 0;        // x of `pos` from the run's start
    std::size_t bi = 0;  // index of the last break at or before `pos`
    while (pos < n) {
        const int avail = s.wrap ? s.right - s.x : kUnbounded;
        // The furthest break whose text (without trailing blanks) fits.
        std::size_t lo = bi + 1, hi = breaks.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (xInk[mid] - x0 <= avail + 0.01)
                lo = mid + 1;
            else
                hi = mid;
        }
        const std::size_t j = lo - 1;
        int end;
        qreal xe, xi;
        if (j > bi && breaks[j] > pos) {
            end = breaks[j];
            xe = xEnd[j];
            xi = xInk[j];
        } else if (!s.line.empty()) {
            // Not even a word fits the rest of the line: the run goes on on a new one, with the
            // start of its word when the runs before it end inside that word.
            if (pos > 0 || isSpaceUnit(text.at(0)) || !carryWordStart(s, itemNo))
                startLine(s, itemNo);
            continue;
        } else {
            // A word wider than the line: as many characters as fit, at least one.
            const int wordEnd = bi + 1 < breaks.size() ? breaks[bi + 1] : n;
            end = pos;
            qreal w = 0;
            while (end < wordEnd) {
                int next = end + 1;
                if (next < wordEnd && QChar::isHighSurrogate(text.at(end).unicode())
                    && QChar::isLowSurrogate(text.at(next).unicode()))
                    ++next;
                const qreal cw = font.charsWidth(text, end, next);
                if (end > pos && w + cw > avail)
                    break;
                w += cw;
                end = next;
            }
            xe = xi = x0 + w;
            if (end == wordEnd && bi + 1 < breaks.size()) {
                xe = xEnd[bi + 1];
                xi = xInk[bi + 1];
            }
        }
        b.x = s.x;
        b.from = pos;
        b.length = end - pos;
        b.width = ceilPx(xe - x0);
        b.inkWidth = ceilPx(xi - x0);
        s.line.push_back(b);
        s.x += b.width;
        pos = end;
        x0 = xe;
        while (bi + 1 < breaks.size() && breaks[bi + 1] <= pos)
            ++bi;
        if (pos >= n)
            break;
        startLine(s, itemNo);
    }
}

// A box item: tabs reach the next tab stop; a list marker fills the space up to the text.
void RVLayoutEngine::placeBox(LineState& s, int itemNo, const TRVRectItemInfo& ri)
{
    QSize cs = ri.contentSize(m_style, s.doc.width);
    const int sp = std::clamp(ri.spacing, 0, 1000);
    if (ri.styleNo == rvkind::Tab) {
        // Blank space up to the next tab stop.
        int stop = -1;
        for (const RVTabStop& t : s.ps.tabs)
            if (t.position > s.x)
                stop = stop < 0 ? t.position : std::min(stop, t.position);
        if (stop < 0)
            stop = (s.x / DefaultTabWidth + 1) * DefaultTabWidth;
        if (s.wrap && stop > s.right && !s.line.empty()) {
            startLine(s, itemNo);
            stop = s.x + cs.width();
        }
        cs.setWidth(std::max(1, stop - s.x - 2 * sp));
    } else if (ri.styleNo == rvkind::ListMarker && itemNo == s.from && s.markerTextStart >= 0) {
        cs.setWidth(std::max(cs.width(), s.markerTextStart - s.x - 2 * sp));
    }
    cs = cs.expandedTo(QSize(0, 0));
    cs = cs.boundedTo(QSize(kUnbounded, kUnbounded));
    if (PaperLayoutScope::active() && ri.styleNo != rvkind::Tab && ri.styleNo != rvkind::ListMarker && !ri.asControl()) {
        // (Controls fit themselves, keeping their baseline.)
        const int room = std::max(1, s.right - s.left - 2 * sp);
        if (cs.width() > room)
            cs = QSize(room, std::max(1, int(qint64(cs.height()) * room / std::max(1, cs.width()))));
    }
    const int w = cs.width() + 2 * sp;
    const int h = cs.height();
    const int shiftPx = ri.vShiftAbs ? ri.vShift : int(qint64(h) * ri.vShift / 100);
    RVBox b;
    b.itemNo = itemNo;
    b.width = b.inkWidth = w;
    b.contentWidth = cs.width();
    b.contentHeight = h;
    b.spacing = sp;
    b.shift = shiftPx;
    if (ri.vAlign == rvvaMiddle) {
        b.ascent = h / 2 + shiftPx + sp;
        b.descent = h - h / 2 - shiftPx + sp;
    } else {
        const int d = std::clamp(ri.contentDescent(m_style), -kUnbounded, kUnbounded);
        b.ascent = h - d + shiftPx + sp;
        b.descent = d - shiftPx + sp;
    }
    if (s.wrap && !s.line.empty() && s.x + w > s.right)
        startLine(s, itemNo);
    b.x = s.x;
    s.line.push_back(b);
    s.x += w;
}

// ---- tables ----

namespace {

// A table's borders and spacings: as given, or with negative ones read as 0.
struct TableSpacing {
    int cellBorder = 0, padding = 0, cellH = 0, cellV = 0, border = 0, borderH = 0, borderV = 0;

    static TableSpacing asGiven(const TRVTableItemInfo& t)
    {
        return {t.cellBorderWidth, t.cellPadding, t.cellHSpacing, t.cellVSpacing,
                t.borderWidth, t.borderHSpacing, t.borderVSpacing};
    }
    static TableSpacing nonNegative(const TRVTableItemInfo& t)
    {
        const TableSpacing g = asGiven(t);
        return {std::max(0, g.cellBorder), std::max(0, g.padding), std::max(0, g.cellH), std::max(0, g.cellV),
                std::max(0, g.border), std::max(0, g.borderH), std::max(0, g.borderV)};
    }
    // What a cell's border and padding add to its content, across and down.
    int cellExtra() const { return 2 * padding + 2 * cellBorder; }
    // The width of a table of `cols` columns beside its columns.
    int chrome(int cols) const { return 2 * border + 2 * borderH + (cols - 1) * cellH; }
};

struct ColumnNeeds {
    std::vector<int> min, max;  // max is at least min
    std::vector<bool> fixed;    // a cell of the column alone gives it a width
};

void spreadNeed(std::vector<int>& v, int from, int span, int need, int gap)
{
    int have = gap * (span - 1);
    for (int i = from; i < from + span; ++i)
        have += v[std::size_t(i)];
    if (need <= have)
        return;
    const int extra = need - have;
    for (int i = 0; i < span; ++i)
        v[std::size_t(from + i)] += extra / span + (i < extra % span ? 1 : 0);
}

// The narrowest and the wanted width of each column of a table laid out at `depth`: the cells
// of one column first, then a cell spanning columns adds what they lack for it.
ColumnNeeds measureColumns(RVLayoutEngine& engine, const TRVTableItemInfo& t, const TableSpacing& sp, int depth)
{
    const int C = t.colCount();
    const int extra = sp.cellExtra();
    ColumnNeeds need;
    need.min.assign(std::size_t(C), 0);
    need.max.assign(std::size_t(C), 0);
    need.fixed.assign(std::size_t(C), false);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < C; ++c) {
                const TRVTableCellData* cd = t.cell(r, c);
                if (!cd || (pass == 0) != (cd->colSpan == 1))
                    continue;
                int mn = 0, mx = 0;
                engine.measure(*cd, depth + 1, mn, mx);
                mn += extra;
                if (cd->bestWidth > 0) {
                    mx = std::max(mn, cd->bestWidth + 2 * sp.cellBorder);
                    if (cd->colSpan == 1)
                        need.fixed[std::size_t(c)] = true;
                } else {
                    mx += extra;
                }
                spreadNeed(need.min, c, cd->colSpan, mn, sp.cellH);
                spreadNeed(need.max, c, cd->colSpan, mx, sp.cellH);
            }
    for (int c = 0; c < C; ++c)
        need.max[std::size_t(c)] = std::max(need.max[std::size_t(c)], need.min[std::size_t(c)]);
    return need;
}

// The widths of the columns: the table's own width when it has one, else the room there is
// up to what the columns want. Below the wanted widths each column gets its narrowest width
// and a share of the rest in proportion to what it wants more; beyond them the columns
// without a width of their own share the rest.
std::vector<int> fitColumnWidths(const ColumnNeeds& need, int bestWidth, int chrome, int avail)
{
    const int C = int(need.min.size());
    qint64 sumMin = 0, sumMax = 0;
    for (int c = 0; c < C; ++c) {
        sumMin += need.min[std::size_t(c)];
        sumMax += need.max[std::size_t(c)];
    }
    std::vector<int> w(static_cast<std::size_t>(C), 0);
    const qint64 target = bestWidth > 0 ? std::max<qint64>(bestWidth - chrome, sumMin) : std::min<qint64>(avail, sumMax);
    if (target <= sumMin) {
        for (int c = 0; c < C; ++c)
            w[std::size_t(c)] = need.min[std::size_t(c)];
    } else if (target <= sumMax) {
        const qint64 range = sumMax - sumMin;
        qint64 used = 0;
        for (int c = 0; c < C; ++c) {
            const qint64 d = need.max[std::size_t(c)] - need.min[std::size_t(c)];
            w[std::size_t(c)] = int(need.min[std::size_t(c)] + (range > 0 ? d * (target - sumMin) / range : 0));
            used += w[std::size_t(c)];
        }
        if (C > 0)
            w[std::size_t(C - 1)] += int(target - used);
    } else {
        int flexible = 0;
        for (int c = 0; c < C; ++c)
            flexible += need.fixed[std::size_t(c)] ? 0 : 1;
        const qint64 extraW = target - sumMax;
        qint64 used = 0;
        for (int c = 0; c < C; ++c) {
            w[std::size_t(c)] = need.max[std::size_t(c)];
            if (flexible == 0 || !need.fixed[std::size_t(c)]) {
                const qint64 share = extraW / (flexible ? flexible : C);
                w[std::size_t(c)] += int(share);
                used += share;
            }
        }
        for (int c = C - 1; c >= 0 && used < extraW; --c)
            if (flexible == 0 || !need.fixed[std::size_t(c)]) {
                w[std::size_t(c)] += int(extraW - used);
                used = extraW;
            }
    }
    return w;
}

// The columns side by side inside the table's border: their left edges and the table's width.
void placeColumns(RVTableLayout& tl, std::vector<int> widths, const TableSpacing& sp)
{
    tl.colWidth = std::move(widths);
    tl.colLeft.resize(tl.colWidth.size());
    int cx = sp.border + sp.borderH;
    for (std::size_t c = 0; c < tl.colWidth.size(); ++c) {
        tl.colLeft[c] = cx;
        cx += tl.colWidth[c] + sp.cellH;
    }
    tl.width = cx - sp.cellH + sp.borderH + sp.border;
}

int contentHeight(const RVCellLayout& cell)
{
    return cell.content ? cell.content->height : 0;
}

// Lays out every cell at the width of its columns; a row takes the tallest cell of that row alone.
void layoutCells(RVLayoutEngine& engine, RVTableLayout& tl, const TRVTableItemInfo& t, const TableSpacing& sp,
                 int depth)
{
    const int R = t.rowCount(), C = t.colCount();
    const int extra = sp.cellExtra();
    tl.rowHeight.assign(std::size_t(R), 0);
    // At most a cell for each row and column: made room for at once, not moved as the list grows.
    tl.cells.reserve(std::size_t(std::max(R, 0)) * std::size_t(std::max(C, 0)));
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const TRVTableCellData* cd = t.cell(r, c);
            if (!cd)
                continue;
            RVCellLayout cl;
            cl.row = r;
            cl.col = c;
            const int lastCol = std::min(C, c + cd->colSpan) - 1;
            const int outerW = tl.colLeft[std::size_t(lastCol)] + tl.colWidth[std::size_t(lastCol)] - tl.colLeft[std::size_t(c)];
            // An empty cell has no layout of its own (a table of many empty cells would make
            // and keep one for each).
            if (cd->itemCount() > 0)
                cl.content = engine.layout(*cd, std::max(1, outerW - extra), depth + 1);
            const int needH = std::max(contentHeight(cl) + extra, cd->bestHeight);
            cl.rect = QRect(tl.colLeft[std::size_t(c)], 0, outerW, needH);
            if (cd->rowSpan == 1)
                tl.rowHeight[std::size_t(r)] = std::max(tl.rowHeight[std::size_t(r)], needH);
            tl.cells.push_back(std::move(cl));
        }
}

// The rows one under another: a cell spanning rows first makes them tall enough for it; then
// their tops and the table's height.
void placeRows(RVTableLayout& tl, const TRVTableItemInfo& t, const TableSpacing& sp)
{
    const int R = t.rowCount();
    for (RVCellLayout& cl : tl.cells) {
        const TRVTableCellData* cd = t.cell(cl.row, cl.col);
        if (cd->rowSpan > 1)
            spreadNeed(tl.rowHeight, cl.row, std::min(cd->rowSpan, R - cl.row), cl.rect.height(), sp.cellV);
    }
    tl.rowTop.resize(std::size_t(R));
    int ry = sp.border + sp.borderV;
    for (int r = 0; r < R; ++r) {
        tl.rowTop[std::size_t(r)] = ry;
        ry += tl.rowHeight[std::size_t(r)] + sp.cellV;
    }
    tl.height = ry - sp.cellV + sp.borderV + sp.border;
}

// Each cell over its rows, its content inside border and padding, aligned up, middle or down.
void alignCells(RVTableLayout& tl, const TRVTableItemInfo& t, const TableSpacing& sp)
{
    const int R = t.rowCount();
    const int extra = sp.cellExtra();
    for (RVCellLayout& cl : tl.cells) {
        const TRVTableCellData* cd = t.cell(cl.row, cl.col);
        const int lastRow = std::min(R, cl.row + cd->rowSpan) - 1;
        const int h = tl.rowTop[std::size_t(lastRow)] + tl.rowHeight[std::size_t(lastRow)] - tl.rowTop[std::size_t(cl.row)];
        cl.rect = QRect(cl.rect.left(), tl.rowTop[std::size_t(cl.row)], cl.rect.width(), h);
        RVCellVAlign va = cd->vAlign == RVCellVAlign::Default ? t.row(cl.row).vAlign : cd->vAlign;
        const int inner = h - extra;
        int off = 0;
        if (va == RVCellVAlign::Middle)
            off = (inner - contentHeight(cl)) / 2;
        else if (va == RVCellVAlign::Bottom)
            off = inner - contentHeight(cl);
        cl.contentLeft = sp.cellBorder + sp.padding;
        cl.contentTop = sp.cellBorder + sp.padding + std::max(0, off);
    }
}

} // namespace

void RVLayoutEngine::measure(const TCustomRVData& data, int depth, int& minWidth, int& maxWidth)
{
    minWidth = 0;
    maxWidth = 0;
    if (data.itemCount() == 0)
        return;
    numberMarkers(data);
    int lineWidth = 0;
    int lineIndent = 0;
    for (int k = 0; k < data.itemCount(); ++k) {
        const TCustomRVItemInfo* it = data.item(k);
        const RVParaStyle& ps = m_style.paraStyle(it->paraNo);
        const int indent = ps.leftIndent + ps.rightIndent;
        if (k == 0 || !it->continuesLine || it->isFullWidth() || data.item(k - 1)->isFullWidth()) {
            maxWidth = std::max(maxWidth, lineWidth + lineIndent);
            lineWidth = it->startsParagraph() ? std::max(0, ps.firstIndent) : 0;
            lineIndent = indent;
        }
        int itemMin = 0, itemMax = 0;
        if (it->isText()) {
            std::shared_ptr<const TextBreaks> hold;
            const TextBreaks& br = breakText(*it, fontOf(it->styleNo), hold);
            qreal widest = 0;
            for (std::size_t b = 1; b < br.pos.size(); ++b)
                widest = std::max(widest, br.xInk[b] - br.xEnd[b - 1]);
            itemMin = ceilPx(widest);
            itemMax = ceilPx(br.xEnd.back());
            if (ps.noWrap)
                itemMin = itemMax;
        } else if (it->styleNo == rvkind::Table) {
            const auto& t = static_cast<const TRVTableItemInfo&>(*it);
            if (depth < MaxTableDepth) {
                const TableSpacing sp = TableSpacing::asGiven(t);
                const ColumnNeeds need = measureColumns(*this, t, sp, depth);
                for (int c = 0; c < t.colCount(); ++c) {
                    itemMin += need.min[std::size_t(c)];
                    itemMax += need.max[std::size_t(c)];
                }
                itemMin += sp.chrome(t.colCount());
                itemMax += sp.chrome(t.colCount());
                if (t.bestWidth > 0)
                    itemMax = std::max(itemMin, t.bestWidth);
            }
        } else if (it->isRect()) {
            const auto* ri = static_cast<const TRVRectItemInfo*>(it);
            const int w = (ri->styleNo == rvkind::Tab ? DefaultTabWidth : ri->contentSize(m_style, 0).width())
                + 2 * std::max(0, ri->spacing);
            itemMin = itemMax = std::clamp(w, 0, kUnbounded);
            // On paper a picture takes the width it is given: a table's column need not be as
            // wide as its picture (nor as a control that narrows as pictures do).
            const TRVControlItemInfo* ci = ri->asControl();
            if (PaperLayoutScope::active() && ri->styleNo != rvkind::Tab && ri->styleNo != rvkind::ListMarker &&
                (!ci || ci->narrowsOnPaper))
                itemMin = std::min(itemMin, PaperLayoutScope::MinFittedPictureWidth);
        }
        minWidth = std::max(minWidth, itemMin + indent + (it->startsParagraph() ? std::max(0, ps.firstIndent) : 0));
        lineWidth = std::min(kUnbounded, lineWidth + itemMax);
    }
    maxWidth = std::max(maxWidth, lineWidth + lineIndent);
    maxWidth = std::max(maxWidth, minWidth);
}

void RVLayoutEngine::layoutTable(RVDocLayout& doc, const TCustomRVData& data, int itemNo, int left, int right, int& y, int depth)
{
    const auto& t = static_cast<const TRVTableItemInfo&>(*data.item(itemNo));
    RVTableLayout tl;
    tl.itemNo = itemNo;
    const int R = t.rowCount(), C = t.colCount();
    if (depth < MaxTableDepth && R > 0 && C > 0) {
        const TableSpacing sp = TableSpacing::nonNegative(t);
        const int chrome = sp.chrome(C);
        const ColumnNeeds need = measureColumns(*this, t, sp, depth);
        const int room = std::max(0, right - left);
        const int best = PaperLayoutScope::active() && t.bestWidth > room ? room : t.bestWidth;
        placeColumns(tl, fitColumnWidths(need, best, chrome, std::max(0, room - chrome)), sp);
        layoutCells(*this, tl, t, sp, depth);
        placeRows(tl, t, sp);
        alignCells(tl, t, sp);
        // On paper, what still passes the room with every column at its narrowest (its longest
        // words, its pictures at their narrowest, its controls) is drawn smaller as a whole.
        if (PaperLayoutScope::active() && tl.width > room && room > 0)
            tl.scale = double(room) / tl.width;
    }
    const int width = tl.scale < 1 ? std::min(right - left, ceilPx(tl.width * tl.scale)) : tl.width;
    const int height = tl.scale < 1 ? std::max(1, ceilPx(tl.height * tl.scale)) : tl.height;
    const RVParaStyle& ps = m_style.paraStyle(t.paraNo);
    int x = left;
    if (ps.alignment == RVAlignment::Center)
        x += std::max(0, (right - left - width) / 2);
    else if (ps.alignment == RVAlignment::Right)
        x += std::max(0, right - left - width);
    addFullWidthLine(doc, t, itemNo, x, width, height, y).table = int(doc.tables.size());
    doc.tables.push_back(std::move(tl));
}

// ---- controls ----

namespace {

void collectControlsAt(const RVDocLayout& layout, QPoint origin, std::vector<RVPlacedControl>& out, int firstLine,
                       int outerLine)
{
    const TCustomRVData& data = *layout.data;
    for (std::size_t l = std::size_t(std::max(0, firstLine)); l < layout.lines.size(); ++l) {
        const RVLine& line = layout.lines[l];
        const int at = outerLine < 0 ? int(l) : outerLine;
        for (int i = 0; i < line.boxCount; ++i) {
            const RVBox& b = layout.boxes[std::size_t(line.firstBox + i)];
            if (b.table >= 0) {
                const RVTableLayout& t = layout.tables[std::size_t(b.table)];
                const QPoint to = origin + QPoint(b.x, line.top);
                for (const RVCellLayout& c : t.cells)
                    if (c.content)
                        collectControlsAt(*c.content, to + c.rect.topLeft() + QPoint(c.contentLeft, c.contentTop), out, 0, at);
                continue;
            }
            if (b.itemNo >= data.itemCount())
                continue;
            TCustomRVItemInfo* item = data.item(b.itemNo);
            auto* ci = item->asControl();
            if (!ci)
                continue;
            RVPlacedControl pc;
            pc.item = ci;
            pc.rect = QRect(origin.x() + b.x + b.spacing, origin.y() + line.baseline - b.ascent + b.spacing, b.contentWidth,
                            b.contentHeight);
            pc.line = at;
            out.push_back(pc);
        }
    }
}

} // namespace

void collectControls(const RVDocLayout& layout, QPoint origin, std::vector<RVPlacedControl>& out, int firstLine)
{
    collectControlsAt(layout, origin, out, firstLine, -1);
}

// ---- painting ----

namespace {

void drawFrame(QPainter& p, const QRect& r, int width, QColor topLeft, QColor bottomRight)
{
    if (width <= 0 || r.isEmpty())
        return;
    for (int i = 0; i < width && i * 2 < std::min(r.width(), r.height()); ++i) {
        const QRect q = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(topLeft);
        p.drawLine(q.topLeft(), q.topRight());
        p.drawLine(q.topLeft(), q.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(q.bottomLeft(), q.bottomRight());
        p.drawLine(q.topRight(), q.bottomRight());
    }
}

void borderColors(RVTableBorderStyle style, TColor dark, TColor light, QColor& tl, QColor& br)
{
    switch (style) {
    case RVTableBorderStyle::Raised:
        tl = color::toQColor(clBtnHighlight);
        br = color::toQColor(clBtnShadow);
        break;
    case RVTableBorderStyle::Lowered:
        tl = color::toQColor(clBtnShadow);
        br = color::toQColor(clBtnHighlight);
        break;
    case RVTableBorderStyle::Color:
        tl = br = color::toQColor(dark);
        break;
    case RVTableBorderStyle::RaisedColor:
        tl = color::toQColor(light);
        br = color::toQColor(dark);
        break;
    case RVTableBorderStyle::LoweredColor:
        tl = color::toQColor(dark);
        br = color::toQColor(light);
        break;
    }
}

// Texts of boxes shaped and kept, per font, up to this many.
constexpr std::size_t kGlyphCacheLimit = 4096;

// Fonts of the text styles, made once per painting, with the texts drawn in them shaped once
// while the painter takes pixels as they are.
class PaintFonts {
public:
    PaintFonts(const TRVStyle& style, const QPainter& p)
        : m_style(style), m_glyphs(TakesPixelsAsTheyAre(p) && p.layoutDirection() != Qt::RightToLeft)
    {
    }
    const QFont& of(int styleNo) { return at(styleNo).font; }
    // The text shaped in the style's font; null when it is to be drawn as text (decorated
    // fonts, text that shapes otherwise, painters that do not take pixels as they are).
    const QList<QGlyphRun>* glyphRuns(int styleNo, const QString& text)
    {
        if (!m_glyphs)
            return nullptr;
        Styled& f = at(styleNo);
        if (!f.widths) {
            if (f.font.underline() || f.font.strikeOut() || f.font.overline())
                return nullptr;
            f.widths = &widthCaches().of(f.font.key());
        }
        auto& glyphs = f.widths->glyphs;
        auto it = glyphs.find(QStringView(text));
        if (it == glyphs.end()) {
            if (!ShapesLeftToRight(text))
                return nullptr;
            if (glyphs.size() >= kGlyphCacheLimit)
                glyphs.clear();
            it = glyphs.emplace(QStringView(text).toString(), ShapedGlyphRuns(text, f.font)).first;
        }
        return &it->second;
    }

private:
    struct Styled {
        QFont font;
        FontWidths* widths = nullptr;  // of the font, once its texts are shaped
    };
    Styled& at(int styleNo)
    {
        if (styleNo >= int(m_fonts.size()))
            m_fonts.resize(std::size_t(styleNo) + 1);
        auto& f = m_fonts[std::size_t(styleNo)];
        if (!f)
            f = Styled{m_style.textStyle(styleNo).font()};
        return *f;
    }

    const TRVStyle& m_style;
    const bool m_glyphs;
    std::vector<std::optional<Styled>> m_fonts;
};

void paintDoc(QPainter& p, const RVDocLayout& doc, QPoint origin, const QRect& clip, const TRVStyle& style,
              const RVPaintOptions& opt, PaintFonts& fonts, int depth);

// `clip` is in painter coordinates here.
void paintTable(QPainter& p, const RVDocLayout& doc, const RVTableLayout& tl, QPoint at, const QRect& clip,
                const TRVStyle& style, const RVPaintOptions& opt, PaintFonts& fonts, int depth)
{
    const auto& t = static_cast<const TRVTableItemInfo&>(*doc.data->item(tl.itemNo));
    const QRect area(at, QSize(tl.width, tl.height));
    const QColor back = color::toQColor(t.color);
    if (back.isValid() && !(opt.printing && t.printWhiteBackground))
        p.fillRect(area, back);
    if (t.background.image && t.background.style != RVBackgroundStyle::Color)
        t.background.image->draw(p, area);
    QColor tlc, brc;
    borderColors(t.borderStyle, t.borderColor, t.borderLightColor, tlc, brc);
    drawFrame(p, area, t.borderWidth, tlc, brc);
    for (const RVCellLayout& c : tl.cells) {
        const TRVTableCellData* cd = t.cell(c.row, c.col);
        const QRect cr = c.rect.translated(at);
        if (!cr.intersects(clip))
            continue;
        const QColor cb = color::toQColor(cd->color);
        if (cb.isValid())
            p.fillRect(cr, cb);
        if (cd->background.image && cd->background.style != RVBackgroundStyle::Color)
            cd->background.image->draw(p, cr);
        if (t.cellBorderWidth > 0) {
            QColor a, b;
            borderColors(t.cellBorderStyle, cd->borderColor != clNone ? cd->borderColor : t.cellBorderColor,
                         cd->borderLightColor != clNone ? cd->borderLightColor : t.cellBorderLightColor, a, b);
            for (int i = 0; i < t.cellBorderWidth; ++i) {
                const QRect q = cr.adjusted(i, i, -i - 1, -i - 1);
                if (cd->topBorderVisible) {
                    p.setPen(a);
                    p.drawLine(q.topLeft(), q.topRight());
                }
                if (cd->leftBorderVisible) {
                    p.setPen(a);
                    p.drawLine(q.topLeft(), q.bottomLeft());
                }
                if (cd->bottomBorderVisible) {
                    p.setPen(b);
                    p.drawLine(q.bottomLeft(), q.bottomRight());
                }
                if (cd->rightBorderVisible) {
                    p.setPen(b);
                    p.drawLine(q.topRight(), q.bottomRight());
                }
            }
        }
        if (c.content) {
            const QPoint co = cr.topLeft() + QPoint(c.contentLeft, c.contentTop);
            paintDoc(p, *c.content, co, clip.translated(-co), style, opt, fonts, depth + 1);
        }
    }
    // Rules between cells.
    if (t.hRuleWidth > 0) {
        p.setPen(QPen(color::toQColor(t.hRuleColor), t.hRuleWidth));
        for (std::size_t r = 1; r < tl.rowTop.size(); ++r) {
            const int ry = at.y() + (tl.rowTop[r - 1] + tl.rowHeight[r - 1] + tl.rowTop[r]) / 2;
            p.drawLine(at.x(), ry, at.x() + tl.width - 1, ry);
        }
    }
    if (t.vRuleWidth > 0) {
        p.setPen(QPen(color::toQColor(t.vRuleColor), t.vRuleWidth));
        for (std::size_t c = 1; c < tl.colLeft.size(); ++c) {
            const int rx = at.x() + (tl.colLeft[c - 1] + tl.colWidth[c - 1] + tl.colLeft[c]) / 2;
            p.drawLine(rx, at.y(), rx, at.y() + tl.height - 1);
        }
    }
}

// The border of a paragraph around `base`, its lines as its style has them.
void paintParaBorder(QPainter& p, const RVParaStyle& ps, const QRect& base)
{
    const QRect br = base.adjusted(-ps.borderOffsets.left, -ps.borderOffsets.top, ps.borderOffsets.right - 1,
                                   ps.borderOffsets.bottom - 1);
    const int lines = ps.borderStyle == RVBorderStyle::Double ? 2 : ps.borderStyle == RVBorderStyle::Triple ? 3 : 1;
    int w = std::max(1, ps.borderWidth);
    if (ps.borderStyle == RVBorderStyle::ThickInside || ps.borderStyle == RVBorderStyle::ThickOutside)
        w *= 2;
    p.save();
    p.setPen(QPen(color::toQColor(ps.borderColor), w));
    for (int i = 0; i < lines; ++i) {
        const int o = i * (w + std::max(1, ps.borderInternalWidth));
        const QRect q = br.adjusted(o, o, -o, -o);
        if (ps.borderTopVisible)
            p.drawLine(q.topLeft(), q.topRight());
        if (ps.borderBottomVisible)
            p.drawLine(q.bottomLeft(), q.bottomRight());
        if (ps.borderLeftVisible)
            p.drawLine(q.topLeft(), q.bottomLeft());
        if (ps.borderRightVisible)
            p.drawLine(q.topRight(), q.bottomRight());
    }
    p.restore();
}

// The backgrounds and borders of the paragraphs within `clip`, under their text.
void paintParaBackgrounds(QPainter& p, const RVDocLayout& doc, QPoint origin, const QRect& clip, const TRVStyle& style)
{
    for (const RVParaBlock& pb : doc.paras) {
        if (pb.bottom < clip.top() || pb.top > clip.bottom())
            continue;
        const RVParaStyle& ps = style.paraStyle(pb.paraNo);
        const QRect base(origin.x() + pb.left, origin.y() + pb.top, pb.right - pb.left, pb.bottom - pb.top);
        const QColor bc = color::toQColor(ps.backColor);
        if (bc.isValid())
            p.fillRect(base.adjusted(-ps.backOffsets.left, -ps.backOffsets.top, ps.backOffsets.right, ps.backOffsets.bottom), bc);
        if (ps.borderStyle != RVBorderStyle::None)
            paintParaBorder(p, ps, base);
    }
}

// A box of text: its back colour and its characters (control characters as spaces), in the
// hover colours when it is a hot link.
void paintTextBox(QPainter& p, const TCustomRVItemInfo& it, const RVBox& b, const RVLine& line, QPoint origin,
                  const TRVStyle& style, bool hot, PaintFonts& fonts)
{
    const RVTextStyle& ts = style.textStyle(it.styleNo);
    QColor fg = color::toQColor(ts.color), bg = color::toQColor(ts.backColor);
    if (hot && ts.jump) {
        if (ts.hoverColor != clNone)
            fg = color::toQColor(ts.hoverColor);
        else if (style.hoverColor != clNone)
            fg = color::toQColor(style.hoverColor);
        if (ts.hoverBackColor != clNone)
            bg = color::toQColor(ts.hoverBackColor);
    }
    if (bg.isValid())
        p.fillRect(QRect(origin.x() + b.x, origin.y() + line.baseline - b.ascent, b.width, b.ascent + b.descent), bg);
    p.setPen(fg.isValid() ? fg : QColor(Qt::black));
    if (b.length <= 0 || b.from + b.length > it.text.size())
        return;
    QString shown = it.text.mid(b.from, b.length);
    for (qsizetype c = 0; c < shown.size(); ++c)
        if (shown.at(c).unicode() < 32)
            shown[c] = u' ';
    const QPointF at(origin.x() + b.x, origin.y() + line.baseline - b.shift);
    if (b.wordSpacing != 0) {
        QFont f = fonts.of(it.styleNo);
        f.setWordSpacing(b.wordSpacing);
        p.setFont(f);
    } else if (const QList<QGlyphRun>* runs = fonts.glyphRuns(it.styleNo, shown)) {
        // The same pixels as the text drawn, without shaping it again at every paint.
        for (const QGlyphRun& run : *runs)
            p.drawGlyphRun(at, run);
        return;
    } else {
        p.setFont(fonts.of(it.styleNo));
    }
    p.drawText(at, shown);
}

// The boxes of one line: text, breaks, tables and the rectangular items (controls through the
// options' drawing), with the page break above it and checkpoints when the options show them.
void paintLine(QPainter& p, const RVDocLayout& doc, const RVLine& line, QPoint origin, const QRect& clip,
               const TRVStyle& style, const RVPaintOptions& opt, PaintFonts& fonts, int depth)
{
    const TCustomRVData& data = *doc.data;
    if (opt.showPageBreaks && line.pageBreakBefore) {
        p.save();
        p.setPen(QPen(color::toQColor(clGrayText), 1, Qt::DashLine));
        p.drawLine(origin.x(), origin.y() + line.top, origin.x() + doc.width, origin.y() + line.top);
        p.restore();
    }
    for (int bi = 0; bi < line.boxCount; ++bi) {
        const RVBox& b = doc.boxes[std::size_t(line.firstBox + bi)];
        if (b.itemNo < 0 || b.itemNo >= data.itemCount())
            continue;
        const TCustomRVItemInfo& it = *data.item(b.itemNo);
        const bool hot = opt.hotData == &data && opt.hotItem == b.itemNo;
        if (opt.showCheckpoints && it.checkpoint && b.from == 0) {
            p.save();
            p.setPen(QPen(QColor(0, 128, 0), 1, Qt::DotLine));
            p.drawLine(origin.x() + b.x, origin.y() + line.top, origin.x() + b.x, origin.y() + line.top + line.height - 1);
            p.restore();
        }
        if (it.isText()) {
            paintTextBox(p, it, b, line, origin, style, hot, fonts);
            continue;
        }
        if (it.styleNo == rvkind::Break) {
            const auto& br = static_cast<const TRVBreakItemInfo&>(it);
            if (br.width <= 0)
                continue;
            QColor c = color::toQColor(br.color);
            if (!c.isValid())
                c = color::toQColor(clWindowText);
            const int yy = origin.y() + line.top + RVLayoutEngine::BreakPadding;
            p.fillRect(QRect(origin.x() + b.x, yy, b.width, br.width), c);
            continue;
        }
        if (b.table >= 0) {
            const RVTableLayout& tl = doc.tables[std::size_t(b.table)];
            const QPoint at = origin + QPoint(b.x, line.top);
            if (tl.scale < 1) {
                // Drawn smaller (on paper): painted at its own size through the painter's scale.
                const QRectF local = QRectF(clip.translated(origin - at));
                const QRect own = QRectF(local.topLeft() / tl.scale, local.size() / tl.scale)
                                      .intersected(QRectF(0, 0, tl.width, tl.height))
                                      .toAlignedRect();
                p.save();
                p.translate(at);
                p.scale(tl.scale, tl.scale);
                paintTable(p, doc, tl, QPoint(0, 0), own, style, opt, fonts, depth);
                p.restore();
            } else {
                paintTable(p, doc, tl, at, clip.translated(origin), style, opt, fonts, depth);
            }
            continue;
        }
        if (!it.isRect())
            continue;
        const QRect cr = doc.contentRect(b, line, style).translated(origin);
        RVPaintState st;
        st.hot = hot;
        st.printing = opt.printing;
        const auto& ri = static_cast<const TRVRectItemInfo&>(it);
        if (const auto* ci = ri.asControl()) {
            if (opt.drawControl)
                opt.drawControl(p, *ci, cr);
            continue;
        }
        ri.paint(p, cr, style, st);
    }
}

void paintDoc(QPainter& p, const RVDocLayout& doc, QPoint origin, const QRect& clip, const TRVStyle& style,
              const RVPaintOptions& opt, PaintFonts& fonts, int depth)
{
    if (depth > RVLayoutEngine::MaxTableDepth + 1)
        return;
    paintParaBackgrounds(p, doc, origin, clip, style);
    auto first = std::upper_bound(doc.lines.begin(), doc.lines.end(), clip.top(),
                                  [](int y, const RVLine& l) { return y < l.top + l.height; });
    for (auto li = first; li != doc.lines.end() && li->top <= clip.bottom(); ++li)
        paintLine(p, doc, *li, origin, clip, style, opt, fonts, depth);
}

} // namespace

void paintLayout(QPainter& p, const RVDocLayout& layout, QPoint origin, const QRect& clip, const TRVStyle& style,
                 const RVPaintOptions& options)
{
    p.save();
    PaintFonts fonts(style, p);
    paintDoc(p, layout, origin, clip, style, options, fonts, 0);
    p.restore();
}

} // namespace rir
