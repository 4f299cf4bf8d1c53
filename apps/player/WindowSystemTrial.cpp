#include "WindowSystemTrial.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rir::player {

namespace {

// How the trial's line of the window systems Qt has begins.
constexpr char AvailableLine[] = "window systems: ";

void writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

// The trial's message handler: Qt's words about its window system go to the parent (through
// the standard error output the child shares with it); its last words before the abort are cut
// to the window systems it names, and the trial ends there, failed.
void trialMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        static const QLatin1StringView available("Available platform plugins are: ");
        if (const qsizetype at = message.indexOf(available); at >= 0) {
            QString names = message.mid(at + available.size()).trimmed();
            if (names.endsWith(u'.'))
                names.chop(1);
            writeAll(STDERR_FILENO, AvailableLine + names.toLocal8Bit() + '\n');
        }
        ::_exit(1);
    }
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    // Only what concerns the window system; "... even though it was found" repeats the line
    // before it in other words.
    if (!category.startsWith("qt.qpa") || message.contains(QLatin1String("even though it was found")))
        return;
    writeAll(STDERR_FILENO, message.toLocal8Bit() + '\n');
}

// The trial itself, in the child: Qt starts its window system as the run would, and the child
// ends at once, without running anything of the parent's at its exit.
[[noreturn]] void runTrial(int out, int argc, char** argv)
{
    // Every word of the window system goes to the parent: Qt's, and the display library's own
    // lines (an X server's reason to refuse the connection is printed by it).
    ::dup2(out, STDERR_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    // The trial is nobody's session: it does not make itself known to a session manager.
    ::unsetenv("SESSION_MANAGER");
    qInstallMessageHandler(trialMessage);
    int count = argc;
    QGuiApplication app(count, argv);
    ::_exit(0);
}

// The trial's words, each line once, and the window systems it named.
void readWords(const QByteArray& bytes, WindowSystemTrial& trial)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(bytes).split(u'\n')) {
        const QString l = line.simplified();
        if (l.startsWith(QLatin1String(AvailableLine)))
            trial.available = l.mid(qsizetype(sizeof AvailableLine) - 1);
        else if (!l.isEmpty() && !lines.contains(l))
            lines << l;
    }
    trial.said = lines.join(QStringLiteral("; "));
}

} // namespace

WindowSystemTrial tryWindowSystem(int argc, char** argv, int timeoutMs)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {true, QString(), QString()};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {true, QString(), QString()};
    }
    if (pid == 0) {
        ::close(fds[0]);
        runTrial(fds[1], argc, argv);
    }
    ::close(fds[1]);

    // What the trial says, until it ends (its end closes the pipe) or its time is over.
    QByteArray said;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            answered = true;
            break;
        }
        // A trial that says more than a few lines says nothing more worth passing on.
        if (said.size() < 16384)
            said.append(buffer, n);
    }
    ::close(fds[0]);
    if (!answered)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    WindowSystemTrial trial;
    readWords(said, trial);
    trial.opens = answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!answered) {
        const QString late = QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000);
        trial.said = trial.said.isEmpty() ? late : trial.said + QStringLiteral("; ") + late;
    } else if (WIFSIGNALED(status)) {
        const QString ended = QStringLiteral("its start ended with the signal %1 (%2)")
                                  .arg(WTERMSIG(status))
                                  .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
        trial.said = trial.said.isEmpty() ? ended : trial.said + QStringLiteral("; ") + ended;
    }
    return trial;
}

} // namespace rir::player
