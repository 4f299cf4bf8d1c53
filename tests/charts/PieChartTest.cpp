// Pie charts: the legend's entry texts in the five label formats, the sectors the pieces
// take, the room the legend takes beside, above or below the pie, the control's own size,
// the element format of the problem object, and a piece whose value fails to evaluate.
#include <gtest/gtest.h>

#include "graphobjects/KvPieChart.h"
#include "graphobjects/RIRPieChart.h"
#include "objects/DisplayObjectsSupport.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir;

namespace {

TKvPiePiece* addPiece(TKvPieChart& chart, const QString& text, double v)
{
    auto* p = Component::create<TKvPiePiece>(&chart);
    p->SetText(text);
    p->SetPieValue(v);
    return p;
}

QStringList entries(TKvPieChart& chart)
{
    QStringList out;
    for (int i = 0; i < chart.PieceCount(); ++i)
        if (chart.GetPiece(i)->Visible())
            out << chart.Legend().EntryText(*chart.GetPiece(i));
    return out;
}

std::unique_ptr<TTDXPieChart> readPie(const QString& xml)
{
    auto pie = std::make_unique<TTDXPieChart>(nullptr);
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    pie->ReadXML(*doc->documentElement());
    return pie;
}

QString written(TTDXNamedObject& o)
{
    auto e = xml::XmlNode::createElement(o.ElementName);
    o.WriteXML(*e);
    return e->toXml();
}

} // namespace

TEST(PieChart, LegendEntriesShowEachShareInTheChosenFormat)
{
    struct Row {
        TKvPieLegendLabelFormat format;
        std::vector<double> values;
        const char* valueFormat;
        const char* expected; // entries joined by "|"
    };
    const Row rows[] = {
        {lfPercent, {1, 1, 2}, "", "A 25%|B 25%|C 50%"},
        {lfFraction, {1, 3}, "", "A 1/4|B 3/4"},
        {lfFraction, {2, 4}, "", "A 1/3|B 2/3"},
        {lfDecimal, {1, 3}, "", "A 0.25|B 0.75"},
        {lfPercent, {1, 2}, "", "A 33.3%|B 66.7%"},
        {lfPercent, {1, 2}, "#.#", "A 33.3%|B 66.7%"},
        {lfDecimal, {1, 1}, "#.###", "A 0.500|B 0.500"},
        {lfDataValues, {1500, 2.5}, "", "A 1.5E3|B 2.5"},
        {lfDataValues, {1500, 2.5}, "#", "A 1500|B 3"},
        {lfLabelOnly, {1, 2}, "", "A|B"},
        // A zero total gives no share: "????" unless the values themselves are shown.
        {lfPercent, {0, 0}, "", "A ????|B ????"},
        {lfFraction, {0, 0}, "", "A ????|B ????"},
        {lfDataValues, {0, 0}, "", "A 0|B 0"},
    };
    for (const Row& row : rows) {
        TKvPieChart chart;
        chart.Legend().SetLabelFormat(row.format);
        chart.Legend().SetValueFormat(QString::fromUtf8(row.valueFormat));
        for (std::size_t i = 0; i < row.values.size(); ++i)
            addPiece(chart, QString(QChar(u'A' + int(i))), row.values[i]);
        EXPECT_EQ(entries(chart).join(u'|'), QString::fromUtf8(row.expected)) << int(row.format);
    }
    // A piece without text shows the share alone.
    TKvPieChart chart;
    addPiece(chart, QString(), 1);
    addPiece(chart, QStringLiteral("rest"), 3);
    EXPECT_EQ(entries(chart).join(u'|'), QStringLiteral("25%|rest 75%"));
}

TEST(PieChart, GeneralFormWithThreeDigits)
{
    const std::pair<double, const char*> rows[] = {
        {25, "25"}, {33.333333, "33.3"}, {0.25, "0.25"}, {100, "100"}, {999.6, "1E3"},
        {1234, "1.23E3"}, {0.0001, "0.0001"}, {0.000012345, "1.23E-5"}, {-2.5, "-2.5"}, {0, "0"},
    };
    for (const auto& [v, text] : rows)
        EXPECT_EQ(FormatGeneral3(v), QString::fromUtf8(text)) << v;
}

