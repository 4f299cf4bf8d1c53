// Measuring and classifying routines shared by the equation nodes: text extents, the em, the
// characters that start text runs, bracket characters and the operator table.
#pragma once

#include "platform/fonts/Font.h"
#include "platform/fonts/FontEngine.h"

#include <QSize>
#include <QString>
#include <cstdint>

namespace rir {

// Extent of a text in a font, measured with the screen's terms (the current font engine). In
// the "Symbol" face the characters are Symbol-font bytes.
QSize MeasureText(const Font& font, const QString& text);
QSize MeasureTextW(const Font& font, const QString& text);
// The width of "m": the em of all equation layout.
int EmWidthOf(const Font& font);
// Text ascent plus text descent.
int LineHeightOf(const TextMetrics& tm);

bool IsBracketChar(QChar c);
// Characters that go into text runs when typed: $ , . digits letters ~ and the euro, pound
// and yen signs.
bool IsTextRunChar(QChar c);
// The operator codes: places in the operator table.
enum TKvEqOpCode : int {
    opEmpty = 0,        // "&emptyop;", drawn as nothing
    opSpace = 1,
    opPlus = 2,
    opMinus = 3,        // typed "-", drawn as the minus sign
    opDot = 4,          // typed "*", drawn as a centred dot
    opSlash = 5,
    opEquals = 6,
    opCaret = 7,
    opLess = 8,
    opGreater = 9,
    opLessEqual = 10,
    opGreaterEqual = 11,
    opNotEqual = 12,
    opDivide = 13,
    opTimes = 14,
    opStar = 15,
    opApprox = 16,
    opCong = 17,
    opPlusMinus = 18,
    opCompose = 19,
    opPrecedes = 20,
    opFollows = 21,
};

// "+", "-", "*", "/", "=", "^", "<" and ">" give their operator; false and opEmpty otherwise.
bool OperatorCodeOfChar(QChar c, int& code);
// The operator whose entity text equals the text without regard to letter case.
bool OperatorByEntity(const QString& text, int& code);
// "&lbracket;" "[", "&rbracket;" "]", "&lbrace;" "{", "&rbrace;" "}", without regard to case.
bool BracketCharByEntity(const QString& text, QChar& c);
// The opening bracket's place in "({[" equals the closing bracket's place in ")}]".
bool BracketsMatch(QChar open, QChar close);

// The operator table, codes opEmpty to opFollows.
constexpr int kOperatorCount = opFollows + 1;
QString OperatorEntity(int code);
QChar OperatorUnicode(int code);
// 0 where the Symbol font has no glyph (opCompose, opPrecedes and opFollows).
std::uint8_t OperatorSymbolByte(int code);

} // namespace rir

namespace rir {
// The text with a backslash before each "&", "@", "\", "^", "{" and "}", and before ";" and "_",
// so that a run holding an unknown entity or a quoted "_" reads back as it was written.
QString EscapeLinearText(const QString& s);
} // namespace rir
