// Printing: page geometry, page counts and footers, the print header's place on every page,
// assignments through page files in a scratch folder that goes afterwards, answer sheets,
// keeping a problem together, the scramble, the page-count abort, the preview and progress
// windows, and a PDF of the sample assignment turned into pictures.
#include "HeavyMetafile.h"
#include "common/RunLengthBmp.h"
#include "HostTestSupport.h"
#include "PdfPage.h"

#include "figures/RIRFigure.h"
#include "graph/KvGraphFrame.h"
#include "host/FormPrintPreview.h"
#include "host/FormPrintProgress.h"
#include "host/RIRPrintAssignment.h"
#include "host/RIRPrinter.h"
#include "objects/RIRInputObject.h"
#include "platform/Exception.h"
#include "platform/Random.h"
#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/PrintPictures.h"
#include "platform/printing/PagePicture.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVReportHelper.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

#include <QComboBox>
#include <QHash>
#include <QSet>
#include <QDir>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QPrinter>

#include <cmath>
#include <map>

using namespace rir;
using namespace rirtest;

namespace {

constexpr int Dpi = 300;

// A problem of `paragraphs` lines of text (or that many pages when `pageBreaks`) in one frame.
QByteArray textProblem(int paragraphs, bool pageBreaks = false, const QString& meta = QString())
{
    QString body;
    for (int i = 0; i < paragraphs; ++i) {
        if (pageBreaks && i > 0)
            body += QStringLiteral("<pagebreak/>");
        body += QStringLiteral("<text>Line %1 of the question text.</text>").arg(i + 1);
    }
    return QStringLiteral("<rir>%1<objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document>%2"
                          "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"a\"/></controller></rir>")
        .arg(meta, body)
        .toUtf8();
}

// An essay whose sample answer takes two lines or more.
QByteArray essayWithSampleAnswer()
{
    return QByteArrayLiteral(
        "<rir><objects><essay name=\"why\"><sampleanswermsg><display step=\"sample\"/></sampleanswermsg></essay>"
        "</objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>Explain.</text>"
        "<control>why</control></document></rvxml></step><step name=\"sample\"><rvxml><document><text>"
        "Each corner joins two sides, and each side ends in two corners, so going once round the figure meets as "
        "many corners as sides.</text></document></rvxml></step></window></windows><layout type=\"full\">"
        "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>");
}

struct PrintFixture : ::testing::Test {
    QTemporaryDir dir;
    QByteArray oldTmp = qgetenv("TMPDIR");
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    QPrinter qprinter{QPrinter::HighResolution};
    TTDXPrinter printer;
    std::vector<std::unique_ptr<TTDXProblem>> owned;
    int previews = 0;

    void SetUp() override
    {
        qputenv("TMPDIR", dir.path().toUtf8());
        qprinter.setOutputFormat(QPrinter::PdfFormat);
        qprinter.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        qprinter.setResolution(Dpi);
        qprinter.setPageSize(QPageSize(QPageSize::Letter));
        qprinter.setFullPage(true);
        printer.SetPrinter(&qprinter);
        printer.OnPrintDialog = [](QPrinter&) { return true; };
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp); }

    TTDXProblem* problem(const QByteArray& xml)
    {
        owned.push_back(std::make_unique<TTDXProblem>());
        owned.back()->LoadFromBytes(xml);
        return owned.back().get();
    }
    QStringList scratchFolders() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("KORV*")}, QDir::Dirs);
    }
};

} // namespace

TEST_F(PrintFixture, MeasuresThePrinterAndPrintsANoticeWithoutAProblem)
{
    printer.Prepare();
    EXPECT_EQ(printer.PhysicalWidth(), 2550);
    EXPECT_EQ(printer.PhysicalHeight(), 3300);
    EXPECT_EQ(printer.ContentWidth(), 2550 - 375);
    EXPECT_EQ(printer.ContentHeight(), 3300 - 525);
    EXPECT_EQ(printer.PageCount(), 1);
    EXPECT_EQ(printer.FooterText(0), QString());
    // Fit to a 600 x 400 box: the smaller of the two axes' scales.
    EXPECT_DOUBLE_EQ(printer.FitScale(595, 395), std::min(595.0 * Dpi / (2550 * 96), 395.0 * Dpi / (3300 * 96)));
}

TEST_F(PrintFixture, PageCountsAndFootersOfSingleProblems)
{
    struct Case {
        int paragraphs;
        bool pageBreaks;
        int pages; // 0: more than one
    };
    const Case cases[] = {{3, false, 1}, {400, false, 0}, {2, true, 2}, {5, true, 5}};
    for (const Case& c : cases) {
        printer.SetProblem(problem(textProblem(c.paragraphs, c.pageBreaks)));
        printer.QuestionLabel = QStringLiteral("4.");
        printer.Prepare();
        const int n = printer.PageCount();
        if (c.pages > 0) {
            EXPECT_EQ(n, c.pages) << c.paragraphs;
        } else {
            EXPECT_GT(n, 1) << c.paragraphs;
        }
        EXPECT_EQ(printer.AnswerPageCount(), 0);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(printer.FooterText(i), n == 1 ? QString() : QStringLiteral("Page %1 of %2").arg(i + 1).arg(n));
        ASSERT_EQ(printer.RenderedPlacements().size(), 1u);
        EXPECT_EQ(printer.RenderedPlacements()[0].Label, QStringLiteral("4."));
        EXPECT_EQ(printer.RenderedPlacements()[0].Y, 0);
    }
}

TEST_F(PrintFixture, ThePrintHeaderMovesEveryPageDown)
{
    printer.SetProblem(problem(textProblem(400)));
    const int base = 3300 - 525;
    const int quarter = std::lround(0.25 * Dpi);
    struct Case {
        QString header;
        int lines;
    };
    const Case cases[] = {{QString(), 0},
                          {QStringLiteral("Algebra quiz"), 1},
                          {QStringLiteral("Algebra quiz\r\nName: ________"), 2},
                          {QStringLiteral("<rvxml><document><text>One</text><text>Two</text><text>Three</text>"
                                          "</document></rvxml>"),
                           3}};
    int lastHeight = -1;
    for (const Case& c : cases) {
        printer.SetPrintHeader(c.header);
        printer.Prepare();
        const int h = printer.HeaderHeight();
        if (c.lines == 0) {
            EXPECT_EQ(h, 0);
        } else {
            EXPECT_GT(h, quarter) << c.lines;
            EXPECT_GT(h, lastHeight) << c.lines;
        }
        lastHeight = h;
        EXPECT_EQ(printer.ContentHeight(), base - h);
        // Every page, at the printer and on the screen at half size, starts below the header.
        for (int i = 0; i < printer.PageCount(); ++i) {
            EXPECT_EQ(printer.PageRect(i, 1.0, Dpi, Dpi).top(), 225 + h);
            EXPECT_EQ(printer.PageRect(i, 0.5, 96, 96).top(), std::lround(0.5 * 96 * 0.75) + std::lround(0.5 * h * 96.0 / Dpi));
        }
    }
    EXPECT_TRUE(boxes.messages().empty());

    // A header that does not read: the box, and the pages go on without it.
    printer.SetPrintHeader(
        QStringLiteral("<rvxml><document><control class=\"TNoSuchControl\">x</control></document></rvxml>"));
    printer.Prepare();
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_TRUE(boxes.messages()[0].text.startsWith(
        QStringLiteral("An error occurred processing the print header.\r\nError: ")));
    EXPECT_EQ(printer.HeaderHeight(), 0);
    EXPECT_GT(printer.PageCount(), 1);
}

namespace {

// A rich-text picture tag: a PNG of one bit a pixel (large in pixels, small in bytes), or a
// JPEG in colour (four bytes a pixel decoded, by a decoder of our own).
QString pictureTag(int width, int height, bool colour)
{
    QImage image(width, height, colour ? QImage::Format_RGB32 : QImage::Format_Mono);
    QByteArray bytes;
    if (colour) {
        image.fill(QColor(20, 120, 220));
        bytes = imagecodecs::encodeJpeg(image);
    } else {
        image.fill(1);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return QStringLiteral("<image class=\"%1\" img=\"%2\"/>")
        .arg(colour ? QStringLiteral("TJPEGImage") : QStringLiteral("TPngImage"), QString::fromLatin1(bytes.toHex()));
}

// The warnings the program writes while the object lives.
struct Warnings {
    static QStringList& said()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { said() << text; });
    ~Warnings() { qInstallMessageHandler(old); said().clear(); }
};

// Qt's limit on the images a recording reads back, lowered while the object lives.
struct ImageReadLimit {
    int old = QImageReader::allocationLimit();
    explicit ImageReadLimit(int megabytes) { QImageReader::setAllocationLimit(megabytes); }
    ~ImageReadLimit() { QImageReader::setAllocationLimit(old); }
};

} // namespace

// A print header is outside input: its pictures take a document's budget (one past it prints
// as its framed placeholder); a header whose drawing cannot be kept in the page's recording
// takes the path of a header that does not read; and a page whose recording does not replay
// fails the print with its reason, never printing as if it had.
TEST_F(PrintFixture, AHeaderIsReadWithTheBudgetAndOneThatCannotBeDrawnIsLeftOut)
{
    printer.SetProblem(problem(textProblem(3)));
    // Past the budget, and as wide as the page once laid out for paper (a header that leaves
    // the page room).
    printer.SetPrintHeader(QStringLiteral("<rvxml><document><text>Header</text>") + pictureTag(16000, 1700, false)
                           + QStringLiteral("</document></rvxml>"));
    {
        const Warnings warnings;
        printer.Prepare();
        // Refused before anything is decoded, with its reason said.
        EXPECT_EQ(Warnings::said().filter(QStringLiteral("A picture (TPngImage, 16000 x 1700 pixels) is not shown")).size(), 1)
            << Warnings::said().join(u'\n').toStdString();
    }
    EXPECT_TRUE(boxes.messages().empty());
    ASSERT_GT(printer.HeaderHeight(), 0);
    EXPECT_TRUE(printer.Print());

    // A header whose drawing does not read back: the box, and the pages go on without it.
    {
        const ImageReadLimit limit(1);
        printer.SetPrintHeader(QStringLiteral("<rvxml><document><text>Header</text>") + pictureTag(600, 600, true)
                               + QStringLiteral("</document></rvxml>"));
        printer.Prepare();
    }
    ASSERT_EQ(boxes.messages().size(), 1u);
    EXPECT_EQ(boxes.messages()[0].text, QStringLiteral("An error occurred processing the print header.\r\nError: "
                                                       "The header's drawing could not be recorded for the page."));
    EXPECT_EQ(printer.HeaderHeight(), 0);
    EXPECT_EQ(printer.PageCount(), 1);

    // A page whose drawing does not read back fails the print, with its reason.
    printer.SetPrintHeader(QString());
    printer.SetProblem(problem(QStringLiteral("<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document>"
                                              "<text>A picture</text>%1</document></rvxml></step></window></windows>"
                                              "<layout type=\"full\"><frame window=\"w\"/></layout><controller>"
                                              "<display step=\"a\"/></controller></rir>")
                                   .arg(pictureTag(600, 600, true))
                                   .toUtf8()));
    printer.Prepare();
    const ImageReadLimit limit(1);
    try {
        printer.Print();
        ADD_FAILURE() << "the print ended as if it had printed";
    } catch (const Exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Page 1 could not be printed: its drawing could not be read back whole."));
    }
}

TEST_F(PrintFixture, AssignmentsUsePageFilesThatGoAfterwards)
{
    TTDXProblem* single = problem(textProblem(2));
    printer.SetProblem(single);
    printer.SetPrintHeader(QStringLiteral("Homework 3"));
    printer.AnswerSheet = true;
    std::vector<TTDXProblem*> list{problem(textProblem(150)), problem(textProblem(3)), nullptr,
                                   problem(textProblem(4, false, QStringLiteral("<meta name=\"notest\" value=\"yes\"/>")))};
    QStringList files;
    QString folder;
    printer.OnShowPreview = [&](TTDXPrinter& p) {
        ++previews;
        EXPECT_TRUE(p.AssignmentMode());
        folder = p.ScratchFolder();
        files = p.PageFiles();
        EXPECT_EQ(p.PageCount(), files.size());
        for (int i = 0; i < files.size(); ++i) {
            EXPECT_EQ(QFileInfo(files[i]).fileName(), QStringLiteral("page%1.wmf").arg(i + 1, 3, 10, QChar(u'0')));
            EXPECT_EQ(QFileInfo(files[i]).absolutePath(), folder);
            EXPECT_TRUE(QFile::exists(files[i]));
        }
        // A page read back from its file draws like any other.
        QImage page;
        p.DrawPageToBitmap(page, 0, 0.5);
        EXPECT_EQ(page.width(), std::lround(2550 * 0.5 * 96 / Dpi));
        int dark = 0;
        for (int y = 0; y < page.height(); y += 2)
            for (int x = 0; x < page.width(); x += 2)
                dark += qGray(page.pixel(x, y)) < 128;
        EXPECT_GT(dark, 50);
        // One answer item per problem entry (the missing one has none), all on one page.
        EXPECT_EQ(p.AnswerPageCount(), 1);
        EXPECT_EQ(p.FooterText(p.PageCount()), QString());
    };
    printer.PrintAssignment(list, nullptr, true);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("KORV")));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_GE(files.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(scratchFolders().isEmpty());
    EXPECT_FALSE(printer.AssignmentMode());
    EXPECT_EQ(printer.Problem(), single);
    ASSERT_EQ(printer.RenderedPlacements().size(), 4u);
    QStringList labels;
    for (const auto& pl : printer.RenderedPlacements())
        labels << pl.Label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("1."), QStringLiteral("2."), QStringLiteral("3."), QStringLiteral("4.")}));

    // A single print afterwards prints the panel's problem again, in memory.
    printer.SetPrintHeader(QString());
    printer.Prepare();
    EXPECT_EQ(printer.PageCount(), 1);
    ASSERT_EQ(printer.RenderedPlacements().size(), 1u);
    EXPECT_EQ(printer.RenderedPlacements()[0].Problem, single);
}

TEST_F(PrintFixture, ProblemsShareAPageWhenTheyFitAndMoveOnWhenTheyDoNot)
{
    printer.OnShowPreview = [](TTDXPrinter&) {};
    std::vector<TTDXProblem*> list{problem(textProblem(3)), problem(textProblem(3)), problem(textProblem(30)),
                                   problem(textProblem(30))};
    printer.PrintAssignment(list, nullptr, true);
    const auto& pl = printer.RenderedPlacements();
    ASSERT_EQ(pl.size(), 4u);
    EXPECT_EQ(pl[0].Page, 0);
    EXPECT_EQ(pl[0].Y, 0);
    // The second starts a quarter inch below the first on the same page.
    EXPECT_EQ(pl[1].Page, 0);
    EXPECT_GT(pl[1].Y, std::lround(0.25 * Dpi));
    EXPECT_EQ(pl[2].Page, 0);
    // The fourth does not fit below the third: it starts at the top of the next page.
    EXPECT_EQ(pl[3].Page, 1);
    EXPECT_EQ(pl[3].Y, 0);
}

TEST_F(PrintFixture, AChoiceListTakesTheHeightOfItsAnswersAtThePrintWidth)
{
    // Four one-line answers in one column: the list is laid out for the width it has on the
    // page before the text around it is, so the problem is shorter than ten lines of text.
    const QByteArray choices = QByteArrayLiteral(
        "<rir><objects><multchoice name=\"m\" multianswers=\"1\">"
        "<answer correct=\"1\"><rvxml><document><text>12</text></document></rvxml></answer>"
        "<answer><rvxml><document><text>15</text></document></rvxml></answer>"
        "<answer correct=\"1\"><rvxml><document><text>100</text></document></rvxml></answer>"
        "<answer><rvxml><document><text>None of these</text></document></rvxml></answer></multchoice></objects>"
        "<windows><window name=\"w\"><step name=\"a\"><rvxml><document><text>Check every even number.</text>"
        "<control>m</control></document></rvxml></step></window></windows><layout type=\"full\">"
        "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>");
    printer.OnShowPreview = [](TTDXPrinter&) {};
    std::vector<TTDXProblem*> list{problem(choices), problem(textProblem(10)), problem(textProblem(1))};
    printer.PrintAssignment(list, nullptr, true);
    const auto& pl = printer.RenderedPlacements();
    ASSERT_EQ(pl.size(), 3u);
    ASSERT_EQ(pl[2].Page, 0);
    EXPECT_LT(pl[1].Y - pl[0].Y, pl[2].Y - pl[1].Y);
}

