// The event loop the programs that hold the control run.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>
#include <QVariant>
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

// The name of the application property by which a host may say at which event-loop level its
// own main loop runs (an int; 0: it runs none, every loop is above it). Without it the control
// takes the lowest level, at least 1, at which the host has called it from a running event loop
// (ControlCode.h). A loop above the host's (a dialog's, a menu's, a box's, whoever opened it)
// runs with someone's work still on the stack below it.
inline constexpr char HostLoopLevelProperty[] = "hostMainLoopLevel";

// Records, before the host's main loop starts, that it runs one level above the current one
// (the property above: the host says so rather than leave it to the control).
inline void recordHostMainLoop(QCoreApplication& app)
{
    app.setProperty(HostLoopLevelProperty, QVariant(QThread::currentThread()->loopLevel() + 1));
}

} // namespace rir::ui
