// The problem panel's print entry points: the current problem through the print dialog or the
// preview, and the whole assignment, loading the items not loaded yet into a hidden display
// while the "Building Printout" window shows, with the question headers the host gives.
#include "host/FormPrintProgress.h"
#include "host/QuarvelInterfaces.h"
#include "host/RIRPrintAssignment.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanelBase.h"
#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/imaging/PictureBudget.h"
#include "platform/StringListUtils.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QFile>
#include <QHash>

#include <utility>

namespace rir {

namespace {

// Names in the log the option words of a print member (`member`) that are neither among
// `words` nor a "Name=value" of one of `names`; they are ignored.
void warnUnknownPrintOptions(const char* member, const QStringList& list, const QStringList& words,
                             const QStringList& names = {})
{
    for (const QString& option : list) {
        const QString w = option.trimmed();
        const qsizetype eq = w.indexOf(u'=');
        if (w.isEmpty() || words.contains(w, Qt::CaseInsensitive) ||
            (eq > 0 && names.contains(w.left(eq).trimmed(), Qt::CaseInsensitive)))
            continue;
        QStringList known = words;
        for (const QString& name : names)
            known << name + QStringLiteral("=...");
        qWarning("%s: the option \"%s\" is not known and is ignored (known: %s)", member, qUtf8Printable(w),
                 qUtf8Printable(known.join(QStringLiteral(", "))));
    }
}

// The value of the option "Name=value" named `name` (blanks around the name and the value
// dropped, the name's case ignored); empty when there is none.
QString optionValue(const QStringList& list, QStringView name)
{
    for (const QString& option : list) {
        const qsizetype eq = option.indexOf(u'=');
        if (eq > 0 && QStringView(option).left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return option.mid(eq + 1).trimmed();
    }
    return QString();
}

// One step of putting the panel back after a print (or of letting go of an item printed, `what`
// says): what it throws is logged, and the next step runs all the same.
template <class F>
void restoreStep(F&& f, const char* what = "Restoring the panel after a print") noexcept
{
    try {
        f();
    } catch (...) {
        logCaught(what);
    }
}

// The text of whatever a print threw, shown in a box and kept for the caller.
QString caughtPrintError()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("The print failed with an unknown error.");
    }
}

} // namespace

bool TTDXProblemPanelBase::printFailed(const QString& error)
{
    ui::UiService::current().showError(error, this);
    // Kept once the box is closed: a print asked for while it was up starts with no error.
    m_printError = error;
    return false;
}

bool TTDXProblemPanelBase::PrintProblem(const QString& options)
{
    const ui::KeyboardComesBack keyboard;
    m_printError.clear();
    const QStringList list = strlist::fromCommaText(options);
    warnUnknownPrintOptions("PrintProblem", list, {QStringLiteral("preview")}, {QStringLiteral("ItemText")});
    TTDXPrinter* printer = Printer();
    // While an assignment print works on its items, the problem the student sees prints with a
    // printer of its own: the assignment's printer holds that print's pages and options, and
    // its problem is the item being loaded.
    std::unique_ptr<TTDXPrinter> shownPrinter;
    if (m_printSetAside) {
        shownPrinter = std::make_unique<TTDXPrinter>(this);
        shownPrinter->SetProblem(m_printShownProblem);
        shownPrinter->SetPrinter(printer->Printer());
        shownPrinter->SetPrintHeader(printer->PrintHeader());
        shownPrinter->OnPrintDialog = printer->OnPrintDialog;
        shownPrinter->OnShowPreview = printer->OnShowPreview;
        printer = shownPrinter.get();
    }
    const int index = ShownIndex();
    printer->QuestionLabel = TestMode ? QStringLiteral("%1.").arg(index + 1) : optionValue(list, u"ItemText");
    printer->ItemTitle = itemTitle(index);
    try {
        if (strlist::indexOf(list, u"preview") >= 0) {
            printer->ShowPreview();
        } else {
            // A print the student cancelled, or that had no file to go to, printed nothing: the
            // call that asked says so.
            if (!printer->ConfirmPrintDialog()) {
                m_printError = TTDXPrinter::CancelledText();
                return false;
            }
            printer->Prepare();
            if (!printer->Print()) {
                m_printError = TTDXPrinter::NoFileText();
                return false;
            }
        }
    } catch (...) {
        return printFailed(caughtPrintError());
    }
    return true;
}

