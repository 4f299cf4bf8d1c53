// Timelines: the element format, the evaluation of cells (arrays spreading over columns,
// references expanded) and the grid they are drawn in (periods, the line with ticks under
// labelled periods and dashes elsewhere, data series).
#include "objects/DisplayObjectsSupport.h"

#include "objects/RIRTimeline.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include <QImage>

using namespace rir;
using namespace objtest;

namespace {

std::unique_ptr<TTDXTimeline> readTimeline(const QString& xml)
{
    auto t = std::make_unique<TTDXTimeline>(nullptr);
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    t->ReadXML(*doc->documentElement());
    return t;
}

QString written(TTDXTimeline& t)
{
    auto e = xml::XmlNode::createElement(t.ElementName);
    t.WriteXML(*e);
    return e->toXml();
}

QStringList rowSizes(const TTDXTimeline& t)
{
    QStringList out;
    for (const QStringList& row : t.Cells)
        out << QString::number(row.size());
    return out;
}

} // namespace

TEST(Timeline, ReadsItsRowsAndWritesThemBack)
{
    struct Row {
        const char* in;
        const char* sizes; // cells per row
        const char* out;   // written form; empty: not checked
    };
    const Row rows[] = {
        {"<timeline/>", "5,5,5", ""},
        {"<Timeline datarows=\"1\" datacols=\"2\"><periods label=\"Year\"><data value=\"2020\"/></periods></Timeline>", "2",
         "<Timeline basewidth=\"60\" gap=\"4\" datarows=\"1\" datacols=\"2\"><periods label=\"Year\"><data value=\"2020\"/>"
         "</periods></Timeline>"},
        // Eight periods lengthen row 0 to nine cells.
        {"<Timeline><PERIODS label=\"t\"><data value=\"0\"/><data value=\"1\"/><data value=\"2\"/><data value=\"3\"/>"
         "<data value=\"4\"/><data value=\"5\"/><data value=\"6\"/><data value=\"7\"/></PERIODS></Timeline>",
         "9,5,5", ""},
        // Four data series with three rows: rows 3 and 4 are added with just their cells.
        {"<Timeline datacols=\"3\"><dataseries label=\"a\"/><dataseries label=\"b\"><data value=\"1\"/></dataseries>"
         "<dataseries label=\"c\"/><dataseries label=\"d\"><data value=\"x\"/><data value=\"y\"/></dataseries></Timeline>",
         "3,3,3,1,3", ""},
        {"<Timeline basewidth=\"80\" gap=\"2\" datarows=\"2\" datacols=\"2\"><periods><data value=\"\"/></periods>"
         "<dataseries label=\"Cash\"><data value=\"-100\"/></dataseries></Timeline>",
         "2,2",
         "<Timeline basewidth=\"80\" gap=\"2\" datarows=\"2\" datacols=\"2\"><periods label=\"\"><data value=\"\"/></periods>"
         "<dataseries label=\"Cash\"><data value=\"-100\"/></dataseries></Timeline>"},
        // No cells at all: nothing but the attributes.
        {"<Timeline datarows=\"0\" datacols=\"0\"/>", "",
         "<Timeline basewidth=\"60\" gap=\"4\" datarows=\"0\" datacols=\"0\"/>"},
    };
    for (const Row& row : rows) {
        auto t = readTimeline(QString::fromUtf8(row.in));
        EXPECT_EQ(rowSizes(*t).join(u','), QString::fromUtf8(row.sizes)) << row.in;
        if (*row.out) {
            EXPECT_EQ(written(*t), QString::fromUtf8(row.out));
        }
        // What is written reads back to the same cells.
        auto again = readTimeline(written(*t));
        EXPECT_EQ(again->Cells, t->Cells) << row.in;
        EXPECT_EQ(again->BaseWidth, t->BaseWidth);
        EXPECT_EQ(again->Gap, t->Gap);
    }
    auto t = readTimeline(QStringLiteral("<Timeline><dataseries label=\"a\"><data value=\"1\"/></dataseries>"
                                         "<dataseries label=\"b\"/></Timeline>"));
    EXPECT_EQ(t->Cells[1], (QStringList{QStringLiteral("a"), QStringLiteral("1"), QString(), QString(), QString()}));
    EXPECT_EQ(t->Cells[2][0], QStringLiteral("b"));
    EXPECT_EQ(t->BaseWidth, 60);
    EXPECT_EQ(t->Gap, 4);
    EXPECT_TRUE(t->IsOutputObject());
    t->Clear();
    EXPECT_EQ(rowSizes(*t).join(u','), QStringLiteral("5,5,5"));

    for (const char* bad : {"<Timeline datarows=\"-1\"/>", "<Timeline datacols=\"-2\"/>", "<Timeline datacols=\"100000\"/>"})
        EXPECT_THROW(readTimeline(QString::fromUtf8(bad)), ERangeError) << bad;
}

