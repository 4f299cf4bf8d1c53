/*
 * Holds an accounting table's columns, rows of owned cells and named pick lists, reads and writes
 * them as XML, and grades what the student enters. A slot with no cell is a null pointer. Each
 * cell points back at its row and may link other cells, and the link is kept on both sides, so a
 * linked cell has at most one owner. Loading reads the attributes, then columns, rows and lists,
 * and finally resolves the links and logs bad list references. Grading first pairs grouped list
 * cells with MatchGroups, then runs CheckCell on every cell, and CheckAnswer turns the counts into
 * a score. The grid control is created here and given the table, and expression conditions reach
 * single cells through CellReferenceValue.
 */
#include "objects/RIRAccountingTable.h"

#include "expr/RIRExpression.h"
#include "objects/RIRAccountingGrid.h"
#include "platform/AsciiCase.h"
#include "platform/Color.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/StringListUtils.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRElement.h"
#include "problem/RIRMessage.h"
#include "problem/RIRProblem.h"
#include "utils/KvMath.h"
#include "utils/KvNumberScanner.h"
#include "utils/KvStrUtils.h"

#include <QLabel>
#include <cmath>

namespace rir {

namespace {

// A name's position is the enum value it stands for. readCell maps a name to its index and
// writeCell indexes by the value, so reordering the names changes what stored tables mean.
const QStringList& typeNames()
{
    static const QStringList names{QStringLiteral("text"), QStringLiteral("lookup"), QStringLiteral("inputfield"),
                                   QStringLiteral("inputlist")};
    return names;
}
// Indexed by TTDXCellUnderline in the same way as the type names, with none at 0 as the default.
const QStringList& underlineNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("single"), QStringLiteral("double")};
    return names;
}
// Indexed by TTDXCellAlign. Left sits at 0, the value readCell falls back to and writeCell omits.
const QStringList& alignNames()
{
    static const QStringList names{QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")};
    return names;
}

// Flag attributes are written as 1 or 0. writeCell only ever writes the 1 form and leaves false
// flags out.
QString boolText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// A missing list or an index outside it answers an empty string. So an unknown list name, or a
// ListItem of -1, shows and compares as nothing rather than failing.
QString listItem(const QStringList* items, int index)
{
    if (!items || index < 0 || index >= items->size())
        return QString();
    return items->at(index);
}

// RFC 4180: a field holding a comma, a quote, CR or LF is quoted, inner quotes doubled.
QString csvField(const QString& text)
{
    // Only the four characters that break a field cause quoting. For example, a,b becomes "a,b",
    // and say "hi" becomes "say ""hi""". A plain field is returned unchanged.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    return out + u'"';
}

} // namespace

// ---------------------------------------------------------------- cells

TTDXAccountingCell::~TTDXAccountingCell()
{
    // A cell that is linked by another removes itself from that owner's list so the owner never
    // keeps a freed pointer. ClearLinks then detaches the cells this one links.
    if (m_linkOwner)
        std::erase(m_linkOwner->m_links, this);
    ClearLinks();
}

int TTDXAccountingCell::RowIndex() const { return Row->Index(); }
TTDXAccountingTable* TTDXAccountingCell::Table() const { return Row->Table; }
QString TTDXAccountingCell::Address() const { return TTDXAccountingTable::AddressText(m_col, RowIndex()); }

void TTDXAccountingCell::ClearLinks()
{
    // Both sides are cut: each linked cell forgets its owner before the list empties, so no cell
    // is left naming this one as owner.
    for (TTDXAccountingCell* c : m_links)
        c->m_linkOwner = nullptr;
    m_links.clear();
}

void TTDXAccountingCell::AddLink(TTDXAccountingCell* cell)
{
    // Null and self links are ignored.
    if (!cell || cell == this)
        return;
    // A cell already linked elsewhere is moved rather than shared, so it sits in one owner's list
    // only. Adding a cell that this cell already links erases it and appends it again, which moves
    // it to the end without a duplicate.
    if (cell->m_linkOwner)
        std::erase(cell->m_linkOwner->m_links, cell);
    cell->m_linkOwner = this;
    m_links.push_back(cell);
}

QString TTDXAccountingCell::EffectiveFormat() const
{
    // Formats that are blank or only spaces count as unset. The lookup goes cell, then column
    // (only when the column index lies within the table), then table, and ends at the built-in
    // default.
    if (!Format.trimmed().isEmpty())
        return Format;
    const TTDXAccountingTable* table = Table();
    if (m_col < table->ColCount() && !table->Column(m_col)->Format.trimmed().isEmpty())
        return table->Column(m_col)->Format;
    if (!table->Format.trimmed().isEmpty())
        return table->Format;
    return QStringLiteral("$(#,###.##)");
}

double TTDXAccountingCell::CorrectValue() const
{
    // The cell's Text is an expression evaluated with the problem's substitutions.
    TTDXExpression expression = TTDXExpression::CreateSubstituting(Table()->Problem());
    expression.SetText(Text);
    try {
        return expression.EvaluateValue().toDouble();
    } catch (const std::exception& e) {
        // A failure is logged under the cell's name and rethrown. Callers decide how an amount
        // that cannot be worked out grades; CheckCell, for one, catches it and marks the table.
        Table()->LogEvaluationMistake(MistakeName(), e,
                                      CannotCheckOutcome(QStringLiteral("the table"),
                                                                          QStringLiteral("an amount")));
        throw;
    }
}

QString TTDXAccountingCell::MistakeName() const
{
    return QStringLiteral("cell %1 text").arg(Address());
}

QString TTDXAccountingCell::CorrectText() const
{
    // An input field whose source has blank text expects no amount. It answers empty without
    // evaluating anything, so it never throws.
    if (CellType == ctInputField && Source()->Text.trimmed().isEmpty())
        return QString();
    const double value = CorrectValue();
    // With a problem, the problem's number formatting is used. Without one, the format is applied
    // directly. Either way, CorrectValue may throw.
    if (TTDXProblem* problem = Table()->Problem())
        return problem->FormatNumber(EffectiveFormat(), value);
    return FormatNumberLike(EffectiveFormat(), value);
}

QString TTDXAccountingCell::CorrectListText() const
{
    // Only lookup and input-list cells name a list item. The stored ListItem is looked up in the
    // named list and its references are expanded.
    if (CellType != ctLookup && CellType != ctInputList)
        return QString();
    const TTDXAccountingTable* table = Table();
    return table->ExpandText(listItem(table->FindList(ListName), ListItem));
}

