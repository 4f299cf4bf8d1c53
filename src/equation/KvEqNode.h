// The base of every node of an equation tree, with the small records that travel through
// the tree: metrics, caret and character events, node arrays and the default equation font.
// Geometry is in pixels of the screen font metrics; a node's box has its origin at its top
// left corner, Left and Top place it in its parent's box, and its baseline lies Ascent pixels
// below its top. Metrics and layout are computed lazily and cached until the next change.
#pragma once

#include "platform/fonts/Font.h"
#include "platform/fonts/FontEngine.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rir {

class Canvas;
class TKvEqNode;
class TKvEqList;
class TKvEqRow;
class TKvEqDocument;
class TKvEqText;
class TKvEqParen;
class TKvEqSuperScript;
class TKvEqSubScript;

// 32-bit arithmetic of layout sums: overflow raises EIntOverflow, nothing is clipped.
namespace eqint {
int add(int a, int b);
int sub(int a, int b);
int mul(int a, int b);
// Round to the nearest integer, halves to even.
int roundEven(double x);
} // namespace eqint

// p percent of v: round(p * v / 100), the product checked, halves to even.
int PercentOf(int p, int v);

class TKvEqMetrics {
public:
    TKvEqMetrics() = default;
    TKvEqMetrics(int ascent, int descent, int width, int emWidth)
        : Descent(descent), Ascent(ascent), Width(width), EmWidth(emWidth) {}

    int Height() const { return eqint::add(Ascent, Descent); }
    int PercentOfEm(int p) const { return PercentOf(p, EmWidth); }

    int Descent = 0;
    int Ascent = 0;
    int Width = 0;
    // The base length of percentages: the em for rows, text runs and symbols, the line height
    // for the structures that say so.
    int EmWidth = 0;
};

enum TKvEqCaretKind : std::uint8_t {
    ckNone = 0,
    ckLeft = 1,
    ckRight = 2,
    ckUp = 3,
    ckDown = 4,
    ckHome = 5,
    ckEnd = 6,
    ckNextSlot = 7,
    ckPrevSlot = 8,
};

// One caret request of the editor; nodes answer by writing a new row, caret, anchor and
// select flag into it.
struct TKvEqCaretEvent {
    TKvEqCaretEvent(TKvEqCaretKind kind, int caret, int anchor, TKvEqRow* row)
        : Kind(kind), Row(row), Caret(caret), Anchor(anchor) {}
    TKvEqCaretKind Kind = ckNone;
    TKvEqRow* Row = nullptr;
    int Caret = 0;
    int Anchor = 0;
    bool Select = false;
};

// One typed character; the row's typing writes where the caret stands afterwards (Row none
// when the character was not accepted).
struct TKvEqCharEvent {
    TKvEqCharEvent(QChar ch, int caret, TKvEqRow* row) : Char(ch), Row(row), Caret(caret) {}
    QChar Char;
    TKvEqRow* Row = nullptr;
    int Caret = 0;
};

// A snapshot array of nodes; it owns nothing.
using TKvEqNodeList = std::vector<TKvEqNode*>;
// Nodes handed over to a new owner.
using TKvEqNodePtr = std::unique_ptr<TKvEqNode>;
using TKvEqRowPtr = std::unique_ptr<TKvEqRow>;
using TKvEqOwnedNodes = std::vector<TKvEqNodePtr>;

// The process-wide default equation font: "Times New Roman", 20 points.
Font& DefaultEqFont();

// Font measuring on the screen's terms (the current font engine, 96 dpi).
TextMetrics EqTextMetrics(const Font& font);

class TKvEqNode {
public:
    TKvEqNode();
    // Only the owner destroys a node: its parent list, or whoever took it out of one.
    virtual ~TKvEqNode();
    TKvEqNode(const TKvEqNode&) = delete;
    TKvEqNode& operator=(const TKvEqNode&) = delete;

