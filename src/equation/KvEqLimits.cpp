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
        AddRow(new TKvEqRow());
}

TKvEqOverUnder::TKvEqOverUnder(int kind, TKvEqRow* base, TKvEqRow* second, TKvEqRow* third) : Kind(kind)
{
    AddRow(base ? base : new TKvEqRow());
    AddRow(second ? second : new TKvEqRow());
    if (RowCountOf(kind) == 3)
        AddRow(third ? third : new TKvEqRow());
    else
        delete third;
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

QString WriteLimitsText(TKvEqComposite& node)
{
    QString out = u'@' + node.GetKeyword() + u'{';
    if (node.GetCount() > 0)
        out += node.GetRow(0)->WriteText();
    out += u';';
    if (node.GetCount() > 1)
        out += node.GetRow(1)->WriteText();
    return out + u'}';
}

namespace {

// Until the big operators are typeset from the Symbol font, the sign is its Unicode character
// in the node's font, followed by the limit rows.
TKvEqMetrics SignThenRows(TKvEqComposite& node, QChar sign, int& signWidth)
{
    const Font& font = node.GetFont();
    const TextMetrics tm = EqTextMetrics(font);
    signWidth = MeasureTextW(font, QString(sign)).width();
    TKvEqMetrics m = PlainRowMetrics(node);
    m.Ascent = std::max(m.Ascent, tm.ascent - tm.internalLeading);
    m.Descent = std::max(m.Descent, tm.descent);
    m.Width = eqint::add(m.Width, signWidth);
    return m;
}

void RowsAfterSign(TKvEqComposite& node, int signWidth)
{
    const int ascent = node.NodeAscent();
    int x = signWidth;
    for (int i = 0; i < node.GetCount(); ++i) {
        TKvEqRow* row = node.GetRow(i);
        row->SetPosition(x, eqint::sub(ascent, row->NodeAscent()));
        x = eqint::add(x, row->GetWidth());
    }
}

void PaintSign(TKvEqNode& node, Canvas& canvas, QChar sign)
{
    const TextMetrics tm = EqTextMetrics(node.GetFont());
    canvas.textOut(0, node.NodeAscent() - tm.ascent, QString(sign));
}

bool BothLimitsEmpty(TKvEqComposite& node)
{
    return node.GetCount() == 2 && node.GetRow(0)->GetCount() == 0 && node.GetRow(1)->GetCount() == 0;
}

} // namespace

TKvEqMetrics TKvEqIntegral::CalcMetrics()
{
    return SignThenRows(*this, Contour ? QChar(0x222E) : QChar(0x222B), SignWidth);
}

void TKvEqIntegral::Layout()
{
    RowsAfterSign(*this, SignWidth);
}

void TKvEqIntegral::Paint(Canvas& canvas)
{
    PaintSign(*this, canvas, Contour ? QChar(0x222E) : QChar(0x222B));
}

void TKvEqIntegral::DropEmptyLimits()
{
    if (BothLimitsEmpty(*this))
        Clear();
}

TKvEqNode* TKvEqIntegral::Clone()
{
    return CloneRowsInto(new TKvEqIntegral(EntityForm, Contour));
}

QString TKvEqIntegral::WriteText()
{
    if (EntityForm)
        return Contour ? QStringLiteral("&contourintegral;") : QStringLiteral("&integral;");
    return WriteLimitsText(*this);
}

void TKvEqIntegral::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("mintegral"), true);
}

TKvEqMetrics TKvEqSum::CalcMetrics()
{
    return SignThenRows(*this, QChar(0x2211), SignWidth);
}

void TKvEqSum::Layout()
{
    RowsAfterSign(*this, SignWidth);
}

void TKvEqSum::Paint(Canvas& canvas)
{
    PaintSign(*this, canvas, QChar(0x2211));
}

void TKvEqSum::DropEmptyLimits()
{
    if (BothLimitsEmpty(*this))
        Clear();
}

TKvEqNode* TKvEqSum::Clone()
{
    return CloneRowsInto(new TKvEqSum(EntityForm));
}

QString TKvEqSum::WriteText()
{
    if (EntityForm)
        return QStringLiteral("&sum;");
    return WriteLimitsText(*this);
}

void TKvEqSum::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, QStringLiteral("msum"), true);
}

} // namespace rir
