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
// "+" 2, "-" 3, "*" 4, "/" 5, "=" 6, "^" 7, ">" 9, "<" 8; false and code 0 otherwise.
bool OperatorCodeOfChar(QChar c, int& code);
// The operator whose entity text equals the text without regard to letter case.
bool OperatorByEntity(const QString& text, int& code);
// "&lbracket;" "[", "&rbracket;" "]", "&lbrace;" "{", "&rbrace;" "}", without regard to case.
bool BracketCharByEntity(const QString& text, QChar& c);
// The opening bracket's place in "({[" equals the closing bracket's place in ")}]".
bool BracketsMatch(QChar open, QChar close);

// The operator table, codes 0 to 21.
constexpr int kOperatorCount = 22;
QString OperatorEntity(int code);
QChar OperatorUnicode(int code);
// 0 where the Symbol font has no glyph (codes 19 to 21).
std::uint8_t OperatorSymbolByte(int code);

} // namespace rir

namespace rir {
// The text with a backslash before each "&", "@", "\", "^", "{" and "}", and before ";" and "_",
// so that a run holding an unknown entity or a quoted "_" reads back as it was written.
QString EscapeLinearText(const QString& s);
} // namespace rir
