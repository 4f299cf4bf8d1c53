#include "RichTextSupport.h"
#include "platform/imaging/PictureBudget.h"

#include "platform/imaging/Graphic.h"
#include "platform/richview/ControlDescent.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVPaperLayout.h"
#include "platform/richview/RVTableItemInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <set>

#include <QApplication>
#include <QScrollBar>
#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace rir;
using rttest::ViewFixture;

namespace {

// A control that knows its own baseline.
class BaselineBox : public QLabel, public ControlDescent {
public:
    BaselineBox(const QString& text, int descent) : QLabel(text), m_descent(descent)
    {
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(255, 240, 200));
        setPalette(pal);
    }
    std::optional<int> descent() const override { return m_descent; }

private:
    int m_descent;
};

TRVControlItemInfo* addControl(TCustomRVData& d, QWidget* w, bool continues, TRVVAlign va = rvvaBaseline)
{
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl, w, va);
    ci->continuesLine = continues;
    ci->setTextStyleNo(0);
    return static_cast<TRVControlItemInfo*>(d.appendItem(std::move(ci)));
}

// The laid-out line holding item `itemNo` of the view's own list.
const RVLine& lineOf(const TCustomRichView& v, int itemNo)
{
    const RVDocLayout* l = v.layout();
    return l->lines.at(std::size_t(l->itemLine.at(std::size_t(itemNo))));
}

// Baseline of that line in viewport coordinates.
int baselineOf(const TCustomRichView& v, int itemNo)
{
    return lineOf(v, itemNo).baseline + v.settings().topMargin - v.vScrollPos();
}

} // namespace

// A list tells the first item changed since a count of change reports, never one later than
// a report named, however many reports came since (older ones are folded together).
TEST(RichViewLayout, ChangeReportsNameTheFirstItemChangedSince)
{
    TCustomRVData data;
    EXPECT_EQ(data.firstChangedSince(data.changeReports()), INT_MAX);
    const std::uint64_t start = data.changeReports();
    data.changedFrom(7);
    const std::uint64_t after7 = data.changeReports();
    data.changedFrom(9);
    data.changedFrom(8);
    EXPECT_EQ(data.firstChangedSince(start), 7);
    EXPECT_EQ(data.firstChangedSince(after7), 8);
    EXPECT_EQ(data.firstChangedSince(data.changeReports()), INT_MAX);
    data.changed();
    EXPECT_EQ(data.firstChangedSince(after7), 0);

    // Many reports, each from a later item, as a long text shown piece by piece makes them.
    std::vector<std::uint64_t> before;
    for (int i = 0; i < 1000; ++i) {
        before.push_back(data.changeReports());
        data.changedFrom(10 + i);
    }
    for (const int i : {0, 500, 900, 990, 999})
        EXPECT_LE(data.firstChangedSince(before[std::size_t(i)]), 10 + i) << i;
    // The latest reports are named exactly.
    EXPECT_EQ(data.firstChangedSince(before[999]), 1009);
    EXPECT_EQ(data.firstChangedSince(before[990]), 1000);
}

// Items appended in a run report their change when the outermost run ends, from the first of
// them; a change reported meanwhile takes them with it. A text read into a view laid out
// before shows whole at the next layout, the lines above it kept.
TEST(RichViewLayout, ItemsAppendedInARunReportTheirChangeWhenItEnds)
{
    TCustomRVData data;
    data.addText(QStringLiteral("a"), 0);
    data.addText(QStringLiteral("b"), 0);
    const std::uint64_t start = data.changeReports();
    {
        const TCustomRVData::AppendRun run(data);
        {
            const TCustomRVData::AppendRun inner(data);
            data.addText(QStringLiteral("c"), 0);
        }
        data.addText(QStringLiteral("d"), 0);
        EXPECT_EQ(data.firstChangedSince(start), INT_MAX);
    }
    EXPECT_EQ(data.firstChangedSince(start), 2);
    const std::uint64_t second = data.changeReports();
    std::uint64_t afterMiddle = 0;
    {
        const TCustomRVData::AppendRun run(data);
        data.addText(QStringLiteral("e"), 0); // item 4
        data.changedFrom(5);                  // reports item 4 with it
        afterMiddle = data.changeReports();
        data.addText(QStringLiteral("f"), 0); // item 5
        data.insertItem(0, std::make_unique<TCustomRVItemInfo>(0)); // not at the end: reported at once
        EXPECT_EQ(data.firstChangedSince(afterMiddle), 0);
    }
    EXPECT_EQ(data.firstChangedSince(second), 0);

    ViewFixture f;
    f.data().addText(QStringLiteral("First line"), 0);
    f.view->format();
    const RVLine firstLine = lineOf(*f.view, 0);
    const std::uint64_t beforeRead = f.data().changeReports();
    PictureBudget pictures{25'000'000};
    TRichViewXML x(pictures);
    x.RichView = f.view.get();
    x.LoadFromBytes(QByteArrayLiteral("<rvxml><document><text>Second</text><text br=\"0\"> part</text>"
                                      "<text>Third</text></document></rvxml>"));
    ASSERT_EQ(f.data().itemCount(), 4);
    EXPECT_EQ(f.data().firstChangedSince(beforeRead), 1);
    f.view->format();
    ASSERT_TRUE(f.view->layout());
    EXPECT_EQ(lineOf(*f.view, 0).top, firstLine.top);
    EXPECT_EQ(lineOf(*f.view, 1).top, lineOf(*f.view, 2).top);
    EXPECT_GT(lineOf(*f.view, 3).top, lineOf(*f.view, 2).top);
}

// Views whose text changed in a row are laid out by the queued layout once each, after their
// last change, and none that was freed meanwhile; a view changed after that is laid out
// again by the next one. (The views are hidden: no paint lays them out.)
TEST(RichViewLayout, ViewsChangedInARowAreLaidOutByTheQueuedLayout)
{
    ViewFixture first, freed, last;
    for (ViewFixture* f : {&first, &freed, &last}) {
        f->view->hide();
        f->data().addText(QStringLiteral("Some text"), 0);
        f->view->contentChanged();
    }
    first.data().addText(QStringLiteral("More text"), 0);
    first.view->contentChanged();
    const int firstBefore = first.view->layouts(), lastBefore = last.view->layouts();
    freed.view.reset();
    QCoreApplication::processEvents();
    ASSERT_TRUE(first.view->layout());
    ASSERT_TRUE(last.view->layout());
    EXPECT_EQ(first.view->layouts(), firstBefore + 1);
    EXPECT_EQ(last.view->layouts(), lastBefore + 1);
    EXPECT_GT(lineOf(*first.view, 1).top, lineOf(*first.view, 0).top);

    last.data().addText(QStringLiteral("Later"), 0);
    last.view->contentChanged();
    EXPECT_FALSE(last.view->layout());
    QCoreApplication::processEvents();
    ASSERT_TRUE(last.view->layout());
    EXPECT_EQ(last.view->layouts(), lastBefore + 2);
    EXPECT_EQ(first.view->layouts(), firstBefore + 1);
}

TEST(RichViewLayout, ControlsStandOnTheBaselineByTheirDescent)
{
    ViewFixture f;
    f.data().addText(QStringLiteral("Answer: "), 0);
    auto* plain = new QPushButton(QStringLiteral("plain"));
    plain->resize(60, 24);
    auto* deep = new BaselineBox(QStringLiteral("deep"), 7);
    deep->resize(50, 30);
    auto* middle = new QLabel(QStringLiteral("mid"));
    middle->resize(30, 40);
    auto* shifted = new QLabel(QStringLiteral("up"));
    shifted->resize(20, 10);
    addControl(f.data(), plain, true);
    addControl(f.data(), deep, true);
    addControl(f.data(), middle, true, rvvaMiddle);
    TRVControlItemInfo* up = addControl(f.data(), shifted, true);
    up->vShift = 5;
    up->vShiftAbs = true;
    f.data().addText(QStringLiteral(" big"), 1, 0, true);
    f.view->format();

    const int base = baselineOf(*f.view, 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(lineOf(*f.view, i).baseline, lineOf(*f.view, 0).baseline) << "one line " << i;
    // A control that gives no descent stands on the baseline; one that does reaches below it.
    EXPECT_EQ(plain->geometry().bottom() + 1, base);
    EXPECT_EQ(deep->geometry().bottom() + 1, base + 7);
    EXPECT_EQ(middle->geometry().top() + 20, base);    // centred on the baseline
    EXPECT_EQ(shifted->geometry().bottom() + 1, base - 5);
    // Spacing of 1 pixel around each control.
    EXPECT_EQ(deep->geometry().left(), plain->geometry().right() + 1 + 2);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->parentWidget(), f.view->viewport());
    // The line is tall enough for all of them.
    const RVLine& line = lineOf(*f.view, 0);
    EXPECT_GE(line.baseline - line.top, 40 / 2 + 1);
    EXPECT_GE(line.top + line.height - line.baseline, 20 + 1);

    // Scrolling moves the controls with the text.
    for (int i = 0; i < 40; ++i)
        f.data().addText(QStringLiteral("filler line"), 0);
    f.view->format();
    const QRect before = deep->geometry();
    f.view->setVScrollPos(15);
    EXPECT_EQ(deep->geometry(), before.translated(0, -15));

    // A control that grows makes the text lay out again.
    f.view->setVScrollPos(0);
    deep->resize(50, 60);
    QApplication::processEvents();
    EXPECT_EQ(deep->geometry().bottom() + 1, baselineOf(*f.view, 0) + 7);
    EXPECT_GE(baselineOf(*f.view, 0), f.view->settings().topMargin + 60 - 7);

    // A control given to an item in place of another stands by its own descent (by its class,
    // by a "descent" property, or none), whatever the one before said.
    auto* itemOfDeep = static_cast<TRVControlItemInfo*>(f.data().item(2));
    auto* deeper = new BaselineBox(QStringLiteral("deeper"), 11);
    deeper->resize(50, 30);
    auto* byProperty = new QLabel(QStringLiteral("prop"));
    byProperty->resize(40, 30);
    byProperty->setProperty("descent", 4);
    auto* none = new QLabel(QStringLiteral("none"));
    none->resize(40, 30);
    const std::pair<QWidget*, int> swaps[] = {{deeper, 11}, {byProperty, 4}, {none, 0}};
    for (auto [control, descent] : swaps) {
        itemOfDeep->setControl(control);
        f.view->format();
        EXPECT_EQ(control->geometry().bottom() + 1, baselineOf(*f.view, 0) + descent) << descent;
    }
}

