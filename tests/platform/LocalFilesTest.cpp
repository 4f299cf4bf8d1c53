// Local files read on behalf of content: opened without waiting, and only a regular file is
// read, through the very descriptor that was checked.
#include <gtest/gtest.h>

#include "platform/LocalFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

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
