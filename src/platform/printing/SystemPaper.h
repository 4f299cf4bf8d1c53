// The paper a print takes when the printer names none: the system's default paper.
#pragma once

#include <QPageSize>
#include <QString>

#include <functional>

namespace rir {

// Where the system's default paper is read from: the environment and the system's paper file.
struct PaperSources {
    // The value of an environment variable, empty when it is not set.
    std::function<QString(const char*)> env;
    // The text of the system's paper file (/etc/papersize), empty when there is none.
    std::function<QString()> paperFile;
};

// The paper named by a paper name as the system's paper settings write it ("a4", "Letter",
// "legal", "A5"); QPageSize::Custom when the name is not known.
QPageSize::PageSizeId PaperFromName(const QString& name);

// The paper of a locale's name ("de_DE.UTF-8", "en_US", "fr_CA@euro"): US Letter where the
// territory uses it, A4 elsewhere; Custom for "C", "POSIX" and names without a territory.
QPageSize::PageSizeId PaperFromLocale(const QString& locale);

// The system's default paper: $PAPERSIZE; else the paper locale chosen by LC_ALL, else by
// LC_PAPER; else the first name in the system's paper file; else the locale of LANG; else US
// Letter.
QPageSize::PageSizeId SystemPaper(const PaperSources& sources);
// The same from this process's environment and /etc/papersize.
QPageSize::PageSizeId SystemPaper();

// When $PAPERSIZE is set to a name PaperFromName does not know: one line that names it, the
// names known and the paper taken instead; empty otherwise.
QString UnknownPaperSizeLine(const PaperSources& sources);
QString UnknownPaperSizeLine();

} // namespace rir
