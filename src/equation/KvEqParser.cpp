/*
 * Reads the linear equation text into a document's row tree. The scanner turns the text into
 * tokens with line and column, and the recursive-descent parser looks one token ahead, choosing
 * one production per node and appending the nodes it builds to the row being read, rows of
 * structures included. Nesting depth and node count are limited, and every failure goes through
 * Error, which reports to OnError and then throws EKvEqParseError. ReadLinearText is the entry
 * point; IsNumberFormBody and GroupedNumberText check and format the bodies of the number forms.
 */
#include "equation/KvEqParser.h"

#include "equation/KvEqABS.h"
#include "equation/KvEqBAR.h"
#include "equation/KvEqBigger.h"
#include "equation/KvEqCBrace.h"
#include "equation/KvEqCIS.h"
#include "equation/KvEqChar.h"
#include "equation/KvEqCheck.h"
#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqIntegral.h"
#include "equation/KvEqItalic.h"
#include "equation/KvEqLDiv.h"
#include "equation/KvEqMat.h"
#include "equation/KvEqMnum.h"
#include "equation/KvEqObject.h"
#include "equation/KvEqOp.h"
#include "equation/KvEqOverUnder.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqPrime.h"
#include "equation/KvEqSqrt.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqSum.h"
#include "equation/KvEqSupSub.h"
#include "equation/KvEqSymbolTable.h"
#include "equation/KvEqSymbolW.h"
#include "equation/KvEqText.h"
#include "utils/KvStrUtils.h"
#include "equation/KvEqUtils.h"
#include "platform/NumberText.h"

#include <memory>

