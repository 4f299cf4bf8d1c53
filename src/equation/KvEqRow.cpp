/*
 * Measures a row by first normalising its children: nonempty nested rows are spliced in,
 * neighbouring text runs are merged unless NoMerge is set, text is split again into tokens, and
 * brackets are paired and stretched. CalcMetrics then adds up the child widths and takes the
 * highest raise and the deepest descent. RaiseOf chains each child's raise into the next, so a
 * script's height depends on the node before it, and Layout repeats the same chain to place the
 * children. The caret stops built at the end of measuring give each child's first caret index, and
 * the editing methods read them through CaretStop.
 */
#include "equation/KvEqRow.h"

#include "equation/KvEqChar.h"
#include "equation/KvEqDivide.h"
#include "equation/KvEqDocument.h"
#include "equation/KvEqLinearText.h"
#include "equation/KvEqParen.h"
#include "equation/KvEqSubScript.h"
#include "equation/KvEqText.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

#include <algorithm>

namespace rir {

void TKvEqRow::FlattenRows()
{
    // The loop walks a copy of the child list because moving and removing children changes the
    // live list.
    const TKvEqNodeList snapshot = GetNodes();
    for (TKvEqNode* child : snapshot) {
        auto* nested = child->AsRow();
        // An empty nested row is left where it stands; only rows with children are dissolved.
        if (!nested || nested->GetCount() == 0)
            continue;
        const int at = IndexOf(nested);
        const TKvEqNodeList inner = nested->GetNodes();
        // Inserting at at + k keeps the moved nodes in their order ahead of the nested row, which
        // is removed once it has been emptied.
        for (std::size_t k = 0; k < inner.size(); ++k)
            MoveAt(inner[k], at + int(k));
        Remove(nested);
    }
}

void TKvEqRow::MergeTextRuns()
{
    int i = 0;
    // When both neighbours are text, the second is appended to the first and taken out, and i
    // stays put so that a third run can join the same node; "a", "b", "c" become "abc" after two
    // merges at i = 0.
    while (i + 1 < GetCount()) {
        auto* a = GetChild(i)->AsText();
        auto* b = a ? GetChild(i + 1)->AsText() : nullptr;
        if (a && b) {
            a->Append(*b);
            ExtractAt(i + 1);
        } else {
            ++i;
        }
    }
}

void TKvEqRow::Retokenise()
{
    TKvEqTextParser parser;
    TKvEqDocument* doc = GetDocument();
    // The text parser takes its settings from the document; a row outside any document only allows
    // comma numbers.
    if (doc) {
        doc->SetUpTextParser(parser);
    } else {
        parser.AllowCommaNumbers = true;
    }
    TKvEqNodeList runs;
    for (TKvEqNode* child : Children())
        if (child->AsText())
            runs.push_back(child);
    for (TKvEqNode* run : runs)
        static_cast<TKvEqText*>(run)->Retokenise(parser);
}

// Pairs brackets with a stack of open brackets, each carrying the tallest ascent and the deepest
// descent of the non-bracket children seen while it is open. A closing bracket pops entries until
// BracketsMatch accepts one. Every popped opener is settled with the extent it gathered, and the
// matching one also becomes the partner and hands its extent to the closer. In "( [ x )", "[" is
// popped and settled unpaired, and then "(" pairs with ")".
void TKvEqRow::PairBrackets()
{
    struct Open {
        TKvEqParen* paren;
        int ascent;
        int descent;
    };
    std::vector<Open> stack;
    // Each bracket with its partner before pairing: one whose partner changes draws anew (an
    // unmatched bracket shows in its own colour).
    std::vector<std::pair<TKvEqParen*, const TKvEqParen*>> before;
    for (TKvEqNode* child : Children())
        if (auto* paren = child->AsParen())
            before.emplace_back(paren, paren->Partner());
    auto settle = [](const Open& o) {
        o.paren->SetStretchAscent(o.ascent);
        o.paren->SetStretchDescent(o.descent);
    };
    for (TKvEqNode* child : Children()) {
        if (auto* paren = child->AsParen()) {
            // Partners are reset on every pass, so brackets that no longer match are left
            // unpaired.
            paren->SetPartner(nullptr);
            if (paren->IsOpening()) {
                stack.push_back({paren, 0, 0});
            } else if (paren->IsClosing()) {
                bool paired = false;
                while (!stack.empty()) {
                    const Open o = stack.back();
                    stack.pop_back();
                    settle(o);
                    if (BracketsMatch(o.paren->Code, paren->Code)) {
                        paren->SetStretchAscent(o.ascent);
                        paren->SetStretchDescent(o.descent);
                        paren->SetPartner(o.paren);
                        o.paren->SetPartner(paren);
                        paired = true;
                        break;
                    }
                }
                // A closer that found no partner gets no stretch.
                if (!paired) {
                    paren->SetStretchAscent(0);
                    paren->SetStretchDescent(0);
                }
            }
            continue;
        }
        // Children before the first opener, or after all openers are closed, add to no bracket's
        // stretch.
        if (stack.empty())
            continue;
        const int a = child->NodeAscent(), d = child->GetDescent();
        // Every bracket still open grows with the child, so an outer bracket spans at least what
        // an inner one spans.
        for (Open& o : stack) {
            o.ascent = std::max(o.ascent, a);
            o.descent = std::max(o.descent, d);
        }
    }
    // Openers that are never closed keep the extent of everything after them in the row.
    for (const Open& o : stack)
        settle(o);
    // Only brackets whose partner differs from the one they had before pairing are marked for
    // repaint.
    for (const auto& [paren, partner] : before)
        if (paren->Partner() != partner)
            paren->MarkRepaint();
}

// The font's ascent without internal leading, used by Layout as the raise before the first child.
int TKvEqRow::BaseAscent()
{
    const TextMetrics tm = FontTextMetrics();
    return tm.ascent - tm.internalLeading;
}

// A subscript's top sits a third of the previous raise above the baseline, and the rest of its
// height hangs below. A superscript whose descent exceeds that third is raised far enough to clear
// it; otherwise its top sits its ascent plus two thirds of prev high. With prev 30, a subscript of
// height 20 gives raise 10 and descent 10, and a superscript with ascent 12 and descent 5 gives
// raise 32 and descent 0.
TKvEqRow::Raise TKvEqRow::RaiseOf(TKvEqNode* child, int prev)
{
    if (child->AsSubScript())
        return {prev / 3, eqint::sub(child->GetHeight(), prev / 3)};
    if (child->AsSuperScript()) {
        const int descent = child->GetDescent(), ascent = child->NodeAscent();
        if (descent > prev / 3)
            return {eqint::add(eqint::add(descent, prev / 3), ascent), 0};
        return {eqint::add(ascent, eqint::mul(2, prev) / 3), 0};
    }
    return {child->NodeAscent(), child->GetDescent()};
}

TKvEqMetrics TKvEqRow::CalcMetrics()
{
    // Normalising runs before any measuring, because flattening and merging change which children
    // are measured.
    if (GetCount() > 0) {
        FlattenRows();
        if (!NoMerge)
            MergeTextRuns();
        Retokenise();
        PairBrackets();
    }
    const Font& font = GetFont();
    const TextMetrics tm = EqTextMetrics(font);
    const int em = EmWidthOf(font);
    const int base = tm.ascent - tm.internalLeading;
    TKvEqMetrics m;
    // An empty row measures as the base ascent and the font's descent, with the margin plus two
    // thirds of an em as its width (8 pixels of it for an em of 12): the input-slot box.
    if (GetCount() == 0) {
        m = TKvEqMetrics(base, tm.descent, eqint::add(PercentOf(Margin, em), (2 * em) / 3), em);
    } else {
        // A root row reaches at least the font's descent, while a nested row reaches only as deep
        // as its children. prev starts at the base ascent, so a leading script is placed against
        // the row's own text height.
        int ascent = 0, descent = Parent() ? 0 : tm.descent, width = 0, prev = base;
        for (TKvEqNode* child : Children()) {
            width = eqint::add(width, child->GetWidth());
            const Raise r = RaiseOf(child, prev);
            ascent = std::max(ascent, r.raise);
            descent = std::max(descent, r.descent);
            prev = r.raise;
        }
        // The width is the children's widths alone; Layout still starts them one margin in, which
        // is why DrawnWidth adds the margin.
        m = TKvEqMetrics(ascent, descent, width, em);
    }
    // The stops are rebuilt after normalising, so they index the children as they now stand.
    BuildCaretStops();
    return m;
}

void TKvEqRow::BuildCaretStops()
{
    // Stop k is the sum of the caret lengths of the children before child k, so there are count +
    // 1 entries and the last is the row's caret length; lengths 3, 1, 2 give 0, 3, 4, 6.
    CaretStops.assign(1, 0);
    CaretStops.reserve(std::size_t(GetCount()) + 1);
    for (TKvEqNode* child : Children())
        CaretStops.push_back(eqint::add(CaretStops.back(), child->GetCaretLength()));
}

void TKvEqRow::Layout()
{
    // The children start one margin in, and prev is chained exactly as in CalcMetrics, so their
    // positions match the measured extent.
    int x = PercentOfEm(Margin);
    int prev = BaseAscent();
    const int ascent = NodeAscent();
    for (TKvEqNode* child : Children()) {
        const Raise r = RaiseOf(child, prev);
        // A child's top is the row's ascent minus its raise.
        child->SetPosition(x, eqint::sub(ascent, r.raise));
        x = eqint::add(x, child->GetWidth());
        prev = r.raise;
    }
}

void TKvEqRow::Paint(Canvas& canvas)
{
    // Only an empty row with a parent draws anything of its own: the input-slot box.
    if (GetCount() > 0 || !Parent())
        return;
    CanvasStateSaver saver(canvas);
    if (TKvEqDocument* doc = GetDocument()) {
        canvas.setPen(doc->EmptyBoxPen());
        canvas.setBrush(doc->EmptyBoxBrush());
    } else {
        canvas.setPen(Pen());
        canvas.setBrush(Brush());
    }
    canvas.rectangle(PercentOfEm(Margin), 0, GetWidth(), GetHeight());
}

int TKvEqRow::ContentWidth()
{
    const int w = GetWidth();
    // An empty row's width includes its margin, so the margin is taken off (never below 0); a
    // nonempty row's width already leaves it out.
    return GetCount() == 0 ? std::max(0, w - MarginPixels()) : w;
}

void TKvEqRow::Invalidate()
{
    TKvEqList::Invalidate();
    // The caret stops go with the measurement, so the next CaretStop measures again.
    CaretStops.clear();
}

void TKvEqRow::InvalidateUp()
{
    CaretStops.clear();
    TKvEqList::InvalidateUp();
}

bool TKvEqRow::ContainsPoint(int x, int y)
{
    // A row with a margin is hit only from the margin on; a row without one is hit from x = 0.
    const int left = HasMargin() ? PercentOfEm(Margin) : 0;
    return x >= left && x < GetWidth() && y >= 0 && y < GetHeight();
}

TKvEqNode* TKvEqRow::HitTest(int x, int y)
{
    TKvEqNode* hit = TKvEqList::HitTest(x, y);
    if (!hit)
        return nullptr;
    // A hit on a non-row descendant is reported as this row, and a hit on a nested row passes
    // through as that row.
    return dynamic_cast<TKvEqRow*>(hit) ? hit : this;
}

TKvEqNodePtr TKvEqRow::Clone()
{
    // The copy keeps the margin and clones each child; NoMerge and the caret stops are not copied.
    auto copy = std::make_unique<TKvEqRow>(Margin);
    for (TKvEqNode* child : Children())
        copy->Add(child->Clone());
    return copy;
}

void TKvEqRow::GetEnterPosition(TKvEqRow*& row, int& index)
{
    row = this;
    index = 0;
}

bool TKvEqRow::IsComplete()
{
    // An empty row is never complete; otherwise the list's own check decides.
    return GetCount() > 0 && TKvEqList::IsComplete();
}

bool TKvEqRow::IsInteger()
{
    // Only a row with exactly one child can count as an integer, and only when that child does.
    return GetCount() == 1 && GetChild(0)->IsInteger();
}

bool TKvEqRow::IsNumber()
{
    // Only a row with exactly one child can count as a number, and only when that child does.
    return GetCount() == 1 && GetChild(0)->IsNumber();
}

int TKvEqRow::CaretStop(int i)
{
    // Measuring first brings the stops up to date. An index past the end clamps to the row's caret
    // length, and a negative index or a missing stop list gives 0.
    GetMetrics();
    if (i < 0 || CaretStops.empty())
        return 0;
    if (std::size_t(i) >= CaretStops.size())
        return CaretStops.back();
    return CaretStops[std::size_t(i)];
}

int TKvEqRow::GetCaretLength()
{
    // An empty row still takes one caret index, so an input slot is covered as one unit.
    if (GetCount() == 0)
        return 1;
    return CaretStop(GetCount());
}

namespace {

bool IsSpaceNode(TKvEqNode* node)
{
    // A space character that is not a bracket counts, and so does a text of spaces only (an empty
    // text too, since all_of holds on no characters).
    if (auto* c = dynamic_cast<TKvEqChar*>(node))
        return c->Code == u' ' && !dynamic_cast<TKvEqParen*>(node);
    if (auto* t = dynamic_cast<TKvEqText*>(node))
        return std::all_of(t->Text().begin(), t->Text().end(), [](QChar ch) { return ch == u' '; });
    return false;
}

bool IsTextOfKind(TKvEqNode* node, TKvEqTextKind kind, QStringView text)
{
    auto* t = dynamic_cast<TKvEqText*>(node);
    // Both the kind and the text must match, the text in any letter case.
    return t && t->Kind() == kind && t->Text().compare(text, Qt::CaseInsensitive) == 0;
}

} // namespace

QString TKvEqRow::WriteText()
{
    const TKvEqDocument* doc = GetDocument();
    // In authoring mode no mixed number is formed.
    const bool authoring = doc && doc->Authoring;
    const int count = GetCount();
    QString out;
    for (int i = 0; i < count; ++i) {
        TKvEqNode* child = GetChild(i);
        // An integer, spaces and a fraction of two integers are one mixed number. A small
        // fraction keeps its own form: a mixed number reads back as a full-size fraction.
        if (!authoring && i + 1 < count && child->IsInteger()) {
            int j = i + 1;
            // Spaces between the integer and the candidate fraction are skipped; setting i to j
            // then drops them from the output along with the fraction. 2, a space and 3/4 write
            // "@MNUM{2;3;4}".
            while (j < count && IsSpaceNode(GetChild(j)))
                ++j;
            auto* fraction = j < count ? dynamic_cast<TKvEqDivide*>(GetChild(j)) : nullptr;
            if (fraction && fraction->Kind == TKvEqDivide::kDiv && fraction->IsIntegerFraction()) {
                out += QStringLiteral("@MNUM{") + child->WriteText() + u';' + fraction->GetRow(0)->WriteText() + u';'
                    + fraction->GetRow(1)->WriteText() + u'}';
                i = j;
                continue;
            }
        }
        out += child->WriteText();
        // A space is written between a function text "log" and a following text "x", so the
        // written text keeps the two apart.
        if (i + 1 < count && IsTextOfKind(child, tkFunction, u"log") && IsTextOfKind(GetChild(i + 1), tkText, u"x"))
            out += u' ';
    }
    BreakQuotedNumberKeyword(out);
    return out;
}

void TKvEqRow::WriteMarkup(QStringList& lines, int level)
{
    const QString indent(level, u' ');
    // Each nesting level indents its mrow element one space deeper.
    lines.append(indent + QStringLiteral("<mrow>"));
    for (TKvEqNode* child : Children())
        child->WriteMarkup(lines, level + 1);
    lines.append(indent + QStringLiteral("</mrow>"));
}

} // namespace rir
