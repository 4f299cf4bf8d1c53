/*
 * Gives every equation node its cached metrics and layout, position, font inheritance and document
 * lookup, along with overflow-checked integer helpers. GetMetrics runs CalcMetrics at most once
 * per invalidation, guarded by a nesting limit and a re-entry flag. EnsureLayout then runs Layout
 * once per measurement. Invalidate drops these caches, and InvalidateUp carries that to the
 * measured ancestors and tells the document its tree changed. GetLeft and GetTop lay out the
 * highest unlaid ancestor first, so positions are current when read.
 */
#include "equation/KvEqNode.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqList.h"
#include "equation/KvEqRow.h"
#include "platform/Exception.h"
#include "platform/canvas/Canvas.h"

#include <cmath>
#include <limits>

namespace rir {

namespace eqint {

int add(int a, int b)
{
    int r;
    // A result that would overflow raises an error instead of wrapping; the same holds for sub and
    // mul.
    if (__builtin_add_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

int sub(int a, int b)
{
    int r;
    if (__builtin_sub_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

int mul(int a, int b)
{
    int r;
    if (__builtin_mul_overflow(a, b, &r))
        raiseIntOverflow();
    return r;
}

int roundEven(double x)
{
    // nearbyint rounds by the current mode, ties to even by default, so 2.5 gives 2 and 3.5 gives
    // 4. A NaN fails the range test and raises too.
    const double r = std::nearbyint(x);
    if (!(r >= double(std::numeric_limits<int>::min()) && r <= double(std::numeric_limits<int>::max())))
        raiseIntOverflow();
    return int(r);
}

} // namespace eqint

int PercentOf(int p, int v)
{
    // The product is checked before dividing. PercentOf(30, 20) is 6, and PercentOf(50, 5) is 2.5,
    // which rounds to 2.
    return eqint::roundEven(double(eqint::mul(p, v)) / 100.0);
}

Font& DefaultEqFont()
{
    // A non-const reference to one shared font is returned, so a change through it reaches every
    // node without a font of its own.
    static Font font(QStringLiteral("Times New Roman"), 20);
    return font;
}

TextMetrics EqTextMetrics(const Font& font)
{
    return FontEngine::current().textMetrics(font);
}

namespace {
// Depth of nested measurements; a tree nested deeper than this is refused with a clear error
// instead of exhausting the stack.
int g_measureDepth = 0;
// This counts GetMetrics calls that are active at the same time.
constexpr int kMaxMeasureDepth = 1500;
// The last paint stamp handed out.
quint64 g_paintStamp = 0;
} // namespace

TKvEqNode::TKvEqNode() = default;

TKvEqNode::~TKvEqNode()
{
    // A node with a parent dies only when that parent frees its children.
    if (m_parent && m_isControlNode) {
        // Freed together with its ancestors: leave the document's register all the same.
        for (TKvEqNode* n = m_parent; n; n = n->m_parent)
            if (n->m_isDocument) {
                // FreeChildren frees the deepest nodes first, so this chain of parents still
                // exists here.
                static_cast<TKvEqDocument*>(n)->RemoveControlNode(this);
                break;
            }
    }
}

const TKvEqMetrics* TKvEqNode::GetMetrics()
{
    // A call made while this node is already measuring gets nullptr, so the getters below return
    // 0.
    if (!m_metrics && !m_inMeasure) {
        if (g_measureDepth >= kMaxMeasureDepth)
            throw Exception(QStringLiteral("Equation is nested too deeply."));
        m_inMeasure = true;
        // New metrics always need a fresh layout.
        m_laidOut = false;
        ++g_measureDepth;
        try {
            TKvEqMetrics m = CalcMetrics();
            m_metrics = m;
            m_paintStamp = ++g_paintStamp;
        } catch (...) {
            // The depth and the flag are restored, and the metrics stay absent, so a later call
            // measures again.
            --g_measureDepth;
            m_inMeasure = false;
            throw;
        }
        --g_measureDepth;
        m_inMeasure = false;
    }
    return m_metrics ? &*m_metrics : nullptr;
}

int TKvEqNode::GetWidth()
{
    const TKvEqMetrics* m = GetMetrics();
    return m ? m->Width : 0;
}

int TKvEqNode::GetHeight()
{
    const TKvEqMetrics* m = GetMetrics();
    return m ? m->Height() : 0;
}

int TKvEqNode::NodeAscent()
{
    const TKvEqMetrics* m = GetMetrics();
    return m ? m->Ascent : 0;
}

int TKvEqNode::GetDescent()
{
    const TKvEqMetrics* m = GetMetrics();
    return m ? m->Descent : 0;
}

int TKvEqNode::GetEmWidth()
{
    const TKvEqMetrics* m = GetMetrics();
    return m ? m->EmWidth : 0;
}

int TKvEqNode::PercentOfEm(int p)
{
    return PercentOf(p, GetEmWidth());
}

void TKvEqNode::Draw(Canvas& canvas)
{
    EnsureLayout();
    // The own font is set only around Paint and restored afterwards.
    if (m_ownFont) {
        CanvasStateSaver saver(canvas);
        canvas.setFont(*m_ownFont);
        Pen pen = canvas.pen();
        pen.setColor(m_ownFont->color());
        canvas.setPen(pen);
        Paint(canvas);
    } else {
        Paint(canvas);
    }
}

void TKvEqNode::MarkRepaint()
{
    m_paintStamp = ++g_paintStamp;
}

void TKvEqNode::Invalidate()
{
    m_metrics.reset();
    m_laidOut = false;
    m_subtreeLaidOut = false;
    // This walks up only while ancestors still claim a fully laid-out subtree.
    for (TKvEqNode* p = m_parent; p && p->m_subtreeLaidOut; p = p->m_parent)
        p->m_subtreeLaidOut = false;
    // A node with a parent drops a shrunk or grown font and its cached document; a root keeps
    // both.
    if (m_parent) {
        m_ownFont.reset();
        m_document = nullptr;
    }
}

void TKvEqNode::InvalidateUp()
{
    Invalidate();
    // A change outside measuring makes the text the document last read stale, however far up
    // the invalidation itself travels.
    if (g_measureDepth == 0)
        if (TKvEqDocument* doc = GetDocument())
            doc->NoteTreeChanged();
    // The ancestors are measured again; their other children keep their measurements (a row
    // reads its caret stops only after measuring itself).
    for (TKvEqNode* p = m_parent; p && p->HasMetrics(); p = p->m_parent)
        p->TKvEqNode::Invalidate();
}

void TKvEqNode::EnsureLayout()
{
    GetMetrics();
    if (!m_laidOut) {
        // The flag is set before Layout, so a re-entrant call during Layout does nothing.
        m_laidOut = true;
        Layout();
    }
}

void TKvEqNode::SetPosition(int x, int y)
{
    m_left = x;
    m_top = y;
}

bool TKvEqNode::ContainsPoint(int x, int y)
{
    // x and y are relative to the node's own top left corner.
    return x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight();
}

TKvEqNode* TKvEqNode::HitTest(int x, int y)
{
    EnsureLayout();
    return ContainsPoint(x - GetLeft(), y - GetTop()) ? this : nullptr;
}

QRect TKvEqNode::GetCaretRect(int index)
{
    int x = 0, y = 0;
    GetAbsolutePosition(x, y);
    // With x = 10 and width 8, index 0 gives the column at 9 and any other index the column at 17.
    const int cx = index == 0 ? x - 1 : eqint::sub(eqint::add(x, GetWidth()), 1);
    return QRect(cx, y, 1, GetHeight());
}

int TKvEqNode::CaretIndexAt(int x, int y)
{
    int ax = 0, ay = 0;
    GetAbsolutePosition(ax, ay);
    // With the node at 10 and width 8, x = 15 gives 1 and x = 14 gives 0.
    return x > ax + GetWidth() / 2 ? 1 : 0;
}

TKvEqRow* TKvEqNode::LastCaretTarget()
{
    return nullptr;
}

TKvEqRow* TKvEqNode::FirstCaretTarget()
{
    return nullptr;
}

TKvEqNode* TKvEqNode::InsertNodes(TKvEqOwnedNodes nodes, int offset)
{
    TKvEqNode* first = nodes.empty() ? nullptr : nodes.front().get();
    // Empty nodes, or a node with no parent, give nullptr and insert nothing. Offset 0 inserts
    // before this node and any other offset inserts after it.
    if (!first || !m_parent)
        return nullptr;
    if (offset == 0)
        m_parent->InsertNodesBefore(std::move(nodes), this);
    else
        m_parent->InsertNodesAfter(std::move(nodes), this);
    return first;
}

QString TKvEqNode::GetDebugName()
{
    return QString::fromLatin1(ClassName());
}

void TKvEqNode::DeleteRange(TKvEqCaretEvent&) {}

int TKvEqNode::GetCaretLength()
{
    return 1;
}

bool TKvEqNode::IsEmpty()
{
    return false;
}

bool TKvEqNode::IsNumber()
{
    return false;
}

void TKvEqNode::GetEnterPosition(TKvEqRow*& row, int& index)
{
    if (auto* r = dynamic_cast<TKvEqRow*>(m_parent)) {
        row = r;
        // The caret goes just past this node in its row. A parent that is not a row leaves row and
        // index unchanged.
        index = eqint::add(r->CaretStop(r->IndexOf(this)), GetCaretLength());
    }
}

QRect TKvEqNode::GetRangeRect(int, int)
{
    int x = 0, y = 0;
    GetAbsolutePosition(x, y);
    return QRect(x, y, GetWidth(), GetHeight());
}

void TKvEqNode::MakeOwnFont()
{
    if (m_ownFont)
        return;
    // A copy keeps the pixels per inch with the point size, so the size in points stays.
    if (m_parent)
        m_ownFont = m_parent->GetFont();
    else
        m_ownFont = DefaultEqFont();
}

void TKvEqNode::ShrinkFont()
{
    Invalidate();
    MakeOwnFont();
    // Invalidate has to run before MakeOwnFont, because it drops the own font of a node that has a
    // parent. A 20-point font becomes 13, and 10 points gives 7, raised to 8.
    m_ownFont->setSize(std::max(eqint::roundEven(m_ownFont->size() * 0.66), 8));
}

void TKvEqNode::GrowFont(int points)
{
    Invalidate();
    MakeOwnFont();
    m_ownFont->setSize(std::max(eqint::add(m_ownFont->size(), points), 1));
}

void TKvEqNode::SplitAt(int) {}

bool TKvEqNode::IsMatched()
{
    return true;
}

bool TKvEqNode::IsComplete()
{
    return true;
}

bool TKvEqNode::IsInteger()
{
    return false;
}

int TKvEqNode::GetLeft()
{
    TKvEqNode* n = this;
    // This finds the highest ancestor in the unbroken chain of parents that are not laid out.
    // Laying it out places this node relative to its parent.
    while (n->m_parent && !n->m_parent->m_laidOut)
        n = n->m_parent;
    if (n != this)
        n->EnsureLayout();
    return m_left;
}

int TKvEqNode::GetTop()
{
    TKvEqNode* n = this;
    while (n->m_parent && !n->m_parent->m_laidOut)
        n = n->m_parent;
    if (n != this)
        n->EnsureLayout();
    return m_top;
}

void TKvEqNode::GetAbsolutePosition(int& x, int& y)
{
    // The offsets are added to what x and y already hold, the root's own position included.
    for (TKvEqNode* n = this; n; n = n->m_parent) {
        x = eqint::add(x, n->GetLeft());
        y = eqint::add(y, n->GetTop());
    }
}

TKvEqDocument* TKvEqNode::GetDocument()
{
    if (m_document)
        return m_document;
    // The nearest ancestor that knows its document answers for the nodes below it (a moved
    // structure forgets its documents all the way down): a node added under a deep structure
    // looks only as far up as its parent.
    for (TKvEqNode* n = this; n; n = n->m_parent) {
        if (n->m_isDocument) {
            m_document = static_cast<TKvEqDocument*>(n);
            return m_document;
        }
        if (n->m_document) {
            m_document = n->m_document;
            return m_document;
        }
    }
    // A detached tree gives nullptr and caches nothing, so a later call looks again.
    return nullptr;
}

TKvEqRow* TKvEqNode::GetRow()
{
    // The search starts at the parent, so a row never finds itself.
    for (TKvEqNode* n = m_parent; n; n = n->m_parent)
        if (auto* r = dynamic_cast<TKvEqRow*>(n))
            return r;
    return nullptr;
}

const Font& TKvEqNode::GetFont()
{
    if (m_ownFont)
        return *m_ownFont;
    if (m_parent)
        return m_parent->GetFont();
    return DefaultEqFont();
}

void TKvEqNode::SetFont(const Font& font)
{
    m_ownFont = font;
    Invalidate();
}

TextMetrics TKvEqNode::FontTextMetrics(const Font* font)
{
    // With no font given, the node's own or inherited font is used.
    return EqTextMetrics(font ? *font : GetFont());
}

QSize TKvEqNode::TextExtent(const QString& text, const Font* font)
{
    return FontEngine::current().textExtent(font ? *font : GetFont(), text);
}

} // namespace rir
