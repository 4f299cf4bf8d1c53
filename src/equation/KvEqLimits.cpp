#include "equation/KvEqIntegral.h"
#include "equation/KvEqOverUnder.h"
#include "equation/KvEqPlainLayout.h"
#include "equation/KvEqSum.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

// ---- over and under ----

TKvEqOverUnder::TKvEqOverUnder(int kind) : Kind(kind)
{
    for (int i = 0; i < RowCountOf(kind); ++i)
        AddRow();
}

TKvEqOverUnder::TKvEqOverUnder(int kind, TKvEqRowPtr base, TKvEqRowPtr second, TKvEqRowPtr third) : Kind(kind)
{
    AddRow(std::move(base));
    AddRow(std::move(second));
    if (RowCountOf(kind) == 3)
        AddRow(std::move(third));
}

TKvEqMetrics TKvEqOverUnder::CalcMetrics()
{
    return PlainRowMetrics(*this);
}

void TKvEqOverUnder::Layout()
{
    PlainRowLayout(*this);
}

QString TKvEqOverUnder::GetKeyword()
{
    switch (Kind) {
    case kOver: return QStringLiteral("OVER");
    case kUnder: return QStringLiteral("UNDER");
    default: return QStringLiteral("OVERUNDER");
    }
}

void TKvEqOverUnder::WriteMarkup(QStringList& lines, int level)
{
    const QString tag = Kind == kOver ? QStringLiteral("over") : Kind == kUnder ? QStringLiteral("under") : QStringLiteral("overunder");
    WriteMarkupRows(lines, level, tag, false);
}

// ---- integral and sum ----

// Until the big operators are typeset from the Symbol font, the sign is its Unicode character
// in the node's font, followed by the limit rows.
TKvEqMetrics TKvEqBigOp::CalcMetrics()
{
    const Font& font = GetFont();
    const TextMetrics tm = EqTextMetrics(font);
    SignWidth = MeasureTextW(font, QString(SignChar())).width();
    TKvEqMetrics m = PlainRowMetrics(*this);
    m.Ascent = std::max(m.Ascent, tm.ascent - tm.internalLeading);
    m.Descent = std::max(m.Descent, tm.descent);
    m.Width = eqint::add(m.Width, SignWidth);
    return m;
}

void TKvEqBigOp::Layout()
{
    const int ascent = NodeAscent();
    int x = SignWidth;
    for (int i = 0; i < GetCount(); ++i) {
        TKvEqRow* row = GetRow(i);
        row->SetPosition(x, eqint::sub(ascent, row->NodeAscent()));
        x = eqint::add(x, row->GetWidth());
    }
}

void TKvEqBigOp::Paint(Canvas& canvas)
{
    const TextMetrics tm = EqTextMetrics(GetFont());
    canvas.textOut(0, NodeAscent() - tm.ascent, QString(SignChar()));
}

void TKvEqBigOp::DropEmptyLimits()
{
    if (GetCount() == 2 && GetRow(0)->GetCount() == 0 && GetRow(1)->GetCount() == 0)
        Clear();
}

// The limits form: @KEY{lower;upper}, and @KEY{;} without rows.
QString TKvEqBigOp::WriteText()
{
    if (EntityForm)
        return EntityText();
    QString out = u'@' + GetKeyword() + u'{';
    if (GetCount() > 0)
        out += GetRow(0)->WriteText();
    out += u';';
    if (GetCount() > 1)
        out += GetRow(1)->WriteText();
    return out + u'}';
}

void TKvEqBigOp::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, MarkupTag(), true);
}

TKvEqNodePtr TKvEqIntegral::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqIntegral>(EntityForm, Contour));
}

TKvEqNodePtr TKvEqSum::Clone()
{
    return CloneRowsInto(std::make_unique<TKvEqSum>(EntityForm));
}

} // namespace rir
