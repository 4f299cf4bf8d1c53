// The variable list window: variables, fields and tables in the grid with their rows sized to
// their text, the override of a variable, the inputs report, meta data, arrays and the array
// view sorted as texts, the window's stored state, and a picture of it on the sample problem.
#include "HostTestSupport.h"

#include "host/FormArrayView.h"
#include "host/FormVarList.h"
#include "host/KvStringGrid.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIRInputObject.h"
#include "platform/Registry.h"
#include "problem/RIRInputReport.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

using namespace rir;
using namespace rirtest;

namespace {

// An answer field as the report sees one: a fixed rule, solutions and messages.
class FakeField : public TTDXNamedObject, public InputReport {
public:
    explicit FakeField(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
    {
        ElementName = QStringLiteral("field");
        Points = 2;
        Score = 0.5;
        wrong.SetConditionText(QStringLiteral("~ans<0"));
        wrong.Steps << QStringLiteral("neg");
        def.Steps << QStringLiteral("hint1") << QStringLiteral("hint2");
    }
    bool IsInputControl(TTDXControlInfo&) override { return true; }
    int AnswerRuleIndex() const override { return 5; }
    QString GetSolutionTexts(bool expanded) override
    {
        return expanded ? QStringLiteral("42") : QStringLiteral("~len*3");
    }
    int MsgWrongCount() override { return 1; }
    TTDXMessage* MsgWrong(int) override { return &wrong; }
    TTDXMessage* DefMsgWrong() override { return &def; }
    TTDXMessage wrong{nullptr}, def{nullptr};
};

QByteArray problemWithObjects(const QString& objects)
{
    return QStringLiteral("<rir><meta name=\"author\" value=\"pat\"/><objects>%1</objects><windows><window name=\"w\">"
                          "<step name=\"a\"><rvxml><document><text>x</text></document></rvxml></step></window>"
                          "</windows><layout type=\"full\"><frame window=\"w\"/></layout><controller><display "
                          "step=\"a\"/></controller></rir>")
        .arg(objects)
        .toUtf8();
}

struct VarListFixture : ::testing::Test {
    QTemporaryDir dir;
    rir::ui::ScriptedUiService boxes;
    rir::ui::ScopedUiService scope{boxes};
    TTDXProblem problem;

    void SetUp() override
    {
        Registry::setFilePath(Registry::Scope::User, dir.filePath(QStringLiteral("user.ini")));
        QString array = QStringLiteral("<array name=\"twelve\">");
        for (int i = 1; i <= 12; ++i)
            array += QStringLiteral("<data expr=\"%1\"/>").arg(i * 10);
        array += QStringLiteral("</array>");
        problem.LoadFromBytes(problemWithObjects(
            QStringLiteral("<var name=\"len\" type=\"int\"><constraint><limits><limit type=\"ge\">6</limit>"
                           "<limit type=\"le\">15</limit></limits></constraint></var>"
                           "<var name=\"wid\" type=\"int\"><constraint><limits><limit type=\"ge\">3</limit><limit "
                           "type=\"lt\">~len</limit></limits></constraint></var>") +
            array));
        problem.SourceId = QStringLiteral("src-7");
        problem.ExerciseId = QStringLiteral("ex-9");
    }
    void TearDown() override { Registry::setFilePath(Registry::Scope::User, QString()); }

