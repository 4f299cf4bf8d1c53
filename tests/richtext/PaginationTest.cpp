#include "RichTextSupport.h"
#include "platform/imaging/PictureBudget.h"

#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace rir;

namespace {

void fill(TRVReportHelper& h, TRVStyle& sheet)
{
    h.RichView().setStyle(&sheet);
    PictureBudget pictures{25'000'000};
    TRichViewXML x(pictures);
    x.RichView = &h.RichView();
    QString body;
    for (int i = 0; i < 30; ++i)
        body += QStringLiteral("<text>Paragraph %1 with enough words to wrap onto a second line at this width.</text>").arg(i);
    body += QStringLiteral("<pagebreak/><text>After the break</text>");
    body += QStringLiteral("<table rows=\"12\" cols=\"2\">");
    for (int r = 0; r < 12; ++r)
        body += QStringLiteral("<row><cell><text>row %1</text></cell><cell><text>value</text></cell></row>").arg(r);
    body += QStringLiteral("</table><text>End</text>");
    x.LoadFromBytes((QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>")).toUtf8());
}

} // namespace

TEST(Pagination, PagesCoverTheDocumentBetweenLines)
{
    TRVStyle sheet;
    TRVReportHelper h;
    fill(h, sheet);
    EXPECT_FALSE(h.RichView().isFormatted());  // report views are not laid out on load
    h.init(nullptr, 300);
    int guard = 0;
    while (h.formatNextPage(160) && ++guard < 1000) {
    }
    EXPECT_TRUE(h.finished());
    ASSERT_GT(h.pagesCount(), 3);
    const auto& pages = h.pages();
    EXPECT_EQ(pages.front().top, 0);
    EXPECT_EQ(pages.back().bottom, h.documentHeight());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_LE(pages[i].bottom - pages[i].top, 160) << i;
        EXPECT_GT(pages[i].bottom, pages[i].top) << i;
        if (i > 0) {
            EXPECT_EQ(pages[i].top, pages[i - 1].bottom) << i;
        }
    }
    // The page break starts a page at the paragraph after it.
    TCustomRVData& d = h.RichView().RVData();
    int breakItem = -1;
    for (int i = 0; i < d.itemCount(); ++i)
        if (d.item(i)->pageBreakBefore)
            breakItem = i;
    ASSERT_EQ(breakItem, 30);
    RVLayoutEngine engine(sheet);
    const auto layout = engine.layout(d, 300 - h.RichView().settings().leftMargin - h.RichView().settings().rightMargin);
    const int breakTop = layout->itemTop(breakItem) + h.RichView().settings().topMargin;
    bool starts = false;
    for (const auto& p : pages)
        starts = starts || p.top == breakTop;
    EXPECT_TRUE(starts);
    // Every page ends where a line or a table row begins (or at the end).
    std::vector<int> tops;
    for (const RVLine& l : layout->lines)
        tops.push_back(l.top + h.RichView().settings().topMargin);
    const RVTableLayout& t = layout->tables.at(0);
    const int tableTop = layout->itemTop(31) + h.RichView().settings().topMargin;
    for (int rt : t.rowTop)
        tops.push_back(tableTop + rt);
    for (const auto& p : pages)
        if (p.bottom != h.documentHeight()) {
            EXPECT_NE(std::find(tops.begin(), tops.end(), p.bottom), tops.end()) << p.bottom;
        }

    // Taking back a page and formatting it again gives the same page.
    const int count = h.pagesCount();
    const auto last = pages.back();
    h.unformatLastPage();
    EXPECT_EQ(h.pagesCount(), count - 1);
    EXPECT_FALSE(h.formatNextPage(160));
    EXPECT_EQ(h.pages().back().top, last.top);
    EXPECT_EQ(h.lastPageHeight(), last.bottom - last.top);
    h.reset();
    EXPECT_EQ(h.pagesCount(), 0);
}

TEST(Pagination, PrinterResolutionAndDrawing)
{
    TRVStyle sheet;
    TRVReportHelper h;
    fill(h, sheet);
    // A 300 dpi surface: the same text width in inches gives the same pages.
    QImage page(1000, 700, QImage::Format_RGB32);
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    h.init(&page, 938);  // 300 px at 96 dpi
    while (h.formatNextPage(500)) {
    }
    TRVReportHelper screen;
    fill(screen, sheet);
    screen.init(nullptr, 300);
    while (screen.formatNextPage(160)) {
    }
    EXPECT_EQ(h.pagesCount(), screen.pagesCount());
    EXPECT_NEAR(h.lastPageHeight(), screen.lastPageHeight() * 300.0 / 96.0, 4.0);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int i = 0; i < h.pagesCount(); ++i)
        h.drawPage(i, p, QPoint(10, 10));
    p.end();
    // Something was drawn inside the page, nothing outside the text width.
    bool inked = false;
    for (int y = 0; y < 400 && !inked; ++y)
        for (int x = 0; x < 900 && !inked; ++x)
            inked = page.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(inked);
    for (int y = 0; y < page.height(); ++y)
        EXPECT_EQ(page.pixel(999, y), qRgb(255, 255, 255));
}

