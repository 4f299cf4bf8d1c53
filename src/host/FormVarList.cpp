/*
 * Builds a stay-on-top tool window with four tabs showing the state of the current problem: a grid
 * of variables, input fields and accounting tables with their values, constraints and groups; a
 * formatted report of the active input controls and the current step; the problem's meta data; and
 * a sorted list of arrays. Refresh, run on every show and by SetProblem while the window is
 * visible, fills the grid, the array list and the two text pages, in that order. The inputs report
 * is written through ReportWriter from an InputReport that the object gives itself or that
 * BaseReport builds from the object's kind. The window's geometry, the Expand box and four column
 * widths are read from the settings in the constructor and written back in the destructor.
 * Override writes the edit box's text into the selected variable and only then calls OnOverride.
 */
#include "host/FormVarList.h"
#include "platform/LogCaught.h"

#include "platform/Exception.h"
#include "host/FormArrayView.h"
#include "host/KvStringGrid.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/Registry.h"
#include "platform/ui/UiService.h"
#include "graphobjects/SDGrapher.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIRInputField.h"
#include "objects/RIRInputObject.h"
#include "problem/RIRAnswerKinds.h"
#include "problem/RIRArray.h"
#include "problem/RIRInputReport.h"
#include "problem/RIRMessage.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"
#include "problem/RIRVariable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace rir {

