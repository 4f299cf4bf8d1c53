// The graph axis: value-pixel mapping on linear and log scales with its clamps and error
// results, and the tick lists in every label-spacing mode.
#include "graph/KvGraphFrame.h"
#include "platform/bitmap/RecordingBitmap32.h"
#include "platform/fonts/FakeFontEngine.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace rir;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A 240 x 240 graph whose plot rectangle is (20, 20)-(220, 220): 10 pixels per unit on both
// default axes, the axis lines crossing at (120, 120).
struct PlainGraph {
    TKvXYGraph graph;
    RecordingBitmap32 bitmap{240, 240};
    PlainGraph(int w = 240, int h = 240)
    {
        graph.resize(w, h);
        graph.SetAutoAdjustMargins(false);
        graph.SetIsotropic(false);
        layout();
    }
    void layout()
    {
        graph.CalcPlotRect(bitmap, IntRect{0, 0, graph.width(), graph.height()});
        graph.ApplyAspectRatio();
        graph.PlaceAxes();
    }
};

struct TickRow {
    double value;
    int kind;
    QString text;
    bool operator==(const TickRow&) const = default;
};

std::vector<TickRow> ticksOf(TKvGraphAxis& axis)
{
    std::vector<TickRow> out;
    for (const TKvGraphTick& t : axis.TickList().ticks())
        out.push_back({t.Value, t.Kind, t.Text});
    return out;
}

std::ostream& operator<<(std::ostream& os, const TickRow& r)
{
    return os << "{" << r.value << ", " << r.kind << ", \"" << r.text.toStdString() << "\"}";
}

} // namespace

TEST(GraphAxis, LinearMappingBothWays)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    TKvGraphAxis& y = g.graph.AxisY();
    EXPECT_DOUBLE_EQ(x.Scale(), 10);
    EXPECT_DOUBLE_EQ(y.Scale(), -10);
    struct Row {
        double v;
        int xPixel, yPixel;
    } rows[] = {{-10, 20, 220}, {0, 120, 120}, {10, 220, 20}, {2.55, 146, 94}, {0.05, 120, 120}, {0.15, 122, 118}};
    for (const Row& r : rows) {
        EXPECT_EQ(x.ValueToPixel(r.v), r.xPixel) << r.v;
        EXPECT_EQ(y.ValueToPixel(r.v), r.yPixel) << r.v;
        EXPECT_EQ(x.ValueToFixedPixel(r.v), Fixed(float((r.v + 10) * 10 + 20))) << r.v;
    }
    EXPECT_DOUBLE_EQ(x.PixelToValue(170), 5);
    EXPECT_DOUBLE_EQ(y.PixelToValue(170), -5);
    EXPECT_NEAR(x.FixedPixelToValue(Fixed(125.5)), 0.55, 1e-12);
    EXPECT_DOUBLE_EQ(x.PixelLengthToValue(25), 2.5);
    EXPECT_DOUBLE_EQ(y.PixelLengthToValue(25), -2.5);
}

TEST(GraphAxis, BadValuesAndRangesFallBack)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    // Pixels are clamped to +-10000 before rounding; values that cannot be mapped give 0.
    EXPECT_EQ(x.ValueToPixel(1e308), 10000);
    EXPECT_EQ(x.ValueToPixel(-1e308), -10000);
    EXPECT_EQ(x.ValueToFixedPixel(1e308), Fixed(10000));
    EXPECT_EQ(x.ValueToPixel(Inf), 0);
    EXPECT_EQ(x.ValueToPixel(NaN), 0);
    EXPECT_EQ(x.ValueToFixedPixel(NaN), 0);

    // Ranges whose scale cannot be computed fall back to 1 pixel per unit and still map.
    struct Row {
        double min, max;
    } ranges[] = {{3, 3}, {NaN, 10}, {-10, NaN}, {-1e308, 1e308}, {-Inf, Inf}, {0, 1e-320}};
    for (const Row& r : ranges) {
        x.SetRange(r.min, r.max);
        EXPECT_DOUBLE_EQ(x.Scale(), 1) << r.min << " " << r.max;
        EXPECT_GE(x.ValueToPixel(5), -10000);
        EXPECT_LE(x.ValueToPixel(5), 10000);
        EXPECT_TRUE(std::isfinite(x.PixelToValue(50)));
    }
    x.SetRange(3, 3);
    EXPECT_EQ(x.ValueToPixel(4), 21);
    EXPECT_DOUBLE_EQ(x.PixelToValue(25), 8);
}

