// The reader of the linear equation syntax: a scanner that cuts the text into tokens and a
// recursive-descent parser with one token of lookahead that appends the nodes it reads to a
// target document. The first error ends the parse: the parser reports it through its error
// event (the document raises "Error in expression: ..." from it).
//
// Outside texts are bounded: a text longer than kMaxTextLength characters, more than
// kMaxNodes nodes, or braces and structures nested more than kMaxNesting deep end the parse
// with an error instead of exhausting memory or the stack.
//
// Grammar (EBNF; keywords are written after "@" in any letter case; each production names the
// member function that reads it):
//
//   Equation     = EqNodes EOF .
//   EqNodes      = { EqNode } .                      (* while the lookahead starts a node *)
//   EqNode       = EqText | EqEntity | EqOperator | EqParenChar | EqGroup | EqInput
//                | EqStructure | EqSize | EqRoot | EqLimits | EqScript | EqMixedNum
//                | EqNum2 | EqNum3 | EqNegP | EqNumQuoted | EqMatrix | EqCheck .
//   EqText       = text | literal | dollar .
//   EqEntity     = enttext .          (* operator, symbol, bracket, big operator or text *)
//   EqOperator   = operator | minus .
//   EqParenChar  = paren | lparen | rparen .
//   EqGroup      = "{" EqNodes "}" | "@NUM" "{" EqNodes "}" .
//   EqInput      = "@INPUT" "{" text "}" .
//   EqStructure  = FixedKeyword "{" EqNodes { ";" EqNodes } "}" .
//                                         (* exactly as many rows as the node has *)
//   FixedKeyword = "@DIV" | "@DIVSM" | "@SUPSUB" | "@OVERUNDER" | "@OVERUNDR" | "@OVER" | "@UNDER"
//                | "@LDIV" | "@LDIVQ" | "@ABS" | "@ABSL" | "@ABSR" | "@NORM" | "@NORML" | "@NORMR"
//                | "@CIS" | "@SYNDIV" | "@CBRACE" ... "@HBRACEB" | "@OVERBAR" ... "@REP" | "@SIDOT"
//                | "@PRIME" | "@PRIME2" | "@PRIME3" | "@I" | "@B" .
//   EqSize       = "@SIZE" "{" EqNodes [ ";" [ operator | minus ] text ] "}" .
//   EqRoot       = "@RT" "{" EqNodes [ ";" EqNodes ] "}" .
//   EqLimits     = ( "@INTEGRAL" | "@SUM" ) "{" EqNodes ";" EqNodes "}" .
//   EqScript     = ( "@SUP" | "^" | "@SUB" | "_" ) "{" EqNodes "}" .
//   EqMixedNum   = ( "@MNUM" | "@MIX" ) "{" EqNodes ";" EqNodes ";" EqNodes "}" .
//   EqNum2       = "@CNUM" "{" [ minus ] [ dollar ] NumberBody "}" .
//   EqNum3       = "@CURR" "{" [ minus ] NumberBody "}" .
//   NumberBody   = lparen Number rparen | Number .
//   Number       = text { operator text } .
//   EqNegP       = "@NEGP" "{" [ minus ] Number "}" .
//   EqNumQuoted  = "NUM(" text { minus text } rparen .
//   EqMatrix     = MatrixKeyword "{" MatrixRow { ";" MatrixRow } "}" .
//   MatrixRow    = "{" EqNodes { ";" EqNodes } "}" .
//   MatrixKeyword = "@MAT" | "@MATL" | "@MATR" | "@AUGMENT" ... "@TABLER" .
//   EqCheck      = "@CHECK" "{" EqNodes ";" RowGroup ";" RowGroup "}" .
//   RowGroup     = "{" EqNodes { ";" EqNodes } "}" .
#pragma once

#include "equation/KvEqNode.h"

#include <QString>
#include <functional>
#include <memory>

