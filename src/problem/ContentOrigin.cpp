#include "problem/ContentOrigin.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <algorithm>

namespace rir::contentorigin {

namespace {

struct Notes {
    QMutex lock;
    QHash<QString, Origin> byCopy;
    QStringList order;   // oldest first
    // The count past which the notes are pruned next: twice what the last pruning kept, so
    // that notes of copies still there (an assignment's items) are looked at again only once
    // as many more came, not at every fetch.
    qsizetype pruneAbove = 0;
};

Notes& notes()
{
    static Notes n;
    return n;
}

// Copies are made one per fetch: once there are many notes, those of copies that are gone
// are let go; past the most kept, the oldest.
constexpr int PruneAbove = 256;
constexpr int MaxNotes = 4096;

QString key(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

} // namespace

void Note(const QString& copy, const Origin& origin)
{
    Notes& n = notes();
    const QMutexLocker locked(&n.lock);
    const QString k = key(copy);
    if (!n.byCopy.contains(k))
        n.order << k;
    n.byCopy.insert(k, origin);
    if (n.order.size() > std::max<qsizetype>(PruneAbove, n.pruneAbove)) {
        n.order.removeIf([&n, &k](const QString& copy) {
            if (copy == k || QFileInfo::exists(copy))
                return false;
            n.byCopy.remove(copy);
            return true;
        });
        n.pruneAbove = 2 * n.order.size();
    }
    while (n.order.size() > MaxNotes)
        n.byCopy.remove(n.order.takeFirst());
}

Origin Of(const QString& file)
{
    const QString k = key(file);
    {
        Notes& n = notes();
        const QMutexLocker locked(&n.lock);
        if (const auto it = n.byCopy.constFind(k); it != n.byCopy.constEnd())
            return *it;
    }
    return Origin{QFileInfo(k).absolutePath(), QString()};
}

QString FromServer()
{
    return QStringLiteral("the problem came from a server, and pictures are read from files only beside a problem file");
}

QString FromPage()
{
    return QStringLiteral("the problem came from the page, and pictures are read from files only beside a problem file");
}

QString NotFromFile()
{
    return QStringLiteral("the problem was not read from a file, and pictures are read from files only beside a problem "
                          "file");
}

} // namespace rir::contentorigin