QString TTDXAccountingCell::ResponseListText() const
{
    // For an input field this is the typed Response exactly as written. IsCellCorrect relies on it
    // to see whether anything was given.
    if (CellType == ctInputField)
        return Response;
    if (CellType != ctInputList)
        return QString();
    const TTDXAccountingTable* table = Table();
    // The student's ChosenItem takes the place of the key's ListItem. A pick of -1 answers empty
    // through listItem.
    return table->ExpandText(listItem(table->FindList(ListName), ChosenItem));
}

QString TTDXAccountingCell::ShownText() const
{
    // Text cells show their expanded Text and lookup cells show their list item. Input cells have
    // no fixed text and answer empty.
    if (CellType == ctText)
        return Table()->ExpandText(Text);
    if (CellType == ctLookup)
        return CorrectListText();
    return QString();
}

bool TTDXAccountingCell::HasCorrectAnswer() const
{
    // The expectation is read from Source(), not from this cell. Callers wrap this in try blocks
    // and count a throw as having an answer.
    if (CellType == ctInputField)
        return !Source()->Text.trimmed().isEmpty();
    if (CellType == ctInputList)
        return !Source()->CorrectListText().isEmpty();
    return false;
}

bool TTDXAccountingCell::HasResponse() const
{
    if (CellType == ctInputField)
        return !Response.trimmed().isEmpty();
    // A list cell counts as answered once any item is picked. An amount cell counts as answered
    // once its Response has anything other than spaces.
    if (CellType == ctInputList)
        return ChosenItem >= 0;
    return false;
}

