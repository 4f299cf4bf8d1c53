// Local files read on behalf of content: only regular files are opened (a pipe, socket or
// device would block the reader or never end), and a name given by content that must stay in
// a folder is checked as a bare file name before and after every decoding.
#pragma once

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace rir::files {

// Why the path is not read as a file: empty when it is a regular file (after symbolic links);
// otherwise a sentence that names the path and what it is.
QString notRegularReason(const QString& path);

// Opens the file at `path` for reading without ever waiting (a pipe with no writer, a device)
// and checks what was opened, not the name: on success `file` reads that very descriptor
// (closed with it) and the result is empty; otherwise the result is the reason, as
// notRegularReason words it, and `file` stays closed. A name swapped for a pipe between a
// check and the open is thus never read.
QString openRegularFile(const QString& path, QFile& file);

// Reads the whole regular file at `path` (opened as openRegularFile opens it) into `bytes`,
// never more than `maxBytes` of it: a larger file, or one whose size cannot be known before
// it is read (a file of /proc), is refused once `maxBytes` + 1 bytes have come. Answers the
// reason it was not read, empty when it was; `bytes` is then empty.
QString readRegularFile(const QString& path, qint64 maxBytes, QByteArray& bytes);
// The same from a file already open (`path` names it in the reason).
QString readOpenFile(QFile& file, const QString& path, qint64 maxBytes, QByteArray& bytes);

// Opens the file called `name` in `folder` for reading, as openRegularFile does: `name` must be
// a bare file name (empty, "." or "..", a slash, a backslash or a control character, as written
// or after any number of percent decodings, is refused), and resolving it never follows a
// symbolic link out of the folder at any step (a link that stays in it is followed, and one
// written as the folder's own path and a bare name stands for that name; where the system has
// no openat2, only links to names of the folder). The name is resolved to its
// place first, without opening anything for reading, and only a regular file found there is
// opened, through that place, never by its name again: whatever is put in the name's place
// later, `file` reads the file that was checked, and a pipe or device is never opened. Answers
// the reason it was not opened, empty when it was.
QString openFileInFolder(const QDir& folder, const QString& name, QFile& file);
// Reads the whole file called `name` in `folder` (opened as openFileInFolder opens it), never
// more than `maxBytes` of it, as readRegularFile reads.
QString readFileInFolder(const QDir& folder, const QString& name, qint64 maxBytes, QByteArray& bytes);

// The file URL (fully encoded) of the file called `name` in `folder`, or empty when
// openFileInFolder would not open it; `why`, when given, then says why. The URL is a name
// only: a reader that must read what was checked opens the file with openFileInFolder.
QString bareFileUrlInFolder(const QDir& folder, const QString& name, QString* why = nullptr);

namespace testing {
// Where a test puts another file in a name's place: after the name was checked and before it
// is resolved (BeforeOpen), after its place was found to be a regular file and before that
// file is opened for reading (BeforeReopen), and after it is opened and before it is read
// (BeforeRead).
enum class Step { BeforeOpen, BeforeReopen, BeforeRead };
void setSwapHook(std::function<void(Step, const QString& path)> hook);
// Resolves names as a system without openat2 does (following the links to bare names of the
// folder one by one).
void setWithoutOpenat2(bool without);
} // namespace testing

// Why a write to `file` failed: its own reason, else the system's error `code` of the write
// that failed (errno; a write cut short leaves the file without a reason of its own).
QString writeFailure(const QFileDevice& file, int code);

// A file written whole or not at all: what is written goes to a new file beside the target,
// every write is checked to its last byte (a write cut short by a full disk or a size limit
// fails, with the system's reason), and the new file takes the target's place only when
// Commit finds every write and the closing done. On every failure, and when it is dropped
// before Commit, the new file is removed and the target stays as it was; a target that is a
// symbolic link keeps its link (the file it leads to is replaced).
class WholeFileWriter : public QIODevice {
public:
    explicit WholeFileWriter(const QString& target);
    ~WholeFileWriter() override;
    // Opens the new file; answers the reason it cannot be made, empty when it was.
    QString Open();
    // Puts the whole file in place; answers why it could not (the new file is then removed),
    // empty when it is in place.
    QString Commit();
    // The reason of the first write that failed, empty while none has.
    const QString& Failure() const { return m_failure; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    void fail(int code);
    QSaveFile m_file;
    QString m_failure;
};

// A file of the temporary folder (QDir::tempPath()) whose every write is checked: each write
// reaches the system at once (nothing waits in a buffer to fail unseen at the closing) and its
// count is read. The first write cut short or failed is kept in words that name the folder and
// what it lacked (Failure), and every later write fails.
class TemporaryFile : public QTemporaryFile {
public:
    // A new file of the temporary folder whose name begins with `prefix`.
    explicit TemporaryFile(const QString& prefix);
    ~TemporaryFile() override;
    // Makes and opens the file; false when it cannot be made (Failure says why).
    bool open();
    // Closes the file; false when a write or the closing failed (Failure says why).
    bool finish();
    const QString& Failure() const { return m_failure; }
    // Takes writes again after one failed (a file kept open whose failed part was cut off).
    void forgetFailure() { m_failure.clear(); }
    bool resize(qint64 size) override;
    // What the temporary folder lacked for the system's error `code` (errno) of one of its
    // files, naming the folder: "the temporary folder /tmp has no space left", "... is not
    // writable", "... does not exist", else the system's words.
    static QString folderFault(int code);
    // The bytes still free in the temporary folder (under a test's figure, that one); negative
    // when the system does not say.
    static qint64 folderFree();

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    void fail(int code);
    QString m_failure;
    qint64 m_extent = 0;   // the size written, for a test's figure of the folder's space
};

namespace testing {
// The temporary folder as a test makes it: the files of TemporaryFile may grow by `space` more
// bytes together before a write fails as on a full disk (negative: as the system lets them),
// and none can be made when `readOnly`. Restored by setTemporaryFolder(-1, false).
void setTemporaryFolder(qint64 space, bool readOnly);
} // namespace testing

} // namespace rir::files
