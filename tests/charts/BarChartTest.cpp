// Bar charts: the category axis and the bars laid along it (widths, gaps, the base at the
// axis minimum or at zero, horizontal charts with bar 1 at the top), the labels of the
// category axis and the legend band, the control's own size, the element format of the
// problem object, and settings that fail to evaluate.
#include <gtest/gtest.h>

#include "graphobjects/KvBarChart.h"
#include "graphobjects/RIRBarChart.h"
#include "objects/DisplayObjectsSupport.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir;

namespace {

// Creates a blue bar under the chart with the given text and value, and returns it so a test can
// change it further, as the legend test does with SetVisible and SetHideFromLegend.
TKvBar* addBar(TKvBarChart& chart, const QString& text, double v)
{
    auto* b = Component::create<TKvBar>(&chart);
    b->SetText(text);
    b->SetBarValue(v);
    b->SetColor(clBlue);
    return b;
}

// Calls ClearTickList before reading TickList. The tests rely on this to see the labels change
// after SetUseLetters or a change to the legend's visibility.
QStringList tickTexts(TKvGraphAxis& axis)
{
    axis.ClearTickList();
    QStringList out;
    for (const TKvGraphTick& t : axis.TickList().ticks())
        out << t.Text;
    return out;
}

// Parses the XML text and reads its document element into a new TTDXBarChart that has no parent.
std::unique_ptr<TTDXBarChart> readBars(const QString& xml)
{
    auto chart = std::make_unique<TTDXBarChart>(nullptr);
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    chart->ReadXML(*doc->documentElement());
    return chart;
}

// Writes the object into a new element named by its ElementName and returns that element as text.
// The read test compares this text exactly, so attribute order and casing matter.
QString written(TTDXNamedObject& o)
{
    auto e = xml::XmlNode::createElement(o.ElementName);
    o.WriteXML(*e);
    return e->toXml();
}

} // namespace

// Worked numbers: BarGap 0.25 of BarSize 20 makes a gap of 5. Three bars of 20 plus three gaps of
// 5 give a plot width of 75. BarAspect 4 times BarSize 20 gives a plot height of 80.
TEST(BarChart, LaysOutBarsWithGapsAndSizesItself)
{
    TKvBarChart chart;
    chart.Legend().SetVisible(false);
    chart.SetBarSize(20);
    chart.SetBarGap(0.25);
    chart.SetBarAspect(4);
    for (const char* t : {"a", "b", "c"})
        addBar(chart, QString::fromUtf8(t), 5);
    chart.ApplyAutoSize();
    chart.Picture();
    const IntRect p = chart.PlotRect();
    EXPECT_EQ(p.right - p.left, 75);
    EXPECT_EQ(p.bottom - p.top, 80);
    std::vector<IntRect> rects;
    for (int i = 0; i < chart.BarCount(); ++i)
        rects.push_back(chart.GetBar(i)->BarRect());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Right and bottom are one past the frame.
        EXPECT_NEAR(rects[i].right - 1 - rects[i].left, 20, 1) << i;
        // Each bar's base sits on value 0 and its top on value 5, so the bar spans exactly its
        // value.
        EXPECT_EQ(rects[i].bottom - 1, chart.AxisY().ValueToPixel(0));
        EXPECT_EQ(rects[i].top, chart.AxisY().ValueToPixel(5));
        if (i > 0) {
            EXPECT_NEAR(rects[i].left - (rects[i - 1].right - 1), 5, 1) << i;
        }
    }
    // The bars are drawn in their colour inside the frame.
    const QImage& img = chart.Picture();
    const IntRect& r = rects[1];
    // The mask drops the alpha byte, leaving pure blue (clBlue) at the bar's centre.
    EXPECT_EQ(img.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2) & 0xFFFFFF, 0x0000FFu);
}

