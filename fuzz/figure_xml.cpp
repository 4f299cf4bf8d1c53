// Reads arbitrary bytes as a stand-alone figure, draws what was read with and without
// antialiasing at a bounded size, writes it and reads the writing back: nothing may crash,
// and a figure that read must read again from its own writing.
#include "figures/RIRFigure.h"
#include "platform/Exception.h"
#include "platform/ui/ScriptedUiService.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"

#include "FuzzApplication.h"
#include <QBuffer>
#include <cstdint>
#include <cstdlib>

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
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    in.open(QIODevice::ReadOnly);
    try {
        figure.ReadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    figure.Width = std::clamp(figure.Width, 0, 300);
    figure.Height = std::clamp(figure.Height, 0, 300);
    for (bool aa : {false, true}) {
        figure.AntialiasShapes = figure.AntialiasText = aa;
        try {
            figure.Render();
        } catch (const Exception&) {
            // an element that cannot draw stops the drawing with an error
        }
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    figure.WriteToStream(out);
    out.seek(0);
    TTDXFigure again(nullptr);
    try {
        again.ReadFromStream(out);
    } catch (const Exception&) {
        std::abort();
    }
    if (again.ChildCount() != figure.ChildCount())
        std::abort();
    return 0;
}
