// Helpers shared by the test programs.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

namespace rirtest {

inline QString dataPath(const QString& name)
{
    return QStringLiteral(RIR_TEST_DATA_DIR "/") + name;
}

inline QByteArray readData(const QString& name)
{
    QFile f(dataPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace rirtest
