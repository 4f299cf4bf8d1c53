// Picture files a problem names, shown and printed: a file is read once and decoded once for
// the document, however many places name it and at whatever sizes, and a file swapped for a
// link out of the problem's folder between its check and its read is never read outside.
#include "HostTestSupport.h"
#include "PdfPage.h"

#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "platform/LocalFiles.h"
#include "platform/imaging/Graphic.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/CustomRVItemInfo.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRProblem.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace rir;
using namespace rirtest;

namespace {

// A picture of one colour in the stored form of `format`.
QByteArray pictureFile(GraphicFormat format, QColor colour, QSize size = QSize(300, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return Graphic::fromImage(image, format)->streamForm();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A problem of one step that places the picture file `name` `count` times, at four sizes.
QByteArray problemPlacing(const QString& name, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<image imgsource=\"%1\" width=\"%2\" height=\"%3\"/>").arg(name).arg(30 + 10 * (i % 4)).arg(20 + 5 * (i % 4));
    return QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects/><windows><window "
                          "name=\"w\"><step name=\"s\"><rvxml><document><text>Pictures</text>%1</document></rvxml></step>"
                          "</window></windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display "
                          "step=\"s\"/></controller></rir>")
        .arg(text)
        .toUtf8();
}

// The pictures of the problem's texts on the screen.
std::vector<std::shared_ptr<Graphic>> shownPictures(TTDXProblem& p)
{
    std::vector<std::shared_ptr<Graphic>> pictures;
    TTDXLayoutManager* lm = p.LayoutManager();
    for (int i = 0; i < lm->FrameCount(); ++i)
        if (TTDXFramePanel* panel = lm->GetFrame(i)->Panel(); panel && panel->View()) {
            const TCustomRVData& data = panel->View()->RVData();
            for (int k = 0; k < data.itemCount(); ++k)
                if (const auto* g = dynamic_cast<const TRVGraphicItemInfo*>(data.item(k)))
                    pictures.push_back(g->picture);
        }
    return pictures;
}

bool near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40 && std::abs(qGreen(pixel) - colour.green()) < 40
        && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// How many pixels of the pages are near `colour`.
qint64 pixelsOf(const std::vector<QImage>& pages, QColor colour)
{
    qint64 n = 0;
    for (const QImage& shown : pages) {
        const QImage page = shown.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < page.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
            for (int x = 0; x < page.width(); ++x)
                n += near(row[x], colour) ? 1 : 0;
        }
    }
    return n;
}

QStringList pictureLines(TTDXProblem& p)
{
    QStringList lines;
    for (const QString& line : p.LoadLog())
        if (line.contains(QStringLiteral("is not shown")))
            lines << line;
    return lines;
}

// Restores the file hooks a test set.
struct Hooks {
    ~Hooks() { files::testing::setSwapHook(nullptr); }
};

} // namespace

