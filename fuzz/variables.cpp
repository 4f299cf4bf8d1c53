// Loads arbitrary bytes as a problem document with its variables and arrays, draws every
// value (the value pass), expands references to each object and its properties, and writes
// the document back: nothing may crash or hang, whatever the constraints say.
#include <cstdint>

#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ui::ScriptedUiService boxes;
    static const bool installed = [] {
        ui::UiService::setCurrent(&boxes);
        TTDXProblem::SetDTDFolder(QString());
        return true;
    }();
    (void)installed;
    boxes.clearRecords();

    TTDXProblem p;
    // Expression-server requests stay inside the process.
    struct NoServer : ExprMathServer {
        QString Evaluate(const QString& text, bool) override { return text; }
        bool LastError() const override { return false; }
    };
    p.MathServerFactory = [] { return std::make_unique<NoServer>(); };
    try {
        p.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    if (size > 0)
        p.UsingInitialValues = TTDXUsingInitialValues(data[size - 1] % 4);
    TTDXObjectManager* manager = p.ObjectManager();
    // Values that take longer than this to draw end in the budget's error.
    manager->ValuePassBudgetMs = 250;
    manager->EvaluateAll();
    for (int i = 0; i < manager->ObjectCount(); ++i) {
        const QString name = manager->GetObject(i)->Name();
        for (const QString& ref : {u'~' + name, u'~' + name + QStringLiteral(".eq"), u'~' + name + QStringLiteral(".length"),
                                   u'~' + name + QStringLiteral(".2")}) {
            for (int options : {0, 2, 4, 8, 16 | 2}) {
                try {
                    (void)p.ExpandReferences(ref, options);
                } catch (const Exception&) {
                    // Fuzzed input refused with the system's own error: an expected outcome.
                }
            }
            try {
                (void)p.GetObjectValue(ref.mid(1), false);
            } catch (const Exception&) {
                // Fuzzed input refused with the system's own error: an expected outcome.
            }
        }
    }
    xml::XmlDocument out(QStringLiteral("rir"));
    p.WriteXML(*out.documentElement());
    (void)out.toBytes();
    return 0;
}
