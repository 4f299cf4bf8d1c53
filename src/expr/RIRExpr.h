// The abstract expression node. A parsed expression is a tree of nodes: every node owns its
// children; clones, canonical forms and reductions are new trees owned by the caller.
#pragma once

#include "expr/Value.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rir {

class ExprProblem;
class TTDXExpr;
using ExprPtr = std::unique_ptr<TTDXExpr>;

// How many times the nodes of a tree changed since programs were compiled from them. The
// nodes a compilation reads share one count, their tree's; a change to any of them ticks it,
// and the programs made from them are remade, while a change to another tree touches none.
// A count may follow others (the unknowns a program reads through their hooks, the switch
// of compiled programs): it ticks whenever one of them does, so that a program learns all
// it depends on from this one count.
class ExprChangeCount {
public:
    ExprChangeCount() = default;
    ExprChangeCount(const ExprChangeCount&) = delete;
    ExprChangeCount& operator=(const ExprChangeCount&) = delete;

    std::uint64_t value() const { return m_value; }
    // Where the value lives: a program's cache reads it there, one comparison per evaluation.
    const std::uint64_t* valueAddress() const { return &m_value; }
    void tick()
    {
        ++m_value;
        if (m_hasFollowers.load(std::memory_order_relaxed)) [[unlikely]]
            tickFollowers();
    }
    // `follower` ticks at every tick of `source` from now on (once, however often asked).
    static void follow(const std::shared_ptr<ExprChangeCount>& follower, const std::shared_ptr<ExprChangeCount>& source);

private:
    void tickFollowers();

    std::uint64_t m_value = 0;
    std::atomic<bool> m_hasFollowers{false};
    // The counts that follow this one (those freed are dropped as the list grows), and the
    // ones this one follows. Guarded by one lock of all counts.
    std::vector<std::weak_ptr<ExprChangeCount>> m_followers;
    std::size_t m_followersPruneAt = 16;
    std::vector<std::weak_ptr<ExprChangeCount>> m_following;
};
using ExprChanges = std::shared_ptr<ExprChangeCount>;

// The kind of a node, for the places where one node's behaviour depends on the class of
// another (markup rules, canonical forms, sameness).
enum class ExprKind {
    Literal,
    List,
    MixedNum,
    OrderedPair,
    Binary,
    Relational,
    Unary,
    Function,
    Variable,
    SymbolicVar,
    StringLiteral,
    SimEq,
    Object,
    Model,
    Math,
    Reduce,
    Other,
};

class TTDXExpr {
public:
    TTDXExpr() = default;
    TTDXExpr(const TTDXExpr&) = delete;
    TTDXExpr& operator=(const TTDXExpr&) = delete;
    virtual ~TTDXExpr() = default;

    virtual ExprKind kind() const = 0;
    virtual QString ClassName() const = 0;

    virtual Value Evaluate() const = 0;
    virtual QString GetDebugText() const { return ClassName(); }
    virtual int GetChildCount() const { return 0; }
    // Lends child `index`.
    virtual TTDXExpr* GetChild(int index) const;
    // Takes `node`; the replaced child is freed.
    virtual void SetChild(int index, ExprPtr node);
    // 0 compare by value, 1 as text, 2 through an answer evaluator.
    virtual int GetCompareMode() const { return 0; }
    // The node as shown text: its markup in value form.
    virtual Value GetTextValue() const { return Value::fromText(GetMarkup(false)); }
    virtual bool IsNumber() const { return false; }
    virtual bool IsNumeric() const { return false; }
    virtual bool IsSimplified() const { return false; }
    virtual bool IsWholeFraction() const { return false; }
    virtual bool IsReducedFraction() const { return false; }
    virtual bool IsProductForm() const { return false; }
    virtual bool IsWholeNumber() const { return false; }
    virtual bool HasDigitGrouping() const { return true; }
    virtual bool IsSame(const TTDXExpr& other) const = 0;
    virtual bool IsSimilar(const TTDXExpr& other, bool numeric) const { return IsSame(other); }
    virtual bool IsAtomic() const { return false; }
    virtual bool IsMixedNumber() const { return false; }
    virtual bool IsEquation() const { return false; }
    virtual const TTDXExpr* FindDivision() const { return nullptr; }
    virtual const TTDXExpr* FindOrderedPair() const { return nullptr; }
    virtual ExprPtr Clone() const = 0;
    virtual ExprPtr CanonicalForm() const { return Clone(); }
    virtual ExprPtr Reduce(ExprProblem* problem, const QString& format) const { return Clone(); }
    // Linear markup; with `sourceForm` references stay references, else values are written.
    virtual QString GetMarkup(bool sourceForm) const = 0;

    // A node that stands for a reduced copy of its argument (REDUCE) answers with that copy;
    // operator nodes write it in its place. Every other node answers with none.
    virtual ExprPtr ReducedTree() const { return nullptr; }

    static QString Parenthesize(const QString& text) { return u'(' + text + u')'; }

    bool isKind(ExprKind k) const { return kind() == k; }

    // ---- compiled programs (expr/ExprFastPath.h) ----
    // The count of changes the node shares with the programs compiled from it, or none.
    const ExprChanges& ChangeCount() const { return m_changes; }
    // The node counts its changes in `changes` from now on; the count it had before ticks,
    // so the programs that read it under that count are remade.
    void ShareChangeCount(const ExprChanges& changes) const;
    // Tells the programs compiled from this node that it changed (its value, its children).
    void NoteChanged()
    {
        if (m_changes)
            m_changes->tick();
    }

private:
    mutable ExprChanges m_changes;
};

[[noreturn]] void raiseExprIndexOutOfBounds();

// Children of the nodes with two operands (operators and relations): index 0 is the left one,
// 1 the right one, any other index raises.
TTDXExpr* twoOperandChild(const ExprPtr& left, const ExprPtr& right, int index);
void setTwoOperandChild(TTDXExpr& owner, ExprPtr& left, ExprPtr& right, int index, ExprPtr node);
// "name[left,right]", the debug text of such a node.
QString twoOperandDebugText(const QString& name, const TTDXExpr& left, const TTDXExpr& right);

// Hooks of the parser and of the nodes it makes.
// The value of a symbolic unknown (node, name).
using TTDXSymbolicValueEvent = std::function<Value(TTDXExpr* node, const QString& name)>;
// Where the value of a symbolic unknown lives as a plain double (name): compiled programs
// read it there instead of asking the value hook on every use. The double must hold what
// the value hook gives, for as long as the tree lives; none: the value hook is asked.
struct TTDXSymbolicSlot {
    TTDXSymbolicSlot(const double* value = nullptr, ExprChanges changes = {})
        : value(value), changes(std::move(changes))
    {
    }
    const double* value;
    // The count of changes of the unknowns the hooks know (one added, all taken away): a
    // change remakes the programs that asked, whether they were given a double or none.
    ExprChanges changes;
};
using TTDXSymbolicSlotEvent = std::function<TTDXSymbolicSlot(const QString& name)>;
// Told of every symbolic unknown made while parsing (node, name); may raise to reject it.
using TTDXSymbolicVariableEvent = std::function<void(TTDXExpr* node, const QString& name)>;
// Evaluates an object call (node, object name, result, arguments, part name).
using TTDXObjectCallEvent
    = std::function<void(TTDXExpr* node, const QString& name, Value& result, const Value& args, const QString& part)>;
// Told of an object call at parse time (node, object name, argument count, part name).
using TTDXObjectParsedEvent
    = std::function<void(TTDXExpr* node, const QString& name, int argCount, const QString& part)>;

} // namespace rir