namespace {

// Column indices of Grid; its SetCell and Cell take the column first and the row second.
constexpr int ColName = 0, ColValues = 1, ColCommon = 2, ColConstraints = 3, ColGroup = 4;
// The settings names of the four stored column widths (grid columns 1 to 4).
const char16_t* const WidthNames[] = {u"namewidth", u"valuewidth", u"commonwidth", u"constwidth"};

// The memo is parented to nullptr by its callers and owned once addTab takes it. Lines never wrap
// and both scroll bars are always shown, so long solution lines scroll sideways instead of
// breaking.
QTextEdit* makeMemo(const QString& name, QWidget* parent)
{
    auto* m = new QTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLineWrapMode(QTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->document()->setDocumentMargin(5);
    return m;
}

// Sorting is switched on ascending by column 0, so arrays show in name order and not in the object
// manager's order, and a click on a header re-sorts them.
QTreeWidget* makeReportList(const QString& name, const QStringList& columns, QWidget* parent)
{
    auto* l = new QTreeWidget(parent);
    l->setObjectName(name);
    l->setHeaderLabels(columns);
    l->setRootIsDecorated(false);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setSortingEnabled(true);
    l->sortByColumn(0, Qt::AscendingOrder);
    return l;
}

// Lists the objects whose element name is `element`, in the object manager's order.
void listOfElement(const TTDXProblem& p, const QString& element, TTDXObjectList& list)
{
    // Appends to `list` without clearing it, so LoadVariables can call this twice and keep the
    // variables first, then the input fields, then the accounting tables.
    TTDXObjectList all;
    p.ListObjectsOfClass<TTDXNamedObject>(all);
    for (const auto& entry : all)
        if (ascii::equal(entry.second->ElementName, element))
            list.push_back(entry);
}

// Points go through formatInt and the earned score through formatGeneral, so a fractional score
// keeps its decimals.
QString pointsText(TTDXNamedObject* o)
{
    return QStringLiteral("Points: ") + numtext::formatInt(o->GetPoints()) + QStringLiteral(" Earned: ") +
           numtext::formatGeneral(o->Score);
}

// The inputs report: bold headings, underlined block titles and plain lines.
class ReportWriter {
public:
    // The cursor starts at the end of the memo's document; LoadInputs clears the memo first, so in
    // practice writing starts on its empty first block.
    explicit ReportWriter(QTextEdit* memo) : m_cursor(memo->document()) { m_cursor.movePosition(QTextCursor::End); }

    void bold(const QString& text) { line(text, true, false); }
    void title(const QString& text) { line(text, false, true); }
    void plain(const QString& text) { line(text, false, false); }
    void blank() { line(QString(), false, false); }
    void heading(const QString& text)
    {
        bold(text);
        blank();
    }
    void endSection()
    {
        blank();
        blank();
    }
    // One line per conditional message: its condition and its steps; then the default's steps.
    void messages(InputReport& r)
    {
        // A null message is skipped; the default line appears only when the default message exists
        // and has at least one step.
        for (int i = 0; i < r.MsgWrongCount(); ++i)
            if (TTDXMessage* m = r.MsgWrong(i))
                plain(m->ConditionText() + QStringLiteral(": ") + m->GetStepsText());
        if (TTDXMessage* d = r.DefMsgWrong(); d && d->StepCount() > 0)
            plain(QStringLiteral("Default: ") + d->GetStepsText());
    }
    // The solutions, one per line; a solution that cannot be had shows the error's message.
    void solutionLines(InputReport& r)
    {
        // An error turns into the text shown, so one object whose solutions fail does not stop the
        // rest of the report.
        QString text;
        try {
            text = r.GetSolutionTexts(true);
        } catch (const std::exception& e) {
            text = exceptionText(e);
        }
        // Splitting on '\n' alone is enough because BaseReport turns "\r\n" into "\n" before
        // returning.
        for (const QString& l : text.split(u'\n'))
            plain(l);
    }

private:
    // The first call fills the document's existing empty block and every later call opens a new
    // one, so the report has no leading empty line. The format is set on the cursor before
    // inserting, so an empty line made by blank carries the plain format too.
    void line(const QString& text, bool bold, bool underline)
    {
        QTextCharFormat f;
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setFontUnderline(underline);
        if (!m_first)
            m_cursor.insertBlock();
        m_first = false;
        m_cursor.setCharFormat(f);
        m_cursor.insertText(text, f);
    }

    QTextCursor m_cursor;
    bool m_first = true;
};

// The section of a field, cursor or fill-in: the rule's name for a field, then its solutions
// and conditional messages.
void reportSolutionsAndMessages(ReportWriter& w, const QString& heading, InputReport& r, int rule = -2)
{
    w.heading(heading);
    // -2 marks a section without an answer rule (cursors and fill-ins). For a field the index is
    // checked against the 11 names: -1 or 11 print an empty line under "Answer Rule" instead of
    // failing.
    if (rule != -2) {
        const QStringList& rules = TFrmVarList::AnswerRuleNames();
        w.title(QStringLiteral("Answer Rule"));
        w.plain(rule >= 0 && rule < rules.size() ? rules[rule] : QString());
        w.blank();
    }
    w.title(QStringLiteral("Solutions"));
    w.solutionLines(r);
    w.blank();
    w.title(QStringLiteral("Conditional Messages"));
    w.messages(r);
    w.endSection();
}

void reportGrapher(ReportWriter& w, TTDXNamedObject* o, InputReport& r)
{
    w.heading(QStringLiteral("SD Grapher: %1").arg(o->Name()));
    w.title(QStringLiteral("Objects Required to be Drawn"));
    for (const InputReport::RequiredObject& ro : r.RequiredObjects())
        w.plain(ro.Name + QStringLiteral(": ") + ro.TypeName +
                (ro.LabelRequired ? QStringLiteral(" - labeled ") + ro.Label : QString()));
    w.blank();
    w.title(QStringLiteral("Validation Rules"));
    for (const InputReport::Rule& rule : r.Rules())
        w.plain(rule.Expression +
                (rule.Message && rule.Message->StepCount() > 0 ? QStringLiteral(": ") + rule.Message->GetStepsText()
                                                               : QString()));
    // The message section and its closing blank lines appear only when there is a message or a
    // default with steps, so a grapher without them ends right after its rules.
    TTDXMessage* d = r.DefMsgWrong();
    if (r.MsgWrongCount() > 0 || (d && d->StepCount() > 0)) {
        w.blank();
        w.title(QStringLiteral("Conditional Messages"));
        w.messages(r);
        w.endSection();
    }
}

void reportTable(ReportWriter& w, TTDXNamedObject* o, InputReport& r, QWidget* control)
{
    w.heading(QStringLiteral("Accounting Table: %1").arg(o->Name()));
    w.title(QStringLiteral("Solutions"));
    // Both stay -1 unless `control` is an accounting grid; the cell at the grid's position is then
    // marked with "***".
    int curCol = -1, curRow = -1;
    r.CurrentCell(control, curCol, curRow);
    std::vector<InputReport::ExpectedCell> cells = r.ExpectedCells();
    // Sorting by column, then row, puts each column's cells under one "Column n" line. Example:
    // cells (col 1, row 0) and (col 0, row 2) give "Column 1", "Row 3: …", "Column 2", "Row 1: …",
    // since both numbers are shown one-based.
    std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.Col != b.Col ? a.Col < b.Col : a.Row < b.Row;
    });
    int lastCol = -1;
    for (const InputReport::ExpectedCell& c : cells) {
        if (c.Col != lastCol) {
            w.bold(QStringLiteral("Column ") + numtext::formatInt(c.Col + 1));
            lastCol = c.Col;
        }
        QString text = c.Col == curCol && c.Row == curRow ? QStringLiteral("***") : QString();
        text += QStringLiteral("Row ") + numtext::formatInt(c.Row + 1) + QStringLiteral(": ") + c.Answer;
        if (!c.Group.isEmpty())
            text += QStringLiteral(" (Group: ") + c.Group + u')';
        if (!c.LinkedCols.empty()) {
            QStringList links;
            for (int col : c.LinkedCols)
                links << QStringLiteral("col-") + numtext::formatInt(col + 1) + u' ';
            text += QStringLiteral(" [Linked to: ") + links.join(u',') + u']';
        }
        w.plain(text);
    }
}

