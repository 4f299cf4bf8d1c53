// The accounting grid: shape and sizes from the table, editing amounts and picks in place,
// the current cell kept on answer cells, painting, hints and the exported text; and the
// journal example of examples/ answered partly right through the whole problem.
#include <gtest/gtest.h>

#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "platform/ui/HintPause.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/CheckingTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace rir;

namespace {

// A reader of comma-separated text by RFC 4180, to read the export back.
std::vector<QStringList> readCsv(const QString& text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
        any = true;
    }
    if (any && (!field.isEmpty() || !row.isEmpty()))
        rows.push_back(row << field);
    return rows;
}

class AccountingGrid : public rirtest::CheckingFixture {
protected:
    void SetUp() override { loadSteps(QStringLiteral("<step name=\"s1\"><rvxml><document><text>one</text></document></rvxml></step>")); }
    TTDXAccountingGrid* show(const QString& xml, const QString& prop = QString())
    {
        table = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
        table->SetProblem(&problem);
        table->SetName(QStringLiteral("t") + QString::number(++count));
        xml::XmlParser parser;
        table->ReadXML(*parser.parse(xml.toUtf8())->documentElement());
        grid.reset(static_cast<TTDXAccountingGrid*>(table->CreateControl(nullptr, {}, prop)));
        int shift = 0;
        table->InitControl(nullptr, grid.get(), shift);
        grid->show();
        return grid.get();
    }
    TTDXAccountingTable* table = nullptr;
    int count = 0;
    std::unique_ptr<TTDXAccountingGrid> grid;
};

const char* const Ledger =
    "<acctable format=\"(#,###)\" allownegparen=\"1\" allowdollar=\"1\">"
    "<lists><list name=\"acc\"><item text=\"Cash\"/><item text=\"Sales\"/></list>"
    "<list name=\"blank\"><item text=\" \"/><item text=\"Cash\"/></list></lists>"
    "<columns><col widthm=\"10\"/><col widthm=\"6\"/><col widthm=\"6\"/></columns><rows>"
    "<row><cell text=\"Cash, net\" bold=\"1\"/><cell text=\"Debit\" align=\"Right\"/><cell text=\"Say &quot;hi&quot;-1\"/></row>"
    "<row><cell type=\"inputlist\" list=\"acc\" listitem=\"1\"/><cell type=\"inputfield\" text=\"500\" align=\"Right\"/>"
    "<cell type=\"inputfield\" text=\"-40\" align=\"Right\" border=\"0,0,-3,0\"/></row>"
    "<row><cell type=\"inputlist\" list=\"blank\" listitem=\"1\"/><cell text=\"1000\" isnumber=\"1\" format=\"$#,###\" align=\"Right\" colspan=\"2\"/><cell/></row>"
    "</rows></acctable>";

} // namespace

TEST_F(AccountingGrid, TakesItsShapeAndSizeFromTheTable)
{
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    EXPECT_EQ(g->ColCount(), 3);
    EXPECT_EQ(g->RowCount(), 3);
    const int m = QFontMetrics(g->font()).horizontalAdvance(u'm');
    EXPECT_EQ(g->ColWidths(0), 10 * m);
    EXPECT_EQ(g->width(), 22 * m);
    int height = 0;
    for (int r = 0; r < 3; ++r) {
        EXPECT_GE(g->RowHeights(r), QFontMetrics(g->font()).height() + 8);
        height += g->RowHeights(r);
    }
    EXPECT_EQ(g->height(), height);
    EXPECT_GT(g->RowHeights(1), g->RowHeights(0)) << "the double bottom line needs room";
    EXPECT_EQ(g->ColSpan(1, 2), 2);
    EXPECT_TRUE(g->Options() & goEditing);
}

