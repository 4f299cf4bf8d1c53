// Reads arbitrary text as the figure text form and draws what was read: nothing may crash,
// and errors come as exceptions.
#include "figures/RIRFigure.h"
#include "platform/Exception.h"
#include "platform/ui/ScriptedUiService.h"

#include "FuzzApplication.h"
#include <cstdint>

using namespace rir;

namespace {

void setUp()
{
    ensureFuzzApplicationWithScriptedBoxes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    TTDXFigure figure(nullptr);
    figure.Width = 120;
    figure.Height = size > 0 ? 50 + data[0] % 100 : 100;
    try {
        figure.ReadText(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        // the elements read before the error stay and draw
    }
    for (bool aa : {false, true}) {
        figure.AntialiasShapes = figure.AntialiasText = aa;
        try {
            figure.Render();
        } catch (const Exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
    }
    return 0;
}