TEST(Timeline, ALoadedProblemEvaluatesItsCellsAndDropsAnUnreadableTimeline)
{
    Shown s;
    s.show(fixedVar(QStringLiteral("a"), 3)
               + QStringLiteral("<Timeline name=\"t\" datacols=\"4\"><periods label=\"Year\"><data value=\"0\"/>"
                                "<data value=\"\"/><data value=\"2\"/></periods>"
                                "<dataseries label=\"Cash\"><data value=\"[10, 20]\"/><data value=\"~a\"/></dataseries>"
                                "<dataseries label=\"Rate ~a%\"><data value=\"sqrt(-1\"/></dataseries></Timeline>"
                                "<timeline name=\"broken\" datarows=\"-1\"/>"),
           QStringLiteral("<text>Cash flows:</text><control>t</control>"));
    EXPECT_EQ(s.p.FindObject(QStringLiteral("broken")), nullptr);
    // Written back under its own element name, with a capital T.
    auto root = xml::XmlNode::createElement(QStringLiteral("rir"));
    s.p.WriteXML(*root);
    EXPECT_TRUE(root->toXml().contains(QStringLiteral("<Timeline name=\"t\" basewidth=\"60\"")));

    auto* t = static_cast<TTDXTimeline*>(s.p.FindObject(QStringLiteral("t")));
    ASSERT_TRUE(t);
    const std::vector<QStringList> cells = t->EvaluateCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (QStringList{QStringLiteral("Year"), QStringLiteral("0"), QString(), QStringLiteral("2")}));
    // The array fills two columns; the next cells follow after them, the row growing.
    EXPECT_EQ(cells[1], (QStringList{QStringLiteral("Cash"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("3"),
                                     QString()}));
    // References are expanded; a cell that does not evaluate keeps its text.
    EXPECT_EQ(cells[2][0], QStringLiteral("Rate 3%"));
    EXPECT_EQ(cells[2][1], QStringLiteral("sqrt(-1"));

    auto* control = qobject_cast<TTDXTimelineControl*>(s.control(QStringLiteral("t")));
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(control->RowCount(), 4); // periods, the line, two series
    EXPECT_EQ(control->ColCount(), 4);
    EXPECT_EQ(control->CellText(2, 2), QStringLiteral("20"));
    EXPECT_EQ(control->CellText(1, 2), QString());
    EXPECT_TRUE(control->isVisible());
    EXPECT_GT(control->width(), 3 * 60);
}

