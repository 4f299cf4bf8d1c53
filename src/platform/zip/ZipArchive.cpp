/*
 * Opens ZIP archives from a file or from bytes in memory through libzip, and refuses any archive
 * whose declared or stated contents exceed the given ZipLimits or whose entry names could lead
 * outside an extraction directory. Before libzip opens anything, checkDeclaredDirectory scans the
 * archive tail for end records and checks the largest entry count and directory size they declare.
 * The constructor then runs checkEntries, which stats every entry and records its name and size in
 * m_names and m_sizes in libzip index order. find, read and extractToTempFile rely on those lists:
 * a name's position is its libzip index, and read insists that the unpacked bytes match the
 * recorded size.
 */
#include "platform/zip/ZipArchive.h"

#include "platform/LocalFiles.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace rir::zip {

// Owns the opened libzip archive. For openBytes it also owns the buffer that the libzip source
// reads from, so that buffer lives as long as the archive does.
struct ZipArchive::Handle {
    zip_t* zip = nullptr;
    QByteArray bytes; // the archive of openBytes, kept alive for libzip
    ~Handle()
    {
        // zip stays null when opening failed, so only an archive that was actually opened is
        // discarded.
        if (zip)
            zip_discard(zip);
    }
};

namespace {

// Turns a libzip error code, such as the one zip_fdopen reports, into libzip's message text; the
// error struct is set up and released around the lookup.
QString libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Treats backslashes as separators, so "a\..\b" is checked and looked up exactly like "a/../b".
QString normalised(QString name)
{
    name.replace(u'\\', u'/');
    return name;
}

} // namespace

// If checkEntries throws, the moved-in handle is destroyed with its member and the libzip archive
// is discarded, so no unchecked archive reaches a caller.
ZipArchive::ZipArchive(std::unique_ptr<Handle> handle, const ZipLimits& limits)
    : m_handle(std::move(handle)), m_limits(limits)
{
    checkEntries();
}

ZipArchive::~ZipArchive() = default;

// Gives true only for a regular file that opens and starts with a local header or an end record
// signature; an empty archive has only the latter. A short or unreadable file gives false.
bool ZipArchive::looksLikeZip(const QString& fileName)
{
    QFile f;
    if (!files::openRegularFile(fileName, f).isEmpty())
        return false;
    const QByteArray head = f.read(4);
    return head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06");
}

namespace {

// Assembles width bytes starting at at, most significant byte first from the end: bytes 0x34 0x12
// with width 2 give 0x1234. The caller must keep at + width within bytes.
quint64 littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    quint64 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

} // namespace

