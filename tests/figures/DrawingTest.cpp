// Figures drawn offscreen, read back at the pixels the element geometry puts their shapes on.
#include "FigureSupport.h"

#include "figures/Elements.h"
#include "figures/Textelem.h"

using namespace figtest;

namespace {

struct PixelCase {
    const char* name;
    int width, height;
    const char* elements;
    std::vector<QPoint> dark;  // pixels the shapes cover
    std::vector<QPoint> white; // pixels they leave alone
};

} // namespace

TEST(FigureDrawing, ShapesLandOnTheirPixels)
{
    const PixelCase cases[] = {
        {"empty figure", 100, 100, "", {}, {{0, 0}, {50, 50}, {99, 99}}},
        // A line from (10, 50) to (110, 50) ends in a head: tip 110, barbs 11 back and 4 to
        // either side, notch 7 behind the tip.
        {"arrow head", 200, 100,
         "<line originx=\"10\" originy=\"50\" length=\"100\" arrows=\"arHead\"/>",
         {{10, 50}, {60, 50}, {103, 50}, {108, 50}, {100, 47}, {100, 53}},
         {{112, 50}, {98, 45}, {98, 55}, {9, 50}, {60, 48}}},
        {"arrow tail", 200, 100,
         "<line originx=\"10\" originy=\"50\" length=\"100\" arrows=\"arTail\"/>",
         {{12, 50}, {14, 49}, {14, 51}, {60, 50}, {109, 50}},
         {{8, 50}, {23, 45}, {21, 48}}},
        // Thickness 3 is a band one pixel either side; the head grows to 17 pixels.
        {"thick line", 200, 100,
         "<line originx=\"10\" originy=\"50\" length=\"100\" thickness=\"3\" arrows=\"arHead\"/>",
         {{50, 49}, {50, 50}, {50, 51}, {94, 45}, {94, 55}},
         {{50, 47}, {50, 53}, {92, 43}}},
        // A dashed line of thickness 5 is one pixel wide.
        {"dashed thick line", 100, 100,
         "<line originx=\"0\" originy=\"50\" length=\"100\" style=\"dashed\" thickness=\"5\"/>",
         {{1, 50}, {5, 50}},
         {{1, 48}, {1, 52}, {8, 50}}},
        {"vertical line by angle", 100, 100,
         "<line originx=\"30\" originy=\"10\" length=\"50\" angle=\"90\"/>",
         {{30, 88}, {30, 65}, {30, 41}},
         {{31, 65}, {30, 38}}},
        {"filled rectangle", 100, 100,
         "<rectangle originx=\"10\" originy=\"10\" width=\"40\" height=\"20\" fill=\"fSolid\" backcolor=\"clBlack\"/>",
         {{10, 90}, {30, 80}, {49, 71}},
         {{9, 80}, {52, 80}, {30, 68}}},
        {"open rectangle", 100, 100,
         "<rectangle originx=\"10\" originy=\"10\" width=\"40\" height=\"20\"/>",
         {{10, 90}, {50, 90}, {50, 70}, {10, 70}, {30, 90}},
         {{30, 80}}},
        // Turned by 45 degrees about its centre the square becomes a diamond.
        {"diamond", 100, 100,
         "<rectangle originx=\"50\" originy=\"50\" width=\"40\" height=\"40\" insertx=\"0.5\" inserty=\"0.5\" "
         "angle=\"45\" fill=\"fSolid\" backcolor=\"clBlack\"/>",
         {{50, 50}, {50, 23}, {77, 50}, {23, 50}, {50, 77}},
         {{30, 30}, {70, 70}, {30, 70}}},
        // An arc 50 x 30 at (10, 10): from (10, 90) to (60, 60) about the centre (10, 60).
        {"arc", 100, 100,
         "<arc originx=\"10\" originy=\"10\" width=\"50\" height=\"30\"/>",
         {{10, 90}, {60, 60}, {45, 81}},
         {{10, 60}, {30, 70}, {11, 61}}},
        {"ellipse", 100, 100,
         "<ellipse originx=\"20\" originy=\"30\" width=\"60\" height=\"40\"/>",
         {{20, 50}, {80, 50}, {50, 30}, {50, 70}},
         {{50, 50}, {22, 33}}},
        {"filled ellipse", 100, 100,
         "<ellipse originx=\"20\" originy=\"30\" width=\"60\" height=\"40\" fill=\"fSolid\" backcolor=\"clBlack\"/>",
         {{50, 50}, {25, 50}, {50, 35}},
         {{22, 33}, {85, 50}}},
        {"ellipse of width 0", 100, 100,
         "<ellipse originx=\"10\" originy=\"10\" width=\"0\" height=\"40\"/>",
         {{10, 88}, {10, 70}, {10, 52}},
         {{12, 70}}},
        {"polygon triangle", 200, 100,
         "<polygon originx=\"10\" originy=\"10\" width=\"100\" height=\"50\" fill=\"fSolid\" backcolor=\"clBlack\">"
         "<point x=\"0\" y=\"0\"/><point x=\"1\" y=\"0\"/><point x=\"0\" y=\"1\"/></polygon>",
         {{10, 90}, {109, 90}, {10, 41}, {30, 80}},
         {{100, 45}, {9, 80}, {112, 90}}},
        {"polyline", 100, 100,
         "<polyline width=\"1\" height=\"1\"><point x=\"10\" y=\"10\"/><point x=\"90\" y=\"10\"/>"
         "<point x=\"90\" y=\"90\"/></polyline>",
         {{10, 90}, {50, 90}, {90, 90}, {90, 50}, {90, 10}},
         {{50, 50}, {10, 10}}},
        // Without width and height every point lands on one pixel.
        {"polyline without size", 100, 100,
         "<polyline originx=\"40\" originy=\"40\"><point x=\"10\" y=\"10\"/><point x=\"90\" y=\"90\"/></polyline>",
         {},
         {{50, 50}, {45, 55}}},
        // A filled rectangle written after a line hides it.
        {"later elements on top", 100, 100,
         "<line originx=\"0\" originy=\"50\" length=\"100\"/>"
         "<rectangle originx=\"40\" originy=\"40\" width=\"20\" height=\"20\" fill=\"fSolid\"/>",
         {{10, 50}, {90, 50}, {40, 50}},
         {{50, 50}, {45, 50}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto figure = ReadFigure(FigureXml(c.width, c.height, QString::fromUtf8(c.elements)));
        const QImage image = figure->Render();
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        for (QPoint p : c.dark)
            EXPECT_TRUE(IsDark(image, p.x(), p.y())) << "dark at " << p.x() << "," << p.y();
        for (QPoint p : c.white)
            EXPECT_TRUE(IsWhite(image, p.x(), p.y())) << "white at " << p.x() << "," << p.y();
    }
}

TEST(FigureDrawing, ArrowHeadPoints)
{
    TLineElement line(nullptr);
    const auto head = line.MakeArrowHead(QPoint(10, 50), QPoint(110, 50));
    EXPECT_EQ(head[0], QPoint(110, 50));
    EXPECT_EQ(head[1], QPoint(99, 46));
    EXPECT_EQ(head[2], QPoint(103, 50));
    EXPECT_EQ(head[3], QPoint(99, 54));
    line.Thickness = 3;
    const auto thick = line.MakeArrowHead(QPoint(10, 50), QPoint(110, 50));
    EXPECT_EQ(thick[1].x(), 110 - 17);
    EXPECT_EQ(thick[2], QPoint(110 - 11, 50)) << "the notch lies 2/3 of 17 behind the tip";
}

TEST(FigureDrawing, EllipsePolygonFollowsTheTurn)
{
    auto points = [](const char* angle) {
        auto figure = ReadFigure(FigureXml(
            100, 100,
            QStringLiteral("<ellipse originx=\"50\" originy=\"50\" width=\"60\" height=\"20\" insertx=\"0.5\" "
                           "inserty=\"0.5\" angle=\"%1\"/>")
                .arg(QLatin1String(angle))));
        figure->Render();
        return static_cast<TEllipseElement*>(figure->Child(0))->LastPoints();
    };
    const auto turned330 = points("330");
    EXPECT_GE(turned330.size(), 20u);
    EXPECT_EQ(turned330, points("-30"));
    // A quarter turn uses the kit's ellipse with width and height exchanged: no polygon.
    EXPECT_TRUE(points("90").empty());
    auto figure = ReadFigure(FigureXml(100, 100,
                                       QStringLiteral("<ellipse originx=\"50\" originy=\"50\" width=\"60\" height=\"20\" "
                                                      "insertx=\"0.5\" inserty=\"0.5\" angle=\"90\"/>")));
    const QImage image = figure->Render();
    EXPECT_TRUE(IsDark(image, 50, 20) || IsDark(image, 50, 21));
    EXPECT_TRUE(IsDark(image, 40, 50) || IsDark(image, 41, 50));
    EXPECT_TRUE(IsWhite(image, 25, 50)) << "the long axis is vertical after the turn";
}

TEST(FigureDrawing, AntialiasingBlendsEdgesOnlyWhenOn)
{
    const QString line = QStringLiteral("<line originx=\"5\" originy=\"5\" length=\"80\" angle=\"30\"/>");
    auto countGreys = [](const QImage& image) {
        int greys = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!IsWhite(image, x, y) && image.pixel(x, y) != 0xFF000000u)
                    ++greys;
        return greys;
    };
    EXPECT_EQ(countGreys(ReadFigure(FigureXml(100, 100, line, false))->Render()), 0);
    EXPECT_GT(countGreys(ReadFigure(FigureXml(100, 100, line, true))->Render()), 10);
}

TEST(FigureDrawing, TextIsCentredOnItsInsertionPoint)
{
    for (const char* value : {"W", "WWWWWW", "Long label"}) {
        SCOPED_TRACE(value);
        auto figure = ReadFigure(FigureXml(
            100, 100,
            QStringLiteral("<text originx=\"50\" originy=\"50\" insertx=\"0.5\" inserty=\"0.5\" fontsize=\"12\" value=\"%1\"/>")
                .arg(QLatin1String(value))));
        const QImage image = figure->Render();
        auto* text = static_cast<TTextElement*>(figure->Child(0));
        ASSERT_GT(text->MeasuredWidth(), 1);
        int left = 100, right = -1, top = 100, bottom = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (!IsWhite(image, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left);
        EXPECT_NEAR((left + right) / 2.0, 50, 3);
        EXPECT_NEAR((top + bottom) / 2.0, 50, 4);
    }
}

TEST(FigureDrawing, TextBoxFollowsTheInsertionCorner)
{
    // Insertion (0, 0) pins the lower-left corner, (1, 1) the upper-right one.
    auto figure = ReadFigure(FigureXml(100, 100,
                                       QStringLiteral("<text originx=\"50\" originy=\"50\" value=\"Ab\"/>"
                                                      "<text originx=\"50\" originy=\"50\" insertx=\"1\" inserty=\"1\" value=\"Ab\"/>")));
    const QImage image = figure->Render();
    auto* a = static_cast<TTextElement*>(figure->Child(0));
    int inUpperRight = 0, inLowerLeft = 0, elsewhere = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (!IsWhite(image, x, y)) {
                if (x >= 50 && y <= 50 && y >= 50 - a->MeasuredHeight())
                    ++inUpperRight;
                else if (x < 50 && y > 50 && y <= 50 + a->MeasuredHeight() + 1)
                    ++inLowerLeft;
                else
                    ++elsewhere;
            }
    EXPECT_GT(inUpperRight, 0);
    EXPECT_GT(inLowerLeft, 0);
    EXPECT_EQ(elsewhere, 0);
}

TEST(FigureDrawing, FormulaLabelsTypesetOrShowTheError)
{
    auto figure = ReadFigure(FigureXml(
        200, 60,
        QStringLiteral("<text originx=\"10\" originy=\"30\" formula=\"yes\" fontsize=\"14\" value=\"c^{2}=a^{2}+b^{2}\"/>"
                       "<text originx=\"120\" originy=\"30\" formula=\"yes\" value=\"x^2\"/>")));
    const QImage image = figure->Render();
    auto* good = static_cast<TTextElement*>(figure->Child(0));
    auto* bad = static_cast<TTextElement*>(figure->Child(1));
    EXPECT_EQ(good->ShownText(), QStringLiteral("c^{2}=a^{2}+b^{2}"));
    EXPECT_GT(good->MeasuredWidth(), 40);
    EXPECT_EQ(bad->ShownText(), QStringLiteral("!ERROR"));
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 110; ++x)
            inked += IsDark(image, x, y) ? 1 : 0;
    EXPECT_GT(inked, 20) << "the formula is drawn";
}