TEST(GraphAxis, LogMapping)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    x.SetAxisType(TKvGraphAxisType::Log);
    x.SetRange(1, 100); // two decades over 200 pixels
    EXPECT_DOUBLE_EQ(x.Scale(), 100);
    EXPECT_EQ(x.ValueToPixel(1), 20);
    EXPECT_EQ(x.ValueToPixel(10), 120);
    EXPECT_EQ(x.ValueToPixel(100), 220);
    EXPECT_DOUBLE_EQ(x.PixelToValue(120), 10);
    EXPECT_DOUBLE_EQ(x.PixelToValue(220), 100);
    EXPECT_DOUBLE_EQ(x.PixelLengthToValue(100), 10);
    // Non-positive values have no logarithm.
    EXPECT_EQ(x.ValueToPixel(0), 0);
    EXPECT_EQ(x.ValueToPixel(-5), 0);
    // A minimum at or below zero: scale 1, and every mapping from the minimum fails.
    x.SetMinimum(0);
    EXPECT_DOUBLE_EQ(x.Scale(), 1);
    EXPECT_EQ(x.ValueToPixel(10), 0);
    EXPECT_DOUBLE_EQ(x.PixelToValue(120), 0);
}

TEST(GraphAxis, LocationValueAndLinePixel)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    TKvGraphAxis& y = g.graph.AxisY();
    y.SetRange(-5, 15);
    struct Row {
        TKvGraphAxisOrigin loc;
        double value;
        double expected;
        int pixel;
    } rows[] = {{aoZero, 0, 0, 170}, {aoMinimum, 0, -5, 220}, {aoMaximum, 0, 15, 20}, {aoCustom, 2.5, 2.5, 145}};
    for (const Row& r : rows) {
        x.SetLocation(r.loc);
        x.SetLocationValue(r.value);
        EXPECT_DOUBLE_EQ(x.GetLocationValue(), r.expected);
        EXPECT_EQ(x.GetLinePixel(), r.pixel);
    }
    // PlaceAxes clamps a line outside the plot rectangle to its edge.
    x.SetLocation(aoCustom);
    x.SetLocationValue(100);
    g.graph.PlaceAxes();
    EXPECT_EQ(x.LinePixel(), 20);
    // An axis that is not one of its graph's three has no location.
    TKvGraphAxis loose(&g.graph, false);
    EXPECT_DOUBLE_EQ(loose.GetLocationValue(), 0);
    EXPECT_EQ(loose.GetLinePixel(), 0);
}

