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
        if (file.isOpen())
            EXPECT_EQ(file.readAll(), QByteArray("<rir/>"));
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