TEST_F(PrintFixture, ASampleAnswerOnTheAnswerSheetIsDrawnInAWholeBox)
{
    // The sample answer's box is laid out at the size it is drawn with: its frame is whole,
    // the bottom line below the text included, in the preview at every zoom (a page drawn
    // smaller keeps the one-pixel lines of the controls' pictures).
    printer.AnswerSheet = true;
    std::vector<QImage> sheets;
    const double scales[] = {1.0, 0.75, 0.5};
    printer.OnShowPreview = [&](TTDXPrinter& pr) {
        ASSERT_EQ(pr.AnswerPageCount(), 1);
        for (double scale : scales) {
            sheets.emplace_back();
            pr.DrawPageToBitmap(sheets.back(), pr.PageCount(), scale);
        }
    };
    TTDXProblem* p = problem(essayWithSampleAnswer());
    printer.PrintAssignment({p}, nullptr, true);
    ASSERT_EQ(sheets.size(), std::size(scales));
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const QImage& sheet = sheets[i];
        // The box starts an inch and a seventh from the left edge of the page, below the top
        // margin; rows inked along its first inch are a frame line (a line drawn on paper
        // between two rows of a smaller preview inks both, lighter), the one lowest down its
        // bottom. A line drawn at half size is half as dark.
        const int dpi = std::lround(double(sheet.width()) / 8.5);
        const int left = std::lround(1.3 * dpi);
        const int ink = scales[i] < 1 ? 230 : 200;
        int lines = 0;
        bool above = false;
        for (int y = std::lround(0.75 * dpi); y < 4 * dpi; ++y) {
            bool line = true;
            for (int x = left; x < left + dpi && line; ++x)
                line = qGray(sheet.pixel(x, y)) < ink;
            lines += line && !above;
            above = line;
        }
        EXPECT_EQ(lines, 2) << "the top and bottom lines of the box at " << scales[i];
    }
}

