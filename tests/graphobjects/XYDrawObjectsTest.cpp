// The objects an XY graph's author drew in advance: placed on every configured control as
// drawn objects, their point texts following the problem's variables, with the tag the graph
// manager asks for, the selection tool outside review mode, and bad objects left out.
#include "XYGraphSupport.h"

#include "graph/GraphManager.h"
#include "graph/GraphObjects.h"
#include "graph/KvGraphExprPt.h"
#include "graph/KvGraphPart.h"

using namespace xygtest;

namespace {

const QString Graph = QStringLiteral(
    R"(<var name="a" type="int"><constraint><limits><limit type="ge">2</limit><limit type="le">2</limit></limits></constraint></var>)"
    R"(<xygraph name="g"><drawobjects>)"
    R"(<object type="line" color="clRed"><point x="0" y="0"/><point x="~a" y="~a+1"/></object>)"
    R"(<object type="point"><point x="-1" y="3"/></object>)"
    R"(<object type="circle"><point x="1+" y="0"/><point x="1" y="0"/></object>)"
    R"(</drawobjects></xygraph>)");

std::vector<IEditableGraphObject*> drawnObjects(TKvCustomGraph& c)
{
    std::vector<IEditableGraphObject*> out;
    for (int i = 0; i < c.PartCount(); ++i)
        if (IEditableGraphObject* o = AsEditable(c.GetPart(i)))
            out.push_back(o);
    return out;
}

TEST(XYDrawObjects, AppearOnTheControlWithTheirValues)
{
    GraphProblem p(Graph, QStringLiteral("g"));
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    ASSERT_TRUE(c);
    std::vector<IEditableGraphObject*> drawn = drawnObjects(*c);
    ASSERT_EQ(drawn.size(), 3u) << p.log().toStdString();
    EXPECT_EQ(drawn[0]->GetKind(), gkLine);
    EXPECT_EQ(drawn[0]->GetColor(), clRed);
    ASSERT_EQ(drawn[0]->PointCount(), 2);
    EXPECT_EQ(drawn[0]->GetPoint(1)->GetX(), 2);
    EXPECT_EQ(drawn[0]->GetPoint(1)->GetY(), 3);
    EXPECT_EQ(drawn[1]->GetKind(), gkPoint);
    // Authored objects are not the student's: they are rebuilt with the other parts.
    for (IEditableGraphObject* o : drawn)
        EXPECT_EQ(o->GetObject()->tag(), 0);
    EXPECT_EQ(c->Manager()->StudentObjectCount(), 0);
    EXPECT_EQ(c->Manager()->ToolNumber(), 1);
    // A point text that does not evaluate fails when it is read, not while placing.
    EXPECT_THROW(drawn[2]->GetPoint(0)->GetX(), std::exception);

    p.graph()->ConfigureGraphControl(*c, true);
    EXPECT_EQ(drawnObjects(*c).size(), 3u);
}

TEST(XYDrawObjects, StudentTagOnRequestAndNoToolInReview)
{
    GraphProblem p(Graph, QStringLiteral("g"));
    TTDXXYGraphControl* c = p.graph()->InlineControl();
    ASSERT_TRUE(c);
    c->Manager()->AddedObjectsAreStudents = true;
    c->Manager()->SetCurrentTool(0);
    p.problem.ReviewMode = true;
    p.graph()->ConfigureGraphControl(*c, true);
    p.graph()->ConfigureGraphControl(*c, true);
    // The student's objects are replaced, not doubled, at every configuration.
    EXPECT_EQ(c->Manager()->StudentObjectCount(), 3);
    EXPECT_EQ(drawnObjects(*c).size(), 3u);
    EXPECT_EQ(c->Manager()->ToolNumber(), 0);
}

} // namespace