TEST(Timeline, GridGeometryAndTheLine)
{
    TTDXTimeline t(nullptr);
    t.Cells = {{QStringLiteral("Year"), QStringLiteral("1"), QString(), QStringLiteral("3"), QStringLiteral("4")},
               {QStringLiteral("A"), QString(), QString(), QString(), QString()}};
    QWidget host;
    std::unique_ptr<QWidget> made(t.CreateControl(nullptr, {}, QString()));
    auto* c = qobject_cast<TTDXTimelineControl*>(made.get());
    ASSERT_TRUE(c);
    int shift = 0;
    t.InitControl(nullptr, c, shift);
    ASSERT_EQ(c->ColCount(), 5);
    ASSERT_EQ(c->RowCount(), 3);
    // Period columns are the base width; column 0 as wide as its widest text.
    EXPECT_EQ(c->ColWidths()[0], std::max(c->MeasureText(QStringLiteral("Year")).width(), c->MeasureText(QStringLiteral("A")).width()));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(c->ColWidths()[std::size_t(k)], 60);
    // Every row is as high as its highest text plus the gap; the line row measures "0".
    EXPECT_EQ(c->RowHeights()[1], c->MeasureText(QStringLiteral("0")).height() + 4);
    EXPECT_EQ(c->RowHeights()[2], c->MeasureText(QStringLiteral("A")).height() + 4);
    EXPECT_EQ(c->MeasureText(QString()), c->MeasureText(QStringLiteral("0")));
    EXPECT_EQ(c->width(), c->ColWidths()[0] + 4 * 60);
    EXPECT_EQ(c->height(), c->RowHeights()[0] + c->RowHeights()[1] + c->RowHeights()[2]);

    const QRect r1 = c->CellRect(1, 1);
    struct Row {
        int col;
        bool tick;
        int x1, x2;
    };
    const int xm1 = (r1.left() + r1.left() + 60) / 2;
    const Row rows[] = {
        {1, true, xm1, r1.left() + 60},          // the first period: from its middle
        {2, false, r1.left() + 60, r1.left() + 120}, // no label: dashed, no tick
        {3, true, r1.left() + 120, r1.left() + 180},
        {4, true, r1.left() + 180, r1.left() + 210}, // the last: up to its middle
    };
    for (const Row& row : rows) {
        const TTDXTimelineControl::LineCell lc = c->LineAt(row.col);
        EXPECT_TRUE(lc.drawn);
        EXPECT_EQ(lc.tick, row.tick) << row.col;
        EXPECT_EQ(lc.dashed, !row.tick) << row.col;
        EXPECT_EQ(lc.x1, row.x1) << row.col;
        EXPECT_EQ(lc.x2, row.x2) << row.col;
        EXPECT_EQ(lc.y1, r1.top() + 2);
        EXPECT_EQ(lc.y2, r1.top() + r1.height() - 4 + 2);
        EXPECT_EQ(lc.ym, (lc.y1 + lc.y2) / 2);
    }
    EXPECT_FALSE(c->LineAt(0).drawn);

    // Drawn: a tick under the labelled period, dashes where there is none.
    const QImage img = c->grab().toImage();
    const TTDXTimelineControl::LineCell tick = c->LineAt(3);
    EXPECT_NE(img.pixelColor(tick.xm, tick.y1), QColor(Qt::white));
    EXPECT_NE(img.pixelColor(tick.xm - 10, tick.ym), QColor(Qt::white));
    const TTDXTimelineControl::LineCell dash = c->LineAt(2);
    EXPECT_EQ(img.pixelColor(dash.xm, dash.y1), QColor(Qt::white));
    int white = 0, ink = 0;
    for (int x = dash.x1; x < dash.x2; ++x)
        (img.pixelColor(x, dash.ym) == QColor(Qt::white) ? white : ink)++;
    EXPECT_GT(white, 5);
    EXPECT_GT(ink, 5);

    // One period only: the first column is also the last, and runs from its middle.
    t.Cells = {{QStringLiteral("Y"), QStringLiteral("1")}};
    t.InitControl(nullptr, c, shift);
    const TTDXTimelineControl::LineCell only = c->LineAt(1);
    EXPECT_EQ(only.x1, only.xm);
    EXPECT_EQ(only.x2, c->CellRect(1, 1).left() + 60);
}
