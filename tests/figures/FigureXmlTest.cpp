// The figure XML: attributes and defaults, the log of a stand-alone read, writing, copying,
// and input that must fail cleanly.
#include "FigureSupport.h"

#include "figures/Elements.h"
#include "figures/Polyelem.h"
#include "figures/Textelem.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QElapsedTimer>

using namespace figtest;

namespace {

const char* const AllKinds =
    "<figure name=\"F\" version=\"1.2\" width=\"120\" height=\"90\" aashapes=\"no\" aatext=\"0\">"
    "<LINE name=\"L\" shiftx=\"1+2\" originx=\"1.23456789\" originy=\"2\" insertx=\"0.5\" angle=\"30\" "
    "length=\"40\" color=\"clRed\" style=\"DASHED\" arrows=\"arBoth\" thickness=\"2\" arrowsize=\"9\"/>"
    "<rectangle name=\"R\" width=\"10\" height=\"20\" color=\"$00123456\" backcolor=\"clYellow\" fill=\"fsolid\" style=\"Dotted\"/>"
    "<ellipse name=\"E\" width=\"30\" height=\"10\" fill=\"fSolid\"/>"
    "<arc name=\"A\" width=\"5\" height=\"6\" color=\"clBlue\"/>"
    "<polyline name=\"PL\" width=\"1\" height=\"1\"><point x=\"1.000049\" y=\"2\"/><junk/><point x=\"3\"/></polyline>"
    "<polygon name=\"PG\" width=\"100\" height=\"50\" fill=\"fSolid\"><point x=\"0\" y=\"0\"/><point x=\"1\" y=\"0\"/>"
    "<point x=\"0\" y=\"1\"/></polygon>"
    "<text name=\"T\" fontname=\"Courier\" fontsize=\"14\" value=\"a,b\" bold=\"yes\" formula=\"1\"/>"
    "</figure>";

} // namespace

TEST(FigureXml, ReadsEveryKindWithItsAttributes)
{
    auto figure = ReadFigure(QString::fromUtf8(AllKinds));
    EXPECT_EQ(figure->Version, QStringLiteral("1.2"));
    EXPECT_EQ(figure->Width, 120);
    EXPECT_FALSE(figure->AntialiasShapes);
    EXPECT_FALSE(figure->AntialiasText);
    ASSERT_EQ(figure->ChildCount(), 7);
    QStringList names;
    for (int i = 0; i < figure->ChildCount(); ++i)
        names << figure->Child(i)->ElemName();
    EXPECT_EQ(names.join(u','), QStringLiteral("L,R,E,A,PL,PG,T"));
    auto* line = dynamic_cast<TLineElement*>(figure->Child(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Style, lnDashed);
    EXPECT_EQ(line->ArrowStyle, arBoth);
    EXPECT_EQ(line->Thickness, 2);
    EXPECT_EQ(line->ArrowSize, 9);
    EXPECT_EQ(line->ForeColor, clRed);
    EXPECT_EQ(line->Length(), QStringLiteral("40"));
    EXPECT_EQ(line->ScaleY(), QStringLiteral("0"));
    EXPECT_EQ(line->TranslationX(), QStringLiteral("1+2"));
    auto* rect = dynamic_cast<TRectangleElement*>(figure->Child(1));
    EXPECT_EQ(rect->ForeColor, 0x123456);
    EXPECT_EQ(rect->BackColor, clYellow);
    EXPECT_EQ(rect->FillStyle, fSolid);
    EXPECT_EQ(rect->Style, lnDotted);
    auto* polyline = dynamic_cast<TPolylineElement*>(figure->Child(4));
    ASSERT_EQ(polyline->Points().size(), 2u) << "children other than point are skipped";
    EXPECT_EQ(polyline->Points()[1], (TKvGraphPt{3, 0}));
    auto* text = dynamic_cast<TTextElement*>(figure->Child(6));
    EXPECT_EQ(text->TextFont.name(), QStringLiteral("Courier"));
    EXPECT_TRUE(text->TextFont.bold());
    EXPECT_TRUE(text->Formula());
}

TEST(FigureXml, DefaultsOfAnEmptyFigureAndBareElements)
{
    auto figure = ReadFigure(QStringLiteral("<figure><line/><text/><picture_not/><text formula=\"yes\" mathimage=\"yes\"/></figure>"));
    EXPECT_EQ(figure->Width, 100);
    EXPECT_EQ(figure->Height, 100);
    EXPECT_TRUE(figure->AntialiasShapes);
    ASSERT_EQ(figure->ChildCount(), 3);
    auto* line = static_cast<TLineElement*>(figure->Child(0));
    EXPECT_EQ(line->Length(), QStringLiteral("10"));
    EXPECT_EQ(line->Rotation(), QStringLiteral("0.0"));
    EXPECT_EQ(line->ArrowSize, 11);
    auto* text = static_cast<TTextElement*>(figure->Child(1));
    EXPECT_EQ(text->Text, QStringLiteral("[empty]"));
    EXPECT_EQ(text->TextFont.name(), QStringLiteral("Arial"));
    auto* both = static_cast<TTextElement*>(figure->Child(2));
    EXPECT_TRUE(both->MathImage());
    EXPECT_FALSE(both->Formula()) << "mathimage is read after formula and wins";
    const QImage blank = ReadFigure(QStringLiteral("<figure/>"))->Render();
    EXPECT_EQ(blank.size(), QSize(100, 100));
    EXPECT_TRUE(IsWhite(blank, 0, 0) && IsWhite(blank, 99, 99));
}

TEST(FigureXml, StandAloneReadLogsOddNodesOnly)
{
    TTDXFigure figure(nullptr);
    QBuffer in;
    in.setData("<figure><devsettings a=\"1\"/><circle/><!-- note --><?tidy keep?>text<line/></figure>");
    in.open(QIODevice::ReadOnly);
    figure.ReadFromStream(in);
    EXPECT_EQ(figure.ChildCount(), 1);
    EXPECT_EQ(figure.Log(), QStringList{QStringLiteral("Unknown Node] <?tidy keep?>")});

    QBuffer other;
    other.setData("<graph/>");
    other.open(QIODevice::ReadOnly);
    EXPECT_THROW(figure.ReadFromStream(other), TTDXParseException);
    EXPECT_EQ(figure.Log(), QStringList{QStringLiteral("[Error] Root element is not a figure")});
    EXPECT_EQ(figure.ChildCount(), 0);
}

TEST(FigureXml, WritesVersionNumbersAndWordsAndReadsBackTheSame)
{
    auto figure = ReadFigure(QString::fromUtf8(AllKinds));
    const QString written = WriteFigure(*figure);
    EXPECT_TRUE(written.contains(QStringLiteral("version=\"0.9\""))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("aashapes=\"false\" aatext=\"false\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("originx=\"1.2346\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("<point x=\"1\" y=\"2\"/>")));
    EXPECT_TRUE(written.contains(QStringLiteral("style=\"Dashed\" arrows=\"arBoth\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("color=\"clRed\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("color=\"$00123456\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("fill=\"fSolid\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("bold=\"1\"")));
    EXPECT_TRUE(written.contains(QStringLiteral("formula=\"1\"")));
    EXPECT_FALSE(written.contains(QStringLiteral("italic=")));
    EXPECT_FALSE(written.contains(QStringLiteral("plotwidth=")));
    // Read again and written again, nothing changes.
    auto again = ReadFigure(written);
    EXPECT_EQ(WriteFigure(*again), written);
}

