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

// Items loaded by a function, for the assignment print's loop; an item printed hands its
// problem back to `release`.
class FunctionPrintItems : public TTDXPrintItems {
public:
    FunctionPrintItems(int count, std::function<TTDXProblem*(int)> load, std::function<QString(int)> title,
                       std::function<QString(int)> source, std::function<void(TTDXProblem*)> release)
        : m_count(count), m_load(std::move(load)), m_title(std::move(title)), m_source(std::move(source)),
          m_release(std::move(release))
    {
    }
    int Count() const override { return m_count; }
    TTDXProblem* Load(int index) override
    {
        TTDXProblem* p = m_load(index);
        m_loaded[index] = p;
        return p;
    }
    void Release(int index) override
    {
        if (TTDXProblem* p = m_loaded.take(index))
            m_release(p);
    }
    QString Title(int index) const override { return m_title(index); }
    QString Source(int index) const override { return m_source(index); }

private:
    int m_count;
    std::function<TTDXProblem*(int)> m_load;
    std::function<QString(int)> m_title;
    std::function<QString(int)> m_source;
    std::function<void(TTDXProblem*)> m_release;
    QHash<int, TTDXProblem*> m_loaded;
};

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

// One step of putting the panel back after a print: what it throws is logged, and the next
// step runs all the same.
template <class F>
void restoreStep(F&& f) noexcept
{
    try {
        f();
    } catch (...) {
        logCaught("Restoring the panel after a print");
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
    printer->QuestionLabel =
        TestMode ? QStringLiteral("%1.").arg(CurrentIndex + 1) : strlist::value(list, u"ItemText");
    printer->ItemTitle = itemTitle(CurrentIndex);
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

TTDXProblem* TTDXProblemPanelBase::loadItemForPrint(int index)
{
    // An item that cannot be fetched or read prints its loading-error notice in its place and
    // the print goes on; the log says which item and why.
    LoadError.clear();
    TTDXProblem* p = nullptr;
    QString reason;
    try {
        p = loadItemOrThrow(index);
    } catch (const std::exception& e) {
        reason = exceptionText(e);
    }
    if (p)
        return p;
    // A print being cancelled (its Cancel, the control's closing) prints nothing: the item cut
    // short is no item printed with its notice.
    if (const auto* progress = qobject_cast<const TfrmPrintLoadProgress*>(m_printProgress.data());
        progress && progress->Cancelled)
        return nullptr;
    if (reason.isEmpty())
        reason = !LoadError.isEmpty() ? LoadError : QStringLiteral("the host gave no content for it");
    LogItemNotLoaded(index, itemTitle(index), reason);
    return nullptr;
}

TTDXProblem* TTDXProblemPanelBase::loadItemOrThrow(int index)
{
    const bool slots = TestMode || HomeworkMode;
    const auto slotProblem = [this, index] {
        return index < int(ItemProblems.size()) ? ItemProblems[size_t(index)].get() : nullptr;
    };
    if (slots && slotProblem())
        return slotProblem();
    CurrentIndex = index;
    if (TestMode) {
        ShowTestItem();
        return slotProblem();
    }
    if (HomeworkMode) {
        openItemProblem(index);
        AfterDisplay();
        TTDXProblem* p = slotProblem();
        // An item never opened before counts as started: its result is posted, as opening
        // it would.
        if (p && p == m_problem && !ReviewMode && !p->IsComplete() && !p->ReviewDataLoaded())
            PostHomeworkResult();
        return p;
    }
    // An exercise list keeps the items a print loaded in their slots for the session, with their
    // files: every later print and the screen show the same values.
    if (TTDXProblem* kept = keptListItem(index))
        return kept;
    SetProblem(CreateProblem());
    QString file;
    const bool loaded = loadItemFile(index, false, false, [&file](const QString& f) { file = f; });
    std::unique_ptr<TTDXProblemInfo> package = shownPackage();
    package->ContentFile = file; // deleted with the record, also when the item did not load
    if (!loaded || !m_ownProblem)
        return nullptr;
    m_problem = nullptr;
    return keepListItem(index, std::exchange(m_ownProblem, nullptr), std::move(package));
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
    // The item on the screen prints as it is shown, with its values and its answers, and stays
    // in its slot as the items the print loads do.
    if (exerciseList)
        keepShownListItem();
    try {
        PrintRestore restore{*this, *printer};
        putAsideForPrint(restore, count);
        FunctionPrintItems items(count, [&](int index) {
            // Only the items not loaded yet are loaded for the print.
            TTDXProblem* p = loadItemForPrint(index);
            if (p && headers && OnPrintHeaderCallback) {
                QString header;
                OnPrintHeaderCallback(index, header);
                p->PrintQuestionHeader = header;
            }
            return p;
        }, [this](int index) { return itemTitle(index); }, [this](int index) { return itemSource(index); },
            // The item stays in its slot with its answers; the pictures it decoded for the
            // print go (read again when it is shown), so that the print holds one item's.
            [](TTDXProblem* p) { p->Pictures().forgetDecoded(); });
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
