/*
 * Keeps a text run's string together with its token kind. Retokenise splits the run with the
 * parser into one node per token, merging neighbouring plain-text tokens. CalcMetrics styles an
 * own font by kind from the document's options and pads function names. The caret methods work
 * from the widths of prefixes, offset by that pad. Inserting nodes and splitting a run both go
 * through the parent list, so a run without a parent leaves those operations undone.
 */
#include "equation/KvEqText.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqLinearText.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

void TKvEqText::SetText(const QString& text)
{
    // The kind is left as it is; only the next Retokenise brings it up to date with the new text.
    m_text = text;
    InvalidateUp();
}

void TKvEqText::Append(const TKvEqText& other)
{
    m_text += other.m_text;
    InvalidateUp();
}

void TKvEqText::Retokenise(TKvEqTextParser& parser)
{
    // An empty run is kept as it is, since it has no tokens to take.
    if (m_text.isEmpty())
        return;
    struct Token {
        QString text;
        TKvEqTextKind kind;
    };
    std::vector<Token> tokens;
    QString pending;
    parser.SetText(m_text);
    // Each unrecognised character comes back as its own tkText token. Those are gathered in
    // pending, so "ab3" becomes two tokens, "ab" (text) and "3" (integer), instead of three.
    while (parser.HasMore()) {
        const TKvEqTextKind kind = parser.NextToken();
        if (kind == tkText) {
            pending += parser.TokenText();
            continue;
        }
        if (!pending.isEmpty()) {
            tokens.push_back({pending, tkText});
            pending.clear();
        }
        tokens.push_back({parser.TokenText(), kind});
    }
    if (!pending.isEmpty())
        tokens.push_back({pending, tkText});
    if (tokens.empty())
        return;
    // Plain Invalidate is enough here, because the parent is changed by the inserts that follow
    // whenever more tokens exist.
    if (m_text != tokens[0].text || m_kind != tokens[0].kind) {
        m_text = tokens[0].text;
        m_kind = tokens[0].kind;
        Invalidate();
    }
    // Each further token goes in at at + k, which keeps the tokens in order right after this run.
    // With no parent, only the first token is kept.
    if (tokens.size() > 1 && Parent()) {
        const int at = Parent()->IndexOf(this);
        for (std::size_t k = 1; k < tokens.size(); ++k)
            Parent()->InsertAt(std::make_unique<TKvEqText>(tokens[k].text, tokens[k].kind), at + int(k));
    }
}

bool TKvEqText::HasDescender(const QString& s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Anything outside "." to "z" counts as descending, e.g. ",", "$", "~" and the currency
        // signs. So "ax" reports a descent of 0 and "ay" reports the full descent.
        if (u < u'.' || u > u'z' || u == u'Q' || u == u'g' || u == u'j' || u == u'p' || u == u'q' || u == u'y')
            return true;
    }
    return false;
}

TKvEqMetrics TKvEqText::CalcMetrics()
{
    MakeOwnFont();
    Font& f = *OwnFontRef();
    TKvEqDocument* doc = GetDocument();
    // The style is set on the run's own font, so it does not leak into neighbouring nodes. Italics
    // and colour coding apply only when a document is reachable.
    switch (m_kind) {
    case tkText:
        if (doc && doc->ItalicizeVariables())
            f.setItalic(true);
        break;
    case tkInteger:
    case tkFloat:
        if (doc && doc->ColorCoding())
            f.setColor(doc->NumberCOlor);
        break;
    case tkFunction:
        // The constants "e" and "i" are set italic and not bold; every other function name is
        // bold.
        if (m_text == u"e" || m_text == u"i") {
            f.setItalic(true);
            f.setBold(false);
        } else {
            f.setBold(true);
        }
        break;
    case tkVariable:
        if (doc && doc->ColorCoding())
            f.setColor(doc->VarCOlor);
        break;
    default:
        break;
    }
    const int em = EmWidthOf(f);
    const int w = MeasureText(f, m_text).width();
    // Function names get PercentOf(25, em) on each side. The width adds it twice, and Paint, the
    // caret rectangles and hit-testing start the text at m_pad.
    m_pad = m_kind == tkFunction ? PercentOf(25, em) : 0;
    const TextMetrics tm = EqTextMetrics(f);
    m_leading = tm.internalLeading;
    // The descent counts only when HasDescender finds a descending character, so rows of runs
    // without one sit tighter.
    return TKvEqMetrics(tm.ascent - tm.internalLeading, HasDescender(m_text) ? tm.descent : 0,
        eqint::add(w, eqint::mul(2, m_pad)), em);
}

void TKvEqText::Paint(Canvas& canvas)
{
    canvas.textOut(m_pad, -m_leading, m_text);
}

int TKvEqText::PrefixWidth(int n)
{
    return n <= 0 ? 0 : MeasureText(GetFont(), m_text.left(n)).width();
}

