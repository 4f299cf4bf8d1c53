/*
 * Linear lookups over the constant member and event tables, plus PrintFull's option words as Qt
 * strings. Each lookup returns a pointer into its static table, valid for the program's life, or
 * nullptr when no row matches; the first matching row wins.
 */
#include "host/QuarvelInterfaces.h"

#include "platform/AsciiCase.h"

namespace rir::com {

const QuarvelMember* findQuarvelMember(DISPID id)
{
    for (const QuarvelMember& m : kQuarvelMembers)
        if (m.dispid == id)
            return &m;
    return nullptr;
}

const QuarvelMember* findQuarvelMember(std::u16string_view name)
{
    for (const QuarvelMember& m : kQuarvelMembers) {
        // Names of different lengths can never match, so the character-by-character compare runs
        // only on equal lengths; "visible" matches the row "Visible".
        if (m.name.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = ascii::lower(char16_t(m.name[i])) == ascii::lower(name[i]);
        if (same)
            return &m;
    }
    return nullptr;
}

QStringList printFullOptionWords()
{
    QStringList words;
    for (std::string_view w : kPrintFullOptions)
        words << QString::fromLatin1(w.data(), qsizetype(w.size()));
    return words;
}

const QuarvelEvent* findQuarvelEvent(DISPID id)
{
    for (const QuarvelEvent& e : kQuarvelEvents)
        if (e.dispid == id)
            return &e;
    return nullptr;
}

} // namespace rir::com
