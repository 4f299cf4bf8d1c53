// The seedling-heights example of examples/: a histogram of relative frequencies with its
// polygon, the normal curve of the sample's mean and standard deviation, and a data line at the
// mean. The graph, normal and enlarged, is saved next to the test program
// (seedlings-graph.png, seedlings-enlarged.png) for a person to look at.
#include "XYGraphSupport.h"

#include "graph/FormXYGrapher.h"
#include "graph/KvGraphFunction.h"
#include "graphobjects/RIRXYPlotHistogram.h"

#include <QCoreApplication>

using namespace xygtest;

TEST(ExampleHistogram, SeedlingHeightsAreCountedAndDrawnWithTheirNormalCurve)
{
    GraphProblem g(GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/histogram-normal.xml")});
    TTDXProblem& p = g.problem;
    ASSERT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    auto* graph = dynamic_cast<TTDXXYGraph*>(p.FindObject(QStringLiteral("seedlings")));
    ASSERT_TRUE(graph) << p.LoadLog().join(u'\n').toStdString();
    TTDXXYGraphControl* c = graph->InlineControl();
    ASSERT_TRUE(c);
    c->Picture();

    TKvPlotHistogramDX* bars = nullptr;
    int curves = 0;
    for (Component* part : c->components()) {
        bars = bars ? bars : dynamic_cast<TKvPlotHistogramDX*>(part);
        curves += dynamic_cast<TKvGraphFunction*>(part) ? 1 : 0;
    }
    ASSERT_TRUE(bars);
    const std::vector<double> expected{0, 0.05, 0.2, 0.35, 0.25, 0.15, 0};
    ASSERT_EQ(bars->LastCounts().Count.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(bars->LastCounts().Count[i], expected[i], 1e-12) << "class " << i;
    EXPECT_EQ(curves, 1) << "the normal curve, without an axis line (noregion)";

    // The tallest bar (11 to 12 cm) is filled up to 0.35.
    const QImage& picture = c->Picture();
    const QColor fill = picture.pixelColor(c->AxisX().ValueToPixel(11.3), c->AxisY().ValueToPixel(0.2));
    EXPECT_EQ(fill, QColor(0xB0, 0xD8, 0xF0));
    EXPECT_EQ(picture.pixelColor(c->AxisX().ValueToPixel(11.3), c->AxisY().ValueToPixel(0.37)).rgb(),
              QColor(Qt::white).rgb());

    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(c->grab().save(dir + QStringLiteral("/seedlings-graph.png")));
    auto window = graph->CreateEnlargedWindow(c);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/seedlings-enlarged.png")));
    EXPECT_TRUE(g.panel.grab().save(dir + QStringLiteral("/seedlings-problem.png")));
    EXPECT_TRUE(g.boxes.messages().empty());
}