    FakeField* addField(const QString& name)
    {
        auto* f = new FakeField(&problem.ObjectManager()->Holder());
        f->SetName(name);
        f->SetProblem(&problem);
        return f;
    }
    static int rowOf(TFrmVarList& w, const QString& name)
    {
        for (int r = 0; r < w.Grid->rowCount(); ++r)
            if (w.Grid->Cell(0, r) == name)
                return r;
        return -1;
    }
};

} // namespace

TEST_F(VarListFixture, WithoutAProblemThePagesSayNothingIsActive)
{
    TFrmVarList w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Current Variable Values"));
    EXPECT_EQ(w.Grid->rowCount(), 1); // the initial empty row stays
    EXPECT_EQ(w.Grid->columnCount(), 5);
    EXPECT_EQ(w.lstArrays->topLevelItemCount(), 0);
    EXPECT_TRUE(w.memMeta->toPlainText().isEmpty());
    EXPECT_EQ(w.memInputs->toPlainText(), QStringLiteral("There are no inputs currently active."));
    EXPECT_FALSE(w.btnOVerride->isEnabled());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(VarListFixture, ListsVariablesAndFieldsAndOverridesAVariable)
{
    addField(QStringLiteral("ans"));
    TFrmVarList w;
    int overrides = 0;
    w.OnOverride = [&](TFrmVarList* sender) {
        EXPECT_EQ(sender, &w);
        ++overrides;
    };
    auto* wid = static_cast<TTDXVariable*>(problem.FindObject(QStringLiteral("wid")));
    wid->SetValueText(QStringLiteral("4"));
    wid->Group = QStringLiteral("g1");
    w.SetProblem(&problem);
    w.show();

    const int len = rowOf(w, QStringLiteral("len"));
    const int ans = rowOf(w, QStringLiteral("ans"));
    ASSERT_GE(len, 0);
    ASSERT_GT(ans, rowOf(w, QStringLiteral("wid"))); // variables first, then fields
    const int value = w.Grid->Cell(1, len).toInt();
    ASSERT_GT(value, 0) << w.Grid->Cell(1, len).toStdString();
    EXPECT_GE(value, 6);
    EXPECT_LE(value, 15);
    EXPECT_EQ(w.Grid->Cell(4, len), QString());
    EXPECT_EQ(w.Grid->Cell(4, rowOf(w, QStringLiteral("wid"))), QStringLiteral("g1"));
    EXPECT_EQ(w.Grid->Cell(1, rowOf(w, QStringLiteral("wid"))), QStringLiteral("4"));
    EXPECT_FALSE(w.Grid->Cell(3, len).isEmpty());
    EXPECT_EQ(w.Grid->Cell(3, ans), QStringLiteral("Points: 2 Earned: 0.5"));
    EXPECT_EQ(w.Grid->Cell(1, ans), QStringLiteral("~len*3"));
    // Expanding shows the field's values.
    QTest::mouseClick(w.chbExpand, Qt::LeftButton, {}, QPoint(5, w.chbExpand->height() / 2));
    EXPECT_EQ(w.Grid->Cell(1, rowOf(w, QStringLiteral("ans"))), QStringLiteral("42"));

    // A field's row cannot be overridden; a variable's can.
    w.Grid->setCurrentCell(ans, 0);
    EXPECT_FALSE(w.btnOVerride->isEnabled());
    EXPECT_TRUE(w.edtVariable->isReadOnly());
    EXPECT_EQ(w.lblVariable->toolTip(), QStringLiteral("ans"));
    w.Grid->setCurrentCell(len, 0);
    EXPECT_TRUE(w.btnOVerride->isEnabled());
    EXPECT_FALSE(w.edtVariable->isReadOnly());
    EXPECT_EQ(w.edtVariable->text(), w.Grid->Cell(1, len));

    w.edtVariable->setText(QStringLiteral("11"));
    QTest::keyClick(w.edtVariable, Qt::Key_Return);
    EXPECT_EQ(overrides, 1);
    EXPECT_EQ(static_cast<TTDXVariable*>(problem.FindObject(QStringLiteral("len")))->GetValue().toText(),
              QStringLiteral("11"));
    QTest::mouseClick(w.btnOVerride, Qt::LeftButton);
    EXPECT_EQ(overrides, 2);

    // Up and Down in the edit box move the row, within the list.
    w.Grid->setCurrentCell(0, 0);
    QTest::keyClick(w.edtVariable, Qt::Key_Up);
    EXPECT_EQ(w.Grid->currentRow(), 0);
    QTest::keyClick(w.edtVariable, Qt::Key_Down);
    EXPECT_EQ(w.Grid->currentRow(), 1);
    w.Grid->setCurrentCell(w.Grid->rowCount() - 1, 0);
    QTest::keyClick(w.edtVariable, Qt::Key_Down);
    EXPECT_EQ(w.Grid->currentRow(), w.Grid->rowCount() - 1);
}

TEST_F(VarListFixture, RowsGrowToTheirWrappedText)
{
    TKvStringGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(3);
    grid.setColumnWidth(1, 80);
    const QString longText = QStringLiteral("a long constraints text that wraps onto several lines of the column");
    grid.SetCell(0, 0, QStringLiteral("x"));
    grid.SetCell(1, 1, longText);
    grid.AutoSizeRows();
    EXPECT_EQ(grid.rowHeight(0), TKvStringGrid::DefaultRowHeight);
    EXPECT_EQ(grid.rowHeight(2), TKvStringGrid::DefaultRowHeight);
    const int expected = grid.TextHeight(longText, 80);
    EXPECT_GT(expected, 3 * QFontMetrics(grid.font()).height());
    EXPECT_EQ(grid.rowHeight(1), expected);
    // A wider column makes the row lower again.
    grid.setColumnWidth(1, 900);
    EXPECT_EQ(grid.rowHeight(1), std::max(TKvStringGrid::DefaultRowHeight, grid.TextHeight(longText, 900)));
}

TEST_F(VarListFixture, InputsReportMetaDataAndArrays)
{
    FakeField* field = addField(QStringLiteral("ans"));
    QWidget control;
    problem.ObjectManager()->Controls().push_back(
        std::make_unique<TTDXControlInfo>(&control, field, nullptr, QString(), 10, 10));
    TFrmVarList w;
    w.SetProblem(&problem);
    w.show();

    const QStringList lines = w.memInputs->toPlainText().split(u'\n');
    const QStringList expected = {QStringLiteral("Input Field: ans"), QString(), QStringLiteral("Answer Rule"),
                                  QStringLiteral("Any Numeric"), QString(), QStringLiteral("Solutions"),
                                  QStringLiteral("42"), QString(), QStringLiteral("Conditional Messages"),
                                  QStringLiteral("~ans<0: neg"), QStringLiteral("Default: hint1,hint2"), QString(),
                                  QString()};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    // Headings are bold, block titles underlined.
    QTextCursor c(w.memInputs->document()->findBlockByNumber(0));
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    QTextCursor t(w.memInputs->document()->findBlockByNumber(2));
    t.movePosition(QTextCursor::NextCharacter);
    EXPECT_TRUE(t.charFormat().fontUnderline());

    const QStringList meta = w.memMeta->toPlainText().split(u'\n');
    EXPECT_TRUE(meta.contains(QStringLiteral("author=pat")));
    EXPECT_TRUE(meta.contains(QStringLiteral("SourceId=src-7")));
    EXPECT_EQ(meta.last(), QStringLiteral("ExerciseId=ex-9"));

    ASSERT_EQ(w.lstArrays->topLevelItemCount(), 1);
    QTreeWidgetItem* item = w.lstArrays->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("twelve"));
    EXPECT_TRUE(item->text(1).startsWith(QStringLiteral("10"))) << item->text(1).toStdString();
    w.OpenArrayView(item);
    auto* view = w.findChild<TfrmArrayView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("twelve"));
    QStringList order;
    for (int i = 0; i < view->lstValues->topLevelItemCount(); ++i)
        order << view->lstValues->topLevelItem(i)->text(0);
    EXPECT_EQ(order.mid(0, 5), (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("11"),
                                            QStringLiteral("12"), QStringLiteral("2")}));
    EXPECT_EQ(view->lstValues->topLevelItem(1)->text(1), QStringLiteral("100"));
}

