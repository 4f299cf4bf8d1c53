/*
 * Parses one console line into a CallLine by scanning it by hand. The line is a name of letters,
 * digits and underscores that does not start with a digit. After the name comes nothing for a
 * read, '=' and one value for a write, or a parenthesised comma list for a call. On any failure
 * the reason goes to error when error is non-null, and nullopt is returned.
 */
#include "platform/com/CallLine.h"

namespace rir::com {

namespace {

bool isNameChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_')
        return true;
    return !first && u >= u'0' && u <= u'9';
}

std::optional<CallLine> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Reads one argument from text[i]; i ends after it (at the comma or the closing mark).
bool readArgument(QStringView text, qsizetype& i, QString& value, bool& quoted, QString* error)
{
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    quoted = i < n && text[i] == u'"';
    if (quoted) {
        ++i;
        while (true) {
            if (i >= n) {
                if (error)
                    *error = QStringLiteral("missing '\"'");
                return false;
            }
            if (text[i] == u'"') {
                // A doubled quote adds one quote and scanning goes on, while a single quote ends
                // the text. For example, "a""b" gives a"b.
                if (i + 1 < n && text[i + 1] == u'"') {
                    value += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        while (i < n && text[i].isSpace())
            ++i;
        return true;
    }
    const qsizetype start = i;
    while (i < n && text[i] != u',' && text[i] != u')')
        ++i;
    value = text.mid(start, i - start).trimmed().toString();
    return true;
}

} // namespace

std::optional<CallLine> parseCallLine(const QString& line, QString* error)
{
    const QStringView text = QStringView(line).trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (n == 0 || !isNameChar(text[0], true))
        return fail(error, QStringLiteral("a line must start with a member's name; help lists them"));
    while (i < n && isNameChar(text[i], false))
        ++i;
    CallLine call;
    call.name = text.left(i).toString();
    while (i < n && text[i].isSpace())
        ++i;
    if (i == n) {
        call.kind = CallLine::Kind::Get;
        return call;
    }
    if (text[i] == u'=') {
        call.kind = CallLine::Kind::Put;
        ++i;
        QString value;
        bool quoted = false;
        // A ')' is appended so that readArgument stops at the end of the value. If it stops
        // earlier, at a comma or a stray ')', j falls short of that mark and the line is refused.
        // For example, "A = 1, 2" stops at the comma.
        const QString rest = text.mid(i).toString() + u')';
        qsizetype j = 0;
        if (!readArgument(rest, j, value, quoted, error))
            return std::nullopt;
        if (j != rest.size() - 1)
            return fail(error, QStringLiteral("one value after '='"));
        call.args.append(value);
        call.quoted.append(quoted);
        return call;
    }
    if (text[i] != u'(')
        return fail(error, QStringLiteral("'(' or '=' after the name"));
    ++i;
    while (i < n && text[i].isSpace())
        ++i;
    // "()" gives a call with no arguments.
    if (i < n && text[i] == u')') {
        ++i;
    } else {
        while (true) {
            QString value;
            bool quoted = false;
            if (!readArgument(text, i, value, quoted, error))
                return std::nullopt;
            // Reaching the end of the text after an argument means the closing ')' never came.
            if (i >= n)
                return fail(error, QStringLiteral("missing ')'"));
            // An empty bare word, as in "F(1,,2)", is refused, but an empty quoted text "" is
            // kept.
            if (!quoted && value.isEmpty())
                return fail(error, QStringLiteral("an empty argument"));
            call.args.append(value);
            call.quoted.append(quoted);
            if (text[i] == u')') {
                ++i;
                break;
            }
            if (text[i] != u',')
                return fail(error, QStringLiteral("',' or ')' after an argument"));
            ++i;
        }
    }
    while (i < n && text[i].isSpace())
        ++i;
    if (i != n)
        return fail(error, QStringLiteral("nothing may follow ')'"));
    return call;
}

} // namespace rir::com
