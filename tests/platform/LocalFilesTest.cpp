// Local files read on behalf of content: opened without waiting, and only a regular file is
// read, through the very descriptor that was checked.
#include <gtest/gtest.h>

#include "platform/LocalFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace rir;

namespace {

QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

} // namespace

// A bounded read goes by what the file gives, not by the size on record: a sparse file or a
// file of /proc that says 0 bytes is refused once the bound is passed, and a small file of
// /proc is read whole.
TEST(LocalFiles, ABoundedReadStopsPastItsBoundWhateverTheSizeOnRecordSays)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString sparse = dir.filePath(QStringLiteral("sparse.txt"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(64) * 1024 * 1024 * 1024)); // 64 GB on record, no block written
    }
    constexpr qint64 bound = 1000;
    struct Row {
        QString path;
        qint64 bound;
        qsizetype read; // bytes read; -1: refused
        const char* reason;
    } rows[] = {
        {writeFile(dir, QStringLiteral("small.txt"), "ProblemType()\n"), bound, 14, ""},
        {writeFile(dir, QStringLiteral("exact.txt"), QByteArray(bound, 'x')), bound, bound, ""},
        {writeFile(dir, QStringLiteral("over.txt"), QByteArray(bound + 1, 'x')), bound, -1, "is larger than 1000 bytes"},
        {sparse, bound, -1, "is larger than 1000 bytes"},
        {QStringLiteral("/proc/self/pagemap"), 1024 * 1024, -1, "is larger than 1048576 bytes"},
        {QStringLiteral("/proc/self/stat"), 1024 * 1024, -2, ""}, // says 0 bytes, holds more
        {QStringLiteral("/dev/zero"), bound, -1, "is a device"},
        {dir.filePath(QStringLiteral("missing.txt")), bound, -1, "does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        QByteArray bytes("left over");
        const QString reason = files::readRegularFile(row.path, row.bound, bytes);
        EXPECT_TRUE(reason.contains(QString::fromUtf8(row.reason))) << reason.toStdString();
        EXPECT_EQ(reason.isEmpty(), row.read != -1) << reason.toStdString();
        if (row.read >= 0) {
            EXPECT_EQ(bytes.size(), row.read);
        } else if (row.read == -2) {
            EXPECT_GT(bytes.size(), 10);
        } else {
            EXPECT_TRUE(bytes.isEmpty());
        }
    }
}

TEST(LocalFiles, OnlyARegularFileIsOpenedAndNothingWaitsForAWriter)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString pipe = dir.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    dir.mkdir(QStringLiteral("folder"));
    struct Row {
        QString path;
        const char* reason; // empty: opened
    } rows[] = {
        {writeFile(dir, QStringLiteral("p.xml"), "<rir/>"), ""},
        {pipe, "is a pipe"}, // no writer: a blocking open would wait for good
        {dir.filePath(QStringLiteral("folder")), "is a folder"},
        {QStringLiteral("/dev/null"), "is a device"},
        {dir.filePath(QStringLiteral("missing.xml")), "does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        QFile file;
        const QString reason = files::openRegularFile(row.path, file);
        EXPECT_EQ(reason.isEmpty(), !*row.reason) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(row.reason))) << reason.toStdString();
        EXPECT_EQ(file.isOpen(), reason.isEmpty());
        EXPECT_EQ(reason, files::notRegularReason(row.path));
        if (file.isOpen()) {
            EXPECT_EQ(file.readAll(), QByteArray("<rir/>"));
        }
    }
}

TEST(LocalFiles, TheDescriptorCheckedIsTheOneRead)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QString name = writeFile(dir, QStringLiteral("p.xml"), "<rir>first</rir>");
    QFile file;
    ASSERT_TRUE(files::openRegularFile(name, file).isEmpty());
    // The name now stands for a pipe: the open file still reads what was checked.
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    EXPECT_EQ(file.readAll(), QByteArray("<rir>first</rir>"));
    // Opening an already open file starts again on the new name.
    EXPECT_TRUE(files::openRegularFile(name, file).contains(QStringLiteral("is a pipe")));
    EXPECT_FALSE(file.isOpen());
}

namespace {

// A folder with files and links in it, and a folder beside it that no name may reach.
struct Confined {
    QTemporaryDir root;
    QDir folder, outside;
    Confined()
    {
        QDir(root.path()).mkdir(QStringLiteral("folder"));
        QDir(root.path()).mkdir(QStringLiteral("outside"));
        folder = QDir(root.filePath(QStringLiteral("folder")));
        outside = QDir(root.filePath(QStringLiteral("outside")));
        writeFile(folder, QStringLiteral("in.png"), "inside");
        writeFile(outside, QStringLiteral("secret.png"), "secret");
    }
    void link(const QString& target, const QString& name) const
    {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder.filePath(name)).constData()), 0);
    }
};