TEST(RichViewLayout, TextLinesWrapAndAlign)
{
    ViewFixture f;
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    f.data().addText(words, 0);
    f.data().addText(QStringLiteral("tail"), 1, 0, true);
    f.view->format();
    const RVDocLayout* l = f.view->layout();
    ASSERT_GT(l->lines.size(), 3u);
    const int width = f.view->textWidth();
    for (const RVLine& line : l->lines) {
        const RVBox& last = l->boxes[std::size_t(line.firstBox + line.boxCount - 1)];
        EXPECT_LE(last.x + last.inkWidth, width);
        EXPECT_EQ(line.top + line.height, (&line == &l->lines.back()) ? l->height : (&line + 1)->top);
    }
    // A narrower view needs more lines.
    const std::size_t lines = l->lines.size();
    f.view->resize(200, 300);
    QApplication::processEvents();
    EXPECT_GT(f.view->layout()->lines.size(), lines);

    // Centred and right-aligned paragraphs; a no-wrap paragraph stays one line.
    f.sheet.paraStyles[1].alignment = RVAlignment::Center;
    f.sheet.paraStyles[2].alignment = RVAlignment::Right;
    f.sheet.paraStyles[3].noWrap = true;
    ViewFixture g;
    g.sheet.paraStyles[1].alignment = RVAlignment::Center;
    g.sheet.paraStyles[2].alignment = RVAlignment::Right;
    g.sheet.paraStyles[3].noWrap = true;
    g.data().addText(QStringLiteral("mid"), 0, 1);
    g.data().addText(QStringLiteral("right"), 0, 2);
    g.data().addText(words, 0, 3);
    g.view->format();
    const RVDocLayout* gl = g.view->layout();
    const int w = g.view->textWidth();
    const RVBox& mid = gl->boxes[std::size_t(gl->lines[0].firstBox)];
    EXPECT_NEAR(mid.x + mid.inkWidth / 2.0, w / 2.0, 1.0);
    const RVBox& right = gl->boxes[std::size_t(gl->lines[1].firstBox)];
    EXPECT_EQ(right.x + right.inkWidth, w);
    EXPECT_EQ(gl->lines.size(), 3u);
}

TEST(RichViewLayout, MillionCharacterRunsLayOutWhole)
{
    // One run of a million characters lays out in one pass over its text, whether it has
    // blanks to break at, none at all, or needs the boundary finder (Greek). Every character
    // stands on exactly one line, in order, and no line reaches past the text width but by a
    // single character too wide for any line.
    const int n = 1000000;
    struct Row {
        const char* what;
        QString text;
    };
    QString words, oneWord(n, u'm'), greek;
    words.reserve(n);
    greek.reserve(n);
    while (words.size() < n)
        words += words.size() % 7 == 6 ? u' ' : u'a';
    while (greek.size() < n)
        greek += greek.size() % 9 == 8 ? QChar(u' ') : QChar(char16_t(0x03B1 + greek.size() % 9));
    const Row rows[] = {{"words", words}, {"one word", oneWord}, {"greek words", greek}};
    for (const Row& r : rows) {
        TRVStyle sheet;
        TCustomRVData d;
        d.addText(r.text, 0);
        RVLayoutEngine e(sheet);
        const int width = 400;
        const auto l = e.layout(d, width);
        int next = 0;
        for (const RVLine& line : l->lines)
            for (int i = 0; i < line.boxCount; ++i) {
                const RVBox& b = l->boxes[std::size_t(line.firstBox + i)];
                ASSERT_EQ(b.from, next) << r.what;
                ASSERT_GT(b.length, 0) << r.what;
                ASSERT_TRUE(b.x + b.inkWidth <= width || b.length == 1) << r.what << " line at " << line.top;
                next += b.length;
            }
        EXPECT_EQ(next, n) << r.what;
        EXPECT_GT(l->lines.size(), 1000u) << r.what;
        // Drawing the last lines shapes only what shows.
        QImage img(width, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        paintLayout(p, *l, QPoint(0, 200 - l->height), QRect(0, l->height - 200, width, 200), sheet, {});
        p.end();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += img.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 1000) << r.what;
    }
}

TEST(RichViewLayout, LayoutIsTheSameWhenMeasuredWordsAreDropped)
{
    // Word widths are kept between layouts up to a limit, then dropped and measured again.
    // A document with more distinct words than that lays out the same the second time, and the
    // same as a short paragraph of its first words laid out alone.
    QString many, first;
    for (int i = 0; i < 40000; ++i) {
        QString w;
        for (int n = i; ; n /= 26) {
            w += QChar(char16_t(u'a' + n % 26));
            if (n < 26)
                break;
        }
        many += w + u' ';
        if (i < 200)
            first += w + u' ';
    }
    TRVStyle sheet;
    auto boxesOf = [&sheet](const QString& text, std::size_t count) {
        TCustomRVData d;
        d.addText(text, 0);
        RVLayoutEngine e(sheet);
        const auto l = e.layout(d, 300);
        std::vector<std::tuple<int, int, int, int>> out;
        for (std::size_t i = 0; i < std::min(count, l->boxes.size()); ++i) {
            const RVBox& b = l->boxes[i];
            out.emplace_back(b.x, b.width, b.from, b.length);
        }
        return out;
    };
    const auto once = boxesOf(many, std::size_t(-1));
    const auto again = boxesOf(many, std::size_t(-1));
    EXPECT_EQ(once, again);
    const auto alone = boxesOf(first, 3);
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(std::vector(once.begin(), once.begin() + 3), alone);
}

TEST(RichViewLayout, TablesWithMergedCells)
{
    ViewFixture f;
    f.loadBody(QStringLiteral(
        "<table rows=\"3\" cols=\"3\" borderwidth=\"1\" cellborderwidth=\"1\" cellpadding=\"3\">"
        "<row><cell colspan=\"2\"><text>wide merged cell</text></cell><cell/><cell><text>c</text></cell></row>"
        "<row><cell rowspan=\"2\"><text>tall</text></cell><cell><text>e</text></cell><cell><text>f</text></cell></row>"
        "<row><cell/><cell><text>h</text></cell><cell valign=\"bottom\"><text>i</text></cell></row></table>"
        "<text>after</text>"));
    f.view->format();
    const RVDocLayout* l = f.view->layout();
    ASSERT_EQ(l->tables.size(), 1u);
    const RVTableLayout& t = l->tables[0];
    ASSERT_EQ(t.cells.size(), 7u);
    auto cellAt = [&](int r, int c) -> const RVCellLayout& {
        for (const RVCellLayout& cl : t.cells)
            if (cl.row == r && cl.col == c)
                return cl;
        throw std::runtime_error("no cell");
    };
    const RVCellLayout& wide = cellAt(0, 0);
    EXPECT_EQ(wide.rect.left(), t.colLeft[0]);
    EXPECT_EQ(wide.rect.right() + 1, t.colLeft[1] + t.colWidth[1]);
    const RVCellLayout& tall = cellAt(1, 0);
    EXPECT_EQ(tall.rect.top(), t.rowTop[1]);
    EXPECT_EQ(tall.rect.bottom() + 1, t.rowTop[2] + t.rowHeight[2]);
    // Spacing 2 between cells and to the border, border 1.
    EXPECT_EQ(t.colLeft[0], 1 + 2);
    EXPECT_EQ(t.colLeft[1], t.colLeft[0] + t.colWidth[0] + 2);
    EXPECT_EQ(t.width, t.colLeft[2] + t.colWidth[2] + 2 + 1);
    // Cell content starts inside border and padding; bottom alignment pushes it down.
    EXPECT_EQ(cellAt(0, 2).contentLeft, 1 + 3);
    const RVCellLayout& bottom = cellAt(2, 2);
    EXPECT_EQ(bottom.contentTop + bottom.content->height + 1 + 3, bottom.rect.height());
    // The table takes a line of its own; the text after it starts below.
    EXPECT_EQ(f.view->itemTop(1), f.view->itemTop(0) + t.height);
    EXPECT_EQ(cellAt(0, 2).content->data->item(0)->text, "c");
    // The merged cell's text fits its width.
    EXPECT_LE(wide.content->contentWidth(), wide.rect.width() - 2 * 4);
}

// A table wider than its room with every column at its narrowest keeps its size on the screen;
// laid out for paper it is drawn smaller as a whole, its line as much shorter, so that its
// ink ends inside the room; text below follows it there.
TEST(RichViewLayout, ATableWiderThanItsRoomIsDrawnSmallerOnPaperOnly)
{
    ViewFixture f;
    f.loadBody(QStringLiteral("<table rows=\"2\" cols=\"3\" color=\"$00E07814\" cellpadding=\"2\"><row>"
                              "<cell><text>TABLESPOONFULS</text></cell><cell><text>OBSERVATIONS</text></cell>"
                              "<cell><text>MEASUREMENTS</text></cell></row><row><cell><text>a</text></cell>"
                              "<cell><text>b</text></cell><cell><text>c</text></cell></row></table><text>after</text>"));
    constexpr int Room = 160;
    for (const bool paper : {false, true}) {
        std::optional<PaperLayoutScope> scope;
        if (paper)
            scope.emplace();
        RVLayoutEngine engine(f.sheet);
        const auto l = engine.layout(f.data(), Room);
        scope.reset();
        ASSERT_EQ(l->tables.size(), 1u);
        const RVTableLayout& t = l->tables[0];
        const RVLine& line = l->lines[0];
        const RVBox& box = l->boxes[std::size_t(line.firstBox)];
        ASSERT_GT(t.width, Room) << "the columns at their narrowest pass the room";
        QImage page(2 * t.width, 2 * t.height, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            RVPaintOptions opt;
            opt.printing = paper;
            paintLayout(p, *l, QPoint(0, 0), QRect(0, 0, page.width(), page.height()), f.sheet, opt);
        }
        int inkRight = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qBlue(page.pixel(x, y)) > 150 && qRed(page.pixel(x, y)) < 110)
                    inkRight = std::max(inkRight, x);
        if (paper) {
            EXPECT_LT(t.scale, 1.0);
            EXPECT_EQ(box.width, Room);
            EXPECT_EQ(line.height, int(std::ceil(t.height * t.scale - 1e-4)));
            EXPECT_LT(inkRight, Room);
            EXPECT_GT(inkRight, Room - 4);
        } else {
            EXPECT_EQ(t.scale, 1.0);
            EXPECT_EQ(box.width, t.width);
            EXPECT_EQ(line.height, t.height);
            EXPECT_EQ(inkRight, t.width - 1);
        }
        EXPECT_EQ(l->lines[1].top, line.top + line.height) << "the text below follows the table's line";
    }
}