TEST(GraphAxis, TickListsByLabelSpacing)
{
    struct Case {
        const char* name;
        double min, max, spacing;
        int labelSpacing;
        bool yVisible;
        std::vector<TickRow> ticks;
    };
    const std::vector<Case> cases = {
        // Labels at multiples of 4; the tick at the crossing with the Y axis is left out.
        {"crossing",
         -10,
         10,
         2,
         2,
         true,
         {{-10, 1, ""}, {-8, 2, "-8"}, {-6, 1, ""}, {-4, 2, "-4"}, {-2, 1, ""}, {2, 1, ""}, {4, 2, "4"},
          {6, 1, ""}, {8, 2, "8"}, {10, 1, ""}}},
        // Without a visible Y axis nothing crosses.
        {"no crossing",
         -4,
         4,
         2,
         2,
         false,
         {{-4, 2, "-4"}, {-2, 1, ""}, {0, 2, "0"}, {2, 1, ""}, {4, 2, "4"}}},
        // LabelSpacing 0: no labelled ticks.
        {"no labels", -4, 4, 2, 0, false, {{-4, 1, ""}, {-2, 1, ""}, {0, 1, ""}, {2, 1, ""}, {4, 1, ""}}},
        // LabelSpacing -1: all regular ticks minor, both ends labelled.
        {"ends",
         -4,
         4,
         2,
         -1,
         false,
         {{-4, 1, ""}, {-2, 1, ""}, {0, 1, ""}, {2, 1, ""}, {4, 1, ""}, {-4, 2, "-4"}, {4, 2, "4"}}},
        // LabelSpacing -2 labels the origin too.
        {"ends and origin",
         -4,
         4,
         4,
         -2,
         false,
         {{-4, 1, ""}, {0, 1, ""}, {4, 1, ""}, {-4, 2, "-4"}, {4, 2, "4"}, {0, 2, "0"}}},
        // Too many ticks for the 200-pixel plot: only the ends, labelled.
        {"too many", -10, 10, 0.001, 2, true, {{-10, 2, "-10"}, {10, 2, "10"}}},
        // An extreme ratio of range to spacing reaches the same fallback, without overflow.
        {"extreme", -1e12, 1e12, 1e-3, 1, true, {{-1e12, 2, "-1000000000000"}, {1e12, 2, "1000000000000"}}},
        // A range that is not finite has only its ends.
        {"infinite", -Inf, 10, 2, 2, false, {{-Inf, 2, "-INF"}, {10, 2, "10"}}},
        // No spacing: nothing, unless the ends are asked for.
        {"no spacing", -4, 4, 0, 2, false, {}},
        {"no spacing, ends", -4, 4, -1, -1, false, {{-4, 2, "-4"}, {4, 2, "4"}}},
        // Fractions: the value tolerance keeps the last tick although 1 / 0.1 rounds below 10.
        {"tolerance", 0, 1, 0.1, 5, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainGraph g;
        g.graph.AxisY().SetVisible(c.yVisible);
        TKvGraphAxis& x = g.graph.AxisX();
        x.SetRange(c.min, c.max);
        x.SetTickSpacing(c.spacing);
        x.SetLabelSpacing(c.labelSpacing);
        g.layout();
        const std::vector<TickRow> got = ticksOf(x);
        if (std::string(c.name) == "tolerance") {
            ASSERT_EQ(got.size(), 11u);
            EXPECT_NEAR(got.back().value, 1.0, 1e-12);
            EXPECT_EQ(got.back().text, "1");
            EXPECT_EQ(got[5].text, "0.5");
            continue;
        }
        EXPECT_EQ(got, c.ticks);
    }
}

TEST(GraphAxis, OriginShiftsTheTickCount)
{
    PlainGraph g;
    g.graph.AxisY().SetVisible(false);
    TKvGraphAxis& x = g.graph.AxisX();
    x.SetRange(-3, 3);
    x.SetTickSpacing(2);
    x.SetLabelSpacing(2);
    x.SetOrigin(aoMinimum); // ticks counted from -3: -3 (i = 0, labelled), -1, 1 (labelled), 3
    EXPECT_EQ(ticksOf(x), (std::vector<TickRow>{{-3, 2, "-3"}, {-1, 1, ""}, {1, 2, "1"}, {3, 1, ""}}));
    x.SetOrigin(aoCustom);
    x.SetOriginValue(0.5); // -1.5 (i = -1), 0.5 (i = 0, labelled), 2.5 (i = 1)
    EXPECT_EQ(ticksOf(x), (std::vector<TickRow>{{-1.5, 1, ""}, {0.5, 2, "0.5"}, {2.5, 1, ""}}));
}

TEST(GraphAxis, VerticalCrossingNeedsTheLineInsideOrAMinArrow)
{
    PlainGraph g;
    TKvGraphAxis& y = g.graph.AxisY();
    y.SetRange(-4, 4);
    y.SetTickSpacing(2);
    y.SetLabelSpacing(1);
    g.layout();
    auto hasZero = [&] {
        for (const TickRow& t : ticksOf(y))
            if (t.value == 0)
                return true;
        return false;
    };
    EXPECT_FALSE(hasZero()); // the Y line crosses inside: the tick at the X axis goes
    y.SetLocation(aoMinimum); // the Y line on the plot's left edge
    g.layout();
    EXPECT_TRUE(hasZero());
    g.graph.AxisX().SetShowMinArrow(true); // an arrow beyond the left edge crosses again
    y.ClearTickList();
    EXPECT_FALSE(hasZero());
}

TEST(GraphAxis, BuildTickListHandler)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    int calls = 0;
    bool keepDefault = false;
    x.OnBuildTickList = [&](TKvGraphAxis&, TKvGraphTickList& list, bool& processDefault) {
        ++calls;
        EXPECT_FALSE(processDefault);
        list.AddLabel(QStringLiteral("mid"), 2, 0.5);
        processDefault = keepDefault;
    };
    EXPECT_EQ(ticksOf(x), (std::vector<TickRow>{{0.5, 0, "mid"}}));
    ticksOf(x);
    EXPECT_EQ(calls, 1); // built once until something drops it
    keepDefault = true;
    x.SetTickSpacing(5);
    EXPECT_EQ(ticksOf(x), (std::vector<TickRow>{{0.5, 0, "mid"}, {-10, 2, "-10"}, {-5, 1, ""}, {5, 1, ""}, {10, 2, "10"}}));
    EXPECT_EQ(calls, 2);
    // A handler that raises counts as one that supplied what it added so far.
    x.OnBuildTickList = [](TKvGraphAxis&, TKvGraphTickList&, bool&) { throw std::runtime_error("bad"); };
    x.ClearTickList();
    EXPECT_TRUE(ticksOf(x).empty());
}

