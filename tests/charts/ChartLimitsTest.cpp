// Chart settings read from a problem that lie beyond what a layout can use: the bar and pie
// controls keep them within their bounds, and the charts still size themselves and draw.
#include <gtest/gtest.h>

#include "graphobjects/KvBarChart.h"
#include "graphobjects/KvPieChart.h"
#include "objects/DisplayObjectsSupport.h"

#include <functional>

using namespace rir;

TEST(ChartLimits, OutOfRangeSettingsAreKeptWithinBounds)
{
    const auto bars = [](const char* attributes) {
        return QStringLiteral("<barchart name=\"c\" legend=\"1\" %1><axis min=\"0\" max=\"10\" tickspacing=\"1\"/>"
                              "<bar value=\"2\" text=\"a\"/><bar value=\"5\" text=\"b\"/></barchart>")
            .arg(QString::fromLatin1(attributes));
    };
    const auto pie = [](const char* attributes, const char* legend) {
        return QStringLiteral("<piechart name=\"c\" %1><legend %2/><data desc=\"a\" value=\"1\"/>"
                              "<data desc=\"b\" value=\"3\"/></piechart>")
            .arg(QString::fromLatin1(attributes), QString::fromLatin1(legend));
    };
    const auto barSize = [](QWidget* w) { return double(dynamic_cast<TKvBarChart&>(*w).BarSize()); };
    const auto barGap = [](QWidget* w) { return dynamic_cast<TKvBarChart&>(*w).BarGap(); };
    const auto barAspect = [](QWidget* w) { return dynamic_cast<TKvBarChart&>(*w).BarAspect(); };
    const auto pieSize = [](QWidget* w) { return double(dynamic_cast<TKvPieChart&>(*w).PieSize()); };
    const auto legendSpacing = [](QWidget* w) {
        return double(dynamic_cast<TKvPieChart&>(*w).Legend().LegendSpacing());
    };
    const auto labelSpacing = [](QWidget* w) {
        return double(dynamic_cast<TKvPieChart&>(*w).Legend().LabelSpacing());
    };
    struct Row {
        const char* name;
        QString objects;
        std::function<double(QWidget*)> read;
        double kept;
    };
    const Row rows[] = {
        {"bar width far too wide", bars("barwidth=\"2147483647\""), barSize, 10000},
        {"negative bar width", bars("barwidth=\"-40\""), barSize, 0},
        {"bar width in range", bars("barwidth=\"35\""), barSize, 35},
        {"bar gap far too wide", bars("bargap=\"2147483647\""), barGap, 100},
        {"bar gap far below", bars("bargap=\"-2147483648\""), barGap, -100},
        {"negative bar gap in range", bars("bargap=\"-50\""), barGap, -0.5},
        {"bar height far too tall", bars("barheight=\"2147483647\""), barAspect, 100},
        {"negative bar height", bars("barheight=\"-400\""), barAspect, 0},
        {"bar width out of int range keeps the default", bars("barwidth=\"99999999999\""), barSize, 20},
        {"pie legend spacing far out", pie("", "spacing=\"2147483647\""), legendSpacing, 10000},
        {"pie legend spacing far below", pie("", "spacing=\"-2147483648\""), legendSpacing, -10000},
        {"pie label spacing far out", pie("", "labelspacing=\"50000\""), labelSpacing, 10000},
        {"pie label spacing far below", pie("", "labelspacing=\"-50000\""), labelSpacing, -10000},
        {"pie size unknown: small", pie("size=\"enormous\"", ""), pieSize, 60},
        {"pie size large", pie("size=\"large\"", ""), pieSize, 200},
    };
    for (const Row& r : rows) {
        objtest::Shown shown;
        shown.show(r.objects, QStringLiteral("<control>c</control>"));
        EXPECT_TRUE(shown.p.Log().isEmpty()) << r.name << "\n" << shown.p.Log().join(u'\n').toStdString();
        auto* chart = dynamic_cast<TKvCustomGraph*>(shown.control(QStringLiteral("c")));
        ASSERT_TRUE(chart) << r.name;
        EXPECT_EQ(r.read(chart), r.kept) << r.name;
        // The chart still lays itself out and draws.
        const QImage& picture = chart->Picture();
        EXPECT_FALSE(picture.isNull()) << r.name;
        EXPECT_GT(chart->width(), 0) << r.name;
        EXPECT_GT(chart->height(), 0) << r.name;
    }
}