TEST_F(AccountingGrid, EmptySlotsCountOnlyTheirTextAndMargins)
{
    // A row of empty slots is the blank's height and the margins (18 px at the usual font);
    // a plain text cell also counts its inset; a bordered, underlined cell counts all of it.
    TTDXAccountingGrid* g = show(QStringLiteral("<acctable><columns><col widthm=\"4\"/><col widthm=\"4\"/></columns><rows>"
                                                "<row><cell/><cell/></row>"
                                                "<row><cell text=\"a\"/><cell/></row>"
                                                "<row><cell text=\"b\" underline=\"single\" border=\"1,0,2,0\"/><cell/></row>"
                                                "</rows></acctable>"));
    const int text = QFontMetrics(g->font()).height();
    const int margins = g->TopMargin + g->BottomMargin;
    EXPECT_EQ(g->RowHeights(0), std::max(g->MinRowHeight, text + margins));
    EXPECT_EQ(g->RowHeights(1), text + margins + 2 * g->InputInset);
    EXPECT_EQ(g->RowHeights(2), 1 + text + margins + 3 + 2 * g->InputInset + 2);
    EXPECT_EQ(g->height(), g->RowHeights(0) + g->RowHeights(1) + g->RowHeights(2));
}

TEST_F(AccountingGrid, TypedAmountsAndPicksAreStoredInTheCells)
{
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    EXPECT_FALSE(g->SelectCell(0, 0)) << "text cells never become current";
    // Entering the grid puts the current cell on the first answer cell in reading order.
    ASSERT_TRUE(g->OnEnter);
    g->OnEnter(g);
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(0, 1));
    // Down onto a text cell is refused.
    g->FocusCell(1, 1, true);
    int key = Qt::Key_Down;
    g->KeyDown(key, Qt::NoModifier);
    EXPECT_EQ(QPoint(g->Col(), g->Row()), QPoint(1, 1));
    EXPECT_TRUE(g->SelectCell(1, 1));
    g->FocusCell(1, 1, true);
    g->ShowEditor();
    auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(g->InplaceEditor());
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->isHidden());
    EXPECT_EQ(editor->Alignment(), 1);
    QTest::keyClicks(editor, QStringLiteral("-500"));
    EXPECT_EQ(editor->text(), QString(DisplayDash) + QStringLiteral("500"));
    // The context menu acts on the editor: Cut only with a selection, Paste with clipboard text.
    editor->deselect();
    Q_EMIT g->TableMenu()->aboutToShow();
    const auto actions = g->TableMenu()->actions();
    ASSERT_EQ(actions.size(), 7);
    QStringList captions;
    for (QAction* a : actions)
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Delete"),
                                     QStringLiteral("-"), QStringLiteral("Select All"), QStringLiteral("Save Table...")}));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    actions[5]->trigger();
    Q_EMIT g->TableMenu()->aboutToShow();
    EXPECT_TRUE(actions[0]->isEnabled());
    actions[1]->trigger();
    Q_EMIT g->TableMenu()->aboutToShow();
    EXPECT_TRUE(actions[2]->isEnabled());
    // Tab goes to the next answer cell only.
    int c = 0, r = 0;
    ASSERT_TRUE(g->FindNextCell(false, c, r));
    EXPECT_EQ(QPoint(c, r), QPoint(2, 1));
    g->FocusCell(c, r, true);
    EXPECT_EQ(table->Cell(1, 1)->Response, QStringLiteral("-500"));
    EXPECT_EQ(g->GetEditText(1, 1), QString(DisplayDash) + QStringLiteral("500"));
    ASSERT_TRUE(g->FindNextCell(false, c, r));
    EXPECT_EQ(QPoint(c, r), QPoint(0, 2));
    ASSERT_TRUE(g->FindNextCell(true, c, r));
    EXPECT_EQ(QPoint(c, r), QPoint(1, 1));

    // A pick list gets a blank on top unless the list has one of its own.
    g->FocusCell(0, 1, true);
    g->ShowEditor();
    editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(g->InplaceEditor());
    EXPECT_EQ(editor->EditStyle(), TEditStyle::esPickList);
    editor->DropDown();
    EXPECT_EQ(editor->PickList()->Items(), (QStringList{QString(), QStringLiteral("Cash"), QStringLiteral("Sales")}));
    editor->PickList()->SetItemIndex(2);
    editor->CloseUp(true);
    EXPECT_EQ(table->Cell(0, 1)->ChosenItem, 1);
    g->FocusCell(0, 2, true);
    g->ShowEditor();
    editor->DropDown();
    EXPECT_EQ(editor->PickList()->Items(), (QStringList{QStringLiteral(" "), QStringLiteral("Cash")}));
    editor->PickList()->SetItemIndex(0);
    editor->CloseUp(true);
    EXPECT_EQ(table->Cell(0, 2)->ChosenItem, 0) << "the list's own blank keeps its index";
}