    // ---- virtual operations ----
    virtual TKvEqMetrics CalcMetrics() = 0;
    virtual void Layout() = 0;
    virtual void Paint(Canvas& canvas) = 0;
    // Canvas origin at the node's top left corner.
    virtual void Draw(Canvas& canvas);
    virtual void Invalidate();
    virtual void InvalidateUp();
    virtual void EnsureLayout();
    virtual void SetPosition(int x, int y);
    // Node-local point.
    virtual bool ContainsPoint(int x, int y);
    // Point in the parent's coordinates.
    virtual TKvEqNode* HitTest(int x, int y);
    virtual QRect GetCaretRect(int index);
    // Absolute point.
    virtual int CaretIndexAt(int x, int y);
    virtual TKvEqRow* LastCaretTarget();
    virtual TKvEqRow* FirstCaretTarget();
    // Inserts the nodes into the parent before (offset 0) or after the node; returns the first.
    virtual TKvEqNode* InsertNodes(TKvEqOwnedNodes nodes, int offset);
    virtual QString GetDebugName();
    virtual void DeleteRange(TKvEqCaretEvent& event);
    virtual int GetCaretLength();
    virtual bool IsEmpty();
    virtual bool IsNumber();
    // Leaves row and index unchanged when the parent is not a row.
    virtual void GetEnterPosition(TKvEqRow*& row, int& index);
    virtual QRect GetRangeRect(int from, int to);
    virtual void MakeOwnFont();
    virtual void ShrinkFont();
    virtual void GrowFont(int points);
    virtual void SplitAt(int offset);
    // A new parentless copy.
    virtual TKvEqNodePtr Clone() = 0;
    virtual void WriteMarkup(QStringList& lines, int level) = 0;
    virtual QString WriteText() = 0;
    virtual bool IsMatched();
    virtual bool IsComplete();
    virtual bool IsInteger();

    // The class name, for debug names.
    virtual const char* ClassName() const = 0;
    // The node as a list of children, or none (cheaper than a cast across the class tree,
    // which every insertion does for every node of what it inserts).
    virtual TKvEqList* AsList() { return nullptr; }
    // The same for the kinds a row's measuring asks about for each of its children.
    virtual TKvEqRow* AsRow() { return nullptr; }
    virtual TKvEqText* AsText() { return nullptr; }
    virtual TKvEqParen* AsParen() { return nullptr; }
    virtual TKvEqSuperScript* AsSuperScript() { return nullptr; }
    virtual TKvEqSubScript* AsSubScript() { return nullptr; }

    // ---- measuring ----
    // The cached metrics, computed when missing; null while the node is being measured.
    const TKvEqMetrics* GetMetrics();
    int GetWidth();
    int GetHeight();
    int NodeAscent();
    int GetDescent();
    int GetEmWidth();
    int PercentOfEm(int p);

    // Position fields as the parent's layout set them, and the same after making sure the
    // positions are valid.
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int GetLeft();
    int GetTop();
    // Adds the positions of the node and all its ancestors to a node-local point.
    void GetAbsolutePosition(int& x, int& y);
    bool IsLaidOut() const { return m_laidOut; }
    bool HasMetrics() const { return m_metrics.has_value(); }
    // A number that changes whenever the node is measured again or told that it draws
    // differently, and is never given to another node: whoever keeps a picture of the node
    // draws it again when the number changed.
    quint64 PaintStamp() const { return m_paintStamp; }
    // The node draws differently although its size stays.
    void MarkRepaint();

    // ---- tree ----
    TKvEqList* Parent() const { return m_parent; }
    TKvEqDocument* GetDocument();
    TKvEqRow* GetRow();

    // ---- fonts ----
    const Font* OwnFont() const { return m_ownFont ? &*m_ownFont : nullptr; }
    Font* OwnFontRef() { return m_ownFont ? &*m_ownFont : nullptr; }
    // The node's own font, else the parent's effective font, else the default equation font.
    const Font& GetFont();
    // Copies the font into the node's own font and invalidates.
    virtual void SetFont(const Font& font);
    TextMetrics FontTextMetrics(const Font* font = nullptr);
    QSize TextExtent(const QString& text, const Font* font = nullptr);

    // True for the embedded-control node, which the document keeps in its control register.
    bool IsControlNode() const { return m_isControlNode; }

protected:
    void DropOwnFont() { m_ownFont.reset(); }
    bool m_isControlNode = false;
    bool m_isDocument = false;

private:
    friend class TKvEqList;
    friend class TKvEqDocument;

    TKvEqList* m_parent = nullptr;
    std::optional<TKvEqMetrics> m_metrics;
    bool m_inMeasure = false;
    int m_left = 0;
    int m_top = 0;
    std::optional<Font> m_ownFont;
    TKvEqDocument* m_document = nullptr;
    bool m_laidOut = false;
    quint64 m_paintStamp = 0;
    // Set by a list once it and all its descendants are laid out.
    bool m_subtreeLaidOut = false;
};

} // namespace rir