namespace rir {

// ======================================================================== scanner

namespace {

// A keyword's spelling in upper case, without its at-sign, and its token.
struct KeywordEntry {
    const char16_t* word;
    int token;
};

// Every keyword written after an at-sign, with its token.
const KeywordEntry kKeywords[] = {
    {u"INPUT", tokINPUT}, {u"DIV", tokDIV}, {u"DIVSM", tokDIVSM}, {u"SUPSUB", tokSUPSUB},
    {u"OVERUNDER", tokOVERUNDER}, {u"OVERUNDR", tokOVERUNDR}, {u"OVER", tokOVER}, {u"UNDER", tokUNDER},
    {u"LDIV", tokLDIV}, {u"LDIVQ", tokLDIVQ}, {u"CBRACE", tokCBRACE}, {u"CBRACEL", tokCBRACEL},
    {u"CBRACER", tokCBRACER}, {u"PAREN", tokPAREN}, {u"PARENL", tokPARENL}, {u"PARENR", tokPARENR},
    {u"BRACE", tokBRACE}, {u"BRACEL", tokBRACEL}, {u"BRACER", tokBRACER}, {u"VECTOR", tokVECTOR},
    {u"VECTORL", tokVECTORL}, {u"VECTORR", tokVECTORR}, {u"GRINT", tokGRINT}, {u"DBRACEL", tokDBRACEL},
    {u"DBRACER", tokDBRACER}, {u"HBRACE", tokHBRACE}, {u"HBRACET", tokHBRACET}, {u"HBRACEB", tokHBRACEB},
    {u"ABS", tokABS}, {u"ABSL", tokABSL}, {u"ABSR", tokABSR}, {u"NORM", tokNORM}, {u"NORML", tokNORML},
    {u"NORMR", tokNORMR}, {u"CIS", tokCIS}, {u"SIZE", tokSIZE}, {u"SYNDIV", tokSYNDIV}, {u"OVERBAR", tokOVERBAR},
    {u"UNDRBAR", tokUNDRBAR}, {u"SIDOT", tokSIDOT}, {u"OVDBBAR", tokOVDBBAR}, {u"UNDBBAR", tokUNDBBAR},
    {u"ARROWL", tokARROWL}, {u"ARROWR", tokARROWR}, {u"ARROWDB", tokARROWDB}, {u"RAYL", tokRAYL}, {u"RAYR", tokRAYR},
    {u"RAYDB", tokRAYDB}, {u"OVERBRC", tokOVERBRC}, {u"UNDRBRC", tokUNDRBRC}, {u"ARC", tokARC}, {u"SLASH", tokSLASH},
    {u"HAT", tokHAT}, {u"TILDE", tokTILDE}, {u"ACCENT", tokACCENT}, {u"UMLAUT", tokUMLAUT}, {u"PRIME", tokPRIME},
    {u"PRIME2", tokPRIME2}, {u"PRIME3", tokPRIME3}, {u"REP", tokREP}, {u"MNUM", tokMNUM}, {u"MIX", tokMIX},
    {u"NUM", tokNUM}, {u"CNUM", tokCNUM}, {u"CURR", tokCURR}, {u"NEGP", tokNEGP}, {u"RT", tokRT}, {u"SUP", tokSUP},
    {u"SUB", tokSUB}, {u"MAT", tokMAT}, {u"CHECK", tokCHECK}, {u"MATL", tokMATL}, {u"MATR", tokMATR},
    {u"AUGMENT", tokAUGMENT}, {u"AUGMENTL", tokAUGMENTL}, {u"AUGMENTR", tokAUGMENTR}, {u"ROW", tokROW},
    {u"ROWL", tokROWL}, {u"ROWR", tokROWR}, {u"COLUMN", tokCOLUMN}, {u"COLUMNL", tokCOLUMNL},
    {u"COLUMNR", tokCOLUMNR}, {u"TAB", tokTAB}, {u"TABL", tokTABL}, {u"TABR", tokTABR}, {u"TABLE", tokTABLE},
    {u"TABLEL", tokTABLEL}, {u"TABLER", tokTABLER}, {u"INTEGRAL", tokINTEGRAL}, {u"SUM", tokSUM}, {u"I", tokI},
    {u"B", tokB},
};

constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kPound = 0x00A3;
constexpr char16_t kYen = 0x00A5;

char16_t upperAscii(char16_t c)
{
    // Only ASCII letters are raised, so keywords match in any ASCII case and other letters never
    // match.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool isCurrencySign(char16_t c)
{
    return c == u'$' || c == kEuro || c == kPound || c == kYen;
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Characters of text tokens: every character from the space on except the syntax's own.
bool isTextChar(char16_t c)
{
    // Control characters and currency signs end a text run as well, since each is a token of its
    // own.
    if (c < 32 || isCurrencySign(c))
        return false;
    switch (c) {
    case u'&': case u'(': case u')': case u'*': case u'+': case u',': case u'-': case u'/': case u';':
    case u'<': case u'=': case u'>': case u'@': case u'[': case u'\\': case u']': case u'^': case u'_':
    case u'{': case u'}':
        return false;
    default:
        return true;
    }
}

// Characters that a backslash cannot escape.
bool isUnescapable(char16_t c)
{
    if (c < 32 || c == kEuro || c == kPound || c == kYen)
        return true;
    // A backslash before one of these characters, or at the end of the text, makes an error token.
    return QStringView(u"$()*+,-/<=>[]").contains(QChar(c));
}

// Whether some keyword begins with the word (any case).
bool IsKeywordPrefix(QStringView word)
{
    // Compares the word with the start of every keyword that is at least as long: "DIVS" is a
    // prefix of "DIVSM", "DIVX" is a prefix of none.
    for (const KeywordEntry& k : kKeywords) {
        const QStringView w(k.word);
        if (w.size() < word.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < word.size() && same; ++i)
            same = upperAscii(word[i].unicode()) == w[i].unicode();
        if (same)
            return true;
    }
    return false;
}

} // namespace

int TKvEqParserScanner::KeywordToken(QStringView word)
{
    // Only an equal-length match counts, in any ASCII case: "div" gives tokDIV, "DIVS" gives the
    // error token.
    for (const KeywordEntry& k : kKeywords) {
        const QStringView w(k.word);
        if (w.size() != word.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < w.size() && same; ++i)
            same = upperAscii(word[i].unicode()) == w[i].unicode();
        if (same)
            return k.token;
    }
    return tokError;
}

QString TKvEqParserScanner::TokenName(int token)
{
    switch (token) {
    case tokLBrace: return QStringLiteral("{");
    case tokRBrace: return QStringLiteral("}");
    case tokSemicolon: return QStringLiteral(";");
    case tokCaret: return QStringLiteral("^");
    case tokUnderscore: return QStringLiteral("_");
    case tokNUMParen: return QStringLiteral("NUM(");
    default: break;
    }
    // Keyword tokens are named as written, "@DIV" for tokDIV; any other token gets an empty name.
    for (const KeywordEntry& k : kKeywords)
        if (k.token == token)
            return u'@' + QString::fromUtf16(k.word);
    return QString();
}

// Skips the control characters before a token; false when the text ends (its end or
// character 26).
bool TKvEqParserScanner::SkipBlanks()
{
    // A carriage return counts a line and a line feed counts one only when no carriage return
    // stands before it, so CRLF, CR and LF each count once.
    while (m_pos < m_src.size()) {
        const char16_t c = m_src[m_pos].unicode();
        if (c == 26)
            return false;
        if (c >= 32)
            return true;
        if (c == u'\r') {
            ++m_line;
            m_lineStart = m_pos + 1;
        } else if (c == u'\n') {
            if (m_pos == 0 || m_src[m_pos - 1] != u'\r')
                ++m_line;
            m_lineStart = m_pos + 1;
        }
        ++m_pos;
    }
    return false;
}

TKvEqParserScanner::Token TKvEqParserScanner::Next()
{
    Token t;
    // Once ended, the scanner keeps giving EOF tokens that carry the position where the text
    // stopped.
    if (m_ended || !SkipBlanks()) {
        m_ended = true;
        t.Kind = tokEOF;
        t.Pos = m_pos;
        t.Line = m_line;
        // The column is the offset within the line plus 2, so a token at a line's start is
        // reported at column 2.
        t.Col = m_pos - m_lineStart + 2;
        return t;
    }
    t.Pos = m_pos;
    t.Line = m_line;
    t.Col = m_pos - m_lineStart + 2;
    const qsizetype n = m_src.size();
    const char16_t c = m_src[m_pos].unicode();
    qsizetype len = 1;
    switch (c) {
    // Single-character tokens; the minus has its own kind because the number forms read it as a
    // sign.
    case u'*': case u'+': case u',': case u'/': case u'<': case u'=': case u'>':
        t.Kind = tokOperator;
        break;
    case u'-': t.Kind = tokMinus; break;
    case u'[': case u']': t.Kind = tokParen; break;
    case u')': t.Kind = tokRParen; break;
    case u'(': t.Kind = tokLParen; break;
    case u'{': t.Kind = tokLBrace; break;
    case u'}': t.Kind = tokRBrace; break;
    case u';': t.Kind = tokSemicolon; break;
    case u'^': t.Kind = tokCaret; break;
    case u'_': t.Kind = tokUnderscore; break;
    case u'&': {
        qsizetype i = m_pos + 1;
        while (i < n && isAsciiLetterOrDigit(m_src[i].unicode()))
            ++i;
        // An entity needs at least one ASCII letter or digit and a closing ";": "&sum;" is one
        // token of length 5, while "&;" or "&x" gives an error token of length 1.
        if (i > m_pos + 1 && i < n && m_src[i] == u';') {
            t.Kind = tokEntText;
            len = i + 1 - m_pos;
        } else {
            t.Kind = tokError;
        }
        break;
    }
    case u'\\':
        // A literal is always two characters, the backslash and the character it escapes.
        if (m_pos + 1 < n && !isUnescapable(m_src[m_pos + 1].unicode())) {
            t.Kind = tokLiteral;
            len = 2;
        } else {
            t.Kind = tokError;
        }
        break;
    case u'@': {
        // Keywords are matched character by character: the walk goes on while the letters
        // still begin some keyword, and the token is the keyword on which it stops. Stopping
        // inside a keyword ("@DIVS{") gives the error token; "@DIVx" is "@DIV" followed by x.
        qsizetype end = m_pos + 1;
        // The prefix test includes the next character, so lower-case "@divsm" also reaches
        // tokDIVSM, and "@" followed by no letter gives the error token.
        while (end < n && isAsciiLetterOrDigit(m_src[end].unicode())
            && IsKeywordPrefix(QStringView(m_src).mid(m_pos + 1, end + 1 - m_pos - 1)))
            ++end;
        t.Kind = end > m_pos + 1 ? KeywordToken(QStringView(m_src).mid(m_pos + 1, end - m_pos - 1)) : tokError;
        // An error token keeps length 1, so only the at-sign is consumed.
        if (t.Kind != tokError)
            len = end - m_pos;
        break;
    }
    default:
        if (isCurrencySign(c)) {
            t.Kind = tokDollar;
            break;
        }
        // A text token; "NUM(" at its start is a keyword of its own.
        if (m_pos + 4 <= n && upperAscii(c) == u'N' && upperAscii(m_src[m_pos + 1].unicode()) == u'U'
            && upperAscii(m_src[m_pos + 2].unicode()) == u'M' && m_src[m_pos + 3] == u'(') {
            t.Kind = tokNUMParen;
            len = 4;
            break;
        }
        t.Kind = tokText;
        // The first character is taken whatever it is; the run then extends over text characters,
        // so "x.5 y" is one token that stops at the next syntax character.
        while (m_pos + len < n && isTextChar(m_src[m_pos + len].unicode()))
            ++len;
        break;
    }
    t.Length = len;
    m_pos += len;
    return t;
}

// ======================================================================== parser

QString TKvEqParser::ErrorMessage(int n)
{
    static const char* const first[] = {"EOF expected", "text_ expected", "enttext_ expected", "literal_ expected",
        "operator_ expected", "minus_ expected", "dollar_ expected", "paren_ expected", "rparen_ expected",
        "lparen_ expected"};
    // Token numbers in the first block give the scanner's token names; keyword and punctuation
    // tokens give their written form, as "\"}\" expected".
    if (n >= tokEOF && n <= tokLParen)
        return QString::fromLatin1(first[n]);
    if (n >= tokLBrace && n <= tokB) {
        const QString name = TKvEqParserScanner::TokenName(n);
        if (!name.isEmpty())
            return u'"' + name + QStringLiteral("\" expected");
    }
    switch (n) {
    case errNotExpected: return QStringLiteral("not expected");
    case errBadOverUnder: return QStringLiteral("invalid EqOverUnder");
    case errBadMixedNum: return QStringLiteral("invalid EqMixedNum");
    case errBadParenChar: return QStringLiteral("invalid EqParenChar");
    case errBadOperator: return QStringLiteral("invalid EqOperator");
    case errBadNum3: return QStringLiteral("invalid EqNum3");
    case errBadNum2: return QStringLiteral("invalid EqNum2");
    case errBadSub: return QStringLiteral("invalid EqSub");
    case errBadSuper: return QStringLiteral("invalid EqSuper");
    case errBadText: return QStringLiteral("invalid EqText");
    case errBadNode: return QStringLiteral("invalid EqNode");
    case errTrailingText: return QStringLiteral("Text after end of valid expression");
    case errTooDeep: return QStringLiteral("Expression nested too deeply");
    case errTooLong: return QStringLiteral("Expression too long");
    // Any other number is reported as "error" followed by the number.
    default: return QStringLiteral("error ") + numtext::formatInt(n);
    }
}

// Counts one level of braces or structures for the time a production reads inside them.
class NestingGuard {
public:
    explicit NestingGuard(TKvEqParser& p) : m_parser(p)
    {
        // The depth is counted on entry; passing kMaxNesting raises errTooDeep before the
        // production reads anything.
        if (++m_parser.m_depth > TKvEqParser::kMaxNesting)
            m_parser.Error(TKvEqParser::errTooDeep);
    }
    ~NestingGuard() { --m_parser.m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    TKvEqParser& m_parser;
};

void TKvEqParser::Error(int errorNumber)
{
    // The handler gets the lookahead token's line and column, where reading stopped.
    if (OnError)
        OnError(errorNumber, m_la.Line, m_la.Col, QString());
    // The error event raises; a parse without one stops all the same.
    throw EKvEqParseError(ErrorMessage(errorNumber));
}

void TKvEqParser::Get()
{
    // The lookahead becomes the current token and the scanner supplies the next one.
    m_token = m_la;
    m_la = m_scanner->Next();
}

void TKvEqParser::Expect(int kind)
{
    // The error number is the expected token's kind, so the message names that token.
    if (m_la.Kind != kind)
        Error(kind);
    Get();
}

QString TKvEqParser::ExpectText()
{
    if (m_la.Kind != tokText)
        Error(tokText);
    const QString s = LaText();
    Get();
    return s;
}

void TKvEqParser::CountNodes(int n)
{
    m_nodes += n;
    // The count covers the whole parse and raises errTooLong once it passes kMaxNodes.
    if (m_nodes > kMaxNodes)
        Error(errTooLong);
}

TKvEqNode* TKvEqParser::Append(TKvEqRow* row, TKvEqNodePtr node)
{
    int n = 1;
    // A list counts itself and its direct children: a fraction made with its two rows counts 3.
    if (auto* list = node ? node->AsList() : nullptr)
        n += list->GetCount();
    CountNodes(n);
    return row->Add(std::move(node));
}

void TKvEqParser::Execute()
{
    // Without a target the parse does nothing.
    if (!Target)
        return;
    TKvEqParserScanner scanner(m_source);
    m_scanner = &scanner;
    m_depth = 0;
    m_nodes = 0;
    // The guard clears the pointer to the local scanner however Execute is left, also by an
    // exception.
    struct Reset {
        TKvEqParserScanner*& s;
        ~Reset() { s = nullptr; }
    } reset{m_scanner};
    m_la = Token();
    // Overlong text is rejected before any token is read, with the column just past the limit.
    if (m_source.size() > kMaxTextLength) {
        m_la.Col = kMaxTextLength + 2;
        Error(errTooLong);
    }
    // Primes the lookahead; every production then decides from m_la.
    Get();
    EqNodes(Target);
    // EqNodes stops at the first token that cannot start a node, so a stray "}" or ";" at top
    // level ends here as trailing text.
    if (m_la.Kind != tokEOF)
        Error(errTrailingText);
}

void TKvEqParser::EqNodes(TKvEqRow* row)
{
    while (StartsNode(m_la.Kind))
        EqNode(row);
}

namespace {

// A new node for a structure keyword with a fixed number of rows (created with the node), or
// none for every other token.
std::unique_ptr<TKvEqComposite> NewFixedStructure(int kind)
{
    // The brace keywords map onto the brace kinds by their distance from tokCBRACE, so both
    // sequences must keep the same order: tokCBRACE gives kCBrace, the next token kCBrace + 1.
    if (kind >= tokCBRACE && kind <= tokHBRACEB)
        return std::make_unique<TKvEqCBrace>(kind - tokCBRACE + TKvEqCBrace::kCBrace);
    switch (kind) {
    case tokDIV:
        return std::make_unique<TKvEqDivide>(TKvEqDivide::kDiv);
    case tokDIVSM:
        return std::make_unique<TKvEqDivide>(TKvEqDivide::kDivSmall);
    case tokSUPSUB:
        return std::make_unique<TKvEqSupSub>();
    case tokOVERUNDER:
    case tokOVERUNDR:
        return std::make_unique<TKvEqOverUnder>(TKvEqOverUnder::kOverUnder);
    case tokOVER:
        return std::make_unique<TKvEqOverUnder>(TKvEqOverUnder::kOver);
    case tokUNDER:
        return std::make_unique<TKvEqOverUnder>(TKvEqOverUnder::kUnder);
    case tokLDIV:
        return std::make_unique<TKvEqLDiv>(false);
    case tokLDIVQ:
        return std::make_unique<TKvEqLDiv>(true);
    case tokABS:
        return std::make_unique<TKvEqABS>(TKvEqABS::kAbs);
    case tokABSL:
        return std::make_unique<TKvEqABS>(TKvEqABS::kAbsL);
    case tokABSR:
        return std::make_unique<TKvEqABS>(TKvEqABS::kAbsR);
    case tokNORM:
        return std::make_unique<TKvEqABS>(TKvEqABS::kNorm);
    case tokNORML:
        return std::make_unique<TKvEqABS>(TKvEqABS::kNormL);
    case tokNORMR:
        return std::make_unique<TKvEqABS>(TKvEqABS::kNormR);
    case tokCIS:
        return std::make_unique<TKvEqCIS>(TKvEqCIS::kCIS);
    case tokSYNDIV:
        return std::make_unique<TKvEqCIS>(TKvEqCIS::kSynDiv);
    case tokOVERBAR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kOverBar);
    case tokUNDRBAR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kUndrBar);
    case tokSIDOT:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kSiDot);
    case tokOVDBBAR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kOvDbBar);
    case tokUNDBBAR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kUndBBar);
    case tokARROWL:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kArrowL);
    case tokARROWR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kArrowR);
    case tokARROWDB:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kArrowDb);
    case tokRAYL:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kRayL);
    case tokRAYR:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kRayR);
    case tokRAYDB:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kRayDb);
    case tokOVERBRC:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kOverBrc);
    case tokUNDRBRC:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kUndrBrc);
    case tokARC:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kArc);
    case tokSLASH:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kSlash);
    case tokHAT:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kHat);
    case tokTILDE:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kTilde);
    case tokACCENT:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kAccent);
    case tokUMLAUT:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kUmlaut);
    case tokREP:
        return std::make_unique<TKvEqBAR>(TKvEqBAR::kRep);
    case tokPRIME:
        return std::make_unique<TKvEqPrime>(0);
    case tokPRIME2:
        return std::make_unique<TKvEqPrime>(1);
    case tokPRIME3:
        return std::make_unique<TKvEqPrime>(2);
    case tokI:
        return std::make_unique<TKvEqItalic>();
    // Bold is the italic node with its kind changed.
    case tokB: {
        auto bold = std::make_unique<TKvEqItalic>();
        bold->Kind = TKvEqItalic::kBold;
        return bold;
    }
    default:
        return nullptr;
    }
}