TEST(Pagination, NestedTablesSplitBetweenTheirRows)
{
    // One outer row holds a table of twelve rows in its first cell and a line of text in the
    // second: pages end between the inner rows, never across the line beside them.
    TRVStyle sheet;
    TRVReportHelper h;
    h.RichView().setStyle(&sheet);
    QString inner = QStringLiteral("<table rows=\"12\" cols=\"1\">");
    for (int r = 0; r < 12; ++r)
        inner += QStringLiteral("<row><cell><text>inner row %1</text></cell></row>").arg(r);
    inner += QStringLiteral("</table>");
    PictureBudget pictures{25'000'000};
    TRichViewXML x(pictures);
    x.RichView = &h.RichView();
    x.LoadFromBytes((QStringLiteral("<rvxml><document><text>Before</text><table rows=\"1\" cols=\"2\"><row><cell>") + inner
                     + QStringLiteral("</cell><cell><text>beside</text></cell></row></table><text>After</text></document></rvxml>"))
                        .toUtf8());
    h.init(nullptr, 300);
    int guard = 0;
    while (h.formatNextPage(90) && ++guard < 100) {
    }
    ASSERT_TRUE(h.finished());
    ASSERT_GT(h.pagesCount(), 2);

    const int margin = h.RichView().settings().topMargin;
    RVLayoutEngine engine(sheet);
    const auto layout = engine.layout(h.RichView().RVData(), 300 - h.RichView().settings().leftMargin
                                                                   - h.RichView().settings().rightMargin);
    const RVTableLayout& outer = layout->tables.at(0);
    const int outerTop = layout->itemTop(1) + margin;
    std::vector<int> innerRows;
    int besideTop = 0, besideBottom = 0;
    for (const RVCellLayout& c : outer.cells) {
        const int contentTop = outerTop + c.rect.top() + c.contentTop;
        if (c.col == 0) {
            const RVTableLayout& t = c.content->tables.at(0);
            for (int rt : t.rowTop)
                innerRows.push_back(contentTop + c.content->itemTop(0) + rt);
        } else {
            besideTop = contentTop + c.content->lines.at(0).top;
            besideBottom = besideTop + c.content->lines.at(0).height;
        }
    }
    int insideOuter = 0;
    for (const auto& p : h.pages()) {
        if (p.bottom == h.documentHeight() || p.bottom <= outerTop || p.bottom >= outerTop + outer.height)
            continue;
        ++insideOuter;
        EXPECT_NE(std::find(innerRows.begin(), innerRows.end(), p.bottom), innerRows.end()) << p.bottom;
        EXPECT_FALSE(p.bottom > besideTop && p.bottom < besideBottom) << p.bottom;
    }
    EXPECT_GT(insideOuter, 1);
}

namespace {

// A control that is black all over, to find on the printed page.
class SolidControl : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
};

