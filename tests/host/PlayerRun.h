// The player program run as a user runs it (offscreen), and the text of a PDF file it printed.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rirtest {

struct PlayerRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// The environment the player runs offscreen in, with the variables of `environment` set
// ("NAME=value"; an empty value removes the variable).
inline QProcessEnvironment playerEnvironment(const QStringList& environment = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& entry : environment) {
        const qsizetype eq = entry.indexOf(u'=');
        if (entry.mid(eq + 1).isEmpty())
            env.remove(entry.left(eq));
        else
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

// Runs the player with the arguments, in `workingDir` when one is given; `childSetup` runs in
// the player's process before it starts (limits, signals); `input` is what its standard input
// (a pipe) gives before it ends; `environment` sets variables of its environment
// (playerEnvironment).
inline PlayerRun runPlayer(const QStringList& args, const QString& workingDir = QString(),
                           const std::function<void()>& childSetup = {}, const QByteArray& input = QByteArray(),
                           const QStringList& environment = {})
{
    QProcess p;
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.setProcessEnvironment(playerEnvironment(environment));
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(RIR_PLAYER_PATH), args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    PlayerRun r;
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.errors = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The player run as runPlayer runs it (its standard input at its end at once, `environment`
// as for playerEnvironment), with what the
// kernel counted for that process alone as it was reaped: its peak resident size and its
// processor time. Figures of the process as a whole, whatever of it the control's own
// accounts see (allocator, Qt, fonts, pictures).
struct MeasuredRun : PlayerRun {
    double peakMB = -1;       // peak resident size, MiB
    double cpuSeconds = -1;   // user and system time
};

inline MeasuredRun runPlayerMeasured(const QStringList& args, const QString& workingDir = QString(),
                                     const QStringList& environment = {}, int timeoutMs = 600000)
{
    MeasuredRun run;
    QTemporaryDir out;
    const QByteArray outPath = QFile::encodeName(out.filePath(QStringLiteral("out")));
    const QByteArray errPath = QFile::encodeName(out.filePath(QStringLiteral("err")));
    const QByteArray dirPath = QFile::encodeName(workingDir);
    // Everything the child needs is made before it is forked: after the fork it only opens,
    // moves its descriptors and runs the player.
    std::vector<QByteArray> argBytes{QByteArray(RIR_PLAYER_PATH)};
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QProcessEnvironment env = playerEnvironment(environment);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps what is freed aside for a while (to catch a use after it),
    // which the kernel counts as the process's: a measured run frees at once, as it would
    // without the sanitizer.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("quarantine_size_mb=0"));
#endif
    std::vector<QByteArray> envBytes;
    for (const QString& e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!dirPath.isEmpty() && chdir(dirPath.constData()) != 0)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        run.errors = QStringLiteral("could not start the player");
        return run;
    }
    rusage usage{};
    int status = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pid_t reaped = wait4(pid, &status, WNOHANG, &usage);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR) {
            run.errors = QStringLiteral("lost the player");
            return run;
        }
        if (clock.elapsed() > timeoutMs) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.errors = QStringLiteral("timed out");
            return run;
        }
        QThread::msleep(20);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    QFile o(out.filePath(QStringLiteral("out"))), e(out.filePath(QStringLiteral("err")));
    if (o.open(QIODevice::ReadOnly))
        run.lines = QString::fromUtf8(o.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (e.open(QIODevice::ReadOnly))
        run.errors = QString::fromUtf8(e.readAll());
    return run;
}

// The text of a PDF file (poppler's pdftotext).
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A picture a PDF file stores: its pixels across and down, and how many of them an inch of
// the page holds across where it is first drawn.
struct StoredPicture {
    int width = 0;
    int height = 0;
    int ppi = 0;
};

// The pictures a PDF file stores, each once however many pages show it (poppler's pdfimages);
// none when it cannot be read.
inline std::vector<StoredPicture> storedPictureList(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    p.waitForFinished(60000);
    std::vector<StoredPicture> pictures;
    QSet<QString> objects;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n').mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        if (f.size() < 13 || objects.contains(f[10]))
            continue;
        objects.insert(f[10]);
        pictures.push_back({f[3].toInt(), f[4].toInt(), f[12].toInt()});
    }
    return pictures;
}

// The same pictures as "width x height".
inline QStringList storedPictures(const QString& pdf)
{
    QStringList pictures;
    for (const StoredPicture& picture : storedPictureList(pdf))
        pictures << QStringLiteral("%1 x %2").arg(picture.width).arg(picture.height);
    return pictures;
}

inline qint64 pixelsOf(const QString& picture)
{
    const QStringList sides = picture.split(QStringLiteral(" x "));
    return sides.value(0).toLongLong() * sides.value(1).toLongLong();
}

} // namespace rirtest