// The report's view of an answer object that does not describe itself through InputReport:
// the answer field's solutions, or the answer lists and solutions of the input-object base.
class BaseReport : public InputReport {
public:
    // Both casts are done once; m_input or m_lists is null when the object is not of that kind,
    // and each method below checks before using it.
    explicit BaseReport(TTDXNamedObject* o)
        : m_object(o), m_input(dynamic_cast<TTDXInputObject*>(o)), m_lists(dynamic_cast<TTDXAnswerListOwner*>(o))
    {
    }
    QString GetSolutionTexts(bool expanded) override
    {
        // An input field supplies its own texts. The other kinds are chosen by ElementName:
        // cursors give their solution values, a fill-in its output value, and anything else its
        // solution texts, expanded through the problem only when asked and when there is a
        // problem. Every path ends with "\r\n" changed to "\n".
        if (auto* field = dynamic_cast<TTDXInputField*>(m_object))
            return field->GetSolutionTexts(expanded).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!m_input)
            return QString();
        QString text;
        const QString& kind = m_object->ElementName;
        if (ascii::equal(kind, kindname::XYCursor) || ascii::equal(kind, kindname::NumberLineCursor)) {
            m_input->GetSolutionValues(text);
        } else if (ascii::equal(kind, u"fillin")) {
            Value v;
            m_input->GetOutput(v);
            text = v.toText();
        } else {
            m_input->GetSolutionTexts(text);
            if (expanded && m_object->Problem())
                text = m_object->Problem()->ExpandText(text);
        }
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    int MsgWrongCount() override { return m_lists ? m_lists->MsgWrongCount() : 0; }
    TTDXMessage* MsgWrong(int index) override { return m_lists ? m_lists->MsgWrong(index) : nullptr; }
    TTDXMessage* DefMsgWrong() override
    {
        return m_lists && m_lists->HasDefMsgWrong() ? m_lists->DefMsgWrong() : nullptr;
    }
    std::vector<RequiredObject> RequiredObjects() override
    {
        std::vector<RequiredObject> out;
        if (auto* grapher = dynamic_cast<TTDXSDGrapher*>(m_object)) {
            // The object's type index is looked up in SDTypeNames; an index out of range gives an
            // empty type name instead of failing.
            const QStringList& types = SDTypeNames();
            for (int i = 0; i < grapher->RequiredObjectCount(); ++i) {
                const TTDXSDObject& o = *grapher->RequiredObject(i);
                out.push_back({o.Name, o.ObjectType >= 0 && o.ObjectType < types.size() ? types[o.ObjectType] : QString(),
                               o.RequireLabel, o.LabelText});
            }
        }
        return out;
    }
    std::vector<Rule> Rules() override
    {
        std::vector<Rule> out;
        if (auto* grapher = dynamic_cast<TTDXSDGrapher*>(m_object))
            for (int i = 0; i < grapher->RuleCount(); ++i)
                out.push_back({grapher->Rule(i)->GetRuleExpression(), grapher->Rule(i)->Message.get()});
        return out;
    }
    int ColCount() override
    {
        auto* table = dynamic_cast<TTDXAccountingTable*>(m_object);
        return table ? table->ColCount() : 0;
    }
    // Column by column, the input cells that expect an answer: a number cell its formatted
    // value, a list cell its item's text.
    std::vector<ExpectedCell> ExpectedCells() override
    {
        // Skipped: cells that are missing or not input, number cells whose source text is blank,
        // and list cells whose correct text is empty. The loop runs column by column, so the
        // result is already in the order reportTable sorts it into.
        std::vector<ExpectedCell> out;
        auto* table = dynamic_cast<TTDXAccountingTable*>(m_object);
        if (!table)
            return out;
        for (int c = 0; c < table->ColCount(); ++c)
            for (int r = 0; r < table->RowCount(); ++r) {
                const TTDXAccountingCell* cell = table->CellOrNull(c, r);
                if (!cell || !cell->IsInput())
                    continue;
                ExpectedCell e{c, r, QString(), cell->Group, {}};
                if (cell->CellType == ctInputField) {
                    if (cell->Source()->Text.trimmed().isEmpty())
                        continue;
                    try {
                        // Without the blanks that line amounts up in the grid.
                        e.Answer = cell->CorrectText().trimmed();
                    } catch (const std::exception&) {
                        // A number cell whose correct text cannot be had shows this fixed text
                        // instead of the exception's own message, while a list cell shows the
                        // message.
                        e.Answer = QStringLiteral("Error converting correct answer to a number.");
                    }
                } else {
                    try {
                        e.Answer = cell->Source()->CorrectListText();
                    } catch (const std::exception& ex) {
                        e.Answer = exceptionText(ex);
                    }
                    if (e.Answer.isEmpty())
                        continue;
                }
                for (int i = 0; i < cell->LinkCount(); ++i)
                    e.LinkedCols.push_back(cell->Link(i)->ColIndex());
                out.push_back(std::move(e));
            }
        return out;
    }
    void CurrentCell(QWidget* control, int& col, int& row) override
    {
        // -1 for both means no current cell, which matches no expected cell in reportTable.
        col = row = -1;
        if (auto* grid = qobject_cast<TTDXAccountingGrid*>(control)) {
            col = grid->Col();
            row = grid->Row();
        }
    }

private:
    TTDXNamedObject* m_object;
    TTDXInputObject* m_input;
    TTDXAnswerListOwner* m_lists;
};

