// Names that content gives for files beside its list (an assignment item's idalias): a name
// that is accepted is a regular file directly in the list's folder, whatever escapes, slashes or
// dots it was written with, and a name encoded without end is refused in bounded time.
#include "platform/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

namespace {

// A folder with a file in it, and one file beside the folder that no name may reach.
struct Folders {
    QTemporaryDir root;
    QDir folder;
    Folders()
    {
        QDir(root.path()).mkdir(QStringLiteral("list"));
        folder = QDir(root.filePath(QStringLiteral("list")));
        for (const QString& path : {folder.filePath(QStringLiteral("item.xml")), root.filePath(QStringLiteral("outside.xml"))}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folders folders;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString url = rir::files::bareFileUrlInFolder(folders.folder, name);
    if (url.isEmpty())
        return 0;
    const QString path = QUrl(url).toLocalFile();
    if (QFileInfo(path).canonicalPath() != folders.folder.canonicalPath() || !QFileInfo(path).isFile())
        std::abort();
    return 0;
}