TEST_F(VarListFixture, KeepsItsColumnWidthsAndSwitchInTheUsersSettings)
{
    {
        TFrmVarList w;
        w.Grid->setColumnWidth(0, 91);
        w.Grid->setColumnWidth(3, 222);
        w.chbExpand->setChecked(true);
    }
    Registry reg;
    ASSERT_TRUE(reg.openKey(TFrmVarList::SettingsKey()));
    EXPECT_EQ(reg.readString(QStringLiteral("namewidth")), QStringLiteral("91"));
    EXPECT_EQ(reg.readString(QStringLiteral("valuewidth")), QStringLiteral("100"));
    EXPECT_EQ(reg.readString(QStringLiteral("commonwidth")), QStringLiteral("50"));
    EXPECT_EQ(reg.readString(QStringLiteral("constwidth")), QStringLiteral("222"));
    reg.writeString(QStringLiteral("valuewidth"), QStringLiteral("wide"));
    reg.flush();

    TFrmVarList again;
    EXPECT_EQ(again.Grid->columnWidth(0), 91);
    EXPECT_EQ(again.Grid->columnWidth(1), 100); // not a number: the width stays
    EXPECT_EQ(again.Grid->columnWidth(3), 222);
    EXPECT_TRUE(again.chbExpand->isChecked());
}