bool IsMatrixToken(int kind)
{
    // MAT, MATL and MATR, and every token from AUGMENT to TABLER.
    return kind == tokMAT || kind == tokMATL || kind == tokMATR || (kind >= tokAUGMENT && kind <= tokTABLER);
}

} // namespace

void TKvEqParser::EqNode(TKvEqRow* row)
{
    const int k = m_la.Kind;
    // Structures whose rows exist from construction are tried first; every other token goes
    // through the switch.
    if (std::unique_ptr<TKvEqComposite> structure = NewFixedStructure(k)) {
        EqStructure(row, std::move(structure));
        return;
    }
    switch (k) {
    case tokText:
    case tokLiteral:
    case tokDollar: EqText(row); return;
    case tokEntText: EqEntity(row); return;
    case tokOperator:
    case tokMinus: EqOperator(row); return;
    case tokParen:
    case tokRParen:
    case tokLParen: EqParenChar(row); return;
    case tokLBrace:
    // Braces and @NUM only group: their nodes go into the enclosing row, so "{a}b" reads like
    // "ab".
    case tokNUM: EqGroup(row); return;
    case tokINPUT: EqInput(row); return;
    case tokSIZE: EqSize(row); return;
    case tokRT: EqRoot(row); return;
    case tokINTEGRAL:
    case tokSUM: EqLimits(row); return;
    case tokSUP:
    case tokCaret: EqScript(row, true); return;
    case tokSUB:
    case tokUnderscore: EqScript(row, false); return;
    case tokMNUM:
    case tokMIX: EqMixedNum(row); return;
    case tokCNUM: EqNum2(row); return;
    case tokCURR: EqNum3(row); return;
    case tokNEGP: EqNegP(row); return;
    case tokNUMParen: EqNumQuoted(row); return;
    case tokCHECK: EqCheck(row); return;
    default: break;
    }
    if (IsMatrixToken(k)) {
        EqMatrix(row);
        return;
    }
    // A token that StartsNode accepted but no production handles ends the parse.
    Error(errBadNode);
}

