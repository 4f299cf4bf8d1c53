// TTDXAccountingTable: the answer object of an accounting worksheet or journal ("acctable").
// It owns a table of columns, rows and cells: text and lookup cells show fixed text or
// computed amounts, input fields take typed amounts and input lists take a pick from a named
// list. It grades the answer cells one by one (amounts rounded as they are shown), lets rows
// of one group be answered in any order with their linked amounts following them, gives
// partial credit, keeps the answers as review data and lets its messages' conditions ask
// single cells by their A1 address. The grid control (TTDXAccountingGrid) shows the model
// and writes the student's input back into the cells.
#pragma once

#include "objects/RIRInputObject.h"
#include "platform/Color.h"
#include "problem/RIRAnswerKinds.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace rir {

class TTDXAccountingTable;
class TTDXAccountingRow;
class TTDXAccountingGrid;

enum TTDXCellType : unsigned char { ctText = 0, ctLookup = 1, ctInputField = 2, ctInputList = 3 };
enum TTDXCellUnderline : unsigned char { ulNone = 0, ulSingle = 1, ulDouble = 2 };
enum TTDXCellAlign : unsigned char { caLeft = 0, caRight = 1, caCenter = 2 };

class TTDXAccountingColumn {
public:
    explicit TTDXAccountingColumn(TTDXAccountingTable* table) : Table(table) {}
    TTDXAccountingTable* Table;
    // In widths of the letter "m" of the grid's font.
    double Width = 15;
    QString Format;
};

// Border line widths in pixels; a negative width is a double line.
struct TTDXCellBorder {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool IsZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
};

class TTDXAccountingCell {
public:
    TTDXAccountingCell(TTDXAccountingRow* row, int colIndex) : Row(row), m_col(colIndex) {}
    ~TTDXAccountingCell();
    TTDXAccountingCell(const TTDXAccountingCell&) = delete;
    TTDXAccountingCell& operator=(const TTDXAccountingCell&) = delete;

    TTDXAccountingRow* Row;
    QString Text;
    TTDXCellType CellType = ctText;
    QString ListName;
    int ListItem = -1;
    // `listitem` as written.
    QString ListItemText;
    int Indent = 0;
    bool ConditionalIndent = false;
    bool Bold = false;
    bool Italic = false;
    TTDXCellUnderline Underline = ulNone;
    bool ShowEll = false;
    TTDXCellAlign Align = caLeft;
    QString Format;
    bool IsNumber = false;
    bool IgnoreNegative = false;
    QString Group;
    QString LinksText;
    TColor Fill = clNone;
    TColor BorderColour = clBlack;
    TTDXCellBorder Border;
    int ColSpan = 0;

    // The student's answer and the last check.
    QString Response;
    int ChosenItem = -1;
    bool CheckedCorrect = false;
    QString ErrorText;

    // Group matching: the cell whose correct answer this cell is compared with, and back.
    TTDXAccountingCell* MatchedCell = nullptr;
    TTDXAccountingCell* MatchedBy = nullptr;

    int ColIndex() const { return m_col; }
    int RowIndex() const;
    TTDXAccountingTable* Table() const;
    // "B3" for the second column of the third row.
    QString Address() const;
    bool IsInput() const { return CellType == ctInputField || CellType == ctInputList; }
    // The cell every correct answer is taken from: the matched cell, else the cell itself.
    const TTDXAccountingCell* Source() const { return MatchedCell ? MatchedCell : this; }
    // Cell, column, table format in that order when not blank; else "$(#,###.##)".
    QString EffectiveFormat() const;
    // The Text evaluated as a substituting expression (errors raise).
    double CorrectValue() const;
    // How the author's lines name the cell's text: "cell B2 text".
    QString MistakeName() const;
    // Input fields: empty for a blank source Text, else the source's value formatted.
    QString CorrectText() const;
    QString CorrectListText() const;
    QString ResponseListText() const;
    // The answer as a text and lookup cell shows it.
    QString ShownText() const;
    bool IsCellCorrect() const;
    // Whether the cell has a correct answer at all.
    bool HasCorrectAnswer() const;
    bool HasResponse() const;

    int LinkCount() const { return int(m_links.size()); }
    TTDXAccountingCell* Link(int i) const { return m_links.at(size_t(i)); }
    TTDXAccountingCell* LinkOwner() const { return m_linkOwner; }
    void ClearLinks();
    void AddLink(TTDXAccountingCell* cell);

private:
    friend class TTDXAccountingTable;
    int m_col;
    std::vector<TTDXAccountingCell*> m_links;
    TTDXAccountingCell* m_linkOwner = nullptr;
};

class TTDXAccountingRow {
public:
    TTDXAccountingRow(TTDXAccountingTable* table, int index) : Table(table), m_index(index) {}
    TTDXAccountingTable* Table;
    // One slot per column; a slot may be empty.
    std::vector<std::unique_ptr<TTDXAccountingCell>> Cells;
    int Index() const { return m_index; }

private:
    int m_index;
};

struct TTDXAccountingList {
    QString Name;
    QStringList Items;
};

class TTDXAccountingTable : public TTDXInputObject, public TableHelpText {
    Q_OBJECT
public:
    explicit TTDXAccountingTable(TTDXObjectHolder* owner);
    ~TTDXAccountingTable() override;

    // Tables larger than these are refused when read (the grid draws every cell).
    static constexpr int MaxColumns = 256;
    static constexpr int MaxRows = 10000;
    static constexpr int MaxCells = 100000;