TEST_F(AccountingGrid, WhatTheStudentAnsweredStaysUpWhileTheMouseRestsOnTheCell)
{
    ui::KeepHintsWhileHovered();
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    table->Cell(1, 1)->Response = QStringLiteral("450");
    TTDXControlInfo info(g, table, problem.CurrentStep(), QString(), 0, 0);
    table->CheckAnswer(info);
    table->FinishControl(info);
    const QPoint at = g->CellRect(1, 1).center();
    QMouseEvent move(QEvent::MouseMove, at, g->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g, &move);
    ASSERT_EQ(g->toolTip(), QStringLiteral("You answered: 450"));
    QHelpEvent help(QEvent::ToolTip, at, g->mapToGlobal(at));
    QApplication::sendEvent(g, &help);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_TRUE(tip) << "the hint shows";
    // The hint is taken down by its expiry timer: it runs for the hint hide pause, not for the
    // toolkit's ten seconds, so only the mouse leaving the cell takes the hint away. (A timer
    // that long is kept in whole seconds and its interval told as a 32-bit count that wraps.)
    QList<quint32> intervals;
    for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(tip))
        intervals << quint32(timer.interval);
    ASSERT_FALSE(intervals.isEmpty());
    EXPECT_GE(*std::max_element(intervals.begin(), intervals.end()), quint32(ui::HintHidePause));
}

TEST_F(AccountingGrid, ShowsAmountsAndMarksAfterGrading)
{
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    bool currency = false, room = false;
    EXPECT_EQ(g->DisplayText(1, 2, &currency, &room), QStringLiteral("1,000"));
    EXPECT_TRUE(currency) << "the dollar sign is drawn apart";
    EXPECT_TRUE(room) << "a right-aligned positive amount leaves room for \")\"";
    EXPECT_EQ(g->DisplayText(2, 0), QStringLiteral("Say \"hi\"") + DisplayDash + u'1');

    table->Cell(0, 1)->ChosenItem = 1;
    table->Cell(1, 1)->Response = QStringLiteral("450");
    table->Cell(2, 1)->Response = QStringLiteral("(40)");
    TTDXControlInfo info(g, table, problem.CurrentStep(), QString(), 0, 0);
    EXPECT_EQ(table->CheckAnswer(info), csWrong);
    table->FinishControl(info);
    EXPECT_FALSE(g->Options() & goEditing);
    EXPECT_EQ(g->toolTip(), QStringLiteral("Answered"));
    EXPECT_EQ(g->DisplayText(1, 1).trimmed(), QStringLiteral("500")) << "a wrong amount shows the correct one";
    EXPECT_EQ(g->DisplayText(2, 1).trimmed(), QStringLiteral("(40)"));
    EXPECT_EQ(g->CellHint(1, 1), QStringLiteral("You answered: 450"));
    EXPECT_EQ(g->CellHint(0, 2), QStringLiteral("You answered: nothing"));
    EXPECT_EQ(g->CellHint(2, 1), QString());

    const QImage image = g->grab().toImage();
    const QRect wrong = g->CellRect(1, 1);
    EXPECT_EQ(image.pixelColor(wrong.right() - 1, wrong.top() + 1), QColor(191, 35, 36)) << "red corner on the wrong amount";
    const QRect right = g->CellRect(2, 1);
    EXPECT_NE(image.pixelColor(right.right() - 1, right.top() + 1), QColor(191, 35, 36));
    const QRect pick = g->CellRect(0, 1);
    EXPECT_TRUE(table->Cell(0, 1)->IsCellCorrect());
    EXPECT_NE(image.pixelColor(pick.right() - 1, pick.top() + 1), QColor(191, 35, 36)) << "no mark on the right pick";
    EXPECT_EQ(image.pixelColor(right.left() + 5, right.bottom()), QColor(0, 0, 0)) << "double line: outer";
    EXPECT_NE(image.pixelColor(right.left() + 5, right.bottom() - 1), QColor(0, 0, 0)) << "double line: gap";
    EXPECT_EQ(image.pixelColor(right.left() + 5, right.bottom() - 2), QColor(0, 0, 0)) << "double line: inner";
    image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/accounting-grid-checked.png"));
}