QWidget* TTDXProblemPanelBase::PrintProgressWindow() const
{
    return m_printProgress.data();
}

QString TTDXProblemPanelBase::itemTitle(int index) const
{
    return index >= 0 && index < ItemCount() ? CutText(GetItem(index).Title, TTDXExerciseInfo::MaxNamingTitle) : QString();
}

QString TTDXProblemPanelBase::itemSource(int index) const
{
    if (index < 0 || index >= ItemCount())
        return QString();
    // The alias names the problem (a local list's file); without one, the id does.
    const TTDXExerciseInfo& item = GetItem(index);
    if (!item.IdAlias.isEmpty())
        return QStringLiteral("alias:") + item.IdAlias;
    return item.Id >= 0 ? QStringLiteral("id:%1").arg(item.Id) : QString();
}

// Everything put aside for an assignment print comes back on every path, whatever is thrown, by
// the destructor; a step of it that fails does not keep the others from running.
struct TTDXProblemPanelBase::PrintRestore {
    TTDXProblemPanelBase& panel;
    TTDXPrinter& printer;
    QWidget* const savedDisplay = panel.DisplayPanel;
    TTDXProblem* const savedProblem = panel.m_problem;
    // The panel's own problem, set aside while the items load.
    std::unique_ptr<TTDXProblem> savedOwn = std::move(panel.m_ownProblem);
    // What loading the items changes of the shown problem's package and book reference.
    const std::unique_ptr<TTDXProblemInfo> savedPackage = panel.shownPackage();
    const QString savedContentFile = panel.ContentFile;
    const QString savedBookRef = panel.BookRef;
    const int savedIndex = panel.CurrentIndex;
    // Items that fail to load while the print runs do not change what the panel reports.
    const QString savedLoadError = panel.LoadError;
    const bool wasEnabled = panel.isEnabled();
    QWidget* hidden = nullptr;
    // The progress window belongs to the window that holds the control: the host may delete
    // it with the control's window while the print runs.
    QPointer<TfrmPrintLoadProgress> progress{};
    bool cursorSet = false;

    ~PrintRestore();
};

TTDXProblemPanelBase::PrintRestore::~PrintRestore()
{
    restoreStep([&] {
        printer.AnswerSheet = false;
        printer.Scramble = false;
        printer.EveryStep = false;
    });
    restoreStep([&] {
        // The problem shown last by the loading goes unless an item keeps it.
        panel.showProblem(savedProblem, std::move(savedOwn));
    });
    restoreStep([&] {
        panel.DisplayPanel = savedDisplay;
        delete hidden;
        hidden = nullptr;
    });
    restoreStep([&] {
        panel.applyPackage(*savedPackage);
        panel.ContentFile = savedContentFile;
        panel.BookRef = savedBookRef;
        panel.CurrentIndex = savedIndex;
        panel.LoadError = savedLoadError;
        panel.Printing = false;
        if (panel.HomeworkMode)
            panel.restoreItemPackage(panel.CurrentIndex);
    });
    restoreStep([&] {
        if (cursorSet)
            QApplication::restoreOverrideCursor();
    });
    restoreStep([&] { panel.setEnabled(wasEnabled); });
    restoreStep([&] { delete progress.data(); });
    panel.m_printSetAside = false;
    panel.m_printShownProblem = nullptr;
}