TEST(ChartLimits, ManyBarsAtTheWidestSettingsStillGiveAUsableSize)
{
    struct Row {
        const char* name;
        int bars;
        const char* attributes;
    };
    const Row rows[] = {
        {"widest bars and gaps", 2200, "barwidth=\"10000\" bargap=\"10000\" barheight=\"10000\""},
        {"bars wider than the gaps take back", 2200, "barwidth=\"10000\" bargap=\"-10000\""},
        {"horizontal", 2200, "orientation=\"horizontal\" barwidth=\"10000\" bargap=\"10000\""},
    };
    for (const Row& r : rows) {
        QString objects = QStringLiteral("<barchart name=\"c\" %1><axis min=\"0\" max=\"10\" tickspacing=\"1\"/>")
                              .arg(QString::fromLatin1(r.attributes));
        for (int i = 0; i < r.bars; ++i)
            objects += QStringLiteral("<bar value=\"1\"/>");
        objects += QStringLiteral("</barchart>");
        objtest::Shown shown;
        shown.show(objects, QStringLiteral("<control>c</control>"));
        auto* chart = dynamic_cast<TKvBarChart*>(shown.control(QStringLiteral("c")));
        ASSERT_TRUE(chart) << r.name;
        ASSERT_EQ(chart->BarCount(), r.bars) << r.name;
        EXPECT_GT(chart->width(), 0) << r.name;
        EXPECT_GT(chart->height(), 0) << r.name;
        EXPECT_LE(chart->width(), QWIDGETSIZE_MAX) << r.name;
        EXPECT_LE(chart->height(), QWIDGETSIZE_MAX) << r.name;
        EXPECT_FALSE(chart->Picture().isNull()) << r.name;
    }
}

// The pictures of charts take their pixels from the document's budget of pictures and
// drawings: many charts of the largest picture a chart may have, each of its own scale, stay
// within it together, a chart past it shows the crossed box of a control that cannot be
// drawn, the load log names it, and one shown again takes nothing more.
TEST(ChartLimits, ChartPicturesTogetherStayWithinTheDocumentsBudget)
{
    constexpr int Charts = 8;
    QString objects, body;
    for (int c = 0; c < Charts; ++c) {
        objects += QStringLiteral("<barchart name=\"c%1\" barwidth=\"10000\" barheight=\"10000\">"
                                  "<axis min=\"0\" max=\"%2\" tickspacing=\"1\"/><bar value=\"5\"/><bar value=\"3\"/>"
                                  "</barchart>")
                       .arg(c)
                       .arg(10 + c);
        body += QStringLiteral("<control>c%1</control>").arg(c);
    }
    objtest::Shown shown;
    shown.show(objects, body);
    qint64 pixels = 0;
    std::vector<TKvCustomGraph*> refused;
    for (int c = 0; c < Charts; ++c) {
        auto* chart = dynamic_cast<TKvCustomGraph*>(shown.control(QStringLiteral("c%1").arg(c)));
        ASSERT_TRUE(chart) << c;
        const QImage& picture = chart->Picture();
        pixels += qint64(picture.width()) * picture.height();
        if (picture.isNull())
            refused.push_back(chart);
    }
    EXPECT_LE(pixels, TTDXProblem::MaxDocumentPixels);
    ASSERT_FALSE(refused.empty());
    EXPECT_LT(int(refused.size()), Charts);
    const QStringList told = shown.p.LoadLog().filter(QStringLiteral("is not shown"));
    EXPECT_EQ(told.size(), int(refused.size())) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.value(0).contains(QStringLiteral("A drawing (BarChart c"))) << told.value(0).toStdString();
    // The refused chart shows the crossed box.
    QImage seen(200, 100, QImage::Format_RGB32);
    refused.front()->render(&seen, QPoint(), QRegion(0, 0, 200, 100));
    int red = 0, white = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            red += seen.pixel(x, y) == qRgb(255, 0, 0);
            white += seen.pixel(x, y) == qRgb(255, 255, 255);
        }
    EXPECT_EQ(seen.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_GT(red, 300);
    EXPECT_EQ(red + white, seen.width() * seen.height());
    // Drawn again, the charts take nothing more than they took; the log tells nothing new.
    for (int c = 0; c < Charts; ++c)
        if (auto* chart = dynamic_cast<TKvCustomGraph*>(shown.control(QStringLiteral("c%1").arg(c)))) {
            chart->Changed();
            chart->Picture();
        }
    EXPECT_EQ(shown.p.LoadLog().filter(QStringLiteral("is not shown")).size(), told.size());
}

namespace {

// A pie chart "c" of n data titled "Shares", its legend on the given side.
QString pieOfData(int n, const char* align)
{
    QString o = QStringLiteral("<piechart name=\"c\" title=\"Shares\"><legend visible=\"true\" align=\"%1\"/>")
                    .arg(QString::fromLatin1(align));
    for (int i = 0; i < n; ++i)
        o += QStringLiteral("<data desc=\"p%1\" value=\"%2+1\"/>").arg(i).arg(i % 50);
    return o + QStringLiteral("</piechart>");
}

} // namespace

