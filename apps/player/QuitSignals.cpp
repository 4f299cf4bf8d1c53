#include "QuitSignals.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace rir::player {

namespace {

int g_writeEnd = -1;
sem_t g_signalled;
std::atomic<int> g_signal{0};     // the first quit signal, 0 before one came
std::atomic<bool> g_taken{false}; // the event loop has taken it
char g_tempFolder[4096];

// Removes what the folder open at `fd` holds, down to `depth` more levels.
void removeInside(int fd, int depth) noexcept
{
    char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        bool removed = false;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            const char* record = buffer + at;
            unsigned short length;
            std::memcpy(&length, record + 16, sizeof length);
            const char* name = record + 19;
            at += length;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (::unlinkat(fd, name, 0) == 0) {
                removed = true;
                continue;
            }
            if (depth > 0) {
                const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    removeInside(sub, depth - 1);
                    ::close(sub);
                }
                removed |= ::unlinkat(fd, name, AT_REMOVEDIR) == 0;
            }
        }
        // Entries went while the folder was read: read it again from its start.
        if (!removed)
            return;
        ::lseek(fd, 0, SEEK_SET);
    }
}

void writeError(const char* text) noexcept
{
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

[[noreturn]] void endNow(int signal) noexcept
{
    if (g_tempFolder[0])
        removeFolderNow(g_tempFolder);
    ::_exit(128 + signal);
}

void onQuitSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, signal)) {
        // A second signal: the player ends now, without what is left of its closing.
        writeError("quarvel-host: a second signal ends the player at once\n");
        endNow(signal);
    }
    const char byte = char(signal);
    (void)!::write(g_writeEnd, &byte, 1);
    ::sem_post(&g_signalled);
    errno = saved;
}

// Waits for the first signal, then gives the event loop its grace to take it.
void watch() noexcept
{
    while (::sem_wait(&g_signalled) != 0) {
    }
    for (int waited = 0; waited < QuitSignalGraceMs; waited += 20) {
        if (g_taken.load())
            return;
        const timespec step{0, 20 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
    }
    if (g_taken.load())
        return;
    writeError("quarvel-host: the player was busy and did not take the signal within 2 s; it ends at once, "
               "without posting what it posts at closing\n");
    endNow(g_signal.load());
}

} // namespace

void removeFolderNow(const char* path) noexcept
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    removeInside(fd, 4);
    ::close(fd);
    ::rmdir(path);
}

bool installQuitSignals(QObject* parent, std::function<void()> onSignal, const QString& tempFolder)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    if (::sem_init(&g_signalled, 0, 0) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    const QByteArray folder = QFile::encodeName(tempFolder);
    if (folder.size() < qsizetype(sizeof g_tempFolder))
        std::memcpy(g_tempFolder, folder.constData(), size_t(folder.size()) + 1);
    g_writeEnd = ends[1];
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [readEnd = ends[0], onSignal = std::move(onSignal)] {
        g_taken = true;
        char bytes[16];
        while (::read(readEnd, bytes, sizeof bytes) > 0) {
        }
        onSignal();
    });
    std::thread(watch).detach();
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // The three signals are blocked while one is handled: a second one is handled after.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace rir::player