bool TTDXAccountingCell::IsCellCorrect() const
{
    // A cell that the last check marked correct stays correct. Otherwise it is correct only when
    // nothing was expected and nothing was given, for example an input field with blank source
    // text and blank Response. Any exception counts as not correct.
    if (CheckedCorrect)
        return true;
    try {
        return !HasCorrectAnswer() && ResponseListText().trimmed().isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------- the table

TTDXAccountingTable::TTDXAccountingTable(TTDXObjectHolder* owner) : TTDXInputObject(owner)
{
    // A new table has one column and one row, and that row's single slot starts empty.
    ElementName = QStringLiteral("acctable");
    AddColumn();
    AddRow();
}

TTDXAccountingTable::~TTDXAccountingTable()
{
    removeAll();
}

void TTDXAccountingTable::removeAll()
{
    // WrongCell points into the rows, so it is dropped before they go.
    WrongCell = nullptr;
    // Cells unlink themselves as they go; links are dropped first so none points at a freed cell.
    for (auto& row : Rows)
        for (auto& cell : row->Cells)
            if (cell)
                cell->ClearLinks();
    // Rows own their cells, so clearing them frees every cell, and each cell unlinks itself in its
    // destructor.
    Rows.clear();
    Columns.clear();
}

TTDXAccountingCell* TTDXAccountingTable::Cell(int col, int row) const
{
    // at() throws on indexes out of range. The answer is null for an empty slot.
    return Rows.at(size_t(row))->Cells.at(size_t(col)).get();
}

TTDXAccountingCell* TTDXAccountingTable::CellOrNull(int col, int row) const
{
    // Unlike Cell, indexes out of range answer null. ReadReviewData and ResolveLinks rely on this
    // to pass over foreign positions.
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return nullptr;
    return Cell(col, row);
}

TTDXAccountingColumn* TTDXAccountingTable::AddColumn()
{
    // The product is taken in 64 bits so it cannot overflow. For example, with 10 rows and 5
    // columns, adding a column tests 6 × 10 against MaxCells.
    if (ColCount() >= MaxColumns || qint64(ColCount() + 1) * RowCount() > MaxCells)
        throw Exception(QStringLiteral("An accounting table may have at most %1 columns and %2 cells.")
                            .arg(MaxColumns)
                            .arg(MaxCells));
    Columns.push_back(std::make_unique<TTDXAccountingColumn>(this));
    // Every existing row gets an empty slot, so all rows keep exactly ColCount slots.
    for (auto& row : Rows)
        row->Cells.emplace_back();
    return Columns.back().get();
}

TTDXAccountingRow* TTDXAccountingTable::AddRow()
{
    // Same limits as AddColumn, with the row and column counts swapped.
    if (RowCount() >= MaxRows || qint64(RowCount() + 1) * ColCount() > MaxCells)
        throw Exception(QStringLiteral("An accounting table may have at most %1 rows and %2 cells.")
                            .arg(MaxRows)
                            .arg(MaxCells));
    // The index argument is computed before the push, so the new row gets the old row count, which
    // is its own position.
    Rows.push_back(std::make_unique<TTDXAccountingRow>(this, RowCount()));
    // All slots start empty. A cell only appears through SetCell or readRow.
    Rows.back()->Cells.resize(Columns.size());
    return Rows.back().get();
}

TTDXAccountingCell* TTDXAccountingTable::SetCell(int col, int row)
{
    // A cell already in the slot is replaced and freed, and its destructor unlinks it.
    auto& slot = Rows.at(size_t(row))->Cells.at(size_t(col));
    slot = std::make_unique<TTDXAccountingCell>(Rows[size_t(row)].get(), col);
    return slot.get();
}

bool TTDXAccountingTable::HasInputCell() const
{
    // Empty slots are passed over. The scan stops at the first input cell.
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells)
            if (cell && cell->IsInput())
                return true;
    return false;
}

const QStringList* TTDXAccountingTable::FindList(const QString& name) const
{
    // The first list whose name matches by ascii::equal wins. The answer is null when no list
    // matches, and callers treat that as showing nothing.
    for (const TTDXAccountingList& list : Lists)
        if (ascii::equal(list.Name, name))
            return &list.Items;
    return nullptr;
}

QString TTDXAccountingTable::ExpandText(const QString& text) const
{
    // Without a problem, the text is answered as written.
    if (TTDXProblem* problem = Problem())
        return problem->ExpandReferences(text, 8);
    return text;
}

QString TTDXAccountingTable::AddressText(int col, int row)
{
    // Column 0, row 0 gives A1, and column 2, row 9 gives C10. The letter is a single character
    // counted from A.
    return QString(QChar(u'A' + col)) + numtext::formatInt(row + 1);
}

std::optional<std::pair<int, int>> TTDXAccountingTable::ParseAddress(const QString& text)
{
    // A text of one character or less is treated as no address and answers nullopt without
    // raising. A bad letter or row part does raise.
    if (text.size() <= 1)
        return std::nullopt;
    // A lowercase letter is folded to uppercase, so b12 reads as column 1, row 11.
    QChar first = text.at(0);
    if (first >= u'a' && first <= u'z')
        first = QChar(first.unicode() - 32);
    if (first < u'A' || first > u'Z')
        throw Exception(QStringLiteral("First character of cell address must be A-Z"));
    const QString rest = text.mid(1);
    // At most nine digits are accepted, so toInt always fits an int. A0 reads as row -1, which
    // CellOrNull then rejects.
    bool digits = !rest.isEmpty() && rest.size() <= 9;
    for (QChar c : rest)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        throw Exception(QStringLiteral("Invalid cell row number"));
    return std::make_pair(first.unicode() - u'A', rest.toInt() - 1);
}

QStringList TTDXAccountingTable::ResolveLinks(TTDXAccountingCell& cell)
{
    // Old links are cleared first, so resolving again replaces them rather than adding to them.
    cell.ClearLinks();
    QStringList skipped;
    if (cell.LinksText.trimmed().isEmpty())
        return skipped;
    // Each comma-separated item that parses and names a cell of the table is linked. Unreadable
    // items, or items outside the table, are collected for the caller's log, and blank items are
    // dropped silently.
    for (const QString& item : strlist::fromCommaText(cell.LinksText)) {
        TTDXAccountingCell* target = nullptr;
        try {
            if (const auto at = ParseAddress(item.trimmed()))
                target = CellOrNull(at->first, at->second);
        } catch (const std::exception&) {
            // an unreadable address is skipped
        }
        if (target)
            cell.AddLink(target);
        else if (!item.trimmed().isEmpty())
            skipped << item.trimmed();
    }
    return skipped;
}

void TTDXAccountingTable::ResolveAllLinks()
{
    // Resolves every cell's LinksText afresh. Empty slots are passed over.
    for (auto& row : Rows)
        for (auto& cell : row->Cells)
            if (cell)
                ResolveLinks(*cell);
}

// ---------------------------------------------------------------- reading and writing

void TTDXAccountingTable::ReadXML(const TDomElement& element)
{
    // Everything earlier is removed first, so a reread replaces the cells. Lists are replaced only
    // if a lists element appears.
    removeAll();
    DialogWidth = AttrToInt(element.getAttribute(u"dlgw"), 0);
    DialogHeight = AttrToInt(element.getAttribute(u"dlgh"), 0);
    Format = element.getAttribute(u"format");
    AllowDollar = AttrToBool(element.getAttribute(u"allowdollar"), false);
    AllowNegParen = AttrToBool(element.getAttribute(u"allownegparen"), false);
    BackColor = AttrToColor(element.getAttribute(u"backcolor"), clWhite);
    BorderColor = AttrToColor(element.getAttribute(u"bordercolor"), clWhite);
    BorderWidth = AttrToInt(element.getAttribute(u"borderwidth"), 0);
    // The base reads its own attributes after the table's.
    TTDXInputObject::ReadXML(element);
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        if (child.nameIs(u"columns") || ascii::equal(child.name(), u"columns")) {
            // Each col element appends a column and gives a slot to any rows that already exist.
            for (xml::XmlNode* col : child.childElementsIgnoreCase(u"col"))
                readColumn(*col);
        } else if (ascii::equal(child.name(), u"rows")) {
            for (xml::XmlNode* row : child.childElementsIgnoreCase(u"row"))
                readRow(*row);
        } else if (ascii::equal(child.name(), u"lists")) {
            Lists.clear();
            for (xml::XmlNode* list : child.childElementsIgnoreCase(u"list")) {
                TTDXAccountingList l;
                l.Name = list->getAttribute(u"name");
                for (xml::XmlNode* item : list->childElementsIgnoreCase(u"item"))
                    l.Items << item->getAttribute(u"text");
                Lists.push_back(std::move(l));
            }
        }
    }
    // A table that read no columns or no rows still gets one of each, just as the constructor
    // gives.
    if (Columns.empty())
        AddColumn();
    if (Rows.empty())
        AddRow();
    // A list cell whose list the table does not hold shows nothing; an address of a link that
    // is no cell of the table links nothing.
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells) {
            if (!cell)
                continue;
            if (const QStringList skipped = ResolveLinks(*cell); !skipped.isEmpty())
                LogLoadMistake(QStringLiteral("cell %1 links \"%2\"").arg(cell->Address(), cell->LinksText),
                               NamesOfList(skipped) + QStringLiteral(" no cell of the table; the amounts there are not linked"));
            // The checks below only concern cells that name a list item.
            if (cell->CellType != ctInputList && cell->CellType != ctLookup)
                continue;
            const QStringList* list = FindList(cell->ListName);
            const QString outcome = cell->CellType == ctLookup
                ? QStringLiteral("the cell shows nothing")
                : QStringLiteral("the correct account is empty, and no account chosen is graded as correct");
            // An item is named by its place in the list, not by its text.
            const QString written = cell->ListItemText.trimmed();
            // A blank item, or one that reads as a whole number, is acceptable. A text such as an
            // account name is not.
            const bool itemReads = written.isEmpty() || parseStoredInt(written);
            if (!itemReads) {
                // When the written text matches an item's text, the log names that item's place.
                // For example, listitem Cash in a list whose item 2 is Cash adds ": Cash is 2".
                const qsizetype at = list ? list->indexOf(written, Qt::CaseInsensitive) : -1;
                const QString named = at < 0 ? QString() : QStringLiteral(": %1 is %2").arg(list->at(at)).arg(at);
                LogLoadMistake(QStringLiteral("cell %1 listitem \"%2\"").arg(cell->Address(), QuotedText(written)),
                               QStringLiteral("not a whole number (an item of a list is named by its place, counted from "
                                              "0%1); %2")
                                   .arg(named, outcome));
            }
            if (!list)
                LogNamesNothing(QStringLiteral("cell %1 list").arg(cell->Address()), cell->ListName,
                                QStringLiteral("list"), QStringLiteral("the cell shows nothing"));
            // An item past the list is an empty account: the key shows none, and no account
            // the student picks is it.
            else if (itemReads && cell->ListItem >= list->size())
                LogLoadMistake(QStringLiteral("cell %1 listitem \"%2\"").arg(cell->Address()).arg(cell->ListItem),
                               QStringLiteral("not an item of list \"%1\" (%2 %3, counted from 0); %4")
                                   .arg(cell->ListName)
                                   .arg(list->size())
                                   .arg(list->size() == 1 ? QStringLiteral("item") : QStringLiteral("items"), outcome));
        }
}

void TTDXAccountingTable::readColumn(const TDomElement& element)
{
    // A width attribute above 0 wins and is divided by 11, so 165 becomes 15. Otherwise widthm is
    // used, and it defaults to 15.
    TTDXAccountingColumn* col = AddColumn();
    const int width = AttrToInt(element.getAttribute(u"width"), 0);
    if (width > 0)
        col->Width = width / 11.0;
    else
        col->Width = AttrToFloat(element.getAttribute(u"widthm"), 15);
    // A width the grid could not draw falls back to the default.
    if (!std::isfinite(col->Width) || col->Width < 0 || col->Width > 1000)
        col->Width = 15;
    col->Format = element.getAttribute(u"format");
}