// A text run, a character written with a backslash, or a currency sign.
void TKvEqParser::EqText(TKvEqRow* row)
{
    // A literal becomes a character node of the escaped character; a text run or a currency sign
    // becomes a text node of the whole token.
    if (m_la.Kind == tokLiteral)
        Append(row, std::make_unique<TKvEqChar>(LaText().at(1)));
    else
        Append(row, std::make_unique<TKvEqText>(LaText()));
    Get();
}

void TKvEqParser::EqParenChar(TKvEqRow* row)
{
    Append(row, std::make_unique<TKvEqParen>(LaText().at(0)));
    Get();
}

// "{" nodes "}" and @NUM{nodes}: the nodes go into the enclosing row.
void TKvEqParser::EqGroup(TKvEqRow* row)
{
    NestingGuard nest(*this);
    if (m_la.Kind == tokNUM) {
        Get();
        Expect(tokLBrace);
    } else {
        Get();
    }
    EqNodes(row);
    Expect(tokRBrace);
}

void TKvEqParser::EqInput(TKvEqRow* row)
{
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    // The name must be a single text token; "@INPUT{}" raises "text_ expected".
    const QString name = ExpectText();
    Append(row, std::make_unique<TKvEqObject>(name));
    Expect(tokRBrace);
}

void TKvEqParser::EqEntity(TKvEqRow* row)
{
    const QString text = LaText();
    int code = 0, index = 0;
    QChar bracket;
    TKvEqNodePtr node;
    // Lookups run in a fixed order: operator entity, symbol name without "&" and ";", bracket
    // entity, then the three big-operator entities in any case; an unknown entity stays as text
    // with its "&" and ";".
    if (OperatorByEntity(text, code))
        node = std::make_unique<TKvEqOp>(code);
    else if (SymbolByName(text.mid(1, text.size() - 2), index))
        node = std::make_unique<TKvEqSymbolW>(index);
    else if (BracketCharByEntity(text, bracket))
        node = std::make_unique<TKvEqParen>(bracket);
    else if (text.compare(QStringLiteral("&integral;"), Qt::CaseInsensitive) == 0)
        node = std::make_unique<TKvEqIntegral>(true, false);
    else if (text.compare(QStringLiteral("&contourintegral;"), Qt::CaseInsensitive) == 0)
        node = std::make_unique<TKvEqIntegral>(true, true);
    else if (text.compare(QStringLiteral("&sum;"), Qt::CaseInsensitive) == 0)
        node = std::make_unique<TKvEqSum>(true);
    else
        node = std::make_unique<TKvEqText>(text);
    Append(row, std::move(node));
    Get();
}

