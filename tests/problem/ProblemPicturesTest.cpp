// Pictures of a problem's steps: a picture named by file is read from the problem's own folder
// (the folder its file, or the package holding it, came from) and from nowhere else; one that
// cannot be made stands as the framed placeholder, the rest of its step is shown, and the load
// log names it once with its element as written and the reason.
#include "DisplayTestSupport.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/RVTableItemInfo.h"
#include "problem/ContentOrigin.h"
#include "richtext/RichViewXML.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace rir;
using namespace rirtest;

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void be32(QByteArray& b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xFF));
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void chunk(QByteArray& png, const char* type, const QByteArray& data)
{
    be32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png += typed;
    be32(png, crc32(typed));
}

// A 65-byte PNG whose header says `width` x `height` (16384 x 16384).
QByteArray hugeHeaderPng(quint32 width = 16384, quint32 height = 16384)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    be32(header, width);
    be32(header, height);
    header.append("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", QByteArray(8, '\0'));
    chunk(png, "IEND", QByteArray());
    return png;
}

void le32(QByteArray& b, quint32 v)
{
    for (int shift = 0; shift <= 24; shift += 8)
        b.append(char((v >> shift) & 0xFF));
}

// A 24-bit BMP of `width` x `height` whose pixels begin at `offset`, with `pixels` bytes of them.
QByteArray bmpOf(qint32 width, qint32 height, quint32 offset, int pixels)
{
    QByteArray b("BM");
    le32(b, quint32(54 + pixels));
    le32(b, 0);
    le32(b, offset);
    le32(b, 40);
    le32(b, quint32(width));
    le32(b, quint32(height));
    b.append("\x01\x00\x18\x00", 4); // one plane, 24 bits
    for (int i = 0; i < 6; ++i)
        le32(b, 0);
    return b + QByteArray(pixels, '\x40');
}

// A JPEG whose frame says `width` x `height`, and nothing to decode.
QByteArray jpegFrameOf(quint16 width, quint16 height)
{
    QByteArray j("\xFF\xD8\xFF\xC0\x00\x11\x08", 7);
    j.append(char(height >> 8)).append(char(height & 0xFF)).append(char(width >> 8)).append(char(width & 0xFF));
    j.append("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
    return j;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool shows(const std::shared_ptr<const Graphic>& g)
{
    return g && !g->overBudget() && !g->image().isNull();
}

// Whether the first picture of the text (a picture, a hot picture, a bullet, a hotspot, a table's
// or its first cell's background) shows its picture; false: the placeholder stands there.
std::optional<bool> firstPictureShows(const TCustomRVData& data)
{
    for (int i = 0; i < data.itemCount(); ++i) {
        const TCustomRVItemInfo* item = data.item(i);
        if (const auto* g = dynamic_cast<const TRVGraphicItemInfo*>(item))
            return shows(g->picture);
        if (const auto* b = dynamic_cast<const TRVBulletItemInfo*>(item))
            return b->imageList && !b->imageList->image(b->imageIndex).isNull();
        if (const auto* t = dynamic_cast<const TRVTableItemInfo*>(item)) {
            if (t->background.image)
                return shows(t->background.image);
            if (const TRVTableCellData* cell = t->cell(0, 0); cell && cell->background.image)
                return shows(cell->background.image);
        }
    }
    return std::nullopt;
}

// The element as a line names it: values longer than 40 characters cut.
QString named(const QString& element)
{
    static const QRegularExpression longValue(QStringLiteral("=\"([^\"]{41,})\""));
    QString out = element;
    for (auto it = longValue.globalMatch(element); it.hasNext();) {
        const QString value = it.next().captured(1);
        out.replace(value, rvxml::shownValue(value));
    }
    return out;
}

QStringList pictureLines(TTDXProblem& p)
{
    QStringList lines;
    for (const QString& line : p.LoadLog())
        if (line.contains(QStringLiteral("the picture is not shown")))
            lines << line;
    return lines;
}

// The problem's one step: some text, the picture's element, and an answer field after it.
QString problemWith(const QString& picture, const QString& bullets = QString())
{
    return QStringLiteral("<rir><objects><field name=\"f\"/></objects><windows><window name=\"w\"><step name=\"s\"><rvxml>%1"
                          "<document><text>Before</text>%2<text>Answer:</text><control br=\"0\">f</control></document>"
                          "</rvxml></step></window></windows><layout type=\"topbottom\"><frame window=\"w\"/></layout>"
                          "<controller><display step=\"s\"/></controller></rir>")
        .arg(bullets, picture);
}

struct Folder {
    QTemporaryDir dir, outside;
    QByteArray good = pngOf([] {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }());

    Folder()
    {
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("ok.png")), good));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("garbage.gif")), QByteArray("GIF89a") + QByteArray(50, '\x5a')));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("trunc.png")), good.left(60)));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("huge.png")), hugeHeaderPng()));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("tall.png")), hugeHeaderPng(1, 40'000'000)));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("huge.jpg")), jpegFrameOf(65535, 65535)));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("huge.bmp")), bmpOf(100'000, 100'000, 54, 48)));
        EXPECT_TRUE(writeFile(dir.filePath(QStringLiteral("offset.bmp")), bmpOf(4, 4, 0x7fffffff, 48)));
        EXPECT_TRUE(writeFile(outside.filePath(QStringLiteral("secret.png")), good));
        EXPECT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.png")), dir.filePath(QStringLiteral("link.png"))));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

} // namespace

