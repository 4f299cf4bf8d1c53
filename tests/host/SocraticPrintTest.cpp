// A socratic problem on paper: the bundled example (a jacket 25% off) printed fresh, after each
// kind of hint and replayed from review data shows its values, its answer boxes with what the
// student answered, and, in an assignment print with the answers, its key; at the end, each box
// of a question the student was led back to prints as the screen shows it.
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "host/HintChoice.h"
#include "objects/RIRInputField.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVReportHelper.h"
#include "problem/RIRLayoutManager.h"
#include "problem/TDXFramePanel.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rir;
using namespace rirtest;

namespace {

QByteArray example()
{
    QFile file(QStringLiteral(RIR_SOURCE_DIR "/examples/socratic-sale.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// How many pictures each page of a PDF draws (poppler's pdfimages), from page 1; the
// controls of a problem (values, answer boxes, the key) print as pictures.
std::vector<int> picturesPerPage(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(60000);
    std::vector<int> pages;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() < 3 || f[2] != u"image")
            continue;
        const int page = f[0].toInt();
        if (page >= 1) {
            if (int(pages.size()) < page)
                pages.resize(size_t(page), 0);
            ++pages[size_t(page - 1)];
        }
    }
    return pages;
}

struct Student {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    QTemporaryDir dir;
    TTDXProblemPanel panel;
    QPrinter qprinter{QPrinter::HighResolution};

    explicit Student(const QString& review = QString())
    {
        panel.resize(882, 600);
        panel.show();
        if (!review.isEmpty())
            panel.OnFetchReviewCallback = [this, review](int, QString& file) {
                file = writeFile(dir, QStringLiteral("review.xml"), review.toUtf8());
            };
        // A homework item: its review data keep the hints chosen.
        panel.OpenFile(writeFile(dir, QStringLiteral("sale.xml"), example()), false, true);
        qprinter.setOutputFormat(QPrinter::PdfFormat);
        qprinter.setResolution(300);
        qprinter.setPageSize(QPageSize(QPageSize::Letter));
        qprinter.setFullPage(true);
        panel.Printer()->SetPrinter(&qprinter);
        panel.Printer()->OnPrintDialog = [](QPrinter&) { return true; };
    }
    TTDXProblem& p() { return *panel.Problem(); }
    int value(const char* name)
    {
        return static_cast<TTDXVariable*>(p().FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    }
    void check(const char* field, const QString& text)
    {
        auto* f = qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(field)));
        ASSERT_TRUE(f && f->Editor());
        f->Editor()->SetText(text);
        panel.CheckAnswer();
        p().ClosePopup();
    }
    void choose(const QString& caption)
    {
        for (QPushButton* b : panel.HintStrip()->Buttons())
            if (b->text() == caption && b->isVisible()) {
                boxes.answerDialog(ui::ResultOk);
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no hint " << caption.toStdString();
    }
    QString review()
    {
        QString text;
        p().GetReviewDataText(text);
        return text;
    }
    // The problem printed alone (PrintProblem) to the file.
    void printAlone(const QString& pdf)
    {
        qprinter.setOutputFileName(pdf);
        EXPECT_TRUE(panel.PrintProblem(QString()));
    }
    // The problem printed as an assignment with its answers and an answer sheet.
    void printWithKey(const QString& pdf)
    {
        qprinter.setOutputFileName(pdf);
        TTDXPrinter* printer = panel.Printer();
        printer->AnswerSheet = true;
        printer->QuestionAnswers = true;
        printer->PrintAssignment({&p()}, nullptr, false);
        printer->AnswerSheet = false;
        printer->QuestionAnswers = false;
    }
};

} // namespace

TEST(SocraticPrint, ValuesBoxesAnswersAndKeyPrintFreshAfterEachHintAndReplayed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdftotext and pdfimages (poppler-utils) are not installed";
    struct Row {
        const char* what;
        std::function<void(Student&)> work;
        bool replay;       // printed from a second panel that loaded the first's review data
        QStringList boxes; // the answer boxes on paper, in order (also the key's)
        int controls;      // the values and boxes on paper, each a picture
        QStringList texts; // text on paper besides the question
    };
    const QString sale = QStringLiteral("saleprice"), discount = QStringLiteral("discount");
    const Row rows[] = {
        // The price and the box.
        {"fresh", [](Student&) {}, false, {sale}, 2, {}},
        {"a linked hint",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("What is 25%?"));
         },
         false, {sale}, 2, {QStringLiteral("What is 25%?(10 points)")}},
        // And the price again in the discount's step, with its box.
        {"a hint that leads to a step",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Step by step"));
         },
         false, {sale, discount}, 4, {QStringLiteral("Step by step(20 points)"), QStringLiteral("First the discount. 25% of $")}},
        // And the solution's six numbers.
        {"the solution",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Show me the whole solution"));
         },
         false, {sale}, 8, {QStringLiteral("The discount is 25% of $"), QStringLiteral("this week.")}},
        {"replayed after a hint that leads to a step and a wrong answer there",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Step by step"));
             s.check("discount", QStringLiteral("3"));
         },
         true, {sale, discount}, 4, {QStringLiteral("First the discount. 25% of $")}},
    };
    const QString out = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("socratic-print"));
    QDir().mkpath(out);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ++n;
        Student first;
        row.work(first);
        std::unique_ptr<Student> second;
        if (row.replay)
            second = std::make_unique<Student>(first.review());
        Student& s = second ? *second : first;
        LogCapture log;
        const QString alone = QDir(out).filePath(QStringLiteral("row%1-alone.pdf").arg(n));
        s.printAlone(alone);
        const QString text = pdfText(alone).simplified();
        for (const QString& words : QStringList{QStringLiteral("A jacket costs $")} + row.texts)
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
        EXPECT_EQ(s.panel.Printer()->AnswerObjectNames(), row.boxes);
        const std::vector<int> pictures = picturesPerPage(alone);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0], row.controls);

        // With the key: its answer page pictures the answer of every box printed.
        const QString keyed = QDir(out).filePath(QStringLiteral("row%1-key.pdf").arg(n));
        s.printWithKey(keyed);
        EXPECT_EQ(s.panel.Printer()->AnswerObjectNames(), row.boxes);
        const int answerPages = s.panel.Printer()->AnswerPageCount();
        ASSERT_EQ(answerPages, 1);
        const std::vector<int> keyPictures = picturesPerPage(keyed);
        ASSERT_GE(keyPictures.size(), 2u);
        EXPECT_EQ(keyPictures.back(), int(row.boxes.size()));
        const QString keyText = pdfText(keyed).simplified();
        EXPECT_TRUE(keyText.contains(row.boxes.size() > 1 ? QStringLiteral("Answers:") : QStringLiteral("Answer:")))
            << keyText.toStdString();
        // Every control on paper shows what the screen shows: none came out blank.
        EXPECT_TRUE(log.captured.filter(QStringLiteral("came out blank")).isEmpty())
            << log.captured.join(u'\n').toStdString();
    }
}

