// The figure text form: keywords, coordinates turned upward, style words and their errors.
#include "FigureSupport.h"

#include "figures/ElemStyles.h"
#include "figures/Elements.h"
#include "figures/Polyelem.h"
#include "figures/Textelem.h"
#include "platform/Exception.h"
#include "platform/ui/ScriptedUiService.h"

using namespace figtest;

namespace {

std::unique_ptr<TTDXFigure> textFigure(const QString& text)
{
    auto figure = std::make_unique<TTDXFigure>(nullptr);
    figure->ReadText(text);
    return figure;
}

} // namespace

TEST(FigureText, ElementsTakeTheSpecifiedNumbers)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    auto figure = textFigure(QStringLiteral("ID,fig\r\nBOUNDS,0,0,100,128\n{\n"
                                            "LINE,0,0,100,128,SOLID,2\n"
                                            "LINE,10,0,10,64,DASHED,1\n"
                                            "RECT,0,0,10,11,FSOLID\n"
                                            "ELLIPSE,50,64,10,10,FUNFILLED\n"
                                            "ARC,10,0,60,64,90\n"
                                            "POLY,3,0,0,100,0,0,128,fsolid\n"
                                            "TEXT,20,64,\"Hello, world\"\n,,\n}"));
    ASSERT_EQ(figure->ChildCount(), 7);
    auto* diagonal = static_cast<TLineElement*>(figure->Child(0));
    EXPECT_EQ(diagonal->ElemName(), QStringLiteral("Line1"));
    EXPECT_EQ(diagonal->Length(), QStringLiteral("141.4214"));
    EXPECT_EQ(diagonal->Rotation(), QStringLiteral("315"));
    EXPECT_EQ(diagonal->Thickness, 2);
    EXPECT_EQ(diagonal->PositionX(), 0);
    EXPECT_EQ(diagonal->PositionY(), 100);

    auto* vertical = static_cast<TLineElement*>(figure->Child(1));
    EXPECT_EQ(vertical->ElemName(), QStringLiteral("Line2"));
    EXPECT_EQ(vertical->Rotation(), QStringLiteral("-90"));
    EXPECT_EQ(vertical->Length(), QStringLiteral("50"));
    EXPECT_EQ(vertical->Style, lnDashed);

    auto* rect = static_cast<TRectangleElement*>(figure->Child(2));
    EXPECT_EQ(rect->ElemName(), QStringLiteral("Rect1"));
    EXPECT_EQ(rect->ScaleX(), QStringLiteral("10"));
    EXPECT_EQ(rect->ScaleY(), QStringLiteral("8"));
    EXPECT_EQ(rect->PositionX(), 0);
    EXPECT_EQ(rect->PositionY(), 92);
    EXPECT_EQ(rect->FillStyle, fSolid);

    auto* ellipse = static_cast<TEllipseElement*>(figure->Child(3));
    EXPECT_EQ(ellipse->ScaleX(), QStringLiteral("20"));
    EXPECT_EQ(ellipse->ScaleY(), QStringLiteral("16"));
    EXPECT_EQ(ellipse->GetOriginX(), 0.5);
    EXPECT_EQ(ellipse->PositionX(), 50);
    EXPECT_EQ(ellipse->PositionY(), 50);

    // Quadrant 90: position (P2.x, P1.y), scales (-w, h).
    auto* arc = static_cast<TArcElement*>(figure->Child(4));
    EXPECT_EQ(arc->PositionX(), 60);
    EXPECT_EQ(arc->PositionY(), 100);
    EXPECT_EQ(arc->ScaleX(), QStringLiteral("-50"));
    EXPECT_EQ(arc->ScaleY(), QStringLiteral("-50"));

    auto* poly = static_cast<TPolygonElement*>(figure->Child(5));
    EXPECT_EQ(poly->ElemName(), QStringLiteral("Polygon1"));
    EXPECT_EQ(poly->ScaleX(), QStringLiteral("100"));
    EXPECT_EQ(poly->ScaleY(), QStringLiteral("100"));
    EXPECT_EQ(poly->PositionX(), 0);
    EXPECT_EQ(poly->PositionY(), 0);
    ASSERT_EQ(poly->Points().size(), 3u);
    EXPECT_EQ(poly->Points()[0], (TKvGraphPt{0, 1}));
    EXPECT_EQ(poly->Points()[2], (TKvGraphPt{0, 0}));

    // Text after a comma inside the quotes is kept.
    auto* text = static_cast<TTextElement*>(figure->Child(6));
    EXPECT_EQ(text->Text, QStringLiteral("Hello, world"));
    EXPECT_EQ(text->PositionX(), 20);
    EXPECT_EQ(text->PositionY(), 49);
    EXPECT_TRUE(boxes.messages().empty());

    // The drawn picture: the diagonal runs from the lower-left to the upper-right corner.
    const QImage image = figure->Render();
    EXPECT_TRUE(IsDark(image, 50, 50));
}

