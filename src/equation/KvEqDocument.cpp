/*
 * Implements the root row of an equation. Each setting setter invalidates the tree only when the
 * value actually changes. SetText reads linear text through one reader shared by every document,
 * and skips reading again while m_textValid holds for the same text. m_reading keeps
 * NoteTreeChanged from forgetting the text while reading or normalising. The control-node list
 * does not own its nodes and is cleared whenever the children are freed. WriteText normalises the
 * whole tree before writing it.
 */
#include "equation/KvEqDocument.h"

#include "equation/KvEqChar.h"
#include "equation/KvEqObject.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqParser.h"
#include "equation/KvEqText.h"
#include "equation/KvEqUtils.h"
#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "utils/KvStrUtils.h"

#include <algorithm>

namespace rir {

namespace {
// One reader is shared by every document. An empty function means the linear-syntax parser reads.
TKvEqDocument::TextReader& textReader()
{
    static TKvEqDocument::TextReader reader;
    return reader;
}
// Goes up by one at each SetTextReader call.
int& textReaderGeneration()
{
    static int generation = 0;
    return generation;
}
// Puts the name into the list sorted by ASCII case-insensitive order, unless it is there.
void insertFunctionName(QStringList& list, const QString& name)
{
    // Uses a binary search with the ASCII case-insensitive order, then an equality check.
    // Inserting "Sin" into a list that holds "sin" finds it and adds nothing, so the first
    // spelling is kept.
    auto it = std::lower_bound(list.begin(), list.end(), name,
        [](const QString& a, const QString& b) { return ascii::compare(a, b) < 0; });
    if (it != list.end() && ascii::equal(*it, name))
        return;
    list.insert(it, name);
}
} // namespace

const QStringList& TKvEqDocument::DefaultFunctionNames()
{
    static const QStringList names = {"abs", "sin", "cos", "tan", "arcsin", "arccos", "arctan", "sinh", "cosh",
        "tanh", "arcsinh", "arccosh", "arctanh", "ln", "log", "exp", "e", "i", "sec", "csc", "cot", "arcsec",
        "arccsc", "arccot", "csch", "sech", "coth", "arccoth", "arcsech", "arccsch"};
    return names;
}

TKvEqDocument::TKvEqDocument()
{
    m_isDocument = true;
    // An empty document already matches the empty text, so SetText("") on it reads nothing.
    m_textValid = true;
    // Every document starts with the same list: it is sorted once and shared.
    static const QStringList defaultList = [] {
        QStringList sorted;
        for (const QString& name : DefaultFunctionNames())
            insertFunctionName(sorted, name);
        return sorted;
    }();
    m_functionList = defaultList;
    // Calls the base SetFont directly, because the override would mark the text unread.
    TKvEqNode::SetFont(DefaultEqFont());
}

TKvEqDocument::~TKvEqDocument()
{
    FreeChildren();
    m_controlNodes.clear();
}

void TKvEqDocument::SetFunctionList(const QStringList& names)
{
    // The given names need not be sorted or unique. The tree is invalidated even when the list
    // comes out the same.
    m_functionList.clear();
    for (const QString& name : names)
        insertFunctionName(m_functionList, name);
    Invalidate();
}

void TKvEqDocument::SetItalicizeVariables(bool on)
{
    // Returning early on an unchanged value avoids a needless invalidation. The setters below do
    // the same.
    if (on == m_italicizeVariables)
        return;
    m_italicizeVariables = on;
    Invalidate();
}

void TKvEqDocument::SetUseSymbolFont(bool on)
{
    if (on == m_useSymbolFont)
        return;
    m_useSymbolFont = on;
    Invalidate();
}

void TKvEqDocument::SetInterpretFunctions(bool on)
{
    if (on == m_interpretFunctions)
        return;
    m_interpretFunctions = on;
    Invalidate();
}

void TKvEqDocument::SetColorCoding(bool on)
{
    if (on == m_colorCoding)
        return;
    m_colorCoding = on;
    Invalidate();
}

QChar TKvEqDocument::GetCommaChar() const
{
    // With SIComma, AllowCommaNumbers and SICommaDecimal all on and SICommaChar set to ',',
    // GroupChar gives a space, so a space is returned.
    return SIComma && AllowCommaNumbers ? GroupChar() : QChar(u',');
}

void TKvEqDocument::SetTextReader(TextReader reader)
{
    // Applies to all documents. Bumping the generation lets holders of text read by the old reader
    // notice the change.
    textReader() = std::move(reader);
    ++textReaderGeneration();
}

bool TKvEqDocument::ReadsLinearText()
{
    return !textReader();
}

void TKvEqDocument::SetUpTextParser(TKvEqTextParser& parser)
{
    parser.AllowCommaNumbers = AllowCommaNumbers;
    parser.AllowCurrency = AllowDollarNumbers;
    parser.AllowNegParens = AllowNegParens;
    parser.Currency = CurrencyType;
    parser.VariableTest = OnVarExists;
    parser.VariableSender = this;
    parser.SIComma = SIComma;
    parser.GroupChar = GroupChar();
    parser.DecimalComma = SICommaDecimal;
    // The parser receives a pointer to this document's list, so it must not outlive the document.
    if (InterpretFunctions())
        parser.SetFunctionList(&FunctionList());
}

int TKvEqDocument::TextReaderGeneration()
{
    return textReaderGeneration();
}

void TKvEqDocument::SetText(const QString& text)
{
    // The shortcut holds only for an untouched tree read without error from the same text.
    if (m_textValid && text == m_text)
        return;
    // The text is marked unread before reading, so a read that throws leaves it unread.
    Clear();
    m_text = text;
    m_textValid = false;
    // Keeps NoteTreeChanged from marking the text unread while the reader adds nodes.
    m_reading = true;
    try {
        if (textReader())
            textReader()(*this, text);
        else
            ReadLinearText(*this, text);
    } catch (...) {
        // The nodes read before the error stay; the text stays marked unread, so setting it
        // again reads it again and reports the error again.
        m_reading = false;
        throw;
    }
    m_reading = false;
    m_textValid = true;
}

void TKvEqDocument::HandleParseError(const QString& message, int column)
{
    // Raises the error and never returns. The column passed on is one less than the one given.
    throw EKvEqParseError(TKvEqParser::ErrorText(m_text, message, column - 1));
}

TKvEqNodePtr TKvEqDocument::CreateNodeForChar(QChar ch)
{
    int code = 0;
    // The order of these tests decides the node type. With AllowNegParens on, '(' becomes text
    // before the bracket test can see it. Any character that no test accepts gives null.
    if (OperatorCodeOfChar(ch, code))
        return std::make_unique<TKvEqOp>(code);
    if (AllowNegParens && (ch == u'(' || ch == u')'))
        return std::make_unique<TKvEqText>(QString(ch));
    if (IsBracketChar(ch))
        return std::make_unique<TKvEqParen>(ch);
    // When the group character is a space, a space becomes text so it can join a number run.
    // Otherwise it becomes a character node.
    if (ch == u' ') {
        if (GetCommaChar() == u' ')
            return std::make_unique<TKvEqText>(QString(ch));
        return std::make_unique<TKvEqChar>(ch);
    }
    if (IsTextRunChar(ch))
        return std::make_unique<TKvEqText>(QString(ch));
    if (ch.unicode() >= 33 && ch.unicode() <= 126)
        return std::make_unique<TKvEqChar>(ch);
    return nullptr;
}

QWidget* TKvEqDocument::CreateControl(const QString& name)
{
    // Without a handler the result is null, whether or not there is a container. With a handler
    // but no container, an exception is raised.
    if (!OnCreateControl)
        return nullptr;
    if (!Container)
        throw Exception(QStringLiteral("EqDocument needs a container to create a control."));
    return OnCreateControl(this, name);
}

void TKvEqDocument::AddControlNode(TKvEqNode* node)
{
    // Each node is registered at most once.
    if (std::find(m_controlNodes.begin(), m_controlNodes.end(), node) == m_controlNodes.end())
        m_controlNodes.push_back(node);
}

void TKvEqDocument::RemoveControlNode(TKvEqNode* node)
{
    // Removes every occurrence of the node. A node that is not registered changes nothing.
    m_controlNodes.erase(std::remove(m_controlNodes.begin(), m_controlNodes.end(), node), m_controlNodes.end());
}

TKvEqObject* TKvEqDocument::FindControlNode(const QWidget* control) const
{
    if (!control)
        return nullptr;
    // Searches linearly, and only nodes of type TKvEqObject can match.
    for (TKvEqNode* node : m_controlNodes)
        if (auto* object = dynamic_cast<TKvEqObject*>(node); object && object->Control() == control)
            return object;
    return nullptr;
}

void TKvEqDocument::SetControlBaseline(const QWidget* control, int value)
{
    if (TKvEqObject* node = FindControlNode(control))
        node->SetBaselineOffset(value);
}

TextMetrics TKvEqDocument::GetTextMetrics()
{
    return FontTextMetrics();
}

QString TKvEqDocument::FormatNumber(const QString& pattern, double value) const
{
    // The pattern is scanned on every call. The document's separator settings then override
    // whatever the pattern gave.
    TKvNumberFormat record = ScanNumberText(pattern);
    record.SIGrouping = SIComma;
    record.SIChar = GroupChar();
    record.DecimalComma = SICommaDecimal;
    return FormatNumberByRecord(record, value, TCurrencyType(CurrencyType));
}

void TKvEqDocument::Draw(Canvas& canvas)
{
    // The saver restores the canvas's font and pen once drawing ends.
    CanvasStateSaver saver(canvas);
    const Font& font = GetFont();
    canvas.setFont(font);
    Pen pen = canvas.pen();
    pen.setColor(font.color());
    canvas.setPen(pen);
    TKvEqRow::Draw(canvas);
}

void TKvEqDocument::Clear()
{
    FreeChildren();
    // The registered nodes were among the freed children, so the list would otherwise point at
    // freed nodes.
    m_controlNodes.clear();
    InvalidateUp();
}

void TKvEqDocument::CopySettingsFrom(const TKvEqDocument& o)
{
    Container = o.Container;
    OnCreateControl = o.OnCreateControl;
    OnGetVarText = o.OnGetVarText;
    OnVarExists = o.OnVarExists;
    Editable = o.Editable;
    Authoring = o.Authoring;
    // Flags with setters go through them, so the tree is invalidated only when one changes. The
    // nodes, text and font are not copied.
    SetColorCoding(o.m_colorCoding);
    NumberCOlor = o.NumberCOlor;
    VarCOlor = o.VarCOlor;
    UnMatchedParenColor = o.UnMatchedParenColor;
    AllowCommaNumbers = o.AllowCommaNumbers;
    AllowDollarNumbers = o.AllowDollarNumbers;
    AllowNegParens = o.AllowNegParens;
    SetInterpretFunctions(o.m_interpretFunctions);
    SetFunctionList(o.m_functionList);
    SetItalicizeVariables(o.m_italicizeVariables);
    SetUseSymbolFont(o.m_useSymbolFont);
    CurrencyType = o.CurrencyType;
    SIComma = o.SIComma;
    SICommaChar = o.SICommaChar;
    SICommaDecimal = o.SICommaDecimal;
    m_emptyBoxPen = o.m_emptyBoxPen;
    m_emptyBoxBrush = o.m_emptyBoxBrush;
    InvalidateUp();
}

void TKvEqDocument::SetFont(const Font& font)
{
    // After a font change, the same text is read again on the next SetText.
    m_textValid = false;
    TKvEqNode::SetFont(font);
}

void TKvEqDocument::NormaliseTree(TKvEqNode* node)
{
    auto* row = dynamic_cast<TKvEqRow*>(node);
    // Only rows with children are normalised. The recursion below still visits the children of
    // every list.
    if (row && row->GetCount() > 0) {
        struct Item {
            TKvEqNode* node;
            QString text;
            TKvEqTextKind kind;
        };
        // A snapshot records each child's pointer, plus the text and kind of each text run, so any
        // change made by normalising can be detected.
        auto snapshot = [row] {
            std::vector<Item> items;
            items.reserve(std::size_t(row->GetCount()));
            for (TKvEqNode* child : row->Children()) {
                auto* run = dynamic_cast<TKvEqText*>(child);
                items.push_back({child, run ? run->Text() : QString(), run ? run->Kind() : tkNone});
            }
            return items;
        };
        const std::vector<Item> before = snapshot();
        // As while measuring, taking children out does not invalidate the row each time.
        const bool wasMeasuring = row->m_inMeasure;
        // The previous flag is restored both after normalising and when it throws.
        row->m_inMeasure = true;
        try {
            row->FlattenRows();
            if (!row->NoMerge)
                row->MergeTextRuns();
            row->Retokenise();
        } catch (...) {
            row->m_inMeasure = wasMeasuring;
            throw;
        }
        row->m_inMeasure = wasMeasuring;
        const std::vector<Item> after = snapshot();
        // For example, merging the runs "1" and "2" into "12" shortens the list. That counts as a
        // change, and the row is invalidated once.
        const bool changed = before.size() != after.size()
            || !std::equal(before.begin(), before.end(), after.begin(), [](const Item& a, const Item& b) {
                   return a.node == b.node && a.text == b.text && a.kind == b.kind;
               });
        if (changed)
            row->InvalidateUp();
    }
    // The recursion runs after the row's own normalisation, so it walks the merged children. Its
    // depth matches the depth of the tree.
    if (auto* list = node->AsList())
        for (TKvEqNode* child : list->GetNodes())
            NormaliseTree(child);
}

QString TKvEqDocument::WriteText()
{
    // Normalising changes the form of the tree, not its content: the text last read stays.
    const bool reading = m_reading;
    // While this flag is set, changes made by normalising do not mark the last text as unread.
    m_reading = true;
    try {
        NormaliseTree(this);
    } catch (...) {
        m_reading = reading;
        throw;
    }
    m_reading = reading;
    return TKvEqRow::WriteText();
}

TKvEqNodePtr TKvEqDocument::Clone()
{
    // The copy receives only the editable flag, the box pen and brush, the function list, the
    // italic setting and the font. Other settings and handlers keep their defaults.
    auto copy = std::make_unique<TKvEqDocument>();
    copy->Editable = Editable;
    copy->m_emptyBoxPen = m_emptyBoxPen;
    copy->m_emptyBoxBrush = m_emptyBoxBrush;
    copy->SetFunctionList(m_functionList);
    copy->m_italicizeVariables = m_italicizeVariables;
    copy->TKvEqNode::SetFont(GetFont());
    for (TKvEqNode* child : Children())
        copy->Add(child->Clone());
    copy->m_text.clear();
    // The copy's nodes were not read from its empty text: setting the empty text clears them.
    copy->m_textValid = copy->GetCount() == 0;
    return copy;
}

} // namespace rir