namespace {

// The pictures of page `page` of a PDF, as poppler's pdfimages writes them out.
std::vector<QImage> pagePictures(const QString& pdf, int page, const QString& dir)
{
    const QString stem = QDir(dir).filePath(QStringLiteral("picture"));
    for (const QString& old : QDir(dir).entryList({QStringLiteral("picture-*")}))
        QFile::remove(QDir(dir).filePath(old));
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, stem});
    p.waitForFinished(60000);
    std::vector<QImage> pictures;
    for (const QString& png : QDir(dir).entryList({QStringLiteral("picture-*.png")}, QDir::Files, QDir::Name))
        pictures.push_back(QImage(QDir(dir).filePath(png)).convertToFormat(QImage::Format_RGB32));
    return pictures;
}

// The answer boxes of the problem's frame, top to bottom.
QList<TTDXEqEditorField*> boxesShown(TTDXProblem& p)
{
    TCustomRichView* view = p.LayoutManager()->GetFrame(0)->Panel()->View();
    QList<TTDXEqEditorField*> boxes = view->findChildren<TTDXEqEditorField*>();
    std::sort(boxes.begin(), boxes.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return boxes;
}

} // namespace

// At the end of the exercise the screen shows each box of the question the student was led
// back to with what was checked in it and its mark; the print shows the same boxes, printed
// alone, with the key and replayed from the review data (which know the hints chosen, not
// what was typed in a box left behind: that box keeps its mark and shows no answer).
TEST(SocraticPrint, AtTheEndEachBoxPrintsWhatTheScreenShowsInIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    Student first;
    const QString k = QString::number(first.value("k")), sale = QString::number(3 * first.value("k"));
    first.check("saleprice", QStringLiteral("1"));
    first.choose(QStringLiteral("Step by step"));
    first.check("discount", k);
    first.check("saleprice", sale);
    ASSERT_EQ(first.p().State(), psComplete);
    Student replayed(first.review());
    ASSERT_EQ(replayed.p().State(), psComplete);
    QTemporaryDir pictures;
    struct Row {
        const char* what;
        Student& s;
        bool withKey;
        QStringList boxes; // on the screen, top to bottom
    };
    const Row rows[] = {
        {"printed alone", first, false, {QStringLiteral("1, wrong"), k + QStringLiteral(", right"), sale + QStringLiteral(", right")}},
        {"with the key", first, true, {QStringLiteral("1, wrong"), k + QStringLiteral(", right"), sale + QStringLiteral(", right")}},
        {"replayed", replayed, false, {QStringLiteral(", wrong"), k + QStringLiteral(", right"), sale + QStringLiteral(", right")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QCoreApplication::processEvents();
        const QList<TTDXEqEditorField*> boxes = boxesShown(row.s.p());
        QStringList seen;
        for (const TTDXEqEditorField* box : boxes)
            seen << box->Text() + (box->ShowsWrongMark() ? QStringLiteral(", wrong") : QStringLiteral(", right"));
        EXPECT_EQ(seen, row.boxes);
        const QString pdf = QDir(pictures.path()).filePath(QStringLiteral("print.pdf"));
        if (row.withKey)
            row.s.printWithKey(pdf);
        else
            row.s.printAlone(pdf);
        // Each box on paper is the box of the screen pictured at the printer's pixels.
        const std::vector<QImage> printed = pagePictures(pdf, 1, pictures.path());
        for (int i = 0; i < boxes.size(); ++i) {
            const QImage shown =
                TRVReportHelper::controlPicture(*boxes[i], 300.0 / 96).convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(std::find(printed.begin(), printed.end(), shown) != printed.end())
                << "box " << i + 1 << " (" << seen.value(i).toStdString() << ") is not on paper as on the screen";
        }
        // And the screen is as it was.
        QStringList after;
        for (const TTDXEqEditorField* box : boxesShown(row.s.p()))
            after << box->Text() + (box->ShowsWrongMark() ? QStringLiteral(", wrong") : QStringLiteral(", right"));
        EXPECT_EQ(after, seen);
    }
}