TEST(RichViewLayout, HyperlinksReactToTheMouse)
{
    ViewFixture f;
    f.data().addText(QStringLiteral("see "), 0);
    f.data().addText(QStringLiteral("this link"), 2, 0, true);
    f.data().item(1)->hint = QStringLiteral("target");
    f.view->format();
    int jumped = -1;
    QString hint;
    int hovered = -2;
    f.view->OnJump = [&](TCustomRVData* d, int item) {
        jumped = item;
        hint = d->item(item)->hint;
    };
    f.view->OnHover = [&](TCustomRVData*, int item) { hovered = item; };
    const RVDocLayout* l = f.view->layout();
    const RVLine& line = l->lines[0];
    const RVBox& link = l->boxes[std::size_t(line.firstBox + 1)];
    const QPoint at(f.view->settings().leftMargin + link.x + 5, f.view->settings().topMargin + line.baseline - 3);
    QTest::mouseMove(f.view->viewport(), at);
    EXPECT_EQ(hovered, 1);
    EXPECT_EQ(f.view->hotItem(), 1);
    EXPECT_EQ(f.view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(jumped, 1);
    EXPECT_EQ(hint, "target");
    // Plain text is not a link.
    QTest::mouseMove(f.view->viewport(), QPoint(f.view->settings().leftMargin + 2, at.y()));
    EXPECT_EQ(hovered, -1);
    jumped = -1;
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(f.view->settings().leftMargin + 2, at.y()));
    EXPECT_EQ(jumped, -1);
}

TEST(RichViewLayout, RendersDocumentToPicture)
{
    ViewFixture f;
    f.sheet.textStyles[1].color = clNavy;
    f.sheet.paraStyles[1].alignment = RVAlignment::Center;
    f.sheet.paraStyles[1].backColor = TColor(0xF0E0D0);
    f.sheet.paraStyles[2].leftIndent = 20;
    f.sheet.paraStyles[2].spaceBefore = 6;
    QImage pic(48, 32, QImage::Format_RGB32);
    pic.fill(qRgb(60, 140, 220));
    QPainter pp(&pic);
    pp.fillRect(8, 8, 32, 16, QColor(250, 210, 40));
    pp.end();
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        pic.save(&b, "BMP");
    }
    f.loadBody(QStringLiteral(
                   "<text textstyle=\"Bold\" parastyle=\"Para1\">A styled heading</text>"
                   "<text parastyle=\"Para2\">Body text with a </text><text textstyle=\"Link\" br=\"0\">link</text>"
                   "<text br=\"0\"> and a picture </text><image class=\"TBitmap\" img=\"%1\" br=\"0\">p</image>"
                   "<text br=\"0\"> standing on the baseline.</text>"
                   "<text>Fields: </text><control br=\"0\">plain</control><text br=\"0\"> and </text>"
                   "<control br=\"0\">deep</control><text br=\"0\"> end.</text>"
                   "<table rows=\"2\" cols=\"3\" borderwidth=\"1\" cellborderwidth=\"1\" color=\"clWhite\" cellpadding=\"4\">"
                   "<row><cell colspan=\"2\" color=\"$00E0FFE0\"><text>merged over two columns</text></cell>"
                   "<cell/><cell><text>c</text></cell></row>"
                   "<row><cell><text>d</text></cell><cell><text>e</text></cell><cell><text>f</text></cell></row></table>")
                   .arg(rvxml::bytesToHex(bmp)),
               [](TRichViewXML& x) {
                   x.OnLoadControl = [](TRichViewXML*, QString& name, const QString&) -> QWidget* {
                       if (name == u"plain") {
                           auto* b = new QPushButton(QStringLiteral("plain"));
                           b->resize(64, 26);
                           return b;
                       }
                       auto* d = new BaselineBox(QStringLiteral("x\u00B2 deep"), 9);
                       d->resize(70, 34);
                       return d;
                   };
               });
    f.view->resize(420, 320);
    f.view->format();
    QApplication::processEvents();
    const QImage shot = f.view->grab().toImage();
    const QString out = QStringLiteral(RIR_SOURCE_DIR "/build/richtext-render.png");
    QDir().mkpath(QStringLiteral(RIR_SOURCE_DIR "/build"));
    EXPECT_TRUE(shot.save(out));

    // Geometry: the picture and both controls share the baseline of their lines.
    const RVDocLayout* l = f.view->layout();
    ASSERT_EQ(f.data().itemCount(), 12);
    const int pictureItem = 4;
    const RVLine& picLine = lineOf(*f.view, pictureItem);
    for (int i = 0; i < picLine.boxCount; ++i) {
        const RVBox& b = l->boxes[std::size_t(picLine.firstBox + i)];
        if (b.itemNo == pictureItem) {
            EXPECT_EQ(l->contentRect(b, picLine, f.sheet).bottom() + 1, picLine.baseline);
            EXPECT_EQ(l->contentRect(b, picLine, f.sheet).size(), QSize(48, 32));
        }
    }
    auto* plain = static_cast<TRVControlItemInfo*>(f.data().item(7))->control();
    auto* deep = static_cast<TRVControlItemInfo*>(f.data().item(9))->control();
    const int base = baselineOf(*f.view, 7);
    EXPECT_EQ(baselineOf(*f.view, 9), base);
    EXPECT_EQ(plain->geometry().bottom() + 1, base);
    EXPECT_EQ(deep->geometry().bottom() + 1, base + 9);
    // The document picture without widgets has the same size as the laid-out document.
    const QImage doc = f.view->renderToImage();
    EXPECT_EQ(doc.height(), f.view->documentHeight());
}

TEST(RichViewLayout, ListMarkersTabsAndPercentWidth)
{
    ViewFixture f;
    RVListStyle ls;
    ls.name = QStringLiteral("Steps");
    RVListLevel lv;
    lv.type = RVListType::Decimal;
    lv.formatString = QStringLiteral("%0:s.");
    lv.leftIndent = 30;
    lv.firstIndent = 0;
    ls.levels.push_back(lv);
    RVListLevel sub = lv;
    sub.type = RVListType::LowerAlpha;
    sub.formatString = QStringLiteral("%0:s.%1:s)");
    sub.leftIndent = 50;
    ls.levels.push_back(sub);
    f.sheet.listStyles.push_back(ls);
    f.sheet.paraStyles[1].tabs = {{150, RVAlignment::Left, QString()}};
    f.loadBody(QStringLiteral("<marker style=\"Steps\"/><text br=\"0\">first</text>"
                              "<marker style=\"Steps\" level=\"1\"/><text br=\"0\">sub</text>"
                              "<marker style=\"Steps\"/><text br=\"0\">second</text>"
                              "<marker style=\"Steps\" start=\"7\" usestart=\"1\"/><text br=\"0\">seventh</text>"
                              "<text parastyleno=\"1\">a</text><tab br=\"0\"/><text br=\"0\">at the stop</text>"
                              "<text>x</text><tab br=\"0\"/><text br=\"0\">default stop</text>"));
    f.view->format();
    auto marker = [&](int i) { return static_cast<TRVMarkerItemInfo&>(f.item(i)).markerText; };
    EXPECT_EQ(marker(0), "1.");
    EXPECT_EQ(marker(2), "1.a)");
    EXPECT_EQ(marker(4), "2.");
    EXPECT_EQ(marker(6), "7.");
    const RVDocLayout* l = f.view->layout();
    auto boxOf = [&](int item) -> const RVBox& {
        for (const RVBox& b : l->boxes)
            if (b.itemNo == item)
                return b;
        throw std::runtime_error("no box");
    };
    EXPECT_EQ(boxOf(1).x, 30);   // the text after a marker starts at the level's indent
    EXPECT_EQ(boxOf(3).x, 50);
    EXPECT_EQ(boxOf(10).x, 150);  // the paragraph's tab stop
    EXPECT_EQ(boxOf(13).x, 48);   // the default stops
    // A control of 50 per cent of the text width.
    ViewFixture g;
    auto* w = new QLabel(QStringLiteral("half"));
    w->resize(10, 20);
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, w);
    ci->percentWidth = 50;
    g.data().appendItem(std::move(ci));
    g.view->format();
    EXPECT_EQ(w->width(), g.view->textWidth() / 2 - 2);
}

