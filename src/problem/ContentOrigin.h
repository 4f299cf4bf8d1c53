// Where the files that a problem's rich text names (its pictures) are read from: the folder of
// the problem file, or of the package that holds it; none for a problem that came from a
// server or from the page, with the reason said for each picture. Content read through a
// copy (a download, a member taken out of a package) is known by its copy: whoever makes the
// copy notes it with the origin of what it was taken from. A file no one noted is its own:
// its folder.
#pragma once

#include <QString>

namespace rir::contentorigin {

struct Origin {
    QString folder;    // absolute; empty: no files are read
    QString refusal;   // why none, when `folder` is empty
};

// Notes the origin of a copy (a new temporary file; the notes of copies that are gone are let
// go).
void Note(const QString& copy, const Origin& origin);
// The origin of a file: as noted for a copy, else the file's own folder.
Origin Of(const QString& file);

// The reasons said for pictures that are not read from files.
QString FromServer();
QString FromPage();
QString NotFromFile();

} // namespace rir::contentorigin