void TTDXProblemPanelBase::putAsideForPrint(PrintRestore& restore, int count)
{
    // Beside the panel, not in it: the disabled panel would disable its Cancel.
    m_printShownProblem = restore.savedProblem;
    m_printShownIndex = restore.savedIndex;
    m_printSetAside = true;
    restore.progress = new TfrmPrintLoadProgress(window() != this ? window() : nullptr);
    m_printProgress = restore.progress;
    setEnabled(false);
    restore.progress->SetProgress(0, count);
    restore.progress->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    restore.cursorSet = true;
    Printing = true;
    QWidget* const savedDisplay = restore.savedDisplay;
    restore.hidden = new QWidget(savedDisplay ? savedDisplay->parentWidget() : this);
    restore.hidden->hide();
    if (savedDisplay)
        restore.hidden->resize(savedDisplay->size());
    DisplayPanel = restore.hidden;
    if (restore.savedProblem)
        restore.savedProblem->StoreResponses();
    // The current problem is set aside, not freed, while the items load.
    m_problem = nullptr;
}

// The items of the assignment as its print takes them, one at a time. An item the student's
// session holds (a test's or a homework's item in its slot, the exercise-list item on the
// screen) prints as it stands and stays. Any other is loaded for the print, drawn, and let go
// whole before the next loads (its problem with its objects, controls and pictures, and its
// file), the state it was printed in kept (takePrintedState), so that a print holds one item
// at a time whatever its length, and the screen and every later print show the values
// printed.
class TTDXProblemPanelBase::PrintItems : public TTDXPrintItems {
public:
    PrintItems(TTDXProblemPanelBase& panel, const PrintRestore& restore, int count, bool headers)
        : m_panel(panel), m_restore(restore), m_count(count), m_headers(headers)
    {
    }
    ~PrintItems() override
    {
        restoreStep([&] { letGo(); }, "Letting go of an item printed");
    }
    PrintItems(const PrintItems&) = delete;
    PrintItems& operator=(const PrintItems&) = delete;

    int Count() const override { return m_count; }
    TTDXProblem* Load(int index) override
    {
        TTDXProblem* p = held(index);
        if (!p)
            p = load(index);
        // What the item says while it prints (a picture refused, a mistake met in a step
        // printed) names it.
        if (p)
            p->SaidAs = PrintedItemName(index, m_panel.itemTitle(index));
        if (p && m_headers && m_panel.OnPrintHeaderCallback) {
            QString header;
            m_panel.OnPrintHeaderCallback(index, header);
            p->PrintQuestionHeader = header;
        }
        return p;
    }
    // Called as the printer lets go of the item on every path (a print that stops too): what
    // fails here is logged, and the print goes on or stops as it would.
    void Release(int index) override
    {
        restoreStep([&] {
            if (index == m_loadedIndex && m_loaded) {
                keepPrintedState(index, *m_loaded);
                keepIfNotStored(index);
                letGo();
            } else if (TTDXProblem* p = held(index)) {
                p->SaidAs.clear();
                // What the print decoded of the item's pictures goes (read again when it shows).
                p->LetGoOfDecodedPictures();
                // The exercise-list item on the screen is let go once another item shows.
                if (!m_panel.TestMode && !m_panel.HomeworkMode)
                    keepPrintedState(index, *p);
            }
        }, "Letting go of an item printed");
    }
    QString Title(int index) const override { return m_panel.itemTitle(index); }
    // Items loaded for the print of one problem print alike; an item the session holds prints
    // as the student left it, like no other.
    QString Source(int index) const override { return held(index) ? QString() : m_panel.itemSource(index); }
    // Its pictures are those of every item of its problem, held or loaded.
    QString Problem(int index) const override { return m_panel.itemSource(index); }

private:
    // The problem the student's session holds for item `index`, or none.
    TTDXProblem* held(int index) const
    {
        if (m_panel.TestMode || m_panel.HomeworkMode)
            return index >= 0 && index < int(m_panel.ItemProblems.size()) ? m_panel.ItemProblems[size_t(index)].get()
                                                                           : nullptr;
        const bool shownOwn = m_restore.savedOwn && m_restore.savedProblem == m_restore.savedOwn.get();
        return index == m_restore.savedIndex && shownOwn ? m_restore.savedProblem : nullptr;
    }

