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
#include "equation/KvEqUtils.h"
#include "platform/NumberText.h"

#include <memory>

namespace rir {

// ======================================================================== scanner

namespace {

struct KeywordEntry {
    const char16_t* word;
    int token;
};

// Every keyword written after an at-sign, with its token.
const KeywordEntry kKeywords[] = {
    {u"INPUT", 12}, {u"DIV", 13}, {u"DIVSM", 15}, {u"SUPSUB", 16}, {u"OVERUNDER", 17}, {u"OVERUNDR", 18},
    {u"OVER", 19}, {u"UNDER", 20}, {u"LDIV", 21}, {u"LDIVQ", 22}, {u"CBRACE", 23}, {u"CBRACEL", 24},
    {u"CBRACER", 25}, {u"PAREN", 26}, {u"PARENL", 27}, {u"PARENR", 28}, {u"BRACE", 29}, {u"BRACEL", 30},
    {u"BRACER", 31}, {u"VECTOR", 32}, {u"VECTORL", 33}, {u"VECTORR", 34}, {u"GRINT", 35}, {u"DBRACEL", 36},
    {u"DBRACER", 37}, {u"HBRACE", 38}, {u"HBRACET", 39}, {u"HBRACEB", 40}, {u"ABS", 41}, {u"ABSL", 42},
    {u"ABSR", 43}, {u"NORM", 44}, {u"NORML", 45}, {u"NORMR", 46}, {u"CIS", 47}, {u"SIZE", 48},
    {u"SYNDIV", 49}, {u"OVERBAR", 50}, {u"UNDRBAR", 51}, {u"SIDOT", 52}, {u"OVDBBAR", 53}, {u"UNDBBAR", 54},
    {u"ARROWL", 55}, {u"ARROWR", 56}, {u"ARROWDB", 57}, {u"RAYL", 58}, {u"RAYR", 59}, {u"RAYDB", 60},
    {u"OVERBRC", 61}, {u"UNDRBRC", 62}, {u"ARC", 63}, {u"SLASH", 64}, {u"HAT", 65}, {u"TILDE", 66},
    {u"ACCENT", 67}, {u"UMLAUT", 68}, {u"PRIME", 69}, {u"PRIME2", 70}, {u"PRIME3", 71}, {u"REP", 72},
    {u"MNUM", 73}, {u"MIX", 74}, {u"NUM", 75}, {u"CNUM", 77}, {u"CURR", 78}, {u"NEGP", 79}, {u"RT", 80},
    {u"SUP", 81}, {u"SUB", 83}, {u"MAT", 85}, {u"CHECK", 86}, {u"MATL", 87}, {u"MATR", 88},
    {u"AUGMENT", 89}, {u"AUGMENTL", 90}, {u"AUGMENTR", 91}, {u"ROW", 92}, {u"ROWL", 93}, {u"ROWR", 94},
    {u"COLUMN", 95}, {u"COLUMNL", 96}, {u"COLUMNR", 97}, {u"TAB", 98}, {u"TABL", 99}, {u"TABR", 100},
    {u"TABLE", 101}, {u"TABLEL", 102}, {u"TABLER", 103}, {u"INTEGRAL", 104}, {u"SUM", 105}, {u"I", 106},
    {u"B", 107},
};

constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kPound = 0x00A3;
constexpr char16_t kYen = 0x00A5;

char16_t upperAscii(char16_t c)
{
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
    return QStringView(u"$()*+,-/<=>[]").contains(QChar(c));
}

// Whether some keyword begins with the word (any case).
bool IsKeywordPrefix(QStringView word)
{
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
    for (const KeywordEntry& k : kKeywords)
        if (k.token == token)
            return u'@' + QString::fromUtf16(k.word);
    return QString();
}

// Skips the control characters before a token; false when the text ends (its end or
// character 26).
bool TKvEqParserScanner::SkipBlanks()
{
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
    if (m_ended || !SkipBlanks()) {
        m_ended = true;
        t.Kind = tokEOF;
        t.Pos = m_pos;
        t.Line = m_line;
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
        if (i > m_pos + 1 && i < n && m_src[i] == u';') {
            t.Kind = tokEntText;
            len = i + 1 - m_pos;
        } else {
            t.Kind = tokError;
        }
        break;
    }
    case u'\\':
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
        while (end < n && isAsciiLetterOrDigit(m_src[end].unicode())
            && IsKeywordPrefix(QStringView(m_src).mid(m_pos + 1, end + 1 - m_pos - 1)))
            ++end;
        t.Kind = end > m_pos + 1 ? KeywordToken(QStringView(m_src).mid(m_pos + 1, end - m_pos - 1)) : tokError;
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
    if (n >= 0 && n <= 9)
        return QString::fromLatin1(first[n]);
    if (n >= 10 && n <= 107) {
        const QString name = TKvEqParserScanner::TokenName(n);
        if (!name.isEmpty())
            return u'"' + name + QStringLiteral("\" expected");
    }
    switch (n) {
    case 108: return QStringLiteral("not expected");
    case 109: return QStringLiteral("invalid EqOverUnder");
    case 110: return QStringLiteral("invalid EqMixedNum");
    case 111: return QStringLiteral("invalid EqParenChar");
    case 112: return QStringLiteral("invalid EqOperator");
    case 113: return QStringLiteral("invalid EqNum3");
    case 114: return QStringLiteral("invalid EqNum2");
    case 115: return QStringLiteral("invalid EqSub");
    case 116: return QStringLiteral("invalid EqSuper");
    case 117: return QStringLiteral("invalid EqText");
    case 118: return QStringLiteral("invalid EqNode");
    case errTrailingText: return QStringLiteral("Text after end of valid expression");
    case errTooDeep: return QStringLiteral("Expression nested too deeply");
    case errTooLong: return QStringLiteral("Expression too long");
    default: return QStringLiteral("error ") + numtext::formatInt(n);
    }
}

// Counts one level of braces or structures for the time a production reads inside them.
class NestingGuard {
public:
    explicit NestingGuard(TKvEqParser& p) : m_parser(p)
    {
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
    if (OnError)
        OnError(errorNumber, m_la.Line, m_la.Col, QString());
    // The error event raises; a parse without one stops all the same.
    throw EKvEqParseError(ErrorMessage(errorNumber));
}

void TKvEqParser::Get()
{
    m_token = m_la;
    m_la = m_scanner->Next();
}

void TKvEqParser::Expect(int kind)
{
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
    if (m_nodes > kMaxNodes)
        Error(errTooLong);
}

void TKvEqParser::Append(TKvEqRow* row, TKvEqNode* node)
{
    std::unique_ptr<TKvEqNode> guard(node);
    int n = 1;
    if (auto* list = dynamic_cast<TKvEqList*>(node))
        n += list->GetCount();
    CountNodes(n);
    row->Add(guard.release());
}

void TKvEqParser::Execute()
{
    if (!Target)
        return;
    TKvEqParserScanner scanner(m_source);
    m_scanner = &scanner;
    m_depth = 0;
    m_nodes = 0;
    struct Reset {
        TKvEqParserScanner*& s;
        ~Reset() { s = nullptr; }
    } reset{m_scanner};
    m_la = Token();
    if (m_source.size() > kMaxTextLength) {
        m_la.Col = kMaxTextLength + 2;
        Error(errTooLong);
    }
    Get();
    EqNodes(Target);
    if (m_la.Kind != tokEOF)
        Error(errTrailingText);
}

void TKvEqParser::EqNodes(TKvEqRow* row)
{
    while (StartsNode(m_la.Kind))
        EqNode(row);
}

void TKvEqParser::EqNode(TKvEqRow* row)
{
    const int k = m_la.Kind;
    switch (k) {
    case tokText:
        Append(row, new TKvEqText(LaText()));
        Get();
        return;
    case tokLiteral:
        Append(row, new TKvEqChar(m_scanner->TextOf(m_la).at(1)));
        Get();
        return;
    case tokEntText:
        EqEntity(row);
        return;
    case tokOperator:
    case tokMinus:
        EqOperator(row);
        return;
    case tokDollar:
        Append(row, new TKvEqText(LaText()));
        Get();
        return;
    case tokParen:
    case tokRParen:
    case tokLParen:
        Append(row, new TKvEqParen(LaText().at(0)));
        Get();
        return;
    case tokLBrace: {
        NestingGuard nest(*this);
        Get();
        EqNodes(row);
        Expect(tokRBrace);
        return;
    }
    case tokINPUT: {
        NestingGuard nest(*this);
        Get();
        Expect(tokLBrace);
        const QString name = ExpectText();
        Append(row, new TKvEqObject(name));
        Expect(tokRBrace);
        return;
    }
    case tokDIV: EqStructure(row, new TKvEqDivide(TKvEqDivide::kDiv)); return;
    case tokDIVSM: EqStructure(row, new TKvEqDivide(TKvEqDivide::kDivSmall)); return;
    case tokSUPSUB: EqStructure(row, new TKvEqSupSub()); return;
    case tokOVERUNDER:
    case tokOVERUNDR: EqStructure(row, new TKvEqOverUnder(TKvEqOverUnder::kOverUnder)); return;
    case tokOVER: EqStructure(row, new TKvEqOverUnder(TKvEqOverUnder::kOver)); return;
    case tokUNDER: EqStructure(row, new TKvEqOverUnder(TKvEqOverUnder::kUnder)); return;
    case tokLDIV: EqStructure(row, new TKvEqLDiv(false)); return;
    case tokLDIVQ: EqStructure(row, new TKvEqLDiv(true)); return;
    case tokABS: EqStructure(row, new TKvEqABS(TKvEqABS::kAbs)); return;
    case tokABSL: EqStructure(row, new TKvEqABS(TKvEqABS::kAbsL)); return;
    case tokABSR: EqStructure(row, new TKvEqABS(TKvEqABS::kAbsR)); return;
    case tokNORM: EqStructure(row, new TKvEqABS(TKvEqABS::kNorm)); return;
    case tokNORML: EqStructure(row, new TKvEqABS(TKvEqABS::kNormL)); return;
    case tokNORMR: EqStructure(row, new TKvEqABS(TKvEqABS::kNormR)); return;
    case tokCIS: EqStructure(row, new TKvEqCIS(TKvEqCIS::kCIS)); return;
    case tokSYNDIV: EqStructure(row, new TKvEqCIS(TKvEqCIS::kSynDiv)); return;
    case tokSIZE: EqSize(row); return;
    case tokOVERBAR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kOverBar)); return;
    case tokUNDRBAR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kUndrBar)); return;
    case tokSIDOT: EqStructure(row, new TKvEqBAR(TKvEqBAR::kSiDot)); return;
    case tokOVDBBAR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kOvDbBar)); return;
    case tokUNDBBAR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kUndBBar)); return;
    case tokARROWL: EqStructure(row, new TKvEqBAR(TKvEqBAR::kArrowL)); return;
    case tokARROWR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kArrowR)); return;
    case tokARROWDB: EqStructure(row, new TKvEqBAR(TKvEqBAR::kArrowDb)); return;
    case tokRAYL: EqStructure(row, new TKvEqBAR(TKvEqBAR::kRayL)); return;
    case tokRAYR: EqStructure(row, new TKvEqBAR(TKvEqBAR::kRayR)); return;
    case tokRAYDB: EqStructure(row, new TKvEqBAR(TKvEqBAR::kRayDb)); return;
    case tokOVERBRC: EqStructure(row, new TKvEqBAR(TKvEqBAR::kOverBrc)); return;
    case tokUNDRBRC: EqStructure(row, new TKvEqBAR(TKvEqBAR::kUndrBrc)); return;
    case tokARC: EqStructure(row, new TKvEqBAR(TKvEqBAR::kArc)); return;
    case tokSLASH: EqStructure(row, new TKvEqBAR(TKvEqBAR::kSlash)); return;
    case tokHAT: EqStructure(row, new TKvEqBAR(TKvEqBAR::kHat)); return;
    case tokTILDE: EqStructure(row, new TKvEqBAR(TKvEqBAR::kTilde)); return;
    case tokACCENT: EqStructure(row, new TKvEqBAR(TKvEqBAR::kAccent)); return;
    case tokUMLAUT: EqStructure(row, new TKvEqBAR(TKvEqBAR::kUmlaut)); return;
    case tokREP: EqStructure(row, new TKvEqBAR(TKvEqBAR::kRep)); return;
    case tokPRIME: EqStructure(row, new TKvEqPrime(0)); return;
    case tokPRIME2: EqStructure(row, new TKvEqPrime(1)); return;
    case tokPRIME3: EqStructure(row, new TKvEqPrime(2)); return;
    case tokMNUM:
    case tokMIX: EqMixedNum(row); return;
    case tokNUM: {
        NestingGuard nest(*this);
        Get();
        Expect(tokLBrace);
        EqNodes(row);
        Expect(tokRBrace);
        return;
    }
    case tokNUMParen: EqNumQuoted(row); return;
    case tokCNUM: EqNum2(row); return;
    case tokCURR: EqNum3(row); return;
    case tokNEGP: EqNegP(row); return;
    case tokRT: EqRoot(row); return;
    case tokSUP:
    case tokCaret: EqScript(row, true); return;
    case tokSUB:
    case tokUnderscore: EqScript(row, false); return;
    case tokCHECK: EqCheck(row); return;
    case tokINTEGRAL:
    case tokSUM: EqLimits(row); return;
    case tokI: EqStructure(row, new TKvEqItalic()); return;
    case tokB: {
        auto* bold = new TKvEqItalic();
        bold->Kind = TKvEqItalic::kBold;
        EqStructure(row, bold);
        return;
    }
    default:
        break;
    }
    if (k >= tokCBRACE && k <= tokHBRACEB) {
        EqStructure(row, new TKvEqCBrace(k - tokCBRACE + TKvEqCBrace::kCBrace));
        return;
    }
    if (k == tokMAT || k == tokMATL || k == tokMATR || (k >= 89 && k <= tokTABLER)) {
        EqMatrix(row);
        return;
    }
    Error(118);
}

