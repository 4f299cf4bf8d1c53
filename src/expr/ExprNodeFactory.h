// How the parser makes the nodes that connect an expression to the world outside its
// text: symbolic unknowns, problem variables, string literals, object and model calls,
// server computations, SYMEQ and REDUCE. The parser asks its factory for each; the standard
// factory makes the nodes that need nothing but the text, and a problem-aware factory can
// replace any of them.
#pragma once

#include "expr/RIRExpr.h"

#include <vector>

namespace rir {

class ExprNodeFactory {
public:
    // What the parser hands on to every node it makes.
    struct Context {
        ExprProblem* problem = nullptr;
        bool rawValues = false;
        TTDXSymbolicValueEvent onSymbolicValue;
        TTDXSymbolicSlotEvent onSymbolicSlot;
        TTDXObjectCallEvent onObjectCall;
        TTDXObjectParsedEvent onObjectParsed;
    };

    virtual ~ExprNodeFactory() = default;

    // A symbolic unknown ("x", "&alpha;", or "~x" parsed with variables as symbols).
    virtual ExprPtr SymbolicVariable(const Context& ctx, const QString& name);
    // A problem variable or object: the reference text without its "~".
    virtual ExprPtr VariableReference(const Context& ctx, const QString& reference);
    // A string literal (quotes already removed).
    virtual ExprPtr StringLiteral(const Context& ctx, const QString& text);
    // "@name.part(args)": the whole token text with its "@", and the arguments in order.
    virtual ExprPtr ObjectCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args);
    // "$Name(args)": the whole token text with its "$", and the arguments in order.
    virtual ExprPtr ModelCall(const Context& ctx, const QString& tokenText, std::vector<ExprPtr> args);
    // MATH (evaluate false) or MEVAL (evaluate true) of an argument.
    virtual ExprPtr MathCall(const Context& ctx, bool evaluate, ExprPtr argument);
    virtual ExprPtr SymEqCall(const Context& ctx, const QString& response, const QString& correct, const QString& rule);
    virtual ExprPtr ReduceCall(const Context& ctx, const QString& format, ExprPtr argument);

    // The factory parsers use unless they are given another.
    static ExprNodeFactory& standard();
};

} // namespace rir
