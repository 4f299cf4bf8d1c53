// The process's peak resident size, for the counters of benchmarks that bound memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace benchmemory {

// The peak resident size (VmHWM) starts again from the current size.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A size the process's status gives (`field` "VmHWM:", "VmRSS:"), in megabytes.
inline double statusMegabytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// The resident size now.
inline double residentMegabytes() { return statusMegabytes("VmRSS:"); }

} // namespace benchmemory
