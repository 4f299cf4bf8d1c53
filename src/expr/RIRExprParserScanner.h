// The scanner of the expression language: cuts an expression text into tokens. Recognition
// ignores the case of ASCII letters; token texts keep the case as written.
#pragma once

#include <QString>

namespace rir {

// Token kinds; they are also the numbers of the "... expected" parse errors.
namespace tok {
enum Kind : int {
    EOF_ = 0,
    integer_ = 1,
    float_ = 2,
    dollar_ = 3,
    variable = 4,
    symbolic = 5,
    entity = 6,
    object_ = 7,
    model_ = 8,
    string_ = 9,
    OR = 10,
    AND = 11,
    NOT = 12,
    Eq = 13,
    Lt = 14,
    Gt = 15,
    Le = 16,
    Ge = 17,
    Ne = 18,
    CONTAINS = 19,
    ONLY = 20,
    LBracket = 21,
    Comma = 22,
    RBracket = 23,
    Bar = 24,
    Question = 25,
    Plus = 26,
    Minus = 27,
    Star = 28,
    Slash = 29,
    TIMES = 30,
    DIVent = 31,
    Caret = 32,
    Bang = 33,
    SUPopen = 34,
    RBrace = 35,
    RTopen = 36,
    Semicolon = 37,
    ABSopen = 38,
    LParen = 39,
    RParen = 40,
    DIVopen = 41,
    LBRACKETent = 42,
    RBRACKETent = 43,
    LBRACEent = 44,
    RBRACEent = 45,
    PI = 46,
    E = 47,
    PIent = 48,
    EXPent = 49,
    INFent = 50,
    MATH = 51,
    MEVAL = 52,
    MIN = 53,
    MAX = 54,
    FILLARRAY = 55,
    SUBARRAY = 56,
    FRAC2MNUM = 57,
    SYMEQ = 58,
    REDUCE = 59,
    SIN = 60,
    COS = 61,
    TAN = 62,
    SEC = 63,
    CSC = 64,
    COT = 65,
    SINH = 66,
    COSH = 67,
    TANH = 68,
    SECH = 69,
    CSCH = 70,
    COTH = 71,
    IFTHEN = 72,
    LOG = 73,
    SUB = 74,
    LBrace = 75,
    ABS = 76,
    ARCSIN = 77,
    ARCCOS = 78,
    ARCTAN = 79,
    ARCSINH = 80,
    ARCCOSH = 81,
    ARCTANH = 82,
    EXP = 83,
    SQRT = 84,
    LN = 85,
    FLOOR = 86,
    CEIL = 87,
    GCS = 88,
    GCSR = 89,
    ARCSEC = 90,
    ARCCSC = 91,
    ARCCOT = 92,
    ARCSECH = 93,
    ARCCSCH = 94,
    ARCCOTH = 95,
    DIV = 96,
    DIVX = 97,
    GCF = 98,
    LCM = 99,
    MIN_ = 100,
    MAX_ = 101,
    MOD = 102,
    RTX = 103,
    ROUND = 104,
    TRUNC = 105,
    SIMPAB = 106,
    SIMPBA = 107,
    LOGX = 108,
    PERM = 109,
    COMB = 110,
    EQCASE = 111,
    NEQCASE = 112,
    MNUMopen = 113,
    NUM = 114,
    CNUMopen = 115,
    CURRopen = 116,
    NEGPopen = 117,
    TRUE_ = 118,
    FALSE_ = 119,
    noSym = 120,
    Count = 121,
};
// The spelling of a literal token (10 to 119), upper case.
QString spelling(int kind);
} // namespace tok

struct TTDXExprToken {
    int kind = tok::EOF_;
    int pos = 0;  // 0-based offset in the source
    int len = 0;
    int line = 1;
    int col = 0;
};

class TTDXExprParserScanner {
public:
    TTDXExprParserScanner() = default;
    virtual ~TTDXExprParserScanner() = default;

    void Load(const QString& source) { m_src = source; }
    const QString& source() const { return m_src; }
    // Positions the scanner before the first character, on line 1.
    void Reset();
    // Reads the next token.
    TTDXExprToken Scan();
    // The text of a token, letters in the case as written.
    QString TokenText(const TTDXExprToken& t) const { return m_src.mid(t.pos, t.len); }

protected:
    // A token that forms nothing and begins with a letter becomes that letter alone.
    virtual bool strayLetters() const { return false; }

private:
    QString m_src;
    int m_pos = -1;       // position of the current character
    char16_t m_ch = 0;    // the current character, ASCII letters upper-cased; 0 at the end
    char16_t m_raw = 0;   // the current character as written
    int m_line = 1;
    int m_lineStart = -2; // position of the last line end
    char16_t m_prevRaw = 0;
    bool m_ended = false;  // the end of the text (or a NUL or Ctrl-Z) was reached

    void nextCh();
    void setPos(int pos);
    char16_t peekRaw(int offset) const;
    void readName();
    bool isNameStart() const;
    bool isNameChar() const;
    // The readers of one kind of token each, called with the first character current; each
    // returns the token kind it read (noSym when the text forms none). `start` is the
    // position of the token's first character.
    int scanNumber();
    int scanPointNumber();
    int scanReference();
    int scanEntity(int start);
    int scanAt(int start);
    int scanDollar();
    int scanString();
    int scanLetters(TTDXExprToken& t);
    int scanOperator(char16_t c);
};

class TTDXExprParserScannerX : public TTDXExprParserScanner {
protected:
    bool strayLetters() const override { return true; }
};

// The absolute-value pre-pass: every second "|" outside quotes becomes "?".
QString PrepareAbsBars(const QString& text);

} // namespace rir
