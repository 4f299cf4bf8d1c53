/*
 * Helpers for string lists in the system's conventions: "name=value" lines looked up by name
 * ignoring ASCII case, delimited text with doubled quotes, and splitting text into lines. The name
 * lookups all go through indexOfName. The delimited writer and reader are built so that a list
 * written by delimitedText reads back the same.
 */
#include "platform/StringListUtils.h"

#include "platform/AsciiCase.h"

namespace rir::strlist {

QString nameAt(const QStringList& list, qsizetype i)
{
    const QString& line = list.at(i);
    // Only the first '=' splits the line, so "a=b=c" has name "a" and value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

QString valueFromIndex(const QStringList& list, qsizetype i)
{
    const QString& line = list.at(i);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

qsizetype indexOfName(const QStringList& list, QStringView name)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& line = list.at(i);
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' never matches, even when the whole line equals the name.
        if (eq >= 0 && ascii::equal(QStringView(line).left(eq), name))
            return i;
    }
    return -1;
}

QString value(const QStringList& list, QStringView name)
{
    const qsizetype i = indexOfName(list, name);
    // A missing name and an empty value give the same result.
    return i < 0 ? QString() : valueFromIndex(list, i);
}

void setValue(QStringList& list, const QString& name, const QString& value)
{
    const qsizetype i = indexOfName(list, name);
    // An empty value removes the line, so "name=" is never stored here.
    if (value.isEmpty()) {
        if (i >= 0)
            list.removeAt(i);
        return;
    }
    // The name is written in the caller's case, so replacing a line keeps its position but takes
    // the new spelling.
    const QString line = name + u'=' + value;
    if (i < 0)
        list.append(line);
    else
        list[i] = line;
}

qsizetype indexOf(const QStringList& list, QStringView s)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (ascii::equal(list.at(i), s))
            return i;
    }
    return -1;
}

namespace {

bool isBlank(QChar c) { return c.unicode() <= u' '; }

QString quoted(const QString& s, QChar quote)
{
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

} // namespace

QString delimitedText(const QStringList& list, QChar delimiter, QChar quote, bool strictDelimiter)
{
    // Without the quotes the result would be empty text, which reads back as no items at all.
    if (list.size() == 1 && list.at(0).isEmpty())
        return QString(2, quote);
    QString out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& item = list.at(i);
        bool needsQuotes = false;
        for (QChar c : item) {
            // Other empty items stay bare: ["a",""] gives "a,", which reads back as ["a",""].
            if (c == quote || c == delimiter || (!strictDelimiter && c.unicode() <= u' ')) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0)
            out += delimiter;
        out += needsQuotes ? quoted(item, quote) : item;
    }
    return out;
}

QStringList fromDelimitedText(QStringView text, QChar delimiter, QChar quote, bool strictDelimiter)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        if (!strictDelimiter)
            while (p < n && isBlank(text[p]))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        // A quote that is never closed runs the item to the end of the text.
        if (text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    if (p + 1 < n && text[p + 1] == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // Outside strict mode a blank also ends the item, so "point line" yields two items
            // even without a comma.
            while (p < n && text[p] != delimiter && (strictDelimiter || text[p].unicode() > u' '))
                ++p;
            item = text.mid(start, p - start).toString();
        }
        out.append(item);
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // "a," gives ["a",""], but "a, " gives only ["a"], because the blank follows the
            // delimiter.
            if (p + 1 == n)
                out.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return out;
}

QString text(const QStringList& list, QStringView lineBreak)
{
    QString out;
    // The last line also gets a break, and an empty list gives empty text.
    for (const QString& line : list) {
        out += line;
        out += lineBreak;
    }
    return out;
}

QStringList fromText(QStringView text)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = text[p];
        if (c != u'\r' && c != u'\n')
            continue;
        out.append(text.mid(start, p - start).toString());
        // CR LF counts as one break, so "a\r\n\r\nb" gives ["a","","b"].
        if (c == u'\r' && p + 1 < n && text[p + 1] == u'\n')
            ++p;
        start = p + 1;
    }
    // Text after the last break becomes a final line; an empty text gives no lines.
    if (start < n)
        out.append(text.mid(start).toString());
    return out;
}

} // namespace rir::strlist
