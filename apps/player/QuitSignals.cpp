#include "QuitSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace rir::player {

namespace {

int g_writeEnd = -1;

void onQuitSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    (void)!::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

bool installQuitSignals(QObject* parent, std::function<void()> onSignal)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_writeEnd = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [readEnd = ends[0], onSignal = std::move(onSignal)] {
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A second signal before the first is handled takes the default action: a player that
    // no longer runs its event loop can still be ended.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace rir::player