namespace {

// The box drawn lowest on a page (its bottom line the lowest row inked along more than two
// inches), found by running up its right edge to its top line; a null rectangle when the edge
// breaks off before a line as long as the bottom one.
QRect lowestBox(const QImage& page)
{
    const int dpi = std::lround(double(page.width()) / 8.5);
    const auto inked = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 200; };
    const auto longRun = [&](int y, int& from, int& to) {
        for (int x = 0; x < page.width(); ++x) {
            int end = x;
            while (end < page.width() && inked(end, y))
                ++end;
            if (end - x > 2 * dpi) {
                from = x;
                to = end - 1;
                return true;
            }
            x = end;
        }
        return false;
    };
    int bottom = page.height() - 1, left = 0, right = 0;
    while (bottom > 0 && !longRun(bottom, left, right))
        --bottom;
    if (bottom <= 0)
        return QRect();
    // The right edge: the column at the bottom line's end inked longest upwards.
    int top = bottom;
    for (int x = std::max(0, right - 3); x <= std::min(page.width() - 1, right + 3); ++x) {
        int y = bottom - 1;
        while (y > 0 && inked(x, y))
            --y;
        top = std::min(top, y + 1);
    }
    int topLeft = 0, topRight = 0;
    if (!longRun(top, topLeft, topRight) || std::abs(topLeft - left) > 2 || std::abs(topRight - right) > 2)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The height of the tallest band of inked rows inside a box: one line of its text.
int tallestTextLine(const QImage& page, const QRect& box)
{
    int tallest = 0, run = 0;
    for (int y = box.top() + 3; y < box.bottom() - 2; ++y) {
        bool ink = false;
        for (int x = box.left() + 3; x < box.right() - 2 && !ink; ++x)
            ink = qGray(page.pixel(x, y)) < 160;
        run = ink ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

} // namespace

TEST_F(PrintFixture, ASampleAnswerAmongTheAnswersKeepsItsProportionsAndItsWholeBox)
{
    // The sample answer among the answers below the frames stands in a cell of the answer
    // table, which only the layout gives its width; on the answer sheet it is laid out at its
    // width from the start.
    TTDXProblem* p = problem(essayWithSampleAnswer());
    QImage answers, sheet;
    printer.OnShowPreview = [&](TTDXPrinter& pr) {
        if (pr.AnswerPageCount() > 0)
            pr.DrawPageToBitmap(sheet, pr.PageCount(), 1.0);
        else
            pr.DrawPageToBitmap(answers, 0, 1.0);
    };
    printer.QuestionAnswers = true;
    printer.PrintAssignment({p}, nullptr, true);
    printer.QuestionAnswers = false;
    printer.AnswerSheet = true;
    printer.PrintAssignment({p}, nullptr, true);
    ASSERT_FALSE(answers.isNull());
    ASSERT_FALSE(sheet.isNull());

    // The box is whole: its right edge runs from its bottom line up to its top line.
    const QRect box = lowestBox(answers);
    ASSERT_FALSE(box.isNull()) << "the sample answer's box is broken";
    const QRect onSheet = lowestBox(sheet);
    ASSERT_FALSE(onSheet.isNull());
    // Its text is as tall as on the answer sheet: not squashed.
    const int line = tallestTextLine(answers, box), sheetLine = tallestTextLine(sheet, onSheet);
    EXPECT_GT(sheetLine, 8);
    EXPECT_NEAR(line, sheetLine, 1) << "box " << box.width() << " x " << box.height();
}

namespace {

// The lowest box drawn in the plain grey of a read-only answer (its bottom line the lowest row
// with a grey run of at least half an inch at 96 dots per inch, a line drawn finer than a
// pixel lighter), found by running up its left edge; a null rectangle when there is none.
QRect lowestGreyBox(const QImage& page)
{
    const auto grey = [&page](int x, int y) {
        const QRgb c = page.pixel(x, y);
        return std::abs(qRed(c) - qBlue(c)) < 12 && std::abs(qRed(c) - qGreen(c)) < 12 && qGray(c) >= 100 && qGray(c) <= 215;
    };
    for (int bottom = page.height() - 1; bottom > 0; --bottom)
        for (int x = 0; x < page.width(); ++x) {
            int end = x;
            while (end < page.width() && grey(end, bottom))
                ++end;
            if (end - x >= 48) {
                // The left edge: the column near the line's start that runs up longest.
                int top = bottom;
                for (int edge = std::max(0, x - 6); edge < std::min(end, x + 6); ++edge) {
                    int y = bottom - 1;
                    while (y > 0 && grey(edge, y))
                        --y;
                    top = std::min(top, y + 1);
                }
                return QRect(QPoint(x, top), QPoint(end - 1, bottom));
            }
            x = end;
        }
    return QRect();
}

// How many pixels of text (darker than the box's grey) stand inside a box.
int textInk(const QImage& page, const QRect& box)
{
    int ink = 0;
    for (int y = box.top() + 2; y < box.bottom() - 1; ++y)
        for (int x = box.left() + 2; x < box.right() - 1; ++x)
            ink += qGray(page.pixel(x, y)) < 100;
    return ink;
}

} // namespace

// On small paper the sample answer among the answers below the frames stands in a narrow cell
// of the answer table: it is laid out at that width and shows all its text, as much of it as
// it shows on Letter paper, on A5 and A6 as well.
TEST_F(PrintFixture, TheSampleAnswerAmongTheAnswersShowsAllItsTextOnEveryPaper)
{
    TTDXProblem* p = problem(essayWithSampleAnswer());
    int letterInk = 0;
    for (const QPageSize::PageSizeId paper : {QPageSize::Letter, QPageSize::A5, QPageSize::A6}) {
        qprinter.setPageSize(QPageSize(paper));
        QRect box;
        int ink = 0;
        printer.OnShowPreview = [&](TTDXPrinter& pr) {
            for (int i = 0; i < pr.PageCount(); ++i) {
                QImage page;
                pr.DrawPageToBitmap(page, i, 1.0);
                page = page.convertToFormat(QImage::Format_RGB32);
                if (const QRect found = lowestGreyBox(page); !found.isNull()) {
                    box = found;
                    ink = textInk(page, found);
                }
            }
        };
        printer.QuestionAnswers = true;
        printer.PrintAssignment({p}, nullptr, true);
        printer.QuestionAnswers = false;
        const std::string what = QPageSize(paper).name().toStdString();
        ASSERT_FALSE(box.isNull()) << what;
        if (paper == QPageSize::Letter) {
            letterInk = ink;
            EXPECT_GT(letterInk, 500);
            continue;
        }
        // The same words at the same size, wrapped otherwise: about as much ink.
        EXPECT_NEAR(double(ink) / std::max(1, letterInk), 1.0, 0.15)
            << what << ": the box of " << box.width() << " x " << box.height() << " holds " << ink
            << " pixels of text, on Letter " << letterInk;
    }
}

TEST(ReportPictures, APictureKeepsItsProportionsInItsPlace)
{
    struct Row {
        QRect place;
        QSize picture;
        QRectF target;
    };
    const Row rows[] = {
        {QRect(10, 20, 400, 150), QSize(1600, 600), QRectF(10, 20, 400, 150)},  // the same shape
        {QRect(10, 20, 400, 150), QSize(1603, 601), QRectF(10, 20, 400, 150)},  // rounded up
        {QRect(10, 20, 400, 150), QSize(400, 238), QRectF(10, 20, 400 * 150 / 238.0, 150)}, // taller
        {QRect(0, 0, 100, 100), QSize(400, 100), QRectF(0, 0, 100, 25)},         // wider
        {QRect(0, 0, 100, 100), QSize(), QRectF(0, 0, 100, 100)},
    };
    for (const Row& r : rows) {
        const QRectF t = TRVReportHelper::pictureTarget(r.place, r.picture);
        EXPECT_NEAR(t.x(), r.target.x(), 0.01);
        EXPECT_NEAR(t.y(), r.target.y(), 0.01);
        EXPECT_NEAR(t.width(), r.target.width(), 0.01) << r.picture.width() << "x" << r.picture.height();
        EXPECT_NEAR(t.height(), r.target.height(), 0.01) << r.picture.width() << "x" << r.picture.height();
    }
}

TEST_F(PrintFixture, ScrambleShufflesTheProblemsAndNumbersThemInTheNewOrder)
{
    printer.Scramble = true;
    printer.OnShowPreview = [](TTDXPrinter&) {};
    TTDXProblem* only = problem(textProblem(1));
    printer.PrintAssignment({only}, nullptr, true);
    ASSERT_EQ(printer.RenderedPlacements().size(), 1u);
    EXPECT_EQ(printer.RenderedPlacements()[0].Problem, only);

    std::vector<TTDXProblem*> list;
    for (int i = 0; i < 6; ++i)
        list.push_back(problem(textProblem(1)));
    bool moved = false;
    for (std::uint64_t seed = 1; seed < 4; ++seed) {
        Random::instance().seed(seed);
        printer.PrintAssignment(list, nullptr, true);
        const auto& pl = printer.RenderedPlacements();
        ASSERT_EQ(pl.size(), list.size());
        std::vector<TTDXProblem*> order;
        for (std::size_t i = 0; i < pl.size(); ++i) {
            EXPECT_EQ(pl[i].Label, QStringLiteral("%1.").arg(i + 1));
            order.push_back(pl[i].Problem);
        }
        moved = moved || order != list;
        std::sort(order.begin(), order.end());
        std::vector<TTDXProblem*> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(order, sorted); // a permutation
    }
    EXPECT_TRUE(moved);
}

TEST_F(PrintFixture, CancellingThePrintDialogDoesNothing)
{
    printer.OnPrintDialog = [](QPrinter&) { return false; };
    printer.OnShowPreview = [this](TTDXPrinter&) { ++previews; };
    printer.PrintAssignment({problem(textProblem(2))}, nullptr, false);
    EXPECT_TRUE(scratchFolders().isEmpty());
    EXPECT_TRUE(printer.RenderedPlacements().empty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

TEST_F(PrintFixture, AProblemOfMoreThanFortyPagesStopsThePrint)
{
    printer.OnShowPreview = [this](TTDXPrinter&) { ++previews; };
    // 40 pages print; 41 do not.
    printer.SetProblem(problem(textProblem(40, true)));
    printer.Prepare();
    EXPECT_EQ(printer.PageCount(), 40);
    printer.SetProblem(problem(textProblem(41, true)));
    try {
        printer.Prepare();
        FAIL() << "no abort";
    } catch (const TTDXPrinterAbortException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("We're sorry. This item cannot be printed. The problem takes more than 40 pages."));
    }
    // The error and the log name the item: its number and its title, also when scrambled.
    struct Row {
        bool scramble;
        int seed;
    };
    for (const Row& row : {Row{false, 0}, Row{true, 1}, Row{true, 2}}) {
        Random::instance().seed(row.seed);
        printer.Scramble = row.scramble;
        printer.AssignmentTitles = {QStringLiteral("Short"), QStringLiteral("Far too long"), QStringLiteral("Short too")};
        LogCapture log;
        QString message;
        try {
            printer.PrintAssignment({problem(textProblem(2)), problem(textProblem(45, true)), problem(textProblem(3))},
                                    nullptr, true);
        } catch (const TTDXPrinterAbortException& e) {
            message = e.message();
        }
        static const QRegularExpression named(
            QStringLiteral("^We're sorry\\. This item cannot be printed\\. Item ([123]) \\(\"Far too long\"\\) takes more "
                           "than 40 pages\\.$"));
        const QRegularExpressionMatch m = named.match(message);
        ASSERT_TRUE(m.hasMatch()) << message.toStdString();
        EXPECT_TRUE(row.scramble || m.captured(1) == QStringLiteral("2")) << message.toStdString();
        EXPECT_EQ(log.captured.filter(QStringLiteral("Far too long")).size(), 1) << log.captured.join(u'\n').toStdString();
    }
    printer.Scramble = false;
    EXPECT_EQ(previews, 0);
    EXPECT_FALSE(printer.AssignmentMode());
    EXPECT_TRUE(scratchFolders().isEmpty());
}

TEST_F(PrintFixture, AnswerSheetsCountTheirOwnPages)
{
    printer.AnswerSheet = true;
    printer.OnShowPreview = [this](TTDXPrinter& p) {
        ++previews;
        const int q = p.PageCount(), a = p.AnswerPageCount();
        ASSERT_GE(a, 2);
        for (int i = 0; i < a; ++i)
            EXPECT_EQ(p.FooterText(q + i), QStringLiteral("Answers - Page %1 of %2").arg(i + 1).arg(a));
        EXPECT_EQ(p.FooterText(0), QStringLiteral("Page 1 of %1").arg(q));
    };
    std::vector<TTDXProblem*> list;
    const QString notest = QStringLiteral("<meta name=\"notest\" value=\"yes\"/>");
    for (int i = 0; i < 45; ++i)
        list.push_back(problem(textProblem(1, false, notest)));
    printer.PrintAssignment(list, nullptr, true);
    EXPECT_EQ(previews, 1);
}

TEST_F(PrintFixture, PreviewButtonsZoomAndPageIndex)
{
    TfrmPrintPreview empty;
    empty.resize(709, 581);
    empty.show();
    empty.SetPrinter(&printer); // no pages yet: the picture stays empty
    EXPECT_TRUE(empty.imgPreview->pixmap().isNull());
    EXPECT_FALSE(empty.btnNext->isEnabled());
    EXPECT_FALSE(empty.btnPrevious->isEnabled());

    printer.SetProblem(problem(textProblem(3, true)));
    printer.Prepare();
    TfrmPrintPreview w;
    w.resize(709, 581);
    w.show();
    w.SetPrinter(&printer);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Print Preview"));
    EXPECT_EQ(w.imgPreview->pixmap().width(), std::lround(2550.0 * 96 / Dpi));
    EXPECT_FALSE(w.btnPrevious->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.PageIndex(), 2);
    EXPECT_FALSE(w.btnNext->isEnabled());
    EXPECT_TRUE(w.btnPrevious->isEnabled());
    w.cbxZoom->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(w.Zoom(), 0.5);
    EXPECT_EQ(w.imgPreview->pixmap().width(), std::lround(2550.0 * 0.5 * 96 / Dpi));
    w.cbxZoom->setCurrentIndex(4);
    EXPECT_DOUBLE_EQ(w.Zoom(), 0.0);
    const QWidget* vp = w.ScrollBox1->viewport();
    EXPECT_DOUBLE_EQ(w.LastScale(), printer.FitScale(vp->width() - 5, vp->height() - 5));
    EXPECT_LE(w.imgPreview->pixmap().height(), vp->height());
    // Fewer pages after a rebuild: the index is clamped at the next showing.
    printer.SetProblem(problem(textProblem(1)));
    w.OnPrinterSetup = [](QPrinter&) { return true; };
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.PageIndex(), 0);
    EXPECT_FALSE(w.btnNext->isEnabled());
}

TEST_F(PrintFixture, ProgressShowsTheItemAndCancelStopsTheLoading)
{
    TfrmPrintLoadProgress progress;
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Building Printout"));
    progress.SetProgress(3, 7);
    EXPECT_EQ(progress.lblNumber->text(), QStringLiteral("3 of 7"));
    EXPECT_EQ(progress.barProgress->maximum(), 7);
    EXPECT_EQ(progress.barProgress->value(), 3);
    // The words and the counter each show whole, side by side, apart from one another.
    EXPECT_EQ(progress.Label1->text(), QStringLiteral("Loading question data.  Please Wait."));
    for (const auto& [current, total] : {std::pair{1989, 2000}, std::pair{5000, 5000}, std::pair{12345, 99999}}) {
        progress.SetProgress(current, total);
        for (const QLabel* label : {progress.Label1, progress.lblNumber}) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_TRUE(progress.rect().contains(label->geometry())) << label->text().toStdString();
        }
        EXPECT_FALSE(progress.Label1->geometry().intersects(progress.lblNumber->geometry()))
            << progress.lblNumber->text().toStdString();
        EXPECT_TRUE(progress.rect().contains(progress.btnCancel->geometry()));
    }

    struct Items : TTDXPrintItems {
        TfrmPrintLoadProgress* form = nullptr;
        int loads = 0;
        std::vector<std::unique_ptr<TTDXProblem>> loaded;
        int Count() const override { return 5; }
        TTDXProblem* Load(int index) override
        {
            ++loads;
            if (index == 1)
                QTest::mouseClick(form->btnCancel, Qt::LeftButton);
            loaded.push_back(std::make_unique<TTDXProblem>());
            loaded.back()->LoadFromBytes(textProblem(1));
            return loaded.back().get();
        }
    } items;
    items.form = &progress;
    printer.OnShowPreview = [this](TTDXPrinter&) { ++previews; };
    EXPECT_EQ(PrintAssignmentItems(printer, items, true, nullptr, &progress), TTDXPrinter::CancelledText());
    EXPECT_EQ(items.loads, 2);
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(progress.isHidden());
}

TEST_F(PrintFixture, TheSampleAssignmentPrintsToPdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    // Problem files, each loaded as the print comes to it (a missing one prints its notice),
    // the second with a question header.
    struct FileItems : TTDXPrintItems {
        QStringList files;
        std::vector<std::unique_ptr<TTDXProblem>> loaded;
        int Count() const override { return int(files.size()); }
        TTDXProblem* Load(int index) override
        {
            auto p = std::make_unique<TTDXProblem>();
            try {
                p->LoadFromFile(files[index]);
            } catch (const std::exception&) {
                return nullptr;
            }
            if (index == 1)
                p->PrintQuestionHeader = QStringLiteral("Read the figure carefully.");
            loaded.push_back(std::move(p));
            return loaded.back().get();
        }
    } items;
    items.files = {QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"),
                   QStringLiteral(RIR_SOURCE_DIR "/examples/triangle-figure.xml"), dir.filePath(QStringLiteral("missing.xml")),
                   QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")};
    printer.SetPrintHeader(QStringLiteral("Geometry homework\r\nName: ______________________"));
    printer.AnswerSheet = true;
    int pages = 0;
    printer.OnPrintDialog = [&](QPrinter&) { return true; };
    ASSERT_EQ(PrintAssignmentItems(printer, items, false), QString());
    pages = printer.AnswerPageCount();
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(scratchFolders().isEmpty());

    const QString outDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sample-assignment"));
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    QFile::copy(pdf, QDir(outDir).filePath(QStringLiteral("sample-assignment.pdf")));
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf,
                                           QDir(outDir).filePath(QStringLiteral("page"))});
    ASSERT_TRUE(ppm.waitForFinished(30000));
    EXPECT_EQ(ppm.exitCode(), 0);
    const QStringList pngs = QDir(outDir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    // The question pages went to files and are gone; their number is in the footers.
    ASSERT_GE(pngs.size(), 2);
    EXPECT_EQ(pages, 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(all.contains(QStringLiteral("Geometry homework")));
    EXPECT_TRUE(all.contains(QStringLiteral("A rectangular garden")));
    EXPECT_TRUE(all.contains(QStringLiteral("Sorry, there was an error loading this question.")));
    EXPECT_TRUE(all.contains(QStringLiteral("Read the figure carefully.")));
    const int questionPages = int(pngs.size()) - pages;
    if (questionPages > 1) {
        EXPECT_TRUE(all.contains(QStringLiteral("Page %1 of %1").arg(questionPages)));
    }
    for (int i = 0; i < pngs.size(); ++i) {
        QImage img(QDir(outDir).filePath(pngs[i]));
        EXPECT_EQ(img.width(), std::lround(8.5 * 60)) << i;
    }

    // A single problem longer than a page, for a person to look at: the label continues.
    qprinter.setOutputFileName(QDir(outDir).filePath(QStringLiteral("single-problem.pdf")));
    printer.SetPrintHeader(QString());
    printer.SetProblem(problem(textProblem(90)));
    printer.QuestionLabel = QStringLiteral("12.");
    printer.PrintWithDialog();
    EXPECT_GE(printer.PageCount(), 2);
    QProcess single;
    single.start(QStringLiteral("pdftotext"), {QDir(outDir).filePath(QStringLiteral("single-problem.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(single.waitForFinished(30000));
    const QString singleText = QString::fromUtf8(single.readAllStandardOutput());
    EXPECT_TRUE(singleText.contains(QStringLiteral("(cont.)")));
    EXPECT_TRUE(singleText.contains(QStringLiteral("Page 2 of %1").arg(printer.PageCount())));
}

namespace {

// An answer field for printing: its control shows its answer (".output") or the student's
// response; `correct` and `finished` decide whether it is listed as answered.
class PrintField : public TTDXNamedObject {
public:
    explicit PrintField(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
    bool IsInputControl(TTDXControlInfo&) override { return true; }
    bool IsCorrect() override { return Name().startsWith(u'c'); }
    bool IsFinished() override { return true; }
    QWidget* CreateControl(TCustomRichView*, const QStringList&, const QString& propName) override
    {
        auto* l = new QLabel(propName.isEmpty() ? QStringLiteral("[   ]") : Name() + u'=' + propName);
        l->adjustSize();
        // "wide900" answers in a box 900 px wide.
        if (Name().startsWith(QStringLiteral("wide")))
            l->resize(Name().mid(4).toInt(), l->height());
        return l;
    }
};

// The stand-in field kind while a test runs.
struct FieldKind {
    TTDXObjectKind saved = *TTDXObjectKinds::instance().findByElement(QStringLiteral("field"));
    FieldKind() { TTDXObjectKinds::instance().registerKind<PrintField>(QStringLiteral("field")); }
    ~FieldKind() { TTDXObjectKinds::instance().restore(saved); }
};

QByteArray fieldProblem(const QStringList& names)
{
    QString objects, text;
    for (const QString& n : names) {
        objects += QStringLiteral("<field name=\"%1\"/>").arg(n);
        text += QStringLiteral("<text>Answer </text><control br=\"0\">%1</control>").arg(n);
    }
    return QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document>%2"
                          "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"a\"/></controller></rir>")
        .arg(objects, text)
        .toUtf8();
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A problem of a layout type with `lines` lines in each of its frames (three unless told).
QByteArray layoutProblem(const QString& type, int lines, int frameCount = 3)
{
    QString windows, frames, display;
    for (int f = 1; f <= frameCount; ++f) {
        QString body;
        for (int i = 0; i < lines * f; ++i)
            body += QStringLiteral("<text>Frame %1, line %2.</text>").arg(f).arg(i + 1);
        windows += QStringLiteral("<window name=\"w%1\"><step name=\"s%1\"><rvxml><document>%2</document></rvxml></step>"
                                  "</window>")
                       .arg(f)
                       .arg(body);
        frames += QStringLiteral("<frame window=\"w%1\"/>").arg(f);
        display += QStringLiteral("<display step=\"s%1\"/>").arg(f);
    }
    return QStringLiteral("<rir><objects/><windows>%1</windows><layout type=\"%2\">%3</layout><controller>%4"
                          "</controller></rir>")
        .arg(windows, type, frames, display)
        .toUtf8();
}

} // namespace

TEST_F(PrintFixture, TheAnswerTableListsTheAnswersItShould)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    FieldKind kind;
    struct Case {
        QStringList fields;
        bool questionAnswers;
        QString label; // empty: no label
        QStringList shown;
        bool tableMade;
    };
    const Case cases[] = {
        {{QStringLiteral("x")}, true, QStringLiteral("Answer:"), {QStringLiteral("x=output")}, true},
        {{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
         true,
         QStringLiteral("Answers:"),
         {QStringLiteral("x=output"), QStringLiteral("y=output"), QStringLiteral("z=output")},
         true},
        // Without the option only incorrect answers are listed ("c..." fields are correct).
        {{QStringLiteral("c1"), QStringLiteral("w1")}, false, QStringLiteral("YOU ANSWERED:"), {QStringLiteral("w1=response")}, true},
        {{QStringLiteral("c1"), QStringLiteral("c2")}, false, QString(), {}, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("answers%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        printer.QuestionAnswers = c.questionAnswers;
        printer.SetProblem(problem(fieldProblem(c.fields)));
        printer.PrintWithDialog();
        EXPECT_EQ(printer.AnswerObjectNames(), c.fields) << k;
        EXPECT_EQ(printer.AnswerTableMade(), c.tableMade) << k;
        const QString text = pdfText(pdf).simplified(); // a label may wrap in its cell
        for (const QString& label : {QStringLiteral("Answer:"), QStringLiteral("Answers:"), QStringLiteral("YOU ANSWERED:")})
            EXPECT_EQ(text.contains(label), label == c.label) << k << " " << label.toStdString();
        EXPECT_EQ(printer.PageCount(), 1);
    }
}

// An answer box the student finished takes no input any more (a journal, a cursor), yet it is
// an answer of the item: the key lists it, below the item and on the answer sheet.
TEST_F(PrintFixture, AFinishedAnswerBoxIsInTheKey)
{
    const QByteArray boxes =
        "<rir><objects><acctable name=\"je\"><columns><col widthm=\"8\"/></columns><rows><row>"
        "<cell type=\"inputfield\" text=\"500\"/></row></rows></acctable><numberline name=\"nl\"><axis min=\"0\" "
        "max=\"10\"/></numberline><nlcursor name=\"pt\" graph=\"nl\"><points><pt x=\"3\"/></points></nlcursor>"
        "</objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document><control>je</control>"
        "<control>nl</control><control>pt</control></document></rvxml></step></window></windows>"
        "<layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>";
    for (const bool finished : {false, true})
        for (const bool questionAnswers : {false, true}) {
            TTDXProblem* p = problem(boxes);
            for (const char* name : {"je", "pt"}) {
                auto* box = dynamic_cast<TTDXInputObject*>(p->ObjectManager()->FindObject(QString::fromLatin1(name)));
                ASSERT_TRUE(box) << name;
                box->Finished = finished;
            }
            printer.QuestionAnswers = questionAnswers;
            printer.SetProblem(p);
            printer.PrintWithDialog();
            EXPECT_EQ(printer.AnswerObjectNames(), (QStringList{QStringLiteral("je"), QStringLiteral("pt")}))
                << "finished " << finished << ", answers below the item " << questionAnswers;
            EXPECT_EQ(printer.AnswerTableMade(), questionAnswers || finished)
                << "finished " << finished << ", answers below the item " << questionAnswers;
        }
}

// The "YOU ANSWERED:" label stays whole on its line, at its size, beside an answer of any
// width on either paper: an answer wider than the room beside it is drawn smaller to that room.
TEST_F(PrintFixture, TheAnswerLabelKeepsItsLineBesideAWideAnswer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    FieldKind kind;
    for (const QPageSize::PageSizeId paper : {QPageSize::Letter, QPageSize::A4}) {
        qprinter.setPageSize(QPageSize(paper));
        double labelHeight = 0;
        for (const char* answer : {"wide40", "wide420", "wide560", "wide2000"}) {
            const std::string what = std::string(answer) + (paper == QPageSize::A4 ? " on A4" : " on Letter");
            const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QString::fromLatin1(answer)));
            qprinter.setOutputFileName(pdf);
            printer.QuestionAnswers = false;
            printer.SetProblem(problem(fieldProblem({QString::fromLatin1(answer)})));
            printer.PrintWithDialog();
            EXPECT_EQ(printer.PageCount(), 1) << what;
            // The label's words (one word where its space holds them together).
            std::vector<QRectF> label;
            QStringList all;
            const std::vector<std::vector<PdfWord>> pages = pageWordsAt100Dpi(pdf);
            ASSERT_FALSE(pages.empty()) << what;
            for (const PdfWord& w : pages[0]) {
                all << w.text;
                if (w.text.contains(QStringLiteral("YOU")) || w.text.contains(QStringLiteral("ANSWERED")))
                    label.push_back(w.box);
            }
            ASSERT_FALSE(label.empty()) << what << ": " << all.join(u' ').toStdString();
            EXPECT_TRUE(all.join(u' ').simplified().contains(QStringLiteral("YOU ANSWERED:"))) << what;
            for (const QRectF& w : label)
                EXPECT_NEAR(w.top(), label.front().top(), 1) << what << ": the label is on one line";
            const QRectF& answered = label.back();
            if (labelHeight == 0)
                labelHeight = answered.height();
            EXPECT_NEAR(answered.height(), labelHeight, 0.5) << what << ": the label keeps its size";
        }
    }
}

TEST_F(PrintFixture, EveryLayoutTypePrintsItsFrames)
{
    const QStringList types = {QStringLiteral("full"),      QStringLiteral("topbottom"),  QStringLiteral("leftright"),
                               QStringLiteral("splittop"),  QStringLiteral("splitleft"),  QStringLiteral("splitright"),
                               QStringLiteral("splitbottom")};
    std::vector<TTDXProblem*> assignment;
    for (const QString& type : types) {
        // Short frames fit on one page; long ones run on, every part within its 40 pages.
        printer.SetProblem(problem(layoutProblem(type, 3)));
        printer.Prepare();
        EXPECT_EQ(printer.PageCount(), 1) << type.toStdString();
        printer.SetProblem(problem(layoutProblem(type, 60)));
        EXPECT_NO_THROW(printer.Prepare()) << type.toStdString();
        EXPECT_GT(printer.PageCount(), 1) << type.toStdString();
        EXPECT_LT(printer.PageCount(), 12) << type.toStdString();
        assignment.push_back(problem(layoutProblem(type, 4)));
    }
    // All of them in one assignment, for a person to look at.
    const QString outDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sample-assignment"));
    QDir().mkpath(outDir);
    qprinter.setOutputFileName(QDir(outDir).filePath(QStringLiteral("layouts.pdf")));
    printer.PrintAssignment(assignment, nullptr, false);
    EXPECT_EQ(printer.RenderedPlacements().size(), types.size());
}

TEST_F(PrintFixture, AnAssignmentPrintsEveryItemOrItsNoticeNeverABareNumber)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Fewer frames than the layout type arranges: the frames print as the screen arranges them.
    struct Row {
        const char* type;
        int frames;
    };
    const Row rows[] = {{"topbottom", 1}, {"leftright", 1}, {"splittop", 2},  {"splitleft", 2},
                        {"splitright", 1}, {"splitbottom", 2}, {"full", 1}};
    std::vector<TTDXProblem*> assignment;
    for (const Row& r : rows)
        assignment.push_back(problem(layoutProblem(QString::fromLatin1(r.type), 1, r.frames)
                                         .replace("Frame ", QByteArray(r.type) + " frame ")));
    // An item that did not load, and one without frames: their notices.
    assignment.push_back(nullptr);
    assignment.push_back(problem(QByteArrayLiteral("<rir><windows/><layout type=\"full\"/><controller/></rir>")));
    const QString pdf = dir.filePath(QStringLiteral("few-frames.pdf"));
    qprinter.setOutputFileName(pdf);
    LogCapture log;
    printer.PrintAssignment(assignment, nullptr, false);
    const QString text = pdfText(pdf).simplified();
    for (const Row& r : rows)
        for (int f = 1; f <= r.frames; ++f)
            EXPECT_TRUE(text.contains(QStringLiteral("%1 frame %2, line 1.").arg(QString::fromLatin1(r.type)).arg(f)))
                << r.type << " frame " << f << ": " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sorry, there was an error loading this question."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sorry, the layout for this question is not suitable for printing.")))
        << text.toStdString();
    const int failed = int(std::size(rows)) + 1;
    // The log names the items that print their notice, and only them.
    const QStringList notices = log.captured.filter(QStringLiteral("is printed in its place"));
    ASSERT_EQ(notices.size(), 2) << log.captured.join(u'\n').toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("item \"%1.\"").arg(failed))) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].contains(QStringLiteral("item \"%1.\"").arg(failed + 1))) << notices[1].toStdString();
}

