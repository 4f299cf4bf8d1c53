/*
 * Holds the one installed grapher maker in a function-local static; MakeXYAuxGrapher calls it, or
 * returns null while none is installed.
 */
#include "graphobjects/XYAuxGrapher.h"

namespace rir {

namespace {
TXYAuxGrapherMaker& Maker()
{
    static TXYAuxGrapherMaker maker;
    return maker;
}
} // namespace

void SetXYAuxGrapherMaker(TXYAuxGrapherMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TXYAuxGrapher> MakeXYAuxGrapher(TTDXXYGraph& graph)
{
    if (!Maker())
        return nullptr;
    return Maker()(graph);
}

} // namespace rir
