// Pictures from the expression server on paper: a math image asks the server once for its
// expression, whether it is shown, printed or both; the page draws the picture the document's
// account holds, no larger than the server made it, and a picture the account refused on the
// screen prints as its crossed box. The print holds little beside what the screen holds.
#include "GifMaker.h"
#include "HostTestSupport.h"
#include "PdfPage.h"
#include "TestServer.h"

#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "problem/RIRProblem.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>
#include <mutex>
#include <string>

using namespace rir;
using namespace rirtest;

namespace {

// The expression server: every picture request is answered with a GIF of `side` x `side`,
// one for each expression (a dot where the expression's text puts it).
struct PictureServer {
    TestServer server;
    int side;
    std::mutex lock;
    std::vector<std::string> pictureQueries;

    explicit PictureServer(int pictureSide) : side(pictureSide)
    {
        server.route("GET", "/pondrel", [this](const httplib::Request& req, httplib::Response& res) {
            if (!req.has_param("fontsize")) {
                res.set_content("x", "text/plain");
                return;
            }
            const std::string expr = req.get_param_value("expr");
            {
                const std::lock_guard<std::mutex> guard(lock);
                pictureQueries.push_back(expr);
            }
            const GifColorType black{0, 0, 0}, white{255, 255, 255};
            GifFrame frame;
            frame.width = frame.height = side;
            frame.pixels.assign(std::size_t(side) * side, 1);
            frame.pixels[std::hash<std::string>{}(expr) % frame.pixels.size()] = 0;
            const QByteArray gif = makeGif(side, side, {black, white}, {frame});
            res.set_content(std::string(gif.constData(), std::size_t(gif.size())), "image/gif");
        });
        server.start();
    }
    std::size_t asked()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return pictureQueries.size();
    }
};

// The process's peak of resident memory since the last reset, and the reset (Linux).
qint64 peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

struct PdfImage {
    int width = 0, height = 0;
    QString object;   // the PDF object that stores it
};

// The pictures a PDF draws, as pdfimages lists them (soft masks left out).
std::vector<PdfImage> pdfImages(const QString& pdf)
{
    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    list.waitForFinished(120000);
    std::vector<PdfImage> images;
    for (const QString& row : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        const QStringList cells = row.simplified().split(u' ');
        if (cells.value(2) == QStringLiteral("smask"))
            continue;
        images.push_back({cells.value(3).toInt(), cells.value(4).toInt(), cells.value(10) + u' ' + cells.value(11)});
    }
    return images;
}

// Whether a page shows the red lines of a crossed box.
bool showsCrossedBox(const QImage& page)
{
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qRed(row[x]) > 200 && qGreen(row[x]) < 80 && qBlue(row[x]) < 80)
                ++red;
    }
    return red > 20;
}

} // namespace

// Twelve math images that ask for pictures of 2048 x 2048 (a document's account holds five of
// them), shown and then printed: each expression is asked for once, the PDF holds each picture
// the screen shows once and at the server's size, the others print as crossed boxes, and the
// print takes little memory beside the screen's.
TEST(PrintedServerPictures, AnExpressionIsAskedOnceAndPrintsAsTheScreenShowsIt)
{
    for (const char* tool : {"pdfimages", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " (poppler-utils) is not installed";
    constexpr int Side = 2048;
    constexpr qint64 MB = 1024 * 1024;
    const struct {
        const char* name;
        bool distinct;            // each placement its own math image and expression
        std::size_t asked;        // requests the server gets
        std::size_t stored;       // pictures the PDF stores
        bool crossedBoxes;        // whether refused pictures print
        int refusals;             // lines of the load log naming a refused picture
    } rows[] = {
        {"one math image placed 12 times", false, 1, 1, false, 0},
        {"12 math images of distinct expressions", true, 12, 5, true, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PictureServer server(Side);
        QTemporaryDir dir;
        QString objects, text;
        for (int i = 0; i < 12; ++i) {
            if (row.distinct || i == 0)
                objects += QStringLiteral("<mathimage name=\"m%1\" expr=\"x+%1\" forceimage=\"1\"/>").arg(i);
            text += QStringLiteral("<control>m%1</control>").arg(row.distinct ? i : 0);
        }
        const QString file = dir.filePath(QStringLiteral("pictures.xml"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("<rir version=\"4.0\"><meta name=\"problemtype\" value=\"exercise\"/><objects>%1"
                                   "</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>%2"
                                   "</document></rvxml></step></window></windows><layout type=\"full\">"
                                   "<frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>")
                        .arg(objects, text)
                        .toUtf8());
        }
        FormFixture f;
        f.form.resize(1040, 720);
        f.panel().SetPondrel(server.server.url(QStringLiteral("/pondrel")));
        f.panel().OpenFile(file, false, false);
        processPosted();
        TTDXProblem* p = f.panel().Problem();
        ASSERT_TRUE(p);
        EXPECT_EQ(server.asked(), row.asked) << "shown";
        const QStringList refused = p->LoadLog().filter(QStringLiteral("is not shown"));
        EXPECT_EQ(refused.size(), row.refusals) << p->LoadLog().join(u'\n').toStdString();
        for (const QString& line : refused)
            EXPECT_TRUE(line.contains(QStringLiteral("expression server picture, 2048 x 2048 pixels")))
                << line.toStdString();

        QPrinter qprinter(QPrinter::HighResolution);
        const QString pdf = dir.filePath(QStringLiteral("pictures.pdf"));
        setUpPdfPrinter(qprinter, pdf);
        TTDXPrinter* printer = f.panel().Printer();
        printer->SetPrinter(&qprinter);
        printer->OnPrintDialog = [](QPrinter&) { return true; };
        const qint64 before = residentBytes();
        const bool peakKnown = resetPeak();
        printer->PrintWithDialog();
        if (peakKnown) {
            const qint64 grown = peakResidentBytes() - before;
            EXPECT_LT(grown, 256 * MB) << grown / MB << " MB";
        }
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(server.asked(), row.asked) << "printed after it was shown";

        QSet<QString> stored;
        for (const PdfImage& image : pdfImages(pdf)) {
            if (image.width < 100)
                continue;
            EXPECT_LE(image.width, Side);
            EXPECT_LE(image.height, Side);
            stored.insert(image.object);
        }
        EXPECT_EQ(std::size_t(stored.size()), row.stored);
        bool crossed = false;
        for (const QImage& page : pdfPages(pdf, 30))
            crossed = crossed || showsCrossedBox(page);
        EXPECT_EQ(crossed, row.crossedBoxes);
    }
}