TEST_F(PrintFixture, PageFilesReadBackAndOthersAreRefused)
{
    PagePicture page(300, 200, Dpi, Dpi);
    {
        auto p = page.Begin(false);
        p->fillRect(QRect(10, 10, 100, 50), Qt::black);
    }
    const QString path = dir.filePath(QStringLiteral("page001.wmf"));
    page.Save(path);
    auto back = PagePicture::Load(path);
    EXPECT_EQ(back->Width(), 300);
    EXPECT_EQ(back->Height(), 200);
    EXPECT_EQ(back->DpiX(), Dpi);
    // Drawn at screen size the black box lands where it was, scaled by 96 / 300.
    QImage img(96, 64, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        back->DrawInto(p, QRectF(0, 0, 96, 64));
    }
    EXPECT_EQ(qGray(img.pixel(10, 8)), 0);
    EXPECT_EQ(qGray(img.pixel(40, 8)), 255);
    EXPECT_EQ(qGray(img.pixel(10, 30)), 255);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // A page whose kept picture claims a clip of two thousand million elements.
    QByteArray hugeClip;
    {
        QDataStream s(&hugeClip, QIODevice::WriteOnly);
        s << quint32(0x52504732) << qint32(300) << qint32(200) << qint32(Dpi) << qint32(Dpi) << qint32(1) << QByteArray()
          << qint32(1) << quint64(0) << QTransform() << QRectF(0, 0, 10, 10) << true << qint32(0x7FFFFFFF);
    }
    const QByteArray cases[] = {bytes.left(10), QByteArray("not a page at all"), QByteArray(), hugeClip};
    for (const QByteArray& c : cases) {
        const QString bad = writeFile(dir, QStringLiteral("bad.wmf"), c);
        EXPECT_THROW(PagePicture::Load(bad), Exception);
    }
    EXPECT_THROW(PagePicture::Load(dir.filePath(QStringLiteral("missing.wmf"))), EFOpenError);
}

TEST(PagePictures, DrawingMoreOnAPageLeavesWhatItHeldWhereItWas)
{
    // A page of an assignment is opened again for each item that goes on it: its text keeps
    // its place against its pictures however often that happens.
    const auto inkBox = [](const QImage& img) {
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const auto render = [&](int reopenings) {
        PagePicture page(600, 300, Dpi, Dpi);
        {
            auto p = page.Begin(false);
            // Drawn as a page's text is: in screen units under the page's scale.
            p->scale(Dpi / 96.0, Dpi / 96.0);
            QFont font(QStringLiteral("Liberation Serif"));
            font.setPixelSize(16);
            p->setFont(font);
            p->drawText(QPointF(10.3, 40.6), QStringLiteral("Hxg 58"));
        }
        for (int i = 0; i < reopenings; ++i) {
            auto p = page.Begin(true);
            p->fillRect(QRect(590, 290 - i, 1, 1), Qt::white);
        }
        QImage img(600, 300, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
        img.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
        img.fill(Qt::white);
        QPainter p(&img);
        page.DrawInto(p, QRectF(0, 0, 600, 300));
        return inkBox(img);
    };
    const QRect once = render(0);
    ASSERT_FALSE(once.isNull());
    for (int reopenings : {1, 3})
        EXPECT_EQ(render(reopenings), once) << reopenings << " reopenings";
}

TEST_F(PrintFixture, ThePanelPrintsItsProblemThroughThePreview)
{
    FormFixture f;
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    TTDXPrinter* p = f.panel().Printer();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Problem(), f.panel().Problem());
    p->SetPrinter(&qprinter);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));

    // The preview's "Print" asks for the file through the print dialog (the printer writes a
    // file), prints every page and closes the preview.
    f.boxes.answerDialog([](QDialog& d) {
        if (auto* preview = qobject_cast<TfrmPrintPreview*>(&d))
            QTest::mouseClick(preview->btnPrint, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    f.boxes.answerDialog(QDialog::Accepted);
    p->ShowPreview();
    // The print dialog ends first, inside the preview.
    ASSERT_EQ(f.boxes.dialogs().size(), 2u);
    EXPECT_EQ(f.boxes.dialogs()[0].title, QStringLiteral("Print"));
    EXPECT_EQ(f.boxes.dialogs()[1].title, QStringLiteral("Print Preview"));
    EXPECT_EQ(p->PageCount(), 1);
    EXPECT_TRUE(QFile::exists(pdf));

    // The standard print dialog cancelled: nothing is printed.
    QFile::remove(pdf);
    f.boxes.answerDialog(QDialog::Rejected);
    p->PrintWithDialog();
    EXPECT_EQ(f.boxes.dialogs().size(), 3u);
    EXPECT_FALSE(QFile::exists(pdf));

    // A new problem in the panel is the printer's too.
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/triangle-figure.xml"), false, false);
    EXPECT_EQ(p->Problem(), f.panel().Problem());
}

TEST_F(PrintFixture, PopupStepsPrintTheirTextsBelowTheFrames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto doc = [](const QString& attrs) {
        return QStringLiteral(
                   "<rir><objects><popupstep name=\"P1\" tooltiptext=\"Hint about the area\" %1><message cw=\"30\">"
                   "<display step=\"more\"/></message></popupstep></objects><windows><window name=\"w\"><step "
                   "name=\"s\"><rvxml><document><text>Find the area </text><control br=\"0\">P1</control></document>"
                   "</rvxml></step></window><window name=\"extra\"><step name=\"more\"><rvxml><document><text>The area "
                   "is base times height.</text></document></rvxml></step></window></windows><layout type=\"full\">"
                   "<frame window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>")
            .arg(attrs)
            .toUtf8();
    };
    struct Case {
        QString attrs;
        bool printed;
    };
    const Case cases[] = {{QString(), true}, {QStringLiteral("noprint=\"1\""), false}};
    int k = 0;
    for (const Case& c : cases) {
        const QString pdf = dir.filePath(QStringLiteral("popup%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        printer.SetProblem(problem(doc(c.attrs)));
        printer.PrintWithDialog();
        EXPECT_EQ(printer.PopupTextsMade(), c.printed) << k;
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("Find the area"))) << k;
        EXPECT_EQ(text.contains(QStringLiteral("Hint about the area")), c.printed) << k;
        EXPECT_EQ(text.contains(QStringLiteral("The area is base times height.")), c.printed) << k;
    }
}

// With the answers asked for, an item whose controls are only popups prints its popup's text
// but, as an item of text alone, no "Answer:" label and no empty row of answers; an item with
// an answer field prints both. The answer sheet shows each item's label.
TEST_F(PrintFixture, AnItemOfPopupsOnlyPrintsNoAnswerLabel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto doc = [](const QString& objects, const QString& text) {
        return QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>"
                              "<text>Find the area </text>%2</document></rvxml></step></window><window name=\"extra\">"
                              "<step name=\"more\"><rvxml><document><text>The area is base times height.</text>"
                              "</document></rvxml></step></window></windows><layout type=\"full\"><frame "
                              "window=\"w\"/></layout><controller><display step=\"s\"/></controller></rir>")
            .arg(objects, text)
            .toUtf8();
    };
    const QString popup = QStringLiteral("<popupstep name=\"P1\" tooltiptext=\"Hint about the area\"><message cw=\"30\">"
                                         "<display step=\"more\"/></message></popupstep>");
    const QString field = QStringLiteral("<field name=\"a\" rule=\"numeric\"><solution><expr>12</expr></solution></field>");
    struct Row {
        const char* what;
        QByteArray xml;
        bool answer;
    };
    const Row rows[] = {
        {"popups only", doc(popup, QStringLiteral("<control br=\"0\">P1</control>")), false},
        {"two popups", doc(popup, QStringLiteral("<control br=\"0\">P1</control><control br=\"0\">P1</control>")), false},
        {"text only", doc(QString(), QString()), false},
        {"a popup and a field", doc(popup + field, QStringLiteral("<control br=\"0\">P1</control><control>a</control>")), true},
    };
    printer.QuestionAnswers = true;
    printer.AnswerSheet = true;
    int k = 0;
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("popups-only%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        printer.PrintAssignment({problem(row.xml)}, nullptr, false);
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("Find the area"))) << row.what;
        EXPECT_EQ(text.contains(QStringLiteral("Hint about the area")), row.what != std::string("text only")) << row.what;
        EXPECT_EQ(text.contains(QStringLiteral("Answer")), row.answer) << row.what << ": " << text.toStdString();
        EXPECT_EQ(printer.AnswerTableMade(), row.answer) << row.what;
        // The answer sheet names the item all the same.
        EXPECT_EQ(printer.AnswerPageCount(), 1) << row.what;
    }
}

// A popup text that places a popup again (its own popup, or one whose text places the first)
// prints once below the frames, for the popup the frames place; the popups its own text places
// print as links and nothing more, and the print ends.
TEST_F(PrintFixture, PopupTextsThatPlacePopupsAgainPrintOnceAndThePrintEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto popup = [](const char* name, const char* step) {
        return QStringLiteral("<popupstep name=\"%1\" ishyperlink=\"1\" hyperlinktext=\"link %1\"><message cw=\"70\">"
                              "<display step=\"%2\"/></message></popupstep>")
            .arg(QLatin1String(name), QLatin1String(step));
    };
    const auto step = [](const char* name, const char* text, const char* control) {
        return QStringLiteral("<step name=\"%1\"><rvxml><document><text>%2 </text><control>%3</control></document>"
                              "</rvxml></step>")
            .arg(QLatin1String(name), QLatin1String(text), QLatin1String(control));
    };
    const auto doc = [](const QString& objects, const QString& steps) {
        return QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>"
                              "<text>Read the note </text><control>p</control></document></rvxml></step>%2</window>"
                              "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display "
                              "step=\"s\"/></controller></rir>")
            .arg(objects, steps)
            .toUtf8();
    };
    struct Row {
        const char* what;
        QByteArray document;
        QStringList once;  // texts printed exactly once
        QStringList never; // texts not printed
    };
    const Row rows[] = {
        {"a popup whose text places it again", doc(popup("p", "h"), step("h", "First hint text", "p")),
         {QStringLiteral("First hint text")}, {}},
        {"two popups whose texts place each other",
         doc(popup("p", "hq") + popup("q", "hp"), step("hq", "First hint text", "q") + step("hp", "Second hint text", "p")),
         {QStringLiteral("First hint text")}, {QStringLiteral("Second hint text")}},
    };
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("cycle.pdf"));
        QFile::remove(pdf);
        qprinter.setOutputFileName(pdf);
        printer.SetProblem(problem(row.document));
        printer.PrintWithDialog();
        EXPECT_TRUE(printer.PopupTextsMade()) << row.what;
        const QString text = pdfText(pdf).simplified();
        EXPECT_EQ(text.count(QStringLiteral("Read the note")), 1) << row.what << ": " << text.toStdString();
        for (const QString& once : row.once)
            EXPECT_EQ(text.count(once), 1) << row.what << ", " << once.toStdString() << ": " << text.toStdString();
        for (const QString& never : row.never)
            EXPECT_FALSE(text.contains(never)) << row.what << ", " << never.toStdString() << ": " << text.toStdString();
    }
}

TEST_F(PrintFixture, AHomeworkItemPrintsEveryStepAndTheShownStepStays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    struct Case {
        bool homework;
        bool lawnPrinted;
    };
    const Case cases[] = {{false, false}, {true, true}};
    int k = 0;
    for (const Case& c : cases) {
        owned.push_back(std::make_unique<TTDXProblem>());
        TTDXProblem* p = owned.back().get();
        p->LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"));
        p->HomeworkMode = c.homework;
        p->FindStep(QStringLiteral("fence"))->Pause = true; // the student has not gone on yet
        p->Display(nullptr);
        TTDXStep* shown = p->CurrentStep();
        ASSERT_TRUE(shown);
        const QString pdf = dir.filePath(QStringLiteral("homework%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        printer.PrintAssignment({p}, nullptr, false);
        const QString text = pdfText(pdf).simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("How long is the fence?"))) << k;
        EXPECT_EQ(text.contains(QStringLiteral("How large is the lawn?")), c.lawnPrinted) << k;
        EXPECT_EQ(p->CurrentStep(), shown);
        EXPECT_FALSE(p->Printing);
    }
}

namespace {

class BlackControl : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// A black control of that size as the report's only item.
BlackControl* placeBlackControl(TRVReportHelper& h, TRVStyle& sheet, QSize size, bool fitToTextWidth)
{
    h.RichView().setStyle(&sheet);
    auto* w = new BlackControl(h.RichView().viewport());
    w->resize(size);
    auto ci = std::make_unique<TRVControlItemInfo>(rvkind::Control, w);
    ci->fitToTextWidth = fitToTextWidth;
    h.RichView().RVData().appendItem(std::move(ci));
    return w;
}

// The report's first page, square, `side` screen pixels a side, recorded at `dpi`.
PagePicture firstPage(TRVReportHelper& h, int side96, int dpi)
{
    QImage reference(1, 1, QImage::Format_RGB32);
    reference.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    reference.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    const int side = side96 * dpi / 96;
    h.init(&reference, side);
    h.formatNextPage(side);
    PagePicture page(side, side, dpi, dpi);
    {
        auto p = page.Begin(false);
        h.drawPage(0, *p, QPoint(0, 0), side);
    }
    return page;
}

} // namespace

TEST(ControlPictures, AControlOfAPrintedPageIsPicturedWholeWhateverItsSize)
{
    // A control in the window of a print report (never shown) wider or taller than that
    // window: picturing it lays the window out, which may give the control its fitted size;
    // its picture is still the whole control, at the ratio the page asks for.
    struct Case {
        QSize control;
        double ratio;
    };
    const Case cases[] = {{{780, 200}, 1.0}, {{1500, 300}, 3.125}, {{300, 900}, 2.0}, {{120, 30}, 4.0}};
    for (const Case& c : cases) {
        TRVStyle sheet;
        TRVReportHelper h;
        BlackControl* w = placeBlackControl(h, sheet, c.control, true);
        h.init(nullptr, 400);
        h.formatNextPage(1000);
        PrintField field(nullptr);
        TTDXControlInfo info(w, &field, nullptr, QString(), 0, 0);
        QImage picture(1, 1, QImage::Format_ARGB32);
        picture.setDevicePixelRatio(c.ratio);
        field.PaintControl(info, picture);
        ASSERT_FALSE(picture.isNull());
        EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), c.ratio);
        int white = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                white += qGray(picture.pixel(x, y)) > 64;
        EXPECT_EQ(white, 0) << c.control.width() << "x" << c.control.height() << ": " << picture.width() << "x"
                            << picture.height() << " pixels, control now " << w->width() << "x" << w->height();
    }
}

