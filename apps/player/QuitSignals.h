// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) end the player the way
// "quit" does, so that the control closes and removes its temporary files. The handler only
// writes a byte to a pipe; the event loop reads it and calls back. A second such signal ends
// the process at once (a player whose event loop no longer runs can still be ended).
#pragma once

#include <functional>

class QObject;

namespace rir::player {

// Installs the handlers; onSignal runs in the event loop, with the parent's lifetime.
// Returns false when the pipe could not be made (the signals then keep their default action).
bool installQuitSignals(QObject* parent, std::function<void()> onSignal);

} // namespace rir::player
