// Fuzz target of the readers of page parameters: the input is read as an HTML page whose
// <object> params, and as lines of Name=Value arguments, become property bags that a control
// loads (its content road held back by EventMode, so nothing is fetched); every value is also
// converted to each automation type, and every line is read as a console line. Nothing may
// crash and no exception may come out.
#include <cstddef>
#include <cstdint>

#include "host/QuarvelXControl.h"
#include "platform/com/CallLine.h"
#include "platform/com/PropertyBag.h"

#include "FuzzApplication.h"

using namespace rir;
using namespace rir::com;

namespace {

void loadInto(IPersistPropertyBag* persist, ParamList params)
{
    // The bag's later values win: the control never starts fetching.
    params.append({QStringLiteral("EventMode"), QStringLiteral("true")});
    params.append({QStringLiteral("Visible"), QStringLiteral("false")});
    PropertyBag* bag = PropertyBag::create(params);
    persist->Load(bag, nullptr);
    bag->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzApplicationWithScriptedBoxes();
    if (!startLibrary())
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParamList fromPage = parseObjectParams(text);
    const QStringList lines = text.split(u'\n');
    const ParamList fromArgs = parseNameValueArgs(lines);
    for (const QString& line : lines) {
        QString why;
        (void)parseCallLine(line, &why);
    }
    for (const auto& [name, value] : fromPage + fromArgs) {
        VARIANT v = variantOf(value);
        for (VARTYPE vt : {VT_I2, VT_I4, VT_R8, VT_BOOL, VT_BSTR}) {
            VARIANT out;
            VariantInit(&out);
            VariantChangeType(&out, &v, 0, vt);
            VariantClear(&out);
        }
        VariantClear(&v);
    }
    QuarvelXControl* control = QuarvelXControl::create();
    ComPtr<IPersistPropertyBag> persist;
    static_cast<IQuarvel*>(control)->QueryInterface(IID_IPersistPropertyBag, persist.putVoid());
    loadInto(persist.get(), fromPage);
    loadInto(persist.get(), fromArgs);
    persist.reset();
    static_cast<IQuarvel*>(control)->Release();
    return 0;
}
