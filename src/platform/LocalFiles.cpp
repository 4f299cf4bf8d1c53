#include "platform/LocalFiles.h"

#include <QByteArray>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

namespace rir::files {

QString notRegularReason(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("The file \"%1\" does not exist or cannot be reached.").arg(path);
    if (S_ISREG(st.st_mode))
        return QString();
    const char* what = S_ISDIR(st.st_mode)    ? "a folder"
        : S_ISFIFO(st.st_mode)                 ? "a pipe"
        : S_ISSOCK(st.st_mode)                 ? "a socket"
        : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                               : "not a regular file";
    return QStringLiteral("\"%1\" is %2, not a file that can be read.").arg(path, QLatin1String(what));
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

QString bareFileUrlInFolder(const QDir& folder, const QString& name)
{
    // The name as written, and every text a reader could decode it to, must be a bare name.
    QString decoded = name;
    for (int round = 0;; ++round) {
        if (!isBareName(decoded))
            return QString();
        const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
        if (next == decoded)
            break;
        if (round == 16) // a name encoded this deep is no file name of ours
            return QString();
        decoded = next;
    }
    const QString path = folder.absoluteFilePath(name);
    if (!notRegularReason(path).isEmpty())
        return QString();
    // A symbolic link may not lead out of the folder.
    const QString canonicalFolder = folder.canonicalPath();
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (canonicalFolder.isEmpty() || target.absolutePath() != canonicalFolder)
        return QString();
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace rir::files