TEST(ProblemPictures, PicturesOfFilesBesideTheProblemShowAndOthersStandAsPlaceholdersWithTheRestOfTheStep)
{
    Folder folder;
    const QString up = QStringLiteral("../") + QDir(folder.outside.path()).dirName() + QStringLiteral("/secret.png");
    const QString secret = folder.outside.filePath(QStringLiteral("secret.png"));
    const QString leaves = QStringLiteral("\"%1\" is a path that may leave the folder (only bare file names of the folder "
                                          "are read).");
    const QString missing = QStringLiteral("the file \"%1\" does not exist or cannot be reached.").arg(folder.path("missing.png"));
    const QString notValid = QStringLiteral("TPngImage picture data is not valid.");
    const QString goodHex = rvxml::bytesToHex(folder.good);
    struct Row {
        QString element;   // as written in the step and named by the line
        QString reason;    // empty: the picture shows
        QString bullets = QString();
    };
    const Row rows[] = {
        // A picture in the step's text, from every kind of source.
        {QStringLiteral("<image imgsource=\"ok.png\">"), QString()},
        {QStringLiteral("<image imgsource=\"missing.png\">"), missing},
        {QStringLiteral("<image imgsource=\"%1\">").arg(secret), leaves.arg(secret)},
        {QStringLiteral("<image imgsource=\"%1\">").arg(up), leaves.arg(up)},
        {QStringLiteral("<image imgsource=\"..\">"), leaves.arg(QStringLiteral(".."))},
        {QStringLiteral("<image imgsource=\"link.png\">"), QStringLiteral("\"link.png\" is a link that leads out of the folder.")},
        {QStringLiteral("<image imgsource=\"garbage.gif\">"), QStringLiteral("TGIFImage picture data is not valid.")},
        {QStringLiteral("<image imgsource=\"trunc.png\">"), notValid},
        {QStringLiteral("<image imgsource=\"huge.png\">"),
         QStringLiteral("TPngImage picture of 16384 x 16384 pixels is larger than a picture may be (16384 pixels a side, "
                        "40000000 pixels).")},
        // Sizes past what a decoder reads are named, and pixels past the end of the file too.
        {QStringLiteral("<image imgsource=\"tall.png\">"),
         QStringLiteral("TPngImage picture of 1 x 40000000 pixels is larger than a picture may be (16384 pixels a side, "
                        "40000000 pixels).")},
        {QStringLiteral("<image imgsource=\"huge.jpg\">"),
         QStringLiteral("TJPEGImage picture of 65535 x 65535 pixels is larger than a picture may be (16384 pixels a "
                        "side, 40000000 pixels).")},
        {QStringLiteral("<image imgsource=\"huge.bmp\">"),
         QStringLiteral("TBitmap picture of 100000 x 100000 pixels is larger than a picture may be (16384 pixels a "
                        "side, 40000000 pixels).")},
        {QStringLiteral("<image imgsource=\"offset.bmp\">"),
         QStringLiteral("TBitmap picture data is not valid: its pixels would begin at byte 2147483647, past its end (102 "
                        "bytes).")},
        {QStringLiteral("<image class=\"TPngImage\" img=\"%1\">").arg(rvxml::bytesToHex(folder.good.left(60))), notValid},
        {QStringLiteral("<image class=\"TPngImage\" img=\"89504Ez7\">"),
         QStringLiteral("the data hold a character that is no hexadecimal digit at position 7.")},
        {QStringLiteral("<image class=\"TPngPicture\" img=\"%1\">").arg(goodHex),
         QStringLiteral("the class \"TPngPicture\" is no picture class (TBitmap, TIcon, TMetafile, TJPEGImage, TGIFImage, "
                        "TPngImage).")},
        // The other places a picture of a file stands.
        {QStringLiteral("<hotimage imgsource=\"ok.png\">"), QString()},
        {QStringLiteral("<hotimage imgsource=\"trunc.png\">"), notValid},
        {QStringLiteral("<hotspot imgsource=\"ok.png\">"), QString()},
        {QStringLiteral("<hotspot imgsource=\"link.png\">"), QStringLiteral("\"link.png\" is a link that leads out of the folder.")},
        {QStringLiteral("<table backimgsource=\"ok.png\">"), QString()},
        {QStringLiteral("<table backimgsource=\"missing.png\">"), missing},
        {QStringLiteral("<cell backimgsource=\"ok.png\">"), QString()},
        {QStringLiteral("<cell backimgsource=\"garbage.gif\">"), QStringLiteral("TGIFImage picture data is not valid.")},
        {QStringLiteral("<bullet>"), QString(), QStringLiteral("<bullets><imgsource>ok.png</imgsource></bullets>")},
        {QStringLiteral("<imgsource>huge.png</imgsource>"),
         QStringLiteral("TPngImage picture of 16384 x 16384 pixels is larger than a picture may be (16384 pixels a side, "
                        "40000000 pixels)."),
         QStringLiteral("<bullets><imgsource>huge.png</imgsource></bullets>")},
    };
    for (const Row& r : rows) {
        // The element as it stands in the step: a table holds a cell, a bullet its list.
        QString element = r.element;
        if (element.startsWith(QStringLiteral("<table ")))
            element = element.chopped(1) + QStringLiteral(" rows=\"1\" cols=\"1\" backstyle=\"stretch\"><row><cell><text>cell"
                                                          "</text></cell></row></table>");
        else if (element.startsWith(QStringLiteral("<cell ")))
            element = QStringLiteral("<table rows=\"1\" cols=\"1\"><row>") + element.chopped(1)
                + QStringLiteral(" backstyle=\"stretch\"><text>cell</text></cell></row></table>");
        else if (!r.bullets.isEmpty())
            element = QStringLiteral("<bullet img=\"0\"/>");
        else
            element = element.chopped(1) + QStringLiteral("/>");
        ASSERT_TRUE(writeFile(folder.path("problem.xml"), problemWith(element, r.bullets).toUtf8()));
        Shown s;
        s.p.LoadFromFile(folder.path("problem.xml"));
        s.display();
        const std::string name = r.element.toStdString();
        EXPECT_EQ(firstPictureShows(s.view(0)->RVData()), std::optional<bool>(r.reason.isEmpty())) << name;
        // The rest of the step shows: the text after the picture and its answer field, which
        // the problem waits for.
        EXPECT_TRUE(s.text(0).contains(QStringLiteral("Answer:"))) << name;
        EXPECT_EQ(s.p.State(), psWaitingInput) << name;
        EXPECT_EQ(s.p.ObjectManager()->ControlCount(), 1) << name;
        EXPECT_FALSE(s.p.StepNotShown()) << name;
        EXPECT_EQ(pictureLines(s.p), r.reason.isEmpty() ? QStringList()
                                                        : QStringList{QStringLiteral("[Warning] Step <s>, %1: the picture is "
                                                                                     "not shown: %2")
                                                                          .arg(named(r.element), r.reason)})
            << name;
        // Shown again, the step says nothing more.
        s.p.Redisplay(&s.panel);
        EXPECT_EQ(pictureLines(s.p).size(), r.reason.isEmpty() ? 0 : 1) << name;
    }
}

