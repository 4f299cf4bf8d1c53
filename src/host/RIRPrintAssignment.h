// Printing an assignment: the items of a list are loaded one by one into problems, each as the
// print comes to it, while the "Building Printout" window shows how far it has got (Cancel
// stops the print and nothing is printed), and each is handed back once its pages are drawn;
// the pages are then printed or previewed together. Whatever holds the items (a test's or
// homework's navigation list, a list of files) fills TTDXPrintItems.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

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
};

// Items that are problem files, each loaded and its values drawn.
class TTDXPrintFileItems : public TTDXPrintItems {
public:
    explicit TTDXPrintFileItems(QStringList files) : Files(std::move(files)) {}
    QStringList Files;
    // Question headers by item (missing or empty: none).
    QStringList QuestionHeaders;
    // Set on every problem before it loads (style sheet, modes); may be left empty.
    std::function<void(TTDXProblem& problem)> OnPrepareProblem;

    int Count() const override { return int(Files.size()); }
    TTDXProblem* Load(int index) override;
    // The item's problem goes with everything it holds.
    void Release(int index) override;
    QString Title(int index) const override { return Files.value(index).section(u'/', -1); }
    QString Source(int index) const override { return Files.value(index); }

private:
    std::vector<std::unique_ptr<TTDXProblem>> m_loaded;   // by index
};

// The log line of an item that prints its loading-error notice: its number (from 0), its
// title or file, and why it could not be loaded.
void LogItemNotLoaded(int index, const QString& name, const QString& reason);

// Prints or previews the items as one assignment, each loaded as the print comes to it and
// released once its pages are drawn, with the progress window (made here when none is given).
// Empty when it printed (or previewed), else why nothing was printed (the print cancelled, its
// print dialog cancelled, no file to print to). The printer's own problem is the same
// afterwards.
QString PrintAssignmentItems(TTDXPrinter& printer, TTDXPrintItems& items, bool preview, QWidget* parent = nullptr,
                          TfrmPrintLoadProgress* progress = nullptr);

} // namespace rir