namespace rir {

class TKvEqDocument;
class TKvEqRow;
class TKvEqNode;

// Token numbers; error numbers 1 to 107 name the token that was expected.
enum TKvEqToken : int {
    tokEOF = 0, tokText = 1, tokEntText = 2, tokLiteral = 3, tokOperator = 4, tokMinus = 5, tokDollar = 6,
    tokParen = 7, tokRParen = 8, tokLParen = 9, tokLBrace = 10, tokRBrace = 11, tokINPUT = 12, tokDIV = 13,
    tokSemicolon = 14, tokDIVSM = 15, tokSUPSUB = 16, tokOVERUNDER = 17, tokOVERUNDR = 18, tokOVER = 19,
    tokUNDER = 20, tokLDIV = 21, tokLDIVQ = 22, tokCBRACE = 23, tokCBRACEL = 24, tokCBRACER = 25, tokPAREN = 26,
    tokPARENL = 27, tokPARENR = 28, tokBRACE = 29, tokBRACEL = 30, tokBRACER = 31, tokVECTOR = 32, tokVECTORL = 33,
    tokVECTORR = 34, tokGRINT = 35, tokDBRACEL = 36, tokDBRACER = 37, tokHBRACE = 38, tokHBRACET = 39,
    tokHBRACEB = 40, tokABS = 41, tokABSL = 42, tokABSR = 43, tokNORM = 44, tokNORML = 45, tokNORMR = 46,
    tokCIS = 47, tokSIZE = 48, tokSYNDIV = 49, tokOVERBAR = 50, tokUNDRBAR = 51, tokSIDOT = 52, tokOVDBBAR = 53,
    tokUNDBBAR = 54, tokARROWL = 55, tokARROWR = 56, tokARROWDB = 57, tokRAYL = 58, tokRAYR = 59, tokRAYDB = 60,
    tokOVERBRC = 61, tokUNDRBRC = 62, tokARC = 63, tokSLASH = 64, tokHAT = 65, tokTILDE = 66, tokACCENT = 67,
    tokUMLAUT = 68, tokPRIME = 69, tokPRIME2 = 70, tokPRIME3 = 71, tokREP = 72, tokMNUM = 73, tokMIX = 74,
    tokNUM = 75, tokNUMParen = 76, tokCNUM = 77, tokCURR = 78, tokNEGP = 79, tokRT = 80, tokSUP = 81, tokCaret = 82,
    tokSUB = 83, tokUnderscore = 84, tokMAT = 85, tokCHECK = 86, tokMATL = 87, tokMATR = 88, tokAUGMENT = 89,
    tokAUGMENTL = 90, tokAUGMENTR = 91, tokROW = 92, tokROWL = 93, tokROWR = 94, tokCOLUMN = 95, tokCOLUMNL = 96,
    tokCOLUMNR = 97, tokTAB = 98, tokTABL = 99, tokTABR = 100, tokTABLE = 101, tokTABLEL = 102, tokTABLER = 103,
    tokINTEGRAL = 104, tokSUM = 105, tokI = 106, tokB = 107, tokError = 108,
};

class TKvEqParserScanner {
public:
    struct Token {
        int Kind = tokEOF;
        qsizetype Pos = 0;
        qsizetype Length = 0;
        int Line = 1;
        // Distance from the line start, the first character of a line being column 2.
        qsizetype Col = 2;
    };

    explicit TKvEqParserScanner(const QString& source) : m_src(source) {}

    Token Next();
    QString TextOf(const Token& t) const { return m_src.mid(t.Pos, t.Length); }

    // The token of a keyword written after an at-sign (any case), or tokError.
    static int KeywordToken(QStringView word);
    // "@DIV", "{", "NUM(" ...: how error messages name a token.
    static QString TokenName(int token);

private:
    bool SkipBlanks();
    const QString m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
    qsizetype m_lineStart = 0;
    bool m_ended = false;
};

class TKvEqParser {
public:
    // errorNumber, line, column (first character of a line = 2), text (unused: empty).
    using ErrorEvent = std::function<void(int errorNumber, int line, qsizetype column, const QString& text)>;

    static constexpr int kMaxNesting = 200;
    static constexpr qsizetype kMaxTextLength = 1000000;
    static constexpr int kMaxNodes = 20000;

