// A virtual X display (Xvfb) a test starts and ends itself, for runs in real windows, and the
// programs the test starts on it.
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <memory>

namespace rirtest {

// A program this test starts and ends itself.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Started()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
};

// A display number no server uses, from 150 on (the window tools take theirs from 90).
inline int freeDisplay()
{
    for (int n = 150; n < 250; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

// Xvfb on a free display, up once started() answers true; ends with the object.
struct VirtualDisplay {
    Started server;
    QString display; // ":150"

    // False (and why) when Xvfb is missing or did not come up. `screen` is the screen's size
    // ("1280x1024"); `more` are further arguments of Xvfb ("-auth", FILE).
    bool start(QString* why, const QString& screen = QStringLiteral("1280x1024"), const QStringList& more = {})
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("needs Xvfb (scripts/install-deps.sh installs it)");
            return false;
        }
        const int n = freeDisplay();
        if (n < 0) {
            *why = QStringLiteral("no free display number");
            return false;
        }
        display = QStringLiteral(":%1").arg(n);
        server.process->start(xvfb, QStringList{display, QStringLiteral("-screen"), QStringLiteral("0"),
                                                screen + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")} + more);
        if (!server.process->waitForStarted(10000)
            || !QTest::qWaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000)) {
            *why = QStringLiteral("the virtual display did not come up");
            return false;
        }
        return true;
    }
    // The environment of a program shown on this display (Qt's X11 platform).
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
};

} // namespace rirtest