TEST(RichViewLayout, RegisteredControlItemClass)
{
    // Other modules register their own item class for the problem's control items.
    struct Mine : TRVControlItemInfo {
        Mine() : TRVControlItemInfo(rvkind::ProblemControl) {}
        int applied = 0;
        void applyTextStyle() override
        {
            ++applied;
            TRVControlItemInfo::applyTextStyle();
        }
    };
    TCustomRVItemInfo::registerClass(rvkind::ProblemControl, [](TCustomRVData*, int textStyleNo) {
        auto m = std::make_unique<Mine>();
        m->setTextStyleNo(textStyleNo);
        return m;
    });
    ViewFixture f;
    f.loadBody(QStringLiteral("<control textstyle=\"Bold\">c</control>"), [](TRichViewXML& x) {
        x.OnLoadControl = [](TRichViewXML*, QString&, const QString&) -> QWidget* { return new QLabel; };
    });
    TCustomRVItemInfo::registerClass(rvkind::ProblemControl, nullptr);
    auto* m = dynamic_cast<Mine*>(&f.item(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->textStyleNo(), 1);
    EXPECT_GT(m->applied, 0);
    EXPECT_TRUE(m->control()->font().bold());
    // A text style outside the sheet gives the control the fallback style's font.
    m->setTextStyleNo(99);
    EXPECT_FALSE(m->control()->font().bold());
}

namespace {

// The character a text box starts or ends with; a blank for other boxes.
QChar boxEdge(const TCustomRVData& d, const RVBox& b, bool end)
{
    if (b.lineIndex < 0 || b.length <= 0)
        return u' ';
    return d.item(b.itemNo)->text.at(end ? b.from + b.length - 1 : b.from);
}

} // namespace

TEST(RichViewLayout, JustifiedLinesReachTheRightEdge)
{
    ViewFixture f;
    f.sheet.paraStyles[1].alignment = RVAlignment::Justify;
    TCustomRVData& d = f.data();
    d.addText(QStringLiteral("Justified text spreads the room left on each wrapped line over its blanks, "), 0, 1);
    d.addText(QStringLiteral("across runs of other styles "), 1, 1, true);
    d.addText(QStringLiteral("but not on the last line."), 0, 1, true);
    auto forced = std::make_unique<TCustomRVItemInfo>(0);
    forced->text = QStringLiteral("A forced line end");
    forced->paraNo = 1;
    forced->lineBreakInPara = true;
    d.appendItem(std::move(forced));
    d.addText(QStringLiteral("is not spread either."), 0, 1, true);
    const int width = 230;
    RVLayoutEngine engine(f.sheet);
    const auto l = engine.layout(d, width);
    const int forcedLine = l->itemLine[3];
    ASSERT_GT(forcedLine, 2);
    for (int k = 0; k < int(l->lines.size()); ++k) {
        const RVLine& line = l->lines[std::size_t(k)];
        ASSERT_GT(line.boxCount, 0);
        const RVBox& last = l->boxes[std::size_t(line.firstBox + line.boxCount - 1)];
        const bool ends = k == forcedLine - 1 || k + 1 == int(l->lines.size());
        if (ends)
            EXPECT_LT(last.x + last.inkWidth, width - 10) << k;
        else
            EXPECT_NEAR(last.x + last.inkWidth, width, 1) << k;
        // Boxes follow each other without gaps or overlaps.
        for (int b = 1; b < line.boxCount; ++b) {
            const RVBox& p = l->boxes[std::size_t(line.firstBox + b - 1)];
            EXPECT_EQ(p.x + p.width, l->boxes[std::size_t(line.firstBox + b)].x) << k;
        }
    }
}

TEST(RichViewLayout, NoLineBreaksWhereRunsMeetInsideAWord)
{
    // "multi" + "style" + "word" are one word in three runs; at every width the word stays whole
    // and no text is lost.
    ViewFixture f;
    TCustomRVData& d = f.data();
    d.addText(QStringLiteral("Some leading words and a multi"), 0);
    d.addText(QStringLiteral("style"), 1, 0, true);
    d.addText(QStringLiteral("word, then the rest of it."), 0, 0, true);
    RVLayoutEngine engine(f.sheet);
    int carried = 0;
    for (int width = 120; width <= 420; ++width) {
        const auto l = engine.layout(d, width);
        std::vector<int> chars(3, 0);
        for (std::size_t k = 0; k < l->lines.size(); ++k) {
            const RVLine& line = l->lines[k];
            for (int b = 0; b < line.boxCount; ++b)
                chars[std::size_t(l->boxes[std::size_t(line.firstBox + b)].itemNo)] +=
                    l->boxes[std::size_t(line.firstBox + b)].length;
            if (k == 0)
                continue;
            const RVLine& prev = l->lines[k - 1];
            const RVBox& a = l->boxes[std::size_t(prev.firstBox + prev.boxCount - 1)];
            const RVBox& b = l->boxes[std::size_t(line.firstBox)];
            if (a.itemNo != b.itemNo) {
                EXPECT_TRUE(boxEdge(d, a, true).isSpace() || boxEdge(d, b, false).isSpace())
                    << "width " << width << " line " << k;
            }
            if (b.itemNo == 0 && b.from == d.item(0)->text.indexOf(QStringLiteral("multi")))
                ++carried;
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(chars[std::size_t(i)], d.item(i)->text.size()) << width;
        EXPECT_EQ(l->itemLine[0], 0);
    }
    EXPECT_GT(carried, 0);
}

TEST(RichViewLayout, ListNumberingContinuousAndLegal)
{
    // A list interrupted by a plain paragraph goes on counting, or starts again when its level
    // is not continuous; legal numbering writes the levels above in decimal.
    const QString body = QStringLiteral(
        "<marker style=\"L\"/><text br=\"0\">one</text>"
        "<marker style=\"L\" level=\"1\"/><text br=\"0\">sub</text>"
        "<text>plain paragraph</text>"
        "<marker style=\"L\" level=\"1\"/><text br=\"0\">sub again</text>"
        "<marker style=\"L\"/><text br=\"0\">two</text>");
    struct Case {
        bool continuous, legal;
        const char* sub1;
        const char* sub2;
        const char* two;
    } cases[] = {
        {true, false, "I.1", "I.2", "II."},
        {false, false, "I.1", "I.1", "II."},
        {true, true, "1.1", "1.2", "II."},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        RVListStyle ls;
        ls.name = QStringLiteral("L");
        RVListLevel top;
        top.type = RVListType::UpperRoman;
        top.formatString = QStringLiteral("%0:s.");
        top.continuous = c.continuous;
        ls.levels.push_back(top);
        RVListLevel sub = top;
        sub.type = RVListType::Decimal;
        sub.formatString = QStringLiteral("%0:s.%1:s");
        sub.legalStyleNumbering = c.legal;
        ls.levels.push_back(sub);
        f.sheet.listStyles.push_back(ls);
        f.loadBody(body);
        f.view->format();
        auto marker = [&](int i) { return static_cast<TRVMarkerItemInfo&>(f.item(i)).markerText; };
        EXPECT_EQ(marker(0), "I.");
        EXPECT_EQ(marker(2), c.sub1);
        EXPECT_EQ(marker(5), c.sub2) << c.continuous << c.legal;
        EXPECT_EQ(marker(7), c.two) << c.continuous << c.legal;
    }
}

TEST(RichViewLayout, WideTextScrollsSideways)
{
    // A paragraph that does not wrap is wider than the view: the view scrolls sideways and the
    // control at the line's end moves with the text.
    ViewFixture f;
    f.sheet.paraStyles[1].noWrap = true;
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("word ");
    f.data().addText(longText, 0, 1);
    auto* w = new QLabel(QStringLiteral("end"));
    w->resize(30, 14);
    addControl(f.data(), w, true);
    f.data().item(1)->paraNo = 1;
    f.view->format();
    EXPECT_TRUE(f.view->needsHScroll());
    EXPECT_GT(f.view->documentWidth(), f.view->viewport()->width());
    QApplication::processEvents();
    const int x0 = w->x();
    f.view->setHScrollPos(80);
    EXPECT_EQ(f.view->hScrollPos(), 80);
    // Out of sight, the control follows once the queued events are handled.
    QApplication::processEvents();
    EXPECT_EQ(w->x(), x0 - 80);
    // The whole width can be reached.
    f.view->setHScrollPos(1 << 20);
    EXPECT_EQ(f.view->hScrollPos() + f.view->viewport()->width(), f.view->documentWidth());

    // A minimum text width wider than the view also scrolls; without a scroll bar it does not.
    ViewFixture g;
    g.data().addText(QStringLiteral("short"), 0);
    g.view->settings().minTextWidth = 900;
    g.view->settingsChanged();
    g.view->format();
    EXPECT_TRUE(g.view->needsHScroll());
    g.view->settings().minTextWidth = 0;
    g.view->settingsChanged();
    g.view->format();
    EXPECT_FALSE(g.view->needsHScroll());
    EXPECT_EQ(g.view->horizontalScrollBar()->maximum(), 0);
}

TEST(RichViewLayout, ViewSettingsShowOnScreen)
{
    // Margins move the text, the colour fills the view, the greatest text width wraps the
    // lines, and a background picture stands where its placement says.
    ViewFixture f;
    f.data().addText(QStringLiteral("Words that wrap at the greatest text width of the view settings."), 0);
    RVViewSettings& s = f.view->settings();
    s.leftMargin = 30;
    s.topMargin = 20;
    s.maxTextWidth = 120;
    s.backColor = TColor(0x00FFCC);
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    s.backImage = Graphic::fromImage(red);
    s.backStyle = RVBackgroundStyle::Center;
    f.view->settingsChanged();
    f.view->format();
    QApplication::processEvents();
    const QImage img = f.view->viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 2), color::toQColor(s.backColor));
    const QPoint mid(f.view->viewport()->width() / 2, f.view->viewport()->height() / 2);
    EXPECT_EQ(img.pixelColor(mid), QColor(Qt::red));
    EXPECT_EQ(f.view->textWidth(), 120);
    EXPECT_LE(f.view->layout()->contentWidth(), 120);
    EXPECT_GT(f.view->layout()->lines.size(), 2u);
    // No ink left of the margin or above it.
    int firstInkX = img.width(), firstInkY = img.height();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.lightness() < 60 && c.red() < 100) {
                firstInkX = std::min(firstInkX, x);
                firstInkY = std::min(firstInkY, y);
            }
        }
    EXPECT_GE(firstInkX, 30);
    EXPECT_GE(firstInkY, 20);
    EXPECT_LT(firstInkX, 40);
}

namespace {

// Every figure of two layouts of one list, lines, boxes, tables, backgrounds and blocks.
void expectSameLayout(const RVDocLayout& got, const RVDocLayout& want, const char* name)
{
    SCOPED_TRACE(name);
    const auto lineFigures = [](const RVDocLayout& l) {
        std::vector<std::vector<int>> out;
        for (const RVLine& x : l.lines)
            out.push_back({x.top, x.height, x.baseline, x.firstBox, x.boxCount, x.paraNo, x.paraStart, x.firstItem,
                           x.pageBreakBefore});
        return out;
    };
    const auto boxFigures = [](const RVDocLayout& l) {
        std::vector<std::vector<qreal>> out;
        for (const RVBox& b : l.boxes)
            out.push_back({qreal(b.itemNo), qreal(b.x), qreal(b.width), qreal(b.inkWidth), qreal(b.ascent),
                           qreal(b.descent), qreal(b.shift), qreal(b.lineIndex), qreal(b.from), qreal(b.length),
                           qreal(b.table), qreal(b.contentWidth), qreal(b.contentHeight), qreal(b.spacing),
                           b.wordSpacing});
        return out;
    };
    const auto tableFigures = [](const RVDocLayout& l) {
        std::vector<std::vector<int>> out;
        for (const RVTableLayout& t : l.tables) {
            std::vector<int> v{t.itemNo, t.width, t.height};
            v.insert(v.end(), t.rowTop.begin(), t.rowTop.end());
            v.insert(v.end(), t.colLeft.begin(), t.colLeft.end());
            for (const RVCellLayout& c : t.cells)
                v.insert(v.end(), {c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height(), c.content ? c.content->height : -1});
            out.push_back(v);
        }
        return out;
    };
    const auto paraFigures = [](const RVDocLayout& l) {
        std::vector<std::vector<int>> out;
        for (const RVParaBlock& p : l.paras)
            out.push_back({p.paraNo, p.top, p.bottom, p.left, p.right});
        return out;
    };
    const auto blockFigures = [](const RVDocLayout& l) {
        std::vector<std::vector<int>> out;
        for (const RVBlockStart& b : l.blocks)
            out.push_back({b.item, b.line, b.box, b.table, b.para, b.y});
        return out;
    };
    EXPECT_EQ(lineFigures(got), lineFigures(want));
    EXPECT_EQ(boxFigures(got), boxFigures(want));
    EXPECT_EQ(tableFigures(got), tableFigures(want));
    EXPECT_EQ(paraFigures(got), paraFigures(want));
    EXPECT_EQ(blockFigures(got), blockFigures(want));
    EXPECT_EQ(got.itemLine, want.itemLine);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.contentWidth(), want.contentWidth());
}