// A chart configured from its object (settings, then its bars or pieces one by one) is laid
// out for its size once, with everything in, rather than again after every part: laying it
// out measures every legend row, so a chart of thousands of bars cost their square. It still
// takes the size that holds all its parts, and so does each of its placements.
TEST(ChartLimits, AChartIsLaidOutForItsSizeOnceWithAllItsParts)
{
    const auto bars = [](int n, const char* attributes) {
        QString o = QStringLiteral("<barchart name=\"c\" legend=\"1\" %1><axis min=\"0\" max=\"60\" tickspacing=\"10\"/>")
                        .arg(QString::fromLatin1(attributes));
        for (int i = 0; i < n; ++i)
            o += QStringLiteral("<bar value=\"%1+1\" text=\"item %2\"/>").arg(i % 50).arg(i);
        return o + QStringLiteral("</barchart>");
    };
    const auto pie = [](int n) { return pieOfData(n, "bottom"); };
    struct Row {
        const char* name;
        QString object;
        int placements;
        int parts;
    };
    const Row rows[] = {
        {"bars with a legend", bars(400, ""), 1, 400},
        {"horizontal bars named by letters", bars(400, "orientation=\"horizontal\" useletters=\"1\""), 1, 400},
        {"bars placed eight times", bars(300, ""), 8, 300},
        {"a pie of many data", pie(400), 1, 400},
    };
    for (const Row& r : rows) {
        objtest::Shown shown;
        QString body;
        for (int i = 0; i < r.placements; ++i)
            body += QStringLiteral("<control>c</control>");
        shown.show(r.object, body);
        EXPECT_TRUE(shown.p.Log().isEmpty()) << r.name << "\n" << shown.p.Log().join(u'\n').toStdString();
        int placed = 0;
        for (int i = 0; i < shown.p.ObjectManager()->ControlCount(); ++i) {
            auto* chart = dynamic_cast<TKvChartGraph*>(shown.p.ObjectManager()->GetControlInfo(i)->Control.data());
            if (!chart)
                continue;
            ++placed;
            const auto* barChart = dynamic_cast<TKvBarChart*>(chart);
            const auto* pieChart = dynamic_cast<TKvPieChart*>(chart);
            EXPECT_EQ(barChart ? barChart->BarCount() : pieChart->PieceCount(), r.parts) << r.name;
            EXPECT_LT(chart->SizeLayouts(), 10) << r.name;   // a few settings after, never a layout a part
            // The size is the one that holds every part: laid out again, it stays.
            int w = chart->width(), h = chart->height();
            ASSERT_TRUE(chart->CanAutoSize(w, h)) << r.name;
            EXPECT_EQ(QSize(w, h), chart->size()) << r.name;
            EXPECT_FALSE(chart->Picture().isNull()) << r.name;
        }
        EXPECT_EQ(placed, r.placements) << r.name;
    }
}

// A pie chart of many data: its legend lists every entry, but the picture shows at most its
// largest side of the chart, so the control is no larger than that and drawing the legend
// draws the rows the picture holds, not all of them; the entries are measured once for the
// chart's placements and the picture's drawings (each is shaped to be measured).
TEST(ChartLimits, APieOfManyDataDrawsTheLegendRowsItsPictureShows)
{
    const auto pie = pieOfData;
    struct Row {
        const char* name;
        QString object;
        int placements;
        bool cut;  // the legend runs past the largest picture
    };
    const Row rows[] = {
        {"a legend far taller than a picture", pie(5000, "right"), 1, true},
        {"placed three times", pie(4000, "bottom"), 3, true},
        {"a legend that fits", pie(20, "right"), 1, false},
    };
    for (const Row& r : rows) {
        objtest::Shown shown;
        QString body;
        for (int i = 0; i < r.placements; ++i)
            body += QStringLiteral("<control>c</control>");
        shown.show(r.object, body);
        int measures = 0;
        for (int i = 0; i < shown.p.ObjectManager()->ControlCount(); ++i) {
            auto* chart = dynamic_cast<TKvPieChart*>(shown.p.ObjectManager()->GetControlInfo(i)->Control.data());
            if (!chart)
                continue;
            EXPECT_LE(chart->height(), TKvCustomGraph::MaxPictureSide) << r.name;
            EXPECT_LE(chart->width(), TKvCustomGraph::MaxPictureSide) << r.name;
            const QImage& picture = chart->Picture();
            ASSERT_FALSE(picture.isNull()) << r.name;
            EXPECT_EQ(picture.size(), chart->size()) << r.name;
            const TKvPieLegend& legend = chart->Legend();
            const int step = legend.EntryHeight() + legend.LabelSpacing();
            ASSERT_GT(step, 0) << r.name;
            if (r.cut) {
                EXPECT_GT(legend.Height(), picture.height()) << r.name;
                EXPECT_LE(legend.RowsDrawn(), picture.height() / step + 2) << r.name;
            } else {
                EXPECT_EQ(legend.RowsDrawn(), chart->PieceCount()) << r.name;
            }
            measures += legend.Measures();
        }
        EXPECT_LE(measures, 1) << r.name;
    }
}