QRect TKvEqText::GetCaretRect(int index)
{
    // Index 0 is left to the base node. Indices past the text give an empty rectangle, which
    // GetRangeRect then ignores. Otherwise the caret is one pixel wide, just left of the boundary
    // after index characters.
    if (index == 0)
        return TKvEqNode::GetCaretRect(0);
    if (index < 1 || index > m_text.size())
        return QRect();
    int x = 0, y = 0;
    GetAbsolutePosition(x, y);
    return QRect(eqint::add(x, m_pad + PrefixWidth(index)) - 1, y, 1, GetHeight());
}

int TKvEqText::CaretIndexAt(int x, int)
{
    int ax = 0, ay = 0;
    GetAbsolutePosition(ax, ay);
    // The offset d is counted from the start of the text, after the pad. The loop stops at the
    // first prefix at least d wide and returns the nearer boundary, ties going to the later one.
    // Example: prefix widths 6 and 12 with d = 8 give 8 - 6 = 2 < 12 - 8 = 4, so the result is 1.
    // Points past the end give the length.
    const int d = x - ax - m_pad;
    if (m_text.isEmpty() || d < 0)
        return 0;
    int prev = 0;
    for (int k = 1; k <= m_text.size(); ++k) {
        const int w = PrefixWidth(k);
        if (w >= d)
            return (d - prev < w - d) ? k - 1 : k;
        prev = w;
    }
    return int(m_text.size());
}

QRect TKvEqText::GetRangeRect(int from, int to)
{
    // When one end gives an empty rectangle, the other end alone is returned.
    const QRect a = GetCaretRect(from), b = GetCaretRect(to);
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.united(b);
}

TKvEqNode* TKvEqText::InsertNodes(TKvEqOwnedNodes nodes, int offset)
{
    // Returns the first inserted node, or null when there are no nodes or no parent.
    TKvEqNode* first = nodes.empty() ? nullptr : nodes.front().get();
    if (!first || !Parent())
        return nullptr;
    // An offset at or before the start inserts in front of the run, and one at or past the end
    // inserts after it. An offset in between splits the run: "abc" at offset 1 becomes "a", the
    // nodes, then "bc". The left part keeps the kind, and this node keeps the right part.
    if (offset <= 0) {
        Parent()->InsertNodesBefore(std::move(nodes), this);
    } else if (offset >= m_text.size()) {
        Parent()->InsertNodesAfter(std::move(nodes), this);
    } else {
        TKvEqList* parent = Parent();
        parent->InsertAt(std::make_unique<TKvEqText>(m_text.left(offset), m_kind), parent->IndexOf(this));
        parent->InsertNodesBefore(std::move(nodes), this);
        SetText(m_text.mid(offset));
    }
    return first;
}

void TKvEqText::DeleteRange(TKvEqCaretEvent& event)
{
    const int lo = std::min(event.Caret, event.Anchor), hi = std::max(event.Caret, event.Anchor);
    if (lo >= 0 && hi <= m_text.size() && !m_text.isEmpty()) {
        // At least one character is removed, so an empty selection (Caret equal to Anchor) deletes
        // the character after the caret: offset 2 in "abcd" removes "c". At the end of the text
        // nothing is removed.
        m_text.remove(lo, std::max(hi - lo, 1));
        InvalidateUp();
    }
}

void TKvEqText::SplitAt(int offset)
{
    // The new right part is created as tkText, and this node keeps the left part with its kind.
    // Offsets at either end, or no parent, leave the run whole.
    if (offset <= 0 || offset >= m_text.size() || !Parent())
        return;
    TKvEqList* parent = Parent();
    parent->InsertAt(std::make_unique<TKvEqText>(m_text.mid(offset)), parent->IndexOf(this) + 1);
    SetText(m_text.left(offset));
}

QString TKvEqText::GetDebugName()
{
    return QString::fromLatin1(ClassName()) + QStringLiteral(": ") + m_text + u'(' + TextKindName(m_kind) + u')';
}

QString TKvEqText::WriteText()
{
    // Numbers go through WriteNumberRun only when a document is reachable. All other runs, and
    // numbers without a document, are escaped for linear text.
    TKvEqDocument* doc = IsNumber() ? GetDocument() : nullptr;
    return doc ? WriteNumberRun(*doc, m_text) : EscapeLinearText(m_text);
}

void TKvEqText::WriteMarkup(QStringList& lines, int level)
{
    // Numbers become mn, function names mo and everything else mi, indented by level spaces.
    const QString tag = IsNumber() ? QStringLiteral("mn") : (m_kind == tkFunction ? QStringLiteral("mo") : QStringLiteral("mi"));
    lines.append(QString(level, u' ') + u'<' + tag + u'>' + m_text + QStringLiteral("</") + tag + u'>');
}

} // namespace rir