TEST_F(AccountingGrid, OutputAndResponseDisplays)
{
    show(QString::fromLatin1(Ledger), QStringLiteral("output"));
    EXPECT_TRUE(grid->OutputMode);
    EXPECT_FALSE(grid->Options() & goEditing);
    EXPECT_EQ(grid->DisplayText(1, 1).trimmed(), QStringLiteral("500"));
    EXPECT_EQ(grid->DisplayText(0, 1), QStringLiteral("Sales"));
    TTDXControlInfo info(grid.get(), table, problem.CurrentStep(), QStringLiteral("output"), 0, 0);
    EXPECT_FALSE(table->IsInputControl(info));
    show(QString::fromLatin1(Ledger), QStringLiteral("response"));
    EXPECT_EQ(grid->DisplayText(1, 1), QStringLiteral("nothing"));
    std::unique_ptr<QWidget> label(table->CreateControl(nullptr, {}, QStringLiteral("hint")));
    auto* l = qobject_cast<QLabel*>(label.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text(), QStringLiteral("Cannot be printed"));
}

// A print once the answers are shown (the answers shown after the last try, a review): the
// response display ("YOU ANSWERED") shows the student's entries, the output display the key.
TEST_F(AccountingGrid, TheResponseDisplayShowsTheStudentsEntriesWhileTheKeyIsShown)
{
    struct Case {
        const char* how;
        std::function<void(TTDXControlInfo&)> showKey;
    };
    const Case cases[] = {
        {"the answers shown", [this](TTDXControlInfo& info) { table->ShowCorrectAnswer(info); }},
        {"a review", [this](TTDXControlInfo&) { problem.ReviewMode = true; }},
    };
    for (const Case& c : cases) {
        problem.ReviewMode = false;
        TTDXAccountingGrid* answered = show(QString::fromLatin1(Ledger));
        // The student's entries as review data bring them: Cash picked, 450 typed, one left empty.
        xml::XmlParser parser;
        table->ReadReviewData(*parser.parse(QByteArrayLiteral("<data><cell row=\"1\" col=\"0\" value=\"0\"/>"
                                                              "<cell row=\"1\" col=\"1\" value=\"450\"/></data>"))
                                   ->documentElement());
        TTDXControlInfo info(answered, table, problem.CurrentStep(), QString(), 0, 0);
        table->CheckAnswer(info);
        table->FinishControl(info);
        c.showKey(info);
        std::unique_ptr<QWidget> response(table->CreateControl(nullptr, {}, QStringLiteral("response")));
        std::unique_ptr<QWidget> output(table->CreateControl(nullptr, {}, QStringLiteral("output")));
        for (QWidget* w : {response.get(), output.get()}) {
            int shift = 0;
            table->InitControl(nullptr, w, shift);
        }
        auto* r = static_cast<TTDXAccountingGrid*>(response.get());
        auto* o = static_cast<TTDXAccountingGrid*>(output.get());
        EXPECT_EQ(r->DisplayText(0, 1), QStringLiteral("Cash")) << c.how;
        EXPECT_EQ(r->DisplayText(1, 1).trimmed(), QStringLiteral("450")) << c.how;
        EXPECT_EQ(r->DisplayText(2, 1), QStringLiteral("nothing")) << c.how;
        EXPECT_EQ(o->DisplayText(0, 1), QStringLiteral("Sales")) << c.how;
        EXPECT_EQ(o->DisplayText(1, 1).trimmed(), QStringLiteral("500")) << c.how;
        EXPECT_EQ(o->DisplayText(2, 1).trimmed(), QStringLiteral("(40)")) << c.how;
    }
    problem.ReviewMode = false;

    // "nothing" marks an entry left out; a cell left empty where none is asked for stays blank.
    TTDXAccountingGrid* blank = show(QStringLiteral("<acctable><lists><list name=\"acc\"><item text=\"Cash\"/></list></lists>"
                                                    "<columns><col widthm=\"6\"/><col widthm=\"6\"/><col widthm=\"6\"/>"
                                                    "<col widthm=\"6\"/></columns><rows><row>"
                                                    "<cell type=\"inputfield\" text=\"500\"/><cell type=\"inputfield\"/>"
                                                    "<cell type=\"inputlist\" list=\"acc\" listitem=\"0\"/>"
                                                    "<cell type=\"inputlist\" list=\"acc\"/></row></rows></acctable>"));
    TTDXControlInfo info(blank, table, problem.CurrentStep(), QString(), 0, 0);
    table->CheckAnswer(info);
    table->FinishControl(info);
    std::unique_ptr<QWidget> response(table->CreateControl(nullptr, {}, QStringLiteral("response")));
    int shift = 0;
    table->InitControl(nullptr, response.get(), shift);
    auto* r = static_cast<TTDXAccountingGrid*>(response.get());
    EXPECT_EQ(r->DisplayText(0, 0), QStringLiteral("nothing"));
    EXPECT_EQ(r->DisplayText(1, 0).trimmed(), QString());
    EXPECT_EQ(r->DisplayText(2, 0), QStringLiteral("nothing"));
    EXPECT_EQ(r->DisplayText(3, 0), QString());
}