void TKvEqParser::EqEntity(TKvEqRow* row)
{
    const QString text = LaText();
    int code = 0, index = 0;
    QChar bracket;
    TKvEqNode* node = nullptr;
    if (OperatorByEntity(text, code))
        node = new TKvEqOp(code);
    else if (SymbolByName(text.mid(1, text.size() - 2), index))
        node = new TKvEqSymbolW(index);
    else if (BracketCharByEntity(text, bracket))
        node = new TKvEqParen(bracket);
    else if (text.compare(QStringLiteral("&integral;"), Qt::CaseInsensitive) == 0)
        node = new TKvEqIntegral(true, false);
    else if (text.compare(QStringLiteral("&contourintegral;"), Qt::CaseInsensitive) == 0)
        node = new TKvEqIntegral(true, true);
    else if (text.compare(QStringLiteral("&sum;"), Qt::CaseInsensitive) == 0)
        node = new TKvEqSum(true);
    else
        node = new TKvEqText(text);
    Append(row, node);
    Get();
}

void TKvEqParser::EqOperator(TKvEqRow* row)
{
    const QString text = LaText();
    int code = 0;
    if (OperatorByEntity(text, code))
        Append(row, new TKvEqOp(code));
    else
        Append(row, new TKvEqText(text));
    Get();
}