namespace {

// A control that draws from a picture of its own at its size, as graphs do: a red line
// across white, without smoothing.
class BufferedControl : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage buffer(size(), QImage::Format_RGB32);
        buffer.fill(Qt::white);
        {
            QPainter b(&buffer);
            b.setPen(Qt::red);
            b.drawLine(0, 0, width() - 1, height() - 1);
        }
        QPainter(this).drawImage(0, 0, buffer);
    }
};

} // namespace

TEST(ControlPictures, AControlPictureKeepsHardEdgesOnThePageWhateverThePainterSmooths)
{
    // The page is drawn by a painter that smooths pictures (as a preview may): the control's
    // picture still goes onto the page pixel by pixel, so the page holds only its two colours.
    TRVStyle sheet;
    TRVReportHelper h;
    h.RichView().setStyle(&sheet);
    auto* w = new BufferedControl(h.RichView().viewport());
    w->resize(120, 50);
    h.RichView().RVData().appendItem(std::make_unique<TRVControlItemInfo>(rvkind::Control, w));
    constexpr int PageDpi = 300;
    QImage reference(1, 1, QImage::Format_RGB32);
    reference.setDotsPerMeterX(int(std::lround(PageDpi / 0.0254)));
    reference.setDotsPerMeterY(int(std::lround(PageDpi / 0.0254)));
    h.init(&reference, 2000);
    h.formatNextPage(3000);
    PagePicture page(2000, 3000, PageDpi, PageDpi);
    {
        auto p = page.Begin(false);
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        h.drawPage(0, *p, QPoint(0, 0), 3000);
    }
    QImage paper(2000, 3000, QImage::Format_RGB32);
    paper.setDotsPerMeterX(reference.dotsPerMeterX());
    paper.setDotsPerMeterY(reference.dotsPerMeterY());
    paper.fill(Qt::white);
    {
        QPainter p(&paper);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        page.DrawInto(p, QRectF(0, 0, 2000, 3000));
    }
    int red = 0, other = 0;
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x) {
            const QRgb c = paper.pixel(x, y) & 0xFFFFFFu;
            red += c == 0xFF0000u;
            other += c != 0xFF0000u && c != 0xFFFFFFu;
        }
    EXPECT_GT(red, 120 * 2);
    EXPECT_EQ(other, 0);
}

// A control larger than a page recording can keep at the page's ratio is pictured at fewer
// pixels and still replays whole; a control whose picture cannot be made prints the crossed
// box (white, framed in red, with both diagonals) in its place, never nothing.
TEST(ControlPictures, LargeControlsPrintWholeAndOnesThatCannotBeDrawnPrintTheCrossedBox)
{
    struct Case {
        const char* name;
        QSize control;
        bool drawable;
    };
    const Case cases[] = {
        {"a control of 1700 x 1700 at 600 dots per inch", {1700, 1700}, true},
        {"a control of 200 x 100", {200, 100}, true},
        {"a control that cannot be drawn", {300, 200}, false},
    };
    constexpr int PageDpi = 600;
    for (const Case& c : cases) {
        TRVStyle sheet;
        TRVReportHelper h;
        BlackControl* w = placeBlackControl(h, sheet, c.control, false);
        if (!c.drawable)
            h.OnPrintComponent = [](TRVReportHelper*, TRVControlItemInfo&, QImage& picture) { picture = QImage(); };
        const PagePicture page = firstPage(h, 1800, PageDpi);
        // The page seen at screen resolution: the control's place is where it stood.
        QImage paper(1800, 1800, QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter p(&paper);
            page.DrawInto(p, QRectF(0, 0, 1800, 1800));
        }
        const QRect place(w->pos(), c.control);
        const QPoint inside = place.center() + QPoint(0, place.height() / 4);
        if (c.drawable) {
            EXPECT_EQ(paper.pixel(inside) & 0xFFFFFFu, 0u) << c.name;
        } else {
            EXPECT_EQ(paper.pixel(inside) & 0xFFFFFFu, 0xFFFFFFu) << c.name;
            int red = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x)
                    red += qRed(paper.pixel(x, y)) > 200 && qGreen(paper.pixel(x, y)) < 80;
            EXPECT_GT(red, 2 * (place.width() + place.height())) << c.name;
        }
    }
}

// The crossed box stands in for a control that could not be pictured, often one too large for
// a picture of its size: the box itself is made at a bounded size, with the control's shape.
TEST(ControlPictures, TheCrossedBoxOfAnyControlCanBeMadeAndKeepsItsShape)
{
    struct Case {
        const char* name;
        QSize control;
        QSize box;
    };
    const int most = TRVReportHelper::MaxFallbackSide;
    const Case cases[] = {
        {"a small control", {300, 200}, {300, 200}},
        {"a control of no size", {0, 0}, {1, 1}},
        {"a control far larger than a page", {100000, 50000}, {most, most / 2}},
        {"a tall control", {2000, 40000}, {most / 20, most}},
        {"a long thin control", {50000, 1}, {most, 1}},
        {"a figure past the limit, long and thin", {16385, 100}, {most, 24}},
    };
    for (const Case& c : cases) {
        const QImage box = TRVReportHelper::fallbackPicture(c.control);
        ASSERT_FALSE(box.isNull()) << c.name;
        EXPECT_EQ(box.size(), c.box) << c.name;
        if (box.width() > 2 && box.height() > 2) {
            // Framed in red, white within.
            EXPECT_GT(qRed(box.pixel(0, 0)), 200) << c.name;
            EXPECT_LT(qGreen(box.pixel(0, 0)), 80) << c.name;
            EXPECT_EQ(box.pixel(box.width() / 2, box.height() / 4) & 0xFFFFFFu, 0xFFFFFFu) << c.name;
            // The diagonals cross at the middle: lines, never a band that fills the box.
            bool crossed = false;
            for (int y = std::max(0, box.height() / 2 - 2); y <= std::min(box.height() - 1, box.height() / 2 + 2); ++y)
                for (int x = box.width() / 2 - 2; x <= box.width() / 2 + 2; ++x)
                    crossed = crossed || (qRed(box.pixel(x, y)) > 200 && qGreen(box.pixel(x, y)) < 80);
            EXPECT_TRUE(crossed) << c.name;
        }
    }
}

namespace {

// A paint device that draws nothing and counts the pixels of the images drawn on it.
class ImageCounter : public QPaintDevice {
    struct Engine : QPaintEngine {
        // Every feature, so that the painter hands each drawing over as it is.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        qint64 pixels = 0;
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap& pm, const QRectF&) override { pixels += qint64(pm.width()) * pm.height(); }
        void drawImage(const QRectF&, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
        {
            pixels += qint64(image.width()) * image.height();
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        Type type() const override { return QPaintEngine::User; }
    };
    mutable Engine m_engine;

public:
    qint64 pixels() const { return m_engine.pixels; }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 8500;
        case PdmHeight: return 11000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 1000;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

} // namespace

// A control the screen refused (a figure too large to draw shows the crossed box) prints its
// crossed box as a few lines: no picture of the control is made at the page's resolution,
// which took seconds each. A figure that has no drawing surface, and a graph whose picture
// was refused, say so to the page.
TEST(ControlPictures, AControlTheScreenRefusedPrintsItsCrossedBoxAsLines)
{
    TFigureControl figure;
    figure.SetFigureSize(8192, 8192, false);
    EXPECT_TRUE(figure.property(TRVReportHelper::CrossedBoxProperty).toBool());
    figure.SetFigureSize(300, 200);
    EXPECT_FALSE(figure.property(TRVReportHelper::CrossedBoxProperty).toBool());
    // And so does a graph whose picture was refused.
    PictureBudget none(0);
    TKvCustomGraph graph;
    graph.PictureAccount = [&none] { return &none; };
    graph.resize(300, 200);
    EXPECT_FALSE(graph.property(TRVReportHelper::CrossedBoxProperty).toBool());
    graph.Picture();
    ASSERT_TRUE(graph.SurfaceRefused());
    EXPECT_TRUE(graph.property(TRVReportHelper::CrossedBoxProperty).toBool());

    constexpr int PageDpi = 300;
    TRVStyle sheet;
    TRVReportHelper h;
    BlackControl* w = placeBlackControl(h, sheet, QSize(3000, 3000), false);
    w->setProperty(TRVReportHelper::CrossedBoxProperty, true);
    int asked = 0;
    h.OnPrintComponent = [&asked](TRVReportHelper*, TRVControlItemInfo&, QImage& picture) {
        ++asked;
        picture = QImage(3000, 3000, QImage::Format_ARGB32);
    };
    const int side = 3200 * PageDpi / 96;
    const PagePicture page = firstPage(h, 3200, PageDpi);
    EXPECT_EQ(asked, 0);
    ImageCounter counter;
    {
        QPainter p(&counter);
        page.DrawInto(p, QRectF(0, 0, side, side));
    }
    EXPECT_EQ(counter.pixels(), 0);
    // The box is there: red lines round the control's place and across it.
    QImage paper(800, 800, QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter p(&paper);
        page.DrawInto(p, QRectF(0, 0, 800, 800));
    }
    int red = 0;
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            red += qRed(paper.pixel(x, y)) > 200 && qGreen(paper.pixel(x, y)) < 80;
    EXPECT_GT(red, 4 * 700);
}

namespace {

// The dark pixels of an image within a rectangle.
int darkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 160;
    return dark;
}

} // namespace

// A metafile picture whose drawing is heavy (a page of small text, about a million outline
// elements on paper) goes to paper as one image at the printer's resolution, made once and
// kept once: nine copies, on one item or on nine items of a worksheet (read back from its page
// files), make a PDF hardly larger than one copy does, and every copy is on its page.
TEST_F(PrintFixture, AHeavyMetafilePictureIsPrintedOnceHoweverManyPlacesShowIt)
{
    const QByteArray heavy = heavyTextMetafile();
    ASSERT_GT(heavy.size(), 180 * 1024);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    printer.SetProblem(problem(problemShowingPicture(heavy, 1)));
    printer.PrintWithDialog();
    const qint64 one = QFileInfo(pdf).size();
    ASSERT_GT(one, 0);

    printer.SetProblem(problem(problemShowingPicture(heavy, 9)));
    printer.PrintWithDialog();
    EXPECT_GE(printer.PageCount(), 9);
    EXPECT_LT(QFileInfo(pdf).size(), 2 * one) << "one copy: " << one;
    // Each copy on its page, as ink where the picture stands.
    for (int i = 0; i < printer.PageCount(); ++i) {
        QImage page;
        printer.DrawPageToBitmap(page, i, 0.5);
        EXPECT_GT(darkPixels(page, page.rect()), 2000) << "page " << i + 1;
    }

    // A worksheet of nine items, each loaded from its own bytes, through its page files.
    std::vector<TTDXProblem*> list;
    for (int i = 0; i < 9; ++i)
        list.push_back(problem(problemShowingPicture(heavy, 1)));
    printer.OnShowPreview = [&](TTDXPrinter& p) {
        ++previews;
        ASSERT_GE(p.PageCount(), 9);
        for (int i = 0; i < p.PageCount(); ++i) {
            QImage page;
            p.DrawPageToBitmap(page, i, 0.5);
            EXPECT_GT(darkPixels(page, page.rect()), 2000) << "worksheet page " << i + 1;
        }
        EXPECT_TRUE(p.Print());
    };
    printer.PrintAssignment(list, nullptr, true);
    EXPECT_EQ(previews, 1);
    EXPECT_LT(QFileInfo(pdf).size(), 2 * one) << "one copy: " << one;
    EXPECT_TRUE(scratchFolders().isEmpty());
}

// Ordinary metafile pictures (an equation, a drawing, a chart) print as drawings, as before;
// only a heavy one is kept by its page as an image.
TEST_F(PrintFixture, OrdinaryMetafilePicturesPrintAsDrawings)
{
    QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/metafile-pictures.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    printer.SetProblem(problem(f.readAll()));
    printer.Prepare();
    ASSERT_GE(printer.PageCount(), 1);
    std::unique_ptr<PagePicture> loaded;
    for (int i = 0; i < printer.PageCount(); ++i)
        EXPECT_TRUE(printer.QuestionPage(i, loaded)->KeptImages().empty()) << "page " << i + 1;

    printer.SetProblem(problem(problemShowingPicture(heavyTextMetafile(), 2)));
    printer.Prepare();
    size_t kept = 0;
    for (int i = 0; i < printer.PageCount(); ++i)
        kept += printer.QuestionPage(i, loaded)->KeptImages().size();
    EXPECT_EQ(kept, 2u);
}

// The image of a heavy picture stands where the picture stands on the screen, at its size,
// with its look, at the printer's resolution; a page read back from its file draws it alike.
TEST(PagePictures, AHeavyPictureKeptAsAnImageLooksAsOnTheScreen)
{
    constexpr int PageDpi = 600;
    Graphic picture(GraphicFormat::Metafile);
    picture.loadFromData(heavyTextMetafile());
    const QRect place(QPoint(40, 30), picture.size());
    const QSize page96(place.right() + 41, place.bottom() + 31);
    PagePicture page(page96.width() * PageDpi / 96, page96.height() * PageDpi / 96, PageDpi, PageDpi);
    {
        auto p = page.Begin(false);
        p->scale(PageDpi / 96.0, PageDpi / 96.0);
        p->setClipRect(QRect(QPoint(0, 0), page96));
        picture.draw(*p, place);
    }
    ASSERT_EQ(page.KeptImages().size(), 1u);
    // At the printer's resolution, within the bound of pixels.
    const QImage& image = page.KeptImages()[0].image;
    EXPECT_LE(qint64(image.width()) * image.height(), Graphic::MaxPrintPixels);
    EXPECT_GT(qint64(image.width()) * image.height(), Graphic::MaxPrintPixels * 9 / 10);
    EXPECT_NEAR(double(image.width()) / image.height(), double(place.width()) / place.height(), 0.01);

    QImage screen(page96, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        QPainter p(&screen);
        picture.draw(p, place);
    }
    const auto paper = [&](const PagePicture& from) {
        QImage img(page96, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        from.DrawInto(p, QRectF(QPointF(0, 0), QSizeF(page96)));
        return img;
    };
    const QImage printed = paper(page);
    // Nothing outside the picture's place; inside, as much ink as on the screen, in the same
    // rows (a band of lines that moved would leave its rows white).
    const int inScreen = darkPixels(screen, place);
    ASSERT_GT(inScreen, 10000);
    EXPECT_EQ(darkPixels(printed, printed.rect()), darkPixels(printed, place));
    EXPECT_NEAR(darkPixels(printed, place), inScreen, inScreen / 5);
    for (int y = place.top(); y < place.bottom(); y += 60) {
        const QRect band(place.left(), y, place.width(), 30);
        EXPECT_NEAR(darkPixels(printed, band), darkPixels(screen, band), darkPixels(screen, band) / 4 + 50) << y;
    }
    // The text starts where it does on the screen: its top row and its left column.
    const auto inkCorner = [&](const QImage& img) {
        QPoint corner(place.right(), place.bottom());
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                if (qGray(img.pixel(x, y)) < 160)
                    corner = QPoint(std::min(corner.x(), x), std::min(corner.y(), y));
        return corner;
    };
    EXPECT_LE((inkCorner(printed) - inkCorner(screen)).manhattanLength(), 2)
        << inkCorner(printed).x() << "," << inkCorner(printed).y() << " against " << inkCorner(screen).x() << ","
        << inkCorner(screen).y();

    // Through a page file: the same drawing, and the same image for every page read back.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page001.wmf"));
    page.Save(file);
    page.Save(dir.filePath(QStringLiteral("page002.wmf")));
    auto first = PagePicture::Load(file);
    auto second = PagePicture::Load(dir.filePath(QStringLiteral("page002.wmf")));
    ASSERT_EQ(first->KeptImages().size(), 1u);
    ASSERT_EQ(second->KeptImages().size(), 1u);
    EXPECT_EQ(first->KeptImages()[0].image.cacheKey(), second->KeptImages()[0].image.cacheKey());
    EXPECT_EQ(paper(*first), printed);
    // Read back after the images held were let go, from the file beside the pages.
    PagePicture::ForgetKeptImages();
    auto third = PagePicture::Load(file);
    EXPECT_EQ(paper(*third), printed);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("image-*.bin")}, QDir::Files).size(), 1);
    // A page whose image went cannot print as if it had it.
    for (const QString& bin : QDir(dir.path()).entryList({QStringLiteral("image-*.bin")}, QDir::Files))
        QFile::remove(dir.filePath(bin));
    PagePicture::ForgetKeptImages();
    EXPECT_THROW(PagePicture::Load(file), Exception);

    // Kept in memory packed (an answer page), it draws alike; two pages that show the image
    // share its packed bytes and, drawn in turn, one image.
    PagePicture packedFirst = page, packedSecond = page;
    QHash<qint64, std::shared_ptr<const PagePicture::PackedImage>> packed;
    packedFirst.PackImages(packed, 1 << 20);
    packedSecond.PackImages(packed, 1 << 20);
    ASSERT_EQ(packed.size(), 1);
    const PagePicture::KeptImage& kept = packedFirst.KeptImages()[0];
    EXPECT_TRUE(kept.image.isNull());
    ASSERT_TRUE(kept.packed);
    EXPECT_EQ(kept.packed, packedSecond.KeptImages()[0].packed);
    EXPECT_EQ(paper(packedFirst), printed);
    EXPECT_EQ(paper(packedSecond), printed);
    EXPECT_EQ(PagePicture::ImageOf(kept).cacheKey(), PagePicture::ImageOf(packedSecond.KeptImages()[0]).cacheKey());
    // An image below the bound stays as it is.
    PagePicture small = page;
    packed.clear();
    small.PackImages(packed, image.sizeInBytes() + 1);
    EXPECT_FALSE(small.KeptImages()[0].image.isNull());
    EXPECT_TRUE(packed.isEmpty());
}

