// The variable list window: variables, fields and tables in the grid with their rows sized to
// their text and each cell's text drawn once, the override of a variable (the problem shown
// again as it stood), the inputs report, meta data, arrays and the array
// view sorted as texts, the window's stored state, and a picture of it on the sample problem.
#include "HostTestSupport.h"

#include "host/FormArrayView.h"
#include "host/FormVarList.h"
#include "host/KvStringGrid.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIRInputField.h"
#include "objects/RIRInputObject.h"
#include "platform/Registry.h"
#include "problem/RIRInputReport.h"
#include "problem/RIRMessage.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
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

namespace {
// A paint device that keeps the text runs drawn on it and nothing else.
class TextRecorder : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 600;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& texts) : QPaintEngine(QPaintEngine::AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        QStringList& m_texts;
    };
    mutable Engine m_engine{texts};
};
} // namespace

// A cell's text is drawn once, wrapped into the cell from its top left; the line ends of an
// error message break its lines.
TEST_F(VarListFixture, EachCellsTextIsDrawnOnceWrappedInTheCell)
{
    TKvStringGrid grid;
    grid.setColumnCount(2);
    grid.setRowCount(1);
    grid.setColumnWidth(1, 120);
    const QString message = QStringLiteral("Error evaluating expression ~nosuch*2:\r\nVariable <nosuch> does not exist.");
    grid.SetCell(1, 0, message);
    grid.AutoSizeRows();

    QStyleOptionViewItem option;
    option.initFrom(grid.viewport());
    option.widget = &grid;
    option.font = grid.font();
    option.fontMetrics = QFontMetrics(grid.font());
    option.rect = QRect(0, 0, grid.columnWidth(1), grid.rowHeight(0));
    TextRecorder recorder;
    {
        QPainter painter(&recorder);
        grid.itemDelegate()->paint(&painter, option, grid.model()->index(0, 1));
    }
    const QString drawn = recorder.texts.join(u' ');
    EXPECT_EQ(drawn.count(QStringLiteral("nosuch>")), 1) << recorder.texts.join(u'|').toStdString();
    EXPECT_FALSE(drawn.contains(u'\r'));
    // Wrapped: more than one run, none wider than the cell.
    EXPECT_GE(recorder.texts.size(), 3) << recorder.texts.join(u'|').toStdString();
    for (const QString& run : recorder.texts)
        EXPECT_LE(option.fontMetrics.horizontalAdvance(run), grid.columnWidth(1) - 4) << run.toStdString();

    // The window on a variable whose value cannot be had: its row grows to the message.
    TTDXProblem broken;
    broken.LoadFromBytes(problemWithObjects(QStringLiteral(
        "<var name=\"len\" type=\"int\"><constraint><limits><limit type=\"ge\">2</limit><limit type=\"le\">4</limit>"
        "</limits></constraint></var><var name=\"area\" type=\"int\"><constraint><limits><limit type=\"ge\">"
        "~nosuch*~len</limit><limit type=\"le\">99</limit></limits></constraint></var>")));
    TFrmVarList w;
    w.SetProblem(&broken);
    w.resize(342, 391);
    w.show();
    const int row = rowOf(w, QStringLiteral("area"));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(w.Grid->Cell(1, row).isEmpty());
    EXPECT_GT(w.Grid->rowHeight(row), TKvStringGrid::DefaultRowHeight) << w.Grid->Cell(1, row).toStdString();
    w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("variable-list-error.png")));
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

