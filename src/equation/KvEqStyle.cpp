/*
 * Implements bold or italic, and size, as wrappers around one row. Each changes its font in
 * CalcMetrics. GroupBox then takes the row's ascent, descent and content width as the node's box.
 * Layout puts the content at the origin with PlaceGroupRow. The size node also parses its point
 * count from text and writes it back in text and markup.
 */
#include "equation/KvEqBigger.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqItalic.h"
#include "equation/KvEqUtils.h"
#include "platform/NumberText.h"

#include <limits>

namespace rir {

namespace {

// The row's content box is the node's box: the content starts at the node's left edge, so the
// row's margin never pushes it past the node's width.
TKvEqMetrics GroupBox(TKvEqComposite& node, int emWidth)
{
    // An empty node, or one whose row has no metrics yet, gets a zero box that keeps only the em
    // width.
    if (node.GetCount() == 0)
        return TKvEqMetrics(0, 0, 0, emWidth);
    const TKvEqMetrics* m = node.GetRow(0)->GetMetrics();
    return m ? TKvEqMetrics(m->Ascent, m->Descent, node.GetRow(0)->ContentWidth(), emWidth) : TKvEqMetrics(0, 0, 0, emWidth);
}

void PlaceGroupRow(TKvEqComposite& node)
{
    if (node.GetCount())
        node.GetRow(0)->PlaceContent(0, 0);
}

} // namespace

// ---- bold and italic ----

TKvEqItalic::TKvEqItalic(TKvEqRowPtr row)
{
    AddRow(std::move(row));
}

TKvEqNodePtr TKvEqItalic::Clone()
{
    auto copy = CloneRowsInto(std::make_unique<TKvEqItalic>());
    copy->Kind = Kind;
    return copy;
}

TKvEqMetrics TKvEqItalic::CalcMetrics()
{
    // Bold and italic are set on this node's own font, not on the one passed down to it.
    MakeOwnFont();
    // Any Kind other than kBold renders italic.
    if (Kind == kBold)
        OwnFontRef()->setBold(true);
    else
        OwnFontRef()->setItalic(true);
    return GroupBox(*this, LineHeightOf(FontTextMetrics()));
}

void TKvEqItalic::Layout()
{
    PlaceGroupRow(*this);
}

void TKvEqItalic::WriteMarkup(QStringList& lines, int level)
{
    WriteMarkupRows(lines, level, GetKeyword(), false);
}

// ---- size ----

TKvEqBigger::TKvEqBigger(TKvEqRowPtr row)
{
    AddRow(std::move(row));
}

TKvEqNodePtr TKvEqBigger::Clone()
{
    auto copy = CloneRowsInto(std::make_unique<TKvEqBigger>());
    copy->Points = Points;
    return copy;
}

void TKvEqBigger::SetPoints(int points)
{
    // An unchanged value skips Invalidate, avoiding a needless re-measure.
    if (points == Points)
        return;
    Points = points;
    Invalidate();
}

void TKvEqBigger::SetPointsText(const QString& text)
{
    // Blanks before the number are allowed, as the conversion of whole numbers always did.
    QStringView s(text);
    while (!s.isEmpty() && s.front() == u' ')
        s = s.mid(1);
    // Only spaces are skipped at the front, but any control character or space at the end rejects
    // the text: " 12" gives 12, "12 " throws.
    const bool blankAtEnd = !s.isEmpty() && s.back().unicode() <= u' ';
    const std::optional<std::int64_t> value = blankAtEnd ? std::nullopt : numtext::parseInt(s);
    // Values outside int range throw rather than being truncated by the cast below.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        throw EKvEqParseError(QStringLiteral("Invalid parameter for number of points in @SIZE."));
    SetPoints(int(*value));
}

TKvEqMetrics TKvEqBigger::CalcMetrics()
{
    GrowFont(Points);
    return GroupBox(*this, EmWidthOf(GetFont()));
}

void TKvEqBigger::Layout()
{
    PlaceGroupRow(*this);
}

QString TKvEqBigger::WriteText()
{
    // A row "x" with Points 3 writes "@SIZE{x;3}"; without a row, "@SIZE{;3}".
    return QStringLiteral("@SIZE{") + (GetCount() ? GetRow(0)->WriteText() : QString()) + u';'
        + numtext::formatInt(Points) + u'}';
}

void TKvEqBigger::WriteMarkup(QStringList& lines, int level)
{
    const QString indent(level, u' ');
    QString opening = indent + QStringLiteral("<size");
    // Points of 1 omit the attribute.
    if (Points != 1)
        opening += QStringLiteral(" points=\"") + numtext::formatInt(Points) + u'"';
    lines.append(opening + u'>');
    for (TKvEqNode* row : Children())
        row->WriteMarkup(lines, level + 1);
    lines.append(indent + QStringLiteral("</size>"));
}

} // namespace rir
