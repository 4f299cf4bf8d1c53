// The parser of the expression language: a recursive-descent parser with one token of
// lookahead that builds an expression tree. A parser is made for one text: created, set
// up, loaded, executed once and freed; the caller takes the result.
//
// The grammar (EBNF; "{ }" repeats, "[ ]" is optional, quoted texts are tokens and match
// in any case; the scanner's token classes are integer_, float, dollar_, variable ("~x"),
// symbolic (a letter), entity ("&alpha;"), object_ ("@name.part"), model_ ("$Name") and
// string_):
//
//   Start            = OrExpression EOF .
//   OrExpression     = AndExpression { "OR" AndExpression } .
//   AndExpression    = NotExpression { "AND" NotExpression } .
//   NotExpression    = { "NOT" } Relation .
//   Relation         = Expression [ RelOp Expression ] .
//   RelOp            = "=" | "<" | ">" | "<=" | ">=" | "<>" | "CONTAINS" | "ONLY" .
//   Expression       = ListExpression | SimpleExpression .
//   ListExpression   = "[" Expression { "," Expression } "]" .
//   SimpleExpression = Term { ( "+" | "-" ) Term } .
//   Term             = SignedFactor { MulOp SignedFactor | FactorPower } .
//   MulOp            = "*" | "/" | "&TIMES;" | "&DIV;" .
//   SignedFactor     = { "-" } FactorPower .
//   FactorPower      = FactorialFactor [ "^" SignedFactor | SupExpression ] | FunctionExpr .
//   SupExpression    = "@SUP{" OrExpression "}" .
//   FactorialFactor  = Factor [ "!" ] .
//   Factor           = ParenExpression | FactorNoParen | AbsBars .
//   ParenExpression  = "(" OrExpression [ "," OrExpression ] ")"
//                    | "&LBRACKET;" OrExpression "&RBRACKET;" | "&LBRACE;" OrExpression "&RBRACE;" .
//   AbsBars          = "|" SimpleExpression "?" .
//   FactorNoParen    = Literal | SymbolicVariable | ObjectCall | RootMarkup | AbsMarkup | DivMarkup .
//   RootMarkup       = "@RT{" OrExpression [ ";" OrExpression ] "}" .
//   AbsMarkup        = "@ABS{" OrExpression "}" .
//   DivMarkup        = "@DIV{" OrExpression ";" OrExpression "}" .
//   Literal          = NumberLiteralVar | string_ | "TRUE" | "FALSE" .
//   NumberLiteralVar = NumberLiteral | variable | MixedNumber .
//   MixedNumber      = "@MNUM{" NumberLiteralVar ";" NumberLiteralVar ";" NumberLiteralVar "}" .
//   NumberLiteral    = integer_ | float | "NUM" "(" string_ ")" | MarkupNumber .
//   MarkupNumber     = "@CNUM{" [ "-" ] [ dollar_ ] ( "(" Number ")" | Number ) "}"
//                    | "@CURR{" [ "-" ] ( "(" Number ")" | Number ) "}"
//                    | "@NEGP{" [ "-" ] Number "}" .
//   Number           = integer_ | float .
//   SymbolicVariable = "PI" | "&PI;" | "E" | "&EXP;" | "&INF;" | symbolic | entity .
//   ObjectCall       = object_ [ "(" OrExpression { "," OrExpression } ")" ] .
//   FunctionExpr     = model_ "(" OrExpression { "," OrExpression } ")"
//                    | ( "MATH" | "MEVAL" ) "(" OrExpression ")"
//                    | ( "MIN" | "MAX" ) "(" OrExpression { "," OrExpression } ")"
//                    | ( "FILLARRAY" | "SUBARRAY" | "FRAC2MNUM" ) "(" Expression "," Expression [ "," Expression ] ")"
//                    | "SYMEQ" "(" string_ "," string_ "," string_ ")"
//                    | "REDUCE" "(" Expression [ "," string_ ] ")"
//                    | TrigName [ "^" SignedFactor | SupExpression ] FunctionArgument
//                    | "IFTHEN" "(" OrExpression "," OrExpression "," OrExpression ")"
//                    | "LOG" [ "@SUB" "{" ( Literal | SymbolicVariable ) "}" ] FunctionArgument
//                    | OneArgName FunctionArgument
//                    | TwoArgName "(" OrExpression "," OrExpression ")" .
//   FunctionArgument = Factor { Factor | "^" SignedFactor | SupExpression } .
//
// TrigName, OneArgName and TwoArgName are the function names of the tables in the parser's
// source. Implicit multiplication (the FactorPower alternative of Term) applies when the
// next token can begin a FactorPower. Operators written one after the other make a chain
// that counts as one level of nesting; parentheses, calls, arrays and markup count each.
#pragma once

