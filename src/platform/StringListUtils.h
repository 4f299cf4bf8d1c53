// String-list helpers over QStringList with the rules of the system's string lists:
// "name=value" lines (names compared without regard to ASCII case), comma text and
// delimited text with quoting, and text split into lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace rir::strlist {

// ---- name=value lines ----

// The name of line i: the text before its first "=", or an empty text without one.
QString nameAt(const QStringList& list, qsizetype i);
// The value of line i: the text after its first "=", or an empty text without one.
QString valueFromIndex(const QStringList& list, qsizetype i);
// Index of the first line whose name equals `name` (ASCII case ignored), or -1.
qsizetype indexOfName(const QStringList& list, QStringView name);
// The value of the first line named `name`, or an empty text.
QString value(const QStringList& list, QStringView name);
// Replaces the value of the line named `name`, or appends "name=value" when there is none.
// An empty value removes the line.
void setValue(QStringList& list, const QString& name, const QString& value);

// Index of the first line equal to `s` (ASCII case ignored), or -1.
qsizetype indexOf(const QStringList& list, QStringView s);

// ---- delimited text ----

// The items joined by `delimiter`. An item is quoted (quote characters doubled inside) when
// it holds a blank or control character, the quote character or the delimiter; with
// `strictDelimiter` only the quote character and the delimiter call for quotes. A list of
// one empty item gives two quote characters.
QString delimitedText(const QStringList& list, QChar delimiter = u',', QChar quote = u'"',
                      bool strictDelimiter = false);

// Splits a delimited text: blanks and control characters around items are skipped and also
// separate items (unless `strictDelimiter`), a quoted item runs to its closing quote with
// doubled quotes read as one, two delimiters in a row give an empty item, and a delimiter at
// the very end gives a last empty item.
QStringList fromDelimitedText(QStringView text, QChar delimiter = u',', QChar quote = u'"',
                              bool strictDelimiter = false);

// Comma text: delimited text with "," and the double quote. Read, commas or blanks separate
// the items and an item quoted whole keeps its commas and blanks: "point line,circle" gives
// three, "\"ItemText=Question one, part 2\",preview" two. The keywords of a graph's tool
// palette and the options of the print members are read so.
inline QString commaText(const QStringList& list) { return delimitedText(list); }
inline QStringList fromCommaText(QStringView text) { return fromDelimitedText(text); }

// ---- lines ----

// Every line followed by `lineBreak` (CR LF unless given).
QString text(const QStringList& list, QStringView lineBreak = u"\r\n");
// Splits at CR LF, LF or CR; a line break at the end gives no further empty line.
QStringList fromText(QStringView text);

} // namespace rir::strlist
