// Loads arbitrary bytes as a problem document, then runs what follows a load (the step
// order, the script, renames, writing back): nothing may crash, and a failed load must
// leave an empty problem that loads the next document.
#include <cstdint>

#include "FuzzApplication.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRController.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"

using namespace rir;

namespace {

// A stand-in object kind so that the factory's paths run.
class FuzzObject : public TTDXNamedObject {
public:
    explicit FuzzObject(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("var"); }
    void Evaluate() override
    {
        if (Points > 5)
            throw TTDXConstraintException(QStringLiteral("too many points"));
    }
};

// Showing a step makes widgets; message boxes (a display action naming no step) answer at once.
ui::ScriptedUiService& boxes() { return ensureFuzzApplicationWithScriptedBoxes(); }

void setUp()
{
    boxes().clearRecords();
    static const bool done = [] {
        TTDXObjectKinds::instance().registerKind<FuzzObject>(QStringLiteral("var"));
        TTDXProblem::SetDTDFolder(QString());
        return true;
    }();
    (void)done;
}

void exercise(TTDXProblem& p)
{
    p.ReorderSteps();
    p.Controller()->Reset();
    for (int i = 0; i < 1000 && !p.Controller()->Advance(); ++i) {
    }
    p.ObjectManager()->EvaluateAll();
    if (p.WindowManager()->WindowCount() > 0) {
        TTDXWindow* w = p.WindowManager()->GetWindow(0);
        if (w->StepCount() > 0) {
            try {
                w->GetStep(0)->SetName(QStringLiteral("renamedStep"));
            } catch (const Exception&) {
                // Fuzzed input refused with the system's own error: an expected outcome.
            }
            p.WindowManager()->DeleteStep(w->GetStep(w->StepCount() - 1));
        }
    }
    if (p.ObjectManager()->ObjectCount() > 0) {
        try {
            p.ObjectManager()->GetObject(0)->SetName(QStringLiteral("renamedObject"));
        } catch (const Exception&) {
            // Fuzzed input refused with the system's own error: an expected outcome.
        }
    }
    xml::XmlDocument out(QStringLiteral("rir"));
    p.WriteXML(*out.documentElement());
    (void)out.toBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    boxes().clearRecords();
    TTDXProblem p;
    p.ProblemType = (size > 0 && (data[0] & 1)) ? rirGuidedSolution : rirExercise;
    bool loaded = false;
    try {
        p.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        loaded = true;
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    if (loaded) {
        exercise(p);
    } else if (p.ElementNameCount() != 0 || p.ObjectManager()->ObjectCount() != 0
               || p.WindowManager()->WindowCount() != 0 || p.Controller()->ActionCount() != 0) {
        __builtin_trap(); // a failed load left part of its document behind
    }
    p.LoadFromBytes(QByteArrayLiteral("<rir><windows><window name=\"w\"><step name=\"s\"/></window></windows></rir>"));
    if (!p.FindStep(QStringLiteral("s")))
        __builtin_trap();
    return 0;
}