    // Error numbers beyond the expected tokens: a token that no production takes, the
    // productions that found no alternative, and the parser's own limits.
    enum : int {
        errNotExpected = 108,
        errBadOverUnder = 109,
        errBadMixedNum = 110,
        errBadParenChar = 111,
        errBadOperator = 112,
        errBadNum3 = 113,
        errBadNum2 = 114,
        errBadSub = 115,
        errBadSuper = 116,
        errBadText = 117,
        errBadNode = 118,
        errTrailingText = 200,
        errTooDeep = 201,
        errTooLong = 202,
    };

    TKvEqParser() = default;

    TKvEqDocument* Target = nullptr;
    ErrorEvent OnError;

    void SetSource(const QString& text) { m_source = text; }
    // Parses the source into the target document.
    void Execute();

    // The message of an error number.
    static QString ErrorMessage(int errorNumber);
    // A read text is quoted in an error by at most this many characters: a long text (the
    // value of a variable can run to hundreds of thousands) would bury the reason after it.
    static constexpr qsizetype kMaxQuotedText = 60;
    // "Error in expression: " + the text (cut after kMaxQuotedText characters, marked by "...")
    // + CR LF + the message + " near column " + the column.
    static QString ErrorText(const QString& text, const QString& message, qsizetype column);

private:
    using Token = TKvEqParserScanner::Token;

    void Get();
    void Expect(int kind);
    // Reads a text_ token and returns its text (reports error 1 otherwise).
    QString ExpectText();
    [[noreturn]] void Error(int errorNumber);
    // Appends the node to the row, counting it against the node limit; returns it.
    TKvEqNode* Append(TKvEqRow* row, TKvEqNodePtr node);
    template <class T>
    T* Append(TKvEqRow* row, std::unique_ptr<T> node)
    {
        return static_cast<T*>(Append(row, TKvEqNodePtr(std::move(node))));
    }
    void CountNodes(int n);
    QString LaText() const { return m_scanner->TextOf(m_la); }

    static bool StartsNode(int kind) { return kind >= tokText && kind <= tokB && kind != tokRBrace && kind != tokSemicolon; }

    void EqNodes(TKvEqRow* row);
    void EqNode(TKvEqRow* row);
    void EqText(TKvEqRow* row);
    void EqParenChar(TKvEqRow* row);
    void EqGroup(TKvEqRow* row);
    void EqInput(TKvEqRow* row);
    void EqEntity(TKvEqRow* row);
    void EqOperator(TKvEqRow* row);
    void EqStructure(TKvEqRow* row, std::unique_ptr<class TKvEqComposite> node);
    void EqSize(TKvEqRow* row);
    void EqRoot(TKvEqRow* row);
    void EqLimits(TKvEqRow* row);
    void EqScript(TKvEqRow* row, bool super);
    void EqMixedNum(TKvEqRow* row);
    // The number of CNUM and CURR: bracketed or plain text tokens joined by operators.
    void EqNumberBody(int errorNumber, QString& number, bool& bracketed);
    void EqNum2(TKvEqRow* row);
    void EqNum3(TKvEqRow* row);
    void EqNegP(TKvEqRow* row);
    void EqNumQuoted(TKvEqRow* row);
    void EqMatrix(TKvEqRow* row);
    void EqCheck(TKvEqRow* row);
    // Reads "{" rows separated by ";" "}" into new rows of the node; returns how many.
    int EqRowGroup(class TKvEqComposite* node);

    QString m_source;
    TKvEqParserScanner* m_scanner = nullptr;
    Token m_token;
    Token m_la;
    int m_depth = 0;
    int m_nodes = 0;

    friend class NestingGuard;
};

// Whether @CNUM{body}, @CURR{body} or @NEGP{body} (keyword given by its token) reads: the
// writer of number runs falls back to the plain text for a body that would not.
bool IsNumberFormBody(int keywordToken, const QString& body);

// Reads a linear text into the document (appending to it); the document raises on errors.
void ReadLinearText(TKvEqDocument& target, const QString& text);

// The text run in which the document shows the number of @CNUM{number} (its value `value`):
// grouped by thousands unless the decimal comma is the only separator, with as many decimals
// as written, a written point without decimals kept.
QString GroupedNumberText(const TKvEqDocument& doc, const QString& number, double value);

} // namespace rir