void TTDXAccountingTable::readRow(const TDomElement& element)
{
    TTDXAccountingRow* row = AddRow();
    size_t slot = 0;
    // Cell elements fill slots in order. Those past the column count are dropped.
    for (xml::XmlNode* cellElement : element.childElementsIgnoreCase(u"cell")) {
        if (slot >= row->Cells.size())
            break;
        // A cell element with no attributes leaves its slot empty. writeCell relies on this when
        // it writes a default cell with a type attribute.
        if (!cellElement->attributes().empty()) {
            auto cell = std::make_unique<TTDXAccountingCell>(row, int(slot));
            readCell(*cell, *cellElement);
            // An input field's amount text is checked as soon as it is read, and the mistake is
            // logged under the cell's name.
            if (cell->CellType == ctInputField)
                CheckNumberText(cell->MistakeName(), cell->Text, QStringLiteral("the amount cannot be worked out"));
            row->Cells[slot] = std::move(cell);
        }
        ++slot;
    }
}

void TTDXAccountingTable::readCell(TTDXAccountingCell& cell, const TDomElement& e)
{
    cell.Text = e.getAttribute(u"text");
    // Unknown type names fall back to index 0, which makes the cell a text cell.
    cell.CellType = TTDXCellType(NameIndex(e.getAttribute(u"type"), typeNames(), 0));
    cell.ListName = e.getAttribute(u"list");
    {
        // An item that is not a number is named with the cell, once the lists are read.
        const AttributeReading::Quiet quiet;
        // ListItemText keeps the written text so that ReadXML can report it after the lists are
        // read. ListItem takes AttrToInt's default of -1 when the text does not read.
        cell.ListItemText = e.getAttribute(u"listitem");
        cell.ListItem = AttrToInt(cell.ListItemText, -1);
    }
    // Indents are clamped to 0–1000.
    cell.Indent = std::clamp(AttrToInt(e.getAttribute(u"indent"), 0), 0, 1000);
    cell.ConditionalIndent = AttrToBool(e.getAttribute(u"conditionalindent"), false);
    cell.Bold = AttrToBool(e.getAttribute(u"bold"), false);
    cell.Italic = AttrToBool(e.getAttribute(u"italic"), false);
    cell.Underline = TTDXCellUnderline(NameIndex(e.getAttribute(u"underline"), underlineNames(), 0));
    cell.ShowEll = AttrToBool(e.getAttribute(u"showell"), false);
    cell.Align = TTDXCellAlign(NameIndex(e.getAttribute(u"align"), alignNames(), 0));
    cell.Format = e.getAttribute(u"format");
    cell.IsNumber = AttrToBool(e.getAttribute(u"isnumber"), false);
    cell.IgnoreNegative = AttrToBool(e.getAttribute(u"ignorenegative"), false);
    cell.Group = e.getAttribute(u"group");
    cell.LinksText = e.getAttribute(u"links");
    // clNone, the default, means no fill, and writeCell omits it.
    cell.Fill = AttrToColor(e.getAttribute(u"fill"), clNone);
    cell.BorderColour = AttrToColor(e.getAttribute(u"bordercolor"), clBlack);
    // Negative spans become 0, and spans above MaxColumns are cut to MaxColumns.
    cell.ColSpan = std::clamp(AttrToInt(e.getAttribute(u"colspan"), 0), 0, MaxColumns);
    const QString border = e.getAttribute(u"border");
    if (!border.isEmpty()) {
        // top, left, bottom, right
        // The text lists top, left, bottom, right; the rectangle holds them as its coordinates.
        int left, top, right, bottom;
        TextToRect(border).getCoords(&left, &top, &right, &bottom);
        // Lines wider than a cell could hold are cut to 100 pixels.
        auto cut = [](int w) { return std::clamp(w, -100, 100); };
        cell.Border = {cut(left), cut(top), cut(right), cut(bottom)};
    }
}

void TTDXAccountingTable::WriteXML(TDomElement& element)
{
    // The base attributes are written first. Then come lists, columns and rows in that order, so a
    // reread creates the columns before AddRow sizes each row's slots.
    TTDXInputObject::WriteXML(element);
    element.setAttribute(QStringLiteral("dlgw"), numtext::formatInt(DialogWidth));
    element.setAttribute(QStringLiteral("dlgh"), numtext::formatInt(DialogHeight));
    if (!Format.isEmpty())
        element.setAttribute(QStringLiteral("format"), Format);
    if (AllowDollar)
        element.setAttribute(QStringLiteral("allowdollar"), QStringLiteral("1"));
    if (AllowNegParen)
        element.setAttribute(QStringLiteral("allownegparen"), QStringLiteral("1"));
    element.setAttribute(QStringLiteral("backcolor"), color::toString(BackColor));
    element.setAttribute(QStringLiteral("bordercolor"), color::toString(BorderColor));
    element.setAttribute(QStringLiteral("borderwidth"), numtext::formatInt(BorderWidth));
    xml::XmlNode* lists = element.appendElement(QStringLiteral("lists"));
    for (const TTDXAccountingList& l : Lists) {
        xml::XmlNode* list = lists->appendElement(QStringLiteral("list"));
        list->setAttribute(QStringLiteral("name"), l.Name);
        for (const QString& item : l.Items)
            list->appendElement(QStringLiteral("item"))->setAttribute(QStringLiteral("text"), item);
    }
    xml::XmlNode* columns = element.appendElement(QStringLiteral("columns"));
    for (const auto& c : Columns) {
        xml::XmlNode* col = columns->appendElement(QStringLiteral("col"));
        // Only widthm is written, so a reread takes this value and not the width attribute.
        col->setAttribute(QStringLiteral("widthm"), numtext::formatShortest(c->Width));
        if (!c->Format.isEmpty())
            col->setAttribute(QStringLiteral("format"), c->Format);
    }
    xml::XmlNode* rows = element.appendElement(QStringLiteral("rows"));
    for (const auto& r : Rows) {
        xml::XmlNode* row = rows->appendElement(QStringLiteral("row"));
        for (const auto& cell : r->Cells) {
            // Every slot writes a cell element, empty or not, so slot positions survive a round
            // trip. An empty slot writes one without attributes and reads back as empty.
            xml::XmlNode* c = row->appendElement(QStringLiteral("cell"));
            if (cell)
                writeCell(*cell, *c);
        }
    }
}