// The object's own description when it gives one, else the base's (kept in `fallback`).
InputReport& reportOf(TTDXNamedObject* o, std::unique_ptr<InputReport>& fallback)
{
    // When the object does not describe itself, the BaseReport is owned by the caller's
    // `fallback`, so the returned reference must not outlive that pointer; each caller declares
    // its own inside its loop.
    if (auto* r = dynamic_cast<InputReport*>(o))
        return *r;
    fallback = std::make_unique<BaseReport>(o);
    return *fallback;
}

} // namespace

// Indexed by the object's AnswerRuleIndex: 11 names, valid indices 0 to 10.
const QStringList& TFrmVarList::AnswerRuleNames()
{
    static const QStringList names = {
        QStringLiteral("Accept any form"),
        QStringLiteral("Accept similar form"),
        QStringLiteral("Accept only specified answer"),
        QStringLiteral("Text comparison"),
        QStringLiteral("Fully-Reduced Number, Fraction or Mixed Number"),
        QStringLiteral("Any Numeric"),
        QStringLiteral("Numeric Fraction no operations"),
        QStringLiteral("Numeric with multiplication only"),
        QStringLiteral("Single non-reduced fraction"),
        QStringLiteral("Any non-reduced fraction"),
        QStringLiteral("Do not accept decimal equivalents"),
    };
    return names;
}

QString TFrmVarList::SettingsKey()
{
    return QStringLiteral("\\Software\\korvane\\Dulcamo\\TFrmVarList");
}