namespace {

// The first column of the cell, from the left, that holds a dark pixel of its text.
int firstInkColumn(TTDXAccountingGrid* g, int col, int row)
{
    const QImage image = g->grab().toImage();
    const QRect r = g->CellRect(col, row).adjusted(2, 2, -2, -2);
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                return x - g->CellRect(col, row).left();
    return -1;
}

} // namespace

TEST_F(AccountingGrid, TheProblemsFlagsReachTheTable)
{
    // The in-place editor's frame is the problem's accounting colour, black unless set.
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    g->FocusCell(1, 1, true);
    g->ShowEditor();
    auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(g->InplaceEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->FrameColor, clBlack);
    problem.ActiveAccountingColor = clRed;
    g = show(QString::fromLatin1(Ledger));
    g->FocusCell(1, 1, true);
    g->ShowEditor();
    editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(g->InplaceEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->FrameColor, clRed);

    // Showing a table's correct answers tells the problem (its status text reads it).
    EXPECT_FALSE(problem.CorrectAnswersShown);
    TTDXControlInfo info(g, table, problem.CurrentStep(), QString(), 0, 0);
    table->ShowCorrectAnswer(info);
    EXPECT_TRUE(problem.CorrectAnswersShown);
    // ... but a table shown after another object's correct answer still takes answers.
    g = show(QString::fromLatin1(Ledger));
    EXPECT_TRUE(g->isEnabled());
    EXPECT_TRUE(g->Options() & goEditing);

    // A conditional indent shows only once answers are shown; a handed-in problem shows them:
    // its grid is disabled, takes no editing and shows the correct amounts.
    const QString indented = QStringLiteral(
        "<acctable><lists><list name=\"acc\"><item text=\"Cash\"/></list></lists>"
        "<columns><col widthm=\"12\"/><col widthm=\"6\"/></columns><rows>"
        "<row><cell type=\"inputlist\" list=\"acc\" listitem=\"0\" indent=\"3\" conditionalindent=\"1\"/>"
        "<cell type=\"inputfield\" text=\"500\"/></row></rows></acctable>");
    g = show(indented);
    table->Cell(0, 0)->ChosenItem = 0;
    g->SetOptions(g->Options() & ~(goEditing | goAlwaysShowEditor)); // the cell's own painting only
    g->HideEditor(true);
    const int plain = firstInkColumn(g, 0, 0);
    problem.ReviewMode = true;
    g = show(indented);
    table->Cell(0, 0)->ChosenItem = 0;
    EXPECT_FALSE(g->isEnabled());
    EXPECT_FALSE(g->Options() & goEditing);
    EXPECT_TRUE(g->DisplayText(1, 0).trimmed().startsWith(QStringLiteral("500"))) << "the correct amount";
    const int shown = firstInkColumn(g, 0, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(shown - plain, 3 * g->IndentStep);
    problem.ReviewMode = false;
}

TEST_F(AccountingGrid, ExportsQuotedUtf8ThatReadsBack)
{
    TTDXAccountingGrid* g = show(QString::fromLatin1(Ledger));
    table->Cell(1, 1)->Response = QStringLiteral("1,000");
    table->Cell(2, 1)->Response = QStringLiteral("-5");
    table->Cell(0, 1)->ChosenItem = 0;
    const QString text = g->ExportText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"Cash, net\",Debit,\"Say \"\"hi\"\"-1\"\r\n"))) << text.toStdString();
    const auto rows = readCsv(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("Cash"), QStringLiteral("1,000"), QStringLiteral("-5")}));
    EXPECT_EQ(rows[0][2], QStringLiteral("Say \"hi\"-1"));
    EXPECT_EQ(rows[2].size(), 3);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.csv"));
    table->Cell(1, 1)->Response = QStringLiteral("\u20ac 5");
    ui.answerDialog([&file](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(file);
        return int(QDialog::Accepted);
    });
    g->SaveTable();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), g->ExportText());
    EXPECT_EQ(ui.messageTexts().value(0), QStringLiteral("File ") + file + QStringLiteral(" has been saved."));
    EXPECT_THROW(g->SaveTableTo(dir.filePath(QStringLiteral("no/such/folder.csv"))), Exception);
}

