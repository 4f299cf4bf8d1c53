// Helpers shared by the test programs.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace rirtest {

// Joins the RIR_TEST_DATA_DIR literal, a slash and the name; whether the file exists is not
// checked.
inline QString dataPath(const QString& name)
{
    return QStringLiteral(RIR_TEST_DATA_DIR "/") + name;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
inline QByteArray readData(const QString& name)
{
    QFile f(dataPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The log lines written while it lives.
struct LogCapture {
    // This is static because the installed handler must be a plain function pointer. Its lambda
    // therefore captures nothing and reaches the live list through this.
    static inline QStringList* lines = nullptr;
    QStringList captured;
    QtMessageHandler before;
    LogCapture()
    {
        lines = &captured;
        before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (lines)
                lines->append(text);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(before);
        lines = nullptr;
    }
};

} // namespace rirtest