// A tool window that stays on top and is deleted on close, so closing it runs the destructor and
// so saveState. It starts centred on the available desktop, then restoreState may move it to the
// stored position.
TFrmVarList::TFrmVarList(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmVarList"));
    setWindowTitle(QStringLiteral("Current Variable Values"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(342, 391);
    const QRect desk = ui::UiService::current().availableGeometry();
    if (desk.isValid())
        move(desk.center() - QPoint(width() / 2, height() / 2));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PageControl1);

    // ---- Variables ----
    auto* shtVariables = new QWidget;
    shtVariables->setObjectName(QStringLiteral("shtVariables"));
    auto* top = new QWidget(shtVariables);
    top->setObjectName(QStringLiteral("LMDSimplePanel1"));
    top->setFixedHeight(33);
    lblVariable = new QLabel(top);
    lblVariable->setObjectName(QStringLiteral("lblVariable"));
    lblVariable->setFixedWidth(70);
    edtVariable = new QLineEdit(top);
    edtVariable->setObjectName(QStringLiteral("edtVariable"));
    // The filter lets Up and Down in the edit box move the grid's selection (see eventFilter).
    edtVariable->installEventFilter(this);
    btnOVerride = new QPushButton(QStringLiteral("Override"), top);
    btnOVerride->setObjectName(QStringLiteral("btnOVerride"));
    // Stays disabled until SelectRow finds that the selected row is a variable.
    btnOVerride->setEnabled(false);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 4, 4, 4);
    topRow->addWidget(lblVariable);
    topRow->addWidget(edtVariable, 1);
    topRow->addWidget(btnOVerride);

    Grid = new TKvStringGrid(shtVariables);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(5);
    Grid->setRowCount(1);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Values"), QStringLiteral("Common"),
                                     QStringLiteral("Constraints"), QStringLiteral("Group")});
    // The Group column keeps the grid's default width; only the first four widths are stored in
    // the settings.
    const int widths[] = {75, 100, 50, 150, TKvStringGrid::DefaultColWidth};
    for (int c = 0; c < 5; ++c)
        Grid->setColumnWidth(c, widths[c]);

    auto* bottom = new QWidget(shtVariables);
    bottom->setObjectName(QStringLiteral("Panel1"));
    bottom->setFixedHeight(28);
    chbExpand = new QCheckBox(QStringLiteral("Expand Input Variable Values"), bottom);
    chbExpand->setObjectName(QStringLiteral("chbExpand"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(4, 2, 4, 2);
    bottomRow->addWidget(chbExpand);

    auto* varBox = new QVBoxLayout(shtVariables);
    varBox->setContentsMargins(0, 0, 0, 0);
    varBox->setSpacing(0);
    varBox->addWidget(top);
    varBox->addWidget(Grid, 1);
    varBox->addWidget(bottom);
    PageControl1->addTab(shtVariables, QStringLiteral("Variables"));

    // ---- the other pages ----
    memInputs = makeMemo(QStringLiteral("memInputs"), nullptr);
    PageControl1->addTab(memInputs, QStringLiteral("Current Inputs"));
    memMeta = makeMemo(QStringLiteral("memMeta"), nullptr);
    PageControl1->addTab(memMeta, QStringLiteral("Meta Data"));
    lstArrays = makeReportList(QStringLiteral("lstArrays"),
                               {QStringLiteral("Name"), QStringLiteral("Values"), QStringLiteral("Not worked out")}, nullptr);
    PageControl1->addTab(lstArrays, QStringLiteral("Arrays"));
    PageControl1->setCurrentIndex(0);

    // A value overridden or shown works the problem's values out again: what that starts ends
    // at its door.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Grid rows count from 0 while SelectRow takes a row counted from 1, hence the +1.
        guardedStep("The variable list's row", [&] { SelectRow(row + 1); });
    });
    connect(btnOVerride, &QPushButton::clicked, this, guarded("The Override button", [this] { Override(); }));
    connect(edtVariable, &QLineEdit::returnPressed, this, guarded("Enter in a variable's value", [this] {
        // Enter overrides only when the selected row is a variable, the same condition that
        // enables the button.
        if (btnOVerride->isEnabled())
            Override();
    }));
    // The box changes only the input fields' values in the grid; the inputs report always asks for
    // expanded solution texts.
    connect(chbExpand, &QCheckBox::clicked, this, guarded("The Expand box of the variable list", [this] {
        if (m_problem)
            LoadVariables();
    }));
    connect(lstArrays, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        guardedStep("An array of the variable list", [&] { OpenArrayView(item); });
    });

    // Runs after the widgets exist because it sets chbExpand and Grid's column widths.
    restoreState();
}

TFrmVarList::~TFrmVarList()
{
    try {
        // A destructor must not let an exception escape, so any failure to write the settings is
        // swallowed here.
        saveState();
    } catch (const std::exception&) {
        // settings that cannot be written are not worth a box while the window goes
    }
}

