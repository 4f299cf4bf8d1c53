// The problem panel's print entry points: the current problem through the print dialog or the
// preview, and the whole assignment, loading the items not loaded yet into a hidden display
// while the "Building Printout" window shows, with the question headers the host gives.
#include "host/FormPrintProgress.h"
#include "host/RIRPrintAssignment.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanelBase.h"
#include "platform/Exception.h"
#include "platform/StringListUtils.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"

#include <QApplication>
#include <QFile>

namespace rir {

namespace {

// Items loaded by a function, for the assignment print's loop.
class FunctionPrintItems : public TTDXPrintItems {
public:
    FunctionPrintItems(int count, std::function<TTDXProblem*(int)> load) : m_count(count), m_load(std::move(load)) {}
    int Count() const override { return m_count; }
    TTDXProblem* Load(int index) override { return m_load(index); }

private:
    int m_count;
    std::function<TTDXProblem*(int)> m_load;
};

void showPrintError(const std::exception& e, QWidget* parent)
{
    ui::UiService::current().showError(exceptionText(e), parent);
}

} // namespace

void TTDXProblemPanelBase::PrintProblem(const QString& options)
{
    const QStringList list = strlist::fromCommaText(options);
    TTDXPrinter* printer = Printer();
    printer->QuestionLabel =
        TestMode ? QStringLiteral("%1.").arg(CurrentIndex + 1) : strlist::value(list, u"ItemText");
    try {
        if (strlist::indexOf(list, u"preview") >= 0)
            printer->ShowPreview();
        else
            printer->PrintWithDialog();
    } catch (const std::exception& e) {
        showPrintError(e, this);
    }
}

QWidget* TTDXProblemPanelBase::PrintProgressWindow() const
{
    return m_printProgress.data();
}

TTDXProblem* TTDXProblemPanelBase::loadItemForPrint(int index, std::vector<std::unique_ptr<TTDXProblem>>& loose)
{
    const bool slots = TestMode || HomeworkMode;
    if (slots && index < int(ItemProblems.size()) && ItemProblems[size_t(index)])
        return ItemProblems[size_t(index)];
    CurrentIndex = index;
    if (TestMode) {
        ShowTestItem();
        return index < int(ItemProblems.size()) ? ItemProblems[size_t(index)] : nullptr;
    }
    if (HomeworkMode) {
        openItemProblem(index);
        AfterDisplay();
        TTDXProblem* p = index < int(ItemProblems.size()) ? ItemProblems[size_t(index)] : nullptr;
        // An item never opened before counts as started: its result is posted, as opening
        // it would.
        if (p && p == m_problem && !ReviewMode && p->State() != psComplete && !p->ReviewDataLoaded())
            PostHomeworkResult();
        return p;
    }
    // An exercise list keeps no item problems: each item is loaded for this print only.
    QString file;
    if (OnFetchItemCallback)
        OnFetchItemCallback(index, file);
    if (file.isEmpty())
        return nullptr;
    SetProblem(CreateProblem());
    OpenFile(file, false, false);
    QFile::remove(file);
    if (!m_problem)
        return nullptr;
    loose.emplace_back(m_problem);
    m_problem = nullptr;
    return loose.back().get();
}

void TTDXProblemPanelBase::PrintFull(const QString& options)
{
    auto& ui = ui::UiService::current();
    const int count = (TestMode || HomeworkMode) ? int(ItemProblems.size()) : ItemCount();
    if (count <= 0) {
        ui.showInformation(QStringLiteral("This assignment does not have any items to print."), this);
        return;
    }
    const QStringList list = strlist::fromCommaText(options);
    const auto has = [&list](QStringView word) { return strlist::indexOf(list, word) >= 0; };
    const bool preview = has(u"preview");
    const bool headers = has(u"questionheader");

    TTDXPrinter* printer = Printer();
    // Beside the panel, not in it: the disabled panel would disable its Cancel.
    auto* progress = new TfrmPrintLoadProgress(window() != this ? window() : nullptr);
    m_printProgress = progress;
    QWidget* hidden = nullptr;
    std::vector<std::unique_ptr<TTDXProblem>> loose;

    // Everything put aside here comes back on every path.
    QWidget* const savedDisplay = DisplayPanel;
    TTDXProblem* const savedProblem = m_problem;
    const QString savedMember = ExerciseMember;
    const int savedIndex = CurrentIndex;
    const bool wasEnabled = isEnabled();
    const auto restore = [&] {
        printer->AnswerSheet = false;
        printer->Scramble = false;
        // The problem shown last by the loading goes unless an item keeps it.
        if (m_problem != savedProblem && !isCached(m_problem))
            delete m_problem;
        m_problem = savedProblem;
        toolsFollowProblem();
        loose.clear();
        DisplayPanel = savedDisplay;
        delete hidden;
        hidden = nullptr;
        ExerciseMember = savedMember;
        CurrentIndex = savedIndex;
        Printing = false;
        if (HomeworkMode)
            restoreItemPackage(CurrentIndex);
        QApplication::restoreOverrideCursor();
        setEnabled(wasEnabled);
        delete progress;
    };

    setEnabled(false);
    progress->SetProgress(0, count);
    progress->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Printing = true;
    try {
        hidden = new QWidget(savedDisplay ? savedDisplay->parentWidget() : this);
        hidden->hide();
        if (savedDisplay)
            hidden->resize(savedDisplay->size());
        DisplayPanel = hidden;
        if (savedProblem)
            savedProblem->StoreResponses();
        // The current problem is set aside, not freed, while the items load.
        m_problem = nullptr;

        FunctionPrintItems items(count, [&](int index) {
            TTDXProblem* p = loadItemForPrint(index, loose);
            if (p && headers && OnPrintHeaderCallback) {
                QString header;
                OnPrintHeaderCallback(index, header);
                p->PrintQuestionHeader = header;
            }
            return p;
        });
        printer->AnswerSheet = has(u"answersheet");
        printer->Scramble = has(u"scramble");
        printer->QuestionAnswers = has(u"questionanswers");
        PrintAssignmentItems(*printer, items, preview, this, progress);
    } catch (const std::exception& e) {
        restore();
        showPrintError(e, this);
        return;
    }
    restore();
}

} // namespace rir