void TKvEqParser::EqOperator(TKvEqRow* row)
{
    const QString text = LaText();
    int code = 0;
    // Operator characters without an operator entity are kept as text.
    if (OperatorByEntity(text, code))
        Append(row, std::make_unique<TKvEqOp>(code));
    else
        Append(row, std::make_unique<TKvEqText>(text));
    Get();
}

// A structure with a fixed number of rows: @KEY{row;row...}.
void TKvEqParser::EqStructure(TKvEqRow* row, std::unique_ptr<TKvEqComposite> node)
{
    // The node is appended first so that its rows exist; one ";" must separate each row from the
    // next, and a missing one raises "\";\" expected".
    TKvEqComposite* structure = Append(row, std::move(node));
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    for (int i = 0; i < structure->GetCount(); ++i) {
        if (i > 0)
            Expect(tokSemicolon);
        EqNodes(structure->GetRow(i));
    }
    Expect(tokRBrace);
}

void TKvEqParser::EqSize(TKvEqRow* row)
{
    auto* size = Append(row, std::make_unique<TKvEqBigger>());
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(size->GetRow(0));
    // The optional second part is a sign and a text token, stored as the points text:
    // "@SIZE{x;+2}" stores "+2".
    if (m_la.Kind == tokSemicolon) {
        Get();
        QString sign;
        if (m_la.Kind == tokOperator || m_la.Kind == tokMinus) {
            sign = LaText();
            Get();
        }
        size->SetPointsText(sign + ExpectText());
    }
    Expect(tokRBrace);
}

