#include "platform/LocalFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rir::files {

namespace {

// Opens for reading without waiting: a pipe without a writer or a device answers at once.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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
        fd = ::open(QFile::encodeName(path).constData(), ReadFlags);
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

// The folder open at `dirFd`, `name` in it resolved with the kernel's own check that no step of
// resolving it leaves the folder (no absolute link, no ".." above it, no link of the system's
// own such as /proc/self/fd/0): a descriptor of its place only (O_PATH, nothing is opened for
// reading), or -1 with errno (EXDEV for a link out).
int resolveBeneath(int dirFd, const char* name)
{
#ifdef SYS_openat2
    open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0;; ++tries) {
        const int fd = retried([&] { return int(::syscall(SYS_openat2, dirFd, name, &how, sizeof how)); });
        // The kernel could not be sure a ".." stayed in the folder while things moved: asked
        // again a few times.
        if (fd >= 0 || errno != EAGAIN || tries == 3)
            return fd;
    }
#else
    (void)dirFd;
    (void)name;
    errno = ENOSYS;
    return -1;
#endif
}

// Whether openat2's answer may say that the call with that check is missing: the kernel does
// not know it (ENOSYS), a filter of system calls does not allow it (EPERM), or it does not take
// the size or flags asked (E2BIG, EINVAL). Any other answer is the name's own.
bool missingAnswer(int answer)
{
    return answer == ENOSYS || answer == EPERM || answer == E2BIG || answer == EINVAL;
}

// Whether the system has no openat2 with that check: asked of the folder itself ("."), whose
// answer no name given by content can change.
bool openat2Missing(int dirFd)
{
    const int fd = resolveBeneath(dirFd, ".");
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return missingAnswer(errno);
}

// The ways the folder open at `dirFd` is written (as the system names the open folder, as it
// was given and with its links resolved), each ending in a slash: a link to one of them and a
// bare name stands for that name of the folder.
QList<QByteArray> folderSpellings(int dirFd, const QDir& folder)
{
    QList<QByteArray> spellings;
    QByteArray opened(4096, '\0');
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirFd);
    if (const ssize_t n = ::readlink(link.constData(), opened.data(), size_t(opened.size())); n > 0 && n < opened.size())
        spellings << opened.left(n);
    spellings << QFile::encodeName(folder.absolutePath()) << QFile::encodeName(folder.canonicalPath());
    QList<QByteArray> out;
    for (QByteArray& s : spellings) {
        if (!s.startsWith('/'))
            continue;
        if (!s.endsWith('/'))
            s += '/';
        if (!out.contains(s))
            out << s;
    }
    return out;
}

