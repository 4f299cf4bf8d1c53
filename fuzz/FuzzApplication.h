// The application object a fuzz target that makes widgets needs: made once, on the offscreen
// platform, when the program has none (libFuzzer programs; the replay program makes its own).
#pragma once

#include "host/BuiltinObjectKinds.h"

#include <QApplication>

inline void ensureFuzzApplication()
{
    // Every target that makes widgets may make problems: their object kinds first.
    rir::RegisterBuiltinObjectKinds();
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

#include "platform/ui/ScriptedUiService.h"

// The application as above, with message boxes and dialogs answered by a script (nothing waits
// for a person); made once, returned for targets that look at what was shown.
inline rir::ui::ScriptedUiService& ensureFuzzApplicationWithScriptedBoxes()
{
    static rir::ui::ScriptedUiService& boxes = [] () -> rir::ui::ScriptedUiService& {
        ensureFuzzApplication();
        static rir::ui::ScriptedUiService service;
        rir::ui::UiService::setCurrent(&service);
        return service;
    }();
    return boxes;
}

#include "problem/RIRProblem.h"

// The scripted application for targets that make problems: problems look for no DTD folder.
inline rir::ui::ScriptedUiService& ensureFuzzProblemApplication()
{
    static rir::ui::ScriptedUiService& boxes = [] () -> rir::ui::ScriptedUiService& {
        rir::TTDXProblem::SetDTDFolder(QString());
        return ensureFuzzApplicationWithScriptedBoxes();
    }();
    return boxes;
}