void TKvEqParser::EqRoot(TKvEqRow* row)
{
    auto* root = Append(row, std::make_unique<TKvEqSqrt>(false));
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(root->GetRow(0));
    if (m_la.Kind == tokSemicolon) {
        Get();
        // A second part adds the root's second row, as in "@RT{x;3}"; the added row is counted
        // like any node.
        CountNodes(1);
        root->AddRow();
        EqNodes(root->GetRow(1));
    }
    Expect(tokRBrace);
}

void TKvEqParser::EqLimits(TKvEqRow* row)
{
    TKvEqBigOp* node = m_la.Kind == tokINTEGRAL ? static_cast<TKvEqBigOp*>(Append(row, std::make_unique<TKvEqIntegral>()))
                                                : Append(row, std::make_unique<TKvEqSum>());
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    // Both limit rows are always read and the ";" between them is required; empty ones are removed
    // only afterwards.
    CountNodes(1);
    node->AddRow();
    EqNodes(node->GetRow(0));
    Expect(tokSemicolon);
    CountNodes(1);
    node->AddRow();
    EqNodes(node->GetRow(1));
    Expect(tokRBrace);
    node->DropEmptyLimits();
}

void TKvEqParser::EqScript(TKvEqRow* row, bool super)
{
    TKvEqSuperScript* script = super ? Append(row, std::make_unique<TKvEqSuperScript>())
                                     : Append(row, std::make_unique<TKvEqSubScript>());
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(script->GetRow(0));
    Expect(tokRBrace);
}

void TKvEqParser::EqMixedNum(TKvEqRow* row)
{
    if (m_la.Kind != tokMNUM && m_la.Kind != tokMIX)
        Error(errBadMixedNum);
    NestingGuard nest(*this);
    // While authoring, the three parts fill the three rows of a mixed-number node; otherwise
    // "@MIX{2;1;3}" becomes "2" in the row followed by a fraction of 1 over 3.
    if (Target->Authoring) {
        auto* mixed = Append(row, std::make_unique<TKvEqMnum>());
        Get();
        Expect(tokLBrace);
        EqNodes(mixed->GetRow(0));
        Expect(tokSemicolon);
        EqNodes(mixed->GetRow(1));
        Expect(tokSemicolon);
        EqNodes(mixed->GetRow(2));
        Expect(tokRBrace);
        return;
    }
    // Outside authoring a mixed number is its whole part followed by a fraction.
    Get();
    Expect(tokLBrace);
    EqNodes(row);
    Expect(tokSemicolon);
    auto* fraction = Append(row, std::make_unique<TKvEqDivide>(TKvEqDivide::kDiv));
    EqNodes(fraction->GetRow(0));
    Expect(tokSemicolon);
    EqNodes(fraction->GetRow(1));
    Expect(tokRBrace);
}

void TKvEqParser::EqNumberBody(int errorNumber, QString& number, bool& bracketed)
{
    // Optional "(", a text token, then operator and text pairs, then ")": "(1,234.5)" reads as
    // "1", ",", "234.5" and gives "1,234.5", bracketed.
    bracketed = m_la.Kind == tokLParen;
    if (bracketed)
        Get();
    else if (m_la.Kind != tokText)
        Error(errorNumber);
    number = ExpectText();
    while (m_la.Kind == tokOperator) {
        number += LaText();
        Get();
        number += ExpectText();
    }
    if (bracketed)
        Expect(tokRParen);
    number = number.trimmed();
}

