#include "equation/KvEqCBrace.h"

#include "equation/KvEqPlainLayout.h"

namespace rir {

TKvEqCBrace::TKvEqCBrace(int kind, TKvEqRowPtr row) : Kind(kind)
{
    AddRow(std::move(row));
}

QString TKvEqCBrace::MarkupNameOf(int kind)
{
    static const char16_t* const names[] = {u"cbrace", u"cbracel", u"cbracer", u"paren", u"parenl", u"parenr",
        u"brace", u"bracel", u"bracer", u"vector", u"vectorl", u"vectorr", u"grint", u"dbracel", u"dbracer",
        u"hbrace", u"hbracet", u"hbraceb"};
    if (kind < kCBrace || kind > kHBraceB)
        kind = kCBrace;
    return QString::fromUtf16(names[kind - 1]);
}

TKvEqMetrics TKvEqCBrace::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqCBrace::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqCBrace::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, u'm' + MarkupNameOf(Kind), true);
}

} // namespace rir