void TTDXAccountingTable::writeCell(const TTDXAccountingCell& cell, TDomElement& e) const
{
    auto set = [&e](const char16_t* name, const QString& value) { e.setAttribute(QString::fromUtf16(name), value); };
    // Only values that differ from readCell's defaults are written.
    if (cell.CellType != ctText)
        set(u"type", typeNames().at(cell.CellType));
    if ((cell.CellType == ctText || cell.CellType == ctInputField) && !cell.Text.isEmpty())
        set(u"text", cell.Text);
    if (cell.CellType == ctLookup || cell.CellType == ctInputList) {
        if (!cell.ListName.isEmpty())
            set(u"list", cell.ListName);
        // A ListItem of -1, meaning no item, is left out, and readCell restores it as -1.
        if (cell.ListItem >= 0)
            set(u"listitem", numtext::formatInt(cell.ListItem));
        // The group is trimmed on writing but read back as written.
        if (!cell.Group.trimmed().isEmpty())
            set(u"group", cell.Group.trimmed());
    }
    if (cell.Indent > 0)
        set(u"indent", numtext::formatInt(cell.Indent));
    if (cell.ConditionalIndent)
        set(u"conditionalindent", boolText(true));
    if (cell.Underline != ulNone)
        set(u"underline", underlineNames().at(cell.Underline));
    if (cell.Bold)
        set(u"bold", boolText(true));
    if (cell.Italic)
        set(u"italic", boolText(true));
    if (cell.Align != caLeft)
        set(u"align", alignNames().at(cell.Align));
    if (cell.ShowEll)
        set(u"showell", boolText(true));
    if (!cell.Format.isEmpty())
        set(u"format", cell.Format);
    if (cell.IsNumber)
        set(u"isnumber", boolText(true));
    if (cell.IgnoreNegative)
        set(u"ignorenegative", boolText(true));
    if (cell.Fill != clNone)
        set(u"fill", color::toString(cell.Fill));
    if (cell.BorderColour != clBlack)
        set(u"bordercolor", color::toString(cell.BorderColour));
    if (cell.ColSpan != 0)
        set(u"colspan", numtext::formatInt(cell.ColSpan));
    // Written as top, left, bottom, right, the order readCell's text expects.
    if (!cell.Border.IsZero())
        set(u"border", QStringLiteral("%1,%2,%3,%4")
                           .arg(cell.Border.Top)
                           .arg(cell.Border.Left)
                           .arg(cell.Border.Bottom)
                           .arg(cell.Border.Right));
    // Links are written as cell addresses joined by commas, such as B3,C3, and ResolveLinks reads
    // them back.
    if (cell.LinkCount() > 0) {
        QStringList addresses;
        for (int i = 0; i < cell.LinkCount(); ++i)
            addresses << cell.Link(i)->Address();
        set(u"links", addresses.join(u','));
    }
    // A cell of nothing but defaults still has to read back as a cell, not as an empty slot.
    if (e.attributes().empty())
        set(u"type", typeNames().at(ctText));
}

// ---------------------------------------------------------------- answers

double TTDXAccountingTable::ReadAmount(const TTDXAccountingCell& cell) const
{
    // Commas and a minus sign are always accepted. A dollar sign and negative parentheses depend
    // on the table's flags, the SI forms and currency on the problem's, and without a problem the
    // currency is the dollar.
    int flags = ttnAllowComma | ttnAllowMinus;
    if (AllowDollar)
        flags |= ttnAllowCurrency;
    if (AllowNegParen)
        flags |= ttnAllowNegParens;
    TKvEqCurrency currency = ecDollar;
    if (TTDXProblem* problem = Problem()) {
        if (problem->SICommaFormatting)
            flags |= ttnSIComma;
        if (problem->SICommaDecimal)
            flags |= ttnDecimalComma;
        currency = TKvEqCurrency(problem->CurrencyType);
    }
    // A format with no integer digit places also accepts an amount that starts at the decimal
    // point.
    if (ScanNumberText(cell.EffectiveFormat()).IntDigits == 0)
        flags |= ttnAllowLeadingPoint;
    double value = 0;
    // A response that does not read raises. CheckCell and CellReferenceValue are the callers that
    // handle this.
    if (!TextToNumber(cell.Response.trimmed(), value, currency, flags))
        throw Exception(QStringLiteral("Invalid number"));
    return value;
}

TTDXCheckStatus TTDXAccountingTable::CheckCell(TTDXAccountingCell& cell)
{
    // Anything that raises below leaves the result as csWrong. The outer catch makes that
    // explicit.
    TTDXCheckStatus result = csWrong;
    try {
        const TTDXAccountingCell* source = cell.Source();
        // Cells that are not inputs always pass.
        if (!cell.IsInput()) {
            result = csCorrect;
        } else if (cell.CellType == ctInputList) {
            // Only the picked index is compared. -1 against a ListItem of -1 is correct, so a list
            // cell that expects nothing passes when nothing is picked.
            result = cell.ChosenItem == source->ListItem ? csCorrect : csWrong;
        } else if (source->Text.trimmed().isEmpty()) {
            // An amount cell with no expected amount passes only when left blank.
            result = cell.Response.trimmed().isEmpty() ? csCorrect : csWrong;
        } else {
            double amount = 0;
            bool read = true;
            try {
                amount = ReadAmount(cell);
            } catch (const std::exception&) {
                read = false;
            }
            // A blank response stays csWrong with no message. A response that does not read gets
            // the message and becomes the cell the check points at.
            if (!read) {
                if (!cell.Response.trimmed().isEmpty()) {
                    result = csWrongWithMessage;
                    WrongMessage = QStringLiteral("The value entered is not a valid number.");
                    WrongCell = &cell;
                }
            } else {
                double correct = 0;
                bool evaluated = true;
                try {
                    correct = source->CorrectValue();
                } catch (const std::exception&) {
                    evaluated = false;
                }
                // When the correct amount cannot be worked out, the cell stays csWrong and the
                // table is flagged. CheckAnswer then grades nothing.
                if (!evaluated) {
                    AmountNotWorkedOut = true;
                    WrongCell = &cell;
                } else {
                    // The correct value is compared as it is shown.
                    try {
                        const TKvNumberFormat record = ScanNumberText(cell.EffectiveFormat());
                        const TCurrencyType currency = Problem() ? Problem()->CurrencyType : currDollar;
                        const QString shown = Problem() ? Problem()->FormatNumberRec(record, correct)
                                                        : FormatNumberByRecord(record, correct, currency);
                        correct = ParseNumberText(shown, currency);
                    } catch (const std::exception&) {
                        // the unrounded value is kept
                    }
                    // Comparison uses zero tolerance. IgnoreNegative also passes an amount whose
                    // size matches, such as -500 typed against 500.
                    if (SameValueTol(amount, correct, 0))
                        result = csCorrect;
                    else if (cell.IgnoreNegative && SameValueTol(std::fabs(amount), std::fabs(correct), 0))
                        result = csCorrect;
                }
            }
        }
    } catch (const std::exception&) {
        result = csWrong;
    }
    // IsCellCorrect reads this mark afterwards.
    cell.CheckedCorrect = result == csCorrect;
    return result;
}