namespace {
// The student's panel on the sample problem (the fence, then the lawn), answered by typing
// into the boxes and clicking Check Answer.
struct WorkedSample {
    TTDXProblemPanel panel;
    WorkedSample()
    {
        panel.resize(882, 523);
        panel.show();
        panel.OpenFile(QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml"), false, false);
    }
    TTDXProblem& p() { return *panel.Problem(); }
    TTDXInputField& field(const char* name)
    {
        return *qobject_cast<TTDXInputField*>(p().FindObject(QString::fromLatin1(name)));
    }
    int value(const char* name)
    {
        return static_cast<TTDXVariable*>(p().FindObject(QString::fromLatin1(name)))->GetValue().toText().toInt();
    }
    void answer(const char* name, int number)
    {
        TTDXEqEditorField* box = field(name).Editor();
        ASSERT_TRUE(box);
        box->Clear();
        QTest::keyClicks(box, QString::number(number));
    }
    void check()
    {
        ASSERT_TRUE(panel.btnCheckAnswer->isVisible() && panel.btnCheckAnswer->isEnabled());
        QTest::mouseClick(panel.btnCheckAnswer, Qt::LeftButton);
    }
    QString step() { return p().CurrentStep() ? p().CurrentStep()->Name() : QString(); }
    // Overrides a variable through the window, as an author does: its row, a value, Enter.
    void overrideValue(const char* name, const QString& text)
    {
        TFrmVarList* w = panel.ShowVariableList();
        ASSERT_TRUE(w);
        for (int r = 0; r < w->Grid->rowCount(); ++r)
            if (w->Grid->Cell(0, r) == QString::fromLatin1(name))
                w->Grid->setCurrentCell(r, 0);
        ASSERT_TRUE(w->btnOVerride->isEnabled());
        w->edtVariable->setText(text);
        QTest::keyClick(w->edtVariable, Qt::Key_Return);
    }
};
} // namespace

// An override shows the problem again as it stood: the questions passed keep their finished
// answers (not graded again), the question the student was at waits with what was typed in it.
TEST_F(VarListFixture, AnOverrideShowsTheProblemAsItStoodWithNothingFinishedGradedAgain)
{
    WorkedSample s;
    ASSERT_EQ(s.step(), QStringLiteral("fence"));
    const int len = s.value("len"), wid = s.value("wid");
    // The fence wrong at every try: the question ends and shows its right answer.
    for (int wrong = 1; wrong <= 3; ++wrong) {
        ASSERT_EQ(s.step(), QStringLiteral("fence"));
        s.answer("perim", 2 * (len + wid) + wrong);
        s.check();
    }
    ASSERT_EQ(s.step(), QStringLiteral("lawn"));
    ASSERT_TRUE(s.field("perim").IsFinished());
    s.answer("area", 5);

    const int newLen = len == 15 ? 14 : len + 1;
    s.overrideValue("len", QString::number(newLen));
    EXPECT_EQ(s.value("len"), newLen);
    EXPECT_EQ(s.p().State(), psWaitingInput);
    EXPECT_EQ(s.step(), QStringLiteral("lawn"));
    // The fence stays finished, wrong, its box closed and showing the right answer.
    TTDXEqEditorField* perim = s.field("perim").Editor();
    ASSERT_TRUE(perim);
    EXPECT_TRUE(perim->ReadOnly());
    EXPECT_TRUE(s.field("perim").IsFinished());
    EXPECT_FALSE(s.field("perim").IsCorrect());
    EXPECT_EQ(perim->Text(), QString::number(2 * (newLen + wid)));
    // The lawn's box is open with what was typed in it; Check Answer grades only that.
    TTDXEqEditorField* area = s.field("area").Editor();
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->ReadOnly());
    EXPECT_EQ(area->Text(), QStringLiteral("5"));
    s.answer("area", newLen * wid);
    s.check();
    EXPECT_EQ(s.p().State(), psComplete);
    EXPECT_TRUE(s.field("area").IsCorrect());
    EXPECT_FALSE(s.field("perim").IsCorrect());
    EXPECT_FALSE(s.p().AllCorrect);
}

// A problem finished right stays finished after an override: nothing is open to answer and
// nothing is graded again.
TEST_F(VarListFixture, AnOverrideLeavesAFinishedProblemFinished)
{
    WorkedSample s;
    const int len = s.value("len"), wid = s.value("wid");
    s.answer("perim", 2 * (len + wid));
    s.check();
    s.answer("area", len * wid);
    s.check();
    ASSERT_EQ(s.p().State(), psComplete);

    s.overrideValue("len", QString::number(len == 15 ? 14 : len + 1));
    EXPECT_EQ(s.p().State(), psComplete);
    for (const char* name : {"perim", "area"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(s.field(name).Editor());
        EXPECT_TRUE(s.field(name).Editor()->ReadOnly());
        EXPECT_TRUE(s.field(name).IsFinished());
        EXPECT_TRUE(s.field(name).IsCorrect());
    }
    EXPECT_TRUE(s.panel.btnCheckAnswer->isHidden());
    EXPECT_TRUE(s.p().AllCorrect);
}