void TFrmVarList::restoreState()
{
    Registry reg;
    if (!reg.openKey(SettingsKey()))
        return;
    // Each default is the current value, so a missing entry keeps the constructor's position and
    // size; width and height are raised to at least 100.
    const int left = reg.readInteger(QStringLiteral("Left"), x());
    const int topY = reg.readInteger(QStringLiteral("Top"), y());
    const int w = reg.readInteger(QStringLiteral("Width"), width());
    const int h = reg.readInteger(QStringLiteral("Height"), height());
    setGeometry(left, topY, std::max(w, 100), std::max(h, 100));
    // 2 is the value saveState writes for a maximized window; any other stored value leaves the
    // window normal.
    if (reg.readInteger(QStringLiteral("State"), 0) == 2)
        setWindowState(Qt::WindowMaximized);
    chbExpand->setChecked(reg.readBool(QStringLiteral("chbExpand"), chbExpand->isChecked()));
    for (int c = 0; c < 4; ++c) {
        // A stored width that is not a number keeps the current width.
        if (const auto n = numtext::parseInt(reg.readString(QString::fromUtf16(WidthNames[c]))); n && *n > 0 && *n < 10000)
            Grid->setColumnWidth(c, int(*n));
    }
}

void TFrmVarList::saveState()
{
    Registry reg;
    if (!reg.openKey(SettingsKey(), true))
        return;
    // The normal geometry is stored while maximized, so the next start gets the unmaximized
    // rectangle together with State 2.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    reg.writeInteger(QStringLiteral("Left"), g.x());
    reg.writeInteger(QStringLiteral("Top"), g.y());
    reg.writeInteger(QStringLiteral("Width"), g.width());
    reg.writeInteger(QStringLiteral("Height"), g.height());
    reg.writeInteger(QStringLiteral("State"), isMaximized() ? 2 : 0);
    reg.writeBool(QStringLiteral("chbExpand"), chbExpand->isChecked());
    for (int c = 0; c < 4; ++c)
        reg.writeString(QString::fromUtf16(WidthNames[c]), numtext::formatInt(Grid->columnWidth(c)));
}

void TFrmVarList::SetProblem(TTDXProblem* problem)
{
    m_problem = problem;
    // A hidden window is not refreshed here; showEvent refreshes it when it is next shown.
    if (isVisible())
        Refresh();
}

void TFrmVarList::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    Refresh();
}

void TFrmVarList::Refresh()
{
    // Each loader returns early or shows a placeholder when there is no problem.
    LoadVariables();
    LoadArrays();
    LoadInputs();
}

void TFrmVarList::LoadVariables()
{
    if (!m_problem)
        return;
    TTDXObjectList entries;
    m_problem->ListVariables(entries);
    listOfElement(*m_problem, QString::fromUtf16(kindname::InputField), entries);
    listOfElement(*m_problem, QString::fromUtf16(kindname::AccountingTable), entries);

    // The selected row is remembered before the grid is cleared; -1 for no selection becomes row
    // 0.
    const int current = std::max(0, Grid->currentRow());
    // Signals are blocked so that clearing and refilling the grid does not run SelectRow on
    // half-filled rows through currentCellChanged.
    Grid->blockSignals(true);
    Grid->clearContents();
    // At least one row is kept, so an empty list still has a row 0 to select.
    Grid->setRowCount(std::max<int>(1, int(entries.size())));
    for (int i = 0; i < int(entries.size()); ++i) {
        TTDXNamedObject* o = entries[size_t(i)].second;
        Grid->SetCell(ColName, i, entries[size_t(i)].first);
        Grid->SetCell(ColCommon, i, o->Common ? QStringLiteral("yes") : QString());
        QString values, constraints, group;
        // The outer catch replaces only the value; the name, Common, group and constraints set
        // before the failure stay in the row.
        try {
            if (auto* v = dynamic_cast<TTDXVariable*>(o)) {
                // The constraints and the group stand also when the value cannot be drawn:
                // they say why (limits that conflict, a name that does not exist).
                group = v->Group;
                try {
                    constraints = v->GetConstraintsText();
                } catch (const std::exception&) {
                    // A constraint that cannot be written leaves the column empty.
                }
                values = v->GetValue().toText();
            } else if (ascii::equal(o->ElementName, kindname::InputField)) {
                constraints = pointsText(o);
                std::unique_ptr<InputReport> fallback;
                // Only the input fields' values follow the Expand box; variables always show
                // GetValue's text.
                values = reportOf(o, fallback).GetSolutionTexts(chbExpand->isChecked());
            } else {
                constraints = pointsText(o);
            }
        } catch (const std::exception& e) {
            // The row shows the error in place of its value; what was had before it stays.
            values = exceptionText(e);
        }
        Grid->SetCell(ColValues, i, values);
        Grid->SetCell(ColConstraints, i, constraints);
        Grid->SetCell(ColGroup, i, group);
    }
    Grid->blockSignals(false);
    Grid->AutoSizeRows();
    // The remembered row is clamped to the new row count: row 7 with 5 rows left selects row 4.
    // SelectRow is called directly because setCurrentCell emits no signal when the cell does not
    // change.
    const int row = std::min(current, Grid->rowCount() - 1);
    Grid->setCurrentCell(row, 0);
    SelectRow(row + 1);
}