void TTDXAccountingTable::MatchGroups()
{
    // Every cell's pairing from the last check is cleared first.
    std::vector<TTDXAccountingCell*> grouped;
    for (auto& row : Rows)
        for (auto& cell : row->Cells)
            if (cell) {
                cell->MatchedCell = nullptr;
                cell->MatchedBy = nullptr;
                // Only input-list cells with a nonblank Group take part in pairing.
                if (cell->CellType == ctInputList && !cell->Group.isEmpty())
                    grouped.push_back(cell.get());
            }
    // Pairing links the cells both ways and pairs their linked cells index by index, as far as the
    // shorter link list goes.
    auto pair = [](TTDXAccountingCell* c, TTDXAccountingCell* m) {
        c->MatchedCell = m;
        m->MatchedBy = c;
        for (int i = 0; i < c->LinkCount() && i < m->LinkCount(); ++i) {
            c->Link(i)->MatchedCell = m->Link(i);
            m->Link(i)->MatchedBy = c->Link(i);
        }
    };
    std::vector<bool> done(grouped.size(), false);
    // done keeps each group from being collected twice. Members are gathered from the first
    // unpaired cell onward by ascii::equal on the group name.
    for (size_t first = 0; first < grouped.size(); ++first) {
        if (done[first])
            continue;
        const QString name = grouped[first]->Group;
        std::vector<TTDXAccountingCell*> members;
        for (size_t i = first; i < grouped.size(); ++i)
            if (!done[i] && ascii::equal(grouped[i]->Group, name)) {
                members.push_back(grouped[i]);
                done[i] = true;
            }
        // Each member can be taken from the pool once. Members are first paired with a member
        // whose key item equals their pick. For example, if A1 expects item 0 and A2 expects item
        // 1, and the student picks 1 in A1 and 0 in A2, then A1 pairs with A2 and A2 with A1.
        std::vector<TTDXAccountingCell*> pool = members;
        std::vector<bool> matched(members.size(), false);
        for (size_t i = 0; i < members.size(); ++i) {
            auto it = std::find_if(pool.begin(), pool.end(),
                                   [&](TTDXAccountingCell* p) { return p->ListItem == members[i]->ChosenItem; });
            if (it != pool.end()) {
                pair(members[i], *it);
                pool.erase(it);
                matched[i] = true;
            }
        }
        // Members with no match take the leftover pool members in order.
        for (size_t i = 0; i < members.size(); ++i)
            if (!matched[i] && !pool.empty()) {
                pair(members[i], pool.front());
                pool.erase(pool.begin());
            }
    }
}

TTDXCheckStatus TTDXAccountingTable::CheckTable(int& graded, int& correct)
{
    // The counters, message, wrong cell and flag are reset before each check, so nothing from an
    // earlier check survives.
    graded = correct = 0;
    WrongMessage.clear();
    WrongCell = nullptr;
    AmountNotWorkedOut = false;
    // A table with no responses returns before pairing and grading.
    if (TableIsEmpty())
        return csNoAnswer;
    MatchGroups();
    TTDXCheckStatus status = csCorrect;
    for (auto& row : Rows)
        for (auto& cell : row->Cells) {
            if (!cell)
                continue;
            const TTDXCheckStatus result = CheckCell(*cell);
            // The first result that is not correct decides the table's status.
            if (status == csCorrect && result != csCorrect)
                status = result;
            if (!cell->IsInput())
                continue;
            bool hasAnswer = false;
            try {
                hasAnswer = cell->HasCorrectAnswer();
            } catch (const std::exception&) {
                hasAnswer = true;
            }
            // An input cell that expects an answer always counts toward graded. A cell that
            // expects nothing counts only when it is wrong. For example, three expected cells with
            // two right, plus one amount typed into a blank cell, give graded 4 and correct 2.
            if (!hasAnswer) {
                if (result != csCorrect)
                    ++graded;
            } else {
                ++graded;
                if (result == csCorrect)
                    ++correct;
            }
        }
    return status;
}

bool TTDXAccountingTable::TableIsEmpty() const
{
    // Answers true only when no input cell has a response and at least one expects an answer. A
    // table that expects nothing is never treated as unanswered.
    bool anyAnswer = false;
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells) {
            if (!cell || !cell->IsInput())
                continue;
            if (cell->HasResponse())
                return false;
            // Once an expected answer is found, HasCorrectAnswer is not called again. A throw
            // counts as an expected answer.
            if (!anyAnswer) {
                try {
                    anyAnswer = cell->HasCorrectAnswer();
                } catch (const std::exception&) {
                    anyAnswer = true;
                }
            }
        }
    return anyAnswer;
}

Value TTDXAccountingTable::CellReferenceValue(const QString& name, const QString& part)
{
    // Accepts B3 or @B3.
    QString address = name;
    if (address.startsWith(u'@'))
        address.remove(0, 1);
    // An unreadable address raises from ParseAddress. A one-character name answers empty text.
    const auto at = ParseAddress(address);
    if (!at)
        return Value::fromText(QString());
    // A row outside the table, or a column past the count, raises.
    if (at->second < 0 || at->second >= RowCount() || at->first >= ColCount())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(at->second < 0 || at->second >= RowCount() ? at->second : at->first));
    TTDXAccountingCell* cell = Cell(at->first, at->second);
    if (!cell)
        return Value::fromText(QString());
    const bool isAbs = ascii::equal(part, u"abs");
    // Unless the part is abs, the cell whose pick was paired with this cell's key is consulted.
    TTDXAccountingCell* consulted = cell->MatchedBy && !isAbs ? cell->MatchedBy : cell;
    if (ascii::equal(part, u"iscorrect"))
        return Value::fromBool(consulted->IsCellCorrect());
    if (ascii::equal(part, u"iswrong"))
        return Value::fromBool(!consulted->IsCellCorrect());
    // The switch follows this cell's own type, while the value is read from the consulted cell.
    switch (cell->CellType) {
    case ctText:
    case ctLookup:
        return Value::fromText(consulted->ShownText());
    case ctInputField:
        if (consulted->Response.isEmpty())
            return Value::formatted(QString(), 0);
        // The response text is kept together with its read amount. An unreadable response raises
        // from ReadAmount.
        return Value::formatted(consulted->Response, ReadAmount(*consulted));
    case ctInputList:
        return Value::fromText(consulted->ResponseListText());
    }
    return Value::fromText(QString());
}

