// Fuzz target: readers of outside text among the string utilities: comma and delimited text,
// name=value lines, rectangles, versions, quoting, markup escaping and URL parameters.
#include "platform/Exception.h"
#include "platform/StringListUtils.h"
#include "utils/KvStrUtils.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace rir;

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: [%s]\n", what, text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    const QString text = (data[0] & 1)
        ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 1), qsizetype((size - 1) / 2))
        : QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // Items read from comma text are written back and read again to the same items.
    const QStringList items = strlist::fromCommaText(text);
    if (strlist::fromCommaText(strlist::commaText(items)) != items)
        fail("comma text does not read back", text);
    const QStringList strict = strlist::fromDelimitedText(text, u';', u'\'', true);
    if (strlist::fromDelimitedText(strlist::delimitedText(strict, u';', u'\'', true), u';', u'\'', true) != strict)
        fail("strict delimited text does not read back", text);
    const QStringList lines = strlist::fromText(text);
    if (strlist::fromText(strlist::text(lines)) != lines)
        fail("lines do not read back", text);
    if (!lines.isEmpty())
        strlist::value(lines, lines.first());

    try {
        const QRect r = TextToRect(text);
        if (TextToRect(RectToText(r)) != r)
            fail("rectangle does not read back", text);
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    CompareVersions(text, text.left(text.size() / 2));
    UnquoteText(text);
    EscapeMarkupText(text);
    UrlEncode(text);
    const qsizetype eq = text.indexOf(u'=');
    const QString name = eq > 0 ? text.left(eq) : QStringLiteral("time");
    const QString set = SetQueryParam(text, name, u"VALUE");
    if (!set.contains(u"VALUE"))
        fail("parameter not set", text);
    SetUrlParam(text, name, u"1");
    return 0;
}
