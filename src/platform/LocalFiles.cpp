#include "platform/LocalFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rir::files {

namespace {

QString missingReason(const QString& path)
{
    return QStringLiteral("The file \"%1\" does not exist or cannot be reached.").arg(path);
}

QString kindReason(const QString& path, const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return QString();
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
        : S_ISFIFO(st.st_mode)                 ? "a pipe"
        : S_ISSOCK(st.st_mode)                 ? "a socket"
        : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                               : "not a regular file";
    return QStringLiteral("\"%1\" is %2, not a file that can be read.").arg(path, QLatin1String(what));
}

// Hands `file` the descriptor `fd` opened for `path` (without waiting) when it is a regular
// file; otherwise closes it and answers why.
QString adoptRegular(int fd, const QString& path, QFile& file)
{
    struct stat st {};
    QString reason = ::fstat(fd, &st) != 0 ? missingReason(path) : kindReason(path, st);
    // A regular file reads the same with or without O_NONBLOCK; it is taken off all the same.
    const int flags = reason.isEmpty() ? ::fcntl(fd, F_GETFL) : -1;
    if (reason.isEmpty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        reason = missingReason(path);
    if (reason.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        reason = missingReason(path);
    if (!reason.isEmpty())
        ::close(fd);
    return reason;
}

} // namespace

QString notRegularReason(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return missingReason(path);
    return kindReason(path, st);
}

QString openRegularFile(const QString& path, QFile& file)
{
    if (file.isOpen())
        file.close();
    int fd;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return missingReason(path);
    return adoptRegular(fd, path, file);
}

QString readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    QFile file;
    if (QString reason = openRegularFile(path, file); !reason.isEmpty())
        return reason;
    return readOpenFile(file, path, maxBytes, bytes);
}

QString readOpenFile(QFile& file, const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    const auto tooLarge = [&] {
        bytes.clear();
        return QStringLiteral("\"%1\" is larger than %2 bytes.").arg(path).arg(maxBytes);
    };
    // The size on record is a hint only (a sparse file may hold it, a file of /proc says 0):
    // what is read decides.
    if (file.size() > maxBytes)
        return tooLarge();
    constexpr qint64 chunk = 64 * 1024;
    // Room for what the record says, and the read that finds the end: a large file is not
    // copied again as it grows.
    if (file.size() > 0)
        bytes.reserve(qsizetype(file.size() + chunk));
    for (;;) {
        const qint64 want = std::min<qint64>(chunk, maxBytes + 1 - bytes.size());
        const qsizetype before = bytes.size();
        bytes.resize(before + want);
        const qint64 n = file.read(bytes.data() + before, want);
        if (n < 0) {
            bytes.clear();
            return missingReason(path);
        }
        bytes.resize(before + n);
        if (bytes.size() > maxBytes)
            return tooLarge();
        if (n == 0)
            return QString();
    }
}

namespace {

bool isBareName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace

namespace {

std::function<void(testing::Step, const QString&)>& swapHook()
{
    static std::function<void(testing::Step, const QString&)> hook;
    return hook;
}

bool& withoutOpenat2()
{
    static bool without = false;
    return without;
}

// Why `name` is no bare file name of a folder (empty when it is one): the name as written, and
// every text a reader could decode it to, must be a bare name.
QString bareNameFault(const QString& name)
{
    QString decoded = name;
    for (int round = 0;; ++round) {
        if (!isBareName(decoded)) {
            if (decoded.isEmpty())
                return QStringLiteral("the name is empty");
            if (decoded.contains(QLatin1String("://")))
                return QStringLiteral("\"%1\" is an address, not a file of the folder").arg(name);
            if (std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
                return QStringLiteral("\"%1\" holds a control character").arg(name);
            return QStringLiteral("\"%1\" is a path that may leave the folder (only bare file names of the "
                                  "folder are read)").arg(name);
        }
        const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
        if (next == decoded)
            return QString();
        if (round == 16) // a name encoded this deep is no file name of ours
            return QStringLiteral("\"%1\" is encoded too many times").arg(name);
        decoded = next;
    }
}

int retried(const std::function<int()>& call)
{
    int fd;
    do
        fd = call();
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Where an open descriptor stands, as the system names it; empty when it cannot say.
QByteArray descriptorPath(int fd)
{
    QByteArray path(4096, '\0');
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path.data(), size_t(path.size()));
    if (n <= 0 || n >= path.size())
        return QByteArray();
    path.resize(n);
    return path;
}

// Whether the file open at `fd` stands directly in the folder open at `dirFd`.
bool standsIn(int fd, int dirFd)
{
    const QByteArray file = descriptorPath(fd), folder = descriptorPath(dirFd);
    if (file.isEmpty() || folder.isEmpty() || !file.startsWith('/') || !folder.startsWith('/'))
        return false;
    const qsizetype slash = file.lastIndexOf('/');
    return slash >= 0 && file.left(std::max<qsizetype>(slash, 1)) == folder && slash + 1 < file.size();
}

// Opens `name` (a bare name) beneath the folder open at `dirFd` with the kernel's own check that
// no step of resolving it leaves the folder; -1 with errno ENOSYS where the system cannot.
int openBeneath(int dirFd, const char* name, int flags)
{
#ifdef SYS_openat2
    if (!withoutOpenat2()) {
        open_how how {};
        how.flags = quint64(flags);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        return retried([&] { return int(::syscall(SYS_openat2, dirFd, name, &how, sizeof how)); });
    }
#endif
    errno = ENOSYS;
    return -1;
}

} // namespace

QString openFileInFolder(const QDir& folder, const QString& name, QFile& file)
{
    if (file.isOpen())
        file.close();
    if (const QString fault = bareNameFault(name); !fault.isEmpty())
        return fault;
    const QString path = folder.absoluteFilePath(name);
    if (swapHook())
        swapHook()(testing::Step::BeforeOpen, path);
    const QByteArray folderName = QFile::encodeName(folder.absolutePath());
    const int dirFd = retried([&] { return ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dirFd < 0)
        return missingReason(path);
    const QByteArray encoded = QFile::encodeName(name);
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A name that is no link is a file of the folder; the file a link leads to is opened only
    // when it is in the folder too, as the kernel resolves it, else as the open descriptor
    // stands.
    int fd = retried([&] { return ::openat(dirFd, encoded.constData(), flags | O_NOFOLLOW); });
    QString reason;
    if (fd < 0 && errno == ELOOP) {
        fd = openBeneath(dirFd, encoded.constData(), flags);
        if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EXDEV || errno == EAGAIN)) {
            fd = retried([&] { return ::openat(dirFd, encoded.constData(), flags); });
            if (fd >= 0 && !standsIn(fd, dirFd)) {
                ::close(fd);
                fd = -1;
                reason = QStringLiteral("\"%1\" is a link that leads out of the folder").arg(name);
            }
        }
    }
    ::close(dirFd);
    if (fd < 0)
        return reason.isEmpty() ? missingReason(path) : reason;
    if (reason = adoptRegular(fd, path, file); !reason.isEmpty())
        return reason;
    if (swapHook())
        swapHook()(testing::Step::BeforeRead, path);
    return QString();
}

QString readFileInFolder(const QDir& folder, const QString& name, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    QFile file;
    if (const QString reason = openFileInFolder(folder, name, file); !reason.isEmpty())
        return reason;
    return readOpenFile(file, folder.absoluteFilePath(name), maxBytes, bytes);
}

QString bareFileUrlInFolder(const QDir& folder, const QString& name, QString* why)
{
    QFile file;
    if (const QString reason = openFileInFolder(folder, name, file); !reason.isEmpty()) {
        if (why)
            *why = reason;
        return QString();
    }
    return QUrl::fromLocalFile(folder.absoluteFilePath(name)).toString(QUrl::FullyEncoded);
}

namespace testing {

void setSwapHook(std::function<void(Step, const QString& path)> hook)
{
    swapHook() = std::move(hook);
}

void setWithoutOpenat2(bool without)
{
    withoutOpenat2() = without;
}

} // namespace testing

WholeFileWriter::WholeFileWriter(const QString& target) : m_file(target) {}

WholeFileWriter::~WholeFileWriter()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

QString WholeFileWriter::Open()
{
    // A folder where no file can be made beside the target: the target is written in place.
    m_file.setDirectWriteFallback(true);
    if (!m_file.open(QIODevice::WriteOnly))
        return m_file.errorString();
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return QString();
}

QString writeFailure(const QFileDevice& file, int code)
{
    // A write the system cut short leaves the file without a reason of its own; the system's
    // error of the write that stopped it is the reason (the disk is full, the file too large).
    const QString why = file.errorString();
    return !why.isEmpty() && why != u"Unknown error" ? why
        : code != 0                                   ? QString::fromLocal8Bit(std::strerror(code))
                                                      : QStringLiteral("a write to the file failed");
}

void WholeFileWriter::fail(int code)
{
    if (m_failure.isEmpty())
        m_failure = writeFailure(m_file, code);
    setErrorString(m_failure);
}

qint64 WholeFileWriter::writeData(const char* data, qint64 length)
{
    if (!m_failure.isEmpty() || !m_file.isOpen())
        return -1;
    // A write the system cut short (the disk filled, or the file reached its size limit) is
    // asked for again with what is left: that write fails and says why.
    qint64 done = 0;
    while (done < length) {
        errno = 0;
        const qint64 n = m_file.write(data + done, length - done);
        const int code = errno;
        if (n <= 0 || m_file.error() != QFileDevice::NoError) {
            fail(code);
            return -1;
        }
        done += n;
    }
    return done;
}

QString WholeFileWriter::Commit()
{
    if (!m_file.isOpen())
        return m_failure.isEmpty() ? QStringLiteral("the file is not open") : m_failure;
    errno = 0;
    if (m_failure.isEmpty() && (!m_file.flush() || m_file.error() != QFileDevice::NoError))
        fail(errno);
    if (!m_failure.isEmpty()) {
        m_file.cancelWriting();
        close();
        return m_failure;
    }
    // Committing closes the file, which writes what its buffer still holds, and checks that.
    errno = 0;
    if (!m_file.commit()) {
        fail(errno);
        close();
        return m_failure;
    }
    close();
    return QString();
}

} // namespace rir::files
