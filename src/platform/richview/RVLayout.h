// Layout of an item list into lines at a given width: text runs are cut into words at their
// break opportunities and each word is measured once per font (a bounded cache of word widths
// that outlives the layouts), so a paragraph costs a pass over its characters and one lookup
// per word; a short run met before in its font is one lookup; long words are measured by their
// characters. Nothing shaped is kept with the items or the layout: drawing shapes the text of
// the visible lines only, once per font and text while it draws on pictures (bounded caches of
// the thread). Pictures, controls and the other box items stand in the lines with their
// own ascent and descent; breaks and tables take lines of their own; tables lay out every
// cell's list recursively.
#pragma once

#include "platform/richview/CustomRVItemInfo.h"
#include "platform/richview/RVStyle.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace rir {

class TCustomRVData;
class TRVStyle;
class TRVTableItemInfo;
class TRVControlItemInfo;
class RVDocLayout;
class RVFontCache;

// One piece of an item placed on a line.
struct RVBox {
    int itemNo = -1;
    int x = 0;          // left edge (spacing included)
    int width = 0;      // advance, trailing blanks included
    int inkWidth = 0;   // width without trailing blanks
    int ascent = 0;     // above the baseline (spacing included)
    int descent = 0;    // below the baseline (spacing included)
    int shift = 0;      // text raised by its style's vertical shift
    int lineIndex = -1; // text: 0 for a text piece
    int from = 0, length = 0;  // text: the characters on this line
    int table = -1;     // tables: index in RVDocLayout::tables
    int contentWidth = 0, contentHeight = 0;  // box items: size without spacing
    int spacing = 0;
    qreal wordSpacing = 0;  // text on a justified line: added to each blank
};

struct RVLine {
    int top = 0;
    int height = 0;
    int baseline = 0;   // absolute y of the baseline
    int firstBox = 0;
    int boxCount = 0;
    int paraNo = 0;
    bool paraStart = false;
    int firstItem = -1;
    bool pageBreakBefore = false;
};

struct RVCellLayout {
    int row = 0, col = 0;
    QRect rect;          // relative to the table's top-left corner
    int contentTop = 0;  // of the content inside the rect
    int contentLeft = 0;
    std::unique_ptr<RVDocLayout> content;  // none for a cell without items
};

struct RVTableLayout {
    int itemNo = -1;
    int width = 0, height = 0;  // at its own size
    // Below 1 only on paper: a table whose columns at their narrowest still pass its room is
    // drawn smaller as a whole, its line taking the smaller size. Hit-testing and the controls'
    // places read the table at its own size (the screen never draws one smaller).
    double scale = 1;
    std::vector<int> colLeft, colWidth, rowTop, rowHeight;
    std::vector<RVCellLayout> cells;
};

// Where a block of the list (a paragraph, a rule or a table) starts in a layout: its first
// item, the sizes of the layout's lists before it and the y above its spacing.
struct RVBlockStart {
    int item = 0;
    int line = 0, box = 0, table = 0, para = 0;
    int y = 0;
};

struct RVParaBlock {
    int paraNo = 0;
    int top = 0, bottom = 0;
    int left = 0, right = 0;
};

class RVDocLayout {
public:
    const TCustomRVData* data = nullptr;
    int width = 0;
    int height = 0;
    std::vector<RVLine> lines;
    std::vector<RVBox> boxes;
    std::vector<RVTableLayout> tables;
    std::vector<RVParaBlock> paras;
    std::vector<int> itemLine;  // first line of each item; -1 when not placed
    std::vector<RVBlockStart> blocks;  // in the order of the items
    int firstMarker = -1;              // the first list marker item; -1 for none

    // Top of the line holding the item; -1 when not placed.
    int itemTop(int itemNo) const;
    // The box under the point (relative to this layout), descending into table cells.
    struct Hit {
        const RVDocLayout* layout = nullptr;
        const RVBox* box = nullptr;
        QPoint origin;  // of `layout` relative to the layout searched
    };
    Hit hitTest(QPoint p) const;
    // Content rectangle of a box item on a line (text: the run's line box).
    QRect boxRect(const RVBox& box, const RVLine& line) const;
    QRect contentRect(const RVBox& box, const RVLine& line, const TRVStyle& style) const;
    // Widest line's right edge.
    int contentWidth() const;
    // The lines from `line` on changed: the widest right edge is found again for them.
    void linesChangedFrom(int line) const;

private:
    // For each line counted so far, the widest right edge of it and all lines above it:
    // text added at the end measures only its own lines.
    mutable std::vector<int> m_widthSoFar;
};

class RVLayoutEngine {
public:
    // With `fonts`, the fonts' metrics are looked up there (measuring a font costs more than
    // laying out a short text) and kept for later engines.
    explicit RVLayoutEngine(const TRVStyle& style, RVFontCache* fonts = nullptr);
    ~RVLayoutEngine();
    RVLayoutEngine(const RVLayoutEngine&) = delete;
    RVLayoutEngine& operator=(const RVLayoutEngine&) = delete;

