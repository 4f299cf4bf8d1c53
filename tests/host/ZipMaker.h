// Builds ZIP archives for tests with libzip: members with any name, a symbolic-link entry,
// stored or deflated data.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <vector>

namespace rirtest {

struct ZipMember {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
    bool stored = false; // the data as they are, not compressed
};

// Writes the members into a new archive file in the folder; its path.
inline QString makeZip(const QTemporaryDir& dir, const QString& fileName, const std::vector<ZipMember>& members)
{
    const QString path = dir.filePath(fileName);
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    if (!z)
        return path;
    // libzip reads the buffers when the archive is closed: keep them alive until then.
    std::vector<QByteArray> keep;
    keep.reserve(members.size());
    for (const ZipMember& m : members) {
        keep.push_back(m.data);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(z, m.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        EXPECT_GE(index, 0) << m.name.constData();
        if (index >= 0 && m.stored)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (index >= 0 && m.symlink)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

inline QByteArray manifest(const QByteArray& body, const char* root = "korvpackage", const char* type = "kvx")
{
    return QByteArray("<") + root + " type=\"" + type + "\">" + body + "</" + root + ">";
}

} // namespace rirtest