namespace {

// With the decimal comma and no other group separator, "," cannot group digits.
bool DecimalCommaOnly(const TKvEqDocument& doc)
{
    // Under these settings the pattern that GroupedNumberText builds has no grouping comma.
    return doc.SICommaDecimal && !doc.SIComma;
}

} // namespace

namespace {

// The parentheses around the number of CNUM, CURR and NEGP. Under negative parentheses they are
// text, as typed parentheses are there, so that the run reads as one negative number again
// and is written back in the same form; otherwise they are bracket nodes.
TKvEqNodePtr NumberParen(const TKvEqDocument& doc, char16_t c)
{
    if (doc.AllowNegParens)
        return std::make_unique<TKvEqText>(QString(QChar(c)));
    return std::make_unique<TKvEqParen>(QChar(c));
}

// The number text of CURR and NEGP as the document shows it: under the decimal comma the
// written decimal point becomes the comma again.
QString ShownNumber(const TKvEqDocument& doc, QString number)
{
    // For example "3.5" is shown as "3,5".
    if (doc.SICommaDecimal)
        number.replace(u'.', u',');
    return number;
}

} // namespace

void TKvEqParser::EqNum2(TKvEqRow* row)
{
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    // An optional minus and then an optional currency sign come before the number itself.
    const bool minus = m_la.Kind == tokMinus;
    if (minus)
        Get();
    QString sign;
    if (m_la.Kind == tokDollar) {
        sign = LaText();
        Get();
    }
    if (m_la.Kind != tokLParen && m_la.Kind != tokText)
        Error(errBadNum2);
    QString number;
    bool bracketed = false;
    EqNumberBody(errBadNum2, number, bracketed);
    Expect(tokRBrace);

    const std::optional<double> value = numtext::parseDouble(number);
    // This error is thrown directly, so OnError is not called for it.
    if (!value)
        throw EKvEqParseError(QStringLiteral("Argument of CNUM must be a number"));
    const QString formatted = GroupedNumberText(*Target, number, *value);

    // Nodes follow the written order: minus operator, sign, "(", grouped number, ")".
    if (minus)
        Append(row, std::make_unique<TKvEqOp>(opMinus));
    if (!sign.isEmpty())
        Append(row, std::make_unique<TKvEqText>(sign));
    if (bracketed)
        Append(row, NumberParen(*Target, u'('));
    Append(row, std::make_unique<TKvEqText>(formatted));
    if (bracketed)
        Append(row, NumberParen(*Target, u')'));
}


void TKvEqParser::EqNum3(TKvEqRow* row)
{
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    const bool minus = m_la.Kind == tokMinus;
    if (minus)
        Get();
    if (m_la.Kind != tokLParen && m_la.Kind != tokText)
        Error(errBadNum3);
    QString number;
    bool bracketed = false;
    EqNumberBody(errBadNum3, number, bracketed);
    Expect(tokRBrace);

    if (minus)
        Append(row, std::make_unique<TKvEqOp>(opMinus));
    // The currency sign comes from the document's currency type and is added even when the number
    // is empty.
    Append(row, std::make_unique<TKvEqText>(QString(CurrencyChar(Target->CurrencyType))));
    if (bracketed)
        Append(row, NumberParen(*Target, u'('));
    if (!number.isEmpty())
        Append(row, std::make_unique<TKvEqText>(ShownNumber(*Target, number)));
    if (bracketed)
        Append(row, NumberParen(*Target, u')'));
}

void TKvEqParser::EqNegP(TKvEqRow* row)
{
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    const bool minus = m_la.Kind == tokMinus;
    if (minus)
        Get();
    // NEGP takes no brackets of its own: a text token, then operator and text pairs.
    QString number = ExpectText();
    while (m_la.Kind == tokOperator) {
        number += LaText();
        Get();
        number += ExpectText();
    }
    Expect(tokRBrace);
    number = ShownNumber(*Target, number.trimmed());
    // With a minus the number is shown bare, otherwise in parentheses: "@NEGP{5}" shows "(5)" and
    // "@NEGP{-5}" shows "5".
    if (minus) {
        if (!number.isEmpty())
            Append(row, std::make_unique<TKvEqText>(number));
        return;
    }
    Append(row, NumberParen(*Target, u'('));
    if (!number.isEmpty())
        Append(row, std::make_unique<TKvEqText>(number));
    Append(row, NumberParen(*Target, u')'));
}

void TKvEqParser::EqNumQuoted(TKvEqRow* row)
{
    Get();
    QString text = ExpectText();
    // Minus tokens are joined back into the text, since "-" ends a text run.
    while (m_la.Kind == tokMinus) {
        Get();
        text += u'-';
        text += ExpectText();
    }
    Expect(tokRParen);
    text = text.trimmed();
    if (text.isEmpty())
        return;
    // The first character is the quote; a doubled quote stands for one.
    const QChar quote = text[0];
    QString value;
    // For example "'a''b'" gives a'b; whatever follows the closing quote is dropped.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                value += quote;
                ++i;
                continue;
            }
            break;
        }
        value += text[i];
    }
    if (!value.isEmpty())
        Append(row, std::make_unique<TKvEqText>(value));
}