// `name` followed link by link, each link read from the link itself, opened without following
// it: a link to a bare name of the folder, or to the folder's own path and a bare name, stands
// for that name; any other link is not followed (-1, with `reason`). -1 with errno for a name
// that does not resolve. Nothing but the folder's own names is ever opened on the way.
int resolveByLinks(int dirFd, const QString& name, const QList<QByteArray>& folder, QString& reason)
{
    QByteArray at = QFile::encodeName(name);
    for (int links = 0;; ++links) {
        const int fd = retried([&] { return ::openat(dirFd, at.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
        if (fd < 0)
            return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return -1;
        }
        if (!S_ISLNK(st.st_mode))
            return fd;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlinkat(fd, "", target.data(), size_t(target.size()));
        ::close(fd);
        if (n <= 0 || n >= target.size() || links == 40) {
            errno = ELOOP;
            return -1;
        }
        target.resize(n);
        for (const QByteArray& spelling : folder)
            if (target.size() > spelling.size() && target.startsWith(spelling)) {
                target = target.mid(spelling.size());
                break;
            }
        if (target.contains('/') || target == "." || target == "..") {
            const bool out = target.startsWith('/') || target == ".." || target.startsWith("../")
                || target.contains("/../") || target.endsWith("/..");
            reason = out ? QStringLiteral("\"%1\" is a link that leads out of the folder").arg(name)
                         : QStringLiteral("\"%1\" is a link into a folder of the folder, which is not followed here")
                               .arg(name);
            return -1;
        }
        at = target;
    }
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
    // The name is resolved to its place first, without opening anything for reading (a pipe
    // outside would release the writer waiting on it, a device would be opened): where the
    // kernel checks every step of it, any answer but a file of the folder refuses the name, but
    // for a link it finds leading out, which may be written as the folder's own path and a name
    // of it: the links are then followed one by one, as they are where the kernel cannot check.
    QString reason;
    int placeFd = -1;
    if (withoutOpenat2()) {
        placeFd = resolveByLinks(dirFd, name, folderSpellings(dirFd, folder), reason);
    } else if (placeFd = resolveBeneath(dirFd, QFile::encodeName(name).constData()); placeFd < 0) {
        const int answer = errno;
        if ((missingAnswer(answer) && openat2Missing(dirFd)) || answer == EXDEV)
            placeFd = resolveByLinks(dirFd, name, folderSpellings(dirFd, folder), reason);
        else if (missingAnswer(answer) || answer == EAGAIN)
            reason = QStringLiteral("\"%1\" could not be checked to stay in the folder (%2)")
                         .arg(name, QString::fromLocal8Bit(std::strerror(answer)));
    }
    ::close(dirFd);
    if (placeFd < 0)
        return reason.isEmpty() ? missingReason(path) : reason;
    // Only a regular file is opened, and it is the very file whose place was checked: opened
    // again through its descriptor, never by its name, which may stand for something else by
    // now.
    struct stat st {};
    reason = ::fstat(placeFd, &st) != 0 ? missingReason(path) : kindReason(path, st);
    if (reason.isEmpty() && swapHook())
        swapHook()(testing::Step::BeforeReopen, path);
    const QByteArray place = "/proc/self/fd/" + QByteArray::number(placeFd);
    const int fd = reason.isEmpty() ? retried([&] { return ::open(place.constData(), ReadFlags); }) : -1;
    ::close(placeFd);
    if (!reason.isEmpty())
        return reason;
    if (fd < 0)
        return missingReason(path);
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

namespace {

// The temporary folder as a test set it: the bytes its files may still grow by (negative: no
// figure), and whether it refuses new files.
struct TestFolder {
    QMutex lock;
    qint64 space = -1;
    bool readOnly = false;
};

TestFolder& testFolder()
{
    static TestFolder* folder = new TestFolder;
    return *folder;
}

} // namespace

namespace testing {

void setTemporaryFolder(qint64 space, bool readOnly)
{
    TestFolder& folder = testFolder();
    const QMutexLocker locked(&folder.lock);
    folder.space = space;
    folder.readOnly = readOnly;
}

} // namespace testing

TemporaryFile::TemporaryFile(const QString& prefix) : QTemporaryFile(QDir::tempPath() + u'/' + prefix + QStringLiteral("XXXXXX"))
{
}

TemporaryFile::~TemporaryFile()
{
    // A test's folder gets back what a file it removes took.
    if (autoRemove() && m_extent > 0) {
        TestFolder& folder = testFolder();
        const QMutexLocker locked(&folder.lock);
        if (folder.space >= 0)
            folder.space += m_extent;
    }
}

QString TemporaryFile::folderFault(int code)
{
    const QString folder = QDir::toNativeSeparators(QDir::tempPath());
    switch (code) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the temporary folder %1 has no space left").arg(folder);
    case EROFS:
    case EACCES:
    case EPERM: return QStringLiteral("the temporary folder %1 is not writable").arg(folder);
    case ENOENT:
    case ENOTDIR: return QStringLiteral("the temporary folder %1 does not exist").arg(folder);
    default:
        return QStringLiteral("a file of the temporary folder %1 could not be written (%2)")
            .arg(folder, code ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("the system gave no reason"));
    }
}

qint64 TemporaryFile::folderFree()
{
    {
        TestFolder& folder = testFolder();
        const QMutexLocker locked(&folder.lock);
        if (folder.space >= 0)
            return folder.space;
    }
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(QDir::tempPath()).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool TemporaryFile::open()
{
    m_failure.clear();
    {
        TestFolder& folder = testFolder();
        const QMutexLocker locked(&folder.lock);
        if (folder.readOnly) {
            fail(EROFS);
            return false;
        }
    }
    errno = 0;
    if (QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return true;
    int code = errno;
    // Where the system kept no error, the folder says what it lacks.
    if (code == 0) {
        const QFileInfo folder(QDir::tempPath());
        code = !folder.isDir() ? ENOENT : !folder.isWritable() ? EACCES : 0;
    }
    fail(code);
    return false;
}

bool TemporaryFile::finish()
{
    if (!isOpen())
        return m_failure.isEmpty();
    errno = 0;
    if (m_failure.isEmpty() && (!flush() || error() != QFileDevice::NoError))
        fail(errno);
    close();
    if (m_failure.isEmpty() && error() != QFileDevice::NoError)
        fail(0);
    return m_failure.isEmpty();
}

void TemporaryFile::fail(int code)
{
    if (m_failure.isEmpty())
        m_failure = folderFault(code);
    setErrorString(m_failure);
}

bool TemporaryFile::resize(qint64 size)
{
    if (!QTemporaryFile::resize(size))
        return false;
    TestFolder& folder = testFolder();
    const QMutexLocker locked(&folder.lock);
    if (folder.space >= 0 && size < m_extent)
        folder.space += m_extent - size;
    m_extent = std::min(m_extent, size);
    return true;
}

qint64 TemporaryFile::writeData(const char* data, qint64 length)
{
    if (!m_failure.isEmpty())
        return -1;
    // Under a test's figure, what would grow the files past it is not written, as a full disk
    // takes no more.
    qint64 allowed = length;
    TestFolder& folder = testFolder();
    {
        const QMutexLocker locked(&folder.lock);
        if (folder.space >= 0)
            allowed = std::min(length, std::max<qint64>(0, m_extent - pos()) + folder.space);
    }
    errno = 0;
    const qint64 written = allowed > 0 ? QTemporaryFile::writeData(data, allowed) : 0;
    const int code = allowed < length && written == allowed ? ENOSPC : errno;
    if (written > 0) {
        const qint64 end = pos() + written;
        const QMutexLocker locked(&folder.lock);
        if (folder.space >= 0 && end > m_extent)
            folder.space = std::max<qint64>(0, folder.space - (end - m_extent));
        m_extent = std::max(m_extent, end);
    }
    if (written == length)
        return written;
    fail(code);
    return written > 0 ? written : -1;
}

} // namespace rir::files
