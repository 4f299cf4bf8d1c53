// The drawing surfaces of figures and the pictures in them take their pixels from the
// document's budget: a figure past it keeps its place in the text and shows the crossed box
// of a control that cannot be drawn, the load log names it, and the rest of the problem
// shows as before.
#include "FigureSupport.h"
#include "platform/imaging/PrintPictures.h"
#include "objects/DisplayObjectsSupport.h"

#include "figures/PictureElem.h"
#include "platform/imaging/PictureBudget.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QBuffer>
#include <QRegularExpression>

using namespace figtest;

namespace {

// A problem showing the figures, each given as its XML, in one step.
QByteArray problemOfFigures(const QStringList& figures)
{
    QString objects, text;
    for (int i = 0; i < figures.size(); ++i) {
        objects += figures[i];
        text += QStringLiteral("<control>f%1</control>").arg(i);
    }
    return QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects>%1</objects>"
                          "<windows><window name=\"w\"><step name=\"s\"><rvxml><document>%2<text>after</text>"
                          "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"s\"/></controller></rir>")
        .arg(objects, text)
        .toUtf8();
}

QString figureXml(int index, int width, int height, const QString& elements = QString())
{
    return QStringLiteral("<figure name=\"f%1\" width=\"%2\" height=\"%3\" aashapes=\"no\" aatext=\"no\">"
                          "<rectangle originx=\"0\" originy=\"0\" width=\"%2\" height=\"%3\" fill=\"fSolid\" "
                          "color=\"clBlack\" backcolor=\"clBlack\"/>%4</figure>")
        .arg(index)
        .arg(width)
        .arg(height)
        .arg(elements);
}

// A picture element holding `image` as a file of `format`, covering the figure's corner of
// 10 x 10.
QString pictureElement(const QImage& image, const char* format = "PNG")
{
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QStringLiteral("<picture originx=\"0\" originy=\"0\" width=\"10\" height=\"10\">%1</picture>")
        .arg(EncodeBase64Lines(file).join(QStringLiteral("\r\n")));
}

QString pictureOf(int side, int shade)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(shade, shade, shade));
    return pictureElement(image);
}

std::vector<TFigureControl*> figureControls(TTDXProblem& p)
{
    std::vector<TFigureControl*> controls;
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
        if (auto* c = qobject_cast<TFigureControl*>(p.ObjectManager()->GetControlInfo(i)->Control.data()))
            controls.push_back(c);
    return controls;
}

// The warnings of the load log that say a picture or drawing is not shown.
QStringList refusals(TTDXProblem& p)
{
    return p.LoadLog().filter(QStringLiteral("is not shown"));
}

} // namespace

// Figures whose surfaces together pass the budget: those that fit are drawn, the others keep
// their size and show the crossed box; the log names each one refused.
TEST(FigureBudget, FiguresPastTheDocumentsBudgetShowTheCrossedBox)
{
    // Three figures of 3000 x 3000 fit in 25 million pixels, the fourth and fifth do not;
    // a small one after them still fits.
    objtest::Shown s;
    s.showDocument(problemOfFigures({figureXml(0, 3000, 3000), figureXml(1, 3000, 3000), figureXml(2, 3000, 2000),
                                    figureXml(3, 8192, 8192), figureXml(4, 3000, 3000), figureXml(5, 100, 80)}));
    const auto controls = figureControls(s.p);
    ASSERT_EQ(controls.size(), 6u);
    for (int i : {0, 1, 2, 5})
        EXPECT_TRUE(controls[i]->HasSurface()) << i;
    for (int i : {3, 4}) {
        EXPECT_FALSE(controls[i]->HasSurface()) << i;
        EXPECT_TRUE(controls[i]->Bitmap().empty()) << i;
    }
    EXPECT_EQ(controls[3]->size(), QSize(8192, 8192));
    const QStringList refused = refusals(s.p);
    ASSERT_EQ(refused.size(), 2) << s.p.LoadLog().join(u'\n').toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("figure f3, 8192 x 8192 pixels"))) << refused[0].toStdString();
    EXPECT_TRUE(refused[1].contains(QStringLiteral("figure f4"))) << refused[1].toStdString();
    // What the control shows: the drawing, or the crossed box.
    for (int i : {4, 5}) {
        QImage shown(controls[i]->size().boundedTo(QSize(400, 400)), QImage::Format_RGB32);
        shown.fill(Qt::gray);
        controls[i]->render(&shown);
        const QRgb corner = shown.pixel(0, 0), middle = shown.pixel(shown.width() / 2, shown.height() / 2 + 30);
        if (i == 4) {
            EXPECT_EQ(corner, qRgb(255, 0, 0));
            EXPECT_EQ(middle, qRgb(255, 255, 255));
        } else {
            EXPECT_TRUE(IsDark(shown, 50, 40));
        }
    }
}