TEST(FigureXml, AssignCopiesElementsNamesAndOrder)
{
    auto source = ReadFigure(QString::fromUtf8(AllKinds));
    TTDXFigure copy(nullptr);
    copy.Assign(source.get());
    ASSERT_EQ(copy.ChildCount(), source->ChildCount());
    for (int i = 0; i < copy.ChildCount(); ++i) {
        EXPECT_EQ(copy.Child(i)->ElemName(), source->Child(i)->ElemName());
        EXPECT_EQ(typeid(*copy.Child(i)), typeid(*source->Child(i)));
    }
    EXPECT_EQ(copy.Child(0)->PositionX(), 1.2346) << "numbers of the copy carry four decimals";
    EXPECT_EQ(WriteFigure(copy), WriteFigure(*source));
}

TEST(FigureXml, ElementsThatFailToReadFailTheFigure)
{
    struct Row {
        const char* name;
        const char* xml;
    };
    const Row rows[] = {
        {"bad name", "<figure><line/><line name=\"9x\"/></figure>"},
        {"bad angle", "<figure><line angle=\"1+*\"/></figure>"},
        {"picture without data", "<figure><picture/></figure>"},
        {"picture data with a tab", "<figure><picture>iVBO&#9;Rw0K</picture></figure>"},
        {"picture data that is no picture", "<figure><picture>AAAAAAAA</picture></figure>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto doc = xml::XmlParser::parseBytes(QByteArray(r.xml));
        TTDXFigure figure(nullptr);
        EXPECT_THROW(figure.ReadXML(*doc->documentElement()), Exception);
    }
}

TEST(FigureXml, HostileInputStaysBounded)
{
    QElapsedTimer timer;
    // Many elements: up to the limit they draw, beyond it the figure fails.
    QString many;
    for (int i = 0; i < TTDXFigure::MaxElements; ++i)
        many += QStringLiteral("<line originx=\"%1\" originy=\"5\" length=\"3\"/>").arg(i % 100);
    timer.start();
    auto figure = ReadFigure(FigureXml(100, 100, many, true));
    EXPECT_EQ(figure->ChildCount(), TTDXFigure::MaxElements);
    figure->Render();
    EXPECT_THROW(ReadFigure(FigureXml(100, 100, many + QStringLiteral("<line/>"))), Exception);

    // Huge and undefined numbers draw nothing harmful.
    for (const char* element :
         {"<line originx=\"1e300\" originy=\"-1e300\" length=\"1e300\" arrows=\"arBoth\" thickness=\"2000000000\"/>",
          "<rectangle width=\"1e300\" height=\"1e300\" fill=\"fSolid\"/>",
          "<ellipse width=\"1e300\" height=\"1\" angle=\"30\"/>", "<ellipse width=\"1e300\" height=\"1e300\"/>",
          "<arc width=\"-1e300\" height=\"1e300\"/>", "<polygon width=\"1e300\" height=\"1\"><point x=\"1\" y=\"1\"/><point x=\"0\" y=\"1\"/></polygon>",
          "<text originx=\"1e300\" value=\"x\"/>", "<line length=\"0/0\"/>", "<rectangle width=\"ln(0-1)\"/>"}) {
        SCOPED_TRACE(element);
        try {
            ReadFigure(FigureXml(50, 50, QString::fromLatin1(element), true))->Render();
        } catch (const Exception&) {
            // a clear error is as good as a bounded picture
        }
    }
    EXPECT_THROW(ReadFigure(QStringLiteral("<figure width=\"100000\" height=\"100000\"/>"))->Render(), Exception);
    EXPECT_LT(timer.elapsed(), 5000);
}