void TKvEqParser::EqMatrix(TKvEqRow* row)
{
    // Kinds other than MAT are the token's distance from tokMAT, so the matrix tokens and kinds
    // must keep the same order.
    const int kind = m_la.Kind == tokMAT ? TKvEqMat::kMat : m_la.Kind - tokMAT;
    auto* mat = Append(row, std::make_unique<TKvEqMat>(0, 0, kind));
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    // Each inner "{...}" is one matrix row: AddCell(true) starts the row with its first cell and
    // AddCell(false) adds each cell after a ";".
    for (;;) {
        Expect(tokLBrace);
        CountNodes(1);
        EqNodes(mat->AddCell(true));
        while (m_la.Kind == tokSemicolon) {
            Get();
            CountNodes(1);
            EqNodes(mat->AddCell(false));
        }
        Expect(tokRBrace);
        if (m_la.Kind != tokSemicolon)
            break;
        Get();
    }
    Expect(tokRBrace);
}

int TKvEqParser::EqRowGroup(TKvEqComposite* node)
{
    // Adds one row per ";"-separated part and returns their count; empty braces "{}" still give
    // one row.
    Expect(tokLBrace);
    int rows = 0;
    for (;;) {
        CountNodes(1);
        TKvEqRow* r = node->AddRow();
        ++rows;
        EqNodes(r);
        if (m_la.Kind != tokSemicolon)
            break;
        Get();
    }
    Expect(tokRBrace);
    return rows;
}

void TKvEqParser::EqCheck(TKvEqRow* row)
{
    auto* check = Append(row, std::make_unique<TKvEqCheck>());
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(check->GetRow(0));
    Expect(tokSemicolon);
    // The guard calls BalanceColumns with the left column's row count when the function is left,
    // also when the right group raises.
    const int left = EqRowGroup(check);
    // Whatever happens next, the columns keep their rows.
    struct Balance {
        TKvEqCheck* check;
        int left;
        ~Balance() { check->BalanceColumns(left); }
    } balance{check, left};
    Expect(tokSemicolon);
    EqRowGroup(check);
    Expect(tokRBrace);
}

bool IsNumberFormBody(int keywordToken, const QString& body)
{
    // A fresh scanner checks that the whole body follows the number grammar: an optional minus, a
    // currency sign only for CNUM, brackets for every form but NEGP, and nothing after; CNUM must
    // also parse as a double.
    TKvEqParserScanner scanner(body);
    TKvEqParserScanner::Token t = scanner.Next();
    if (t.Kind == tokMinus)
        t = scanner.Next();
    if (keywordToken == tokCNUM && t.Kind == tokDollar)
        t = scanner.Next();
    const bool bracketed = keywordToken != tokNEGP && t.Kind == tokLParen;
    if (bracketed)
        t = scanner.Next();
    QString number;
    if (t.Kind != tokText)
        return false;
    number += scanner.TextOf(t);
    t = scanner.Next();
    while (t.Kind == tokOperator) {
        number += scanner.TextOf(t);
        t = scanner.Next();
        if (t.Kind != tokText)
            return false;
        number += scanner.TextOf(t);
        t = scanner.Next();
    }
    if (bracketed) {
        if (t.Kind != tokRParen)
            return false;
        t = scanner.Next();
    }
    if (t.Kind != tokEOF)
        return false;
    return keywordToken != tokCNUM || numtext::parseDouble(number.trimmed()).has_value();
}

QString GroupedNumberText(const TKvEqDocument& doc, const QString& number, double value)
{
    // Digits are grouped unless only the decimal comma is set, and each written decimal gets a
    // "#": "1234.50" gives the pattern "#,###.##".
    QString pattern = DecimalCommaOnly(doc) ? QStringLiteral("####") : QStringLiteral("#,###");
    const qsizetype point = number.indexOf(u'.');
    if (point >= 0)
        pattern += u'.' + QString(number.size() - point - 1, u'#');
    QString formatted = doc.FormatNumber(pattern, value);
    // A number written with a decimal point and no decimals keeps its point.
    const QChar decimal = doc.SICommaDecimal ? QChar(u',') : QChar(u'.');
    // "12." is formatted as "12" and gets its separator back, "12." or "12," under the decimal
    // comma.
    if (point >= 0 && point == number.size() - 1 && !formatted.endsWith(decimal))
        formatted += decimal;
    return formatted;
}

QString TKvEqParser::ErrorText(const QString& text, const QString& message, qsizetype column)
{
    // The quoted text is cut to kMaxQuotedText, then the message follows on a new line with its
    // column.
    return QStringLiteral("Error in expression: ") + CutText(text, kMaxQuotedText) + QStringLiteral("\r\n") + message
        + QStringLiteral(" near column ") + numtext::formatInt(column);
}

void ReadLinearText(TKvEqDocument& target, const QString& text)
{
    if (text.size() > TKvEqParser::kMaxTextLength)
        throw EKvEqParseError(TKvEqParser::ErrorText(text, TKvEqParser::ErrorMessage(TKvEqParser::errTooLong),
                                                     TKvEqParser::kMaxTextLength + 1));
    TKvEqParser parser;
    parser.Target = &target;
    // The document receives the message and column and not the line; Error throws afterwards in
    // any case.
    parser.OnError = [&target](int errorNumber, int, qsizetype column, const QString&) {
        target.HandleParseError(TKvEqParser::ErrorMessage(errorNumber), int(column));
    };
    parser.SetSource(text);
    parser.Execute();
}

} // namespace rir