// Restores the hooks a test set.
struct Hooks {
    ~Hooks()
    {
        files::testing::setSwapHook(nullptr);
        files::testing::setWithoutOpenat2(false);
    }
};

} // namespace

// A name of the folder is resolved with its check, with and without the kernel's own
// confinement: links to names of the folder are followed, also written as the folder's own path
// and the name; every link out, at any step (one that leaves and comes back too), is refused,
// and what is not a regular file is named.
TEST(LocalFiles, ANameOfAFolderOpensOnlyWhatStaysInTheFolder)
{
    Confined c;
    c.link(QStringLiteral("in.png"), QStringLiteral("relative.png"));
    c.link(c.folder.filePath(QStringLiteral("in.png")), QStringLiteral("absolute.png"));
    c.link(QStringLiteral("relative.png"), QStringLiteral("chain.png"));
    c.link(c.folder.filePath(QStringLiteral("chain.png")), QStringLiteral("absolute-chain.png"));
    c.link(QStringLiteral("../folder/in.png"), QStringLiteral("roundabout.png"));
    c.link(QStringLiteral("../outside/secret.png"), QStringLiteral("out.png"));
    c.link(c.outside.filePath(QStringLiteral("secret.png")), QStringLiteral("absolute-out.png"));
    c.link(QStringLiteral("out.png"), QStringLiteral("chain-out.png"));
    c.link(QStringLiteral("../outside"), QStringLiteral("outdir"));
    c.link(QStringLiteral("loop.png"), QStringLiteral("loop.png"));
    c.link(QStringLiteral("/proc/self/fd/0"), QStringLiteral("magic.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(c.folder.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    const struct {
        const char* name;
        const char* reason; // empty: reads "inside"
    } rows[] = {
        {"in.png", ""},
        {"relative.png", ""},
        {"absolute.png", ""},
        {"absolute-chain.png", ""},
        {"chain.png", ""},
        {"roundabout.png", "is a link that leads out of the folder"},
        {"out.png", "is a link that leads out of the folder"},
        {"absolute-out.png", "is a link that leads out of the folder"},
        {"chain-out.png", "is a link that leads out of the folder"},
        {"outdir", "is a link that leads out of the folder"},
        {"magic.png", "is a link that leads out of the folder"},
        {"loop.png", "does not exist or cannot be reached"},
        {"pipe.png", "is a pipe"},
        {"missing.png", "does not exist or cannot be reached"},
        {"../outside/secret.png", "is a path that may leave the folder"},
        {"%2e%2e%2foutside%2fsecret.png", "is a path that may leave the folder"},
        {"", "the name is empty"},
    };
    Hooks hooks;
    for (const bool openat2 : {true, false}) {
        files::testing::setWithoutOpenat2(!openat2);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (openat2 ? " (openat2)" : " (link by link)"));
            QByteArray bytes("left over");
            const QString reason = files::readFileInFolder(c.folder, QString::fromUtf8(row.name), 1000, bytes);
            EXPECT_TRUE(reason.contains(QString::fromUtf8(row.reason))) << reason.toStdString();
            EXPECT_EQ(reason.isEmpty(), !*row.reason) << reason.toStdString();
            EXPECT_EQ(bytes, *row.reason ? QByteArray() : QByteArray("inside"));
        }
    }
}

// A name swapped for a link out of the folder, between its check and its resolving, between its
// resolving and its opening or between its opening and its read: what is read is the file that
// was checked, never the one outside.
TEST(LocalFiles, ANameSwappedForALinkOutIsNeverReadOutside)
{
    Hooks hooks;
    for (const bool openat2 : {true, false}) {
        for (const auto step : {files::testing::Step::BeforeOpen, files::testing::Step::BeforeReopen,
                                files::testing::Step::BeforeRead}) {
            const bool beforeOpen = step == files::testing::Step::BeforeOpen;
            SCOPED_TRACE(std::string(beforeOpen                                         ? "before resolving"
                                     : step == files::testing::Step::BeforeReopen ? "before the open"
                                                                                  : "before the read")
                         + (openat2 ? " (openat2)" : " (link by link)"));
            Confined c;
            files::testing::setWithoutOpenat2(!openat2);
            int swaps = 0;
            files::testing::setSwapHook([&](files::testing::Step at, const QString& path) {
                if (at != step)
                    return;
                ++swaps;
                ASSERT_TRUE(QFile::remove(path));
                ASSERT_EQ(::symlink("../outside/secret.png", QFile::encodeName(path).constData()), 0);
            });
            QByteArray bytes;
            const QString reason = files::readFileInFolder(c.folder, QStringLiteral("in.png"), 1000, bytes);
            EXPECT_EQ(swaps, 1);
            EXPECT_EQ(bytes, beforeOpen ? QByteArray() : QByteArray("inside"));
            EXPECT_EQ(reason, beforeOpen ? QStringLiteral("\"in.png\" is a link that leads out of the folder") : QString());
            // The URL a name is given by names the file only when it opens there.
            files::testing::setSwapHook(nullptr);
            QString why;
            EXPECT_EQ(files::bareFileUrlInFolder(c.folder, QStringLiteral("in.png"), &why), QString());
            EXPECT_EQ(why, QStringLiteral("\"in.png\" is a link that leads out of the folder"));
        }
    }
}