TEST_F(AccountingGrid, PaintCellFrameDrawsSingleAndDoubleLines)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        TTDXAccountingGrid::PaintCellFrame(p, QRect(0, 0, 20, 20), 2, -1, 0, -4, clNone, clBlack);
    }
    auto black = [&image](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::black); };
    EXPECT_TRUE(black(0, 10));
    EXPECT_TRUE(black(1, 10)) << "two left lines";
    EXPECT_FALSE(black(2, 10));
    EXPECT_TRUE(black(10, 0));
    EXPECT_TRUE(black(10, 19));
    EXPECT_FALSE(black(10, 18));
    EXPECT_FALSE(black(10, 17));
    EXPECT_TRUE(black(10, 16)) << "the inner line of the double one";
    EXPECT_FALSE(black(19, 10));
}

TEST_F(AccountingGrid, TablesOfEveryShapeAreShownWithoutHarm)
{
    // A table of text cells only never shows the editor.
    TTDXAccountingGrid* g = show(QStringLiteral("<acctable><columns><col/></columns><rows><row><cell text=\"x\"/></row></rows></acctable>"));
    g->ShowEditor();
    EXPECT_TRUE(!g->InplaceEditor() || g->InplaceEditor()->isHidden());
    g = show(QStringLiteral("<acctable/>"));
    g->grab();
    // Long amounts and hostile formats paint an error or a cut text, never crash.
    g = show(QStringLiteral("<acctable><columns><col/></columns><rows><row><cell type=\"inputfield\" text=\"1e300*1e300\" "
                            "format=\"%#&lt;$$$((##E#####\"/></row></rows></acctable>"));
    table->Cell(0, 0)->Response = QString(400, u'9');
    g->grab();
    TTDXControlInfo info(g, table, problem.CurrentStep(), QString(), 0, 0);
    table->CheckAnswer(info);
    table->FinishControl(info);
    g->grab();
    EXPECT_FALSE(table->Cell(0, 0)->IsCellCorrect());
}