// Whether a print header is kept is decided once per print from the header alone: it is kept
// when it ends on the page and leaves room, below the quarter inch under it, for a line of its
// text, in a single print and an assignment alike; otherwise its box gives the real figures
// (what it takes, the page's text and what is left, or that it does not end on the page) and
// the pages print without it rather than blaming the first item.
TEST_F(PrintFixture, APrintHeaderIsKeptWhenItLeavesRoomForALine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto lines = [](int n) {
        QStringList all;
        for (int i = 1; i <= n; ++i)
            all << QStringLiteral("Header line %1").arg(i);
        return all.join(QStringLiteral("\r\n"));
    };
    // On this page (Letter, 9.25 inches of text) 55 lines of the header leave a line of the
    // item's text in its frame below them, 56 leave less.
    constexpr int Fits = 55;
    struct Row {
        const char* what;
        int lines;
        bool assignment;
        const char* reason; // none: kept
    };
    const Row rows[] = {
        {"120 lines, one problem", 120, false, "the header does not end on the page"},
        {"120 lines, an assignment", 120, true, "the header does not end on the page"},
        {"less than a line left, one problem", Fits + 1, false, "less than one line"},
        {"less than a line left, an assignment", Fits + 1, true, "less than one line"},
        // More than three quarters of the page: kept, it leaves the problems room.
        {"a line left, one problem", Fits, false, nullptr},
        {"a line left, an assignment", Fits, true, nullptr},
        {"48 lines, one problem", 48, false, nullptr},
        {"30 lines, an assignment", 30, true, nullptr},
    };
    TTDXProblem* garden = problem(problemXml(QStringLiteral("A rectangular garden is 12 m long.")));
    TTDXProblem* other = problem(problemXml(QStringLiteral("The second question of the list.")));
    static const QRegularExpression leaves(QStringLiteral(
        "it is ([0-9.]+) inches high with the space below it, and leaves ([0-9.]+) of the page's ([0-9.]+) inches of "
        "text, less than one line \\(([0-9.]+) inches\\)"));
    static const QRegularExpression page(QStringLiteral("whose text is ([0-9.]+) inches high"));
    for (const Row& row : rows) {
        boxes.clearRecords();
        printer.SetPrintHeader(lines(row.lines));
        QFile::remove(dir.filePath(QStringLiteral("out.pdf")));
        try {
            if (row.assignment) {
                printer.PrintAssignment({garden, other}, nullptr, false);
            } else {
                printer.SetProblem(garden);
                printer.Prepare();
                printer.Print();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << row.what << ": " << e.what();
        }
        const QString text = pdfText(dir.filePath(QStringLiteral("out.pdf"))).simplified();
        EXPECT_TRUE(text.contains(QStringLiteral("A rectangular garden is 12 m long."))) << row.what << ": " << text.toStdString();
        if (row.assignment) {
            EXPECT_TRUE(text.contains(QStringLiteral("The second question of the list."))) << row.what;
        }
        const bool kept = row.reason == nullptr;
        EXPECT_EQ(text.contains(QStringLiteral("Header line 1 ")), kept) << row.what;
        EXPECT_EQ(printer.HeaderHeight() > 0, kept) << row.what;
        if (kept) {
            EXPECT_TRUE(boxes.messages().empty()) << row.what;
            continue;
        }
        ASSERT_EQ(boxes.messages().size(), 1u) << row.what;
        const QString box = boxes.messages()[0].text;
        EXPECT_TRUE(box.startsWith(QStringLiteral("An error occurred processing the print header.\r\nError: "))) << row.what;
        EXPECT_TRUE(box.contains(QLatin1String(row.reason))) << row.what << ": " << box.toStdString();
        // The figures are the page's: its text is 9.25 inches high, and what the header takes
        // and what it leaves make that page.
        const double pageInches = printer.ContentHeight() / double(Dpi);
        if (const auto m = leaves.match(box); m.hasMatch()) {
            const double header = m.captured(1).toDouble(), left = m.captured(2).toDouble(),
                         pageText = m.captured(3).toDouble(), line = m.captured(4).toDouble();
            EXPECT_NEAR(pageText, pageInches, 0.051) << row.what << ": " << box.toStdString();
            EXPECT_NEAR(header + left, pageText, 0.11) << row.what << ": " << box.toStdString();
            EXPECT_GT(header, 0.75 * pageText) << row.what << ": " << box.toStdString();
            EXPECT_GT(line, 0.0) << row.what << ": " << box.toStdString();
            EXPECT_LT(left, line + 0.051) << row.what << ": " << box.toStdString();
        } else {
            const auto p = page.match(box);
            ASSERT_TRUE(p.hasMatch()) << row.what << ": " << box.toStdString();
            EXPECT_NEAR(p.captured(1).toDouble(), pageInches, 0.051) << row.what;
        }
    }
}

// An item that runs past 40 pages below a header that leaves it a line of every page stops the
// print as any item does, its message naming what the header takes of each page.
TEST_F(PrintFixture, AnItemTooLongBelowAHeaderNamesTheHeadersHeight)
{
    QStringList header;
    for (int i = 1; i <= 55; ++i)
        header << QStringLiteral("Header line %1").arg(i);
    printer.SetPrintHeader(header.join(QStringLiteral("\r\n")));
    QString body;
    for (int i = 1; i <= 100; ++i)
        body += RVXMLTextElement(QStringLiteral("Line %1 of the item.").arg(i));
    TTDXProblem* p = problem(QStringLiteral("<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document>%1"
                                            "</document></rvxml></step></window></windows><layout type=\"full\">"
                                            "<frame window=\"w\"/></layout><controller><display step=\"a\"/></controller></rir>")
                                 .arg(body)
                                 .toUtf8());
    printer.SetProblem(p);
    printer.QuestionLabel = QStringLiteral("7.");
    try {
        printer.Prepare();
        FAIL() << "the item printed on " << printer.PageCount() << " pages";
    } catch (const TTDXPrinterAbortException& e) {
        const QString message = e.message();
        EXPECT_TRUE(message.startsWith(QStringLiteral("We're sorry. This item cannot be printed. Item 7 takes more than 40 pages.")))
            << message.toStdString();
        static const QRegularExpression takes(
            QStringLiteral("The print header takes ([0-9.]+) of each page's ([0-9.]+) inches of text\\."));
        const auto m = takes.match(message);
        ASSERT_TRUE(m.hasMatch()) << message.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), printer.HeaderHeight() / double(Dpi), 0.051) << message.toStdString();
        EXPECT_NEAR(m.captured(2).toDouble(), (printer.ContentHeight() + printer.HeaderHeight()) / double(Dpi), 0.051)
            << message.toStdString();
    }
}

// Below a print header of 46 to 62 one-word lines, on A4 and on Letter, a short item prints
// every line of its text whole on one page, or the header is left out with its reason when it
// leaves less than a line of the item's own text in its frame: no line is cut across pages (read
// back from the PDF's word boxes: each word once, inside the page's text below the header).
TEST_F(PrintFixture, NoTextLineIsCutAcrossPagesBelowAPrintHeaderOfAnyHeight)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QString body;
    QStringList itemWords;
    for (int para = 1; para <= 3; ++para) {
        QStringList words;
        for (int i = 1; i <= 6; ++i)
            words << QStringLiteral("P%1word%2").arg(para).arg(i);
        itemWords << words;
        body += RVXMLTextElement(words.join(u' '));
    }
    TTDXProblem* item = problem(QStringLiteral("<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml>"
                                               "<document>%1</document></rvxml></step></window></windows><layout "
                                               "type=\"full\"><frame window=\"w\"/></layout><controller><display "
                                               "step=\"a\"/></controller></rir>")
                                    .arg(body)
                                    .toUtf8());
    static const QRegularExpression lineFigure(QStringLiteral("less than one line \\(([0-9.]+) inches\\)"));
    const std::pair<const char*, QPageSize::PageSizeId> papers[] = {{"A4", QPageSize::A4}, {"Letter", QPageSize::Letter}};
    for (const auto& [paper, size] : papers) {
        qprinter.setPageSize(QPageSize(size));
        int kept = 0, refused = 0;
        for (int lines = 46; lines <= 62; ++lines) {
            const std::string what = std::string(paper) + ", " + std::to_string(lines) + " lines";
            QStringList header;
            for (int i = 1; i <= lines; ++i)
                header << QStringLiteral("Heading%1").arg(i);
            printer.SetPrintHeader(header.join(QStringLiteral("\r\n")));
            printer.SetProblem(item);
            boxes.clearRecords();
            const QString pdf = dir.filePath(QStringLiteral("header.pdf"));
            QFile::remove(pdf);
            qprinter.setOutputFileName(pdf);
            try {
                printer.PrintWithDialog();
            } catch (const std::exception& e) {
                ADD_FAILURE() << what << ": " << e.what();
                continue;
            }
            if (printer.HeaderHeight() > 0) {
                ++kept;
                EXPECT_TRUE(boxes.messages().empty()) << what;
            } else {
                ++refused;
                ASSERT_EQ(boxes.messages().size(), 1u) << what;
                const QString box = boxes.messages()[0].text;
                // The line the header must leave is one of the item's own text in its frame:
                // 12 points and the frame's padding, more than a line of the header's 10 points.
                if (const auto m = lineFigure.match(box); m.hasMatch())
                    EXPECT_GT(m.captured(1).toDouble(), 0.2) << what << ": " << box.toStdString();
                else
                    EXPECT_TRUE(box.contains(QStringLiteral("does not end on the page"))) << what << ": " << box.toStdString();
            }
            // The page's text: below the top margin and the header, as high as the content.
            const double top = 75 + printer.HeaderHeight() * 100.0 / Dpi;
            const double bottom = top + printer.ContentHeight() * 100.0 / Dpi;
            QHash<QString, int> seen;
            const auto pages = pageWordsAt100Dpi(pdf);
            ASSERT_FALSE(pages.empty()) << what;
            for (std::size_t page = 0; page < pages.size(); ++page)
                for (const PdfWord& w : pages[page]) {
                    if (!itemWords.contains(w.text))
                        continue;
                    ++seen[w.text];
                    EXPECT_TRUE(w.box.top() >= top - 2 && w.box.bottom() <= bottom + 2)
                        << what << ": \"" << w.text.toStdString() << "\" on page " << page + 1 << " from "
                        << w.box.top() << " to " << w.box.bottom() << ", the text from " << top << " to " << bottom;
                }
            for (const QString& w : itemWords)
                EXPECT_EQ(seen.value(w), 1) << what << ": \"" << w.toStdString() << "\"";
        }
        // The table holds headers kept and headers refused.
        EXPECT_GT(kept, 0) << paper;
        EXPECT_GT(refused, 0) << paper;
    }
}

namespace {

// The pixels of page 1 of a PDF at 100 dots per inch: how many are not white, and how many are
// the blue of an active link.
struct Ink {
    int dark = 0;
    int blue = 0;
};
Ink pdfInk(const QString& pdf, const QString& stem)
{
    const QImage page = firstPageAt100Dpi(pdf, stem);
    Ink ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            if (qGray(c) < 230)
                ++ink.dark;
            if (qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 110)
                ++ink.blue;
        }
    return ink;
}

} // namespace

// A popup's link or icon prints where it stands in the text, as the screen shows it: an
// active link in its blue, an inactive one (a test hides its popups) in plain colour, an
// active icon as its picture, and an inactive icon (0 x 0 on the screen) as nothing.
TEST_F(PrintFixture, APopupsLinkOrIconPrintsWhereItStands)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const auto doc = [](const QString& popup) {
        return QStringLiteral("<rir><objects>%1</objects><windows><window name=\"w\"><step name=\"s\"><rvxml><document>"
                              "<text>Need help? </text>%2</document></rvxml></step></window><window name=\"extra\">"
                              "<step name=\"more\"><rvxml><document><text>More.</text></document></rvxml></step></window>"
                              "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller>"
                              "<display step=\"s\"/></controller></rir>")
            .arg(popup.isEmpty() ? QString()
                                 : QStringLiteral("<popupstep name=\"P1\" noprint=\"1\" %1><message><display step=\"more\"/>"
                                                  "</message></popupstep>")
                                       .arg(popup),
                 popup.isEmpty() ? QString() : QStringLiteral("<control br=\"0\">P1</control>"))
            .toUtf8();
    };
    struct Row {
        const char* what;
        const char* popup;
        bool testMode;
        bool inked; // more ink than the text alone
        int blue;   // the link's blue: 1 shown, 0 not, -1 whatever (an icon's colours)
    };
    const Row rows[] = {
        {"an active link", "ishyperlink=\"1\" hyperlinktext=\"Hint for the garden\"", false, true, 1},
        {"an inactive link", "ishyperlink=\"1\" hyperlinktext=\"Hint for the garden\" invisibletest=\"1\"", true, true, 0},
        {"an active icon", "iconindex=\"1\"", false, true, -1},
        {"an inactive icon", "iconindex=\"1\" invisibletest=\"1\"", true, false, -1},
    };
    int k = 0;
    for (const Row& row : rows) {
        Ink ink[2];
        for (int withPopup = 0; withPopup < 2; ++withPopup) {
            const QString pdf = dir.filePath(QStringLiteral("popup%1-%2.pdf").arg(k).arg(withPopup));
            qprinter.setOutputFileName(pdf);
            TTDXProblem* p = problem(doc(withPopup ? QString::fromUtf8(row.popup) : QString()));
            p->TestMode = row.testMode;
            printer.SetProblem(p);
            printer.PrintWithDialog();
            ink[withPopup] = pdfInk(pdf, dir.filePath(QStringLiteral("popup%1-%2").arg(k).arg(withPopup)));
        }
        ++k;
        EXPECT_EQ(ink[1].dark > ink[0].dark + 20, row.inked)
            << row.what << ": " << ink[1].dark << " dark pixels against " << ink[0].dark << " without the popup";
        if (row.blue >= 0) {
            EXPECT_EQ(ink[1].blue > 20, row.blue == 1) << row.what << ": " << ink[1].blue << " blue pixels";
        }
    }
}