    // Item `index` loaded for the print. An item that cannot be fetched or read prints its
    // loading-error notice in its place and the print goes on; the log says which item and
    // why.
    TTDXProblem* load(int index)
    {
        m_panel.LoadError.clear();
        TTDXProblem* p = nullptr;
        QString reason;
        try {
            p = loadOrThrow(index);
        } catch (const std::exception& e) {
            reason = exceptionText(e);
        }
        if (p) {
            // The lines of its load, as the screen's load log tells them, naming the item.
            const QString name = PrintedItemName(index, m_panel.itemTitle(index));
            for (const QString& line : p->LoadNotes())
                qWarning("%s", qUtf8Printable(name + QStringLiteral(": load log: ") + line));
            return p;
        }
        letGo();
        // A print being cancelled (its Cancel, the control's closing) prints nothing: the item
        // cut short is no item printed with its notice.
        if (const auto* progress = qobject_cast<const TfrmPrintLoadProgress*>(m_panel.m_printProgress.data());
            progress && progress->Cancelled)
            return nullptr;
        if (reason.isEmpty())
            reason = !m_panel.LoadError.isEmpty() ? m_panel.LoadError : QStringLiteral("the host gave no content for it");
        const QString line = LogItemNotLoaded(index, m_panel.itemTitle(index), reason);
        if (m_panel.OnPrintItemNotLoaded)
            m_panel.OnPrintItemNotLoaded(line);
        return nullptr;
    }

    TTDXProblem* loadOrThrow(int index)
    {
        TTDXProblemPanelBase& panel = m_panel;
        m_loadedIndex = index;
        panel.CurrentIndex = index;
        // The item loads as it would to be shown, into its slot, and leaves the slot to the
        // print at once: the slot stays as the session left it.
        const auto fromSlot = [&] {
            if (index < int(panel.ItemProblems.size()))
                m_loaded = std::move(panel.ItemProblems[size_t(index)]);
            if (index < int(panel.ItemPackages.size()))
                m_loadedPackage = std::move(panel.ItemPackages[size_t(index)]);
            return m_loaded.get();
        };
        if (panel.TestMode) {
            panel.ShowTestItem();
            return fromSlot();
        }
        if (panel.HomeworkMode) {
            panel.openItemProblem(index);
            TTDXProblem* p = index < int(panel.ItemProblems.size()) ? panel.ItemProblems[size_t(index)].get() : nullptr;
            if (!p)
                return nullptr;
            panel.AfterDisplay();
            // An item never opened before counts as started: its result is posted, as opening
            // it would.
            if (p == panel.m_problem && !panel.ReviewMode && !p->IsComplete() && !p->ReviewDataLoaded())
                panel.PostHomeworkResult();
            return fromSlot();
        }
        panel.SetProblem(panel.CreateProblem());
        m_loadedPackage = panel.shownPackage();
        // The package deletes the item's file with itself, also when the item did not load.
        const bool loaded =
            panel.loadItemFile(index, false, false, [this](const QString& f) { m_loadedPackage->ContentFile = f; });
        if (!loaded || !panel.m_ownProblem)
            return nullptr;
        m_loaded = std::move(panel.m_ownProblem);
        return m_loaded.get();
    }

    void keepPrintedState(int index, TTDXProblem& p)
    {
        // Saved work that could not be read is written back as it was read: it is no state.
        if (p.SavedWorkNotRead() || index < 0 || index >= m_panel.ItemCount())
            return;
        std::vector<QByteArray>& states = m_panel.m_printedStates;
        if (states.size() < size_t(m_panel.ItemCount()))
            states.resize(size_t(m_panel.ItemCount()));
        states[size_t(index)] = p.GetReviewDataBytes();
    }