void TFrmVarList::SelectRow(int row)
{
    // Row 0 or below clears the edit box and the label and disables Override.
    const int r = row - 1;
    TTDXNamedObject* o = nullptr;
    if (m_problem && r >= 0 && r < Grid->rowCount()) {
        const QString name = Grid->Cell(ColName, r);
        if (!name.isEmpty())
            o = m_problem->FindObject(name);
    }
    // The edit box shows the grid's text for the row, which may be an error message, not a value
    // read again from the object.
    edtVariable->setText(r >= 0 ? Grid->Cell(ColValues, r) : QString());
    const QString name = o ? o->Name() : QString();
    // The name is elided to the label's fixed width of 70 pixels; the tooltip keeps the full name.
    lblVariable->setText(lblVariable->fontMetrics().elidedText(name, Qt::ElideRight, lblVariable->width()));
    lblVariable->setToolTip(name);
    const bool isVariable = dynamic_cast<TTDXVariable*>(o) != nullptr;
    btnOVerride->setEnabled(isVariable);
    // Only variables can be overridden, so for any other object the edit box is read-only and the
    // button disabled.
    edtVariable->setReadOnly(!isVariable);
}

void TFrmVarList::Override()
{
    const int r = Grid->currentRow();
    if (!m_problem || r < 0)
        return;
    // The name is read again from the grid, so the target is the row selected now, whatever
    // SelectRow last filled in.
    auto* v = dynamic_cast<TTDXVariable*>(m_problem->FindObject(Grid->Cell(ColName, r)));
    if (!v)
        return;
    try {
        v->SetValueText(edtVariable->text());
    } catch (const std::exception& e) {
        // On failure the error is shown in a box and OnOverride is not called.
        ui::UiService::current().showError(exceptionText(e), this);
        return;
    }
    if (OnOverride)
        OnOverride(this);
}