TEST(PieChart, PiecesTakeSectorsInProportionAndHiddenOnesNone)
{
    TKvPieChart chart;
    addPiece(chart, QStringLiteral("a"), 1);
    TKvPiePiece* hidden = addPiece(chart, QStringLiteral("h"), 5);
    hidden->SetVisible(false);
    addPiece(chart, QStringLiteral("b"), 3);
    const auto sectors = chart.Sectors();
    ASSERT_EQ(sectors.size(), 2u);
    EXPECT_DOUBLE_EQ(sectors[0].From, 0);
    EXPECT_DOUBLE_EQ(sectors[0].To, 90);
    EXPECT_DOUBLE_EQ(sectors[1].From, 90);
    EXPECT_DOUBLE_EQ(sectors[1].To, 360);
    EXPECT_EQ(chart.GetPiece(2)->VisibleIndex(), 1);

    // One visible piece is a full circle; a zero total an empty circle in the default colours.
    TKvPieChart one;
    addPiece(one, QStringLiteral("x"), 0.5);
    ASSERT_EQ(one.Sectors().size(), 1u);
    EXPECT_DOUBLE_EQ(one.Sectors()[0].To, 360);
    TKvPieChart zero;
    addPiece(zero, QStringLiteral("x"), 0);
    addPiece(zero, QStringLiteral("y"), 0);
    ASSERT_EQ(zero.Sectors().size(), 1u);
    EXPECT_EQ(zero.Sectors()[0].Piece, nullptr);
}