namespace {

// Where the blue of a page's pictures reaches (the pixels of page 1 at 100 dots per inch), and
// where on that page each word of its text starts (pdftotext's boxes, at the same scale).
struct PageMarks {
    QRect blue;
    int width = 0;
    QHash<QString, QRectF> words;
};
PageMarks pageMarks(const QString& pdf, const QString& stem)
{
    PageMarks marks;
    const QImage page = firstPageAt100Dpi(pdf, stem);
    marks.width = page.width();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            if (qBlue(c) > 150 && qRed(c) < 110 && qGreen(c) < 180)
                marks.blue |= QRect(x, y, 1, 1);
        }
    marks.words = firstPageWordsAt100Dpi(pdf);
    return marks;
}

// An EMF picture of one blue rectangle, 100 x 100 reference pixels.
QString blueMetafileTag(int width, int height)
{
    EmfWriter emf;
    enum : quint32 { SELECTOBJECT = 37, CREATEBRUSHINDIRECT = 39, RECTANGLE = 43 };
    emf.rec(CREATEBRUSHINDIRECT, {1, 0, 0xE07814, 0}).rec(SELECTOBJECT, {1}).rec(RECTANGLE, {0, 0, 100, 100});
    return QStringLiteral("<image class=\"TMetafile\" width=\"%1\" height=\"%2\" img=\"%3\"/>")
        .arg(width)
        .arg(height)
        .arg(QString::fromLatin1(emf.bytes().toHex()));
}

} // namespace

// Content wider than its frame stays in it on paper: a picture (bitmap or metafile) is drawn
// at the frame's width with its proportions, in one frame and in a column beside another; a
// table given a width larger than the frame is laid out at the frame's width with every
// column, at the size of the text; a table that still cannot fit with its columns at their
// narrowest (long words, many columns) is drawn smaller as a whole, every word of it whole,
// wherever it stands (one frame, a column, a cell of another table, a header, a popup's text);
// nothing reaches the paper's right margin or the next column.
TEST_F(PrintFixture, WideContentStaysInItsFrameOnPaper)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const auto doc = [](const QString& type, const QString& first, const QString& second) {
        QString windows = QStringLiteral("<window name=\"w1\"><step name=\"s1\"><rvxml><document><text>Leftword</text>%1"
                                         "</document></rvxml></step></window>")
                              .arg(first);
        QString frames = QStringLiteral("<frame window=\"w1\"/>"), display = QStringLiteral("<display step=\"s1\"/>");
        if (!second.isEmpty()) {
            windows += QStringLiteral("<window name=\"w2\"><step name=\"s2\"><rvxml><document>%1</document></rvxml>"
                                      "</step></window>")
                           .arg(second);
            frames += QStringLiteral("<frame window=\"w2\"/>");
            display += QStringLiteral("<display step=\"s2\"/>");
        }
        return QStringLiteral("<rir><objects/><windows>%1</windows><layout type=\"%2\">%3</layout><controller>%4"
                              "</controller></rir>")
            .arg(windows, type, frames, display)
            .toUtf8();
    };
    // A table of one row, a word a cell.
    const auto table = [](const QString& attributes, const QStringList& words) {
        QString xml = QStringLiteral("<table rows=\"1\" cols=\"%1\" %2><row>").arg(words.size()).arg(attributes);
        for (const QString& w : words)
            xml += QStringLiteral("<cell>%1</cell>").arg(RVXMLTextElement(w));
        return xml + QStringLiteral("</row></table>");
    };
    const auto numbered = [](const QString& stem, int count) {
        QStringList words;
        for (int i = 1; i <= count; ++i)
            words << stem + QString::number(i);
        return words;
    };
    const QStringList alpha{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                            QStringLiteral("Delta"), QStringLiteral("Echo"), QStringLiteral("Foxtrot")};
    const QStringList long4 = numbered(QStringLiteral("TABLESPOONFULSOFSUGAR"), 4);
    const QStringList long3 = numbered(QStringLiteral("TABLESPOONFULS"), 3);
    const QStringList many = numbered(QStringLiteral("Column"), 16);
    const QString blue = QStringLiteral("color=\"$00E07814\"");
    const QString rightText = RVXMLTextElement(QStringLiteral("Rightword and more words of the second column."));
    // A figure 900 px wide, a blue band, placed in the first frame.
    const auto figureDoc = [&doc](const QString& type, const QString& second) {
        QByteArray xml = doc(type, QStringLiteral("<control>F1</control>"), second);
        xml.replace("<objects/>", "<objects><figure name=\"F1\" width=\"900\" height=\"150\"><rectangle originx=\"0\" "
                                  "originy=\"0\" width=\"900\" height=\"150\" fill=\"fSolid\" color=\"clBlue\" "
                                  "backcolor=\"clBlue\"/></figure></objects>");
        return xml;
    };
    struct Row {
        const char* what;
        QByteArray xml;
        bool picture;      // blue ink to look at
        QStringList words; // to find whole on the page
        bool smaller;      // its words drawn smaller than the text
        QString header;    // the question header
        QString logged;    // what the log says of it
        bool everyPage = false; // the header is the print header of every page
    };
    const Row rows[] = {
        {"a 900 px bitmap in one frame", doc(QStringLiteral("full"), pictureTag(900, 200, true), QString()), true, {}, false, {},
         QStringLiteral("Printing the problem: a picture of 900 x 200 px is drawn at ")},
        {"a metafile 900 wide in one frame", doc(QStringLiteral("full"), blueMetafileTag(900, 150), QString()), true, {}, false, {},
         QStringLiteral("Printing the problem: a picture of 900 x 150 px is drawn at ")},
        {"a bitmap wider than its column", doc(QStringLiteral("leftright"), pictureTag(900, 200, true), rightText), true, {}, false, {},
         QStringLiteral("Printing the problem: a picture of 900 x 200 px is drawn at ")},
        {"a metafile wider than its column", doc(QStringLiteral("leftright"), blueMetafileTag(900, 150), rightText), true, {}, false, {},
         QStringLiteral("Printing the problem: a picture of 900 x 150 px is drawn at ")},
        {"a figure 900 wide in one frame", figureDoc(QStringLiteral("full"), QString()), true, {}, false, {},
         QStringLiteral("Printing the problem: a control (\"F1\") of 900 x 150 px is drawn at ")},
        {"a figure wider than its column", figureDoc(QStringLiteral("leftright"), rightText), true, {}, false, {},
         QStringLiteral("Printing the problem: a control (\"F1\") of 900 x 150 px is drawn at ")},
        {"a table 900 wide in one frame", doc(QStringLiteral("full"), table(QStringLiteral("width=\"900\""), alpha), QString()), false, alpha, false, {},
         QStringLiteral("Printing the problem: a table 900 px wide is laid out ")},
        {"a table of long words in one frame", doc(QStringLiteral("full"), table(QString(), long4), QString()), false, long4, true, {},
         QStringLiteral("Printing the problem: a table of 4 columns is drawn at ")},
        {"a 360 px table of long words in a column",
         doc(QStringLiteral("leftright"), table(QStringLiteral("width=\"360\""), long3), rightText), false, long3, true, {},
         QStringLiteral("Printing the problem: a table of 3 columns is drawn at ")},
        {"a blue table of many columns in a column",
         doc(QStringLiteral("leftright"), table(blue, many), rightText), true, many, true, {},
         QStringLiteral("Printing the problem: a table of 16 columns is drawn at ")},
        {"a table of long words in a cell of another",
         doc(QStringLiteral("full"),
             QStringLiteral("<table rows=\"1\" cols=\"2\"><row><cell>%1</cell><cell>%2</cell></row></table>")
                 .arg(RVXMLTextElement(QStringLiteral("Outer")), table(QString(), long4)),
             QString()),
         false, long4 + QStringList{QStringLiteral("Outer")}, true, {},
         QStringLiteral("Printing the problem: a table of 2 columns is drawn at ")},
        {"a table of long words in the question header", doc(QStringLiteral("full"), QString(), QString()), false, long4, true,
         QStringLiteral("<rvxml><document>%1</document></rvxml>").arg(table(QString(), long4)),
         QStringLiteral("Printing the question header of the problem: a table of 4 columns is drawn at ")},
        {"a table of long words in the print header", doc(QStringLiteral("full"), QString(), QString()), false, long4, true,
         QStringLiteral("<rvxml><document>%1</document></rvxml>").arg(table(QString(), long4)),
         QStringLiteral("Printing the print header: a table of 4 columns is drawn at "), true},
        {"a table of long words in a popup's text below the frames",
         QStringLiteral("<rir><objects><popupstep name=\"P1\" ishyperlink=\"1\" hyperlinktext=\"Hint\"><message>"
                        "<display step=\"more\"/></message></popupstep></objects><windows><window name=\"w1\"><step "
                        "name=\"s1\"><rvxml><document><text>Leftword</text><control br=\"0\">P1</control></document>"
                        "</rvxml></step></window><window name=\"extra\"><step name=\"more\"><rvxml><document>%1</document>"
                        "</rvxml></step></window></windows><layout type=\"full\"><frame window=\"w1\"/></layout>"
                        "<controller><display step=\"s1\"/></controller></rir>")
             .arg(table(QString(), long4))
             .toUtf8(),
         false, long4, true, {}, QStringLiteral("Printing the problem: a table of 4 columns is drawn at ")},
    };
    int k = 0;
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("wide%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        TTDXProblem* p = problem(row.xml);
        p->PrintQuestionHeader = row.everyPage ? QString() : row.header;
        printer.SetPrintHeader(row.everyPage ? row.header : QString());
        printer.SetProblem(p);
        const Warnings warnings;
        printer.PrintWithDialog();
        // One line for what was made smaller, naming it.
        EXPECT_EQ(Warnings::said().filter(QStringLiteral(" is drawn at ")).size()
                      + Warnings::said().filter(QStringLiteral(" is laid out ")).size(),
                  1)
            << row.what << ": " << qPrintable(Warnings::said().join(u'\n'));
        EXPECT_EQ(Warnings::said().filter(row.logged).size(), 1) << row.what << ": " << qPrintable(Warnings::said().join(u'\n'));
        const PageMarks marks = pageMarks(pdf, dir.filePath(QStringLiteral("wide%1").arg(k)));
        const int leftMargin = 65, rightMargin = marks.width - 60; // 0.65 and 0.6 inch
        ASSERT_TRUE(marks.words.contains(QStringLiteral("Leftword"))) << row.what;
        const QRectF text = marks.words.value(QStringLiteral("Leftword"));
        // Where the frame ends: the paper's margin, or the next column.
        const double end = marks.words.contains(QStringLiteral("Rightword"))
            ? marks.words.value(QStringLiteral("Rightword")).left()
            : rightMargin;
        if (row.picture) {
            ASSERT_FALSE(marks.blue.isNull()) << row.what;
            EXPECT_LE(marks.blue.right(), rightMargin) << row.what;
            EXPECT_LT(marks.blue.right(), end) << row.what;
        }
        if (row.picture && row.words.isEmpty()) {
            // Drawn at the frame's width, not cut: as wide again as it is high, and more.
            EXPECT_GT(marks.blue.width(), 2 * marks.blue.height()) << row.what;
        }
        for (const QString& w : row.words) {
            EXPECT_TRUE(marks.words.contains(w)) << row.what << ": " << qPrintable(w) << " is not whole on the page";
            if (!marks.words.contains(w))
                continue;
            const QRectF r = marks.words.value(w);
            EXPECT_GE(r.left(), leftMargin - 1) << row.what << ": " << qPrintable(w);
            EXPECT_LE(r.right(), end) << row.what << ": " << qPrintable(w);
            // Drawn smaller only when it must be.
            EXPECT_EQ(r.height() < 0.9 * text.height(), row.smaller) << row.what << ": " << qPrintable(w);
        }
    }
}

// A large picture in the headers costs paper its printed pixels only, and the page header is one
// picture for every page: the question header's picture (here 4000 x 1000 pixels) goes to
// paper at the printer's pixels of its place, read and reduced once for the items that print
// the same header, and the print header's once for the whole print, every page showing that
// one.
TEST_F(PrintFixture, HeaderPicturesGoToPaperOnceAtThePrintersPixels)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString header =
        QStringLiteral("<rvxml><document><text>Header</text>") + pictureTag(4000, 1000, false) + QStringLiteral("</document></rvxml>");
    constexpr int Items = 4;
    std::vector<TTDXProblem*> items;
    for (int i = 0; i < Items; ++i) {
        TTDXProblem* p = problem(textProblem(60));
        p->PrintQuestionHeader = header;
        items.push_back(p);
    }
    printer.SetPrintHeader(header);
    printer.PrintAssignment(items, nullptr, false);
    ASSERT_GT(printer.HeaderHeight(), 0);
    const int pages = int(pdfText(dir.filePath(QStringLiteral("out.pdf"))).count(u'\f'));
    ASSERT_GT(pages, Items);

    QProcess list;
    list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), dir.filePath(QStringLiteral("out.pdf"))});
    ASSERT_TRUE(list.waitForFinished(60000));
    QSet<QString> objects;
    int shown = 0;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() < 12)
            continue;
        ++shown;
        // No more pixels than the content's width at the printer's resolution.
        EXPECT_LE(f[3].toInt(), printer.ContentWidth() + 1) << line.toStdString();
        objects.insert(f[10]);
    }
    EXPECT_EQ(shown, pages + Items);
    // The print header's picture and the question header's, each stored once.
    EXPECT_EQ(objects.size(), 2);
}

// The table under a printed item (what was answered) is the print's own: a document whose
// tables take every cell the document's tables may have together still prints it, and the
// print takes nothing from the document's cells.
TEST_F(PrintFixture, ThePrintsOwnTablesTakeNothingFromTheDocumentsCells)
{
    TTDXProblem* p = problem(QByteArrayLiteral(
        "<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document><table rows=\"1000\" cols=\"100\"/>"
        "<table rows=\"1000\" cols=\"100\"/><table rows=\"500\" cols=\"100\"/></document></rvxml></step></window>"
        "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display step=\"a\"/></controller>"
        "</rir>"));
    printer.SetProblem(p);
    const Warnings warnings;
    printer.Prepare();
    EXPECT_TRUE(Warnings::said().filter(QStringLiteral("A table (")).isEmpty()) << Warnings::said().join(u'\n').toStdString();
    EXPECT_EQ(p->Pictures().usedCells(), TTDXProblem::MaxDocumentCells);
    EXPECT_GE(printer.PageCount(), 1);
}

namespace {

// A problem of one step whose text is `text`, with `objects`.
QByteArray oneStepProblem(const QByteArray& objects, const QByteArray& text)
{
    return "<rir><objects>" + objects + "</objects><windows><window name=\"w\"><step name=\"a\"><rvxml><document>" + text
        + "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/></layout>"
          "<controller><display step=\"a\"/></controller></rir>";
}

// The distinct images of a PDF (pdfimages lists each placement with the object it draws).
QSet<QString> pdfImageObjects(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(60000);
    QSet<QString> objects;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() > 11 && f[2] == u"image")
            objects << f[10] + u' ' + f[11];
    }
    return objects;
}

} // namespace

