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
    static std::once_flag once;
    std::call_once(once, [] {
        TTDXObjectKinds& kinds = TTDXObjectKinds::instance();
        kinds.registerKind<TTDXFigure>(QStringLiteral("figure"));
        kinds.registerKind<TTDXXYGraph>(QStringLiteral("xygraph"));
        RegisterXYGraphPlots();
        TfrmInteractions::Register();
        RegisterXYGraphComponents();
        RegisterXYGraphDrawObjects();
        RegisterDataGrapherWindow();
        kinds.registerKind<TTDXMathImage>(QStringLiteral("mathimage"));
        kinds.registerKind<TTDXInputField>(QStringLiteral("field"));
        kinds.registerKind<TTDXFillIn>(QStringLiteral("fillin"));
        kinds.registerKind<TTDXEssay>(QStringLiteral("essay"));
        kinds.registerKind<TTDXFormula>(QStringLiteral("formula"));
        kinds.registerKind<TTDXTimeline>(QStringLiteral("timeline"));
        kinds.registerKind<TTDXCollection>(QStringLiteral("collection"));
        kinds.registerKind<TTDXMultChoice>(QStringLiteral("multchoice"));
        kinds.registerKind<TTDXNumberLine>(QStringLiteral("numberline"));
        kinds.registerKind<TTDXNumberLineCursor>(QStringLiteral("nlcursor"));
        kinds.registerKind<TTDXXYCursor>(QStringLiteral("xycursor"));
        kinds.registerKind<TTDXSDGrapher>(QStringLiteral("sdgrapher"));
        RegisterSDGrapherAux();
        kinds.registerKind<TTDXPieChart>(QStringLiteral("piechart"));
        kinds.registerKind<TTDXBarChart>(QStringLiteral("barchart"));
        kinds.registerKind<TTDXAccountingTable>(QStringLiteral("acctable"));
    });
}

} // namespace rir
