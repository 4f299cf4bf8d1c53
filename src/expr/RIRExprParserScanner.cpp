/*
 * Turns an expression text into tokens one at a time. Scan skips white space, records where the
 * token starts, and hands the current character to one scanXxx reader chosen by that character;
 * each reader advances with nextCh and returns a tok kind. nextCh owns the shared cursor state:
 * the position, the current character both upper-cased and as written, the line, the line start
 * and the end flag. Load must therefore come first, and Reset must run before the first Scan.
 * Letter keywords are found by walking a trie built once from kSpellings, while entity and @
 * spellings go through a small lookup table.
 */
#include "expr/RIRExprParserScanner.h"

#include <array>
#include <vector>

namespace rir {

namespace {

// Spellings of the literal token kinds 10 to 119, in kind order: entry k-10 spells kind k, so this
// array and tok::Kind must be changed together.
const char* const kSpellings[110] = {
    "OR",      "AND",     "NOT",     "=",         "<",        ">",         "<=",      ">=",      "<>",       "CONTAINS",
    "ONLY",    "[",       ",",       "]",         "|",        "?",         "+",       "-",       "*",        "/",
    "&TIMES;", "&DIV;",   "^",       "!",         "@SUP{",    "}",         "@RT{",    ";",       "@ABS{",    "(",
    ")",       "@DIV{",   "&LBRACKET;", "&RBRACKET;", "&LBRACE;", "&RBRACE;", "PI",     "E",       "&PI;",     "&EXP;",
    "&INF;",   "MATH",    "MEVAL",   "MIN",       "MAX",      "FILLARRAY", "SUBARRAY", "FRAC2MNUM", "SYMEQ", "REDUCE",
    "SIN",     "COS",     "TAN",     "SEC",       "CSC",      "COT",       "SINH",    "COSH",    "TANH",     "SECH",
    "CSCH",    "COTH",    "IFTHEN",  "LOG",       "@SUB",     "{",         "ABS",     "ARCSIN",  "ARCCOS",   "ARCTAN",
    "ARCSINH", "ARCCOSH", "ARCTANH", "EXP",       "SQRT",     "LN",        "FLOOR",   "CEIL",    "GCS",      "GCSR",
    "ARCSEC",  "ARCCSC",  "ARCCOT",  "ARCSECH",   "ARCCSCH",  "ARCCOTH",   "DIV",     "DIVX",    "GCF",      "LCM",
    "MIN_",    "MAX_",    "MOD",     "RTX",       "ROUND",    "TRUNC",     "SIMPAB",  "SIMPBA",  "LOGX",     "PERM",
    "COMB",    "EQCASE",  "NEQCASE", "@MNUM{",    "NUM",      "@CNUM{",    "@CURR{",  "@NEGP{",  "TRUE",     "FALSE",
};

bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t upper(char16_t c)
{
    // Only ASCII a-z are mapped; every other character, accented letters included, passes through
    // unchanged.
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Index of a keyword character: A-Z, 0-9 and "_".
int trieIndex(char16_t c)
{
    // A result of -1 means the character can continue no keyword and scanLetters stops on it;
    // every letter-keyword spelling must use only these 37 characters, since the trie constructor
    // indexes with the result unchecked.
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (isDigit(c))
        return 26 + (c - u'0');
    if (c == u'_')
        return 36;
    return -1;
}

// The keywords that are spelled with letters, as a trie over their upper-case characters.
struct KeywordTrie {
    struct Node {
        // One slot per trieIndex value; -1 means no edge, otherwise the slot holds the child's
        // index in nodes.
        std::array<int, 37> next;
        // The kind of the keyword that ends exactly at this node, or -1 when the path is only a
        // prefix, such as MAT of MATH.
        int kind = -1;
        Node() { next.fill(-1); }
    };
    std::vector<Node> nodes;

    KeywordTrie()
    {
        // Node 0 is the root, the empty prefix.
        nodes.emplace_back();
        for (int k = 10; k < 120; ++k) {
            const char* s = kSpellings[k - 10];
            // Spellings that start with a sign, an & or an @ are left out, because only
            // scanLetters walks the trie.
            if (!isLetter(char16_t(s[0])))
                continue;
            int n = 0;
            for (const char* p = s; *p; ++p) {
                const int i = trieIndex(char16_t(*p));
                if (nodes[std::size_t(n)].next[std::size_t(i)] < 0) {
                    // Indices are used instead of references because emplace_back may reallocate;
                    // the new node lands at the old size.
                    nodes[std::size_t(n)].next[std::size_t(i)] = int(nodes.size());
                    nodes.emplace_back();
                }
                n = nodes[std::size_t(n)].next[std::size_t(i)];
            }
            nodes[std::size_t(n)].kind = k;
        }
    }
};

const KeywordTrie& keywordTrie()
{
    // Built on first use; a function-local static is initialised once, even with concurrent
    // callers.
    static const KeywordTrie trie;
    return trie;
}

// The eleven special spellings of the keyword table, looked up for entities, object
// names and the lone letter E.
int keywordTable(const QString& upperText, int kind)
{
    static const struct {
        const char* text;
        int kind;
    } table[] = {
        {"&TIMES;", tok::TIMES},      {"&DIV;", tok::DIVent},       {"&LBRACKET;", tok::LBRACKETent},
        {"&RBRACKET;", tok::RBRACKETent}, {"&LBRACE;", tok::LBRACEent}, {"&RBRACE;", tok::RBRACEent},
        {"&PI;", tok::PIent},         {"&EXP;", tok::EXPent},       {"&INF;", tok::INFent},
        {"@SUB", tok::SUB},           {"E", tok::E},
    };
    // The whole upper-cased token text is compared, sigil and semicolon included, so "&pi;" yields
    // PIent; an unmatched text keeps the kind passed in (entity or object_).
    for (const auto& e : table)
        if (upperText == QLatin1String(e.text))
            return e.kind;
    return kind;
}

QString upperText(const QString& src, int pos, int len)
{
    // Works on a copy, so upper-casing never touches the source.
    QString t = src.mid(pos, len);
    for (QChar& c : t)
        c = QChar(upper(c.unicode()));
    return t;
}

} // namespace

QString tok::spelling(int kind)
{
    // Outside 10..119 (EOF_, the value kinds, noSym, Count) the result is an empty string.
    if (kind >= 10 && kind < 120)
        return QString::fromLatin1(kSpellings[kind - 10]);
    return QString();
}

void TTDXExprParserScanner::Reset()
{
    // nextCh below moves to 0 and primes m_ch, so after Reset the first character is current.
    m_pos = -1;
    m_line = 1;
    m_lineStart = -2;
    m_ch = 0;
    m_raw = 0;
    m_ended = false;
    m_prevRaw = 0;
    nextCh();
}

void TTDXExprParserScanner::nextCh()
{
    if (m_ended)
        return;
    // Kept so that a CR LF pair counts as one line break.
    m_prevRaw = m_raw;
    ++m_pos;
    if (m_pos >= int(m_src.size())) {
        // Clamped to the text length; that is the pos of every EOF_ token.
        m_pos = int(m_src.size());
        m_raw = m_ch = 0;
        m_ended = true;
        return;
    }
    m_raw = m_src.at(m_pos).unicode(); // read only: the source is shared, never copied
    if (m_raw == 0 || m_raw == 26) {
        // A NUL or Ctrl-Z ends the text.
        m_raw = m_ch = 0;
        m_ended = true;
        return;
    }
    // A CR always starts a line, and an LF does so only when no CR precedes it. m_lineStart
    // becomes the line end's own position, so the first character after it has column 1.
    if (m_raw == u'\r' || (m_raw == u'\n' && m_prevRaw != u'\r')) {
        ++m_line;
        m_lineStart = m_pos;
    }
    m_ch = upper(m_raw);
}

void TTDXExprParserScanner::setPos(int pos)
{
    // Clearing m_ended lets scanning resume even after the end was reached; clearing m_raw makes
    // an LF at the resume point count as a line break on its own.
    m_ended = false;
    m_raw = 0;
    m_pos = pos - 1;
    nextCh();
}

char16_t TTDXExprParserScanner::peekRaw(int offset) const
{
    if (m_ended)
        return 0;
    // The offset counts from the current character, so peekRaw(1) is the one after it; past the
    // end, and for Ctrl-Z, the result is 0.
    const int p = m_pos + offset;
    if (p >= int(m_src.size()))
        return 0;
    const char16_t c = m_src[p].unicode();
    return c == 26 ? 0 : c;
}

bool TTDXExprParserScanner::isNameStart() const
{
    return isLetter(m_ch) || m_ch == u'_';
}

bool TTDXExprParserScanner::isNameChar() const
{
    return isLetter(m_ch) || isDigit(m_ch) || m_ch == u'_';
}

void TTDXExprParserScanner::readName()
{
    while (isNameChar())
        nextCh();
}

int TTDXExprParserScanner::scanLetters(TTDXExprToken& t)
{
    const KeywordTrie& trie = keywordTrie();
    // Follows trie edges for as long as the next character has one, so the walk can run past a
    // shorter keyword: "EXA" goes E, EX, then stops at EX, where no keyword ends.
    int node = 0;
    int length = 0;
    while (true) {
        const int i = trieIndex(m_ch);
        const int next = i < 0 ? -1 : trie.nodes[std::size_t(node)].next[std::size_t(i)];
        if (next < 0)
            break;
        node = next;
        ++length;
        nextCh();
    }
    // Happens only for a letter with no edge from the root, such as X; that letter alone is
    // consumed as a one-character symbolic token.
    if (length == 0) {
        // A letter that begins no keyword.
        nextCh();
        return tok::symbolic;
    }
    const int kind = trie.nodes[std::size_t(node)].kind;
    // The walk ended on a keyword: "PIE" stops at PI, which has no E edge, so PI is returned and E
    // becomes the next token.
    if (kind >= 0)
        return kind;
    // A single letter that only starts keywords, such as S followed by a space, is a symbolic
    // letter.
    if (length == 1)
        return tok::symbolic;
    // Two or more letters that stop mid-prefix, such as "EXA" or "MAT", form no token; the
    // subclass with strayLetters turns this into the first letter alone.
    return tok::noSym;
}

// Digits, with an optional fraction: "12", "12.5", "12." (a float), but "1..2" leaves
// the points alone.
int TTDXExprParserScanner::scanNumber()
{
    while (isDigit(m_ch))
        nextCh();
    if (m_ch != u'.')
        return tok::integer_;
    // The point is current, so offset 1 is the character after it.
    const char16_t after = peekRaw(1);
    if (isDigit(after)) {
        nextCh();
        while (isDigit(m_ch))
            nextCh();
        return tok::float_;
    }
    // A second point keeps the first out of the number, as in a range 1..2.
    if (after == u'.')
        return tok::integer_;
    // Any other character after the point, such as the x in "12.x", still gives the float "12.".
    nextCh();
    return tok::float_;
}

// ".5": a float without a whole part.
int TTDXExprParserScanner::scanPointNumber()
{
    // Consumes the point; no digit has to follow it.
    nextCh();
    while (isDigit(m_ch))
        nextCh();
    return tok::float_;
}

// "~name", "~[name]", "~name.part" and "~name.~part".
int TTDXExprParserScanner::scanReference()
{
    nextCh();
    bool bracket = false;
    if (m_ch == u'[') {
        bracket = true;
        nextCh();
    }
    // Every failure returns noSym with the characters read so far still consumed, so the token's
    // len covers them.
    if (!isNameStart())
        return tok::noSym;
    readName();
    // Only one dotted part is read, and it may start with a digit because isNameChar is used.
    if (m_ch == u'.') {
        nextCh();
        if (m_ch == u'~')
            nextCh();
        if (!isNameChar())
            return tok::noSym;
        readName();
    }
    if (bracket) {
        if (m_ch != u']')
            return tok::noSym;
        nextCh();
    }
    return tok::variable;
}

// "&name;": a keyword entity ("&PI;", "&TIMES;" ...) or any other entity.
int TTDXExprParserScanner::scanEntity(int start)
{
    nextCh();
    if (!isNameStart())
        return tok::noSym;
    readName();
    if (m_ch != u';')
        return tok::noSym;
    nextCh();
    // m_pos is just past the semicolon, so the looked-up text runs from the & through the ;.
    return keywordTable(upperText(m_src, start, m_pos - start), tok::entity);
}

// "@SUP{" and the other markup openers, or an object call "@name[:kind][.part ...]" (any
// number of leading "@"), which may also be a keyword object.
int TTDXExprParserScanner::scanAt(int start)
{
    nextCh();
    // Counted so that only a single @ can open markup: "@@SUP{" is an object whose name has two @.
    int ats = 1;
    while (m_ch == u'@') {
        nextCh();
        ++ats;
    }
    if (!isNameStart())
        return tok::noSym;
    const int nameStart = m_pos;
    readName();
    // Only the eight listed openers consume the brace; "@FOO{" falls through to the object "@FOO"
    // and leaves { as the next token.
    if (ats == 1 && m_ch == u'{') {
        static const struct {
            const char* name;
            int kind;
        } openers[] = {
            {"SUP", tok::SUPopen},   {"RT", tok::RTopen},     {"ABS", tok::ABSopen},   {"DIV", tok::DIVopen},
            {"MNUM", tok::MNUMopen}, {"CNUM", tok::CNUMopen}, {"CURR", tok::CURRopen}, {"NEGP", tok::NEGPopen},
        };
        const QString name = upperText(m_src, nameStart, m_pos - nameStart);
        for (const auto& o : openers) {
            if (name == QLatin1String(o.name)) {
                nextCh();
                return o.kind;
            }
        }
    }
    // An optional kind after a colon, then any number of .part names, each of which must start
    // with a letter or _.
    if (m_ch == u':') {
        nextCh();
        if (!isNameStart())
            return tok::noSym;
        readName();
    }
    while (m_ch == u'.') {
        nextCh();
        if (!isNameStart())
            return tok::noSym;
        readName();
    }
    // Looked up so that "@sub" comes back as SUB; any other text is an object_.
    return keywordTable(upperText(m_src, start, m_pos - start), tok::object_);
}

// "$name" is a model call; a "$" alone, like the other currency signs, is a currency sign.
int TTDXExprParserScanner::scanDollar()
{
    nextCh();
    // A $ followed by anything but a name start is the currency sign alone.
    if (!isNameStart())
        return tok::dollar_;
    readName();
    return tok::model_;
}

// A string in single or double quotes; a doubled quote stands for one. A string left open
// swallows the rest of the text; a line break inside one is no token.
int TTDXExprParserScanner::scanString()
{
    // The quote as written decides which character closes the string.
    const char16_t quote = m_raw;
    nextCh();
    while (true) {
        // Reaching the end inside a string returns EOF_, with the token spanning everything from
        // the opening quote.
        if (m_ch == 0)
            return tok::EOF_;
        if (m_raw == u'\r')
            return tok::noSym;
        if (m_raw == quote) {
            nextCh();
            // A quote right after the closing one is an escaped quote: the nextCh below skips it
            // and the string goes on, as in 'it''s'.
            if (m_raw != quote || m_ch == 0)
                return tok::string_;
        }
        nextCh();
    }
}

// Signs and brackets of one or two characters.
int TTDXExprParserScanner::scanOperator(char16_t c)
{
    // The sign is consumed first, so m_ch already holds the following character when a
    // two-character sign is checked.
    nextCh();
    switch (c) {
    case u'(':
        return tok::LParen;
    case u')':
        return tok::RParen;
    case u'[':
        return tok::LBracket;
    case u']':
        return tok::RBracket;
    case u'{':
        return tok::LBrace;
    case u'}':
        return tok::RBrace;
    case u',':
        return tok::Comma;
    case u';':
        return tok::Semicolon;
    case u'+':
        return tok::Plus;
    case u'-':
        return tok::Minus;
    case u'*':
        return tok::Star;
    case u'/':
        return tok::Slash;
    case u'^':
        return tok::Caret;
    case u'!':
        return tok::Bang;
    case u'|':
        return tok::Bar;
    case u'?':
        return tok::Question;
    case u'=':
        return tok::Eq;
    case u'<':
        // Two-character signs are matched before one-character ones: "<=" and "<>" before "<".
        if (m_ch == u'=') {
            nextCh();
            return tok::Le;
        }
        if (m_ch == u'>') {
            nextCh();
            return tok::Ne;
        }
        return tok::Lt;
    case u'>':
        if (m_ch == u'=') {
            nextCh();
            return tok::Ge;
        }
        return tok::Gt;
    default:
        // An unknown character is still consumed, so each Scan call makes progress.
        return tok::noSym;
    }
}

TTDXExprToken TTDXExprParserScanner::Scan()
{
    // Skips the space and the control characters 9 to 13, tab through CR.
    while (m_ch == u' ' || (m_ch >= 9 && m_ch <= 13))
        nextCh();
    TTDXExprToken t;
    t.pos = m_pos;
    t.line = m_line;
    // Offset from the last line end recorded by nextCh.
    t.col = m_pos - m_lineStart;
    // m_ch is already upper-cased, so the dispatch ignores letter case.
    const char16_t c = m_ch;
    int kind;
    // At the end nothing is consumed, so every later call returns EOF_ again.
    if (c == 0)
        kind = tok::EOF_;
    else if (isDigit(c))
        kind = scanNumber();
    else if (c == u'.')
        kind = scanPointNumber();
    else if (c == u'~')
        kind = scanReference();
    else if (c == u'&')
        kind = scanEntity(t.pos);
    else if (c == u'@')
        kind = scanAt(t.pos);
    else if (c == u'$')
        kind = scanDollar();
    else if (c == 0x20AC || c == 0x00A3 || c == 0x00A5) {
        // The euro, pound and yen signs are single-character dollar_ tokens; unlike $ they never
        // start a model name.
        nextCh();
        kind = tok::dollar_;
    } else if (c == u'\'' || c == u'"')
        kind = scanString();
    else if (isLetter(c))
        kind = scanLetters(t);
    else
        kind = scanOperator(c);

    // Only the subclass enables this, and the check on the source character limits it to tokens
    // that began with a letter.
    if (kind == tok::noSym && strayLetters() && t.pos < int(m_src.size()) && isLetter(m_src.at(t.pos).unicode())) {
        // The first letter alone; scanning resumes right after it.
        setPos(t.pos + 1);
        kind = tok::symbolic;
    }
    t.kind = kind;
    // len counts consumed characters, so TokenText returns the token as written.
    t.len = m_pos - t.pos;
    return t;
}

QString PrepareAbsBars(const QString& text)
{
    // Without a bar the text stays as it is (and shares its characters).
    if (!text.contains(u'|'))
        return text;
    // Writing into the copy detaches it from text.
    QString out = text;
    // Each quote state toggles on its own kind of quote, so a quote of the other kind inside a
    // string is ignored. Bars pair up in order: "|a|+|b|" becomes "|a?+|b?".
    bool inDouble = false, inSingle = false, barOpen = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
        } else if (c == u'\'' && !inDouble) {
            inSingle = !inSingle;
        } else if (c == u'|' && !inDouble && !inSingle) {
            // The closing bar of each pair becomes ?, which the scanner reads as Question.
            if (barOpen)
                out[i] = u'?';
            barOpen = !barOpen;
        }
    }
    return out;
}

} // namespace rir