    std::vector<std::unique_ptr<TTDXAccountingColumn>> Columns;
    std::vector<std::unique_ptr<TTDXAccountingRow>> Rows;
    std::vector<TTDXAccountingList> Lists;
    int DialogWidth = 0;
    int DialogHeight = 0;
    QString Format = QStringLiteral("(#,###)");
    bool AllowDollar = true;
    bool AllowNegParen = true;
    TColor BackColor = clWhite;
    TColor BorderColor = clWhite;
    int BorderWidth = 0;
    bool ReviewLoaded = false;
    QString WrongMessage;
    TTDXAccountingCell* WrongCell = nullptr;
    // The last check met a typed amount whose correct amount cannot be worked out.
    bool AmountNotWorkedOut = false;
    // Correct answers are being shown (set by ShowCorrectAnswer, cleared by a reset).
    bool ShowingCorrectAnswers = false;
    // The problem shows correct answers: this table showed its own, or the work was handed in
    // (review). A correct answer another object showed on an earlier step does not count: a
    // table of a later step still takes answers.
    bool ProblemShowsCorrectAnswers() const;
    // The grid shows the cells' raw expressions in place of their values (authoring).
    bool ShowAnswerExpressions = false;

    int ColCount() const { return int(Columns.size()); }
    int RowCount() const { return int(Rows.size()); }
    TTDXAccountingColumn* Column(int i) const { return Columns.at(size_t(i)).get(); }
    TTDXAccountingRow* Row(int i) const { return Rows.at(size_t(i)).get(); }
    // The cell at a column and row, or none for an empty slot; indexes must be in range.
    TTDXAccountingCell* Cell(int col, int row) const;
    // None outside the table as well.
    TTDXAccountingCell* CellOrNull(int col, int row) const;
    TTDXAccountingColumn* AddColumn();
    TTDXAccountingRow* AddRow();
    // A new cell in an empty slot (replacing a cell there).
    TTDXAccountingCell* SetCell(int col, int row);
    bool HasInputCell() const;
    // The items of the named list (first of that name, any case), or none.
    const QStringList* FindList(const QString& name) const;
    void ResolveAllLinks();
    // Links the cell to the cells its "links" names; answers the addresses that name no cell
    // of the table (skipped).
    QStringList ResolveLinks(TTDXAccountingCell& cell);

    QString ExpandText(const QString& text) const;
    // The typed amount of an input field; raises "Invalid number".
    double ReadAmount(const TTDXAccountingCell& cell) const;
    // Checks one cell (csCorrect, csWrong or csWrongWithMessage) and sets its CheckedCorrect.
    TTDXCheckStatus CheckCell(TTDXAccountingCell& cell);
    void MatchGroups();
    // The whole table: status, and the counts of graded and correct input cells.
    TTDXCheckStatus CheckTable(int& graded, int& correct);
    bool TableIsEmpty() const;
    // The value of an object reference in a message condition: cell address and property.
    Value CellReferenceValue(const QString& name, const QString& part);

    // Comma-separated text of the grid rows (quoted where a field needs it), CR LF ends.
    QString ExportText(const std::function<QString(int col, int row)>& fieldText) const;

    // Parse of an A1 address; nullopt for text of one character or less; raises on a bad one.
    static std::optional<std::pair<int, int>> ParseAddress(const QString& text);
    static QString AddressText(int col, int row);

    TTDXAccountingGrid* Grid() const;

    // ---- overridden operations ----
    int GetDefaultPoints() override;
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void InitControl(TCustomRichView* richView, QWidget* control, int& vShift) override;
    void PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item) override;
    void Evaluate() override {}
    void ClearComputedValue() override;
    void Clear() override;
    void ResetAnswer() override;
    QWidget* CreateControl(TCustomRichView* richView, const QStringList& params, const QString& propName) override;
    bool IsInputControl(TTDXControlInfo& info) override;
    bool IsAnswerBox(TTDXControlInfo& info) override;
    bool IsEmpty(TTDXControlInfo& info) override;
    TTDXCheckStatus CheckAnswer(TTDXControlInfo& info) override;
    void StoreResponse(TTDXControlInfo& info) override;
    void ShowCorrectAnswer(TTDXControlInfo& info) override;
    void ClearAnswer(TTDXControlInfo& info) override;
    void FinishControl(TTDXControlInfo& info) override;
    std::unique_ptr<TDomElement> WriteReviewData(TDomElement& root) override;
    void ReadReviewData(const TDomElement& element) override;
    QWidget* GetFocusControl(TTDXControlInfo& info) override;
    void TakeKeyboardAfterPopup(TTDXControlInfo& info) override;
    void GetHintOffset(QWidget* control, int& offset, bool& found) override;
    void GetResponse(Value& value) override;
    void GetOutput(Value& value) override;
    std::unique_ptr<TTDXMessage> NewMessage() override;
    void GetHelpText(const std::vector<TTDXNamedObject*>* tables, QString& text) override;

    // The table's, columns' and cells' formats that are not blank (for a collection of the
    // problem's texts).
    QStringList FormatTexts() const;
    // The grid control made last for plain input, or none.
    QWidget* InputGrid() const { return m_grid.data(); }

private:
    void readColumn(const TDomElement& element);
    void readRow(const TDomElement& element);
    void readCell(TTDXAccountingCell& cell, const TDomElement& element);
    void writeCell(const TTDXAccountingCell& cell, TDomElement& element) const;
    void removeAll();

    QPointer<QWidget> m_grid;
};

} // namespace rir
