// Pictures in figures: the line-wise base64 data, the picture formats, the box the picture
// is stretched into.
#include "FigureSupport.h"

#include "figures/PictureElem.h"
#include "platform/Exception.h"
#include "platform/imaging/ImageCodecs.h"

using namespace figtest;

namespace {

// Gives a w by h ARGB32 image of a single colour, so every pixel of a drawn picture can be checked
// against the same value.
QImage solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Ends every line with CR LF, the last one included, so the element text matches what the writer
// is expected to produce (see the written-PNG test).
QString pictureData(const QByteArray& file)
{
    return EncodeBase64Lines(file).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString pictureXml(const QByteArray& file, const char* attributes)
{
    // The attributes are pasted raw into the start tag, so callers pass them already quoted.
    return QStringLiteral("<picture %1>%2</picture>").arg(QLatin1String(attributes), pictureData(file));
}

// Compares red, green and blue only; alpha is ignored, and each channel may differ by up to the
// tolerance.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(FigurePicture, Base64LineRules)
{
    struct Row {
        const char* text;
        const char* bytes;
    };
    // "QUJ" has three characters, which give 18 bits: enough for two whole bytes, and the leftover
    // bits are dropped.
    const Row rows[] = {
        {"QUJD", "ABC"},
        {" QU JD ", "ABC"},    // spaces are skipped
        {"QUI=", "AB"},        // padding
        {"QQ==QUJD", "A"},     // "=" ends the line
        {"QU!JD", "ABC"},      // other characters of the range are skipped too
        {"QUJ", "AB"},         // cut to the bytes produced
    };
    for (const Row& r : rows)
        EXPECT_EQ(Base64Decode(QString::fromLatin1(r.text)), QByteArray(r.bytes)) << r.text;
    // Tab and '{' are rejected, unlike the space and '!' above, so only some characters are
    // skipped.
    EXPECT_THROW(Base64Decode(QStringLiteral("QU\tJD")), ERangeError);
    EXPECT_THROW(Base64Decode(QStringLiteral("QU{JD")), ERangeError);

    // i * 7 wraps in a char, so the 100 bytes vary widely; at 45 bytes per line they split into 45
    // + 45 + 10.
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes.append(char(i * 7));
    const QStringList lines = EncodeBase64Lines(bytes);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 60);
    EXPECT_EQ(lines[1].size(), 60);
    // The last line holds only the 10 bytes from offset 90, encoded on their own.
    EXPECT_EQ(lines[2], Base64Encode(bytes.mid(90)));
    EXPECT_EQ(DecodeBase64Lines(lines), bytes);
}

TEST(FigurePicture, WrittenPngReadsBackTheSame)
{
    TTDXFigure figure(nullptr);
    auto* picture = new TPictureElement(&figure);
    // A gradient gives every pixel a different value, so a read-back with pixels mixed up or lost
    // would fail.
    QImage image(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(x * 25, y * 25, 100));
    picture->SetBitmap(image);
    const QString written = WriteFigure(figure);
    // The element's own bitmap is encoded, not the input image, so the check is against what the
    // element keeps.
    const QByteArray png = imagecodecs::encodeWithQt(picture->Bitmap(), "PNG");
    // In the written XML each CR appears as the entity &#13; and is followed by a newline.
    EXPECT_TRUE(written.contains(EncodeBase64Lines(png).join(QStringLiteral("&#13;\n")) + QStringLiteral("&#13;\n")))
        << "one line of 60 characters per 45 bytes, each ended by CR LF";
    auto again = ReadFigure(written);
    ASSERT_EQ(again->ChildCount(), 1);
    EXPECT_EQ(static_cast<TPictureElement*>(again->Child(0))->Bitmap(), picture->Bitmap());
}

TEST(FigurePicture, EveryReadFormatDrawsInItsBox)
{
    // An 8 by 4 image stretched into a 40 by 20 box.
    const QImage red = solid(8, 4, qRgb(255, 0, 0));
    const struct {
        const char* name;
        QByteArray file;
    } formats[] = {
        {"PNG", imagecodecs::encodeWithQt(red, "PNG")},
        {"BMP", imagecodecs::encodeWithQt(red, "BMP")},
        {"JPEG", imagecodecs::encodeJpeg(red)},
        {"GIF", imagecodecs::encodeGif(red)},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // An encoder that returns nothing would otherwise make the drawing checks meaningless.
        ASSERT_FALSE(f.file.isEmpty());
        // 40 x 20 at (0, 0) in a figure 100 high covers the pixels (0, 80) to (39, 99).
        auto figure = ReadFigure(FigureXml(100, 100, pictureXml(f.file, "width=\"40\" height=\"20\"")));
        const QImage image = figure->Render();
        for (QPoint p : {QPoint(0, 80), QPoint(39, 99), QPoint(20, 90)})
            EXPECT_TRUE(near(image.pixel(p), qRgb(255, 0, 0), 40)) << p.x() << "," << p.y();
        // These are the first pixels just right of, just above, and well away from the box.
        for (QPoint p : {QPoint(40, 99), QPoint(0, 79), QPoint(60, 50)})
            EXPECT_TRUE(IsWhite(image, p.x(), p.y())) << p.x() << "," << p.y();
    }
}

TEST(FigurePicture, TurnedPictureMovesItsBoxButStaysUpright)
{
    const QByteArray png = imagecodecs::encodeWithQt(solid(4, 2, qRgb(0, 0, 255)), "PNG");
    // Turned by 90 about (50, 10): the corners fall on (50, 10) and (30, 50). (The XML
    // form carries no angle for pictures.)
    auto figure = ReadFigure(
        FigureXml(100, 100, pictureXml(png, "width=\"40\" height=\"20\" originx=\"50\" originy=\"10\" angle=\"90\"")));
    // The angle attribute is dropped on reading, so the turn is set afterwards in code.
    EXPECT_EQ(figure->Child(0)->Rotation(), QStringLiteral("0"));
    figure->Child(0)->SetRotation(QStringLiteral("90"));
    const QImage image = figure->Render();
    // In pixels the box spans x 30 to 49 and y 50 to 89, since figure y 10 and 50 land on rows 90
    // and 50.
    EXPECT_TRUE(near(image.pixel(30, 50), qRgb(0, 0, 255), 0));
    EXPECT_TRUE(near(image.pixel(49, 89), qRgb(0, 0, 255), 0));
    // These points lie one pixel right and one pixel left of that span.
    EXPECT_TRUE(IsWhite(image, 50, 60));
    EXPECT_TRUE(IsWhite(image, 29, 60));
}

TEST(FigurePicture, ScaleOffFreezesThePictureSize)
{
    TPictureElement picture(nullptr);
    picture.SetBitmap(solid(16, 8, qRgb(1, 2, 3)));
    picture.SetScaleX(QStringLiteral("50"));
    EXPECT_EQ(picture.ScaleX(), QStringLiteral("50"));
    // Turning scaling off replaces both scales with the bitmap's pixel size, 16 by 8.
    picture.SetScale(false);
    EXPECT_EQ(picture.ScaleX(), QStringLiteral("16"));
    EXPECT_EQ(picture.ScaleY(), QStringLiteral("8"));
    // While scaling is off, new scale texts are ignored.
    picture.SetScaleY(QStringLiteral("70"));
    EXPECT_EQ(picture.ScaleY(), QStringLiteral("8"));
    picture.SetScale(true);
    picture.SetScaleY(QStringLiteral("70"));
    EXPECT_EQ(picture.ScaleY(), QStringLiteral("70"));
}

TEST(FigurePicture, HugeOrBrokenDataFailsClearly)
{
    // Data beyond the limit fails before decoding.
    const QString huge(TPictureElement::MaxDataChars + 1, u'A');
    // The data is MaxDataChars + 1 characters long, one past the limit.
    const QString xml = FigureXml(10, 10, QStringLiteral("<picture>%1</picture>").arg(huge));
    try {
        ReadFigure(xml);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The exact message is checked, not just that some error is raised.
        EXPECT_EQ(e.message(), QStringLiteral("The picture data is too large"));
    }
    // A PNG header with nothing behind it.
    const QByteArray broken = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x');
    // The PNG signature is followed by 40 junk bytes, so decoding fails and reading raises an
    // Exception.
    EXPECT_THROW(ReadFigure(FigureXml(10, 10, pictureXml(broken, ""))), Exception);
}
