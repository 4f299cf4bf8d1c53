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
#include "platform/bitmap/ImageBitmap32.h"
#include "problem/RIRVariable.h"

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

// The vertex's extra ticks fall on ticks that carry numbers when h or k is a labelled value:
// both labels stay readable, the letter beside its number, never over it.
TEST(ExampleGraph, VertexTicksAndTheirNumbersAreBothReadable)
{
    GraphProblem g(GraphProblem::File{QStringLiteral(RIR_SOURCE_DIR "/examples/function-graph.xml")});
    TTDXProblem& p = g.problem;
    auto* graph = dynamic_cast<TTDXXYGraph*>(p.FindObject(QStringLiteral("parabola")));
    ASSERT_TRUE(graph);
    for (const auto& [h, k] : {std::pair{-4, 2}, std::pair{2, -2}, std::pair{0, 0}, std::pair{-3, 1}}) {
        dynamic_cast<TTDXVariable*>(p.FindObject(QStringLiteral("h")))->SetValueText(QString::number(h));
        dynamic_cast<TTDXVariable*>(p.FindObject(QStringLiteral("k")))->SetValueText(QString::number(k));
        TTDXXYGraphControl* c = graph->InlineControl();
        ASSERT_TRUE(c);
        graph->ConfigureGraphControl(*c, false);
        c->grab();
        for (TKvGraphAxis* axis : {&c->AxisX(), &c->AxisY()}) {
            const char* letter = axis == &c->AxisX() ? "h" : "k";
            const int value = axis == &c->AxisX() ? h : k;
            ImageBitmap32 bitmap(10, 10);
            const std::vector<QRect> boxes = axis->LabelBoxes(bitmap);
            const auto& ticks = axis->TickList().ticks();
            ASSERT_EQ(boxes.size(), ticks.size());
            int letters = 0;
            for (std::size_t i = 0; i < ticks.size(); ++i) {
                if (ticks[i].Text != QLatin1String(letter))
                    continue;
                ++letters;
                EXPECT_EQ(ticks[i].Value, value);
                EXPECT_FALSE(boxes[i].isEmpty());
                for (std::size_t j = 0; j < boxes.size(); ++j) {
                    if (j != i && !boxes[j].isEmpty()) {
                        EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                            << letter << " at " << value << " covers \"" << ticks[j].Text.toStdString() << "\"";
                    }
                }
            }
            EXPECT_EQ(letters, 1) << letter;
        }
        // The vertex's dotted guides to the axes run through none of the axes' labels: a label's
        // pixels are the same with the guides as without them.
        TKvGraphLabel* vertex = c->GetLabel(0);
        ASSERT_TRUE(vertex->ExtendToXAxis() && vertex->ExtendToYAxis());
        const QImage guided = c->grab().toImage();
        vertex->SetExtendToXAxis(false);
        vertex->SetExtendToYAxis(false);
        const QImage bare = c->grab().toImage();
        vertex->SetExtendToXAxis(true);
        vertex->SetExtendToYAxis(true);
        for (TKvGraphAxis* axis : {&c->AxisX(), &c->AxisY()}) {
            ImageBitmap32 bitmap(10, 10);
            const std::vector<QRect> boxes = axis->LabelBoxes(bitmap);
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const QRect box = boxes[i] & guided.rect();
                int crossed = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        crossed += guided.pixel(x, y) != bare.pixel(x, y);
                EXPECT_EQ(crossed, 0) << "a guide crosses \"" << axis->TickList().ticks()[i].Text.toStdString()
                                      << "\" with h " << h << ", k " << k;
            }
        }
        // The number under the letter is still there (0 is where the axes cross: no number).
        bool number = false;
        for (const TKvGraphTick& t : c->AxisX().TickList().ticks())
            number = number || (t.Value == h && t.Text == c->AxisX().FormatValue(h));
        EXPECT_EQ(number, h % 2 == 0 && h != 0) << h;
        if (h == -4 && k == 2) {
            c->resize(320, 320);
            EXPECT_TRUE(c->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/parabola-vertex-ticks.png")));
        }
    }
}