QRect blackBox(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(Pagination, ControlsArePrintedWholeAndWideOnesScaledToTheText)
{
    struct Case {
        QSize control;
        int width;       // of the text, margins included
        bool fit;        // laid out scaled down when wider than the text
        QSize printed;   // the black box on the page
    };
    // Margins 5 on each side: the text is width - 10 wide.
    const Case cases[] = {
        {{300, 100}, 600, true, {300, 100}},
        {{500, 300}, 600, false, {500, 300}},
        {{780, 200}, 400, true, {390, 100}},
    };
    for (const Case& c : cases) {
        TRVStyle sheet;
        TRVReportHelper h;
        h.RichView().setStyle(&sheet);
        h.RichView().settings().leftMargin = 5;
        h.RichView().settings().rightMargin = 5;
        h.RichView().settings().topMargin = 0;
        h.RichView().settings().bottomMargin = 0;
        auto* w = new SolidControl(h.RichView().viewport());
        w->resize(c.control);
        auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, w);
        ci->spacing = 0;
        ci->fitToTextWidth = c.fit;
        h.RichView().RVData().appendItem(std::move(ci));
        h.init(nullptr, c.width);
        h.formatNextPage(1000);
        QImage page(c.width, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        h.drawPage(0, p, QPoint(0, 0));
        p.end();
        EXPECT_EQ(blackBox(page).size(), c.printed) << c.control.width() << " in " << c.width;
    }
}

namespace {

// A control framed by one-pixel black lines on white, as answer fields and formula fields are.
class FramedControl : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Whether a line of ink runs along most of one edge of `box` (within `near` pixels of it).
bool edgeInked(const QImage& img, const QRect& box, Qt::Edge edge, int near)
{
    const bool across = edge == Qt::TopEdge || edge == Qt::BottomEdge;
    const int at = edge == Qt::TopEdge ? box.top() : edge == Qt::BottomEdge ? box.bottom()
                 : edge == Qt::LeftEdge ? box.left() : box.right();
    const int from = across ? box.left() : box.top(), to = across ? box.right() : box.bottom();
    int inked = 0;
    for (int i = from; i <= to; ++i) {
        bool ink = false;
        for (int d = -near; d <= near && !ink; ++d) {
            const QPoint pt = across ? QPoint(i, at + d) : QPoint(at + d, i);
            ink = img.rect().contains(pt) && qGray(img.pixel(pt)) < 225;
        }
        inked += ink;
    }
    return inked * 10 >= (to - from + 1) * 9;
}

} // namespace

TEST(Pagination, AControlKeepsEveryLineOfItsFrameAtEveryPrinterResolution)
{
    // The page is made for a printer of `dpi` and drawn at `scale` of its size: on paper at
    // every resolution (72 dpi draws a screen pixel three quarters as large), and smaller.
    struct Case {
        int dpi;
        double scale;
    };
    const Case cases[] = {{72, 1.0}, {96, 1.0}, {150, 1.0}, {300, 1.0}, {600, 1.0}, {1200, 1.0},
                          {300, 0.75}, {300, 0.5}, {96, 0.75}};
    const QSize control(120, 30);
    for (const Case& c : cases) {
        TRVStyle sheet;
        TRVReportHelper h;
        h.RichView().setStyle(&sheet);
        auto& s = h.RichView().settings();
        s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 0;
        auto* w = new FramedControl(h.RichView().viewport());
        w->resize(control);
        auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, w);
        ci->spacing = 0;
        h.RichView().RVData().appendItem(std::move(ci));
        QImage device(8, 8, QImage::Format_RGB32);
        device.setDotsPerMeterX(int(std::lround(c.dpi / 0.0254)));
        device.setDotsPerMeterY(int(std::lround(c.dpi / 0.0254)));
        const double toPage = c.dpi / 96.0 * c.scale;
        h.init(&device, int(400 * c.dpi / 96.0));
        h.formatNextPage(int(400 * c.dpi / 96.0));
        QImage page(int(400 * toPage), int(100 * toPage), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.scale(c.scale, c.scale);
        h.drawPage(0, p, QPoint(0, 0));
        p.end();
        const QRect box(0, 0, int(std::lround(control.width() * toPage)), int(std::lround(control.height() * toPage)));
        for (Qt::Edge edge : {Qt::TopEdge, Qt::LeftEdge, Qt::BottomEdge, Qt::RightEdge})
            EXPECT_TRUE(edgeInked(page, box.adjusted(0, 0, -1, -1), edge, std::max(1, int(std::ceil(toPage)))))
                << c.dpi << " dpi at " << c.scale << ": edge " << int(edge);
    }
}

// Pages of a table of a thousand rows break between every pair of rows, and finding those
// places looks at each cell a bounded number of times (it looked at every cell for every row,
// which at the document's cells took seconds); an empty cell takes no layout of its own.
TEST(Pagination, ALargeTableFindsItsBreaksInAPassOverItsCells)
{
    QString texts = QStringLiteral("<table rows=\"300\" cols=\"5\">");
    for (int row = 0; row < 300; ++row) {
        texts += QStringLiteral("<row>");
        for (int c = 0; c < 5; ++c)
            texts += QStringLiteral("<cell><text>%1</text></cell>").arg(row * 5 + c);
        texts += QStringLiteral("</row>");
    }
    texts += QStringLiteral("</table>");
    struct Row {
        const char* name;
        QString table;
        qint64 cells;
        bool empty;
    };
    const Row rows[] = {
        {"empty cells", QStringLiteral("<table rows=\"1000\" cols=\"100\"/>"), 100000, true},
        {"cells of text", texts, 1500, false},
    };
    for (const Row& r : rows) {
        TRVStyle sheet;
        TRVReportHelper h;
        h.RichView().setStyle(&sheet);
        PictureBudget pictures{25'000'000};
        TRichViewXML x(pictures);
        x.RichView = &h.RichView();
        const QString& body = r.table;
        x.LoadFromBytes((QStringLiteral("<rvxml><document>") + body + QStringLiteral("</document></rvxml>")).toUtf8());
        h.init(nullptr, 600);
        EXPECT_LE(h.breakWork(), 2 * r.cells) << r.name;
        int guard = 0;
        while (h.formatNextPage(500) && ++guard < 10000) {
        }
        ASSERT_TRUE(h.finished()) << r.name;
        EXPECT_GT(h.pagesCount(), 1) << r.name;
        // Every page but the last ends where a row of the table begins.
        RVLayoutEngine engine(sheet);
        const auto layout = engine.layout(h.RichView().RVData(), 600 - h.RichView().settings().leftMargin
                                                                       - h.RichView().settings().rightMargin);
        const RVTableLayout& t = layout->tables.at(0);
        const int tableTop = layout->itemTop(0) + h.RichView().settings().topMargin;
        for (const auto& p : h.pages()) {
            if (p.bottom == h.documentHeight())
                continue;
            EXPECT_NE(std::find(t.rowTop.begin(), t.rowTop.end(), p.bottom - tableTop), t.rowTop.end())
                << r.name << ": " << p.bottom;
        }
        // Cells with text have their layouts; empty ones have none.
        for (const RVCellLayout& c : t.cells)
            ASSERT_EQ(c.content == nullptr, r.empty) << r.name;
    }
}