TEST_F(VarListFixture, PanelOpensTheWindowAndShowsTheProblemAgainAfterAnOverride)
{
    QTemporaryDir files;
    FormFixture f;
    const QString path = QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml");
    f.panel().OpenFile(path, false, false);
    ASSERT_TRUE(f.panel().Problem());
    TFrmVarList* w = f.panel().ShowVariableList();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Problem(), f.panel().Problem());
    const int len = rowOf(*w, QStringLiteral("len"));
    ASSERT_GE(len, 0);
    w->Grid->setCurrentCell(len, 0);
    w->edtVariable->setText(QStringLiteral("14"));
    const int updates = f.panel().UpdateCount();
    int loaded = 0;
    f.panel().OnProblemLoadedCallback = [&](TTDXProblemPanelBase*) { ++loaded; };
    w->Override();
    EXPECT_GT(f.panel().UpdateCount(), updates);
    // The problem shown again counts as loaded for the host.
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(w->Grid->Cell(1, rowOf(*w, QStringLiteral("len"))), QStringLiteral("14"));

    // The look of the window on the sample problem.
    w->resize(342, 391);
    w->Grid->setCurrentCell(len, 0);
    w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("variable-list.png")));
    w->PageControl1->setCurrentIndex(1);
    w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("variable-list-inputs.png")));
    w->PageControl1->setCurrentIndex(2);
    w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("variable-list-meta.png")));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.panel().VariableList(), nullptr);
}

