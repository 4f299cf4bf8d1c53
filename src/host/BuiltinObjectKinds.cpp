/*
 * Registers the answer objects, figures and graph objects with the shared TTDXObjectKinds
 * registry, then runs the registration routines for the parts that graph objects and the grapher
 * create by name. Each row pairs an element name with a run-time name prefix and a class. All of
 * it sits inside one std::call_once block, so the whole table is entered once per process however
 * many times or from however many threads the function is called.
 */
#include "host/BuiltinObjectKinds.h"

#include "figures/RIRFigure.h"
#include "figures/RIRMathImage.h"
#include "graphobjects/FormDataGrapher.h"
#include "graphobjects/FormInteractions.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRBarChart.h"
#include "graphobjects/RIRNumberLine.h"
#include "graphobjects/RIRPieChart.h"
#include "graphobjects/RIRXYComponents.h"
#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/RIRXYPlots.h"
#include "graphobjects/SDGrapher.h"
#include "graphobjects/TDXXYCursor.h"
#include "graphobjects/XYDrawObjects.h"
#include "objects/RIRAccountingTable.h"
#include "objects/RIRCollection.h"
#include "objects/RIREssay.h"
#include "objects/RIRFillIn.h"
#include "objects/RIRFormula.h"
#include "objects/RIRInputField.h"
#include "objects/RIRMultChoice.h"
#include "objects/RIRTimeline.h"
#include "problem/RIRObjectManager.h"

#include <mutex>

namespace rir {

void RegisterBuiltinObjectKinds()
{
    // Function-local static flag: it is shared by every call and initialised before the first one.
    static std::once_flag once;
    // Concurrent callers wait until the first run finishes. If the lambda throws, the flag stays
    // unset and the next call runs the whole block again, including the rows already registered.
    std::call_once(once, [] {
        // One row per kind: the element name in the objects section, the prefix of the names
        // made at run time (none: the kind has no run-time constructor), the class.
        TTDXObjectKinds& kinds = TTDXObjectKinds::instance();
        kinds.registerKind<TTDXInputField>(QStringLiteral("field"), QStringLiteral("S"));
        kinds.registerKind<TTDXMultChoice>(QStringLiteral("multchoice"), QStringLiteral("M"));
        kinds.registerKind<TTDXFormula>(QStringLiteral("formula"), QStringLiteral("F"));
        kinds.registerKind<TTDXMathImage>(QStringLiteral("mathimage"), QStringLiteral("M"));
        // This separate registration for math values is done in the same once-only block, right
        // after its kind, so it also runs exactly once.
        TTDXMathImage::RegisterMathValueDisplay();
        kinds.registerKind<TTDXFigure>(QStringLiteral("figure"), QStringLiteral("FIG"));
        kinds.registerKind<TTDXFillIn>(QStringLiteral("fillin"), QStringLiteral("FL"));
        kinds.registerKind<TTDXAccountingTable>(QStringLiteral("acctable"), QStringLiteral("AT"));
        kinds.registerKind<TTDXCollection>(QStringLiteral("collection"), QStringLiteral("COL"));
        kinds.registerKind<TTDXSDGrapher>(QStringLiteral("sdgrapher"), QStringLiteral("SDG"));
        kinds.registerKind<TTDXXYGraph>(QStringLiteral("xygraph"), QStringLiteral("X"));
        kinds.registerKind<TTDXNumberLine>(QStringLiteral("numberline"), QStringLiteral("X"));
        // An empty QString rather than a string literal marks this kind as having no run-time
        // prefix.
        kinds.registerKind<TTDXTimeline>(QStringLiteral("timeline"), QString());
        kinds.registerKind<TTDXBarChart>(QStringLiteral("barchart"), QStringLiteral("B"));
        kinds.registerKind<TTDXPieChart>(QStringLiteral("piechart"), QStringLiteral("P"));
        kinds.registerKind<TTDXXYCursor>(QStringLiteral("xycursor"), QStringLiteral("XC"));
        kinds.registerKind<TTDXNumberLineCursor>(QStringLiteral("nlcursor"), QStringLiteral("NC"));
        kinds.registerKind<TTDXEssay>(QStringLiteral("essay"), QStringLiteral("ES"));
        // The parts the graph objects and the grapher make by name of their own.
        RegisterXYGraphPlots();
        // This registration call sits between the plot and component routines; all six run only
        // after every kind row above.
        TfrmInteractions::Register();
        RegisterXYGraphComponents();
        RegisterXYGraphDrawObjects();
        RegisterDataGrapherWindow();
        RegisterSDGrapherAux();
    });
}

} // namespace rir