    // An item whose post at the print failed (a homework's item posted as it loads) goes back
    // to its slot, where the hand-in and the closing post it again (a move posts only the item
    // it leaves, this one once the student has opened it): what the server lacks is never let
    // go.
    void keepIfNotStored(int index)
    {
        TTDXProblemPanelBase& panel = m_panel;
        if (!(panel.TestMode || panel.HomeworkMode) || m_loaded->UnpostedResult() == TTDXProblem::NoUnpostedResult
            || index >= int(panel.ItemProblems.size()) || panel.ItemProblems[size_t(index)])
            return;
        if (panel.m_problem == m_loaded.get()) {
            panel.ClearDisplay();
            panel.showProblem(nullptr, nullptr);
        }
        m_loaded->SaidAs.clear();
        m_loaded->LetGoOfDecodedPictures();
        panel.ItemProblems[size_t(index)] = std::move(m_loaded);
        if (index < int(panel.ItemPackages.size()) && !panel.ItemPackages[size_t(index)])
            panel.ItemPackages[size_t(index)] = std::move(m_loadedPackage);
    }

    // The item loaded for the print goes whole, with its display and its file; so does what
    // a load that failed left (the session's own problems are set aside meanwhile).
    void letGo()
    {
        TTDXProblem* const shown = m_panel.m_problem;
        if (shown && (shown == m_loaded.get() || shown == m_panel.m_ownProblem.get())) {
            m_panel.ClearDisplay();
            m_panel.showProblem(nullptr, nullptr);
        }
        m_loaded.reset();
        m_loadedPackage.reset();
        m_loadedIndex = -1;
    }

    TTDXProblemPanelBase& m_panel;
    const PrintRestore& m_restore;
    const int m_count;
    const bool m_headers;
    int m_loadedIndex = -1;
    std::unique_ptr<TTDXProblem> m_loaded;
    std::unique_ptr<TTDXProblemInfo> m_loadedPackage;
};

bool TTDXProblemPanelBase::PrintFull(const QString& options)
{
    const ui::KeyboardComesBack keyboard;
    m_printError.clear();
    auto& ui = ui::UiService::current();
    const int count = (TestMode || HomeworkMode) ? int(ItemProblems.size()) : ItemCount();
    if (count <= 0) {
        // Nothing printed: the call that asked says so.
        const QString none = QStringLiteral("This assignment does not have any items to print.");
        ui.showInformation(none, this);
        // Kept once the box is closed: a print asked for while it was up starts with no error.
        m_printError = none;
        return false;
    }
    const QStringList list = strlist::fromCommaText(options);
    warnUnknownPrintOptions("PrintFull", list, com::printFullOptionWords());
    const auto has = [&list](QStringView word) { return strlist::indexOf(list, word) >= 0; };
    const bool preview = has(u"preview");
    const bool headers = has(u"questionheader");
    // An exercise list is a worksheet: each of its items prints every step, not only the
    // steps reached (a test prints what was reached; a homework item prints every step anyway).
    const bool exerciseList = !TestMode && !HomeworkMode;

    TTDXPrinter* printer = Printer();
    try {
        PrintRestore restore{*this, *printer};
        putAsideForPrint(restore, count);
        PrintItems items(*this, restore, count, headers);
        printer->AnswerSheet = has(u"answersheet");
        printer->Scramble = has(u"scramble");
        printer->QuestionAnswers = has(u"questionanswers");
        printer->EveryStep = exerciseList;
        // Loading stopped by its Cancel (or by the control's closing), a print dialog the
        // student cancelled, no file to print to: nothing was printed, and the call says so.
        if (const QString nothing = PrintAssignmentItems(*printer, items, preview, this, restore.progress);
            !nothing.isEmpty()) {
            m_printError = nothing;
            return false;
        }
    } catch (...) {
        return printFailed(caughtPrintError());
    }
    return true;
}

} // namespace rir