// The axis runs from -5 to 5. By default every bar starts at the axis minimum, so even the bar of
// 3 rises from -5.
TEST(BarChart, BaseIsTheAxisMinimumOrZero)
{
    TKvBarChart chart;
    chart.Legend().SetVisible(false);
    chart.Axis().SetRange(-5, 5);
    addBar(chart, QStringLiteral("up"), 3);
    addBar(chart, QStringLiteral("down"), -2);
    chart.ApplyAutoSize();
    chart.Picture();
    TKvGraphAxis& y = chart.AxisY();
    EXPECT_EQ(chart.GetBar(0)->BarRect().bottom - 1, y.ValueToPixel(-5));
    // With ZeroBar set, bars start at 0. The bar of 3 spans 0 to 3 and the bar of -2 hangs from 0
    // down to -2.
    chart.SetZeroBar(true);
    chart.Picture();
    EXPECT_EQ(chart.GetBar(0)->BarRect().top, y.ValueToPixel(3));
    EXPECT_EQ(chart.GetBar(0)->BarRect().bottom - 1, y.ValueToPixel(0));
    EXPECT_EQ(chart.GetBar(1)->BarRect().top, y.ValueToPixel(0));
    EXPECT_EQ(chart.GetBar(1)->BarRect().bottom - 1, y.ValueToPixel(-2));
}