#include "expr/ExprNodeFactory.h"
#include "expr/RIRExpr.h"
#include "expr/RIRExprParserScanner.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rir {

struct TTDXExprParseErrorRecord {
    int number = 0;
    int line = 0;
    int column = 0; // the scanner's column: first line starts at 2, later lines at 1
    QString data;
};

// A parse error: its number, position and text (GetErrorText of the number).
class EExprParseError : public TTDXParseException {
public:
    EExprParseError(const TTDXExprParseErrorRecord& r, QString text)
        : TTDXParseException(std::move(text)), m_record(r)
    {
    }
    int number() const { return m_record.number; }
    int line() const { return m_record.line; }
    int column() const { return m_record.column; }
    const TTDXExprParseErrorRecord& record() const { return m_record; }

private:
    TTDXExprParseErrorRecord m_record;
};

class TTDXExprParser {
public:
    // Limits that keep outside text from exhausting the machine.
    // Nesting counts every recursive production passed (about three per parenthesis level).
    static constexpr int MaxNesting = 600;
    static constexpr int MaxTreeHeight = 1000;    // levels of the tree as the author nested it
    static constexpr int MaxSourceLength = 1 << 20;
    // Error numbers. 0 to 119: the token of that kind was expected (GetErrorText names it);
    // the others are a production that failed, and our own limits. Their texts stand in one
    // table beside GetErrorText.
    enum ParseError : int {
        ErrNotExpected = 120,
        ErrNegParenNumberLiteral = 121,
        ErrCurrencyNumberInParens = 122,
        ErrCurrencyNumberLiteral = 123,
        ErrCommaNumberInParens = 124,
        ErrCommaNumberLiteral = 125,
        ErrNumberLiteral = 126,
        ErrBooleanLiteral = 127,
        ErrNumberLiteralVar = 128,
        ErrFunctionMultArg = 129,
        ErrFunctionFinancial = 130,
        ErrFunction2Arg = 131,
        ErrFunction1Arg = 132,
        ErrFunctionTrigExpr = 133,
        ErrFunctionLogExpr = 134,
        ErrMathExpr = 135,
        ErrSymbolicVariable = 136,
        ErrLiteral = 137,
        ErrFactorNoParen = 138,
        ErrParenExpression = 139,
        ErrFactor = 140,
        ErrFunctionExpr = 141,
        ErrFactorPower = 142,
        ErrMulOp = 143,
        ErrAddOp = 144,
        ErrRelOp = 145,
        ErrExpression = 146,
        ErrTextAfterEnd = 200,
        // Our own, beyond the grammar's.
        ErrTooDeep = 201,
        ErrTooLong = 202,
        ErrNotAllowed = 203,
    };

    TTDXExprParser();
    virtual ~TTDXExprParser();
    TTDXExprParser(const TTDXExprParser&) = delete;
    TTDXExprParser& operator=(const TTDXExprParser&) = delete;

    // ---- set up before Execute ----
    ExprProblem* Problem = nullptr;
    bool VariablesAsSymbols = false;
    bool RawValues = false;
    bool FunctionPowerNotation = false;
    bool EquationRelations = false;
    // Text from outside the problem (a student's response): references to problem
    // variables and objects, model calls, server computations, SYMEQ and REDUCE are parse
    // errors (ErrNotAllowed), and string literals are taken as written, never expanded.
    bool RestrictedInput = false;
    TTDXSymbolicVariableEvent OnSymbolicVariable;
    TTDXSymbolicValueEvent OnSymbolicValue;
    TTDXSymbolicSlotEvent OnSymbolicSlot;
    TTDXObjectCallEvent OnObjectCall;
    TTDXObjectParsedEvent OnObjectParsed;
    // Called with every reported error; callers raise from it. When it returns, the parser
    // raises EExprParseError itself: the first reported error always ends the parse.
    std::function<void(const TTDXExprParseErrorRecord&)> OnError;
    // The text of error numbers the parser does not know.
    std::function<QString(int number)> OnCustomError;
    // Makes the reference nodes; the standard factory when unset.
    ExprNodeFactory* Factory = nullptr;