std::unique_ptr<TCustomRVItemInfo> textItem(const QString& text, bool continues, int paraNo = 0)
{
    auto it = std::make_unique<TCustomRVItemInfo>(0);
    it->text = text;
    it->continuesLine = continues;
    it->paraNo = paraNo;
    return it;
}

} // namespace

TEST(RichViewLayout, LaterChangesKeepTheLinesAboveAndMatchAFullLayout)
{
    // A document of wrapped paragraphs with a control on the second line; item 2 is the
    // control, item 5 starts the last paragraph.
    const QString start = QStringLiteral(
        "<text>first paragraph with words that wrap over the narrow view</text><text br=\"0\"> and goes</text>");
    struct Case {
        const char* name;
        std::function<void(ViewFixture&, QPushButton*)> edit;
    };
    const Case cases[] = {
        {"text appended to the last paragraph",
         [](ViewFixture& f, QPushButton*) { f.loadBody(QStringLiteral("<text br=\"0\"> on with more words that wrap again</text>")); }},
        {"paragraphs appended",
         [](ViewFixture& f, QPushButton*) {
             f.loadBody(QStringLiteral("<text>third</text><text textstyle=\"Bold\">fourth in bold type</text>"));
         }},
        {"a control appended on the line",
         [](ViewFixture& f, QPushButton*) { addControl(f.data(), new QPushButton(QStringLiteral("Tall one")), true); }},
        {"a rule and a table appended",
         [](ViewFixture& f, QPushButton*) {
             f.data().appendItem(std::make_unique<TRVBreakItemInfo>());
             f.loadBody(QStringLiteral("<table rows=\"1\" cols=\"2\" borderwidth=\"1\"><row><cell><text>a b c d e</text></cell>"
                                       "<cell><text>f</text></cell></row></table><text>after the table</text>"));
         }},
        {"the control grown",
         [](ViewFixture& f, QPushButton* b) {
             b->resize(b->width() + 40, b->height() + 30);
             f.view->contentChangedFrom(2);
         }},
        {"the control replaced",
         [](ViewFixture& f, QPushButton*) {
             static_cast<TRVControlItemInfo*>(f.data().item(2))->setControl(new QPushButton(QStringLiteral("A much wider button")));
         }},
        {"an item inserted in the middle",
         [](ViewFixture& f, QPushButton*) { f.data().insertItem(3, textItem(QStringLiteral("new paragraph"), false)); }},
        {"an item joining the paragraph above inserted",
         [](ViewFixture& f, QPushButton*) { f.data().insertItem(4, textItem(QStringLiteral(" joined on"), true)); }},
        {"the end of the first paragraph removed",
         [](ViewFixture& f, QPushButton*) { f.data().deleteItems(3, 1); }},
        {"the last items removed",
         [](ViewFixture& f, QPushButton*) { f.data().deleteItems(f.data().itemCount() - 2, 2); }},
        {"the last item taken",
         [](ViewFixture& f, QPushButton*) { f.data().takeItem(f.data().itemCount() - 1); }},
        {"a list appended",
         [](ViewFixture& f, QPushButton*) {
             f.loadBody(QStringLiteral("<marker style=\"Steps\"/><text br=\"0\">one</text>"
                                       "<marker style=\"Steps\"/><text br=\"0\">two</text>"));
         }},
        {"a list continued after a paragraph",
         [](ViewFixture& f, QPushButton*) {
             f.loadBody(QStringLiteral("<marker style=\"Steps\"/><text br=\"0\">one</text><text>between</text>"));
             f.loadBody(QStringLiteral("<marker style=\"Steps\"/><text br=\"0\">two</text>"
                                       "<marker style=\"Steps\" level=\"1\"/><text br=\"0\">two a</text>"));
         }},
        {"a line wider than the view added and taken away",
         [](ViewFixture& f, QPushButton*) {
             f.loadBody(QStringLiteral("<text>an_unbroken_word_much_wider_than_the_narrow_view_it_stands_in</text>"));
             if (!f.view->isFormatted())
                 f.view->format();
             EXPECT_GT(f.view->documentWidth(), f.view->viewport()->width());
             f.data().deleteItems(f.data().itemCount() - 1, 1);
         }},
        {"a paragraph widened and narrowed in place",
         [](ViewFixture& f, QPushButton*) {
             const int last = f.data().itemCount() - 1;
             f.data().item(last)->text = QStringLiteral("an_unbroken_word_much_wider_than_the_narrow_view_it_stands_in");
             f.view->reformatItem(last);
             EXPECT_GT(f.view->documentWidth(), f.view->viewport()->width());
             f.data().item(last)->text = QStringLiteral("short");
             f.view->reformatItem(last);
         }},
        {"items appended one by one, then the control grown above them",
         [](ViewFixture& f, QPushButton* b) {
             f.data().insertItem(f.data().itemCount(), textItem(QStringLiteral("one more paragraph"), false));
             f.data().insertItem(f.data().itemCount(), textItem(QStringLiteral(" and on"), true));
             b->resize(b->width() + 50, b->height() + 20);
             f.view->contentChangedFrom(2);
         }},
        {"several changes before one layout",
         [](ViewFixture& f, QPushButton* b) {
             f.loadBody(QStringLiteral("<text>appended</text>"));
             b->resize(b->width(), b->height() + 12);
             f.view->contentChangedFrom(2);
             f.data().insertItem(f.data().itemCount(), textItem(QStringLiteral(" tail"), true));
         }},
    };
    // Continuous numbering: the second marker of a list says "2." even after a paragraph
    // between.
    RVListStyle steps;
    steps.name = QStringLiteral("Steps");
    RVListLevel level;
    level.type = RVListType::Decimal;
    level.formatString = QStringLiteral("%0:s.");
    level.leftIndent = 30;
    level.continuous = true;
    steps.levels.push_back(level);
    level.type = RVListType::LowerAlpha;
    level.formatString = QStringLiteral("%0:s.%1:s)");
    steps.levels.push_back(level);
    const auto markerTexts = [](TCustomRVData& d) {
        QStringList out;
        for (int i = 0; i < d.itemCount(); ++i)
            if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(d.item(i)))
                out << m->markerText;
        return out;
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.sheet.listStyles.push_back(steps);
        // Tall enough that no scroll bar comes and narrows the text.
        f.view->resize(220, 900);
        f.loadBody(start);
        auto* button = new QPushButton(QStringLiteral("OK"));
        addControl(f.data(), button, true);
        f.loadBody(QStringLiteral("<text br=\"0\"> after the button</text><text>second paragraph of a few words</text>"
                                  "<text br=\"0\"> that goes on</text><text>last one</text>"));
        f.view->format();
        const RVDocLayout* before = f.view->layout();
        c.edit(f, button);
        // (The reader lays its view out itself after loading.)
        if (!f.view->isFormatted())
            f.view->format();
        // The layout was carried on, not made again.
        EXPECT_EQ(f.view->layout(), before) << c.name;
        const QStringList numbered = markerTexts(f.data());
        RVLayoutEngine engine(*f.view->style());
        const auto full = engine.layout(f.data(), f.view->textWidth());
        expectSameLayout(*f.view->layout(), *full, c.name);
        EXPECT_EQ(numbered, markerTexts(f.data())) << c.name;
        // Every control stands where the full layout puts it.
        std::vector<RVPlacedControl> placed;
        collectControls(*full, QPoint(f.view->settings().leftMargin - f.view->hScrollPos(),
                                      f.view->settings().topMargin - f.view->vScrollPos()),
                        placed);
        EXPECT_FALSE(placed.empty()) << c.name;
        for (const RVPlacedControl& pc : placed) {
            ASSERT_TRUE(pc.item->control()) << c.name;
            EXPECT_EQ(pc.item->control()->geometry(), pc.rect) << c.name;
            EXPECT_TRUE(pc.item->control()->isVisible()) << c.name;
        }
    }
}