TEST(ProblemPictures, FilesAreReadWhereTheContentCameFromAndNeverFromAServer)
{
    Folder folder;
    QTemporaryDir copies;
    const QString element = QStringLiteral("<image imgsource=\"ok.png\"/>");
    const QByteArray doc = problemWith(element).toUtf8();
    const QString copy = copies.filePath(QStringLiteral("copy.xml"));
    ASSERT_TRUE(writeFile(copy, doc));
    struct Row {
        const char* name;
        std::optional<contentorigin::Origin> noted;   // none: the copy is read as a file of its own
        bool bytes;                                    // read from bytes, not from a file
        QString reason;                                // empty: the picture shows
    };
    const Row rows[] = {
        // A copy of a problem file (or of a package's member) reads the pictures beside what it
        // was taken from.
        {"copy of a file", contentorigin::Origin{folder.dir.path(), QString()}, false, QString()},
        // A copy noted as a file of its own reads beside itself (the copies' folder holds no
        // pictures).
        {"file of its own", std::nullopt, false,
         QStringLiteral("the file \"%1\" does not exist or cannot be reached.").arg(copies.filePath(QStringLiteral("ok.png")))},
        {"from a server", contentorigin::Origin{QString(), contentorigin::FromServer()}, false,
         contentorigin::FromServer() + u'.'},
        {"from the page", contentorigin::Origin{QString(), contentorigin::FromPage()}, false, contentorigin::FromPage() + u'.'},
        {"bytes", std::nullopt, true, contentorigin::NotFromFile() + u'.'},
    };
    for (const Row& r : rows) {
        if (r.noted)
            contentorigin::Note(copy, *r.noted);
        else
            contentorigin::Note(copy, contentorigin::Origin{copies.path(), QString()});
        Shown s;
        if (r.bytes)
            s.load(QString::fromUtf8(doc));
        else
            s.p.LoadFromFile(copy);
        s.display();
        EXPECT_EQ(firstPictureShows(s.view(0)->RVData()), std::optional<bool>(r.reason.isEmpty())) << r.name;
        EXPECT_EQ(pictureLines(s.p), r.reason.isEmpty() ? QStringList()
                                                        : QStringList{QStringLiteral("[Warning] Step <s>, <image imgsource=\"ok.png\">: "
                                                                                     "the picture is not shown: ")
                                                                      + r.reason})
            << r.name;
    }
    // A file no one noted is its own: its folder.
    ASSERT_TRUE(writeFile(folder.path("problem.xml"), doc));
    Shown own;
    own.p.LoadFromFile(folder.path("problem.xml"));
    EXPECT_EQ(own.p.FileFolder, folder.dir.path());
    own.display();
    EXPECT_EQ(firstPictureShows(own.view(0)->RVData()), std::optional<bool>(true));
}

