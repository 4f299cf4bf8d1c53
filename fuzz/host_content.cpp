// Fuzz target of the player form's content road: the first line of the input is the tail of
// an event URL ("evt://" + line) that the host answers with the rest of the input, which the
// panel then opens as a problem (or shows its error page for). The line is also used as the
// server parameters of the item and results URLs. Only the system's own exceptions may come
// out, and nothing may crash.
#include <cstddef>
#include <cstdint>

#include "host/PlayerActiveForm.h"
#include "platform/Exception.h"
#include "platform/ui/ScriptedUiService.h"
#include "utils/KvStrUtils.h"

#include "FuzzApplication.h"

using namespace rir;

namespace {

void setup()
{
    ensureFuzzApplicationWithScriptedBoxes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setup();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = bytes.indexOf('\n');
    const QString line = QString::fromUtf8(nl < 0 ? bytes : bytes.left(nl));
    const QByteArray content = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
    try {
        TPlayerActiveForm form(nullptr, [] { return new TTDXProblemPanelBase(); });
        form.EventMode = true;
        form.Panel()->OnProcessEventCallback = [&](TTDXProblemPanelBase*, const QString&, const QString&,
                                                   QString& result, bool& isFile) {
            result = QString::fromUtf8(content);
            isFile = false;
        };
        form.ServerParams = line;
        (void)SetUrlParam(form.AddServerParams(QStringLiteral("x.asp?a=1")), u"item", u"2");
        QString event, params;
        (void)form.ParseEventUrl(line, event, params);
        form.LoadProblem(QStringLiteral("evt://") + line);
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    return 0;
}