TEST(RichViewLayout, ItemsStartingABlockAreLaidOutFromTheirOwnLine)
{
    // Items that start a paragraph (or a rule) after the last laid out, or where a block
    // started before, leave every line above them as it was: the layout goes on from their
    // first line and matches a full layout. An item that joins the paragraph above lays that
    // paragraph out again.
    TRVStyle sheet;
    struct Case {
        const char* name;
        std::function<void(TCustomRVData&)> change;
        int changedFrom;  // the first item changed
        int firstLine;    // where the layout goes on: -1 for the end of the old lines
    };
    const Case cases[] = {
        {"a paragraph appended", [](TCustomRVData& d) { d.appendItem(textItem(QStringLiteral("third paragraph"), false)); }, 4, -1},
        {"a rule appended", [](TCustomRVData& d) { d.appendItem(std::make_unique<TRVBreakItemInfo>()); }, 4, -1},
        {"a paragraph inserted where one starts",
         [](TCustomRVData& d) { d.insertItem(2, textItem(QStringLiteral("inserted before the second"), false)); }, 2, 1},
        {"words joining the last paragraph", [](TCustomRVData& d) { d.appendItem(textItem(QStringLiteral(" and on"), true)); }, 4, 1},
        {"a paragraph inserted inside one",
         [](TCustomRVData& d) { d.insertItem(1, textItem(QStringLiteral("cut in"), false)); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomRVData d;
        d.appendItem(textItem(QStringLiteral("first paragraph"), false));
        d.appendItem(textItem(QStringLiteral(" goes on"), true));
        d.appendItem(textItem(QStringLiteral("second one"), false));
        d.appendItem(textItem(QStringLiteral(" with more words"), true));
        RVLayoutEngine e(sheet);
        auto doc = e.layout(d, 400);
        ASSERT_EQ(doc->lines.size(), 2u);
        c.change(d);
        int firstLine = -2;
        ASSERT_TRUE(e.layoutFrom(*doc, d, c.changedFrom, &firstLine));
        EXPECT_EQ(firstLine, c.firstLine < 0 ? 2 : c.firstLine);
        expectSameLayout(*doc, *e.layout(d, 400), c.name);
    }
}

TEST(RichViewLayout, ScrolledControlsMatchAFullPlacement)
{
    // Sixty lines of a word and a control; the view shows a few of them. After each scroll the
    // controls in sight stand where a full placement puts them, none out of place shows, and
    // once the queued events are handled (or the view is asked) every control is in place.
    ViewFixture f;
    f.view->resize(300, 120);
    std::vector<QWidget*> controls;
    for (int i = 0; i < 60; ++i) {
        f.data().addText(QStringLiteral("line %1").arg(i), 0, 0, false);
        auto* w = new QLabel(QStringLiteral("c%1").arg(i));
        w->resize(40 + i % 3 * 10, 14 + i % 4);
        addControl(f.data(), w, true);
        controls.push_back(w);
    }
    f.view->format();
    QApplication::processEvents();
    const auto fullPlacement = [&] {
        std::vector<RVPlacedControl> placed;
        collectControls(*f.view->layout(), QPoint(f.view->settings().leftMargin - f.view->hScrollPos(),
                                                  f.view->settings().topMargin - f.view->vScrollPos()),
                        placed);
        return placed;
    };
    const auto expectAllPlaced = [&](const char* when, int pos) {
        const std::vector<RVPlacedControl> placed = fullPlacement();
        ASSERT_EQ(placed.size(), controls.size());
        for (const RVPlacedControl& pc : placed) {
            EXPECT_EQ(pc.item->control()->geometry(), pc.rect) << when << " at " << pos;
            EXPECT_TRUE(pc.item->control()->isVisible()) << when << " at " << pos;
        }
    };
    const QRect seen = f.view->viewport()->rect();
    ASSERT_GT(f.view->verticalScrollBar()->maximum(), 600);
    int round = 0;
    for (const int pos : {0, 25, 300, 310, 900, 40, 2000, 0, 615}) {
        f.view->setVScrollPos(pos);
        const int at = f.view->vScrollPos();
        int inSight = 0;
        for (const RVPlacedControl& pc : fullPlacement()) {
            const QWidget* w = pc.item->control();
            if (pc.rect.intersects(seen)) {
                ++inSight;
                EXPECT_EQ(w->geometry(), pc.rect) << "in sight at " << at;
            } else {
                EXPECT_FALSE(w->geometry().intersects(seen)) << "out of place in sight at " << at;
            }
        }
        EXPECT_GT(inSight, 0) << at;
        // Every other round the placement catches up through the event loop, else on request.
        if (++round % 2)
            QApplication::processEvents();
        else
            f.view->placeAllControls();
        expectAllPlaced("after catching up", at);
    }
    // A scroll, then the last line changes before the queued events are handled: the layout
    // that keeps the lines above comes after the placing was due, and the controls still follow.
    f.view->setVScrollPos(300);
    f.data().addText(QStringLiteral(" more"), 0, 0, true);
    f.view->contentChangedFrom(f.data().itemCount() - 1);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    expectAllPlaced("after a layout of the last line", f.view->vScrollPos());
    // Scrolls in a row without handling events, then a new layout from the top.
    for (const int pos : {100, 500, 200})
        f.view->setVScrollPos(pos);
    f.view->contentChanged();
    f.view->format();
    QApplication::processEvents();
    expectAllPlaced("after a full layout", f.view->vScrollPos());
    // Scrolls asked for later in a row: one happens, to the last, and the controls follow; a
    // scroll at once drops the one asked for later.
    f.view->scrollLater(100);
    f.view->scrollLater(500);
    QApplication::processEvents();
    EXPECT_EQ(f.view->vScrollPos(), 500);
    expectAllPlaced("after a scroll asked for later", 500);
    f.view->scrollLater(300);
    f.view->setVScrollPos(40);
    QApplication::processEvents();
    EXPECT_EQ(f.view->vScrollPos(), 40);
    EXPECT_FALSE(f.view->scrollPending());
}

namespace {
// A control that counts the times it is drawn.
class CountedPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::green);
    }
};

// A view 120 pixels high over `count` lines of a word and a control each, laid out.
template <typename Control>
std::vector<Control*> linesWithControls(ViewFixture& f, int count)
{
    f.view->resize(300, 120);
    std::vector<Control*> controls;
    for (int i = 0; i < count; ++i) {
        f.data().addText(QStringLiteral("line %1").arg(i), 0, 0, false);
        auto* w = new Control;
        w->resize(40, 14);
        addControl(f.data(), w, true);
        controls.push_back(w);
    }
    f.view->format();
    return controls;
}
} // namespace

TEST(RichViewLayout, ControlsAreDrawnOnceInSight)
{
    // Controls shown by a layout are drawn when they are in sight, and those out of sight are
    // drawn once a scroll brings them in, whether the scroll moves them at once or later.
    ViewFixture f;
    std::vector<CountedPaints*> controls = linesWithControls<CountedPaints>(f, 40);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    const QRect seen = f.view->viewport()->rect();
    const auto expectInSightDrawn = [&](int pos) {
        int inSight = 0;
        for (CountedPaints* w : controls)
            if (w->isVisible() && w->geometry().intersects(seen)) {
                ++inSight;
                EXPECT_GT(w->paints, 0) << "control at " << w->y() << " in sight at " << pos;
            }
        EXPECT_GT(inSight, 0) << pos;
    };
    expectInSightDrawn(0);
    for (const int pos : {200, 600, 10, 400}) {
        f.view->setVScrollPos(pos);
        settle();
        expectInSightDrawn(pos);
    }
    // A control shown in sight after the first paint is drawn too.
    f.data().addText(QStringLiteral("last"), 0, 0, false);
    auto* last = new CountedPaints;
    last->resize(40, 14);
    addControl(f.data(), last, true);
    controls.push_back(last);
    f.view->contentChangedFrom(f.data().itemCount() - 2);
    f.view->format();
    f.view->setVScrollPos(f.view->verticalScrollBar()->maximum());
    settle();
    ASSERT_TRUE(last->geometry().intersects(seen));
    expectInSightDrawn(f.view->vScrollPos());
}

namespace {
// A control that counts the times the style polishes it and the polish requests it gets, and
// draws a box of its own colour.
class CountedPolish : public QWidget {
public:
    int polished = 0;
    int requests = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Polish)
            ++polished;
        else if (e->type() == QEvent::PolishRequest)
            ++requests;
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 160, 90));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The control's place in the view's layout, in viewport coordinates.
QRect laidOutRect(const TCustomRichView& v, const QWidget* w)
{
    std::vector<RVPlacedControl> placed;
    collectControls(*v.layout(), QPoint(v.settings().leftMargin - v.hScrollPos(), v.settings().topMargin - v.vScrollPos()),
                    placed);
    for (const RVPlacedControl& pc : placed)
        if (pc.item->control() == w)
            return pc.rect;
    return {};
}
} // namespace

TEST(RichViewLayout, ShownControlsArePolishedOnceWithNoRequestLeftQueued)
{
    // Controls made and shown in sight before the event loop runs are polished when they show;
    // the request queued when each was made finds nothing left to do once the queue runs, and
    // none is left waiting in the queue. Every control in sight
    // is a shown widget in its place, polished once. Out of sight, a control that can be used
    // shows once the queued events are handled; a disabled one (a value shown in the text)
    // shows when a scroll brings it in, and the view looks the same either way.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled controls" : "disabled controls");
        ViewFixture f;
        std::vector<CountedPolish*> controls;
        {
            // The controls are made disabled before the view lays them out.
            f.view->resize(300, 120);
            for (int i = 0; i < 30; ++i) {
                f.data().addText(QStringLiteral("line %1").arg(i), 0, 0, false);
                auto* w = new CountedPolish;
                w->resize(40, 14);
                w->setEnabled(enabled);
                addControl(f.data(), w, true);
                controls.push_back(w);
            }
            f.view->format();
        }
        const QRect seen = f.view->viewport()->rect();
        std::vector<CountedPolish*> shownAtOnce;
        for (CountedPolish* w : controls)
            if (w->isVisible()) {
                shownAtOnce.push_back(w);
                EXPECT_TRUE(w->testAttribute(Qt::WA_WState_Polished));
                EXPECT_EQ(w->polished, 1);
            }
        EXPECT_GT(shownAtOnce.size(), 0u);
        EXPECT_LT(shownAtOnce.size(), controls.size());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        for (CountedPolish* w : controls) {
            const int handled = w->requests;
            EXPECT_LE(handled, 1);
            QCoreApplication::sendPostedEvents(w, QEvent::PolishRequest);
            EXPECT_EQ(w->requests, handled) << "a request to polish was left queued";
        }
        for (CountedPolish* w : shownAtOnce)
            EXPECT_EQ(w->polished, 1);
        const auto expectInSightShown = [&](const char* when) {
            for (CountedPolish* w : controls) {
                const QRect r = laidOutRect(*f.view, w);
                if (r.intersects(seen)) {
                    EXPECT_TRUE(w->isVisible()) << when << " at " << f.view->vScrollPos();
                    EXPECT_EQ(w->geometry(), r) << when << " at " << f.view->vScrollPos();
                }
                EXPECT_LE(w->polished, 1) << when;
            }
        };
        expectInSightShown("after the queue ran");
        int shown = 0;
        for (CountedPolish* w : controls)
            shown += w->isVisible();
        if (enabled)
            EXPECT_EQ(shown, int(controls.size()));
        else
            EXPECT_EQ(shown, int(shownAtOnce.size()));
        EXPECT_EQ(f.view->controlsWaitForSight(), !enabled);

        // Scrolled through, the view shows the same picture as when every control is placed.
        for (const int pos : {60, 200, 130, 400, 0}) {
            f.view->setVScrollPos(pos);
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            expectInSightShown("after a scroll");
            const QImage waiting = f.view->viewport()->grab().toImage();
            const QImage document = f.view->renderToImage();
            f.view->placeAllControls();
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            EXPECT_EQ(f.view->viewport()->grab().toImage(), waiting) << "at " << pos;
            EXPECT_EQ(f.view->renderToImage(), document) << "at " << pos;
            EXPECT_FALSE(f.view->controlsWaitForSight());
            // Laid out again, the controls out of sight wait once more.
            f.view->contentChanged();
            f.view->format();
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            EXPECT_EQ(f.view->viewport()->grab().toImage(), waiting) << "laid out again at " << pos;
        }
        for (CountedPolish* w : controls)
            EXPECT_EQ(w->polished, 1);
    }
}

