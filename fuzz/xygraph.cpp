// Reads arbitrary bytes as a stand-alone XY graph, configures a graph control from it at a
// bounded size, normal and enlarged, paints it (and again through an account of pictures,
// where controls configured the same share the picture painted without one), writes the graph
// and reads the writing back: nothing may crash, and a graph that read must read again to the
// same writing.
#include "graph/TDXXYGraphControl.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYComponents.h"
#include "graphobjects/RIRXYPlots.h"
#include "graphobjects/XYDrawObjects.h"
#include "platform/Exception.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/ui/ScriptedUiService.h"

#include "FuzzApplication.h"
#include <QBuffer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace rir;

namespace {

void setUp()
{
    ensureFuzzApplicationWithScriptedBoxes();
    static bool registered = false;
    if (!registered) {
        RegisterXYGraphPlots();
        RegisterXYGraphComponents();
        RegisterXYGraphDrawObjects();
        registered = true;
    }
}

QByteArray written(TTDXXYGraph& graph)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    graph.WriteToStream(out);
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    TTDXXYGraph graph(nullptr);
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    in.open(QIODevice::ReadOnly);
    try {
        graph.ReadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    // Writing drops the plot links that lead nowhere (and may leave an empty "plotlinks"), so
    // the graph's second writing is the one a copy must reproduce.
    written(graph);
    const QByteArray first = written(graph);
    graph.Width = std::clamp(graph.Width, 0, 300);
    graph.Height = std::clamp(graph.Height, 0, 300);
    for (bool enlarged : {false, true}) {
        TTDXXYGraphControl control;
        control.Enlarged = enlarged;
        graph.ConfigureGraphControl(control, !enlarged);
        const QImage own = control.Picture();
        // Made through an account, the picture of a control configured the same is that very
        // picture, and a third such control shares it.
        PictureBudget account(100'000'000);
        std::vector<std::unique_ptr<TTDXXYGraphControl>> counted;
        for (int i = 0; i < 2; ++i) {
            auto& c = counted.emplace_back(std::make_unique<TTDXXYGraphControl>());
            c->Enlarged = enlarged;
            graph.ConfigureGraphControl(*c, !enlarged);
            c->PictureAccount = [&account] { return &account; };
        }
        if (counted[0]->Picture() != own || counted[1]->Picture().cacheKey() != counted[0]->Picture().cacheKey())
            std::abort();
    }
    QBuffer again;
    again.setData(first);
    again.open(QIODevice::ReadOnly);
    TTDXXYGraph copy(nullptr);
    try {
        copy.ReadFromStream(again);
    } catch (const Exception&) {
        std::abort();
    }
    if (written(copy) != first)
        std::abort();
    return 0;
}