void ZipArchive::checkDeclaredDirectory(qint64 size, const std::function<QByteArray(qint64, qint64)>& read,
                                        const ZipLimits& limits)
{
    // The ZIP library looks for end records in the last bytes of the archive that can hold one
    // with the longest comment and the locator of a ZIP64 record before it, reads the directory
    // of each record it finds there and keeps the best: every one of them is checked here,
    // whichever the library keeps, so that a record declaring little (the last, or one in a
    // comment) cannot hide one declaring much. What is no record to the library declares
    // nothing: a record whose directory does not lie before it (the signature met inside an
    // entry's data or a comment), and one named by a ZIP64 locator whose ZIP64 record is not
    // one (missing, not before the locator, or its directory not before it).
    constexpr qint64 EndSize = 22, LocatorSize = 20, End64Size = 56, MaxComment = 65535;
    // A file shorter than one end record can hold no record, so it declares nothing and libzip
    // alone rejects it.
    if (size < EndSize)
        return;
    // The window is 22 + 65535 + 20 = 65577 bytes from the end, clamped to the start; a 100-byte
    // archive is therefore read whole.
    const qint64 tailStart = std::max<qint64>(0, size - EndSize - MaxComment - LocatorSize);
    const QByteArray tail = read(tailStart, size - tailStart);
    const QByteArray signature = QByteArrayLiteral("PK\x05\x06");
    // Whether a directory of `bytes` bytes at `offset` ends at or before `before`.
    const auto liesBefore = [](quint64 offset, quint64 bytes, quint64 before) {
        // Tests bytes <= before first so before - bytes cannot wrap: offset 10 with 30 bytes
        // before 40 passes, offset 11 fails.
        return bytes <= before && offset <= before - bytes;
    };
    quint64 entries = 0, directory = 0;
    // Needing 22 bytes after each signature keeps every field read inside tail. Searching again
    // from end + 1 also finds signatures inside comments.
    for (qsizetype end = tail.indexOf(signature); end >= 0 && tail.size() - end >= EndSize;
         end = tail.indexOf(signature, end + 1)) {
        const quint64 at = quint64(tailStart + end);
        // End record fields: entries on this disk at 8, total entries at 10, directory size at 12,
        // directory offset at 16.
        const quint64 onDisk = littleEndian(tail, end + 8, 2), total = littleEndian(tail, end + 10, 2);
        const quint64 bytes = littleEndian(tail, end + 12, 4), offset = littleEndian(tail, end + 16, 4);
        // A ZIP64 end record, named by the locator before the end record, declares its own;
        // the fields of the end record that only point to it (all ones) declare nothing.
        if (end >= LocatorSize && tail.mid(end - LocatorSize, 4) == QByteArrayLiteral("PK\x06\x07")) {
            const quint64 locator = at - LocatorSize;
            const quint64 record64 = littleEndian(tail, end - LocatorSize + 8, 8);
            // The ZIP64 record must start at least 56 bytes before the locator; the subtraction
            // happens only once record64 <= locator, so it never wraps.
            if (record64 > locator || locator - record64 < quint64(End64Size))
                continue;
            // A short or failed read fails the size check below, so the record counts as no
            // record.
            const QByteArray record = read(qint64(record64), End64Size);
            if (record.size() != End64Size || !record.startsWith(QByteArrayLiteral("PK\x06\x06"))
                || !liesBefore(littleEndian(record, 48, 8), littleEndian(record, 40, 8), record64))
                continue;
            // The ZIP64 record holds both entry counts at 24 and 32, the directory size at 40 and
            // its offset at 48.
            entries = std::max({entries, littleEndian(record, 24, 8), littleEndian(record, 32, 8)});
            directory = std::max(directory, littleEndian(record, 40, 8));
            // All-ones fields are counted as zero, but any other value in the plain record still
            // counts toward the maximum.
            entries = std::max({entries, onDisk == 0xFFFF ? 0 : onDisk, total == 0xFFFF ? 0 : total});
            directory = std::max(directory, bytes == 0xFFFFFFFFu ? 0 : bytes);
            continue;
        }
        // A plain record declares nothing unless its directory ends at or before the record
        // itself.
        if (!liesBefore(offset, bytes, at))
            continue;
        entries = std::max({entries, onDisk, total});
        directory = std::max(directory, bytes);
    }
    // Only maxima across all records are checked here, so one small record cannot mask a larger
    // one.
    if (entries > quint64(limits.MaxEntries))
        throw EZipError(QStringLiteral("The ZIP package has %1 entries; at most %2 are accepted.")
                            .arg(entries)
                            .arg(limits.MaxEntries));
    if (directory > quint64(limits.MaxDirectorySize))
        throw EZipError(QStringLiteral("The ZIP package is refused: its list of entries takes %1 bytes; at most %2 "
                                       "are accepted.")
                            .arg(directory)
                            .arg(limits.MaxDirectorySize));
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const QString& fileName, const ZipLimits& limits)
{
    // The descriptor checked is the one read: a name swapped meanwhile changes nothing.
    QFile f;
    if (const QString reason = files::openRegularFile(fileName, f); !reason.isEmpty())
        throw EZipError(QStringLiteral("The file is not a readable ZIP package: ") + reason);
    // A failed seek yields an empty array, which the size checks treat as no data.
    checkDeclaredDirectory(f.size(), [&f](qint64 at, qint64 n) { return f.seek(at) ? f.read(n) : QByteArray(); },
                           limits);
    // The duplicate descriptor goes to libzip and is closed with the archive, while f closes its
    // own. Both descriptors share one file offset, which the reads above have moved, hence the
    // rewind to 0.
    const int fd = ::dup(f.handle());
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw EZipError(QStringLiteral("The file is not a readable ZIP package: it cannot be read."));
    }
    int code = 0;
    zip_t* z = zip_fdopen(fd, 0, &code); // takes the descriptor when it succeeds
    // On failure libzip has not taken the descriptor, so it is closed here.
    if (!z) {
        ::close(fd);
        throw EZipError(QStringLiteral("The file is not a readable ZIP package: ") + libzipMessage(code));
    }
    auto handle = std::make_unique<Handle>();
    handle->zip = z;
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(handle), limits));
}

