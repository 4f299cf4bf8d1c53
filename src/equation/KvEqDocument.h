// The root row of an equation: the display and input settings that every node consults, the
// events through which it asks its host for variables and embedded controls, the register of
// embedded-control nodes, and the linear text it was last given.
#pragma once

#include "equation/KvEqRow.h"
#include "equation/KvEqTextParser.h"
#include "platform/Exception.h"
#include "platform/canvas/Canvas.h"

#include <QColor>
#include <functional>

class QWidget;

namespace rir {

class TKvEqObject;

// A syntax or semantic error of a linear text given to a document.
RIR_DECLARE_EXCEPTION(EKvEqParseError, Exception)

using TKvEqGetVarTextEvent = std::function<void(TKvEqDocument* sender, const QString& varName, QString& varValue)>;
using TKvEqCreateControlEvent = std::function<QWidget*(TKvEqDocument* sender, const QString& name)>;

class TKvEqDocument : public TKvEqRow {
public:
    // Reads a linear text into a document: appends the nodes it reads to the target and, on the
    // first error, calls the target's HandleParseError (which raises). The linear-syntax parser
    // reads unless another reader is installed.
    using TextReader = std::function<void(TKvEqDocument& target, const QString& text)>;

    TKvEqDocument();
    ~TKvEqDocument() override;

    // ---- published settings ----
    const Pen& EmptyBoxPen() const { return m_emptyBoxPen; }
    void SetEmptyBoxPen(const Pen& pen) { m_emptyBoxPen = pen; }
    const Brush& EmptyBoxBrush() const { return m_emptyBoxBrush; }
    void SetEmptyBoxBrush(const Brush& brush) { m_emptyBoxBrush = brush; }
    // Sorted without regard to case, duplicates ignored.
    const QStringList& FunctionList() const { return m_functionList; }
    void SetFunctionList(const QStringList& names);
    static const QStringList& DefaultFunctionNames();

    bool ItalicizeVariables() const { return m_italicizeVariables; }
    void SetItalicizeVariables(bool on);
    bool UseSymbolFont() const { return m_useSymbolFont; }
    void SetUseSymbolFont(bool on);
    bool InterpretFunctions() const { return m_interpretFunctions; }
    void SetInterpretFunctions(bool on);
    bool ColorCoding() const { return m_colorCoding; }
    void SetColorCoding(bool on);

    QColor NumberCOlor = QColor(0, 0, 255);
    QColor VarCOlor = QColor(255, 0, 255);
    QColor UnMatchedParenColor = QColor(255, 0, 0);
    TKvEqGetVarTextEvent OnGetVarText; // offered to hosts; the equation code never fires it
    TKvEqOnVarExistsEvent OnVarExists;
    bool AllowCommaNumbers = true;
    bool AllowDollarNumbers = false;
    bool AllowNegParens = false;
    TKvEqCreateControlEvent OnCreateControl;
    QWidget* Container = nullptr;
    bool Editable = false;
    bool Authoring = false;
    TKvEqCurrency CurrencyType = ecDollar;
    bool SIComma = false;
    QChar SICommaChar = QChar(u' ');
    // The SI group character in use: a comma cannot group numbers whose decimal separator it is,
    // so the space stands in for it then.
    QChar GroupChar() const { return SICommaDecimal && SICommaChar == u',' ? QChar(u' ') : SICommaChar; }
    bool SICommaDecimal = false;

    // Takes over every setting and handler of another document (not its nodes, text or font):
    // a document restored by an editor's undo keeps the configuration of the one it replaces.
    void CopySettingsFrom(const TKvEqDocument& other);

    // SICommaChar when SIComma and AllowCommaNumbers are both on, else ",".
    QChar GetCommaChar() const;

    // ---- text ----
    const QString& Text() const { return m_text; }
    // Reads the text into the document, replacing its content. The same text as last time is
    // not read again while the tree is untouched since it was read successfully.
    void SetText(const QString& text);
    // Raises "Error in expression: <text>\r\n<message> near column <column - 1>".
    [[noreturn]] void HandleParseError(const QString& message, int column);
    // Forgets the text last read, so that the next SetText reads again.
    void ForgetText() { m_textValid = false; }
    // Told of every change of the tree; outside reading it forgets the text.
    void NoteTreeChanged()
    {
        if (!m_reading)
            m_textValid = false;
    }
    static void SetTextReader(TextReader reader);
    // Whether texts are read by the linear-syntax parser (no other reader installed).
    static bool ReadsLinearText();
    // Sets a text-run tokenizer up as the document's rows split their runs: numbers, currency
    // and groups as the document allows them, its variable test, and its function names while
    // it interprets functions.
    void SetUpTextParser(TKvEqTextParser& parser);
    // Counts the readers installed: a text read by one reader may read otherwise by the next.
    static int TextReaderGeneration();

    // ---- nodes and controls ----
    // The node for a typed character, or none; the caller owns it.
    TKvEqNodePtr CreateNodeForChar(QChar ch);
    QWidget* CreateControl(const QString& name);
    void AddControlNode(TKvEqNode* node);
    void RemoveControlNode(TKvEqNode* node);
    int GetControlCount() const { return int(m_controlNodes.size()); }
    const std::vector<TKvEqNode*>& ControlNodes() const { return m_controlNodes; }
    // The embedded-control node that hosts the control, or none.
    TKvEqObject* FindControlNode(const QWidget* control) const;
    // Puts the control's bottom edge the given distance below the baseline of the node that
    // hosts it; nothing when no node hosts it.
    void SetControlBaseline(const QWidget* control, int value);

    TextMetrics GetTextMetrics();
    // The value written by a format pattern with the document's group and decimal separators.
    QString FormatNumber(const QString& pattern, double value) const;

    // ---- overridden operations ----
    void Draw(Canvas& canvas) override;
    void Clear() override;
    TKvEqNodePtr Clone() override;
    // The linear text of the tree in normal form, the same whether or not it was measured.
    QString WriteText() override;
    const char* ClassName() const override { return "TKvEqDocument"; }

    void SetFont(const Font& font) override;

private:
    // Runs the rows' normalisation (nested rows flattened, text runs merged and split into
    // tokens) over the tree, top down, as measuring does; no font is needed. A row that changes
    // is invalidated once afterwards.
    static void NormaliseTree(TKvEqNode* node);

    Pen m_emptyBoxPen;
    Brush m_emptyBoxBrush;
    QStringList m_functionList;
    bool m_italicizeVariables = false;
    bool m_useSymbolFont = false;
    bool m_interpretFunctions = false;
    bool m_colorCoding = false;
    QString m_text;
    bool m_textValid = false;
    bool m_reading = false;
    std::vector<TKvEqNode*> m_controlNodes;
};

} // namespace rir
