// Picture files a problem names, shown and printed: a file is read once and decoded once for
// the document, however many places name it and at whatever sizes, and a file swapped for a
// link out of the problem's folder between its check and its read is never read outside. The
// items of a homework put aside keep their files' bytes out of memory, each distinct picture
// once, and within what the temporary folder can take.
#include "HostTestSupport.h"
#include "PdfPage.h"
#include "common/SmallTempFolder.h"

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
#include <QUrl>
#include <QUrlQuery>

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

// A problem of one step that shows each of the picture files `names` at 100 x 100.
QByteArray problemShowing(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += QStringLiteral("<image imgsource=\"%1\" width=\"100\" height=\"100\"/>").arg(name);
    return problemPlacing(QString(), 0).replace("<text>Pictures</text>", "<text>Pictures</text>" + text.toUtf8());
}

// Opens a homework of `items` items in the form, each the file itemN.xml of `folder` (N from 1),
// the list and the items given by the page as local files.
void openHomework(TPlayerActiveForm& form, const QDir& folder, int items)
{
    QByteArray list = "<HomeworkResults>";
    for (int i = 1; i <= items; ++i)
        list += "<ex id=\"" + QByteArray::number(i) + "\"/>";
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("list.xml")), list + "</HomeworkResults>"));
    form.EventMode = true;
    form.GetNavigationListURL = QStringLiteral("evt://navigation");
    form.GetExerciseURL = QStringLiteral("evt://exercise");
    form.Panel()->OnProcessEventCallback = [folder](TTDXProblemPanelBase*, const QString& event, const QString& params,
                                                    QString& result, bool& isFile) {
        const QString item = QUrlQuery(params).queryItemValue(QStringLiteral("item"));
        result = QUrl::fromLocalFile(folder.filePath(event == u"navigation" ? QStringLiteral("list.xml")
                                                                             : QStringLiteral("item%1.xml").arg(item)))
                     .toString();
        isFile = true;
    };
    form.StartLoading();
}

// The process's resident memory in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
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

// A homework of 20 items that each name the same two picture files, walked to its end and back
// to its first item: every item shows both pictures, and the items put aside keep each file's
// bytes once in the process's file of pictures set aside, not once an item.
TEST(PictureFiles, TheItemsOfAHomeworkSetEachDistinctPictureAsideOnce)
{
    QTemporaryDir root;
    const QDir folder(root.path());
    const QColor first(200, 30, 30), second(30, 160, 30);
    const QByteArray a = pictureFile(GraphicFormat::Bitmap, first, QSize(700, 500));
    const QByteArray b = pictureFile(GraphicFormat::Bitmap, second, QSize(600, 400));
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("a.bmp")), a));
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("b.bmp")), b));
    constexpr int items = 20;
    for (int i = 1; i <= items; ++i)
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("item%1.xml").arg(i)),
                              problemShowing({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")})));
    SmallTempFolder temporary(64 * 1024 * 1024);
    FormFixture f;
    openHomework(f.form, folder, items);
    for (int i = 1; i <= items + 1; ++i) {
        const int item = i <= items ? i : 1;
        SCOPED_TRACE(item);
        f.panel().GoToItem(item);
        TTDXProblem* p = f.panel().Problem();
        ASSERT_TRUE(p) << f.panel().LoadError.toStdString();
        const auto pictures = shownPictures(*p);
        ASSERT_EQ(pictures.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            ASSERT_FALSE(pictures[k]->overBudget() || pictures[k]->image().isNull()) << k;
            EXPECT_TRUE(near(pictures[k]->image().pixel(0, 0), k == 0 ? first : second)) << k;
        }
    }
    EXPECT_EQ(temporary.unnamedFileBytes(), a.size() + b.size());
}

// A homework of 20 items, each with a picture file of its own of 9 MB, walked twice under a
// temporary folder of 40 MB: the file of pictures set aside takes what the folder can spare
// and the pictures past it are not kept in memory but read again from their files, so every
// item opens and shows its picture, and the walk holds about two items' pictures in memory. A
// file changed meanwhile, whose picture was not set aside, stands as the placeholder with one
// line that names the folder; once the folder is full, the copy of an item not opened yet
// fails naming the folder and what it lacked.
TEST(PictureFiles, ItemsWalkedUnderASmallTemporaryFolderOpenWithTheirPicturesOutOfMemory)
{
    QTemporaryDir root;
    const QDir folder(root.path());
    constexpr int items = 20;
    const QSize size(1800, 1700);
    const auto colour = [](int item) { return QColor(10 * item, 90, 200); };
    for (int i = 1; i <= items + 1; ++i) {
        const QString picture = QStringLiteral("p%1.bmp").arg(i);
        ASSERT_TRUE(writeFile(folder.filePath(picture), pictureFile(GraphicFormat::Bitmap, colour(i), size)));
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("item%1.xml").arg(i)), problemShowing({picture})));
    }
    const qint64 pictureBytes = QFileInfo(folder.filePath(QStringLiteral("p1.bmp"))).size();
    const qint64 imageBytes = qint64(size.width()) * size.height() * 4;
    SmallTempFolder temporary(40 * 1024 * 1024);
    FormFixture f;
    openHomework(f.form, folder, items + 1);
    qint64 before = 0;
    const auto showsItsPicture = [&](int item) {
        f.panel().GoToItem(item);
        TTDXProblem* p = f.panel().Problem();
        ASSERT_TRUE(p) << f.panel().LoadError.toStdString();
        const auto pictures = shownPictures(*p);
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_FALSE(pictures[0]->overBudget() || pictures[0]->image().isNull());
        EXPECT_TRUE(near(pictures[0]->image().pixel(5, 5), colour(item)));
        EXPECT_TRUE(pictureLines(*p).isEmpty()) << pictureLines(*p).join(u'\n').toStdString();
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= items; ++i) {
            SCOPED_TRACE(QStringLiteral("round %1, item %2").arg(round + 1).arg(i).toStdString());
            showsItsPicture(i);
            if (round == 0 && i == 1)
                before = residentBytes();
        }
    }
    // The walk's own: the item shown (its bytes and image), the one left last, and no more.
    const qint64 grown = residentBytes() - before;
    EXPECT_LT(grown, 2 * (pictureBytes + imageBytes)) << grown << " bytes more after the walk";
    EXPECT_GT(temporary.unnamedFileBytes(), 0);
    EXPECT_LE(temporary.unnamedFileBytes(), 40 * 1024 * 1024 - Graphic::FolderSpaceKept);

    // A file that no longer holds the picture read from it, which waits nowhere else.
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("p15.bmp")), pictureFile(GraphicFormat::Bitmap, Qt::black, size)));
    f.panel().GoToItem(15);
    TTDXProblem* p = f.panel().Problem();
    ASSERT_TRUE(p);
    const auto pictures = shownPictures(*p);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0]->overBudget());
    const QStringList lines = pictureLines(*p);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"p15.bmp\" no longer holds the picture read from it before")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("the temporary folder %1 has no space left").arg(temporary.path())))
        << lines[0].toStdString();

    // The folder full: the item not opened yet fails with what the folder lacked.
    temporary.fill();
    f.panel().GoToItem(items + 1);
    EXPECT_EQ(f.panel().Problem(), nullptr);
    const QString reason = f.panel().LoadError;
    EXPECT_TRUE(reason.contains(QStringLiteral("could not be written: the temporary folder %1 has no space left")
                                    .arg(temporary.path())))
        << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("Document is empty"))) << reason.toStdString();
}