std::unique_ptr<ZipArchive> ZipArchive::openBytes(const QByteArray& bytes, const ZipLimits& limits)
{
    auto handle = std::make_unique<Handle>();
    // The declared directory is checked before libzip sees the bytes.
    checkDeclaredDirectory(bytes.size(), [&bytes](qint64 at, qint64 n) { return bytes.mid(at, n); }, limits);
    handle->bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The final 0 leaves the buffer unowned by libzip, so the source must point into handle->bytes
    // and not into the caller's argument.
    zip_source_t* src = zip_source_buffer_create(handle->bytes.constData(), zip_uint64_t(handle->bytes.size()), 0, &error);
    if (src) {
        handle->zip = zip_open_from_source(src, ZIP_RDONLY, &error);
        // The archive takes over the source only when opening succeeds; otherwise the source is
        // freed here.
        if (!handle->zip)
            zip_source_free(src);
    }
    // The message is read before the error is released; it is used only when opening failed.
    const QString message = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!handle->zip)
        throw EZipError(QStringLiteral("The data are not a readable ZIP package: ") + message);
    return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(handle), limits));
}

// Returns an empty string for an acceptable name, else the reason. Control characters are checked
// on the raw name; the absolute path, drive and ".." checks run on the normalised one. Only whole
// parts are compared, so "dir\..\x" is refused and "a..b" passes. "C:x" names a drive; a non-ASCII
// letter before a colon does not.
QString ZipArchive::refusedName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("the entry name \"%1\" holds a control character").arg(QString(name).toHtmlEscaped());
    const QString n = normalised(name);
    if (n.startsWith(u'/'))
        return QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
    if (n.size() >= 2 && n[1] == u':' && n[0].isLetter() && n[0].unicode() < 0x80)
        return QStringLiteral("the entry \"%1\" names a drive").arg(name);
    for (const QString& part : n.split(u'/'))
        if (part == QLatin1String(".."))
            return QStringLiteral("the entry \"%1\" leads out of the package with \"..\"").arg(name);
    return QString();
}

