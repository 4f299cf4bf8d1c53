// Printing an assignment: the items of a list are loaded one by one into problems, each as the
// print comes to it, while the "Building Printout" window shows how far it has got (Cancel
// stops the print and nothing is printed), and each is handed back once its pages are drawn;
// the pages are then printed or previewed together. The problem panel's items (a test's, a
// homework's or an exercise list's) are the player's TTDXPrintItems.
#pragma once

#include <QString>

class QWidget;

namespace rir {

class TTDXPrinter;
class TTDXProblem;
class TfrmPrintLoadProgress;

class TTDXPrintItems {
public:
    virtual ~TTDXPrintItems() = default;
    virtual int Count() const = 0;
    // Item `index` loaded into a problem, with its question header, that lives at least until
    // Release(index); none when it cannot be loaded (it prints the loading-error notice).
    virtual TTDXProblem* Load(int index) = 0;
    // The print is done with item `index` (its pages and answers are drawn): what was made
    // for the print only (its problem, its pictures, its controls) may go.
    virtual void Release(int index) { (void)index; }
    // What names item `index` to a reader of the log or of an error (its title); may be empty.
    virtual QString Title(int index) const
    {
        (void)index;
        return QString();
    }
    // What item `index` is made from (TTDXPrinter::ItemSource::Source); may be empty.
    virtual QString Source(int index) const
    {
        (void)index;
        return QString();
    }
    // The problem item `index` shows (TTDXPrinter::ItemSource::Problem): its Source unless
    // told otherwise.
    virtual QString Problem(int index) const { return Source(index); }
};

// How the log names item `index` (from 0) of an assignment print, with its title or file:
// "Printing the assignment: item 3 "Garden"".
QString PrintedItemName(int index, const QString& name);
// The log line of an item that prints its loading-error notice: its number (from 0), its
// title or file, and why it could not be loaded; answered as well.
QString LogItemNotLoaded(int index, const QString& name, const QString& reason);

// Prints or previews the items as one assignment, each loaded as the print comes to it and
// released once its pages are drawn, with the progress window (made here when none is given).
// Empty when it printed (or previewed), else why nothing was printed (the print cancelled, its
// print dialog cancelled, no file to print to). The printer's own problem is the same
// afterwards.
QString PrintAssignmentItems(TTDXPrinter& printer, TTDXPrintItems& items, bool preview, QWidget* parent = nullptr,
                          TfrmPrintLoadProgress* progress = nullptr);

} // namespace rir
