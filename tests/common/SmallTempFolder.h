// The process's temporary folder (TMPDIR) made small for a test, then full or read-only: a
// tmpfs of its own where the test may mount one (as root), else the figure of the folder that
// files::testing sets for the temporary files of the process (the same words, the same bounds).
#pragma once

#include "platform/LocalFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rirtest {

class SmallTempFolder {
public:
    explicit SmallTempFolder(qint64 bytes)
        : m_hadTmp(qEnvironmentVariableIsSet("TMPDIR")), m_oldTmp(qgetenv("TMPDIR"))
    {
        m_path = mountPoint(QStringLiteral("tmp"), bytes, 0);
        if (m_path.isEmpty()) {
            m_path = m_root.filePath(QStringLiteral("tmp"));
            rir::files::testing::setTemporaryFolder(bytes, false);
        }
        qputenv("TMPDIR", QFile::encodeName(m_path));
    }
    ~SmallTempFolder()
    {
        if (m_hadTmp)
            qputenv("TMPDIR", m_oldTmp);
        else
            qunsetenv("TMPDIR");
        rir::files::testing::setTemporaryFolder(-1, false);
        for (const QString& mounted : m_mounted)
            ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    }
    SmallTempFolder(const SmallTempFolder&) = delete;
    SmallTempFolder& operator=(const SmallTempFolder&) = delete;

    // The folder, as the player names it.
    QString path() const { return m_path; }
    bool mounted() const { return !m_mounted.isEmpty(); }

    // The bytes of the files of the folder that the process holds open and no name reaches
    // (removed once made).
    qint64 unnamedFileBytes() const
    {
        const QDir handles(QStringLiteral("/proc/self/fd"));
        const QByteArray folder = QFile::encodeName(m_path) + '/';
        qint64 bytes = 0;
        for (const QString& handle : handles.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            const ssize_t n =
                ::readlink(QFile::encodeName(handles.filePath(handle)).constData(), target, sizeof target - 1);
            const QByteArray link(target, n > 0 ? n : 0);
            struct stat st {};
            if (link.startsWith(folder) && link.endsWith(" (deleted)") && ::fstat(handle.toInt(), &st) == 0)
                bytes += st.st_size;
        }
        return bytes;
    }

    // Takes what is left of the folder.
    void fill()
    {
        if (!mounted()) {
            rir::files::testing::setTemporaryFolder(0, false);
            return;
        }
        const int fd = ::open(QFile::encodeName(m_path + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray chunk(64 * 1024, 'x');
        for (qsizetype size = chunk.size(); size > 0; size /= 2)
            while (::write(fd, chunk.constData(), size_t(size)) == size) {
            }
        ::close(fd);
    }
    // Makes the process's temporary folder one where nothing can be written.
    void makeReadOnly()
    {
        const QString readOnly = mounted() ? mountPoint(QStringLiteral("ro"), 1024 * 1024, MS_RDONLY) : QString();
        if (readOnly.isEmpty()) {
            m_path = m_root.filePath(QStringLiteral("tmp"));
            rir::files::testing::setTemporaryFolder(-1, true);
        } else {
            m_path = readOnly;
        }
        qputenv("TMPDIR", QFile::encodeName(m_path));
    }

private:
    // A tmpfs of `bytes` mounted at the folder `name` of the root; empty when none can be.
    QString mountPoint(const QString& name, qint64 bytes, unsigned long flags)
    {
        const QString path = m_root.filePath(name);
        if (!QDir(m_root.path()).mkpath(name))
            return QString();
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV | flags,
                    options.constData())
            != 0)
            return QString();
        m_mounted << path;
        return path;
    }

    QTemporaryDir m_root;
    QString m_path;
    QStringList m_mounted;
    bool m_hadTmp;
    QByteArray m_oldTmp;
};

} // namespace rirtest
