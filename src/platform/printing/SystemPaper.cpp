#include "platform/printing/SystemPaper.h"

#include <QFile>
#include <QStringList>

#include <array>

namespace rir {

namespace {

// Territories whose paper is US Letter (the rest of the world uses A4).
constexpr std::array<const char*, 15> LetterTerritories = {"US", "CA", "MX", "PR", "PH", "CL", "CO", "CR",
                                                            "GT", "PA", "SV", "VE", "NI", "DO", "BZ"};

struct KnownPaper {
    const char* name;
    QPageSize::PageSizeId id;
};
constexpr KnownPaper KnownPapers[] = {
    {"letter", QPageSize::Letter}, {"legal", QPageSize::Legal},         {"executive", QPageSize::Executive},
    {"tabloid", QPageSize::Tabloid}, {"ledger", QPageSize::Ledger},     {"a3", QPageSize::A3},
    {"a4", QPageSize::A4},         {"a5", QPageSize::A5},               {"a6", QPageSize::A6},
    {"b4", QPageSize::B4},         {"b5", QPageSize::B5},
};

} // namespace

QPageSize::PageSizeId PaperFromName(const QString& name)
{
    const QString n = name.trimmed();
    for (const KnownPaper& k : KnownPapers)
        if (n.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.id;
    return QPageSize::Custom;
}

QPageSize::PageSizeId PaperFromLocale(const QString& locale)
{
    // language[_TERRITORY][.codeset][@modifier]
    QString name = locale.trimmed();
    name = name.left(name.indexOf(u'@') < 0 ? name.size() : name.indexOf(u'@'));
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore < 0)
        return QPageSize::Custom;
    const QString territory = name.mid(underscore + 1).toUpper();
    if (territory.isEmpty())
        return QPageSize::Custom;
    for (const char* t : LetterTerritories)
        if (territory == QLatin1String(t))
            return QPageSize::Letter;
    return QPageSize::A4;
}

QPageSize::PageSizeId SystemPaper(const PaperSources& sources)
{
    const auto env = [&sources](const char* name) { return sources.env ? sources.env(name).trimmed() : QString(); };
    if (const QPageSize::PageSizeId id = PaperFromName(env("PAPERSIZE")); id != QPageSize::Custom)
        return id;
    // The paper locale the user chose (LC_ALL wins over LC_PAPER, as for any category); "C",
    // "POSIX" or a name without a territory says nothing about paper.
    const QString chosen = !env("LC_ALL").isEmpty() ? env("LC_ALL") : env("LC_PAPER");
    if (const QPageSize::PageSizeId id = PaperFromLocale(chosen); id != QPageSize::Custom)
        return id;
    if (sources.paperFile) {
        // The first word that is not in a comment.
        for (const QString& line : sources.paperFile().split(u'\n')) {
            const qsizetype hash = line.indexOf(u'#');
            const QString word = (hash < 0 ? line : line.left(hash)).trimmed();
            if (word.isEmpty())
                continue;
            if (const QPageSize::PageSizeId id = PaperFromName(word); id != QPageSize::Custom)
                return id;
            break;
        }
    }
    // The language setting of the session, when nothing above names a paper.
    if (const QPageSize::PageSizeId id = PaperFromLocale(env("LANG")); id != QPageSize::Custom)
        return id;
    return QPageSize::Letter;
}

QString UnknownPaperSizeLine(const PaperSources& sources)
{
    const QString given = sources.env ? sources.env("PAPERSIZE").trimmed() : QString();
    if (given.isEmpty() || PaperFromName(given) != QPageSize::Custom)
        return QString();
    // The paper taken is the one the other settings give, as without the variable.
    PaperSources rest = sources;
    rest.env = [&sources](const char* name) { return qstrcmp(name, "PAPERSIZE") == 0 ? QString() : sources.env(name); };
    const QPageSize::PageSizeId taken = SystemPaper(rest);
    QStringList names;
    QString takenName = QPageSize::name(taken);
    for (const KnownPaper& k : KnownPapers) {
        names << QString::fromLatin1(k.name);
        if (k.id == taken)
            takenName = QString::fromLatin1(k.name);
    }
    return QStringLiteral("PAPERSIZE=%1 names no paper known here (%2): prints take %3 paper")
        .arg(given, names.join(QStringLiteral(", ")), takenName);
}

namespace {

// This process's environment and the system's paper file.
PaperSources processSources()
{
    PaperSources sources;
    sources.env = [](const char* name) { return QString::fromLocal8Bit(qgetenv(name)); };
    sources.paperFile = [] {
        QFile f(QStringLiteral("/etc/papersize"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.read(4096));
    };
    return sources;
}

} // namespace

QPageSize::PageSizeId SystemPaper()
{
    return SystemPaper(processSources());
}

QString UnknownPaperSizeLine()
{
    return UnknownPaperSizeLine(processSources());
}

} // namespace rir
