// An assignment served from a local folder instead of a course server: a navigation list
// file whose items name their problem files (bare file names, in the list's folder) by their
// "idalias". The form asks for the list and the items through host events, answered here.
#pragma once

#include <QString>

namespace rir {

class TPlayerActiveForm;

class TLocalAssignment {
public:
    // Sets the form up to open the list file: event mode, the list and exercise URLs as host
    // events, and the panel's event answers. Raises rir::Exception when the list cannot be read.
    static void Serve(TPlayerActiveForm& form, const QString& listFile);
    // The problem file of an item, as a file URL: the idalias of the item with that id, a bare
    // file name in the list's folder; empty when there is no such item. An item whose name is
    // not a bare name of a regular file there (files::bareFileUrlInFolder) raises
    // rir::Exception with the reason.
    static QString ItemFile(const QString& listFile, int id);
};

} // namespace rir
