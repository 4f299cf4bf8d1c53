// Resolution of the face names that problem documents and layout code use, and the logical
// "Symbol" face: each byte of the classic Symbol font encoding is mapped to the Unicode
// character of its glyph and drawn with STIX, the serif whose Greek letters and signs match
// the weight and shapes of the Times-like text beside them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace rir::fontfaces {

// "Symbol" in any letter case.
bool isSymbolFace(QStringView name);

// The installed family that draws a face: "Times New Roman" -> "Liberation Serif", "Arial"
// and "MS Sans Serif" -> "Liberation Sans", "Lucida Sans Unicode" and "Symbol" -> "DejaVu Sans",
// and the other common Windows faces to their metric-compatible stand-ins ("Courier New" ->
// "Liberation Mono", "Tahoma" -> "DejaVu Sans", ...), "Symbol" -> "STIXGeneral"; any other
// name is returned as it is.
QString resolveFamily(QStringView name);

// The families that draw the "Symbol" face, in order: STIX, then the serif faces that hold the
// glyphs STIX lacks (the integral halves).
QStringList symbolFamilies();

// The Unicode character of a Symbol-font byte; bytes without a glyph give a space.
char16_t symbolByteToUnicode(unsigned char byte);

// A Symbol-face text turned into the Unicode text that shows it (characters from 256 up pass
// through unchanged).
QString symbolTextToUnicode(QStringView text);

} // namespace rir::fontfaces
