// The helper grapher of an XY graph's labels and shapes. A label's coordinates and a shape's
// points and condition may call properties of the graph's labelled plots ("@f.YAt(2)") and,
// for a shape, of its own computed points by number ("@1.x", "@2"). The student-drawing
// grapher answers those calls; it plugs in through SetXYAuxGrapherMaker when its kind is
// registered, so the graph parts do not depend on it. With no maker registered, labels and
// shapes evaluate plain expressions only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "expr/RIRExpr.h"

namespace rir {

class TTDXXYGraph;

class TXYAuxGrapher {
public:
    virtual ~TXYAuxGrapher() = default;

    // Rebuilds the polylines of the graph's labelled plots, so that calls can use them.
    virtual void BuildGraphPolylines() = 0;

    // The handlers to put on an expression (TTDXExpression::SetOnObjectCall and
    // SetOnObjectParsed) for as long as it is evaluated with this grapher.
    virtual TTDXObjectCallEvent ObjectCallHandler() = 0;
    virtual TTDXObjectParsedEvent ObjectParsedHandler() = 0;

    // Asked first for calls whose object name reads as a whole number (node, number, result,
    // arguments, property); answers whether it gave the result.
    using TIndexedObjectResolver = std::function<bool(
        TTDXExpr* node, int index, Value& result, const Value& args, const QString& property)>;
    virtual void SetOnResolveIndexedObject(TIndexedObjectResolver resolver) = 0;
};

using TXYAuxGrapherMaker = std::function<std::unique_ptr<TXYAuxGrapher>(TTDXXYGraph& graph)>;

// Installed once by the student-drawing grapher's kind registration.
void SetXYAuxGrapherMaker(TXYAuxGrapherMaker maker);
// A new helper grapher working on the graph (and its problem); none when no maker is installed.
std::unique_ptr<TXYAuxGrapher> MakeXYAuxGrapher(TTDXXYGraph& graph);

} // namespace rir