bool TFrmVarList::eventFilter(QObject* watched, QEvent* e)
{
    // Handled on key release only: Up on the first row or Down on the last falls through to the
    // default handling. The current column is kept, or 0 when there is none, and the focus is put
    // back in the edit box.
    if (watched == edtVariable && e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const int r = Grid->currentRow();
        if (key == Qt::Key_Up && r > 0) {
            Grid->setCurrentCell(r - 1, Grid->currentColumn() < 0 ? 0 : Grid->currentColumn());
            edtVariable->setFocus();
            return true;
        }
        if (key == Qt::Key_Down && r < Grid->rowCount() - 1) {
            Grid->setCurrentCell(r + 1, Grid->currentColumn() < 0 ? 0 : Grid->currentColumn());
            edtVariable->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TFrmVarList::LoadArrays()
{
    // The list is cleared even without a problem, so a removed problem leaves no stale arrays.
    lstArrays->clear();
    if (!m_problem)
        return;
    TTDXObjectList arrays;
    m_problem->ListObjectsOfClass<TTDXArray>(arrays);
    for (const auto& [name, object] : arrays) {
        QString values;
        // An item that failed for the values drawn shows its NaN; the last column says why.
        QString why;
        // When the shown text cannot be had, the values column shows the error and the reason
        // column stays empty.
        try {
            auto* array = static_cast<TTDXArray*>(object);
            array->GetShownText(QString(), values);
            why = array->ItemFailures().join(QStringLiteral("; "));
        } catch (const std::exception& e) {
            values = exceptionText(e);
        }
        lstArrays->addTopLevelItem(new QTreeWidgetItem(QStringList{name, values, why}));
    }
}

void TFrmVarList::OpenArrayView(QTreeWidgetItem* item)
{
    // The name in column 0 is looked up again, so an item whose object is no longer an array opens
    // nothing.
    if (!item || !m_problem)
        return;
    auto* array = dynamic_cast<TTDXArray*>(m_problem->FindObject(item->text(0)));
    if (!array)
        return;
    // Each double-click opens a new view as a child of this window, even for an array that is
    // already open.
    auto* view = new TfrmArrayView(this);
    view->SetArray(array);
    view->show();
}

void TFrmVarList::LoadInputs()
{
    memInputs->clear();
    memMeta->clear();
    if (m_problem) {
        ReportWriter w(memInputs);
        TTDXObjectManager* om = m_problem->ObjectManager();
        bool any = false;
        // Controls are reported in the object manager's order; controls without a named object, or
        // that are not input controls, are skipped.
        for (int i = 0; i < om->ControlCount(); ++i) {
            TTDXControlInfo* info = om->GetControlInfo(i);
            TTDXNamedObject* o = info ? info->NamedObject : nullptr;
            if (!o || !o->IsInputControl(*info))
                continue;
            std::unique_ptr<InputReport> fallback;
            // `fallback` belongs to this iteration, so a BaseReport lives only while its control's
            // section is written.
            InputReport& r = reportOf(o, fallback);
            const QString& kind = o->ElementName;
            any = true;
            if (ascii::equal(kind, kindname::InputField)) {
                reportSolutionsAndMessages(w, QStringLiteral("Input Field: %1").arg(o->Name()), r,
                                           o->AnswerRuleIndex());
            } else if (ascii::equal(kind, kindname::MultChoice)) {
                w.heading(QStringLiteral("Multiple Choice: %1").arg(o->Name()));
                w.title(QStringLiteral("Correct Choice"));
                QString text;
                try {
                    // The multiple choice's correct choice is read as its property text; an error
                    // shows its message in place of the choice.
                    o->GetPropertyText(QString(), text);
                } catch (const std::exception& e) {
                    text = exceptionText(e);
                }
                w.plain(text);
                w.endSection();
            } else if (ascii::equal(kind, kindname::XYCursor)) {
                reportSolutionsAndMessages(w, QStringLiteral("XY-Cursor: %1").arg(o->Name()), r);
            } else if (ascii::equal(kind, kindname::NumberLineCursor)) {
                reportSolutionsAndMessages(w, QStringLiteral("NumberLine Cursor: %1").arg(o->Name()), r);
            } else if (ascii::equal(kind, kindname::SDGrapher)) {
                reportGrapher(w, o, r);
            } else if (ascii::equal(kind, u"fillin")) {
                reportSolutionsAndMessages(w, QStringLiteral("Fill-in the Blank: %1").arg(o->Name()), r);
            } else if (ascii::equal(kind, kindname::AccountingTable)) {
                // The table's own control is passed so that the grid's current cell can be marked.
                reportTable(w, o, r, info->Control);
            } else {
                any = false;
            }
        }
        // The current step is reported after all controls, with its conditional messages when it
        // has any.
        if (TTDXStep* step = m_problem->CurrentStep()) {
            any = true;
            w.bold(QStringLiteral("Current Step: %1").arg(step->Name()));
            if (step->WrongMessageCount() > 0) {
                w.title(QStringLiteral("Step Conditional Messages"));
                w.blank();
                for (int i = 0; i < step->WrongMessageCount(); ++i)
                    if (TTDXMessage* m = step->GetWrongMessage(i))
                        w.plain(m->ConditionText() + QStringLiteral(": ") + m->GetStepsText());
            }
        }
        // With nothing written the memo is cleared, so the placeholder below replaces any
        // headings.
        if (!any)
            memInputs->clear();
    }
    // The placeholder is also shown when there is no problem at all.
    if (memInputs->document()->isEmpty())
        memInputs->setPlainText(QStringLiteral("There are no inputs currently active."));

    // The meta page stays empty without a problem.
    if (!m_problem)
        return;
    QStringList meta;
    for (const QString& entry : m_problem->MetaData())
        meta << entry;
    // A blank line separates the problem's meta entries from the SourceId line; ExerciseId is
    // added only when it is not empty.
    meta << QString() << QStringLiteral("SourceId=") + m_problem->SourceId;
    if (!m_problem->ExerciseId.isEmpty())
        meta << QStringLiteral("ExerciseId=") + m_problem->ExerciseId;
    memMeta->setPlainText(meta.join(u'\n'));
}

bool TFrmVarList::event(QEvent* e)
{
    // Every event of the window goes through deliverGuarded with QWidget's own handling as the
    // step it runs.
    return deliverGuarded(*this, *e, [&] { return QWidget::event(e); });
}

} // namespace rir