// A line names each distinct picture that cannot be made, once per cause: pictures whose data
// begin alike are told apart, and a picture placed many times (a file named 400 times, data
// given three times) is named once.
TEST(ProblemPictures, EachDistinctPictureThatCannotBeMadeIsNamedOnce)
{
    Folder folder;
    const QString first = rvxml::bytesToHex(folder.good.left(60)), second = rvxml::bytesToHex(folder.good.left(61));
    ASSERT_EQ(first.left(32), second.left(32));
    const QString a = QStringLiteral("<image class=\"TPngImage\" img=\"%1\">").arg(first);
    const QString b = QStringLiteral("<image class=\"TPngImage\" img=\"%1\">").arg(second);
    QString text;
    for (int i = 0; i < 3; ++i)
        text += a.chopped(1) + QStringLiteral("/>") + b.chopped(1) + QStringLiteral("/>");
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("<image imgsource=\"trunc.png\"/>");
    ASSERT_TRUE(writeFile(folder.path("problem.xml"), problemWith(text).toUtf8()));
    Shown s;
    s.p.LoadFromFile(folder.path("problem.xml"));
    s.display();
    const QString prefix = QStringLiteral("[Warning] Step <s>, ");
    const QString notValid = QStringLiteral(": the picture is not shown: TPngImage picture data is not valid.");
    EXPECT_EQ(pictureLines(s.p), (QStringList{prefix + named(a) + notValid, prefix + named(b) + notValid,
                                              prefix + QStringLiteral("<image imgsource=\"trunc.png\">") + notValid}));
}

namespace {

// A 24-bit BMP of 4 x 2 pixels stored top down (its height negative): a red row over a blue one.
QByteArray topDownBmp()
{
    QByteArray rows;
    for (const char* pixel : {"\x00\x00\xFF", "\xFF\x00\x00"}) // blue, green, red
        for (int x = 0; x < 4; ++x)
            rows.append(pixel, 3);
    QByteArray b("BM");
    le32(b, quint32(54 + rows.size()));
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, 4);
    le32(b, quint32(-2));
    b.append("\x01\x00\x18\x00", 4);
    for (int i = 0; i < 6; ++i)
        le32(b, 0);
    return b + rows;
}