// Pictures in figures take their decoded pixels from the same budget: equal pictures once, a
// picture past the budget is not decoded, not drawn, and written back as it was read.
TEST(FigureBudget, PicturesInFiguresShareTheBudget)
{
    const QString big = pictureOf(4000, 200), other = pictureOf(4000, 100);
    QString pictures;
    for (int i = 0; i < 8; ++i)
        pictures += big;
    objtest::Shown s;
    s.showDocument(problemOfFigures({figureXml(0, 100, 100, pictures + other)}));
    auto* figure = dynamic_cast<TTDXFigure*>(s.p.FindObject(QStringLiteral("f0")));
    ASSERT_TRUE(figure);
    ASSERT_EQ(figure->ChildCount(), 10);
    const auto picture = [&](int i) { return dynamic_cast<TPictureElement*>(figure->Child(i)); };
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(picture(i));
        EXPECT_FALSE(picture(i)->OverBudget()) << i;
        EXPECT_EQ(picture(i)->Bitmap().constBits(), picture(1)->Bitmap().constBits()) << i;
    }
    EXPECT_TRUE(picture(9)->OverBudget());
    EXPECT_TRUE(picture(9)->Bitmap().isNull());
    EXPECT_EQ(refusals(s.p).size(), 1) << s.p.LoadLog().join(u'\n').toStdString();
    // Written back, the refused picture keeps its data.
    xml::XmlDocument doc(QStringLiteral("figure"));
    picture(9)->WriteXML(*doc.documentElement());
    const auto data = [](const QString& xml) {
        const qsizetype start = xml.indexOf(u'>', xml.indexOf(QStringLiteral("<picture"))) + 1;
        QString text = xml.mid(start, xml.indexOf(QStringLiteral("</picture"), start) - start);
        text.remove(QStringLiteral("&#13;")).remove(QStringLiteral("&#xD;")).remove(u'\r').remove(u'\n');
        return text;
    };
    const QString written = data(doc.documentElement()->toXml());
    EXPECT_GT(written.size(), 100);
    EXPECT_TRUE(written == data(other)) << written.left(80).toStdString();
}