    // Loads the (pre-passed) source text.
    void Load(const QString& text);
    // Parses the loaded text; afterwards Result holds the tree.
    void Execute();
    // The root of the tree after a successful Execute; the caller takes it.
    ExprPtr Result;
    ExprPtr TakeResult() { return std::move(Result); }

    const std::vector<TTDXExprParseErrorRecord>& errors() const { return m_errors; }
    // The token read last (its line and column tell where a hook raised).
    const TTDXExprToken& CurrentToken() const { return m_t; }
    QString Version() const { return QStringLiteral("0.0.0.408"); }
    QString GetErrorText(int number, const QString& data = QString()) const;

protected:
    explicit TTDXExprParser(std::unique_ptr<TTDXExprParserScanner> scanner);

private:
    struct PNode;
    struct DepthGuard;
    std::unique_ptr<TTDXExprParserScanner> m_scanner;
    TTDXExprToken m_t, m_la;
    int m_errDist = 2;
    int m_depth = 0;
    std::vector<TTDXExprParseErrorRecord> m_errors;

    ExprNodeFactory::Context context() const;
    ExprNodeFactory& factory() const;
    QString text(const TTDXExprToken& t) const;

    void Get();
    void Expect(int kind);
    [[noreturn]] void SynErr(int number);
    void checkHeight(int h);
    // Whether the text is one literal token and nothing after it.
    bool loneLiteral() const;

    PNode OrExpression();
    PNode AndExpression();
    PNode NotExpression();
    PNode Relation();
    int RelOp();
    PNode Expression();
    PNode ListExpression();
    PNode SimpleExpression();
    int AddOp();
    PNode Term();
    int MulOp(QString& opText);
    PNode SignedFactor();
    PNode FactorPower();
    PNode SupExpression();
    PNode FactorialFactor();
    PNode Factor();
    PNode ParenExpression();
    PNode AbsBars();
    PNode FactorNoParen();
    PNode RootMarkup();
    PNode AbsMarkup();
    PNode DivMarkup();
    PNode Literal();
    PNode BooleanLiteral();
    PNode StringLiteral();
    PNode NumberLiteralVar();
    PNode MixedNumber();
    PNode VariableRef();
    PNode NumberLiteral();
    PNode NumText();
    PNode MarkupNumber(int opener);
    PNode SymbolicVariable();
    PNode ObjectCall();
    PNode FunctionExpr();
    PNode ModelCall();
    PNode MathExpr();
    PNode FunctionMultArg();
    PNode FunctionFinancial();
    PNode SymEqCall();
    PNode ReduceCall();
    PNode FunctionTrigExpr();
    PNode IfThenCall();
    PNode FunctionLogExpr();
    PNode Function1Arg();
    PNode Function2Arg();
    PNode FunctionArgument();
    std::vector<PNode> ArgumentList();
    QString StringToken();
    void refuseInRestrictedInput();
};

// The parser every caller makes: its scanner turns a stray letter into a symbolic letter.
class TTDXExprParserX : public TTDXExprParser {
public:
    TTDXExprParserX();
};

// Parses a text the way every caller does: the bar pre-pass, a TTDXExprParserX with the
// given set-up, and the first error raised as EExprParseError.
ExprPtr ParseExpression(const QString& text, const std::function<void(TTDXExprParser&)>& setup = {});

// The tree of a text that is one number token and nothing else ("12", " 12.5 ", ".5", "12."),
// exactly as the parser makes it, without setting a parser up; none for every other text
// (its errors, too, are left to the parser). A number too long for a double raises as the
// parser does.
ExprPtr ParsePlainNumber(const QString& text);
// The value of that tree's literal (a formatted number), or none.
std::optional<Value> PlainNumberValue(const QString& text);

// The tree of a text of the commonest shapes besides a number: a quoted text without its
// quote inside, "~name", or "~name" with one of + - * / = < > <= >= <> and another "~name"
// or a whole number after it, blanks allowed between. It is exactly what a parser with the standard settings
// (the context's problem and raw values, no symbols, no restricted input) makes of the
// text with this factory, made without setting a parser up; none for every other text,
// errors included, which are left to the parser.
ExprPtr ParseSimpleShape(const QString& text, const ExprNodeFactory::Context& context, ExprNodeFactory& factory);

} // namespace rir