TEST(GraphAxis, FormatValueUsesTheFormatOrTheEvent)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    EXPECT_EQ(x.FormatValue(2.5), "2.5");
    EXPECT_EQ(x.FormatValue(3), "3");
    EXPECT_EQ(x.FormatValue(-0.125), "-0.13");
    EXPECT_EQ(x.FormatValue(1234.5), "1234.5");
    x.SetValueFormat(QStringLiteral("0.00"));
    EXPECT_EQ(x.FormatValue(3), "3.00");
    EXPECT_EQ(x.FormatValue(NaN), "NAN");
    g.graph.OnFormatNumber = [](TKvCustomGraph&, double v, const QString& f) {
        return QStringLiteral("[%1|%2]").arg(f).arg(int(v));
    };
    EXPECT_EQ(x.FormatValue(7), "[0.00|7]");
}

TEST(GraphAxis, SettersRedrawAndDropTicksOnlyOnChange)
{
    PlainGraph g;
    TKvGraphAxis& x = g.graph.AxisX();
    g.graph.Picture(); // paints: the picture is fresh
    ASSERT_FALSE(g.graph.PictureStale());
    x.SetRange(-10, 10);
    x.SetTickSpacing(2);
    x.SetColor(clBtnText);
    x.SetVisible(true);
    x.SetTitle(QString());
    EXPECT_FALSE(g.graph.PictureStale());
    EXPECT_EQ(x.TickList().Count(), 10);
    x.SetTickSpacing(1);
    EXPECT_TRUE(g.graph.PictureStale());
    EXPECT_EQ(x.TickList().Count(), 20); // rebuilt: -10 to 10 without the crossing at 0
    g.graph.Picture();
    x.SetColor(clRed); // a colour change redraws but keeps the ticks
    EXPECT_TRUE(g.graph.PictureStale());
}
