// The parabola example of examples/ as a student sees it: the curve follows the drawn
// coefficients and the vertex read from it is graded. The graph, normal and enlarged, and the whole display are saved next to the
// test program (parabola-graph.png, parabola-enlarged.png, parabola-problem.png) for a person
// to look at.
#include "XYGraphSupport.h"

#include "graph/FormXYGrapher.h"
#include "graph/KvGraphFunction.h"
#include "graph/KvGraphLabel.h"
#include "graph/KvGraphPart.h"
#include "graph/KvGraphAxis.h"
#include "objects/RIRInputField.h"

#include <QCoreApplication>
#include <QFile>

#include <tuple>

using namespace xygtest;

TEST(ExampleGraph, ParabolaFollowsTheDrawnCoefficients)
{
    GraphProblem g(GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/function-graph.xml")});
    TTDXProblem& p = g.problem;
    ASSERT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    ASSERT_TRUE(p.FindObject(QStringLiteral("a")) && p.FindObject(QStringLiteral("k")))
        << p.LoadLog().join(u'\n').toStdString();
    const int a = g.intValue(QStringLiteral("a")), h = g.intValue(QStringLiteral("h")), k = g.intValue(QStringLiteral("k"));
    ASSERT_NE(a, 0);

    auto* graph = dynamic_cast<TTDXXYGraph*>(p.FindObject(QStringLiteral("parabola")));
    ASSERT_TRUE(graph);
    TTDXXYGraphControl* c = graph->InlineControl();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), QSize(320, 320));
    EXPECT_EQ(c->Title(), QStringLiteral("Vertex (h, k), a = %1").arg(a));
    ASSERT_EQ(c->PlotCount(), 1);
    auto* f = dynamic_cast<TKvGraphFunction*>(c->GetPlot(0));
    ASSERT_TRUE(f);
    TKvGraphPt pt;
    ASSERT_TRUE(f->EvaluateAt(h, pt));
    EXPECT_EQ(pt.Y, k) << "the vertex";
    ASSERT_TRUE(f->EvaluateAt(h + 1, pt));
    EXPECT_EQ(pt.Y, a + k);

    // The vertex is drawn: the curve's colour at the vertex pixel or next to it.
    const QImage& picture = c->Picture();
    const int vx = c->AxisX().ValueToPixel(h), vy = c->AxisY().ValueToPixel(k);
    bool blue = false;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor col = picture.pixelColor(vx + dx, vy + dy);
            blue = blue || (col.blue() > 150 && col.red() < 120);
        }
    EXPECT_TRUE(blue) << "curve at the vertex (" << vx << ", " << vy << ")";
    // The vertex label, the filled inside and the corner triangle.
    ASSERT_EQ(c->LabelCount(), 1);
    EXPECT_EQ(c->GetLabel(0)->LocationX(), h);
    EXPECT_EQ(c->GetLabel(0)->LocationY(), k);
    ASSERT_EQ(c->RegionCount(), 1);
    EXPECT_EQ(c->GetRegion(0)->LocationY(), k + 1);
    ASSERT_EQ(c->ShapeCount(), 1);
    EXPECT_EQ(c->GetShape(0)->PointCount(), 3);
    EXPECT_EQ(c->GetShape(0)->FillColor(), OpaqueColor32(a == 2 ? clLime : clYellow));
    bool hTick = false;
    for (const TKvGraphTick& t : c->AxisX().TickList().ticks())
        hTick = hTick || (t.Value == h && t.Text == QStringLiteral("h"));
    EXPECT_TRUE(hTick);

    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(c->grab().save(dir + QStringLiteral("/parabola-graph.png")));
    auto window = graph->CreateEnlargedWindow(c);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_GT(window->Graph()->width(), c->width());
    EXPECT_EQ(window->Graph()->PlotCount(), 1);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/parabola-enlarged.png")));
    EXPECT_TRUE(g.panel.grab().save(dir + QStringLiteral("/parabola-problem.png")));

    // The vertex read into its two boxes: h and k are right, each other's value is not.
    for (const auto& [name, right, wrong] : {std::tuple{"vh", h, k + 10}, std::tuple{"vk", k, h + 10}}) {
        auto* field = qobject_cast<TTDXInputField*>(p.FindObject(QString::fromLatin1(name)));
        ASSERT_TRUE(field) << name;
        TTDXControlInfo* info = p.ObjectManager()->FindControlInfo(field->Editor());
        ASSERT_TRUE(info) << name;
        field->Editor()->SetText(QString::number(right));
        EXPECT_EQ(field->CheckAnswer(*info), csCorrect) << name;
        field->Editor()->SetText(QString::number(wrong));
        EXPECT_EQ(field->CheckAnswer(*info), csWrong) << name;
    }
    EXPECT_TRUE(g.boxes.messages().empty());
}