// fieldText supplies each cell's text; the grid passes its own display text.
QString TTDXAccountingTable::ExportText(const std::function<QString(int col, int row)>& fieldText) const
{
    QString out;
    for (int r = 0; r < RowCount(); ++r) {
        for (int c = 0; c < ColCount(); ++c) {
            if (c > 0)
                out += u',';
            out += csvField(fieldText(c, r));
        }
        // Every row ends with CRLF, including the last. A 2×2 table gives a,b CRLF c,d CRLF.
        out += QStringLiteral("\r\n");
    }
    return out;
}

// ---------------------------------------------------------------- object operations

int TTDXAccountingTable::GetDefaultPoints()
{
    // Scores one point for each input cell that expects an answer, and a throw counts as expecting
    // one. This matches how CheckTable counts the cells that are always graded.
    int count = 0;
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells)
            if (cell && cell->IsInput()) {
                try {
                    if (cell->HasCorrectAnswer())
                        ++count;
                } catch (const std::exception&) {
                    ++count;
                }
            }
    return count;
}

TTDXAccountingGrid* TTDXAccountingTable::Grid() const
{
    return qobject_cast<TTDXAccountingGrid*>(m_grid.data());
}

QWidget* TTDXAccountingTable::CreateControl(TCustomRichView*, const QStringList&, const QString& propName)
{
    // An empty property name makes the answer grid. Output and response make display grids, and
    // any other name a label.
    const bool output = ascii::equal(propName, u"output");
    const bool response = ascii::equal(propName, u"response");
    if (!propName.isEmpty() && !output && !response) {
        auto* label = new QLabel(QStringLiteral("Cannot be printed"));
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->adjustSize();
        return label;
    }
    auto* grid = new TTDXAccountingGrid(output, response);
    grid->resize(1, 1);
    // While correct answers are shown, the grid is disabled.
    grid->setEnabled(!ProblemShowsCorrectAnswers());
    // Only the answer grid is remembered and adds the table's possible points.
    if (propName.isEmpty()) {
        m_grid = grid;
        if (HasInputCell() && Problem())
            Problem()->AddPossiblePoints(GetPoints());
    }
    return grid;
}

void TTDXAccountingTable::InitControl(TCustomRichView*, QWidget* control, int&)
{
    auto* grid = qobject_cast<TTDXAccountingGrid*>(control);
    if (!grid)
        return;
    // Editing is switched on only for the answer grid of an unfinished table that has input cells
    // and is not showing answers.
    grid->AutoSize = true;
    grid->SetTable(this);
    if (!Finished && !grid->OutputMode && !grid->ResponseMode && HasInputCell() && !ProblemShowsCorrectAnswers())
        grid->SetOptions(grid->Options() | goEditing | goAlwaysShowEditor);
}

void TTDXAccountingTable::PlaceControl(TCustomRichView* richView, TRVControlItemInfo& item)
{
    // Placing reuses InitControl, and the shift value it writes is not used.
    int shift = 0;
    InitControl(richView, item.control(), shift);
}

void TTDXAccountingTable::ClearComputedValue()
{
    // Once review data has been loaded, the base clearing is skipped.
    if (!ReviewLoaded)
        TTDXInputObject::ClearComputedValue();
}

void TTDXAccountingTable::Clear()
{
    TTDXInputObject::Clear();
    removeAll();
    // Unlike removeAll, a full clear also drops the lists.
    Lists.clear();
}

void TTDXAccountingTable::ResetAnswer()
{
    TTDXInputObject::ResetAnswer();
    ShowingCorrectAnswers = false;
}

bool TTDXAccountingTable::IsInputControl(TTDXControlInfo& info)
{
    return !Finished && IsAnswerBox(info);
}

bool TTDXAccountingTable::IsAnswerBox(TTDXControlInfo& info)
{
    // Output grids, response grids and non-grid property controls are never answer boxes.
    auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data());
    if (grid && (grid->OutputMode || grid->ResponseMode))
        return false;
    if (!grid && !info.PropName.isEmpty())
        return false;
    return HasInputCell();
}

bool TTDXAccountingTable::IsEmpty(TTDXControlInfo& info)
{
    // Text still in an open editor counts as an answer, even before it reaches a cell.
    if (auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data()))
        if (grid->EditorHoldsText())
            return false;
    return TableIsEmpty();
}

TTDXCheckStatus TTDXAccountingTable::CheckAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::CheckAnswer(info);
    auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data());
    // The editor is closed before grading.
    if (grid)
        grid->HideEditor(true);
    int graded = 0, correct = 0;
    const TTDXCheckStatus status = CheckTable(graded, correct);
    if (status == csNoAnswer) {
        Correct = false;
        Score = 0;
        return status;
    }
    // An amount typed against a correct amount that cannot be worked out may be right: the
    // check grades nothing (the amount is named once).
    if (status != csCorrect && AmountNotWorkedOut) {
        Correct = false;
        Score = 0;
        throw ELoggedFailure(QStringLiteral("An amount of table <%1> cannot be worked out.").arg(Name()));
    }
    info.CheckMessage = WrongMessage;
    Correct = status == csCorrect;
    // The score is the share of the table's points the correct cells earn. With 4 points, graded 4
    // and correct 3 it is 3.0, and graded 0 gives 0.
    Score = graded < 1 ? 0.0 : double(GetPoints()) * correct / graded;
    // The current cell moves to the wrong cell and its editor opens. Failures there leave the
    // grade unchanged.
    if (status != csCorrect && WrongCell && grid) {
        try {
            grid->FocusCellIfMoved(WrongCell->ColIndex(), WrongCell->RowIndex());
            grid->ShowEditor();
        } catch (const std::exception&) {
            // the editor may not open; the check stands
        }
    }
    if (grid)
        grid->update();
    return status;
}

void TTDXAccountingTable::StoreResponse(TTDXControlInfo&)
{
    // The cells are written while the student types.
}

bool TTDXAccountingTable::ProblemShowsCorrectAnswers() const
{
    return ShowingCorrectAnswers || (Problem() && Problem()->ReviewMode);
}

void TTDXAccountingTable::ShowCorrectAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ShowCorrectAnswer(info);
    ShowingCorrectAnswers = true;
    // Socratic problems do not record that correct answers were shown.
    if (TTDXProblem* problem = Problem(); problem && problem->ProblemType != rirSocraticEx)
        problem->CorrectAnswersShown = true;
    if (QWidget* c = info.Control.data())
        c->update();
}

void TTDXAccountingTable::ClearAnswer(TTDXControlInfo& info)
{
    TTDXInputObject::ClearAnswer(info);
    auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data());
    if (grid)
        grid->HideEditor(true);
    // Responses, picks and check marks are reset, while each cell's own text and key stay.
    for (auto& row : Rows)
        for (auto& cell : row->Cells)
            if (cell) {
                cell->CheckedCorrect = false;
                cell->Response.clear();
                cell->ChosenItem = -1;
            }
    if (grid)
        grid->update();
}