// The roads of a picture file, shown and then printed: one file of each format named 400 times
// at four sizes is read once and decoded once (every place shares the decoded image, and the
// document's account holds one picture's pixels and one file's bytes), and says nothing; a
// file swapped for a link to a picture outside the folder, after its name was checked and
// before it is opened, stands as the placeholder with the line that says why, and one swapped
// after it was opened shows the picture that was checked: the outside picture reaches neither
// the screen nor the paper.
TEST(PictureFiles, AFileIsReadOnceForTheDocumentAndNeverOutsideItsFolder)
{
    for (const char* tool : {"pdfimages", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " (poppler-utils) is not installed";
    const QColor inside(0, 0, 255), outside(0, 255, 0);
    enum class Swap { None, BeforeOpen, BeforeRead };
    const struct Row {
        const char* what;
        GraphicFormat format;
        const char* name;
        Swap swap;
        const char* line;   // the words of the one line said; none: nothing is said
    } rows[] = {
        {"BMP named 400 times", GraphicFormat::Bitmap, "p.bmp", Swap::None, nullptr},
        {"PNG named 400 times", GraphicFormat::Png, "p.png", Swap::None, nullptr},
        {"JPEG named 400 times", GraphicFormat::Jpeg, "p.jpg", Swap::None, nullptr},
        {"GIF named 400 times", GraphicFormat::Gif, "p.gif", Swap::None, nullptr},
        {"PNG swapped for a link out before its open", GraphicFormat::Png, "race.png", Swap::BeforeOpen,
         "<image imgsource=\"race.png\">: the picture is not shown: \"race.png\" is a link that leads out of the "
         "folder."},
        {"PNG swapped for a link out before its read", GraphicFormat::Png, "race.png", Swap::BeforeRead, nullptr},
    };
    Hooks hooks;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("problem")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("outside")));
        const QDir folder(root.filePath(QStringLiteral("problem")));
        const QString name = QString::fromUtf8(row.name);
        const QByteArray picture = pictureFile(row.format, inside);
        ASSERT_TRUE(writeFile(folder.filePath(name), picture));
        ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("outside/secret.png")), pictureFile(GraphicFormat::Png, outside)));
        const QString file = folder.filePath(QStringLiteral("pictures.xml"));
        ASSERT_TRUE(writeFile(file, problemPlacing(name, 400)));
        int reads = 0;
        files::testing::setSwapHook([&](files::testing::Step step, const QString& path) {
            if (QFileInfo(path).fileName() != name)
                return;
            if (step == files::testing::Step::BeforeRead)
                ++reads;
            const bool swapNow = (row.swap == Swap::BeforeOpen && step == files::testing::Step::BeforeOpen)
                || (row.swap == Swap::BeforeRead && step == files::testing::Step::BeforeRead);
            if (swapNow && QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_EQ(::symlink("../outside/secret.png", QFile::encodeName(path).constData()), 0);
            }
        });

        // Shown.
        FormFixture f;
        f.form.resize(1040, 720);
        f.panel().OpenFile(file, false, false);
        processPosted();
        TTDXProblem* p = f.panel().Problem();
        ASSERT_TRUE(p);
        const auto pictures = shownPictures(*p);
        ASSERT_EQ(pictures.size(), 400u);
        QSet<qint64> images;
        int placeholders = 0;
        for (const auto& g : pictures) {
            if (g->overBudget() || g->image().isNull()) {
                ++placeholders;
                continue;
            }
            images.insert(g->image().cacheKey());
            EXPECT_TRUE(near(g->image().pixel(0, 0), inside));
        }
        const bool refused = row.swap == Swap::BeforeOpen;
        EXPECT_EQ(placeholders, refused ? 400 : 0);
        EXPECT_EQ(images.size(), refused ? 0 : 1);
        EXPECT_EQ(reads, refused ? 0 : 1);
        EXPECT_EQ(p->Pictures().usedFileBytes(), refused ? 0 : picture.size());
        EXPECT_EQ(p->Pictures().usedPixels(), refused ? 0 : 300 * 200);
        const QStringList expected =
            row.line ? QStringList{QStringLiteral("[Warning] Step <s>, ") + QString::fromUtf8(row.line)} : QStringList();
        EXPECT_EQ(pictureLines(*p), expected);

        // Printed.
        QPrinter qprinter(QPrinter::HighResolution);
        const QString pdf = root.filePath(QStringLiteral("pictures.pdf"));
        setUpPdfPrinter(qprinter, pdf);
        TTDXPrinter* printer = f.panel().Printer();
        printer->SetPrinter(&qprinter);
        printer->OnPrintDialog = [](QPrinter&) { return true; };
        printer->PrintWithDialog();
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(reads, refused ? 0 : 1) << "printed";
        EXPECT_EQ(pictureLines(*p), expected) << "printed";
        const std::vector<QImage> pages = pdfPages(pdf, 30);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(pixelsOf(pages, outside), 0);
        if (refused) {
            EXPECT_EQ(pixelsOf(pages, inside), 0);
        } else {
            EXPECT_GT(pixelsOf(pages, inside), 400 * 20);
        }
    }
}