namespace {

// A writer waiting to open a pipe until a reader opens it.
class WaitingWriter {
public:
    explicit WaitingWriter(const QString& pipe) : m_pipe(QFile::encodeName(pipe))
    {
        std::atomic<pid_t> tid{0};
        m_thread = std::thread([this, &tid] {
            tid = pid_t(::syscall(SYS_gettid));
            const int fd = ::open(m_pipe.constData(), O_WRONLY | O_CLOEXEC);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_opened = true;
            }
            m_changed.notify_all();
            if (fd >= 0)
                ::close(fd);
        });
        // Until the writer waits in its open (the system call it is in, as the system tells, or
        // where it does not, the thread asleep).
        while (tid == 0)
            std::this_thread::yield();
        const QString task = QStringLiteral("/proc/self/task/%1/").arg(tid.load());
        for (int i = 0; i < 5000 && !waiting(task); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(waiting(task)) << "the writer does not wait";
    }
    ~WaitingWriter()
    {
        // Released by a reader of its own, to end.
        const int fd = ::open(m_pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    // Whether a reader opened the pipe: the writer's open returns at once when one does (it is
    // given a quarter of a second to come back).
    bool released()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_opened; });
    }

private:
    static bool waiting(const QString& task)
    {
        QFile call(task + QStringLiteral("syscall"));
        if (call.open(QIODevice::ReadOnly)) {
            const QByteArray number = call.readAll().split(' ').value(0);
            if (!number.isEmpty())
                return number == QByteArray::number(SYS_openat) || number == QByteArray::number(SYS_open);
        }
        QFile stat(task + QStringLiteral("stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "tid (name) S ...": the state after the name.
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "S";
    }

    QByteArray m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_opened = false;
    std::thread m_thread;
};

} // namespace

// A pipe, in the folder or outside it through a link, is never opened, with and without
// openat2: the writer waiting on it stays waiting. Nor is a device a link leads to.
TEST(LocalFiles, APipeANameLeadsToIsNeverOpened)
{
    Hooks hooks;
    for (const bool openat2 : {true, false}) {
        const struct {
            const char* name;
            const char* reason;
        } rows[] = {
            {"pipe.png", "is a pipe"},
            {"pipe-out.png", "is a link that leads out of the folder"},
            {"pipe-chain.png", "is a link that leads out of the folder"},
            {"pipe-absolute.png", "is a link that leads out of the folder"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (openat2 ? " (openat2)" : " (link by link)"));
            Confined c;
            files::testing::setWithoutOpenat2(!openat2);
            const QString inside = c.folder.filePath(QStringLiteral("pipe.png"));
            const QString outside = c.outside.filePath(QStringLiteral("pipe.png"));
            ASSERT_EQ(::mkfifo(QFile::encodeName(inside).constData(), 0600), 0);
            ASSERT_EQ(::mkfifo(QFile::encodeName(outside).constData(), 0600), 0);
            c.link(QStringLiteral("../outside/pipe.png"), QStringLiteral("pipe-out.png"));
            c.link(QStringLiteral("pipe-out.png"), QStringLiteral("pipe-chain.png"));
            c.link(outside, QStringLiteral("pipe-absolute.png"));
            WaitingWriter writerInside(inside), writerOutside(outside);
            QByteArray bytes;
            const QString reason = files::readFileInFolder(c.folder, QString::fromUtf8(row.name), 1000, bytes);
            EXPECT_TRUE(reason.contains(QString::fromUtf8(row.reason))) << reason.toStdString();
            EXPECT_FALSE(writerOutside.released());
            EXPECT_FALSE(writerInside.released());
        }
    }
}
