// The player program run as a user runs it (offscreen), and the text of a PDF file it printed.
#pragma once

#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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
