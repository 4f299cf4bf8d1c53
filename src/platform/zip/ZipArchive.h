// A read-only ZIP archive for content packages, on libzip. Packages come from servers, so
// opening one checks every entry before anything is read:
// - names must stay inside the package: no absolute path, no ".." part, no drive letter,
//   no control character;
// - no entry may be a symbolic link;
// - the entry count, each entry's and the total unpacked size and each entry's compression
//   ratio are capped, so a small file cannot unpack into gigabytes; the count and the size of
//   the directory that each end record (also a ZIP64 one) the ZIP library may read declares
//   are checked before any directory is read, so a directory of millions of entries is never
//   loaded, whichever record stands last (a record whose directory does not lie before it is
//   none to the library, and declares nothing);
// - a path that is not a regular file (a pipe) is refused before it is opened.
// Members are only ever read into memory or into a new temporary file of our own naming,
// never written under their own names. Every refusal raises EZipError with a clear message.
#pragma once

#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rir::zip {

class EZipError : public Exception {
public:
    using Exception::Exception;
};

struct ZipLimits {
    qint64 MaxEntries = 10000;
    qint64 MaxEntrySize = 64LL * 1024 * 1024;  // unpacked bytes of one entry
    qint64 MaxTotalSize = 256LL * 1024 * 1024; // unpacked bytes of all entries
    // Unpacked size over packed size, checked for entries that unpack to more than RatioFloor.
    qint64 MaxRatio = 200;
    qint64 RatioFloor = 1024 * 1024;
    // Bytes of the central directory (the list of entries), as the archive's end record
    // declares it; checked with the entry count before the directory is read.
    qint64 MaxDirectorySize = 16LL * 1024 * 1024;
};

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens and checks a file or bytes in memory; raises EZipError when they are not a ZIP
    // archive or an entry is refused.
    static std::unique_ptr<ZipArchive> openFile(const QString& fileName, const ZipLimits& limits = {});
    static std::unique_ptr<ZipArchive> openBytes(const QByteArray& bytes, const ZipLimits& limits = {});
    // The file begins with the signature of a ZIP archive (a local entry or an empty archive).
    static bool looksLikeZip(const QString& fileName);

    qint64 entryCount() const { return qint64(m_names.size()); }
    const QStringList& entryNames() const { return m_names; }
    // The index of the entry of exactly that name (a "\\" in either counts as "/"), or -1.
    qint64 find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) >= 0; }
    // The unpacked bytes of a member; raises EZipError when there is none of that name or it
    // cannot be read (a damaged entry, or one that unpacks past its declared size).
    QByteArray read(const QString& name) const;
    // Writes the member to a new file in the system's temporary folder whose name begins with
    // the prefix, and returns its path; the caller deletes it.
    QString extractToTempFile(const QString& name, const QString& prefix) const;

    // The reason a name is refused, or empty when it may be used.
    static QString refusedName(const QString& name);
    // Reads the entry count and directory size from every end record of an archive of `size`
    // bytes that libzip may read (each in the archive's last 65,577 bytes, with the ZIP64 record
    // its locator names; `read` gives the bytes at an offset, fewer at the end) and raises
    // EZipError when one of them is over the limits. A record is taken as libzip takes it: one
    // whose directory does not lie before it (or a ZIP64 one not before its locator) is none.
    // An archive without an end record is left to libzip.
    static void checkDeclaredDirectory(qint64 size, const std::function<QByteArray(qint64, qint64)>& read,
                                       const ZipLimits& limits);

private:
    struct Handle;
    ZipArchive(std::unique_ptr<Handle> handle, const ZipLimits& limits);
    void checkEntries();

    std::unique_ptr<Handle> m_handle;
    ZipLimits m_limits;
    QStringList m_names;
    std::vector<qint64> m_sizes;
};

} // namespace rir::zip