void ZipArchive::checkEntries()
{
    zip_t* z = m_handle->zip;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0)
        throw EZipError(QStringLiteral("The ZIP package cannot be read."));
    // The count libzip actually read is checked again, whatever the end records declared.
    if (count > m_limits.MaxEntries)
        throw EZipError(QStringLiteral("The ZIP package has %1 entries; at most %2 are accepted.")
                            .arg(count)
                            .arg(m_limits.MaxEntries));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Any entry lacking a name or a size refuses the whole archive.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE))
            throw EZipError(QStringLiteral("Entry %1 of the ZIP package cannot be read.").arg(i));
        const QString name = QString::fromUtf8(st.name);
        const QString refused = refusedName(name);
        if (!refused.isEmpty())
            throw EZipError(QStringLiteral("The ZIP package is refused: ") + refused + u'.');
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Symbolic links are detected only for entries from a Unix host, whose mode sits in the
        // upper 16 bits of the attributes; attributes from other hosts are not inspected.
        if (zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            throw EZipError(QStringLiteral("The ZIP package is refused: the entry \"%1\" is a symbolic link.").arg(name));
        // Clamping keeps a huge stated size positive, so it still fails the limit check below.
        const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX)));
        if (size > m_limits.MaxEntrySize)
            throw EZipError(QStringLiteral("The ZIP package is refused: the entry \"%1\" unpacks to %2 bytes; at most %3 "
                                           "are accepted.")
                                .arg(name)
                                .arg(size)
                                .arg(m_limits.MaxEntrySize));
        // The ratio is checked only above RatioFloor. packed is at least 1, so a zero compressed
        // size cannot divide by zero. For example, 10000000 bytes from 1000 gives 10000 to 1.
        if (size > m_limits.RatioFloor && (st.valid & ZIP_STAT_COMP_SIZE)) {
            const qint64 packed = std::max<qint64>(1, qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(INT64_MAX))));
            if (size / packed > m_limits.MaxRatio)
                throw EZipError(QStringLiteral("The ZIP package is refused: the entry \"%1\" is compressed %2 to 1, more "
                                               "than the %3 to 1 accepted.")
                                    .arg(name)
                                    .arg(size / packed)
                                    .arg(m_limits.MaxRatio));
        }
        // The running total is checked after each entry, so the entry that first crosses the bound
        // stops the walk.
        total += size;
        if (total > m_limits.MaxTotalSize)
            throw EZipError(QStringLiteral("The ZIP package is refused: its entries unpack to more than %1 bytes.")
                                .arg(m_limits.MaxTotalSize));
        // Both lists grow in index order, so position i in each matches libzip index i.
        m_names << name;
        m_sizes.push_back(size);
    }
}

// A linear search on normalised forms: the first match wins, so names equal after normalisation
// resolve to the lowest index. Returns -1 when the name is absent.
qint64 ZipArchive::find(const QString& name) const
{
    const QString wanted = normalised(name);
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (normalised(m_names[i]) == wanted)
            return i;
    return -1;
}

QByteArray ZipArchive::read(const QString& name) const
{
    const qint64 index = find(name);
    if (index < 0)
        throw EZipError(QStringLiteral("The package has no member \"%1\".").arg(name));
    // The size recorded by checkEntries is used both to reserve space and as the exact length
    // expected.
    const qint64 declared = m_sizes[size_t(index)];
    zip_file_t* f = zip_fopen_index(m_handle->zip, zip_uint64_t(index), 0);
    if (!f)
        throw EZipError(QStringLiteral("The member \"%1\" of the package cannot be opened: %2")
                            .arg(name, QString::fromUtf8(zip_strerror(m_handle->zip))));
    QByteArray out;
    out.reserve(qsizetype(declared));
    char buffer[65536];
    bool failed = false;
    for (;;) {
        // Reads in 64 KiB chunks; zero means the entry's end, negative means a read error.
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        out.append(buffer, qsizetype(n));
        // An entry may not unpack to more than it declared (that declaration was checked).
        if (out.size() > declared) {
            failed = true;
            break;
        }
    }
    // The entry is closed before any throw, so damaged data never leaves it open.
    zip_fclose(f);
    // Output shorter than the stated size is also treated as damage.
    if (failed || out.size() != declared)
        throw EZipError(QStringLiteral("The member \"%1\" of the package is damaged.").arg(name));
    return out;
}

QString ZipArchive::extractToTempFile(const QString& name, const QString& prefix) const
{
    const QByteArray bytes = read(name);
    // Written whole, or the member is not given: a copy cut short is never read.
    files::TemporaryFile file(prefix);
    // The file must survive this object; the caller owns the returned path and must remove it.
    file.setAutoRemove(false);
    const auto failed = [&] {
        return EZipError(
            QStringLiteral("The member \"%1\" of the package could not be copied: %2.").arg(name, file.Failure()));
    };
    if (!file.open())
        throw failed();
    file.write(bytes);
    // If finishing fails, the partial file is removed before throwing.
    if (!file.finish()) {
        QFile::remove(file.fileName());
        throw failed();
    }
    return file.fileName();
}

} // namespace rir::zip