// A print whose pictures or controls would cost far more than its bytes is refused with the
// reason, its item named, before that cost is spent and before any file is written: one picture
// at 200 sizes and eight full-size copies of it drawn transparent, each with a key of its own,
// take more pixels than an item may; 5,001 placements of an answer field make more controls;
// and a frame of 3,000 lines takes more than 40 pages, which is known before any page is drawn.
// What the print took stays within what an item may take, and its pages are let go.
TEST_F(PrintFixture, ACostlyPrintIsRefusedWithItsReasonBeforeItsCostIsSpent)
{
    const QByteArray hex = rirtest::runLengthBmp(4000, 4000).toHex();
    QByteArray sizes, keys;
    for (int i = 0; i < 200; ++i)
        sizes += "<image class=\"TBitmap\" width=\"" + QByteArray::number(10 + i) + "\" height=\""
            + QByteArray::number(10 + i) + "\" img=\"" + hex + "\"/>";
    for (int k = 0; k < 8; ++k)
        keys += "<image class=\"TBitmap\" transparent=\"1\" transparentmode=\"fixed\" transparentcolor=\"$"
            + QByteArray::number((quint32(k) << 16) | (quint32(k) << 8) | quint32(255 - k), 16).rightJustified(8, '0').toUpper()
            + "\" img=\"" + hex + "\"/>";
    struct Row {
        const char* what;
        QByteArray xml;
        const char* reason;
    };
    const Row rows[] = {
        {"one picture at 200 sizes", oneStepProblem({}, sizes), "makes more than 16,000,000 pixels of pictures for paper"},
        {"eight copies drawn transparent", oneStepProblem({}, keys), "makes more than 16,000,000 pixels of pictures for paper"},
        {"5,001 placements of a field",
         oneStepProblem("<field name=\"f\" rule=\"numeric\"/>", QByteArray("<control br=\"0\">f</control>").repeated(5001)),
         "makes more than 5,000 controls for paper"},
        // An answer field on its first page is not pictured: no page is drawn.
        {"a frame of 3,000 lines", oneStepProblem("<field name=\"f\"/>",
                                                   "<control>f</control>" + QByteArray("<text>Line of the item.</text>").repeated(3000)),
         "takes more than 40 pages"},
    };
    int k = 0;
    for (const Row& row : rows) {
        const QString pdf = dir.filePath(QStringLiteral("costly%1.pdf").arg(++k));
        qprinter.setOutputFileName(pdf);
        printer.SetProblem(problem(row.xml));
        printer.QuestionLabel = QStringLiteral("3.");
        try {
            printer.PrintWithDialog();
            ADD_FAILURE() << row.what << ": printed on " << printer.PageCount() << " pages";
        } catch (const TTDXPrinterAbortException& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("We're sorry. This item cannot be printed. Item 3 ")
                                               + QString::fromLatin1(row.reason)))
                << row.what << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf)) << row.what;
        EXPECT_LE(printer.LastCost().Pixels, PrintPictures::ItemPixels) << row.what;
        EXPECT_LE(printer.LastCost().Controls, PrintPictures::ItemControls) << row.what;
        // What the refused print made is let go.
        EXPECT_EQ(printer.PageCount(), 0) << row.what;
    }
    // The pages were not drawn for the frame too long.
    EXPECT_EQ(printer.LastCost().Pixels, 0);
}

// A print of many items, each within what an item may take, is bounded as a whole: a list of
// items whose pictures each make about 15,000,000 pixels, of items that each make 4,000
// controls, or of items of 33 pages each, is refused at the item that would take the print
// past its limit, with the reason, before that item's cost is spent; the bundled assignment
// with its answer sheet and key prints whole on every paper, far within the print's limits.
TEST_F(PrintFixture, AListOfManyCostlyItemsIsRefusedAsAWhole)
{
    qprinter.setResolution(600);
    // The bundled assignment, its items in its order.
    QFile list(QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    QStringList files;
    static const QRegularExpression alias(QStringLiteral("idalias=\"([^\"]+)\""));
    for (auto it = alias.globalMatch(QString::fromUtf8(list.readAll())); it.hasNext();)
        files << it.next().captured(1);
    ASSERT_EQ(files.size(), 12);
    const std::pair<QPageSize::PageSizeId, const char*> papers[] = {
        {QPageSize::A4, "A4"}, {QPageSize::Letter, "Letter"}, {QPageSize::A5, "A5"}, {QPageSize::A6, "A6"}};
    for (const auto& [paper, name] : papers) {
        SCOPED_TRACE(name);
        std::vector<TTDXProblem*> items;
        for (const QString& file : std::as_const(files)) {
            QFile f(QStringLiteral(RIR_SOURCE_DIR "/examples/") + file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            items.push_back(problem(f.readAll()));
        }
        qprinter.setPageSize(QPageSize(paper));
        const QString pdf = dir.filePath(QStringLiteral("assignment-%1.pdf").arg(QString::fromLatin1(name)));
        qprinter.setOutputFileName(pdf);
        printer.AnswerSheet = true;
        printer.QuestionAnswers = true;
        printer.PrintAssignment(items, nullptr, false);
        ASSERT_TRUE(QFile::exists(pdf));
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("12."))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Answers"))) << text.toStdString();
        EXPECT_LT(printer.LastCost().Pixels, PrintPictures::PrintPixels / 10);
        EXPECT_LT(printer.LastCost().Controls, PrintPictures::PrintControls / 10);
    }
    printer.AnswerSheet = false;
    printer.QuestionAnswers = false;
    qprinter.setPageSize(QPageSize(QPageSize::Letter));

    // Figures of 2000 x 2000 and 2000 x 1500 an item, drawn smaller to fit the frame, pictured
    // at the pixels of their own pictures (an essay's text goes to paper as text and costs none).
    QByteArray objects, text;
    for (int i = 0; i < 2; ++i) {
        const QByteArray height = QByteArray::number(2000 - 500 * i);
        objects += "<figure name=\"g" + QByteArray::number(i) + "\" width=\"2000\" height=\"" + height +
                   "\"><line originx=\"0\" originy=\"0\" width=\"2000\" height=\"" + height + "\"/></figure>";
        text += "<control>g" + QByteArray::number(i) + "</control>";
    }
    const QByteArray essays = oneStepProblem(objects, text);
    const QByteArray fields =
        oneStepProblem("<field name=\"f\" rule=\"numeric\"/>", QByteArray("<control br=\"0\">f</control>").repeated(4000));
    // About 33 pages of text.
    const QByteArray pages = oneStepProblem({}, QByteArray("<text>A line of the item, a sentence of a few words.</text>").repeated(1500));
    struct Row {
        const char* what;
        QByteArray xml;
        int items;
        const char* reason;
    };
    const Row rows[] = {
        {"items of many pixels", essays, 50,
         "takes the print as a whole past its limit of 256,000,000 pixels of pictures for paper: after "},
        // The print has no controls left as the sixth item begins: it is not loaded.
        {"items of many controls", fields, 50,
         "takes the print as a whole past its limit of 20,000 controls for paper: the items before it took all of "
         "them."},
        // The 152nd item of 33 pages finds 17 left.
        {"items of many pages", pages, 200, "takes the print as a whole past its limit of 5,000 pages: the items before it "
                                            "took 4,983 of them and this item the 17 left, and it would take more."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without the items' sources the print learns the limit as it reaches it; with them (one
        // problem named again and again) it foretells the same item from the first two printed,
        // and refuses before a third is loaded.
        int refusedWithout = 0;
        for (const bool foretold : {false, true}) {
            SCOPED_TRACE(foretold ? "sources known" : "sources not known");
            // Each item is loaded as the print comes to it: those past the refusal never are.
            std::vector<std::unique_ptr<TTDXProblem>> alive(size_t(row.items));
            int loads = 0;
            TTDXPrinter::ItemSource list;
            list.Count = row.items;
            list.Load = [&](int index) {
                ++loads;
                alive[size_t(index)] = std::make_unique<TTDXProblem>();
                alive[size_t(index)]->LoadFromBytes(row.xml);
                return alive[size_t(index)].get();
            };
            list.Release = [&](int index) { alive[size_t(index)].reset(); };
            if (foretold)
                list.Source = [](int) { return QStringLiteral("one.xml"); };
            const QString pdf = dir.filePath(QString::fromLatin1(row.what) + QStringLiteral(".pdf"));
            qprinter.setOutputFileName(pdf);
            try {
                printer.PrintAssignment(list, nullptr, false);
                ADD_FAILURE() << "printed, taking " << printer.LastCost().Pixels << " pixels and "
                              << printer.LastCost().Controls << " controls";
            } catch (const TTDXPrinterAbortException& e) {
                static const QRegularExpression item(
                    QStringLiteral("^We're sorry\\. This item cannot be printed\\. Item (\\d+) "));
                const QRegularExpressionMatch m = item.match(e.message());
                ASSERT_TRUE(m.hasMatch()) << e.message().toStdString();
                const int refusedAt = m.captured(1).toInt();
                const QString why = e.message().mid(m.capturedLength());
                if (!foretold) {
                    EXPECT_TRUE(why.startsWith(QString::fromLatin1(row.reason))) << e.message().toStdString();
                    // Refused at the item that would pass the limit, not later, and nothing loaded
                    // after it.
                    EXPECT_LT(refusedAt, row.items);
                    EXPECT_LE(loads, refusedAt);
                    refusedWithout = refusedAt;
                } else {
                    // The words agree: what the items before it take fits, and with its own it
                    // passes the limit.
                    static const QRegularExpression figures(QStringLiteral(
                        "^would take the print as a whole past its limit of ([\\d,]+) [a-z ]+: the items before it "
                        "would take ([\\d,]+) of them and it ([\\d,]+) more"));
                    const QRegularExpressionMatch f = figures.match(why);
                    ASSERT_TRUE(f.hasMatch()) << e.message().toStdString();
                    const auto number = [&f](int i) { return f.captured(i).remove(u',').toLongLong(); };
                    EXPECT_LE(number(2), number(1));
                    EXPECT_GT(number(2) + number(3), number(1));
                    EXPECT_EQ(refusedAt, refusedWithout);
                    EXPECT_EQ(loads, 2);
                }
            }
            EXPECT_TRUE(std::none_of(alive.begin(), alive.end(), [](const auto& p) { return bool(p); }));
            EXPECT_FALSE(QFile::exists(pdf));
            EXPECT_LE(printer.LastCost().Pixels, PrintPictures::PrintPixels);
            EXPECT_LE(printer.LastCost().Controls, PrintPictures::PrintControls);
            EXPECT_LE(printer.LastCost().Pages, PrintPictures::PrintPages);
        }
    }
}

// A worksheet whose question pages alone stay within the print's 5,000 pages but whose answer
// pages take it past them is refused as the third item begins, foretold from the first two:
// items that share an answer page count their share of it. Nothing is printed.
TEST_F(PrintFixture, AWorksheetPastItsPagesWithItsAnswersIsRefusedBeforeItPrints)
{
    // Each item a little longer than a page, with an answer on the sheet.
    const QByteArray xml = oneStepProblem(
        "<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>",
        QByteArray("<text>A line of the item, a sentence of a few words.</text>").repeated(55) +
            "<text>How many? </text><control br=\"0\">f</control>");
    std::vector<std::unique_ptr<TTDXProblem>> alive;
    int loads = 0;
    TTDXPrinter::ItemSource list;
    list.Load = [&](int index) {
        ++loads;
        alive[size_t(index)] = std::make_unique<TTDXProblem>();
        alive[size_t(index)]->LoadFromBytes(xml);
        return alive[size_t(index)].get();
    };
    list.Release = [&](int index) { alive[size_t(index)].reset(); };
    list.Source = [](int) { return QStringLiteral("one.xml"); };
    printer.AnswerSheet = true;
    // Four items tell the question pages an item takes.
    list.Count = 4;
    alive.resize(4);
    printer.PrintAssignment(list, nullptr, false);
    const qint64 questionPages = printer.LastCost().Pages - printer.AnswerPageCount();
    ASSERT_EQ(questionPages % 4, 0);
    const int itemPages = int(questionPages / 4);
    ASSERT_GE(itemPages, 2);
    // As many items as the question pages leave room for, with their answers past it.
    list.Count = int(PrintPictures::PrintPages - 40) / itemPages;
    alive.clear();
    alive.resize(size_t(list.Count));
    loads = 0;
    const QString pdf = dir.filePath(QStringLiteral("worksheet.pdf"));
    qprinter.setOutputFileName(pdf);
    try {
        printer.PrintAssignment(list, nullptr, false);
        ADD_FAILURE() << "printed " << printer.PageCount() << " and " << printer.AnswerPageCount() << " pages";
    } catch (const TTDXPrinterAbortException& e) {
        static const QRegularExpression refusal(
            QStringLiteral("^We're sorry\\. This item cannot be printed\\. Item \\d+ would take the print as a whole "
                           "past its limit of 5,000 pages: the items before it would take "));
        EXPECT_TRUE(refusal.match(e.message()).hasMatch()) << e.message().toStdString();
    }
    printer.AnswerSheet = false;
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(std::none_of(alive.begin(), alive.end(), [](const auto& p) { return bool(p); }));
}

// Items whose question headers differ in their words but show the same picture (a server's
// header naming each item) decode that picture and make it for paper once for the print: the
// PDF holds it once, and the print's pixels are one picture's reduction, not one an item.
TEST_F(PrintFixture, AHeaderPictureTheItemsShareIsMadeForPaperOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString picture = pictureTag(4000, 1000, false);
    std::vector<TTDXProblem*> items;
    for (int i = 1; i <= 6; ++i) {
        TTDXProblem* p = problem(textProblem(5));
        p->PrintQuestionHeader =
            QStringLiteral("<rvxml><document><text>Question %1</text>").arg(i) + picture + QStringLiteral("</document></rvxml>");
        items.push_back(p);
    }
    const QString pdf = dir.filePath(QStringLiteral("headers.pdf"));
    qprinter.setOutputFileName(pdf);
    printer.PrintAssignment(items, nullptr, false);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfImageObjects(pdf).size(), 1);
    EXPECT_LT(printer.LastCost().Pixels, 4000 * 1000);
}

// A list naming one picture problem 40 and 80 times prints with its key one item at a time:
// each item is loaded as the print comes to it and let go once its pages and answers are
// drawn, so the print holds one item's problem and decoded picture whatever its length; the
// picture the items share is decoded and made for paper once for the print.
TEST_F(PrintFixture, AListOfOnePictureProblemHoldsOneItemAtATime)
{
    const QByteArray xml = oneStepProblem(
        "<field name=\"f\" rule=\"numeric\"><solution><expr>2</expr></solution></field>",
        "<text>The grid:</text><image class=\"TBitmap\" width=\"100\" height=\"100\" img=\""
            + rirtest::runLengthBmp(1000, 1000).toHex() + "\"/><text>How many? </text><control br=\"0\">f</control>");
    struct PictureItems : TTDXPrintItems {
        QByteArray xml;
        int count = 0;
        std::map<int, std::unique_ptr<TTDXProblem>> alive;
        std::size_t mostAlive = 0;
        qint64 mostPixels = 0;
        int Count() const override { return count; }
        TTDXProblem* Load(int index) override
        {
            auto& p = alive[index] = std::make_unique<TTDXProblem>();
            p->LoadFromBytes(xml);
            note();
            return p.get();
        }
        void Release(int index) override
        {
            note();
            alive.erase(index);
        }
        // The items alive and the pixels their pictures hold, at their most.
        void note()
        {
            mostAlive = std::max(mostAlive, alive.size());
            qint64 pixels = 0;
            for (const auto& [i, p] : alive)
                pixels += p->Pictures().usedPixels();
            mostPixels = std::max(mostPixels, pixels);
        }
    };
    printer.AnswerSheet = true;
    printer.QuestionAnswers = true;
    for (int count : {40, 80}) {
        SCOPED_TRACE(count);
        PictureItems items;
        items.xml = xml;
        items.count = count;
        const QString pdf = dir.filePath(QStringLiteral("pictures%1.pdf").arg(count));
        qprinter.setOutputFileName(pdf);
        ASSERT_EQ(PrintAssignmentItems(printer, items, false), QString());
        EXPECT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(printer.RenderedPlacements().size(), size_t(count));
        EXPECT_TRUE(items.alive.empty());
        EXPECT_EQ(items.mostAlive, 1u);
        EXPECT_GE(items.mostPixels, 1000 * 1000);
        EXPECT_LT(items.mostPixels, 2 * 1000 * 1000);
        // The items show one picture: the print decodes it once and reduces it for paper once
        // (to 400 x 400 through a halving), not once an item.
        EXPECT_LT(printer.LastCost().Pixels, 1000 * 1000);
    }
}

// Placements of one answer field that look alike are pictured once: 300 placements of an
// empty field and one of another print as two images, which the PDF holds once each.
TEST_F(PrintFixture, PlacementsOfOneFieldThatLookAlikeArePicturedOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const QString pdf = dir.filePath(QStringLiteral("fields.pdf"));
    qprinter.setOutputFileName(pdf);
    printer.SetProblem(problem(oneStepProblem("<field name=\"f\" rule=\"numeric\"/><field name=\"g\" rule=\"numeric\"/>",
                                              QByteArray("<control br=\"0\">f</control>").repeated(300)
                                                  + "<control br=\"0\">g</control>")));
    printer.PrintWithDialog();
    EXPECT_EQ(pdfImageObjects(pdf).size(), 2);
    EXPECT_LT(printer.LastCost().Pixels, 2 * 100 * 100);
}