// Whatever the process writes to its error output while it lives.
class ErrorOutput {
public:
    ErrorOutput() : m_saved(::dup(STDERR_FILENO))
    {
        EXPECT_TRUE(m_file.open());
        std::fflush(stderr);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~ErrorOutput() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved;
};

QStringList partLines(TTDXProblem& p)
{
    QStringList lines;
    for (const QString& line : p.LoadLog())
        if (line.contains(QStringLiteral("is shown only in part")))
            lines << line;
    return lines;
}

} // namespace

// A bitmap stored top down is drawn the right way up, from a file and from data in the text.
TEST(ProblemPictures, ABitmapStoredTopDownIsDrawn)
{
    Folder folder;
    const QByteArray bmp = topDownBmp();
    ASSERT_TRUE(writeFile(folder.path("down.bmp"), bmp));
    Graphic g(GraphicFormat::Bitmap);
    g.loadFromData(bmp);
    ASSERT_EQ(g.image().size(), QSize(4, 2));
    EXPECT_EQ(g.image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(g.image().pixel(3, 1), qRgb(0, 0, 255));
    for (const QString& element : {QStringLiteral("<image imgsource=\"down.bmp\"/>"),
                                   QStringLiteral("<image class=\"TBitmap\" img=\"%1\"/>").arg(rvxml::bytesToHex(bmp))}) {
        ASSERT_TRUE(writeFile(folder.path("problem.xml"), problemWith(element).toUtf8()));
        Shown s;
        s.p.LoadFromFile(folder.path("problem.xml"));
        s.display();
        EXPECT_EQ(firstPictureShows(s.view(0)->RVData()), std::optional<bool>(true)) << element.toStdString();
        EXPECT_EQ(pictureLines(s.p), QStringList()) << element.toStdString();
    }
}

// A JPEG or PNG whose data end early is drawn as far as it decodes, and the load log names it
// once, however many places show it; nothing of its decoder's own reaches the error output.
TEST(ProblemPictures, APictureWhoseDataEndEarlyIsDrawnAsFarAsItDecodesAndNamedOnce)
{
    Folder folder;
    QImage whole(96, 64, QImage::Format_RGB32);
    whole.fill(Qt::red);
    // Noise below the top rows, so that the data of those rows come late in the file.
    for (int y = 8; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            whole.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (x * 5 + y * 91) & 0xFF));
    const QByteArray jpeg = imagecodecs::encodeJpeg(whole, 95), png = pngOf(whole);
    struct Row {
        const char* file;
        const char* className;
        QByteArray cut;
    };
    const Row rows[] = {
        {"cut.jpg", "TJPEGImage", jpeg.left(jpeg.size() / 3)},
        {"cut.png", "TPngImage", png.left(png.size() / 3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(writeFile(folder.path(r.file), r.cut));
        const QString file = QStringLiteral("<image imgsource=\"%1\"/>").arg(QString::fromUtf8(r.file));
        const QString data = QStringLiteral("<image class=\"%1\" img=\"%2\"/>")
                                 .arg(QString::fromUtf8(r.className), rvxml::bytesToHex(r.cut));
        for (const QString& places : {file + file, data + data + data}) {
            ErrorOutput errors;
            ASSERT_TRUE(writeFile(folder.path("problem.xml"), problemWith(places).toUtf8()));
            Shown s;
            s.p.LoadFromFile(folder.path("problem.xml"));
            s.display();
            s.p.Redisplay(&s.panel);
            EXPECT_EQ(firstPictureShows(s.view(0)->RVData()), std::optional<bool>(true));
            const QStringList lines = partLines(s.p);
            ASSERT_EQ(lines.size(), 1) << s.p.LoadLog().join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(%1, 96 x 64 pixels) is shown only in part: its data end early.")
                                              .arg(QString::fromUtf8(r.className))))
                << lines[0].toStdString();
            EXPECT_EQ(pictureLines(s.p), QStringList());
            EXPECT_FALSE(errors.text().contains("libpng")) << errors.text().toStdString();
        }
        // What decoded is what the data hold: the top rows are red.
        Graphic g(QString::fromUtf8(r.file).endsWith(u"jpg") ? GraphicFormat::Jpeg : GraphicFormat::Png);
        g.loadFromData(r.cut);
        ASSERT_EQ(g.image().size(), QSize(96, 64));
        const QRgb top = g.image().pixel(10, 2);
        EXPECT_GT(qRed(top), 200);
        EXPECT_LT(qGreen(top), 50);
    }
}
