// Fuzz target of showing a problem: arbitrary bytes loaded as a problem document and, when
// they load, displayed offscreen (values, frames, steps, controls, symbols), run to the end,
// detoured, laid out at other sizes, its popup steps opened, printed and written back as
// rich text; and run once more without a panel (the steps load into the problem's own
// views). Only the system's own exceptions may come out, and nothing may crash.
#include <cstddef>
#include <cstdint>

#include "platform/Exception.h"
#include "platform/richview/CustomRichView.h"
#include "platform/ui/ScriptedUiService.h"
#include "problem/RIRLayoutManager.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRPopupStep.h"
#include "problem/RIRProblem.h"
#include "problem/RIRWindowManager.h"
#include "problem/TDXFramePanel.h"

#include "FuzzApplication.h"
#include <QImage>
#include <QLineEdit>

using namespace rir;

namespace {

// An answer field whose control is a line edit.
class FuzzField : public TTDXNamedObject {
public:
    explicit FuzzField(TTDXObjectHolder* owner) : TTDXNamedObject(owner) { ElementName = QStringLiteral("field"); }
    QWidget* CreateControl(TCustomRichView*, const QStringList& params, const QString& propName) override
    {
        if (propName == u"fail")
            throw Exception(QStringLiteral("no control"));
        auto* edit = new QLineEdit();
        edit->resize(40 + int(params.size() % 50), 18);
        return edit;
    }
    bool IsInputControl(TTDXControlInfo&) override { return true; }
};

ui::ScriptedUiService& boxes()
{
    static ui::ScriptedUiService service;
    return service;
}

void setUp()
{
    static const bool done = [] {
        ensureFuzzApplication();
        TTDXObjectKinds::instance().registerKind<FuzzField>(QStringLiteral("field"));
        ui::UiService::setCurrent(&boxes());
        TTDXProblem::SetDTDFolder(QString());
        return true;
    }();
    (void)done;
    boxes().clearRecords();
}

void show(TTDXProblem& p, QWidget& panel)
{
    p.Display(&panel);
    for (int i = 0; i < 12 && p.State() != psComplete; ++i)
        p.NextStep();
    if (p.ProblemType == rirGuidedSolution)
        for (int w = 0; w < p.WindowManager()->WindowCount(); ++w)
            for (int s = 0; s < p.WindowManager()->GetWindow(w)->StepCount() && s < 8; ++s)
                p.StartDetour(p.WindowManager()->GetWindow(w)->GetStep(s)->Name());
    panel.resize(panel.width() / 2 + 1, panel.height() + 37);
    p.UpdateLayout();
    TTDXLayoutManager* layout = p.LayoutManager();
    std::vector<TCustomRichView*> views;
    std::vector<std::unique_ptr<TCustomRichView>> owned;
    for (int f = 0; f < layout->FrameCount() && f < 4; ++f) {
        owned.push_back(std::make_unique<TCustomRichView>());
        owned.back()->setStyle(p.StyleSheet());
        owned.back()->resize(300, 200);
        views.push_back(owned.back().get());
        if (TTDXFramePanel* panelOfFrame = layout->GetFrame(f)->Panel())
            (void)p.RichViewToXML(panelOfFrame->View());
        (void)layout->GetPrintWidth(layout->GetFrame(f)->WindowName);
    }
    p.RenderAllSteps(views);
    // Popup steps open their popups (windows or rollovers) and close them again.
    int opened = 0;
    for (TTDXPopupStepPanel* popup : panel.findChildren<TTDXPopupStepPanel*>()) {
        if (++opened > 8)
            break;
        if (TTDXPopupStep* step = popup->Step())
            step->Click(popup);
        popup->ShowPopup();
        popup->HidePopups();
    }
    QImage picture(panel.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    panel.render(&picture);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    TTDXProblem p;
    try {
        p.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    QWidget panel;
    panel.resize(400, 300);
    panel.show();
    try {
        show(p, panel);
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    TTDXProblem headless;
    try {
        headless.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        headless.Display(nullptr);
        for (int i = 0; i < 12 && headless.State() != psComplete; ++i)
            headless.NextStep();
        headless.CheckAnswer();
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    return 0;
}