TEST_F(VarListFixture, RealAnswerFieldsShowTheirSolutions)
{
    // The sample problem's own fields, loaded and shown: their rows and the inputs page carry
    // the solutions as written, and as values once expanded.
    FormFixture f;
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    TTDXProblem* p = f.panel().Problem();
    ASSERT_TRUE(p);
    QString len, wid;
    p->FindObject(QStringLiteral("len"))->GetPropertyText(QString(), len);
    p->FindObject(QStringLiteral("wid"))->GetPropertyText(QString(), wid);
    const QString perimeter = QString::number(2 * (len.toInt() + wid.toInt()));
    TFrmVarList* w = f.panel().ShowVariableList();
    ASSERT_TRUE(w);
    w->chbExpand->setChecked(false);
    w->LoadVariables();
    const int row = rowOf(*w, QStringLiteral("perim"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(w->Grid->Cell(1, row), QStringLiteral("2*(~len+~wid)"));
    w->Grid->setCurrentCell(row, 0);
    EXPECT_EQ(w->edtVariable->text(), QStringLiteral("2*(~len+~wid)"));
    EXPECT_TRUE(w->edtVariable->isReadOnly());
    w->chbExpand->click();
    ASSERT_TRUE(w->chbExpand->isChecked());
    const QString expanded = w->Grid->Cell(1, rowOf(*w, QStringLiteral("perim")));
    EXPECT_TRUE(expanded.contains(perimeter) || expanded.contains(QStringLiteral("2*(%1+%2)").arg(len, wid)))
        << expanded.toStdString();
    EXPECT_FALSE(expanded.contains(u'~')) << expanded.toStdString();

    const QStringList lines = w->memInputs->toPlainText().split(u'\n');
    const qsizetype at = lines.indexOf(QStringLiteral("Input Field: perim"));
    ASSERT_GE(at, 0) << w->memInputs->toPlainText().toStdString();
    const qsizetype solutions = lines.indexOf(QStringLiteral("Solutions"), at);
    ASSERT_GT(solutions, at);
    EXPECT_FALSE(lines.value(solutions + 1).isEmpty()) << w->memInputs->toPlainText().toStdString();
    EXPECT_FALSE(lines.value(solutions + 1).contains(u'~'));
    w->close();
}

namespace {
// A cursor as the input-object base keeps one: solutions and wrong messages, no report of its own.
class BaseCursor : public TTDXInputObject {
public:
    explicit BaseCursor(TTDXObjectHolder* owner) : TTDXInputObject(owner) { ElementName = QStringLiteral("xycursor"); }
};
} // namespace

TEST_F(VarListFixture, AnswerObjectsWithoutAReportOfTheirOwnShowTheirListsAndSolutions)
{
    auto* cursor = new BaseCursor(&problem.ObjectManager()->Holder());
    cursor->SetName(QStringLiteral("pt"));
    cursor->SetProblem(&problem);
    cursor->AddSolution(QStringLiteral("2+3"));
    TTDXMessage* m = cursor->AddMsgWrong();
    m->SetConditionText(QStringLiteral("~pt.x>5"));
    m->Steps << QStringLiteral("tooFar");
    QWidget control;
    problem.ObjectManager()->Controls().push_back(
        std::make_unique<TTDXControlInfo>(&control, cursor, nullptr, QString(), 10, 10));
    TFrmVarList w;
    w.SetProblem(&problem);
    w.show();
    const QStringList lines = w.memInputs->toPlainText().split(u'\n');
    const QStringList expected = {QStringLiteral("XY-Cursor: pt"), QString(), QStringLiteral("Solutions"),
                                  QStringLiteral("5"), QString(), QStringLiteral("Conditional Messages"),
                                  QStringLiteral("~pt.x>5: tooFar"), QString(), QString()};
    ASSERT_GE(lines.size(), expected.size()) << w.memInputs->toPlainText().toStdString();
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << w.memInputs->toPlainText().toStdString();
}

namespace {
// The inputs page from the section that starts with `heading` to the end, as lines.
QStringList sectionFrom(const TFrmVarList& w, const QString& heading)
{
    const QStringList lines = w.memInputs->toPlainText().split(u'\n');
    const qsizetype at = lines.indexOf(heading);
    return at < 0 ? QStringList() : lines.mid(at);
}

void saveInputsPage(TFrmVarList& w, const QString& name)
{
    w.resize(420, 420);
    w.PageControl1->setCurrentIndex(1);
    w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

// "1,700" for 1700, as the table's "#,###" format writes it.
QString thousands(int n)
{
    return n >= 1000 ? QStringLiteral("%1,%2").arg(n / 1000).arg(n % 1000, 3, 10, QLatin1Char('0'))
                     : QString::number(n);
}
} // namespace

TEST_F(VarListFixture, DrawingsAndAccountingTablesListWhatTheyExpect)
{
    FormFixture f;
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/drawn-line-and-parabola.xml"), false, false);
    ASSERT_TRUE(f.panel().Problem());
    TFrmVarList* w = f.panel().ShowVariableList();
    ASSERT_TRUE(w);
    const QStringList drawing = {QStringLiteral("SD Grapher: drawing"),
                                 QString(),
                                 QStringLiteral("Objects Required to be Drawn"),
                                 QStringLiteral("L: line"),
                                 QStringLiteral("V: parabola"),
                                 QString(),
                                 QStringLiteral("Validation Rules"),
                                 QStringLiteral("@L.PassesThrough(-2,-1): linehint"),
                                 QStringLiteral("@L.PassesThrough(2,3): linehint"),
                                 QStringLiteral("@V.HasVertex(1,-2): vertexhint"),
                                 QStringLiteral("@V.IsUp")};
    EXPECT_EQ(sectionFrom(*w, drawing[0]).mid(0, drawing.size()), drawing) << w->memInputs->toPlainText().toStdString();
    saveInputsPage(*w, QStringLiteral("variable-list-drawing.png"));

    // The next problem shown in the panel is listed in the same window.
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/journal-entry.xml"), false, false);
    TTDXProblem* p = f.panel().Problem();
    ASSERT_TRUE(p);
    ASSERT_EQ(f.panel().VariableList(), w);
    auto value = [&](const char* name) {
        QString text;
        p->FindObject(QString::fromLatin1(name))->GetPropertyText(QString(), text);
        return text.toInt();
    };
    const int a = value("a"), b = value("b");
    const QStringList table = {QStringLiteral("Accounting Table: je"),
                               QString(),
                               QStringLiteral("Solutions"),
                               QStringLiteral("Column 1"),
                               QStringLiteral("Row 2: Cash (Group: entry) [Linked to: col-2 ,col-3 ]"),
                               QStringLiteral("Row 3: Accounts Receivable (Group: entry) [Linked to: col-2 ,col-3 ]"),
                               QStringLiteral("Row 4: Service Revenue"),
                               QStringLiteral("Column 2"),
                               QStringLiteral("Row 2: ") + thousands(a * 100),
                               QStringLiteral("***Row 3: ") + thousands(b * 100),
                               QStringLiteral("Column 3"),
                               QStringLiteral("Row 4: ") + thousands((a + b) * 100)};
    // The grid's current cell is marked.
    auto* grid = qobject_cast<TTDXAccountingGrid*>(
        static_cast<TTDXAccountingTable*>(p->FindObject(QStringLiteral("je")))->InputGrid());
    ASSERT_TRUE(grid);
    grid->FocusCell(1, 2, true);
    w->Refresh();
    EXPECT_EQ(sectionFrom(*w, table[0]).mid(0, table.size()), table) << w->memInputs->toPlainText().toStdString();
    // Column headings are bold.
    const QTextBlock column = w->memInputs->document()->findBlockByNumber(
        int(w->memInputs->toPlainText().split(u'\n').indexOf(QStringLiteral("Column 2"))));
    ASSERT_TRUE(column.isValid());
    QTextCursor bold(column);
    bold.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    saveInputsPage(*w, QStringLiteral("variable-list-journal.png"));
    w->close();
}

TEST_F(VarListFixture, ANumberCellWhoseAnswerIsNoNumberSaysSo)
{
    TTDXProblem bad;
    bad.LoadFromBytes(problemWithObjects(QStringLiteral(
        "<acctable name=\"t\" format=\"#,###\"><columns><col/><col/></columns><rows><row><cell text=\"Sales\"/>"
        "<cell type=\"inputfield\" text=\"~nosuch*\"/></row><row><cell/><cell type=\"inputfield\" text=\"12\"/></row>"
        "</rows></acctable>")));
    QWidget control;
    bad.ObjectManager()->Controls().push_back(std::make_unique<TTDXControlInfo>(
        &control, bad.FindObject(QStringLiteral("t")), nullptr, QString(), 10, 10));
    TFrmVarList w;
    w.SetProblem(&bad);
    w.show();
    const QStringList expected = {QStringLiteral("Accounting Table: t"), QString(), QStringLiteral("Solutions"),
                                  QStringLiteral("Column 2"),
                                  QStringLiteral("Row 1: Error converting correct answer to a number."),
                                  QStringLiteral("Row 2: 12")};
    EXPECT_EQ(sectionFrom(w, expected[0]).mid(0, expected.size()), expected) << w.memInputs->toPlainText().toStdString();
}

TEST_F(VarListFixture, AVisibleWindowFollowsTheProblemsChanges)
{
    FormFixture f;
    f.panel().OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    ASSERT_TRUE(f.panel().Problem());
    TFrmVarList* w = f.panel().ShowVariableList();
    ASSERT_TRUE(w);
    EXPECT_TRUE(sectionFrom(*w, QStringLiteral("Input Field: area")).isEmpty());
    // Showing the answer moves the problem on to the lawn question without a new display.
    f.panel().ForceAnswer();
    EXPECT_FALSE(sectionFrom(*w, QStringLiteral("Input Field: area")).isEmpty())
        << w->memInputs->toPlainText().toStdString();
    w->close();
}