void TTDXAccountingTable::FinishControl(TTDXControlInfo& info)
{
    TTDXInputObject::FinishControl(info);
    if (auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data()))
        grid->Finish();
}

std::unique_ptr<TDomElement> TTDXAccountingTable::WriteReviewData(TDomElement&)
{
    auto data = xml::XmlNode::createElement(QStringLiteral("data"));
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells) {
            if (!cell)
                continue;
            QString value;
            // List cells always write their pick, even -1. Amount cells write only a response that
            // is not empty, and each entry carries its row and column.
            if (cell->CellType == ctInputList)
                value = numtext::formatInt(cell->ChosenItem);
            else if (cell->CellType == ctInputField && !cell->Response.isEmpty())
                value = cell->Response;
            else
                continue;
            xml::XmlNode* c = data->appendElement(QStringLiteral("cell"));
            c->setAttribute(QStringLiteral("value"), value);
            c->setAttribute(QStringLiteral("row"), numtext::formatInt(cell->RowIndex()));
            c->setAttribute(QStringLiteral("col"), numtext::formatInt(cell->ColIndex()));
        }
    return data;
}

void TTDXAccountingTable::ReadReviewData(const TDomElement& element)
{
    // Positions outside the table, or empty slots, are ignored.
    ReviewLoaded = true;
    for (xml::XmlNode* child : element.childElementsIgnoreCase(u"cell")) {
        const int row = AttrToInt(child->getAttribute(u"row"), -1);
        const int col = AttrToInt(child->getAttribute(u"col"), -1);
        TTDXAccountingCell* cell = CellOrNull(col, row);
        if (!cell)
            continue;
        if (cell->CellType == ctInputField)
            cell->Response = child->getAttribute(u"value");
        else if (cell->CellType == ctInputList)
            cell->ChosenItem = std::max(-1, AttrToInt(child->getAttribute(u"value"), -1));
    }
}

QWidget* TTDXAccountingTable::GetFocusControl(TTDXControlInfo& info)
{
    // When the editor has the focus, it is the control focus returns to, rather than the grid.
    if (auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data()))
        if (TKvInplaceEdit* editor = grid->InplaceEditor(); editor && editor->hasFocus())
            return editor;
    return TTDXInputObject::GetFocusControl(info);
}

void TTDXAccountingTable::TakeKeyboardAfterPopup(TTDXControlInfo& info)
{
    // The table is one answer box: its first input cell takes the keyboard, not the cell the
    // check left current (the popup took the keys in between without the grid seeing them go).
    if (auto* grid = qobject_cast<TTDXAccountingGrid*>(info.Control.data()))
        grid->TakeKeyboardBack();
    else
        TTDXInputObject::TakeKeyboardAfterPopup(info);
}

void TTDXAccountingTable::GetHintOffset(QWidget* control, int& offset, bool& found)
{
    // found stays false unless the grid has a cell at its current position, or the control is the
    // editor. For a cell at top 40 and height 20, with the client area at top 2, the offset is 52.
    found = false;
    if (auto* grid = qobject_cast<TTDXAccountingGrid*>(control)) {
        if (grid->CellAt(grid->Col(), grid->Row())) {
            const QRect r = grid->CellRect(grid->Col(), grid->Row()).translated(grid->ClientRect().topLeft());
            offset = r.top() + r.height() / 2;
            found = true;
        }
    } else if (auto* editor = qobject_cast<TTDXAccountingInPlaceEdit*>(control)) {
        offset = editor->height() / 2;
        found = true;
    }
}

QStringList TTDXAccountingTable::FormatTexts() const
{
    // Non-blank formats are collected table first, then columns, then cells.
    QStringList out;
    if (!Format.trimmed().isEmpty())
        out << Format;
    for (const auto& c : Columns)
        if (!c->Format.trimmed().isEmpty())
            out << c->Format;
    for (const auto& row : Rows)
        for (const auto& cell : row->Cells)
            if (cell && !cell->Format.trimmed().isEmpty())
                out << cell->Format;
    return out;
}

// The table offers no single response or output value; conditions read cells through
// CellReferenceValue.
void TTDXAccountingTable::GetResponse(Value& value) { value = Value::fromText(QString()); }
void TTDXAccountingTable::GetOutput(Value& value) { value = Value::fromText(QString()); }

std::unique_ptr<TTDXMessage> TTDXAccountingTable::NewMessage()
{
    auto message = TTDXInputObject::NewMessage();
    // Properties are checked when a condition is parsed. Only none, abs, iscorrect and iswrong are
    // accepted.
    message->OnConditionObjectParsed = [this](TTDXExpr*, const QString& name, int, const QString& part) {
        if (!part.isEmpty() && !ascii::equal(part, u"abs") && !ascii::equal(part, u"iscorrect")
            && !ascii::equal(part, u"iswrong"))
            throw Exception(QStringLiteral("Invalid property <%1> for <%2>.").arg(part, name));
    };
    message->OnConditionObjectCall = [this](TTDXExpr*, const QString& name, Value& result, const Value&,
                                            const QString& part) { result = CellReferenceValue(name, part); };
    return message;
}

void TTDXAccountingTable::GetHelpText(const std::vector<TTDXNamedObject*>* tables, QString& text)
{
    // Given a list of tables, all accounting tables in it are scanned; without one, only this
    // table is.
    bool lists = false, fields = false;
    auto scan = [&](const TTDXAccountingTable* t) {
        for (const auto& row : t->Rows)
            for (const auto& cell : row->Cells)
                if (cell) {
                    lists = lists || cell->CellType == ctInputList;
                    fields = fields || cell->CellType == ctInputField;
                }
    };
    if (tables) {
        for (TTDXNamedObject* o : *tables)
            if (auto* t = dynamic_cast<TTDXAccountingTable*>(o))
                scan(t);
    } else {
        scan(this);
    }
    // The text depends on whether input lists, input fields or both appear, and on test mode. It
    // is empty when neither appears.
    const bool test = Problem() && Problem()->TestMode;
    if (lists && fields)
        text = test ? QStringLiteral("Choose from any list or enter any number in the input fields, then click \"Next Question.\"")
                    : QStringLiteral("Choose from any list or enter any number in the input fields, then click Check Answer.");
    else if (lists)
        text = test ? QStringLiteral("Choose from any drop-down list, then click \"Next Question\" or \"Previous Question.\"")
                    : QStringLiteral("Choose from any drop-down list, then click Check Answer.");
    else if (fields)
        text = test ? QStringLiteral("Enter any number in the edit fields, then click \"Next Question\" or \"Previous Question.\"")
                    : QStringLiteral("Enter any number in the edit fields, then click Check Answer.");
    else
        text.clear();
}

} // namespace rir