TEST(AccountingExample, JournalAnsweredPartlyRight)
{
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope(boxes);
    rirtest::RecordingPopups popups;
    ScopedPopupService popupScope(popups);
    QWidget panel;
    panel.resize(640, 480);
    panel.show();
    TTDXProblem p;
    p.LoadFromFile(QStringLiteral(RIR_SOURCE_DIR "/examples/journal-entry.xml"));
    EXPECT_TRUE(p.Log().isEmpty()) << p.Log().join(u'\n').toStdString();
    p.Display(&panel);
    auto* table = dynamic_cast<TTDXAccountingTable*>(p.FindObject(QStringLiteral("je")));
    ASSERT_TRUE(table);
    TTDXAccountingGrid* grid = nullptr;
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i)
        if (auto* g = qobject_cast<TTDXAccountingGrid*>(p.ObjectManager()->GetControlInfo(i)->Control.data()))
            grid = g;
    ASSERT_TRUE(grid) << "the table's grid stands in the text";
    QString text;
    p.FindObject(QStringLiteral("a"))->GetPropertyText(QString(), text);
    const int a = text.toInt();
    p.FindObject(QStringLiteral("b"))->GetPropertyText(QString(), text);
    const int b = text.toInt();
    ASSERT_GE(a, 10);
    QCoreApplication::processEvents();
    panel.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/journal-before.png"));

    // The student writes the receivable line first (allowed: one group), then cash, then
    // types a word for the revenue amount.
    auto pick = [grid](int row, int index) {
        grid->FocusCell(0, row, true);
        grid->ShowEditor();
        auto* editor = dynamic_cast<TTDXAccountingInPlaceEdit*>(grid->InplaceEditor());
        editor->DropDown();
        editor->PickList()->SetItemIndex(index);
        editor->CloseUp(true);
    };
    auto type = [grid](int col, int row, const QString& value) {
        grid->FocusCell(col, row, true);
        grid->ShowEditor();
        QTest::keyClicks(grid->InplaceEditor(), value);
    };
    pick(1, 2);
    type(1, 1, QString::number(b * 100));
    pick(2, 1);
    type(1, 2, QString::number(a * 100));
    pick(3, 3);
    type(2, 3, QStringLiteral("lots"));
    grid->FocusCell(0, 1, true);
    EXPECT_EQ(table->Cell(2, 3)->Response, QStringLiteral("lots"));

    p.CheckAnswer();
    // Lists 3 right, both debit amounts right through their accounts, the revenue wrong.
    EXPECT_FALSE(table->Correct);
    EXPECT_DOUBLE_EQ(table->Score, table->GetPoints() * 5.0 / 6.0);
    EXPECT_EQ(table->WrongMessage, QStringLiteral("The value entered is not a valid number."));
    EXPECT_EQ(table->WrongCell, table->Cell(2, 3));
    EXPECT_EQ(QPoint(grid->Col(), grid->Row()), QPoint(2, 3)) << "the editor goes to the wrong cell";
    ASSERT_TRUE(grid->InplaceEditor());
    EXPECT_FALSE(grid->InplaceEditor()->isHidden());
    QCoreApplication::processEvents();
    panel.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/journal-after.png"));

    // Finished: the wrong amount shows the correct one with a red corner and the typed text as hint.
    TTDXControlInfo* info = p.ObjectManager()->FindControlInfo(grid);
    ASSERT_TRUE(info);
    table->FinishControl(*info);
    EXPECT_EQ(grid->DisplayText(2, 3).trimmed(), QString::number((a + b) * 100).insert(QString::number((a + b) * 100).size() - 3, u','));
    EXPECT_EQ(grid->CellHint(2, 3), QStringLiteral("You answered: lots"));
    EXPECT_EQ(grid->DisplayText(0, 1), QStringLiteral("Accounts Receivable")) << "a right pick stays as given";
    QCoreApplication::processEvents();
    panel.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/journal-finished.png"));
}
