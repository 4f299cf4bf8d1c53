// A socratic problem on paper: the bundled example (a jacket 25% off) printed fresh, after each
// kind of hint and replayed from review data shows its values, its answer boxes with what the
// student answered, and, in an assignment print with the answers, its key.
#include "HostTestSupport.h"
#include "PlayerRun.h"

#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "host/HintChoice.h"
#include "objects/RIRInputField.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"

#include <QFile>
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
    // The problem printed alone (PrintProblem), as text.
    QString printAlone()
    {
        const QString pdf = dir.filePath(QStringLiteral("alone.pdf"));
        qprinter.setOutputFileName(pdf);
        EXPECT_TRUE(panel.PrintProblem(QString()));
        return pdfText(pdf).simplified();
    }
    // The problem printed as an assignment with its answers and an answer sheet, as text.
    QString printWithKey()
    {
        const QString pdf = dir.filePath(QStringLiteral("key.pdf"));
        qprinter.setOutputFileName(pdf);
        TTDXPrinter* printer = panel.Printer();
        printer->AnswerSheet = true;
        printer->QuestionAnswers = true;
        printer->PrintAssignment({&p()}, nullptr, false);
        printer->AnswerSheet = false;
        printer->QuestionAnswers = false;
        return pdfText(pdf).simplified();
    }
};

} // namespace

TEST(SocraticPrint, ValuesBoxesAnswersAndKeyPrintFreshAfterEachHintAndReplayed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    struct Row {
        const char* what;
        std::function<void(Student&)> work;
        bool replay;       // printed from a second panel that loaded the first's review data
        QStringList boxes; // the answer boxes on paper, in order (also the key's)
        QStringList texts; // more text on paper; %p price, %k discount, %s sale price
    };
    const QString sale = QStringLiteral("saleprice"), discount = QStringLiteral("discount");
    const Row rows[] = {
        {"fresh", [](Student&) {}, false, {sale}, {}},
        {"a linked hint",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("What is 25%?"));
         },
         false, {sale}, {QStringLiteral("What is 25%?")}},
        {"a hint that leads to a step",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Step by step"));
         },
         false, {sale, discount}, {QStringLiteral("First the discount. 25% of $%p is")}},
        {"the solution",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Show me the whole solution"));
         },
         false, {sale}, {QStringLiteral("The jacket costs $%p - $%k = $%s this week.")}},
        {"replayed after a hint that leads to a step and a wrong answer there",
         [](Student& s) {
             s.check("saleprice", QStringLiteral("1"));
             s.choose(QStringLiteral("Step by step"));
             s.check("discount", QStringLiteral("3"));
         },
         true, {sale, discount}, {QStringLiteral("First the discount. 25% of $%p is")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Student first;
        row.work(first);
        std::unique_ptr<Student> second;
        if (row.replay)
            second = std::make_unique<Student>(first.review());
        Student& s = second ? *second : first;
        const int price = s.value("price"), k = s.value("k"), salePrice = s.value("sale");
        ASSERT_EQ(price, 4 * k);
        const auto filled = [&](QString text) {
            return text.replace(QStringLiteral("%p"), QString::number(price))
                .replace(QStringLiteral("%k"), QString::number(k))
                .replace(QStringLiteral("%s"), QString::number(salePrice));
        };
        LogCapture log;
        const QString alone = s.printAlone();
        EXPECT_TRUE(alone.contains(filled(QStringLiteral("A jacket costs $%p. This week")))) << alone.toStdString();
        for (const QString& text : row.texts)
            EXPECT_TRUE(alone.contains(filled(text))) << filled(text).toStdString() << " in " << alone.toStdString();
        EXPECT_EQ(s.panel.Printer()->AnswerObjectNames(), row.boxes);

        const QString withKey = s.printWithKey();
        EXPECT_TRUE(withKey.contains(filled(QStringLiteral("A jacket costs $%p. This week")))) << withKey.toStdString();
        EXPECT_TRUE(withKey.contains(QStringLiteral("Answers:")) || withKey.contains(QStringLiteral("Answer:")))
            << withKey.toStdString();
        EXPECT_EQ(s.panel.Printer()->AnswerObjectNames(), row.boxes);
        EXPECT_GE(s.panel.Printer()->AnswerPageCount(), 1);
        // Every control on paper shows what the screen shows: none came out blank.
        EXPECT_TRUE(log.captured.filter(QStringLiteral("came out blank")).isEmpty())
            << log.captured.join(u'\n').toStdString();
    }
}