// A structure with a fixed number of rows: @KEY{row;row...}.
void TKvEqParser::EqStructure(TKvEqRow* row, TKvEqNode* node)
{
    auto* structure = static_cast<TKvEqComposite*>(node);
    Append(row, structure);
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
    auto* size = new TKvEqBigger();
    Append(row, size);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(size->GetRow(0));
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
    auto* root = new TKvEqSqrt(false);
    Append(row, root);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(root->GetRow(0));
    if (m_la.Kind == tokSemicolon) {
        Get();
        CountNodes(1);
        root->AddRow(new TKvEqRow());
        EqNodes(root->GetRow(1));
    }
    Expect(tokRBrace);
}

void TKvEqParser::EqLimits(TKvEqRow* row)
{
    const bool integral = m_la.Kind == tokINTEGRAL;
    TKvEqComposite* node = integral ? static_cast<TKvEqComposite*>(new TKvEqIntegral()) : new TKvEqSum();
    Append(row, node);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    CountNodes(1);
    node->AddRow(new TKvEqRow());
    EqNodes(node->GetRow(0));
    Expect(tokSemicolon);
    CountNodes(1);
    node->AddRow(new TKvEqRow());
    EqNodes(node->GetRow(1));
    Expect(tokRBrace);
    if (integral)
        static_cast<TKvEqIntegral*>(node)->DropEmptyLimits();
    else
        static_cast<TKvEqSum*>(node)->DropEmptyLimits();
}

