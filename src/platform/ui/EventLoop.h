// The event loop the programs that hold the control run.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace rir::ui {

// Chooses Qt's own event loop over GLib's; call it before the application object is made.
// With GLib's loop every queued event wakes the loop with a system call of its own, and each
// widget made queues one and each widget shown another: a step that shows hundreds of
// controls spends more time waking the loop than making them. Qt's loop wakes once per round.
// Nothing here needs GLib's loop; a program run with QT_NO_GLIB set (even to nothing) keeps
// the choice it made.
inline void preferQtEventLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

} // namespace rir::ui