TEST(FigureText, ColoursApplyToLaterElements)
{
    auto figure = textFigure(QStringLiteral("RECT,0,0,5,5,FUNFILLED\nCOLOR,RED,YELLOW\nRECT,0,0,5,5,FUNFILLED\n"
                                            "COLOR,white,gray\nLINE,0,0,1,1,solid,1\ncolor,ORANGE,darkgray\nLINE,0,0,1,1,noline,1"));
    ASSERT_EQ(figure->ChildCount(), 4);
    auto rgb = [](TColor c) { return std::tuple(c & 255, (c >> 8) & 255, (c >> 16) & 255); };
    EXPECT_EQ(figure->Child(0)->ForeColor, clBlack);
    EXPECT_EQ(figure->Child(0)->BackColor, clWhite);
    EXPECT_EQ(rgb(figure->Child(1)->ForeColor), std::tuple(128, 0, 0));
    EXPECT_EQ(rgb(figure->Child(1)->BackColor), std::tuple(128, 128, 0));
    EXPECT_EQ(rgb(figure->Child(2)->ForeColor), std::tuple(192, 192, 192));
    EXPECT_EQ(rgb(figure->Child(2)->BackColor), std::tuple(255, 255, 255));
    EXPECT_EQ(rgb(figure->Child(3)->ForeColor), std::tuple(255, 255, 255));
    EXPECT_EQ(rgb(figure->Child(3)->BackColor), std::tuple(128, 128, 128));
}

TEST(FigureText, ErrorsEndTheReadingAndKeepEarlierElements)
{
    struct Row {
        const char* name;
        const char* line;
        const char* message; // empty: any error
    };
    const Row rows[] = {
        {"unknown keyword", "circle,1,2,3", "Unexpected element in Figure TDL <CIRCLE>"},
        {"line style", "LINE,0,0,1,1,wavy,1", "Unexpected line style in Figure TDL <wavy>"},
        {"arc quadrant", "ARC,0,0,1,1,45", "Unexpected arc angle in Figure TDL <45>"},
        {"number", "LINE,0,x,1,1,SOLID,1", "'x' is not a valid integer value"},
        {"missing field", "RECT,0,0,1", ""},
        {"short text", "TEXT,1,1,a", ""},
        {"polygon short of points", "POLY,1000000000,1,1", ""},
        {"polygon with a bad coordinate", "POLY,1,x,1,FSOLID", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TTDXFigure figure(nullptr);
        try {
            figure.ReadText(QStringLiteral("LINE,0,0,1,1,SOLID,1\n") + QLatin1String(r.line) + QStringLiteral("\nLINE,0,0,1,1,SOLID,1"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            if (*r.message) {
                EXPECT_EQ(e.message(), QLatin1String(r.message));
            }
        }
        EXPECT_EQ(figure.ChildCount(), 1);
    }
}

TEST(FigureText, UnknownFillShowsAMessageAndFillsSolid)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    auto figure = textFigure(QStringLiteral("RECT,0,0,5,5,fHatch"));
    ASSERT_EQ(figure->ChildCount(), 1);
    EXPECT_EQ(figure->Child(0)->FillStyle, fSolid);
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text,
              QStringLiteral("Unsupported fill pattern: [fHatch] found.  It will be set to solid.  Please set a fill color instead."));
}

TEST(FigureText, PolygonOnOneVerticalLine)
{
    auto figure = textFigure(QStringLiteral("POLY,3,5,0,5,64,5,128,FUNFILLED"));
    ASSERT_EQ(figure->ChildCount(), 1);
    auto* poly = static_cast<TPolygonElement*>(figure->Child(0));
    EXPECT_EQ(poly->ScaleX(), QStringLiteral("0"));
    EXPECT_EQ(poly->ScaleY(), QStringLiteral("100"));
    for (const TKvGraphPt& p : poly->Points())
        EXPECT_EQ(p.X, 0);
    EXPECT_EQ(poly->PositionX(), 5);
    EXPECT_EQ(poly->PositionY(), 0);
    figure->Render();
}

TEST(FigureText, CoordinateScale)
{
    EXPECT_EQ(TdlY(128), 100);
    EXPECT_EQ(TdlY(2), 2);   // 1.5625
    EXPECT_EQ(TdlY(16), 12); // 12.5 rounds to even
    EXPECT_EQ(TdlX(7), 7);
    EXPECT_DOUBLE_EQ(TdlYFloat(1), 0.78125);
}