TEST(RichViewLayout, DisabledControlsWaitingUnseenKeepTheTextLaidOutAroundThem)
{
    // A disabled control out of sight that grows moves the text after it, and one that is
    // enabled shows once the queued events are handled (the Tab key reaches it then).
    ViewFixture f;
    f.view->resize(300, 120);
    std::vector<QLabel*> labels;
    for (int i = 0; i < 30; ++i) {
        f.data().addText(QStringLiteral("line %1").arg(i), 0, 0, false);
        auto* w = new QLabel(QStringLiteral("%1").arg(i));
        w->adjustSize();
        w->setEnabled(false);
        addControl(f.data(), w, true);
        f.data().addText(QStringLiteral(" after"), 0, 0, true);
        labels.push_back(w);
    }
    f.view->format();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QLabel* unseen = labels[20];
    ASSERT_TRUE(unseen->isHidden());
    // A hidden widget reports no resize: the text is laid out again before it is drawn.
    unseen->setText(QStringLiteral("a longer value\non three\nlines"));
    unseen->adjustSize();
    const int lineAfter = f.view->itemTop(3 * 21);
    f.view->viewport()->repaint();
    EXPECT_EQ(laidOutRect(*f.view, unseen).size(), unseen->size());
    EXPECT_GT(f.view->itemTop(3 * 21), lineAfter) << "the text after the grown value moves down";
    EXPECT_EQ(f.view->renderToImage().height(), f.view->documentHeight());
    EXPECT_TRUE(unseen->isHidden());
    // Enabled, it is placed and shown, out of sight.
    labels[25]->setEnabled(true);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(labels[25]->isVisible());
    EXPECT_EQ(labels[25]->geometry(), laidOutRect(*f.view, labels[25]));
    EXPECT_TRUE(unseen->isHidden());
}

namespace {
// A value shown as a disabled box of its own colour, with the number it shows in it, its
// baseline 3 pixels above its bottom.
class ValueBox : public QWidget, public ControlDescent {
public:
    explicit ValueBox(int n) : m_n(n)
    {
        resize(30 + n % 3 * 10, 14 + n % 2 * 4);
        setEnabled(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(200, 40 + m_n * 6, 60));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_n));
    }
    std::optional<int> descent() const override { return 3; }

private:
    int m_n;
};

// Makes a value box when asked; counts what it made and whether it went unasked.
class ValueBoxMaker : public TRVControlMaker {
public:
    ValueBoxMaker(int n, std::vector<int>& made, int& dropped) : m_n(n), m_made(made), m_dropped(dropped) {}
    ~ValueBoxMaker() override
    {
        if (!m_asked)
            ++m_dropped;
    }
    QSize size() const override { return ValueBox(m_n).size(); }
    std::optional<int> descent() const override { return 3; }
    QWidget* make() override
    {
        m_asked = true;
        m_made.push_back(m_n);
        return new ValueBox(m_n);
    }

private:
    int m_n;
    std::vector<int>& m_made;
    int& m_dropped;
    bool m_asked = false;
};

// A line of text and a value box per line, given as boxes or as makers of them.
void linesWithValues(ViewFixture& f, int count, std::vector<int>* made, int* dropped)
{
    f.view->resize(300, 120);
    for (int i = 0; i < count; ++i) {
        f.data().addText(QStringLiteral("line %1 is").arg(i), 0, 0, false);
        auto ci = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl, nullptr, rvvaBaseline);
        ci->continuesLine = true;
        ci->setTextStyleNo(0);
        if (made)
            ci->setControlMaker(std::make_unique<ValueBoxMaker>(i, *made, *dropped));
        else
            ci->setControl(new ValueBox(i), true);
        f.data().appendItem(std::move(ci));
        f.data().addText(QStringLiteral(" here"), 0, 0, true);
    }
    f.view->format();
}
} // namespace

TEST(RichViewLayout, ControlsMadeWhenSeenShowAsControlsMadeAtOnce)
{
    // Values whose controls are made only when needed take the room their makers promise: the
    // view looks the same at every scroll as with the controls made at once, only the values
    // in sight are made (a scroll makes those it brings in, in their places), and code that
    // asks for a control gets it made. Makers never asked for go with their items.
    std::vector<int> made;
    int dropped = 0;
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    {
        ViewFixture eager;
        ViewFixture lazy;
        linesWithValues(eager, 30, nullptr, nullptr);
        linesWithValues(lazy, 30, &made, &dropped);
        settle();
        EXPECT_EQ(lazy.view->documentHeight(), eager.view->documentHeight());
        EXPECT_GT(made.size(), 0u);
        EXPECT_LT(made.size(), 10u) << "only the values in sight are made";
        const QRect seen = lazy.view->viewport()->rect();
        for (const int pos : {0, 150, 400, 90, 10000}) {
            eager.view->setVScrollPos(pos);
            lazy.view->setVScrollPos(pos);
            settle();
            EXPECT_EQ(lazy.view->viewport()->grab().toImage(), eager.view->viewport()->grab().toImage()) << "at " << pos;
            std::vector<RVPlacedControl> placed;
            const TCustomRichView& v = *lazy.view;
            collectControls(*v.layout(), QPoint(v.settings().leftMargin - v.hScrollPos(), v.settings().topMargin - v.vScrollPos()),
                            placed);
            for (const RVPlacedControl& pc : placed) {
                if (!pc.rect.intersects(seen)) {
                    continue;
                }
                const QWidget* w = pc.item->madeControl();
                ASSERT_NE(w, nullptr) << "a value in sight at " << pos << " is made";
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(w->geometry(), pc.rect);
            }
        }
        // The whole document drawn (as printed) shows every value, making those not made yet.
        const std::size_t madeBefore = made.size();
        ASSERT_LT(madeBefore, 30u);
        EXPECT_EQ(lazy.view->renderToImage(), eager.view->renderToImage());
        EXPECT_EQ(made.size(), 30u);
        EXPECT_EQ(dropped, 0);
    }
    // A control asked for by code is made once; the others go unmade with the view.
    made.clear();
    dropped = 0;
    {
        ViewFixture lazy;
        linesWithValues(lazy, 30, &made, &dropped);
        settle();
        const std::size_t inSight = made.size();
        auto* item = lazy.data().item(3 * 25 + 1)->asControl();
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->controlWaitsToBeMade());
        EXPECT_EQ(item->madeControl(), nullptr);
        QWidget* w = item->control();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(item->control(), w);
        EXPECT_FALSE(item->controlWaitsToBeMade());
        EXPECT_EQ(w->size(), ValueBox(25).size());
        EXPECT_EQ(made.size(), inSight + 1);
        EXPECT_EQ(made.back(), 25);
    }
    EXPECT_EQ(dropped, 30 - int(made.size()));
}

TEST(RichViewLayout, TextAddedWhileAScrollWaitsIsDrawnOnceWhereTheScrollGoes)
{
    // Pieces of text are added one by one, each laid out and followed by a scroll to its top
    // asked for later (as steps are shown). Each piece has a value made when seen and a field
    // that takes the focus. Fields are placed at once; the values wait for the scroll, so only
    // those in sight after it are made (and those of the first piece, placed before any scroll
    // was asked for). The view is drawn where the scroll goes, never before it, and looks as a
    // view that laid everything out at once and scrolled there.
    std::vector<int> made;
    int dropped = 0;
    ViewFixture f;
    f.view->resize(300, 120);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    struct PaintPositions : QObject {
        const TCustomRichView* view = nullptr;
        std::vector<int> at;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                at.push_back(view->vScrollPos());
            return false;
        }
    } paints;
    paints.view = f.view.get();
    f.view->viewport()->installEventFilter(&paints);
    constexpr int pieces = 30;
    std::vector<QWidget*> fields;
    // A line with a value, then a line with a field.
    const auto addPiece = [](TCustomRVData& d, int i, std::vector<int>& madeBy, int& droppedBy) {
        d.addText(QStringLiteral("piece %1 shows").arg(i), 0, 0, false);
        auto value = std::make_unique<TRVControlItemInfo>(rvkind::ProblemControl, nullptr, rvvaBaseline);
        value->continuesLine = true;
        value->setTextStyleNo(0);
        value->setControlMaker(std::make_unique<ValueBoxMaker>(i, madeBy, droppedBy));
        d.appendItem(std::move(value));
        d.addText(QStringLiteral("answer"), 0, 0, false);
        auto* field = new QLineEdit;
        field->resize(60, 20);
        addControl(d, field, true);
        return field;
    };
    for (int i = 0; i < pieces; ++i) {
        const int first = f.data().itemCount();
        QWidget* field = addPiece(f.data(), i, made, dropped);
        fields.push_back(field);
        f.view->contentChangedFrom(first);
        f.view->format();
        EXPECT_TRUE(field->isVisible()) << "a field is placed at once, piece " << i;
        f.view->scrollLater(f.view->itemTop(first));
    }
    EXPECT_LT(made.size(), 3u) << "values wait for the scroll";
    settle();
    const int end = f.view->vScrollPos();
    ASSERT_GT(end, 500);
    ASSERT_FALSE(paints.at.empty());
    for (const int at : paints.at)
        EXPECT_EQ(at, end) << "drawn before the scroll";

    const QRect seen = f.view->viewport()->rect();
    std::vector<RVPlacedControl> placed;
    collectControls(*f.view->layout(),
                    QPoint(f.view->settings().leftMargin - f.view->hScrollPos(), f.view->settings().topMargin - end), placed);
    ASSERT_EQ(placed.size(), std::size_t(2 * pieces));
    std::set<int> inSight;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const RVPlacedControl& pc = placed[i];
        if (i % 2 == 0 && pc.rect.intersects(seen))
            inSight.insert(int(i / 2));
        if (const QWidget* w = pc.item->madeControl(); w && w->isVisible() && pc.rect.intersects(seen)) {
            EXPECT_EQ(w->geometry(), pc.rect) << "control " << i;
        }
    }
    for (const int n : made)
        EXPECT_TRUE(n == 0 || inSight.count(n)) << "value " << n << " made out of sight";
    for (const int n : inSight)
        EXPECT_TRUE(std::count(made.begin(), made.end(), n)) << "value " << n << " in sight not made";
    for (QWidget* field : fields)
        EXPECT_TRUE(field->isVisible());
    // The fields take the keyboard in the order of the text.
    std::vector<QWidget*> tabOrder{fields.front()};
    for (QWidget* w = fields.front()->nextInFocusChain(); w != fields.front(); w = w->nextInFocusChain())
        if (qobject_cast<QLineEdit*>(w))
            tabOrder.push_back(w);
    EXPECT_EQ(tabOrder, fields);

    // The same text laid out at once and scrolled there looks the same.
    std::vector<int> madeAtOnce;
    int droppedAtOnce = 0;
    ViewFixture once;
    once.view->resize(300, 120);
    for (int i = 0; i < pieces; ++i)
        addPiece(once.data(), i, madeAtOnce, droppedAtOnce);
    once.view->format();
    once.view->setVScrollPos(end);
    settle();
    EXPECT_EQ(f.view->viewport()->grab().toImage(), once.view->viewport()->grab().toImage());
}