// In a horizontal chart the value axis is X and categories run down Y, so bar 0 is above bar 1. It
// is also shorter, because 4 < 8.
TEST(BarChart, HorizontalChartsPutBarOneAtTheTop)
{
    TKvBarChart chart;
    chart.Legend().SetVisible(false);
    addBar(chart, QStringLiteral("first"), 4);
    addBar(chart, QStringLiteral("second"), 8);
    chart.SetOrientation(barHorizontal);
    chart.ApplyAutoSize();
    chart.Picture();
    EXPECT_EQ(&chart.Axis(), &chart.AxisX());
    EXPECT_DOUBLE_EQ(chart.Axis().Maximum(), 10);
    const IntRect a = chart.GetBar(0)->BarRect(), b = chart.GetBar(1)->BarRect();
    EXPECT_LT(a.top, b.top);
    EXPECT_LT(a.right, b.right);
    EXPECT_EQ(a.left, chart.AxisX().ValueToPixel(0));
    // The value axis runs along the width: BarAspect x BarSize pixels.
    EXPECT_EQ(chart.PlotRect().right - chart.PlotRect().left, 80);
    EXPECT_EQ(tickTexts(chart.AxisY()), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

// The legend is visible here, so the category axis has no labels. Hidden is left out of the three
// visible bars. Unlisted is also left out of the legend, which leaves 2 entries.
TEST(BarChart, CategoryLabelsLettersAndLegendRows)
{
    TKvBarChart chart;
    addBar(chart, QStringLiteral("Rent"), 4);
    TKvBar* hidden = addBar(chart, QStringLiteral("Hidden"), 4);
    hidden->SetVisible(false);
    TKvBar* unlisted = addBar(chart, QStringLiteral("Unlisted"), 4);
    unlisted->SetHideFromLegend(true);
    addBar(chart, QStringLiteral("Food"), 2);
    // The legend names the bars: the axis has no labels.
    EXPECT_EQ(chart.VisibleBarCount(), 3);
    EXPECT_TRUE(tickTexts(chart.CategoryAxis()).isEmpty());
    ASSERT_EQ(chart.Legend().Entries().size(), 2u);
    // Food is bar 3 but has visible index 2, because the invisible bar is skipped in the count.
    EXPECT_EQ(chart.GetBar(3)->VisibleIndex(), 2);
    // Letters name every visible bar on the axis; the legend's letters count its rows.
    chart.SetUseLetters(true);
    EXPECT_EQ(tickTexts(chart.CategoryAxis()), QStringList({"A", "B", "C"}));
    // Without legend or letters the axis shows the bars' texts.
    chart.SetUseLetters(false);
    chart.Legend().SetVisible(false);
    EXPECT_EQ(tickTexts(chart.CategoryAxis()), QStringList({"Rent", "Unlisted", "Food"}));
    // The legend band lies under the plot and the control grows by its height.
    chart.Legend().SetVisible(true);
    chart.ApplyAutoSize();
    chart.Picture();
    EXPECT_EQ(chart.PlotRect().bottom + chart.Legend().Height() <= chart.height(), true);
    // The letters go on past Z to two letters: 0 is A, 25 is Z, 26 is AA.
    EXPECT_EQ(BarLetter(0), QStringLiteral("A"));
    EXPECT_EQ(BarLetter(25), QStringLiteral("Z"));
    EXPECT_EQ(BarLetter(26), QStringLiteral("AA"));
}

// The reader accepts "barchart", "AXIS" and legend="yes". The writer gives back "BarChart", "axis"
// and legend="1", and adds default colours to every bar. The <nonsense/> element is ignored: only
// two bars and one label are read.
TEST(BarChart, ReadsAndWritesItsElement)
{
    auto chart = readBars(QStringLiteral(
        "<barchart grid=\"1\" legend=\"yes\" orientation=\"HORIZONTAL\" barwidth=\"30\" bargap=\"50\" title=\"T\">"
        "<AXIS title=\"Dollars\" min=\"0\" max=\"~m\" tickspacing=\"10\"/>"
        "<bar value=\"3\" text=\"a\" color=\"clRed\" hidelegend=\"1\"/><bar hide=\"1\" value=\"4\"/>"
        "<label x=\"1\" y=\"2\" text=\"L\" symbols=\"circle\" halign=\"Center\" units=\"Graph\" size=\"5\"/>"
        "<nonsense/></barchart>"));
    EXPECT_TRUE(chart->Grid);
    EXPECT_TRUE(chart->ShowLegend);
    EXPECT_EQ(chart->Orientation, barHorizontal);
    // An axis element without a label spacing reads as -1.
    EXPECT_EQ(chart->Axis.LabelSpacing, -1);
    ASSERT_EQ(chart->Bars.size(), 2u);
    EXPECT_FALSE(chart->Bars[1]->Visible);
    ASSERT_EQ(chart->Labels.size(), 1u);
    EXPECT_EQ(chart->Labels[0]->GetDescription(), QStringLiteral("L at {1,2}"));
    EXPECT_EQ(written(*chart),
              QStringLiteral("<BarChart grid=\"1\" legend=\"1\" orientation=\"horizontal\" barwidth=\"30\" bargap=\"50\" "
                             "title=\"T\"><axis title=\"Dollars\" min=\"0\" max=\"~m\" tickspacing=\"10\"/>"
                             "<bar linecolor=\"clBlack\" color=\"clRed\" value=\"3\" text=\"a\" hidelegend=\"1\"/>"
                             "<bar hide=\"1\" linecolor=\"clBlack\" color=\"clBlack\" value=\"4\" text=\"\"/>"
                             "<label x=\"1\" y=\"2\" symbols=\"Circle\" text=\"L\" halign=\"Center\" units=\"graph\" "
                             "size=\"5\"/></BarChart>"));
    // Read defaults: no grid, no legend, vertical.
    auto plain = readBars(QStringLiteral("<barchart/>"));
    EXPECT_FALSE(plain->Grid);
    EXPECT_FALSE(plain->ShowLegend);
    EXPECT_EQ(plain->BarHeight, 400);
    EXPECT_EQ(plain->Axis.Max, QStringLiteral("100"));
}

// The text "1+" for the axis max and "nosuch(" for a bar value cannot be evaluated. Each failure
// is logged under the object's name and the setting's name, and the value is taken as 0.
TEST(BarChart, SettingsThatFailToEvaluateAreReportedAndTakenAsZero)
{
    objtest::Shown shown;
    shown.show(QStringLiteral("<barchart name=\"bc\" legend=\"0\"><axis min=\"0\" max=\"1+\" tickspacing=\"1\"/>"
                              "<bar value=\"2\" text=\"a\"/><bar value=\"nosuch(\" text=\"b\"/>"
                              "<bar value=\"3\" text=\"c\"/></barchart>"),
               QStringLiteral("<control>bc</control>"));
    auto* chart = dynamic_cast<TKvBarChart*>(shown.control(QStringLiteral("bc")));
    ASSERT_TRUE(chart);
    const QString errors = shown.p.Log().join(u'\n');
    EXPECT_TRUE(errors.contains(QStringLiteral("Error in object bc setting axis max"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Error in object bc setting bar value"))) << errors.toStdString();
    // Every bar is still there; the failing one stands at 0.
    ASSERT_EQ(chart->BarCount(), 3);
    EXPECT_DOUBLE_EQ(chart->GetBar(0)->BarValue(), 2);
    EXPECT_DOUBLE_EQ(chart->GetBar(1)->BarValue(), 0);
    EXPECT_DOUBLE_EQ(chart->GetBar(2)->BarValue(), 3);
    EXPECT_DOUBLE_EQ(chart->Axis().Maximum(), 0);
}