// Equal pictures in many figures share one image of 32 bits a pixel, whatever the depth of
// their file: an element never holds a copy of its own.
TEST(FigureBudget, EqualPicturesInManyFiguresShareOne32BitImage)
{
    QImage palette(200, 200, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(200, 30, 40)});
    palette.fill(1);
    QImage grey(200, 200, QImage::Format_Grayscale8);
    grey.fill(90);
    QImage full(200, 200, QImage::Format_RGB32);
    full.fill(qRgb(10, 120, 250));
    const struct {
        const char* name;
        QString element;
        QRgb colour;
    } rows[] = {
        {"8-bit BMP of two colours", pictureElement(palette, "BMP"), qRgb(200, 30, 40)},
        {"8-bit grey PNG", pictureElement(grey), qRgb(90, 90, 90)},
        {"32-bit PNG", pictureElement(full), qRgb(10, 120, 250)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList figures;
        for (int i = 0; i < 6; ++i)
            figures << QStringLiteral("<figure name=\"f%1\" width=\"20\" height=\"20\">%2</figure>").arg(i).arg(row.element);
        objtest::Shown s;
        s.showDocument(problemOfFigures(figures));
        std::vector<QImage> bitmaps;
        for (int i = 0; i < 6; ++i) {
            auto* figure = dynamic_cast<TTDXFigure*>(s.p.FindObject(QStringLiteral("f%1").arg(i)));
            ASSERT_TRUE(figure && figure->ChildCount() == 1);
            bitmaps.push_back(dynamic_cast<TPictureElement*>(figure->Child(0))->Bitmap());
        }
        for (const QImage& bitmap : bitmaps) {
            EXPECT_EQ(bitmap.depth(), 32);
            EXPECT_EQ(bitmap.constBits(), bitmaps[0].constBits());
        }
        EXPECT_EQ(bitmaps[0].pixel(100, 100), row.colour);
        const QImage drawn = dynamic_cast<TTDXFigure*>(s.p.FindObject(QStringLiteral("f5")))->Render();
        EXPECT_EQ(drawn.pixel(5, 15), row.colour);
        EXPECT_TRUE(refusals(s.p).isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
    }
}

// The placements of one figure share one drawn picture: a large figure placed many times takes
// one surface, as the budget counts it, and each placement shows the whole drawing. A figure
// whose drawing reads the problem's values draws again once they change.
TEST(FigureBudget, ThePlacementsOfOneFigureShareOnePicture)
{
    objtest::Shown s;
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("<control>f0</control>");
    QByteArray doc = problemOfFigures({figureXml(0, 4000, 4000)});
    doc.replace("<control>f0</control>", text.toUtf8());
    s.showDocument(doc);
    const auto controls = figureControls(s.p);
    ASSERT_EQ(controls.size(), 4u);
    const QImage first = controls[0]->Picture();
    ASSERT_EQ(first.size(), QSize(4000, 4000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(controls[i]->HasSurface()) << i;
        EXPECT_EQ(controls[i]->size(), QSize(4000, 4000)) << i;
        EXPECT_EQ(controls[i]->Picture().constBits(), first.constBits()) << i;
        // What the control shows: the figure's black rectangle.
        QImage shown(200, 200, QImage::Format_RGB32);
        shown.fill(Qt::gray);
        controls[i]->render(&shown, QPoint(), QRegion(0, 0, 200, 200));
        EXPECT_EQ(shown.pixel(100, 100), qRgb(0, 0, 0)) << i;
    }
    EXPECT_EQ(s.p.Pictures().usedPixels(), 4000 * 4000);
    EXPECT_TRUE(refusals(s.p).isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
    // Printed, the placements share one picture too: within one print, whose account is in force
    // while its pages are made.
    PrintPictures print;
    PrintPictures::Scope printing(&print);
    std::vector<QImage> printed;
    for (TFigureControl* control : controls) {
        QImage request(1, 1, QImage::Format_ARGB32);
        request.setDevicePixelRatio(4);
        s.p.PaintObjectControl(request, control);
        printed.push_back(request);
    }
    ASSERT_FALSE(printed[0].isNull());
    EXPECT_EQ(printed[0].pixel(printed[0].width() / 2, printed[0].height() / 2), qRgb(0, 0, 0));
    for (const QImage& picture : printed)
        EXPECT_EQ(picture.constBits(), printed[0].constBits());
}

TEST(FigureBudget, AFigureThatReadsValuesDrawsAgainWhenTheyChange)
{
    objtest::Shown s;
    s.showDocument(problemOfFigures({QStringLiteral("<var name=\"x\" type=\"text\"/>")
                                     + figureXml(0, 60, 40, QStringLiteral("<text originx=\"5\" originy=\"30\" value=\"~x\" "
                                                                           "color=\"clWhite\"/>"))}));
    auto* figure = dynamic_cast<TTDXFigure*>(s.p.FindObject(QStringLiteral("f0")));
    auto* x = dynamic_cast<TTDXVariable*>(s.p.FindObject(QStringLiteral("x")));
    ASSERT_TRUE(figure && x);
    x->SetValueText(QStringLiteral("1"));
    TFigureControl a, b, c, d;
    figure->DrawInto(a);
    figure->DrawInto(b);
    EXPECT_EQ(a.Picture().constBits(), b.Picture().constBits());
    // Another value: drawn afresh, with that value.
    x->SetValueText(QStringLiteral("22222"));
    figure->DrawInto(c);
    EXPECT_NE(c.Picture().constBits(), a.Picture().constBits());
    EXPECT_NE(c.Picture(), a.Picture());
    // Read again, the figure draws afresh too.
    figure->ReadText(QStringLiteral(""));
    figure->DrawInto(d);
    EXPECT_NE(d.Picture().constBits(), c.Picture().constBits());
}

// A picture in a figure that is past the document's budget keeps its place as the framed
// placeholder, as a picture of rich text does, never as an empty area.
TEST(FigureBudget, APicturePastTheBudgetShowsItsPlaceholder)
{
    objtest::Shown s;
    // The second picture of 4000 x 4000 does not fit beside the first; it covers the figure.
    s.showDocument(problemOfFigures({QStringLiteral("<figure name=\"f0\" width=\"100\" height=\"100\" aashapes=\"no\">%1%2</figure>")
                                         .arg(pictureOf(4000, 120),
                                              pictureOf(4000, 60).replace(QStringLiteral("width=\"10\" height=\"10\""),
                                                                          QStringLiteral("width=\"100\" height=\"100\"")))}));
    auto* figure = dynamic_cast<TTDXFigure*>(s.p.FindObject(QStringLiteral("f0")));
    ASSERT_TRUE(figure);
    ASSERT_EQ(figure->ChildCount(), 2);
    EXPECT_FALSE(dynamic_cast<TPictureElement*>(figure->Child(0))->OverBudget());
    EXPECT_TRUE(dynamic_cast<TPictureElement*>(figure->Child(1))->OverBudget());
    const QImage drawn = figure->Render();
    EXPECT_EQ(drawn.pixelColor(50, 20), QColor(240, 240, 240));
    EXPECT_EQ(drawn.pixelColor(0, 50), QColor(128, 128, 128));
}

// A figure element whose expression gives no number is named, and its expression quoted, in
// the line that says the drawing is not whole, whatever went wrong: a value that is no number
// (a complex root), a division by zero, a name that is nothing, a variable that does not
// exist. The elements drawn before it stay drawn.
TEST(FigureBudget, AnElementThatCannotBeDrawnIsNamedWithItsExpression)
{
    struct Row {
        QString width;   // of the failing rectangle
        QString name;    // of the failing rectangle; empty: unnamed
        QString reason;  // after "is not drawn whole: ", a pattern; empty: the load named the
                         // name that names nothing, and the drawing says nothing more
    };
    const Row rows[] = {
        {QStringLiteral("sqrt(0-~a)"), QStringLiteral("r"),
         QStringLiteral("Element <r> \\(Rect\\): Error evaluating expression: sqrt\\(0-~a\\) Could not convert variant of "
                        "type \\(Complex\\) into type \\(Double\\); it is not drawn")},
        {QStringLiteral("1/0"), QStringLiteral("r"), QStringLiteral("Element <r> \\(Rect\\): Error evaluating expression: 1/0 .+")},
        {QStringLiteral("nosuch"), QStringLiteral("r"), QStringLiteral("Element <r> \\(Rect\\): Error evaluating expression: nosuch .+")},
        {QStringLiteral("~nosuch"), QStringLiteral("r"), QString()},
        {QStringLiteral("sqrt(0-~a)"), QString(),
         QStringLiteral("Element 2 \\(Rect, unnamed\\): Error evaluating expression: sqrt\\(0-~a\\) .+")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width.toStdString() + " " + r.name.toStdString());
        objtest::Shown s;
        const QString failing = QStringLiteral("<rectangle %1originx=\"0\" originy=\"0\" width=\"%2\" height=\"10\"/>")
                                    .arg(r.name.isEmpty() ? QString() : QStringLiteral("name=\"%1\" ").arg(r.name), r.width);
        s.showDocument(problemOfFigures({QStringLiteral("<var name=\"a\" type=\"int\"><constraint><incl><expr>5</expr></incl>"
                                                        "</constraint></var>")
                                         + figureXml(0, 300, 200, failing)}));
        const QStringList lines = s.p.LoadLog().filter(QStringLiteral("is not drawn whole"));
        if (r.reason.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << s.p.LoadLog().join(u'\n').toStdString();
            EXPECT_EQ(s.p.LoadLog().filter(QStringLiteral("~nosuch names no object of the problem")).size(), 1)
                << s.p.LoadLog().join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << s.p.LoadLog().join(u'\n').toStdString();
            const QRegularExpression expected(QStringLiteral("^\\[Warning\\] A drawing \\(figure f0, 300 x 200 pixels\\) is not "
                                                             "drawn whole: ")
                                              + r.reason + u'$');
            EXPECT_TRUE(expected.match(lines[0]).hasMatch()) << lines[0].toStdString();
        }
        // The black rectangle drawn before the failing one shows.
        const auto controls = figureControls(s.p);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0]->Picture().pixel(150, 100), qRgb(0, 0, 0));
    }
}
