// Where a polyline crosses a vertical or horizontal line, and the "pt" points' XML.
#include <gtest/gtest.h>

#include "graphobjects/XYPlotPoints.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRDom.h"

#include <cmath>

using namespace rir;

namespace {

struct CrossingCase {
    const char* name;
    TKvGraphPtArray polyline;
    double at;
    bool horizontal;
    TKvGraphPtArray expected;
};

} // namespace

TEST(XYPlotPoints, CrossingsOfAPolyline)
{
    const double nan = std::nan("");
    const CrossingCase cases[] = {
        {"no segment", {{0, 0}}, 0, false, {}},
        {"inside one segment", {{0, 0}, {2, 4}}, 1, false, {{1, 2}}},
        {"joint counted once", {{0, 0}, {1, 1}, {2, 0}}, 1, false, {{1, 1}}},
        {"first point", {{0, 0}, {1, 1}, {2, 0}}, 0, false, {{0, 0}}},
        {"last point only on the last segment", {{0, 0}, {1, 1}, {2, 0}}, 2, false, {{2, 0}}},
        {"outside", {{0, 0}, {1, 1}}, 3, false, {}},
        {"going back crosses twice", {{0, 0}, {2, 2}, {0, 4}}, 1, false, {{1, 1}, {1, 3}}},
        {"vertical first segment gives the lower end", {{1, 5}, {1, 2}, {0, 0}}, 1, false, {{1, 2}}},
        {"horizontal line", {{0, 0}, {2, 4}}, 2, true, {{1, 2}}},
        {"horizontal through a peak", {{0, 0}, {1, 2}, {2, 0}}, 1, true, {{0.5, 1}, {1.5, 1}}},
        {"NaN crosses nothing", {{0, 0}, {2, 4}}, nan, false, {}},
    };
    for (const CrossingCase& c : cases) {
        TKvGraphPtArray result{{99, 99}};
        if (c.horizontal)
            PointsAtY(c.polyline, result, c.at);
        else
            PointsAtX(c.polyline, result, c.at);
        ASSERT_EQ(result.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_DOUBLE_EQ(result[i].X, c.expected[i].X) << c.name;
            EXPECT_DOUBLE_EQ(result[i].Y, c.expected[i].Y) << c.name;
        }
    }
}

TEST(XYPlotPoints, PointXmlRoundTripsAndEmptiness)
{
    TTDXXYPlotDataPoint p(nullptr);
    EXPECT_TRUE(p.IsEmpty());
    auto inNode = xml::XmlNode::createElement(QStringLiteral("pt"));
    TDomElement& in = *inNode;
    in.setAttribute(QStringLiteral("x"), QStringLiteral("a+1"));
    p.ReadXML(in);
    EXPECT_FALSE(p.IsEmpty());
    auto outNode = xml::XmlNode::createElement(QStringLiteral("pt"));
    TDomElement& out = *outNode;
    p.WriteXML(out);
    EXPECT_EQ(out.getAttribute(u"x"), QStringLiteral("a+1"));
    EXPECT_TRUE(out.hasAttribute(u"y")); // both always written
    EXPECT_EQ(out.getAttribute(u"y"), QString());
}
