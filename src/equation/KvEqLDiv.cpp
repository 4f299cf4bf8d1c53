#include "equation/KvEqCIS.h"
#include "equation/KvEqCheck.h"
#include "equation/KvEqLDiv.h"
#include "equation/KvEqPlainLayout.h"

namespace rir {

// ---- long division ----

TKvEqLDiv::TKvEqLDiv(bool withQuotient)
{
    AddRow();
    AddRow();
    if (withQuotient)
        AddRow();
}

TKvEqMetrics TKvEqLDiv::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqLDiv::Layout()
{
    PlainRowLayout(*this);
}

QString TKvEqLDiv::GetKeyword()
{
    return HasQuotient() ? QStringLiteral("LDivQ") : QStringLiteral("LDiv");
}

void TKvEqLDiv::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, HasQuotient() ? QStringLiteral("mLDivQ") : QStringLiteral("mLDiv"), true);
}

// ---- angle form and synthetic division ----

TKvEqCIS::TKvEqCIS(int kind) : Kind(kind)
{
    AddRow();
    AddRow();
}

TKvEqMetrics TKvEqCIS::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqCIS::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqCIS::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, Kind == kSynDiv ? QStringLiteral("msyndiv") : QStringLiteral("mcis"), true);
}

// ---- check table ----

TKvEqCheck::TKvEqCheck(TKvEqRowPtr header)
{
    AddRow(std::move(header));
}

TKvEqNodePtr TKvEqCheck::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqCheck>());
}

TKvEqMetrics TKvEqCheck::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqCheck::Layout()
{
    PlainRowLayout(*this);
}

void TKvEqCheck::BalanceColumns(int leftCount)
{
    const int rightCount = GetCount() - 1 - leftCount;
    if (leftCount < 0 || rightCount < 0)
        return;
    for (int k = leftCount; k < rightCount; ++k)
        InsertAt(std::make_unique<TKvEqRow>(), 1 + k);
    for (int k = rightCount; k < leftCount; ++k)
        Add(std::make_unique<TKvEqRow>());
}

QString TKvEqCheck::WriteText()
{
    const int n = PairCount();
    QString out = QStringLiteral("@CHECK{");
    if (GetCount())
        out += GetRow(0)->WriteText();
    out += QStringLiteral(";{");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += u';';
        out += LeftRow(i)->WriteText();
    }
    out += QStringLiteral("};{");
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += u';';
        out += RightRow(i)->WriteText();
    }
    return out + QStringLiteral("}}");
}

void TKvEqCheck::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("mCheck"), true);
}

} // namespace rir