TEST(RichViewLayout, ShortRunsMetAgainLayOutAsWhenFirstMeasuredInTheirOwnFont)
{
    // A short run keeps its breaks and widths per font between layouts: the same text in
    // another font is measured in that font, and a run met again, in a later layout or wrapped
    // at another width, lays out as its first copy did.
    TRVStyle sheet;
    RVTextStyle big = sheet.textStyles.at(0);
    big.bold = true;
    big.size = 20;
    sheet.textStyles.push_back(big);
    const QString run = QStringLiteral("Sum of the two ");
    const QString words[] = {QStringLiteral("Sum "), QStringLiteral("of "), QStringLiteral("the "), QStringLiteral("two ")};
    TCustomRVData d;
    for (int copy = 0; copy < 2; ++copy) {
        d.addText(run, 0);
        d.addText(run, 1);
    }
    // Control characters stand as blanks: the same breaks and widths as the run with blanks.
    d.addText(QStringLiteral("Sum\x01of\tthe two "), 0);
    // Measured word by word, as the lines are filled.
    const auto widthIn = [&](int styleNo) {
        const QFontMetricsF fm(sheet.textStyle(styleNo).font());
        qreal w = 0;
        for (const QString& word : words)
            w += fm.horizontalAdvance(word);
        return int(std::ceil(w - 1e-4));
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        RVLayoutEngine e(sheet);
        const auto wide = e.layout(d, 2000);
        ASSERT_EQ(wide->boxes.size(), 5u);
        for (int item = 0; item < 5; ++item) {
            const int styleNo = item == 4 ? 0 : item % 2;
            EXPECT_EQ(wide->boxes[std::size_t(item)].width, widthIn(styleNo)) << item;
        }
        EXPECT_GT(wide->boxes[1].width, wide->boxes[0].width);
        // Wrapped so that two words fit a line of the small font: every copy breaks alike.
        const QFontMetricsF fm(sheet.textStyle(0).font());
        const int narrow = int(std::ceil(fm.horizontalAdvance(QStringLiteral("Sum of the")))) - 1;
        const auto wrapped = e.layout(d, narrow);
        std::vector<std::vector<std::pair<int, int>>> pieces(5);
        for (const RVBox& b : wrapped->boxes)
            pieces[std::size_t(b.itemNo)].emplace_back(b.from, b.width);
        EXPECT_EQ(pieces[2], pieces[0]);
        EXPECT_EQ(pieces[3], pieces[1]);
        EXPECT_EQ(pieces[4], pieces[0]);
        EXPECT_EQ(pieces[0].size(), 2u);
        EXPECT_NE(pieces[1], pieces[0]);
    }
}

TEST(RichViewLayout, TextDrawnFromItsShapedGlyphsHasThePixelsOfTheTextDrawn)
{
    // On a picture the boxes of text are drawn from their glyphs, shaped once per font and
    // text: the pixels of each box's text drawn in its style's font and colour at its baseline,
    // painted first and again from what was shaped, whatever the style changes in the font.
    TRVStyle sheet;
    const std::function<void(RVTextStyle&)> looks[] = {
        [](RVTextStyle& s) { s.bold = true, s.color = clRed, s.size = 14; },
        [](RVTextStyle& s) { s.italic = true, s.vShift = 40, s.fontName = QStringLiteral("Times New Roman"); },
        [](RVTextStyle& s) { s.allCaps = true, s.charSpacing = 2, s.color = clBlue; },
        [](RVTextStyle& s) { s.charScale = 150; },
        [](RVTextStyle& s) { s.underline = true; },
    };
    for (const auto& look : looks) {
        RVTextStyle st = sheet.textStyles.at(0);
        look(st);
        sheet.textStyles.push_back(st);
    }
    TCustomRVData d;
    const QString texts[] = {QStringLiteral("Sum = "), QStringLiteral("What is 12.5 plus 7?"),
                             QStringLiteral("\u0421\u0443\u043c\u043c\u0430 two"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd ab")};
    for (int copy = 0; copy < 2; ++copy)
        for (int styleNo = 0; styleNo < sheet.textStyleCount(); ++styleNo)
            for (const QString& t : texts)
                d.addText(t, styleNo, 0, styleNo + copy > 0);
    RVLayoutEngine e(sheet);
    const auto layout = e.layout(d, 280);
    const QPoint origin(6, 4);
    const QSize size(300, layout->height + 8);
    QImage want(size, QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::white);
    {
        QPainter p(&want);
        for (const RVLine& line : layout->lines)
            for (int i = 0; i < line.boxCount; ++i) {
                const RVBox& b = layout->boxes[std::size_t(line.firstBox + i)];
                const RVTextStyle& ts = sheet.textStyle(d.item(b.itemNo)->styleNo);
                p.setPen(color::toQColor(ts.color));
                p.setFont(ts.font());
                p.drawText(QPointF(origin.x() + b.x, origin.y() + line.baseline - b.shift),
                           d.item(b.itemNo)->text.mid(b.from, b.length));
            }
    }
    for (int pass = 0; pass < 2; ++pass) {
        QImage got(size, QImage::Format_ARGB32_Premultiplied);
        got.fill(Qt::white);
        {
            QPainter p(&got);
            paintLayout(p, *layout, origin, QRect(QPoint(0, 0), size), sheet, RVPaintOptions{});
        }
        EXPECT_TRUE(got == want) << "pass " << pass;
    }
    int inked = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            inked += want.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, 1000);
    EXPECT_GT(layout->lines.size(), 6u);
}

TEST(RichViewLayout, AViewsFontCacheGivesEachStyleItsOwnFont)
{
    // The cache keeps the fonts of the styles met lately: the same look gives the same entry;
    // any change that shows in the font gives the entry of the new font.
    RVFontCache cache;
    RVTextStyle base;
    base.fontName = QStringLiteral("Times New Roman");
    base.size = 12;
    const auto first = cache.entry(base);
    EXPECT_EQ(cache.entry(base), first);
    const std::function<void(RVTextStyle&)> changes[] = {
        [](RVTextStyle& s) { s.size = 14; }, [](RVTextStyle& s) { s.bold = true; }, [](RVTextStyle& s) { s.italic = true; },
        [](RVTextStyle& s) { s.fontName = QStringLiteral("Arial"); }, [](RVTextStyle& s) { s.underline = true; },
        [](RVTextStyle& s) { s.charSpacing = 2; }, [](RVTextStyle& s) { s.allCaps = true; },
    };
    for (const auto& change : changes) {
        RVTextStyle changed = base;
        change(changed);
        const auto entry = cache.entry(changed);
        EXPECT_NE(entry, first);
        EXPECT_EQ(entry, cache.entry(QFont(changed.font())));
    }
    // More styles than the cache keeps: the first comes back with an equal font.
    EXPECT_EQ(cache.entry(base), cache.entry(base.font()));
}

TEST(RichViewLayout, ScrollToEndAndRepaintOnLayoutFollowTheSettings)
{
    // Text added to a view that scrolls to the end shows its end; other views keep their place.
    for (bool toEnd : {false, true}) {
        ViewFixture f;
        f.view->resize(200, 80);
        f.view->settings().scrollToEnd = toEnd;
        f.data().addText(QStringLiteral("first"), 0);
        f.view->format();
        for (int i = 0; i < 30; ++i)
            f.data().addText(QStringLiteral("line %1").arg(i), 0);
        f.view->contentChanged();
        f.view->format();
        QScrollBar* sb = f.view->verticalScrollBar();
        ASSERT_GT(sb->maximum(), 0);
        EXPECT_EQ(sb->value(), toEnd ? sb->maximum() : 0) << toEnd;
        // A later scroll asked for by whoever added the text goes to the end as well.
        f.view->setVScrollPos(0);
        f.data().addText(QStringLiteral("one more"), 0);
        f.view->contentChanged();
        f.view->scrollLater(10);
        f.view->format();
        QApplication::processEvents();
        EXPECT_EQ(sb->value(), toEnd ? sb->maximum() : 10) << toEnd;
        // A layout with nothing added leaves the place alone.
        f.view->setVScrollPos(5);
        f.view->format();
        EXPECT_EQ(sb->value(), 5);
    }

    // A layout repaints the view only with formatInvalidate; changed content always does.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    for (bool invalidate : {true, false}) {
        ViewFixture f;
        f.view->settings().formatInvalidate = invalidate;
        f.data().addText(QStringLiteral("some text"), 0);
        f.view->format();
        QApplication::processEvents();
        PaintCounter counter;
        f.view->viewport()->installEventFilter(&counter);
        f.view->format();
        QApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, invalidate) << invalidate;
        counter.paints = 0;
        f.data().addText(QStringLiteral("more"), 0);
        f.view->contentChanged();
        QApplication::processEvents();
        EXPECT_GT(counter.paints, 0) << invalidate;
        f.view->viewport()->removeEventFilter(&counter);
    }
}

TEST(RichViewLayout, ScrollBarsAreLaidOutOnceForEveryRangeChangeBeforeTheQueueRuns)
{
    // A text that grows by many steps, each laid out at once, changes the bar's range at each:
    // the bars and the viewport are laid out once when the queue runs, and show or hide as the
    // last range says. The view's own queued calls: one request to lay the text out per step
    // (laid out at once, it finds nothing to do) and the one layout of the bars.
    struct MetaCallCounter : QObject {
        int calls = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            calls += e->type() == QEvent::MetaCall ? 1 : 0;
            return false;
        }
    };
    ViewFixture f;
    f.view->resize(200, 80);
    QApplication::processEvents();
    QScrollBar* sb = f.view->verticalScrollBar();
    const int fullWidth = f.view->viewport()->width();
    ASSERT_FALSE(sb->isVisible());
    MetaCallCounter counter;
    f.view->installEventFilter(&counter);
    const int steps = 40;
    for (int i = 0; i < steps; ++i) {
        f.data().addText(QStringLiteral("line %1").arg(i), 0);
        f.view->contentChanged();
        f.view->format();
    }
    QApplication::processEvents();
    EXPECT_LE(counter.calls, steps + 1);
    EXPECT_TRUE(sb->isVisible());
    EXPECT_EQ(f.view->viewport()->width(), fullWidth - sb->width());
    EXPECT_EQ(sb->maximum(), f.view->documentHeight() - f.view->viewport()->height());
    // Text taken away hides the bar again.
    f.data().clear();
    f.view->contentChanged();
    f.view->format();
    QApplication::processEvents();
    EXPECT_FALSE(sb->isVisible());
    EXPECT_EQ(f.view->viewport()->width(), fullWidth);
}
