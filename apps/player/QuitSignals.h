// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) end the player the way
// "quit" does, so that the control closes, posts what it posts at closing and removes its
// temporary files. The handler only writes a byte to a pipe; the event loop reads it and
// calls back. When the event loop does not take the request within 2 s (long work that does
// not return to it), or when a second such signal comes, the player ends at once, after
// removing its folder of temporary files.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace rir::player {

// How long the event loop has to take a quit signal before the player ends at once.
constexpr int QuitSignalGraceMs = 2000;

// Installs the handlers; onSignal runs in the event loop, with the parent's lifetime.
// `tempFolder` (may be empty) is removed, with what it holds, when the player ends at once.
// Returns false when the pipe could not be made (the signals then keep their default action).
bool installQuitSignals(QObject* parent, std::function<void()> onSignal, const QString& tempFolder = QString());

// Removes the folder and what it holds, a few levels down, by system calls only (safe in a
// signal handler and in any thread).
void removeFolderNow(const char* path) noexcept;

} // namespace rir::player
