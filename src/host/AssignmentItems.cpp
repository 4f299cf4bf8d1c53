// The assignment logic of the problem panel: tests, homework and exercise lists opened item
// by item with one problem kept per item, the moves between items with the store and
// completion checks that keep the student's work, checking, new versions, the hand-in of a
// test with its summary, essay grades and learning aides.
#include "host/RIRProblemPanelBase.h"
#include "host/ResultFields.h"

#include "platform/Exception.h"
#include "platform/ShownText.h"
#include "platform/ui/UiService.h"
#include "problem/ProblemNotes.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <utility>

namespace rir {

namespace {


// What a check says to the student where it cannot grade: the problem's own answer cannot be
// worked out (named in the problem's log with its object).
QString answerNotGradedText()
{
    return QStringLiteral("Your answer cannot be checked: this problem's correct answer cannot be worked out. "
                          "This is a mistake in the problem, not in your answer.");
}

QString notCompleteTestText()
{
    return QStringLiteral("You have not completed all parts of this exercise.\r\n\r\nDo you want to complete this "
                          "exercise now?");
}

QString notCompleteExerciseText()
{
    return QStringLiteral("Warning! You will not receive credit for this exercise until you have:\r\n\r\n"
                          "             1. Answered all parts\r\n"
                          "             2. Clicked Check Answer for each part\r\n\r\n"
                          "Do you want to complete this exercise now?");
}

QString notShownWholeText(bool test)
{
    return test ? QStringLiteral("A part of this question could not be shown, so it cannot be answered whole: it counts as "
                                 "incorrect.\r\n\r\nDo you want to stay on this question?")
                : QStringLiteral("A part of this exercise could not be shown, so it cannot be completed: you will not "
                                 "receive credit for it.\r\n\r\nDo you want to stay on this exercise?");
}

// The reason kept when the host gave an item no content.
QString noItemContent()
{
    return QStringLiteral("the host gave no content for it.");
}

} // namespace

// ---- records and caches ----

void TTDXProblemPanelBase::ClearItems()
{
    freeItemCaches();
    Items.clear();
}

void TTDXProblemPanelBase::AddItem(const TTDXExerciseInfo& item)
{
    Items.push_back(item);
}

TTDXExerciseInfo* TTDXProblemPanelBase::CurrentItem()
{
    if (CurrentIndex < 0 || CurrentIndex >= ItemCount())
        return nullptr;
    return &Items[size_t(CurrentIndex)];
}

void TTDXProblemPanelBase::freeItemCaches()
{
    std::vector<std::unique_ptr<TTDXProblem>> problems;
    problems.swap(ItemProblems);
    if (m_problem && !m_ownProblem)
        showProblem(nullptr, nullptr); // the problem shown was an item's
    problems.clear();
    ItemPackages.clear();
    m_itemRecords.clear();
    m_printedStates.clear();
}

void TTDXProblemPanelBase::keepItemRecords()
{
    // Each item of a test or a homework keeps what the student did with it, whatever problem
    // is shown for it.
    m_itemRecords.clear();
    for (int i = 0; i < ItemCount(); ++i) {
        auto record = std::make_shared<TTDXItemRecord>();
        record->Index = i;
        m_itemRecords.push_back(std::move(record));
    }
}

void TTDXProblemPanelBase::takePrintedState()
{
    const int index = m_loadingItem;
    if (!m_problem || index < 0 || index >= int(m_printedStates.size()) || m_printedStates[size_t(index)].isEmpty())
        return;
    // The host's saved work of the item is the student's (a homework's print posted it), and
    // saved work that could not be read is not covered up.
    if (m_problem->ReviewDataLoaded() || m_problem->SavedWorkNotRead())
        return;
    try {
        m_problem->LoadReviewDataFromBytes(m_printedStates[size_t(index)]);
    } catch (const std::exception& e) {
        // The item then shows values of its own: the log says so.
        m_problem->LogWarning(QStringLiteral("The values printed for %1 could not be put back: %2")
                                  .arg(ItemLabel(index), exceptionText(e)));
    }
}

QString TTDXProblemPanelBase::ItemIdentifier(int index) const
{
    const TTDXExerciseInfo& item = GetItem(index);
    return QStringLiteral("%1.%2.%3").arg(item.ChapterId).arg(item.SectionId).arg(item.ExerciseId);
}

QString TTDXProblemPanelBase::ItemLabel(int index) const
{
    if (index < 0 || index >= ItemCount())
        return QString();
    const QString title = Items[size_t(index)].NamingTitle();
    return title.isEmpty() ? QStringLiteral("item %1").arg(index + 1) : QStringLiteral("item %1 (%2)").arg(index + 1).arg(title);
}

int TTDXProblemPanelBase::CountTriedItems() const
{
    return int(std::count_if(Items.begin(), Items.end(), [](const TTDXExerciseInfo& i) { return i.LastCorrect >= 0; }));
}

// ---- opening ----

void TTDXProblemPanelBase::OpenTest(int startIndex)
{
    if (Items.empty())
        return;
    SetProblem(nullptr);
    freeItemCaches();
    CurrentIndex = std::clamp(startIndex, 0, ItemCount() - 1);
    ItemProblems.resize(Items.size());
    ItemPackages.resize(Items.size());
    keepItemRecords();
    TestMode = true;
    HomeworkMode = false;
    RebuildNavigation();
    UpdateSidePanels();
    ShowTestItem();
    RefreshButtons();
}

void TTDXProblemPanelBase::OpenHomework(int startIndex)
{
    if (Items.empty())
        return;
    SetProblem(nullptr);
    freeItemCaches();
    CurrentIndex = std::clamp(startIndex, 0, ItemCount() - 1);
    ItemProblems.resize(Items.size());
    ItemPackages.resize(Items.size());
    keepItemRecords();
    TestMode = false;
    HomeworkMode = true;
    RebuildNavigation();
    UpdateSidePanels();
    ShowHomeworkItem();
}

void TTDXProblemPanelBase::OpenListItem(int index)
{
    TestMode = false;
    HomeworkMode = false;
    CurrentIndex = Items.empty() ? 0 : std::clamp(index, 0, ItemCount() - 1);
    RebuildNavigation();
    UpdateSidePanels();
    openListItemFile();
}

void TTDXProblemPanelBase::openListItemFile()
{
    if (CurrentIndex < 0 || CurrentIndex >= ItemCount())
        return;
    // A problem some slot keeps stays there: the item loads into a problem of its own.
    if (m_problem && !m_ownProblem)
        SetProblem(nullptr);
    // The item's file stays the content file, so that its package members can be read later.
    // An item that cannot be fetched, or that the host gives no content for, shows the error
    // page, as an item of a test does: no problem is left standing in its place.
    try {
        if (!loadItemFile(CurrentIndex, false, false, [this](const QString& file) {
                if (!m_listFile.isEmpty() && m_listFile != file)
                    QFile::remove(m_listFile);
                m_listFile = file;
            }))
            showItemError(CurrentIndex, noItemContent());
        else if (m_problem)
            // The log names the item's results as the student's words do.
            SetProblemLogName(m_problem, ItemLabel(CurrentIndex));
    } catch (const std::exception& e) {
        showItemError(CurrentIndex, exceptionText(e));
    }
}

QString TTDXProblemPanelBase::itemFailureName(int index) const
{
    // A print names the item in its own line.
    if (Printing)
        return QString();
    QString name = ItemLabel(index);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

bool TTDXProblemPanelBase::loadItemFile(int index, bool test, bool homework,
                                        const std::function<void(const QString&)>& keepFile)
{
    QString file;
    if (OnFetchItemCallback)
        OnFetchItemCallback(index, file);
    if (file.isEmpty())
        return false;
    const auto removeTemporary = qScopeGuard([&] {
        if (!keepFile)
            QFile::remove(file);
    });
    if (keepFile)
        keepFile(file);
    // The item's file is a copy the host handed over: a load that fails names the item.
    QScopedValueRollback named(ContentAddress, itemFailureName(index));
    // A print let go of the item: it is shown (or printed again) as it was printed.
    QScopedValueRollback item(m_loadingItem, index);
    OpenFile(file, test, homework);
    return true;
}

bool TTDXProblemPanelBase::openItemIntoSlot(int index, const std::function<void(TTDXProblem&)>& prepare, bool test,
                                            bool homework, const std::function<void(const QString&)>& keepFile)
{
    try {
        std::unique_ptr<TTDXProblem> p = CreateItemProblem(index);
        prepare(*p);
        SetProblem(std::move(p));
        if (!loadItemFile(index, test, homework, keepFile)) {
            showItemError(index, noItemContent());
            return false;
        }
    } catch (const std::exception& e) {
        showItemError(index, exceptionText(e));
        return false;
    }
    // A problem that failed to load is gone already: the slot then stays empty.
    if (m_ownProblem && index < int(ItemProblems.size()))
        ItemProblems[size_t(index)] = std::move(m_ownProblem);
    return true;
}

std::unique_ptr<TTDXProblem> TTDXProblemPanelBase::CreateItemProblem(int index)
{
    std::unique_ptr<TTDXProblem> p = CreateProblem();
    p->TestMode = TestMode;
    p->HomeworkMode = HomeworkMode;
    if (index >= 0) {
        p->ExerciseId = ItemIdentifier(index);
        SetProblemLogName(p.get(), ItemLabel(index));
        if (index < int(m_itemRecords.size()))
            p->ShareRecord(m_itemRecords[size_t(index)]);
    }
    return p;
}

std::unique_ptr<TTDXProblem> TTDXProblemPanelBase::CreateItemProblem()
{
    return CreateItemProblem(CurrentIndex >= 0 && CurrentIndex < ItemCount() ? CurrentIndex : -1);
}

void TTDXProblemPanelBase::showItemError(int index, const QString& reason)
{
    SetProblem(nullptr);
    ClearDisplay();
    // Nothing of the item shown before stays: no package is open, none of its members or
    // media can be opened for this one.
    applyPackage(TTDXProblemInfo());
    BookRef.clear();
    const QString name = itemFailureName(index);
    ShowErrorState(name.isEmpty() ? reason : name + QStringLiteral(": ") + reason);
}

void TTDXProblemPanelBase::ShowTestItem()
{
    if (CurrentIndex < 0) {
        SetProblem(nullptr);
        ClearDisplay();
        BuildReviewSummary(HandedInText, TimeSpent);
        ShowTestSummary();
        UpdateAll();
        UpdateTimeDisplay(-1);
        return;
    }
    if (CurrentIndex >= int(ItemProblems.size()))
        return;
    if (TTDXProblem* cached = ItemProblems[size_t(CurrentIndex)].get()) {
        showProblem(cached, nullptr);
        restoreItemPackage(CurrentIndex);
        cached->ReviewMode = ReviewMode;
        ClearDisplay();
        Redisplay();
        return;
    }
    openItemProblem(CurrentIndex);
}

std::unique_ptr<TTDXProblemInfo> TTDXProblemPanelBase::shownPackage() const
{
    auto info = std::make_unique<TTDXProblemInfo>();
    info->ExerciseMember = ExerciseMember;
    info->GuidedMember = GuidedMember;
    info->SampleMember = SampleMember;
    info->GuidedSolutionActive = GuidedSolutionActive;
    info->MediaGroups = MediaGroups;
    return info;
}

void TTDXProblemPanelBase::restoreItemPackage(int index)
{
    // An item without a package of its own opens none of another's.
    if (index < 0 || index >= int(ItemPackages.size()) || !ItemPackages[size_t(index)]) {
        applyPackage(TTDXProblemInfo());
        return;
    }
    applyPackage(*ItemPackages[size_t(index)]);
}

void TTDXProblemPanelBase::applyPackage(const TTDXProblemInfo& info)
{
    ContentFile = info.ContentFile;
    ExerciseMember = info.ExerciseMember;
    GuidedMember = info.GuidedMember;
    SampleMember = info.SampleMember;
    GuidedSolutionActive = info.GuidedSolutionActive;
    MediaGroups = info.MediaGroups;
}

void TTDXProblemPanelBase::ShowHomeworkItem()
{
    if (CurrentIndex < 0 || CurrentIndex >= int(ItemProblems.size()))
        return;
    if (TTDXProblem* cached = ItemProblems[size_t(CurrentIndex)].get()) {
        showProblem(cached, nullptr);
        restoreItemPackage(CurrentIndex);
        cached->HomeworkMode = true;
        ClearDisplay();
        Redisplay();
        return;
    }
    openItemProblem(CurrentIndex);
}

void TTDXProblemPanelBase::openItemProblem(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    if (ItemPackages.size() < Items.size())
        ItemPackages.resize(Items.size());
    // The record keeps (and finally deletes) the item's file, so that its members open as
    // long as the item is shown again.
    QString file;
    const bool test = TestMode;
    const auto prepare = [this, test](TTDXProblem& p) {
        if (test) {
            p.ReviewMode = ReviewMode;
            return;
        }
        p.ReviewMode = false;
        p.HomeworkReviewMode = ReviewMode;
        p.HomeworkMode = true;
    };
    const bool opened = openItemIntoSlot(index, prepare, test, !test, [&file](const QString& f) { file = f; });
    std::unique_ptr<TTDXProblemInfo> info = shownPackage();
    info->ContentFile = file;
    info->GuidedSolutionActive = false;
    // An item that did not open keeps no record: its file goes with the one made here.
    if (opened)
        ItemPackages[size_t(index)] = std::move(info);
}

// ---- moving between items ----

void TTDXProblemPanelBase::ShowTestItemAt(int index)
{
    if (ItemProblems.empty())
        return;
    const int i = std::clamp(index, 0, int(ItemProblems.size()) - 1);
    if (i == CurrentIndex && m_problem)
        return;
    if (!leaveShownItem(i))
        return;
    CurrentIndex = i;
    ShowTestItem();
}

void TTDXProblemPanelBase::ShowHomeworkItemAt(int index)
{
    if (index == CurrentIndex && m_problem)
        return;
    // An index outside the list shows nothing (and leaves the current item as it is).
    if (index < 0 || index >= int(ItemProblems.size()))
        return;
    if (CurrentIndex < 0 || leaveShownItem(index)) {
        CurrentIndex = index;
        ShowHomeworkItem();
    }
}

void TTDXProblemPanelBase::ShowListItemAt(int index)
{
    if (index != CurrentIndex || !m_problem) {
        if (!leaveShownItem(index))
            return;
        CurrentIndex = index;
        openListItemFile();
    }
}

void TTDXProblemPanelBase::NextQuestion()
{
    if (CurrentIndex >= int(ItemProblems.size()) - 1)
        return;
    if (TestMode && !CheckProblemComplete(true, false))
        return;
    if (!leaveShownItem(CurrentIndex + 1))
        return;
    ++CurrentIndex;
    ShowTestItem();
}

void TTDXProblemPanelBase::PreviousQuestion()
{
    if (CurrentIndex <= 0)
        return;
    if (TestMode && !CheckProblemComplete(true, false))
        return;
    if (!leaveShownItem(CurrentIndex - 1))
        return;
    --CurrentIndex;
    ShowTestItem();
}

void TTDXProblemPanelBase::GoToItem(int oneBasedIndex)
{
    StoreQuestion();
    CurrentIndex = oneBasedIndex - 1;
    ShowTestItem();
}

// ---- storing ----

bool TTDXProblemPanelBase::StoreQuestion()
{
    if (TestMode && !ReviewMode && m_problem)
        return m_problem->PostStatus(false);
    return true;
}

bool TTDXProblemPanelBase::PostHomeworkResult()
{
    if (HomeworkMode && !ReviewMode && m_problem)
        return m_problem->PostCurrentResult();
    return false;
}

bool TTDXProblemPanelBase::storeShownItem(bool leaving)
{
    if (!m_problem || ReviewMode)
        return true;
    // What the kind stores of an item as it stands: a test's answer each time the question is
    // left or handed in, an unfinished homework item's work when it is left.
    if (TestMode)
        return StoreQuestion();
    if (leaving && HomeworkMode && !m_problem->IsComplete())
        return PostHomeworkResult();
    // Every kind: a result whose post failed is posted again, until the server takes it.
    return m_problem->PostNotStored(true);
}

bool TTDXProblemPanelBase::leaveShownItem(int index)
{
    TTDXProblem* const left = m_problem;
    const QPointer<QObject> alive(this);
    if (storeShownItem(true))
        return true;
    // The server refused the item's work as handed in: no dialog said so, the move's words do,
    // each time a move stops there.
    if (alive && left && m_problem == left && !ResultNotTakenReason(left).isEmpty() && !HandedInElsewhere.isEmpty())
        ui::UiService::current().showError(MoveStoppedText(index), this);
    return false;
}

QString TTDXProblemPanelBase::MoveStoppedText(int index) const
{
    return QStringLiteral("The move to item %1 stopped: the server reports %2 already handed in (it answered \"%3\").")
        .arg(index + 1)
        .arg(AssignmentKindText(), ShownText(HandedInElsewhere.section(u'\n', 0, 0).trimmed()));
}

bool TTDXProblemPanelBase::storeBeforeLettingGo(bool goesOn, bool answer)
{
    TTDXProblem* const p = m_problem;
    // Only a result the server lacks is posted here (with `answer`, a test's answer as it
    // stands, too): the road's own posts (a homework's new version) follow it as they always
    // did.
    if (!p || Printing || (p->UnpostedResult() == TTDXProblem::NoUnpostedResult && !(answer && TestMode)))
        return true;
    const QPointer<QObject> alive(this);
    if (storeShownItem(true))
        return true;
    if (!alive)
        return false;
    // The host's load names it in its error line and goes on; the item keeps it all the same.
    if (!goesOn)
        ++m_roadsStopped;
    return false;
}

QString TTDXProblemPanelBase::storeNotStoredItems(bool show)
{
    // A reviewed assignment posts nothing.
    if (ReviewMode)
        return QString();
    const QPointer<QObject> alive(this);
    QString notStored;
    for (int i = 0; alive && i < int(ItemProblems.size()); ++i) {
        TTDXProblem* p = ItemProblems[size_t(i)].get();
        if (!p || p == m_problem || p->UnpostedResult() == TTDXProblem::NoUnpostedResult)
            continue;
        if (show) {
            // The student is left on the item whose answer is not stored.
            CurrentIndex = i;
            showCurrentItem();
            if (alive && !storeShownItem(false))
                return alive ? ItemLabel(i) : QString();
            continue;
        }
        // Posted as it was kept, as the item it belongs to, the item shown staying as it is.
        const bool stored = p->PostNotStored(false);
        if (!alive)
            return QString();
        if (!stored && notStored.isEmpty())
            notStored = ItemLabel(i);
    }
    return notStored;
}

bool TTDXProblemPanelBase::RefusedAsHandedIn() const
{
    // A plain list's refusal is of its item; a test's or a homework's is of all of it.
    return !HandedInElsewhere.isEmpty() && (TestMode || HomeworkMode);
}

void TTDXProblemPanelBase::StoreAtClosing()
{
    // The server said the assignment is handed in: it refused the work posted since, and
    // would refuse whatever the closing posted again.
    if (RefusedAsHandedIn())
        return;
    const QPointer<QObject> alive(this);
    storeShownItem(true);
    if (alive)
        storeNotStoredItems(false);
}

void TTDXProblemPanelBase::showCurrentItem()
{
    if (HomeworkMode)
        ShowHomeworkItem();
    else
        ShowTestItem();
}

bool TTDXProblemPanelBase::AllInputsAnswered() const
{
    return m_problem && m_problem->AllInputsAnswered();
}

bool TTDXProblemPanelBase::IsNotCompleted() const
{
    if (!m_problem || m_problem->HomeworkReviewMode)
        return false;
    // A problem a step of which was not shown can never be completed.
    return m_problem->StepNotShown() || (m_problem->State() != psComplete && m_problem->Answered);
}

bool TTDXProblemPanelBase::CheckProblemComplete(bool withDialogs, bool postIfLeaving)
{
    auto& ui = ui::UiService::current();
    // A problem a step of which could not be shown is not complete, and no answer completes
    // it: the student is told so, and may stay or leave it as it is.
    if (m_problem && m_problem->StepNotShown() && !ReviewMode && !m_problem->HomeworkReviewMode) {
        if (!withDialogs)
            return false;
        if (ui.messageBox(notShownWholeText(TestMode), QString(), ui::MessageType::Warning, ui::MessageButtons::YesNo,
                          this)
            == ui::ResultYes)
            return false;
        if (postIfLeaving && HomeworkMode)
            PostHomeworkResult();
        return true;
    }
    if (TestMode) {
        if (ReviewMode || !m_problem)
            return true;
        if (!m_problem->AnyInputAnswered() || m_problem->AllInputsAnswered())
            return true;
        if (!withDialogs)
            return false;
        return ui.messageBox(notCompleteTestText(), QString(), ui::MessageType::Warning, ui::MessageButtons::YesNo, this)
            != ui::ResultYes;
    }
    if (!IsNotCompleted())
        return true;
    if (!withDialogs)
        return false;
    if (ui.messageBox(notCompleteExerciseText(), QString(), ui::MessageType::Warning, ui::MessageButtons::YesNo, this)
        == ui::ResultYes)
        return false;
    if (postIfLeaving && HomeworkMode && m_problem && !m_problem->IsComplete())
        PostHomeworkResult();
    return true;
}

// ---- checking ----

void TTDXProblemPanelBase::CheckAnswer()
{
    if (!m_problem || m_problem->Checking() || m_problem->HomeworkReviewMode || TestMode)
        return;
    // The problem knows that Check Answer runs until it ends, also when it raises.
    const QPointer<QObject> alive(this);
    TTDXProblem* problem = m_problem;
    problem->CheckRunning = true;
    const auto release = qScopeGuard([&] {
        if (alive && m_problem == problem)
            problem->CheckRunning = false;
    });
    bool done = false;
    try {
        done = problem->CheckAnswer();
    } catch (const ELoggedFailure&) {
        // The step stays as the check left it (the try counted, nothing graded, the step
        // open); Show Answer finishes it.
        if (alive)
            ui::UiService::current().showError(answerNotGradedText(), this);
        return;
    }
    if (done)
        problem->NextStep();
    // A wrong answer in a socratic step opens its hints, also while tries are left (the
    // problem reports no change then).
    else if (alive && m_problem == problem && problem->ProblemType == rirSocraticEx)
        UpdateButtonBar();
}

bool TTDXProblemPanelBase::CheckInProgress() const
{
    return m_problem && (m_problem->Checking() || m_problem->CheckRunning);
}

void TTDXProblemPanelBase::ForceAnswer()
{
    if (!m_problem)
        return;
    m_problem->FinishStep();
    m_problem->NextStep();
}

void TTDXProblemPanelBase::ShowCheckResult()
{
    if (!m_problem)
        return;
    auto& ui = ui::UiService::current();
    if (PreviewTestItem && m_problem->HasEssay()) {
        ui.showInformation(QStringLiteral("Essay questions cannot be checked automatically\n\rClick Show Answer to view "
                                          "a sample answer."),
                           this);
        return;
    }
    bool correct = false;
    try {
        correct = m_problem->IsAllCorrect();
    } catch (const ELoggedFailure&) {
        ui.showError(answerNotGradedText(), this);
        return;
    }
    QString text = correct ? QStringLiteral("Your input is correct.") : QStringLiteral("Your input is incorrect.");
    if (m_problem->ProblemType != rirSocraticEx) {
        const double total = m_problem->TotalAnswerPoints;
        const double score = total == 0 ? 0 : m_problem->EarnedPoints() * 100 / total;
        text += QStringLiteral("\r\nScore: ") + m_problem->FormatNumber(QStringLiteral("#.--"), score) + u'%';
    }
    if (correct)
        ui.showInformation(text, this);
    else
        ui.showError(text, this);
}

bool TTDXProblemPanelBase::ReloadProblem()
{
    if (!storeBeforeLettingGo(false))
        return false;
    reloadProblem();
    return true;
}

void TTDXProblemPanelBase::reloadProblem()
{
    if (!ExerciseMember.isEmpty())
        OpenExercise();
    else
        OpenFile(ContentFile, TestMode, HomeworkMode);
}

bool TTDXProblemPanelBase::StartOver()
{
    takeFocus();
    if (!m_problem || m_problem->Busy())
        return true;
    const QPointer<QObject> alive(this);
    TTDXProblem* const p = m_problem;
    if (!storeBeforeLettingGo(false) || !alive || m_problem != p || p->Busy())
        return false;
    if (m_problem->ProblemType == rirSocraticEx) {
        // The points reachable on the solution path are forgotten before the first step shows
        // again (which counts them anew), and the choices recorded so far end with a restart:
        // a replay starts from the first step as well.
        m_problem->ResetSocraticResult();
        m_problem->AddSocraticNavigation(TTDXSocraticState::RestartEntry);
    }
    m_problem->Clear();
    UpdateAll();
    return true;
}

bool TTDXProblemPanelBase::StartNewVersion()
{
    // What the student did that the server lacks is stored before the version goes; the
    // version stays as it was when that store fails.
    if (!storeBeforeLettingGo(false))
        return false;
    startNewVersion();
    return true;
}

bool TTDXProblemPanelBase::startNewVersion()
{
    // A new version never replays the stored review data.
    const QScopedValueRollback suspend(m_suspendReviewData, true);
    if (m_problem) {
        m_problem->ReviewMode = false;
        m_problem->HomeworkReviewMode = false;
        m_problem->UsingInitialValues = rirRandomValues;
    }
    reloadProblem();
    if (!m_problem)
        return true;
    m_problem->Attempted = true;
    bool posted = true;
    // A result the item still keeps (a host's road went on where its store failed) is not
    // covered by the new version's: it stays, to be posted first.
    if (HomeworkMode && m_problem->UnpostedResult() != TTDXProblem::NoUnpostedResult) {
        posted = false;
    } else if (HomeworkMode) {
        TTDXProblem* const version = m_problem;
        const QPointer<QObject> alive(this);
        version->AllCorrect = false;
        posted = version->PostCurrentResult();
        if (alive && m_problem == version)
            version->AllCorrect = true;
    }
    return posted;
}

// ---- hand-in ----

void TTDXProblemPanelBase::ConfirmSubmitTest()
{
    if (TestMode && !CheckProblemComplete(true, false))
        return;
    StoreQuestion();
    const int n = int(ItemProblems.empty() ? Items.size() : ItemProblems.size()) - CountTriedItems();
    if (n > 0) {
        const QString text = QStringLiteral("You still have %1 incomplete question%2.  Are you sure you want to submit "
                                            "your test?")
                                 .arg(n)
                                 .arg(n >= 2 ? QStringLiteral("s") : QString());
        if (ui::UiService::current().messageBox(text, QString(), ui::MessageType::Confirmation,
                                                ui::MessageButtons::YesNo, this)
            != ui::ResultYes)
            return;
    }
    SubmitTest(false);
}

void TTDXProblemPanelBase::SubmitTest(bool outOfTime)
{
    // Never refused: during a wait of the form's own it waits for its turn, whole (the store
    // of the question shown then included). There is one hand-in: one asked for while one
    // waits is that one, which keeps the code it was asked with; held work runs the hand-in
    // itself and never asks for a turn again.
    if (m_handInHeld)
        return;
    // No content open (no list, no problem): there is nothing to hand in.
    if (ItemCount() == 0 && !m_problem)
        return;
    if (OnHoldForTurn && OnHoldForTurn([panel = QPointer<TTDXProblemPanelBase>(this), outOfTime] {
            if (!panel)
                return;
            panel->m_handInHeld = false;
            panel->m_handInRunsHeld = true;
            panel->handIn(outOfTime);
            if (!panel)
                return;
            panel->m_handInRunsHeld = false;
            // Those who asked for it hear how it ended now, in one report.
            if (panel->OnHeldHandInDone)
                panel->OnHeldHandInDone(panel->HandInFailure);
        })) {
        m_handInHeld = true;
        return;
    }
    handIn(outOfTime);
}

void TTDXProblemPanelBase::handIn(bool outOfTime)
{
    const QPointer<QObject> alive(this);
    const int shown = CurrentIndex;
    HandInFailure.clear();
    if (ReviewMode) {
        CurrentIndex = -1;
        ShowTestItem();
        return;
    }
    const int code = outOfTime || m_outOfTimeHandInFailed ? OutOfTimeCode : HandInCode;
    // The hand-in is the last step: it is sent only once every answer it covers is stored on
    // the server. An answer not stored keeps the test open on its item; the next hand-in
    // tries again from there.
    if (const QString notStored = storeEveryAnswer(); !notStored.isEmpty()) {
        if (alive)
            handInNotMade(notStored, code, CurrentIndex);
        return;
    }
    if (!alive)
        return;
    // The hand-in leaves the items alone.
    CurrentIndex = -1;
    HandInFoundHandedIn = false;
    // Without a current problem (an item that failed to load) the hand-in goes straight
    // to the form's posting: it is never lost. What it carries of the item shown is what the
    // student typed, checked or not.
    if (m_problem && m_problem->OnResult) {
        m_problem->StoreResponses();
        m_problem->OnResult(m_problem, code);
    } else if (OnPostHandIn) {
        OnPostHandIn(code);
    }
    if (!alive)
        return;
    // A hand-in the server did not take is none: the test stays open as it was (the item
    // shown comes back, the clock runs on) and the student can hand it in again; one that
    // was out of time keeps its code for the next one.
    if (const QString failure = OnHandInFailure ? OnHandInFailure() : QString(); !failure.isEmpty()) {
        handInNotMade(failure, code, shown);
        return;
    }
    m_outOfTimeHandInFailed = false;
    // The server has the test handed in already: the test shows as handed in and the page
    // hears of it once, but this hand-in handed nothing in.
    if (HandInFoundHandedIn)
        HandInFailure = HandedInElsewhereText();
    if (OnSubmitTestCallback)
        OnSubmitTestCallback(this);
    if (!alive)
        return;
    ReviewMode = true;
    ShowTestItem();
    if (!HandInFailure.isEmpty() && OnHandInFailed)
        OnHandInFailed(HandInFailure);
}

QString TTDXProblemPanelBase::storeEveryAnswer()
{
    const QPointer<QObject> alive(this);
    const auto notStored = [this] {
        if (!HandedInElsewhere.isEmpty())
            return HandedInElsewhereText();
        const QString reason = OnPostFailureReason ? OnPostFailureReason() : QString();
        return QStringLiteral("Nothing was handed in: %1")
            .arg(reason.isEmpty() ? QStringLiteral("the answer of %1 could not be stored.").arg(ItemLabel(CurrentIndex))
                                  : EndSentence(reason));
    };
    // The item shown is stored as it stands; when the hand-in goes on to another item whose
    // answer is not stored, it is left as a move of the student's leaves it (work typed and
    // not checked included).
    if (!storeShownItem(notStoredElsewhere()) || !storeNotStoredItems(true).isEmpty())
        return alive ? notStored() : QString();
    return QString();
}

bool TTDXProblemPanelBase::notStoredElsewhere() const
{
    return std::any_of(ItemProblems.begin(), ItemProblems.end(), [this](const std::unique_ptr<TTDXProblem>& p) {
        return p && p.get() != m_problem && p->UnpostedResult() != TTDXProblem::NoUnpostedResult;
    });
}

void TTDXProblemPanelBase::handInNotMade(const QString& failure, int code, int shown)
{
    m_outOfTimeHandInFailed = code == OutOfTimeCode;
    HandInFailure = failure;
    if (CurrentIndex < 0) {
        CurrentIndex = shown;
        if (shown >= 0 && !m_problem)
            showCurrentItem();
        else
            UpdateAll();
    } else {
        UpdateAll();
    }
    if (OnHandInFailed)
        OnHandInFailed(failure);
}

QString TTDXProblemPanelBase::HandedInElsewhereText() const
{
    const QString reply = ShownText(HandedInElsewhere.section(u'\n', 0, 0).trimmed());
    // After a hand-in whose answer never came the server may hold that very hand-in: only what
    // is known is said.
    if (HandInUnanswered)
        return QStringLiteral("The server reports %1 handed in (it answered \"%2\"); a hand-in of it was sent before "
                              "and its answer never came, so the server may hold that one.")
            .arg(AssignmentKindText(), reply);
    return QStringLiteral("Nothing was handed in: the server reports %1 already handed in (it answered \"%2\").")
        .arg(AssignmentKindText(), reply);
}

QString TTDXProblemPanelBase::AssignmentKindText() const
{
    // A plain list has no hand-in: what the server reports handed in is the item.
    if (TestMode)
        return QStringLiteral("the test");
    if (HomeworkMode)
        return QStringLiteral("the homework");
    return ItemCount() > 0 ? QStringLiteral("the item") : QStringLiteral("the problem");
}

void TTDXProblemPanelBase::MarkHandedIn()
{
    ReviewMode = true;
    CurrentIndex = -1;
    ShowTestItem();
}

void TTDXProblemPanelBase::ReviewTest()
{
    ReviewHandled = false;
    if (OnReviewTestCallback)
        OnReviewTestCallback(this);
    if (!ReviewHandled)
        GoToItem(1);
}

void TTDXProblemPanelBase::BuildReviewSummary(const QString& handedInText, int timeSpent)
{
    TTDXReviewSummary& s = ReviewSummary;
    s.TotalPossible = 0;
    s.Score = 0;
    s.Questions = s.Correct = s.Incorrect = s.Incomplete = s.Partial = s.Ungraded = 0;
    s.HasEssays = false;
    s.PartialCredit = PartialCredit;
    if (!handedInText.isEmpty())
        s.DateSubmitted = handedInText;
    if (timeSpent > 0)
        s.TimeSpent = timeSpent;
    for (TTDXExerciseInfo& item : Items) {
        // An essay never attempted is graded with no points.
        if (item.Essay && item.LastCorrect < 0) {
            item.Graded = true;
            item.LastCorrect = 0;
        }
        if (item.Essay)
            s.HasEssays = true;
        s.TotalPossible += item.Points;
        if (item.LastCorrect > 0)
            s.Score += item.LastCorrect;
        if (item.IsUngraded())
            ++s.Ungraded;
        else if (item.IsNotTried())
            ++s.Incomplete;
        else if (item.IsFullCredit())
            ++s.Correct;
        else if (item.IsZeroScore())
            ++s.Incorrect;
        else if (item.IsPartialCredit() && PartialCredit)
            ++s.Partial;
        else
            ++s.Incorrect;
        ++s.Questions;
    }
}

bool TTDXProblemPanelBase::GradeEssayItem(double grade)
{
    if (!OnGradeEssayCallback || !OnGradeEssayCallback(this, grade))
        return false;
    BuildReviewSummary(QString(), -1);
    UpdateAll();
    return true;
}

void TTDXProblemPanelBase::RequestLearningAide(const QString& name)
{
    if (name == QLatin1String("guidedsolution"))
        OpenGuidedSolution();
    else if (name == QLatin1String("sampleproblem"))
        OpenSampleProblem(QString());
    else if (OnLearningAideCallback)
        OnLearningAideCallback(this, name);
}

} // namespace rir