void TKvEqParser::EqScript(TKvEqRow* row, bool super)
{
    TKvEqSuperScript* script = super ? new TKvEqSuperScript() : new TKvEqSubScript();
    Append(row, script);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(script->GetRow(0));
    Expect(tokRBrace);
}

void TKvEqParser::EqMixedNum(TKvEqRow* row)
{
    if (m_la.Kind != tokMNUM && m_la.Kind != tokMIX)
        Error(110);
    NestingGuard nest(*this);
    if (Target->Authoring) {
        auto* mixed = new TKvEqMnum();
        Append(row, mixed);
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
    auto* fraction = new TKvEqDivide(TKvEqDivide::kDiv);
    Append(row, fraction);
    EqNodes(fraction->GetRow(0));
    Expect(tokSemicolon);
    EqNodes(fraction->GetRow(1));
    Expect(tokRBrace);
}

void TKvEqParser::EqNumberBody(int errorNumber, QString& number, bool& bracketed)
{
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
    return doc.SICommaDecimal && !doc.SIComma;
}

} // namespace

namespace {

// The parentheses around the number of CNUM, CURR and NEGP. Under negative parentheses they are
// text, as typed parentheses are there, so that the run reads as one negative number again
// and is written back in the same form; otherwise they are bracket nodes.
TKvEqNode* NumberParen(const TKvEqDocument& doc, char16_t c)
{
    if (doc.AllowNegParens)
        return new TKvEqText(QString(QChar(c)));
    return new TKvEqParen(QChar(c));
}

// The number text of CURR and NEGP as the document shows it: under the decimal comma the
// written decimal point becomes the comma again.
QString ShownNumber(const TKvEqDocument& doc, QString number)
{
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
    const bool minus = m_la.Kind == tokMinus;
    if (minus)
        Get();
    QString sign;
    if (m_la.Kind == tokDollar) {
        sign = LaText();
        Get();
    }
    if (m_la.Kind != tokLParen && m_la.Kind != tokText)
        Error(114);
    QString number;
    bool bracketed = false;
    EqNumberBody(114, number, bracketed);
    Expect(tokRBrace);

    const std::optional<double> value = numtext::parseDouble(number);
    if (!value)
        throw EKvEqParseError(QStringLiteral("Argument of CNUM must be a number"));
    QString pattern = DecimalCommaOnly(*Target) ? QStringLiteral("####") : QStringLiteral("#,###");
    const qsizetype point = number.indexOf(u'.');
    if (point >= 0)
        pattern += u'.' + QString(number.size() - point - 1, u'#');
    QString formatted = Target->FormatNumber(pattern, *value);
    // A number written with a decimal point and no decimals keeps its point.
    const QChar decimal = Target->SICommaDecimal ? QChar(u',') : QChar(u'.');
    if (point >= 0 && point == number.size() - 1 && !formatted.endsWith(decimal))
        formatted += decimal;

    if (minus)
        Append(row, new TKvEqOp(3));
    if (!sign.isEmpty())
        Append(row, new TKvEqText(sign));
    if (bracketed)
        Append(row, NumberParen(*Target, u'('));
    Append(row, new TKvEqText(formatted));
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
        Error(113);
    QString number;
    bool bracketed = false;
    EqNumberBody(113, number, bracketed);
    Expect(tokRBrace);

    if (minus)
        Append(row, new TKvEqOp(3));
    Append(row, new TKvEqText(QString(CurrencyChar(Target->CurrencyType))));
    if (bracketed)
        Append(row, NumberParen(*Target, u'('));
    if (!number.isEmpty())
        Append(row, new TKvEqText(ShownNumber(*Target, number)));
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
    QString number = ExpectText();
    while (m_la.Kind == tokOperator) {
        number += LaText();
        Get();
        number += ExpectText();
    }
    Expect(tokRBrace);
    number = ShownNumber(*Target, number.trimmed());
    if (minus) {
        if (!number.isEmpty())
            Append(row, new TKvEqText(number));
        return;
    }
    Append(row, NumberParen(*Target, u'('));
    if (!number.isEmpty())
        Append(row, new TKvEqText(number));
    Append(row, NumberParen(*Target, u')'));
}

void TKvEqParser::EqNumQuoted(TKvEqRow* row)
{
    Get();
    QString text = ExpectText();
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
        Append(row, new TKvEqText(value));
}

void TKvEqParser::EqMatrix(TKvEqRow* row)
{
    const int kind = m_la.Kind == tokMAT ? TKvEqMat::kMat : m_la.Kind - tokMAT;
    auto* mat = new TKvEqMat(0, 0, kind);
    Append(row, mat);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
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
    Expect(tokLBrace);
    int rows = 0;
    for (;;) {
        CountNodes(1);
        auto* r = new TKvEqRow();
        node->AddRow(r);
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
    auto* check = new TKvEqCheck();
    Append(row, check);
    NestingGuard nest(*this);
    Get();
    Expect(tokLBrace);
    EqNodes(check->GetRow(0));
    Expect(tokSemicolon);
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

void ReadLinearText(TKvEqDocument& target, const QString& text)
{
    if (text.size() > TKvEqParser::kMaxTextLength) {
        // The message names the text by its beginning only.
        throw EKvEqParseError(QStringLiteral("Error in expression: ") + text.left(60) + QStringLiteral("...\r\n")
            + TKvEqParser::ErrorMessage(TKvEqParser::errTooLong) + QStringLiteral(" near column ")
            + numtext::formatInt(TKvEqParser::kMaxTextLength + 1));
    }
    TKvEqParser parser;
    parser.Target = &target;
    parser.OnError = [&target](int errorNumber, int, qsizetype column, const QString&) {
        target.HandleParseError(TKvEqParser::ErrorMessage(errorNumber), int(column));
    };
    parser.SetSource(text);
    parser.Execute();
}

} // namespace rir