    std::unique_ptr<RVDocLayout> layout(const TCustomRVData& data, int width, int depth = 0);
    // Lays out again only the paragraph holding item `itemNo` of `doc` (made from `data` by
    // layout() with the same item count) and moves the lines below it. False, with `doc`
    // untouched, when the item is a rule or a table or `doc` does not match the items.
    bool relayoutParagraph(RVDocLayout& doc, const TCustomRVData& data, int itemNo);
    // After the items from `itemNo` on changed (inserted, removed, replaced or resized; the
    // items before it as they were): lays out again from the block holding the item before
    // it, keeping the lines above, or from the item itself when it starts a block where one
    // started before or after the last item laid out (a paragraph appended). `doc` must have been made from `data` at the width it has.
    // False, with `doc` untouched, when it was made from another list.
    // `firstLine`, when given, receives the first line laid out again.
    bool layoutFrom(RVDocLayout& doc, const TCustomRVData& data, int itemNo, int* firstLine = nullptr);
    // Narrowest width without overflow and the width of the unbroken lines.
    void measure(const TCustomRVData& data, int depth, int& minWidth, int& maxWidth);

    // Tables nested deeper than this are laid out empty.
    static constexpr int MaxTableDepth = 32;
    static constexpr int DefaultTabWidth = 48;
    static constexpr int BreakPadding = 4;

    struct FontEntry;
    // Where a line may end in a text run, with the x there (from the run's start) and the x
    // without the blanks before it.
    struct TextBreaks {
        std::vector<int> pos;  // ascending; the first is 0, the last the run's length
        std::vector<qreal> xEnd, xInk;
    };

private:
    struct LineState;
    // Lays out the blocks from the one starting at item `from` to the end.
    void layoutItems(RVDocLayout& doc, const TCustomRVData& data, int from, int& y, int depth);
    void layoutBreak(RVDocLayout& doc, const TCustomRVItemInfo& item, int itemNo, int& y);
    void layoutParagraph(RVDocLayout& doc, const TCustomRVData& data, int from, int to, int& y);
    void finishLine(LineState& s);
    void justifyLine(LineState& s);
    // When a run's first word does not fit, the end of the word the runs before it began moves
    // to the next line with it; false when the whole line is that word.
    bool carryWordStart(LineState& s, int itemNo);
    void startLine(LineState& s, int itemNo);
    void placeText(LineState& s, int itemNo, const TCustomRVItemInfo& item);
    void placeBox(LineState& s, int itemNo, const TRVRectItemInfo& item);
    void layoutTable(RVDocLayout& doc, const TCustomRVData& data, int itemNo, int left, int right, int& y, int depth);
    FontEntry& fontOf(int styleNo);
    // Where the run's lines may end (control characters stand as blanks): the breaks of a short
    // run met before in the font (kept alive by `hold`), else those found now in m_breaks.
    const TextBreaks& breakText(const TCustomRVItemInfo& item, FontEntry& font, std::shared_ptr<const TextBreaks>& hold);
    // Numbers the list markers from item `from` on (before it there are none) and answers
    // the first marker, or -1.
    int numberMarkers(const TCustomRVData& data, int from = 0);

    const TRVStyle& m_style;
    RVFontCache* m_fontCache = nullptr;
    // Fonts and their metrics by text style, looked up once per engine (in the font cache when
    // there is one); their word widths are shared.
    std::vector<std::shared_ptr<FontEntry>> m_fonts;
    TextBreaks m_breaks;  // of the run being laid out
};

// Fonts with their metrics, kept by the owner of a run of layouts (a view) between them.
class RVFontCache {
public:
    RVFontCache();
    ~RVFontCache();
    RVFontCache(const RVFontCache&) = delete;
    RVFontCache& operator=(const RVFontCache&) = delete;
    std::shared_ptr<RVLayoutEngine::FontEntry> entry(const QFont& font);
    // The entry of a text style's font: a style met lately needs no font made and looked up.
    std::shared_ptr<RVLayoutEngine::FontEntry> entry(const RVTextStyle& style);

private:
    QHash<QFont, std::shared_ptr<RVLayoutEngine::FontEntry>> m_entries;
    struct StyleFont {
        RVTextStyle style;
        std::shared_ptr<RVLayoutEngine::FontEntry> entry;
    };
    std::vector<StyleFont> m_recentStyles;  // newest last
};

// A control standing in a laid-out document, with its rectangle in the document.
struct RVPlacedControl {
    TRVControlItemInfo* item = nullptr;
    QRect rect;
    int line = 0;  // the line of the outermost layout that holds it
};
// Every control of a layout, tables included, at `origin`, from line `firstLine` on.
void collectControls(const RVDocLayout& layout, QPoint origin, std::vector<RVPlacedControl>& out, int firstLine = 0);

struct RVPaintOptions {
    const TCustomRVData* hotData = nullptr;  // the hyperlink under the mouse
    int hotItem = -1;
    bool printing = false;
    bool showCheckpoints = false;
    bool showPageBreaks = false;
    // Draws controls (printing, pictures of a view); without it controls are left to the
    // widgets themselves.
    std::function<void(QPainter&, const TRVControlItemInfo&, const QRect&)> drawControl;
};

// Paints the part of the layout inside `clip` (layout coordinates) with the layout's origin at
// `origin` in painter coordinates.
void paintLayout(QPainter& p, const RVDocLayout& layout, QPoint origin, const QRect& clip, const TRVStyle& style,
                 const RVPaintOptions& options);

} // namespace rir
