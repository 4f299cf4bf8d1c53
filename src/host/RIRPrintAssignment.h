// Printing an assignment: the items of a list are loaded one by one into problems while the
// "Building Printout" window shows how far it has got (Cancel stops the loading and nothing
// is printed), and then printed or previewed together. Whatever holds the items (a test's or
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
    // Item `index` loaded into a problem, with its question header, that lives at least as
    // long as the items; none when it cannot be loaded (it prints the loading-error notice).
    virtual TTDXProblem* Load(int index) = 0;
    // What names item `index` to a reader of the log or of an error (its title); may be empty.
    virtual QString Title(int index) const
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
    QString Title(int index) const override { return Files.value(index).section(u'/', -1); }

private:
    std::vector<std::unique_ptr<TTDXProblem>> m_loaded;
};

// The log line of an item that prints its loading-error notice: its number (from 0), its
// title or file, and why it could not be loaded.
void LogItemNotLoaded(int index, const QString& name, const QString& reason);

// Loads every item with the progress window (made here when none is given) and prints or
// previews them as one assignment. Empty when it printed (or previewed), else why nothing was
// printed (the loading or the print dialog cancelled, no file to print to). The printer's own
// problem is the same afterwards.
QString PrintAssignmentItems(TTDXPrinter& printer, TTDXPrintItems& items, bool preview, QWidget* parent = nullptr,
                          TfrmPrintLoadProgress* progress = nullptr);

} // namespace rir