TEST(PieChart, SizesItselfAroundPieLegendAndTitle)
{
    TKvPieChart chart;
    chart.SetPieSize(200);
    addPiece(chart, QStringLiteral("Rent"), 3)->SetColor(clRed);
    addPiece(chart, QStringLiteral("Food"), 1);
    chart.ApplyAutoSize();
    const QImage& img = chart.Picture();
    ASSERT_FALSE(img.isNull());
    // The pie is PieSize across; the legend sits beside it, LegendSpacing away.
    const IntRect p = chart.PlotRect();
    EXPECT_EQ(p.right - p.left, 200);
    EXPECT_EQ(p.bottom - p.top, 200);
    const int legendW = chart.Legend().Width();
    EXPECT_EQ(chart.width(), 5 + 200 + 10 + legendW + 5);
    EXPECT_GT(legendW, 0);
    // Rent takes three quarters counter-clockwise from the right, Food (white by default)
    // the quarter below right of the centre.
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    EXPECT_EQ(img.pixel(cx - 30, cy - 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(cx - 30, cy + 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(cx + 30, cy + 30) & 0xFFFFFF, 0xFFFFFFu);

    // Above the pie, the legend is centred and pushes the title above it.
    chart.SetTitle(QStringLiteral("Budget"));
    chart.Legend().SetLegendAlign(lpTop);
    chart.ApplyAutoSize();
    chart.Picture();
    const IntRect q = chart.PlotRect();
    EXPECT_LT(chart.TitleBandLimit, q.top - chart.Legend().Height() - chart.Legend().LegendSpacing() + 1);
    EXPECT_EQ(chart.width(), 5 + 200 + 5);
    EXPECT_EQ(q.right - q.left, 200);

    // A long title widens the control.
    chart.SetTitle(QStringLiteral("A title much wider than the pie and its legend put together, surely"));
    chart.ApplyAutoSize();
    EXPECT_GT(chart.width(), 300);
}

TEST(PieChart, DockedToAnEdgeItSizesOnlyTheFreeSide)
{
    TKvPieChart chart;
    chart.SetPieSize(200);
    chart.Legend().SetVisible(false);
    chart.SetAutoSize(true);
    const int pie = 5 + 200 + 5;
    struct Row {
        TKvChartAlign align;
        int width, height;
    } rows[] = {
        {alTop, 50, pie}, {alBottom, 50, pie}, {alLeft, pie, 50}, {alRight, pie, 50}, {alClient, 50, 50}, {alNone, pie, pie},
    };
    for (const Row& r : rows) {
        chart.resize(50, 50);
        // A new alignment sizes the control at once.
        chart.SetAlign(r.align);
        EXPECT_EQ(chart.Align(), r.align);
        EXPECT_EQ(chart.width(), r.width) << int(r.align);
        EXPECT_EQ(chart.height(), r.height) << int(r.align);
    }
}

TEST(PieChart, ReadsAndWritesItsElement)
{
    auto pie = readPie(QStringLiteral(
        "<PieChart name=\"p\" size=\"LARGE\" title=\"T\" outlinecolor=\"clNavy\">"
        "<Legend visible=\"false\" align=\"top\" labelformat=\"decimal\" labelspacing=\"3\" spacing=\"7\" valueformat=\" #0.0 \"/>"
        "<data desc=\"a\" value=\"~x+1\"/><DATA desc=\"b\" color=\"clBlue\" value=\"2\"/><other/></PieChart>"));
    EXPECT_EQ(pie->Size, 2);
    EXPECT_EQ(TTDXPieChart::PieSizeOf(pie->Size), 200);
    EXPECT_EQ(pie->OutlineColor, clNavy);
    EXPECT_FALSE(pie->Legend.Visible);
    EXPECT_EQ(pie->Legend.LegendAlign, lpTop);
    // "decimal" is the third name: it selects fractions.
    EXPECT_EQ(pie->Legend.LabelFormat, lfFraction);
    ASSERT_EQ(pie->Pieces.size(), 2u);
    EXPECT_EQ(pie->Pieces[0].Color, clRed);
    EXPECT_EQ(pie->Pieces[1].Color, clBlue);
    EXPECT_EQ(written(*pie),
              QStringLiteral("<piechart size=\"large\" title=\"T\" outlinecolor=\"clNavy\">"
                             "<legend visible=\"false\" align=\"top\" labelformat=\"decimal\" labelspacing=\"3\" "
                             "spacing=\"7\" valueformat=\"#0.0\"/><data desc=\"a\" color=\"clRed\" value=\"~x+1\"/>"
                             "<data desc=\"b\" color=\"clBlue\" value=\"2\"/></piechart>"));
    // An absent legend format shows decimals; the defaults are not written.
    auto plain = readPie(QStringLiteral("<piechart><legend/></piechart>"));
    EXPECT_EQ(plain->Legend.LabelFormat, lfDecimal);
    EXPECT_EQ(plain->Size, 0);
    EXPECT_EQ(written(*plain), QStringLiteral("<piechart title=\"\"><legend visible=\"true\" labelformat=\"fraction\"/>"
                                              "</piechart>"));
}

TEST(PieChart, APieceWhoseValueFailsCountsAsZeroAndTheRestDraw)
{
    objtest::Shown shown;
    shown.show(QStringLiteral("<piechart name=\"p\"><legend labelformat=\"percent\"/>"
                              "<data desc=\"a\" color=\"clRed\" value=\"1\"/>"
                              "<data desc=\"b\" color=\"clLime\" value=\"nosuch(\"/>"
                              "<data desc=\"c\" color=\"clBlue\" value=\"3\"/></piechart>"),
               QStringLiteral("<control>p</control>"));
    auto* chart = dynamic_cast<TKvPieChart*>(shown.control(QStringLiteral("p")));
    ASSERT_TRUE(chart);
    // The value is taken as 0 without an entry in the error list.
    EXPECT_TRUE(shown.p.Log().isEmpty()) << shown.p.Log().join(u'\n').toStdString();
    ASSERT_EQ(chart->PieceCount(), 3);
    EXPECT_EQ(chart->GetPiece(1)->PieValue(), 0);
    EXPECT_EQ(entries(*chart).join(u'|'), QStringLiteral("a 25%|b 0%|c 75%"));
    const auto sectors = chart->Sectors();
    ASSERT_EQ(sectors.size(), 3u);
    EXPECT_DOUBLE_EQ(sectors[0].To, 90);
    EXPECT_DOUBLE_EQ(sectors[1].From, sectors[1].To);
    EXPECT_DOUBLE_EQ(sectors[2].To, 360);
    // Both other pieces are painted.
    const QImage picture = chart->Picture().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    int red = 0, blue = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y) & 0xFFFFFF;
            red += c == 0xFF0000;
            blue += c == 0x0000FF;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 3 * red / 2);
}
