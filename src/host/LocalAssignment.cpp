#include "host/LocalAssignment.h"

#include "host/NavigationList.h"
#include "host/PlayerActiveForm.h"
#include "platform/Exception.h"
#include "platform/LocalFiles.h"
#include "platform/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace rir {

namespace {

TNavigationList readList(const QString& listFile)
{
    QFile f;
    if (const QString reason = files::openRegularFile(listFile, f); !reason.isEmpty())
        throw Exception(QStringLiteral("Cannot read the assignment: ") + reason);
    // Reads one byte more than the limit, so an oversized file reaches Read large enough to be
    // refused rather than cut to a list that looks complete.
    return TNavigationListReader::Read(f.read(TNavigationListReader::MaxBytes + 1));
}

} // namespace

QString TLocalAssignment::ItemFile(const QString& listFile, int id)
{
    const TNavigationList list = readList(listFile);
    // The first item with that id is used; its IdAlias must name a file in the list's own folder.
    for (const TTDXExerciseInfo& item : list.Items) {
        if (item.Id == id) {
            QString why;
            const QString url = files::bareFileUrlInFolder(QFileInfo(listFile).absoluteDir(), item.IdAlias, &why);
            if (url.isEmpty())
                throw Exception(QStringLiteral("The assignment's item of id %1 is refused: %2").arg(id).arg(why));
            return url;
        }
    }
    return QString();
}

void TLocalAssignment::Serve(TPlayerActiveForm& form, const QString& listFile)
{
    // The callback captures the absolute path, so later lookups do not depend on the current
    // folder.
    const QString list = QFileInfo(listFile).absoluteFilePath();
    readList(list); // fails early when the list cannot be used
    form.EventMode = true;
    form.GetNavigationListURL = QStringLiteral("evt://navigation");
    form.GetExerciseURL = QStringLiteral("evt://exercise");
    form.Panel()->OnProcessEventCallback = [list](TTDXProblemPanelBase*, const QString& event, const QString& params,
                                                  QString& result, bool& isFile) {
        // Both outputs are reset first, so an unknown event or a missing item gets no answer.
        result.clear();
        isFile = false;
        QString file;
        if (event == QLatin1String("navigation")) {
            file = list;
        } else if (event == QLatin1String("exercise")) {
            const auto id = numtext::parseInt(QUrlQuery(params).queryItemValue(QStringLiteral("exerciseId")));
            // The optional is tested for presence, not for its value, so id 0 is still looked up;
            // a missing, non-numeric or out-of-range id gives no answer.
            if (id && *id >= INT32_MIN && *id <= INT32_MAX)
                file = ItemFile(list, int(*id));
        }
        if (!file.isEmpty()) {
            result = file;
            isFile = true;
        }
    };
}

} // namespace rir
