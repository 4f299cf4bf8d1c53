#include "host/PlayerActiveForm.h"

#include "net/URL_Loader.h"
#include "platform/Exception.h"
#include "platform/LocalFiles.h"
#include "platform/LogCaught.h"
#include "platform/net/BindHost.h"
#include "platform/net/EventWait.h"
#include "platform/net/HttpText.h"
#include "platform/net/NetErrors.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/ResponseReader.h"
#include "platform/ui/KeyUse.h"
#include "platform/ui/ControlCode.h"
#include "platform/ui/UiService.h"
#include "platform/zip/ZipArchive.h"
#include "problem/ProblemNotes.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace rir {

namespace {

QString connectionTrouble()
{
    return QStringLiteral(
        "Trouble with your connection is preventing communication with the server at this time. Please check your "
        "Internet connection, and then click Retry to try again.");
}

QString connectionGaveUp()
{
    return QStringLiteral(
        "Trouble with your connection is preventing communication with the server at this time, so your answer to "
        "this exercise and its values have not been saved.   Please report this error to your instructor and "
        "complete this assignment at a later time.");
}

// The system's millisecond tick count (since the machine started, wrapping at 32 bits), the
// same for every process: rand and time texts never start over at 0 with a new session.
quint32 systemTicks()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

QString trimmedControls(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlankOrControl(text[b]))
        ++b;
    while (e > b && isBlankOrControl(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Counts a running fetch or open for the life of the object; the outermost one notes the
// event-loop level of its caller.
class BusyScope {
public:
    BusyScope(int& depth, int& level) : m_depth(depth)
    {
        if (m_depth++ == 0)
            level = loopLevel();
    }
    ~BusyScope() { --m_depth; }

private:
    int& m_depth;
};

// Drops what was written into the stream after `start`.
void discardFrom(QIODevice& stream, qint64 start)
{
    if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        file->flush();
        file->resize(start);
        file->seek(start);
    } else if (auto* buffer = qobject_cast<QBuffer*>(&stream)) {
        buffer->buffer().truncate(start);
        buffer->seek(start);
    }
}

void removeFile(QString& name)
{
    if (!name.isEmpty())
        QFile::remove(name);
    name.clear();
}

} // namespace

// ---- construction ----

TPlayerActiveForm::TPlayerActiveForm(QWidget* owner, PanelFactory panelFactory)
    : QWidget(owner), m_panelFactory(std::move(panelFactory))
{
    TickCount = systemTicks;
    resize(1024, 1024);
    m_loader = new TURL_Loader(this);
    m_session = new net::NetworkSession(this);
    m_exchange = new TResultExchange(this);
    // While a result post is under way (its tries, its retry question, its final dialog), the
    // host reads what is posted in the form's "posting" property; it is empty otherwise.
    m_exchange->OnInFlightChanged = [this] { setProperty("posting", m_exchange->Label()); };
    // Held work (a hand-in, a close) runs once no wait of the form's own runs.
    m_exchange->MayRun = [this] {
        const TTDXProblem* problem = m_panel ? m_panel->Problem() : nullptr;
        return m_busy == 0 && net::EventWait::depth() == 0 && !ui::NestedLoop::runningFor(this) && !m_eventOnStack
            && !(problem && problem->Busy()) && ui::ControlCode::depth(this) == 0 && !ui::loopAboveHost(this);
    };
    m_timer = new QTimer(this);
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, guarded("The form's clock", [this] { TimerTick(); }));
    m_timer->start();
    m_panel = CreatePanel();
    BindPanel();
    LastPostTick = qint32(TickCount());
    TestStartTick = TickCount();
    qApp->installEventFilter(this);
}

TPlayerActiveForm::~TPlayerActiveForm()
{
    if (m_cutDownloads)
        TURL_Loader::EndClosingCut(this);
    qApp->removeEventFilter(this);
    m_timer->stop();
    ReleasePanel();
    removeFile(m_contentFile);
    removeFile(m_sideFile);
}

void TPlayerActiveForm::StopClock()
{
    m_timer->stop();
}

void TPlayerActiveForm::StudentWorkFailed(const QString& line)
{
    setProperty("studentWorkFailed", property("studentWorkFailed").toStringList() << line);
}

void TPlayerActiveForm::HandInWithoutCallFailed(const QString& reason)
{
    m_handInWithoutCallFailure = reason;
    const QString line = QStringLiteral("A hand-in no call asked for failed: %1").arg(reason);
    qWarning("%s", qUtf8Printable(line));
    setProperty("handInFailed", property("handInFailed").toStringList() << line);
}

QString TPlayerActiveForm::HandInWithoutCallStillFailed() const
{
    // A later hand-in (made, or failed on its own account) replaces it.
    return m_panel && !m_handInWithoutCallFailure.isEmpty() && m_panel->HandInFailure == m_handInWithoutCallFailure
        ? m_handInWithoutCallFailure
        : QString();
}

bool TPlayerActiveForm::LoopAboveHostNotOthers() const
{
    // Everything above the outermost loop of another control's work runs inside that work.
    int level = QThread::currentThread()->loopLevel();
    for (const int others : {net::EventWait::outerLevelOfOthers(this), ui::NestedLoop::outerLevelOfOthers(this)})
        if (others >= 0)
            level = std::min(level, others);
    return level > ui::hostLoopLevel(this) || ui::NestedLoop::runningFor(this);
}

void TPlayerActiveForm::ReleasePanel()
{
    delete std::exchange(m_panel, nullptr);
}

#ifndef RIR_PROJECT_VERSION
#error "RIR_PROJECT_VERSION comes from the project's version in the build"
#endif

QString TPlayerActiveForm::FileVersion()
{
    return QStringLiteral(RIR_PROJECT_VERSION);
}

void TPlayerActiveForm::BindPanel()
{
    if (!m_panel)
        throw Exception(QStringLiteral("Problem panel has not been created properly."));
    m_panel->setParent(this);
    m_panel->setGeometry(rect());
    m_panel->show();
    m_panel->OnReloadCallback = [this](TTDXProblemPanelBase*) { ReloadContent(); };
    m_panel->VersionText = FileVersion();
    if (m_panel->Problem())
        m_panel->Problem()->OnResult = [this](TTDXProblem* p, int code) { return PostAnswerResult(p, code); };
    m_panel->OnProblemLoadedCallback = [this](TTDXProblemPanelBase*) { ProblemLoaded(); };
    m_panel->OnNextExerciseCallback = [this](TTDXProblemPanelBase*) { NextExercise(); };
    m_panel->OnPreviousExerciseCallback = [this](TTDXProblemPanelBase*) { PreviousExercise(); };
    m_panel->OnNavItemClickCallback = [this](QObject*, const TTDXExerciseInfo& item) { NavItemClicked(item); };
    m_panel->OnGradeEssayCallback = [this](TTDXProblemPanelBase* p, double grade) { return PostEssayGrade(p, grade); };
    m_panel->OnPostHandIn = [this](int code) { return PostAnswerResult(nullptr, code); };
    m_panel->OnHoldForTurn = [this](std::function<void()> work) { return HoldUntilWaitIsOver(std::move(work)); };
    m_panel->OnHandInFailure = [this] { return LastHandInFailed ? LastPostError : QString(); };
    // A hand-in answers whoever asked for it: the call that made it now (from its own
    // outcome), the student's click, the calls it waited for its turn behind (once it has
    // run), or, when nobody asked (the clock), a line of its own.
    m_panel->OnHandInFailed = [this](const QString& reason) {
        if (m_panel->HandInRunsHeld() || MemberCalls > 0)
            return;
        if (m_panel->StudentClicks > 0)
            StudentWorkFailed(reason);
        else
            HandInWithoutCallFailed(reason);
    };
    m_panel->OnHeldHandInDone = [this](const QString& failure) {
        if (OnHeldHandInDone && OnHeldHandInDone(failure))
            return;
        if (!failure.isEmpty())
            HandInWithoutCallFailed(failure);
    };
    m_panel->OnPostFailureReason = [this] { return LastPostError; };
    m_panel->OnPostFailureCount = [this] { return PostFailures(); };
    m_panel->OnStudentWorkFailed = [this](const QString& failure) { StudentWorkFailed(failure); };
    // The host hears of saved work that could not be read (the form's "savedWorkNotRead"
    // property, its lines so far), and of the items whose saved work is not read now
    // ("savedWorkUnread": Try Again may read it later).
    m_panel->OnSavedWorkNotRead = [this](const QString& line) {
        setProperty("savedWorkNotRead", property("savedWorkNotRead").toStringList() << line);
    };
    m_panel->OnUnreadSavedWorkChanged = [this](const QStringList& items) { setProperty("savedWorkUnread", items); };
    // And of the items a print could not load (the form's "printItemsNotLoaded", its lines so
    // far): each printed its notice in its place.
    m_panel->OnPrintItemNotLoaded = [this](const QString& line) {
        setProperty("printItemsNotLoaded", property("printItemsNotLoaded").toStringList() << line);
    };
}

void TPlayerActiveForm::EventSinkChanged(bool hasSink)
{
    if (hasSink && ContentOpened)
        m_panel->AfterDisplay();
}

void TPlayerActiveForm::StartLoading()
{
    m_panel->SetControlRef(this);
    LastStartError.clear();
    if (ContentOpened)
        return;
    try {
        OpenContent();
    } catch (const Exception& e) {
        LastStartError = e.message();
        ui::UiService::current().showError(e.message(), this);
        // Content refused before it was read (a pipe or a folder given as the source) leaves
        // the error page with Try Again, and the host hears why, as for content that failed
        // to load.
        showContentError(e.message());
    }
}

void TPlayerActiveForm::showContentError(const QString& reason)
{
    m_panel->ClearDisplay();
    m_panel->SetProblem(nullptr);
    m_panel->ShowErrorState(reason);
}

void TPlayerActiveForm::ProblemLoaded()
{
    // The panel's status marks differ when results go to a server.
    m_panel->SubmitURLSet = !SubmitURL.isEmpty();
    if (TTDXProblem* p = m_panel->Problem())
        p->OnResult = [this](TTDXProblem* sender, int code) { return PostAnswerResult(sender, code); };
    if (!ClockStarted && TestMode) {
        TestStartTick = TickCount();
        ClockStarted = true;
    }
}

// ---- navigation ----

void TPlayerActiveForm::sayStartItemMissed(bool found)
{
    const QString given = std::exchange(StartItemGiven, QString());
    const int count = m_panel->ItemCount();
    if (found || given.isEmpty() || count == 0)
        return;
    // As the list opens it: a test or a homework by position (from 0), a plain list by id,
    // its first item when no item has that id.
    if (TestMode || HomeworkMode) {
        const int opened = std::clamp(PendingStartItem, 0, count - 1);
        // ExerciseId is a position from 0 there, CurQuestion one from 1.
        const bool byId = given.startsWith(QStringLiteral("ExerciseId"), Qt::CaseInsensitive);
        qWarning("%s", qUtf8Printable(QStringLiteral("%1 at start: the %2 has %3 items, none at position %4%5; item %6 is "
                                                     "opened")
                                          .arg(given, TestMode ? QStringLiteral("test") : QStringLiteral("homework"))
                                          .arg(count)
                                          .arg(PendingStartItem + 1)
                                          .arg(byId ? QStringLiteral(" (ExerciseId counts the positions from 0 there)")
                                                    : QString())
                                          .arg(opened + 1)));
        return;
    }
    qWarning("%s", qUtf8Printable(QStringLiteral("%1 at start: no item of the list has the id %2; the first item (id %3) "
                                                 "is opened")
                                      .arg(given)
                                      .arg(PendingStartItem)
                                      .arg(m_panel->GetItem(0).Id)));
}

void TPlayerActiveForm::sayObjectiveMissed(const QString& given) const
{
    const int objective = m_panel->ObjectiveId;
    if (objective < 0 || m_panel->ItemCount() == 0)
        return;
    // The objectives the items name (an item without one has -1).
    QList<int> objectives;
    for (const TTDXExerciseInfo& item : m_panel->Items) {
        if (item.ObjectiveId == objective)
            return;
        if (item.ObjectiveId >= 0 && !objectives.contains(item.ObjectiveId))
            objectives.append(item.ObjectiveId);
    }
    std::sort(objectives.begin(), objectives.end());
    QStringList named;
    for (int o : objectives)
        named << QString::number(o);
    const QString theirs = objectives.isEmpty() ? QStringLiteral("its items name no objective")
                           : objectives.size() == 1 ? QStringLiteral("its items have the objective ") + named.first()
                                                    : QStringLiteral("its items have the objectives ")
                                                          + named.join(QStringLiteral(", "));
    // Nobody gave one: the strip lists objective 0, which is the page's to set.
    if (given.isEmpty()) {
        qWarning("%s", qUtf8Printable(QStringLiteral("No ObjectiveId was given, so the navigation strip lists the items of "
                                                     "objective 0, and no item of the list has it (%1); the strip lists "
                                                     "none: give ObjectiveId (-1 lists every item)")
                                          .arg(theirs)));
        return;
    }
    qWarning("%s", qUtf8Printable(QStringLiteral("%1: no item of the list has the objective %2 (%3); the navigation "
                                                 "strip lists none")
                                      .arg(given)
                                      .arg(objective)
                                      .arg(theirs)));
}

void TPlayerActiveForm::GoToItem(int index)
{
    if (!ContentOpened) {
        PendingStartItem = index;
        return;
    }
    // A move while a result is being posted would change what that post belongs to, and the
    // post's own move would undo it: it is not made (the members refuse it with the reason).
    if (m_exchange->InFlight())
        return;
    if (HomeworkMode)
        m_panel->ShowHomeworkItemAt(index);
    else if (TestMode)
        m_panel->ShowTestItemAt(index);
    else
        m_panel->ShowListItemAt(index);
    ActivateAfterOpen();
}

void TPlayerActiveForm::NextExercise()
{
    if ((TestMode || HomeworkMode) && !m_panel->CheckProblemComplete(true, true))
        return;
    if (m_panel->ItemCount() == 0 || m_panel->CurrentIndex >= m_panel->ItemCount() - 1)
        return;
    GoToItem(m_panel->CurrentIndex + 1);
}

void TPlayerActiveForm::PreviousExercise()
{
    if ((TestMode || HomeworkMode) && !m_panel->CheckProblemComplete(true, true))
        return;
    if (m_panel->ItemCount() == 0 || m_panel->CurrentIndex < 1)
        return;
    GoToItem(m_panel->CurrentIndex - 1);
}

void TPlayerActiveForm::NavItemClicked(const TTDXExerciseInfo& item)
{
    if ((!TestMode && !HomeworkMode) || m_panel->CheckProblemComplete(true, false))
        GoToItem(item.Ordinal);
}

int TPlayerActiveForm::FindItem(int id, int chapter, int section) const
{
    for (int i = 0; i < m_panel->ItemCount(); ++i) {
        const TTDXExerciseInfo& item = m_panel->Items[size_t(i)];
        if (item.Id == id && (chapter < 0 || item.ChapterId == chapter) && (section < 0 || item.SectionId == section))
            return i;
    }
    return -1;
}

int TPlayerActiveForm::FindObjectiveItem(int objective) const
{
    if (objective < 0)
        return 0;
    for (int i = 0; i < m_panel->ItemCount(); ++i)
        if (m_panel->Items[size_t(i)].ObjectiveId == objective)
            return i;
    return 0;
}

bool TPlayerActiveForm::CheckProblemComplete(bool withDialogs)
{
    return m_panel->CheckProblemComplete(withDialogs, true);
}

void TPlayerActiveForm::RefreshNavigation()
{
    m_panel->UpdateSidePanels();
}

// ---- test clock ----

void TPlayerActiveForm::TimerTick()
{
    IdleStep();
    UpdateTestClock();
}

void TPlayerActiveForm::UpdateTestClock()
{
    if (!m_panel || !m_panel->TestMode || m_panel->ReviewMode)
        return;
    if (!m_panel->Problem() && m_panel->CurrentIndex <= 0) {
        m_panel->UpdateTimeDisplay(-1);
        return;
    }
    ClockTicks = (ClockTicks + 1) % 5;
    if (ClockTicks != 1)
        return;
    // Signed 32-bit difference, so a wrap of the tick counter keeps the elapsed time.
    const qint32 elapsed = qint32(TickCount() - TestStartTick);
    int spent = elapsed / 1000 + TimeSpentBase;
    const int limit = m_panel->TimeLimit;
    if (limit > 0 && limit < spent)
        spent = limit;
    m_panel->TimeSpent = spent;
    m_panel->UpdateTimeDisplay(spent);
    if (limit <= 0)
        return;
    auto& ui = ui::UiService::current();
    if (!TimeUpShown && spent >= limit) {
        // Also during a post: the box shows at the limit, and the hand-in waits for its turn
        // behind the post (the panel holds it; a hand-in asked for before keeps its code).
        TimeUpShown = true;
        ui.showWarning(QStringLiteral("Your time is up.  Click OK to submit your test."), this);
        m_panel->SubmitTest(true);
        return;
    }
    const int warning = m_panel->WarningLimit;
    if (warning > 0 && !TimeWarned && !TimeUpShown && spent >= limit - warning) {
        TimeWarned = true;
        TimeUpShown = true;
        ui.showWarning(QStringLiteral("You have about ") + FormatWarningTime()
                           + QStringLiteral(" before your time is up.  Click OK to continue."),
                       this);
        TimeUpShown = false;
    }
}

QString TPlayerActiveForm::FormatWarningTime() const
{
    const int limit = m_panel->WarningLimit;
    const int m = limit / 60;
    const int s = limit - 60 * m;
    QString text;
    if (m > 0)
        text += QString::number(m) + QStringLiteral(" minute") + (m > 1 ? QStringLiteral("s") : QString());
    if (s > 0) {
        if (!text.isEmpty())
            text += u' ';
        text += QString::number(s) + QStringLiteral(" second") + (s > 1 ? QStringLiteral("s") : QString());
    }
    return text;
}

void TPlayerActiveForm::SetTimeSpentBase(int seconds)
{
    TimeSpentBase = seconds;
    m_panel->TimeSpent = seconds;
    TimeUpShown = false;
}

void TPlayerActiveForm::SetTimeLimit(int seconds)
{
    m_panel->TimeLimit = seconds;
}

void TPlayerActiveForm::SetWarningLimit(int seconds)
{
    m_panel->WarningLimit = seconds;
    TimeWarned = false;
}

void TPlayerActiveForm::SetShowTime(int value)
{
    m_panel->ShowTime = value;
}

void TPlayerActiveForm::HandedIn(quint64 content)
{
    // Content opened since (a load over the test) is not the test the server spoke of.
    if (content != m_contentCount) {
        qWarning("The server's report that the test was handed in is not applied: other content was opened since");
        return;
    }
    // A hand-in made meanwhile (the one whose own post found the test handed in) turned the
    // test to its summary and told the page already: one event per hand-in.
    if (TestMode && m_panel->ReviewMode)
        return;
    // Not in the middle of another exchange (the hand-in's own post): once it is over.
    if (Exchanging()) {
        QTimer::singleShot(20, this, guarded("The hand-in's ending", [this, content] { HandedIn(content); }));
        return;
    }
    if (TestMode)
        m_panel->MarkHandedIn();
    if (m_panel->OnSubmitTestCallback)
        m_panel->OnSubmitTestCallback(m_panel);
}

bool TPlayerActiveForm::DialogKey(int key)
{
    if (!m_panel || key != Qt::Key_Return)
        return false;
    // The panel's keys rest while the form waits for a server: the key goes nowhere.
    if (!WaitText().isEmpty())
        return true;
    if (!m_panel->AllInputsAnswered() && QApplication::focusWidget() != m_panel)
        return false;
    if (m_panel->OnKeyDown)
        m_panel->OnKeyDown(key, Qt::NoModifier);
    return true;
}

void TPlayerActiveForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_panel)
        m_panel->setGeometry(rect());
}

bool TPlayerActiveForm::eventFilter(QObject* watched, QEvent* e)
{
    // Before the application closes its windows and ends its loops: the work they hold (a
    // download, a preview, a print's loading) is cut as a closing cuts it.
    if (e->type() == QEvent::Quit && watched == QCoreApplication::instance() && OnApplicationQuit)
        OnApplicationQuit();
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(e);
        auto* w = static_cast<QWidget*>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isAncestorOf(w)) {
            // A control that uses the key now (an open drop-down list picks with it) keeps it.
            const auto* user = dynamic_cast<const ui::KeyUser*>(w);
            if (!user || !user->UsesKeyItself(key->key())) {
                // A held Enter is one press: its repeats check nothing and move nowhere.
                if (key->isAutoRepeat())
                    return true;
                return deliverGuarded(*this, *e, [this] { return DialogKey(Qt::Key_Return); });
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Every event of the form (its queued hand-in, its keys and clicks) is a door into the work
// it shows: what it starts ends here.
bool TPlayerActiveForm::event(QEvent* e)
{
    return deliverGuarded(*this, *e, [&] {
        if (e->type() == TTDXProblemPanelBase::eventType(WM_HANDEDIN)) {
            // A bare notice (no content named) is for the content open now.
            const auto* notice = dynamic_cast<const HandedInNotice*>(e);
            HandedIn(notice ? notice->Content : m_contentCount);
            return true;
        }
        return QWidget::event(e);
    });
}

void TPlayerActiveForm::StoreOnDestroy()
{
    if (!m_panel)
        return;
    // The posts at closing are sent and their replies waited for here, within one budget of
    // time, before the form and the network go.
    BeginClosing();
    try {
        // A hand-in still waiting for its turn goes first.
        m_exchange->RunWaitingNow();
        StoreCurrentResult();
    } catch (const std::exception&) {
        logCaught("Posting the result at closing");
    }
    tellNotSentAtClosing();
}

void TPlayerActiveForm::StoreCurrentResult()
{
    m_panel->StoreAtClosing();
}

QStringList TPlayerActiveForm::ResultsTheClosingPosts() const
{
    QStringList names;
    if (m_panel && !m_panel->ReviewMode && !SubmitURL.isEmpty()) {
        if (m_panel->HandInHeld())
            names << QStringLiteral("the hand-in");
        TTDXProblem* problem = m_panel->Problem();
        if (problem && !m_panel->RefusedAsHandedIn()
            && (m_panel->TestMode || (m_panel->HomeworkMode && !problem->IsComplete())))
            names << resultLabel(problem, 0);
    }
    // The closing posts no result of an assignment the server refused as handed in.
    if (m_panel && m_panel->RefusedAsHandedIn())
        return names;
    for (const QString& label : UnpostedResults.keys())
        if (!names.contains(label))
            names << label;
    return names;
}

// ---- content road ----

QString TPlayerActiveForm::AddServerParams(const QString& url) const
{
    if (ServerParams.isEmpty())
        return url;
    return url + (url.contains(u'?') ? u'&' : u'?') + ServerParams;
}

void TPlayerActiveForm::replaceContentFile(const QString& file)
{
    removeFile(m_contentFile);
    m_contentFile = file;
}


void TPlayerActiveForm::refuseWhenBusy() const
{
    RefuseWhileExchanging();
    if (Busy())
        throw Exception(QStringLiteral("Content is still being loaded."));
    RefuseWhileProblemAtWork();
}

void TPlayerActiveForm::RefuseWhileProblemAtWork() const
{
    if (const QString why = TTDXProblemPanelBase::BusyRefusal(m_panel ? m_panel->Problem() : nullptr); !why.isEmpty())
        throw Exception(why);
}

void TPlayerActiveForm::OpenContent()
{
    refuseWhenBusy();
    BusyScope busy(m_busy, m_busyLevel);
    // What the server reported for the content open before is not this content's: a refusal of
    // the old test as handed in does not refuse this content's hand-in (the server says it again
    // of content it has taken).
    ++m_contentCount;
    m_panel->HandedInElsewhere.clear();
    bool activate = true;
    try {
        NavigationEmpty = false;
        if (!GetNavigationListURL.isEmpty()) {
            bool loaded = false;
            bool retried = false;
            QString reason;
            auto& ui = ui::UiService::current();
            for (int tries = 0; tries < ServerTries && !loaded; ++tries) {
                m_lastFetchLocal = false;
                try {
                    LoadNavigationList();
                    loaded = true;
                } catch (const std::exception& e) {
                    reason = QStringLiteral("The navigation list could not be loaded: ") + exceptionText(e);
                    // A list read from a local file or given by the page is no connection
                    // trouble, and reading it again gives the same: its reason is said at once.
                    if (m_lastFetchLocal) {
                        qWarning("%s", qUtf8Printable(reason));
                        retried = false;
                        break;
                    }
                    // Closing cut the download: no connection trouble, and nothing was
                    // answered that could be lost.
                    if (m_cutDownloads) {
                        qWarning("%s", qUtf8Printable(reason));
                        retried = false;
                        break;
                    }
                    retried = ui.messageBox(connectionTrouble(), QString(), ui::MessageType::Warning,
                                            ui::MessageButtons::RetryCancel, this)
                        == ui::ResultRetry;
                    if (!retried)
                        break;
                }
            }
            if (!loaded) {
                // A list holds no answer of the student's: once closing has begun, its failure
                // is not said to have lost any (the log has the reason).
                if (retried && m_cutDownloads)
                    qWarning("%s", qUtf8Printable(reason));
                else if (retried)
                    ui.showError(connectionGaveUp(), this);
                NavigationFailed = true;
                m_panel->RefreshButtons();
                m_panel->ShowErrorState(reason);
                activate = false;
            } else if (m_panel->ItemCount() == 0) {
                // A list read whole that names no item: the student reads that there is no
                // exercise to show, and the host why.
                NavigationFailed = false;
                NavigationEmpty = true;
                removeFile(m_contentFile);
                m_panel->ClearDisplay();
                m_panel->SetProblem(nullptr);
                m_panel->ShowNoContentState(
                    QStringLiteral("The navigation list holds no items (it has no <ex> element)."));
                activate = false;
            } else {
                NavigationFailed = false;
                removeFile(m_contentFile);
                sayObjectiveMissed(ObjectiveGiven ? QStringLiteral("ObjectiveId=%1 at start").arg(m_panel->ObjectiveId)
                                                  : QString());
                m_panel->OnFetchItemCallback = [this](int i, QString& f) { FetchItemExercise(i, f); };
                if (TestMode || HomeworkMode) {
                    m_panel->OnFetchReviewCallback = [this](int i, QString& f) { FetchItemResults(i, f); };
                    sayStartItemMissed(PendingStartItem >= 0 && PendingStartItem < m_panel->ItemCount());
                    if (TestMode)
                        m_panel->OpenTest(PendingStartItem);
                    else
                        m_panel->OpenHomework(PendingStartItem);
                } else {
                    const int start = FindItem(PendingStartItem, -1, SectionId);
                    sayStartItemMissed(start >= 0);
                    m_panel->OpenListItem(start);
                }
            }
        } else if (!Source.isEmpty() && !localDocumentTooLarge(Source).isEmpty()) {
            replaceContentFile(QString());
            showContentError(localDocumentTooLarge(Source));
        } else if (!Source.isEmpty()) {
            replaceContentFile(QString());
            m_contentFile = FetchToTempFile(Source);
            if (!GetResultsURL.isEmpty())
                m_panel->OnFetchReviewCallback = [this](int i, QString& f) { FetchItemResults(i, f); };
            if (QFileInfo(m_contentFile).size() == 0) {
                // Nothing came (a file that is not there, a server that sent nothing): the
                // error page, with the reason for the host.
                showContentError(NothingReadText(Source));
            } else {
                // A document that does not load is named by its address, not by the copy read.
                m_panel->ContentAddress = shownAddress(Source);
                const auto named = qScopeGuard([this] { m_panel->ContentAddress.clear(); });
                m_panel->OpenFile(m_contentFile, PreviewTestItem, !GetResultsURL.isEmpty());
                // The log names its results as the student's words do.
                if (TTDXProblem* p = m_panel->Problem())
                    SetProblemLogName(p, resultLabel(p, 0));
            }
        } else {
            // Nothing names content: the student reads that there is nothing to show, and the
            // host why, at once.
            m_panel->ClearDisplay();
            m_panel->SetProblem(nullptr);
            m_panel->ShowNoContentState(
                m_emptyLoadArgument
                    ? QStringLiteral("The address given to LoadProblem is empty (\"\"), and no navigation list is set "
                                     "(GetNavigationListURL) to open in its place: there is no content to open.")
                    : QStringLiteral("No content was given: neither Source nor GetNavigationListURL names any (each "
                                     "is empty or not set)."));
            activate = false;
        }
    } catch (...) {
        ContentOpened = true;
        throw;
    }
    ContentOpened = true;
    if (activate)
        ActivateAfterOpen();
}

void TPlayerActiveForm::ActivateAfterOpen()
{
    if (OnActivateRequest)
        OnActivateRequest();
}

QString TPlayerActiveForm::shownAddress(const QString& url)
{
    const QUrl parsed(url.trimmed());
    if (parsed.isValid())
        return parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
    // An address that does not read as one is shown as it was given, up to its query and
    // without a user's name and password.
    QString shown = url.trimmed().section(u'?', 0, 0);
    if (const qsizetype authority = shown.indexOf(QStringLiteral("://")); authority >= 0) {
        const qsizetype end = shown.indexOf(u'/', authority + 3);
        const qsizetype at = shown.lastIndexOf(u'@', end < 0 ? shown.size() - 1 : end - 1);
        if (at > authority)
            shown.remove(authority + 3, at - authority - 2);
    }
    return shown;
}

QString TPlayerActiveForm::NothingReadText(const QString& url) const
{
    QString shown = shownAddress(url);
    // A relative name is read from the page's folder (or the player's): the file tried is
    // named beside the name given.
    if (const QUrl given(url.trimmed()); given.isRelative() && !QDir::isAbsolutePath(url.trimmed()))
        if (const QUrl local = net::resolveDownloadUrl(url, HostPage ? HostPage->baseUrl() : QUrl()); local.isLocalFile())
            shown += QStringLiteral(" (%1)").arg(QDir::cleanPath(local.toLocalFile()));
    if (m_lastFetchError.isEmpty())
        return QStringLiteral("Nothing could be read from %1.").arg(shown);
    // The reason ends the sentence; one that is a sentence of its own keeps its own stop.
    return QStringLiteral("Nothing could be read from %1: %2").arg(shown, EndSentence(m_lastFetchError));
}

QString TPlayerActiveForm::localDocumentTooLarge(const QString& url) const
{
    const QUrl local = net::resolveDownloadUrl(url, HostPage ? HostPage->baseUrl() : QUrl());
    if (!local.isLocalFile())
        return QString();
    const QFileInfo file(local.toLocalFile());
    // A package is read by its own rules; any other content is a problem document, whose bound
    // is far below what a copy takes.
    if (!file.isFile() || file.size() <= m_loader->MaxReplySize || zip::ZipArchive::looksLikeZip(file.filePath()))
        return QString();
    return QStringLiteral("%1: %2").arg(shownAddress(url), TTDXProblem::TooLargeText());
}

QString TPlayerActiveForm::fetchContent(const QString& url)
{
    const QString file = FetchToTempFile(url);
    if (!m_lastFetchError.isEmpty() && QFileInfo(file).size() == 0) {
        QFile::remove(file);
        throw Exception(NothingReadText(url));
    }
    return file;
}

QString TPlayerActiveForm::FetchToTempFile(const QString& url)
{
    m_lastFetchError.clear();
    m_lastFetchLocal = false;
    // A local file that is there but is no regular file (a pipe would block its reader for
    // good) is refused with the reason before anything opens it.
    if (const QUrl local = net::resolveDownloadUrl(url, HostPage ? HostPage->baseUrl() : QUrl());
        local.isLocalFile() && QFileInfo::exists(local.toLocalFile())) {
        if (const QString reason = files::notRegularReason(local.toLocalFile()); !reason.isEmpty()) {
            m_lastFetchLocal = true;
            throw Exception(reason);
        }
    }
    // The copy is written whole or the fetch fails with what the temporary folder lacked: a
    // copy cut short is never read as the content. That is no connection trouble, whatever the
    // content came from.
    const auto copyFailed = [&](const QString& why) {
        m_lastFetchLocal = true;
        return Exception(QStringLiteral("A copy of %1 could not be written: %2.").arg(shownAddress(url), why));
    };
    files::TemporaryFile file(TempPrefix());
    file.setAutoRemove(false);
    if (!file.open())
        throw copyFailed(file.Failure());
    const QString name = file.fileName();
    BusyScope busy(m_busy, m_busyLevel);
    m_lastFetchOrigin = {QString(), contentorigin::FromServer()};
    try {
        if (!HandleHostEvent(url, file))
            DownloadToStream(url, file);
    } catch (...) {
        file.close();
        QFile::remove(name);
        throw;
    }
    if (!file.finish()) {
        QFile::remove(name);
        throw copyFailed(file.Failure());
    }
    // The copy reads the files its text names where the content came from, never beside it.
    contentorigin::Note(name, m_lastFetchOrigin);
    return name;
}

int TPlayerActiveForm::timeoutSeconds() const
{
    return NetworkTimeout > 0 ? NetworkTimeout : 60;
}

bool TPlayerActiveForm::prepareLoader(TURL_Loader& loader, const QString& url)
{
    m_lastFetchError.clear();
    // A page on a server never makes the control read a local file.
    const QUrl page = HostPage ? HostPage->baseUrl() : QUrl();
    const QUrl target = page.isEmpty() ? QUrl(url) : page.resolved(QUrl(url));
    if (target.isLocalFile() && !page.isEmpty() && !page.isLocalFile()) {
        m_lastFetchError = QStringLiteral("a page on a server does not read local files");
        return false;
    }
    loader.HostControl = HostPage;
    loader.ClosingOwner = this;
    // The page's own session when it has one, else this instance's: the cookies a page sets
    // never reach the requests of other instances.
    loader.Session = HostPage && HostPage->networkSession() ? nullptr : m_session;
    loader.SetURL(url);
    loader.Synchronous = true;
    loader.Cookies = Cookies;
    return true;
}

TURL_Loader& TPlayerActiveForm::idleLoader(std::unique_ptr<TURL_Loader>& own)
{
    // An exchange may come while another one waits (the waits keep events running): it then
    // runs on a loader of its own, so that neither hangs nor takes the other's reply.
    if (!m_loader->IsBusy())
        return *m_loader;
    own = std::make_unique<TURL_Loader>();
    own->MaxReplySize = m_loader->MaxReplySize;
    return *own;
}

bool TPlayerActiveForm::exchange(TURL_Loader& loader, QIODevice& stream, bool modal)
{
    const qint64 start = stream.isSequential() ? 0 : stream.pos();
    quint32 status = 0;
    auto handler = loader.OnHTTPResponse;
    loader.OnHTTPResponse = [&status, handler](TURL_Loader* sender, quint32 code, const QString& headers) {
        status = code;
        if (handler)
            handler(sender, code, headers);
    };
    const qint64 limitMs = exchangeLimitMs();
    QElapsedTimer clock;
    clock.start();
    const quint32 result = loader.DownloadAndWaitMs(&stream, limitMs, modal);
    const bool timedOut = result == net::ErrAborted && clock.elapsed() >= limitMs;
    loader.Cancel();
    loader.OnHTTPResponse = std::move(handler);
    // A file has no status; a server's answer counts only with a 2xx status.
    const bool ok = result == 0 && (status == 0 || (status >= 200 && status < 300));
    // No answer came, or a good one broke off before its end: the server may have taken the
    // request all the same.
    m_lastExchangeUnanswered = !ok && (status == 0 || (status >= 200 && status < 300))
        && (result == net::ErrAborted || result == net::ErrDownloadFailure);
    if (!ok) {
        discardFrom(stream, start);
        // A transfer that could not start for its address says what is wrong with the address.
        const QString addressProblem = result == net::ErrFailed
            ? net::downloadUrlProblem(loader.URL(), HostPage ? HostPage->baseUrl() : QUrl())
            : QString();
        m_lastFetchError =
            addressProblem.isEmpty() ? fetchFailureWords(result, status, timedOut, limitMs, loader) : addressProblem;
    }
    return ok;
}

QString TPlayerActiveForm::fetchFailureWords(quint32 result, quint32 status, bool timedOut, qint64 limitMs,
                                             const TURL_Loader& loader)
{
    if (status != 0 && (status < 200 || status >= 300)) {
        const char* what = status == 401 ? "a login is required"
            : status == 403              ? "access is forbidden"
            : status == 404              ? "not found"
            : status == 407              ? "the proxy asks for a login"
            : status >= 500              ? "the server failed"
                                         : nullptr;
        return what ? QStringLiteral("the server answered %1 (%2)").arg(status).arg(QLatin1String(what))
                    : QStringLiteral("the server answered %1").arg(status);
    }
    const QString scheme = QUrl(loader.URL()).scheme().toLower();
    const bool file = scheme != QLatin1String("http") && scheme != QLatin1String("https");
    switch (result) {
    case net::ErrAborted:
        return timedOut ? QStringLiteral("no answer came within %1 s").arg(double(limitMs) / 1000.0)
                        : QStringLiteral("the transfer was cancelled");
    case net::ErrReplyTooLarge:
        return QStringLiteral("the reply is larger than the %1 bytes accepted").arg(loader.MaxReplySize);
    case net::ErrHeadTooLarge:
        return QStringLiteral("the reply's head is larger than the %1 bytes accepted").arg(net::ResponseReader::MaxHeadBytes);
    case net::ErrCannotConnect: return QStringLiteral("the server refused the connection");
    case net::ErrHostNotFound: return QStringLiteral("the server's name is not known");
    case net::ErrConnectionTimeout: return QStringLiteral("the connection timed out");
    case net::ErrSecurityProblem:
        return QStringLiteral("the secure connection was refused (the server's certificate is not trusted)");
    case net::ErrObjectNotFound:
        return file ? QStringLiteral("the file does not exist or cannot be read") : QStringLiteral("not found");
    case net::ErrDownloadFailure: return QStringLiteral("the connection broke during the transfer");
    case net::ErrRedirectFailed: return QStringLiteral("too many or unsafe redirects");
    case net::ErrAuthenticationRequired: return QStringLiteral("a login is required");
    case net::ErrFailed: return QStringLiteral("the transfer could not be started");
    default: return net::errorText(result);
    }
}

qint64 TPlayerActiveForm::exchangeLimitMs() const
{
    const qint64 limit = NetworkTimeoutMs > 0 ? qint64(NetworkTimeoutMs) : qint64(timeoutSeconds()) * 1000;
    return m_exchange->LimitMs(limit);
}

bool TPlayerActiveForm::isServerUrl(const QString& url) const
{
    const QUrl target = net::resolveDownloadUrl(url, HostPage ? HostPage->baseUrl() : QUrl());
    const QString scheme = target.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void TPlayerActiveForm::DownloadToStream(const QString& url, QIODevice& stream)
{
    m_lastFetchLocal = !isServerUrl(url);
    const QUrl target = net::resolveDownloadUrl(url, HostPage ? HostPage->baseUrl() : QUrl());
    m_lastFetchOrigin = target.isLocalFile()
        ? contentorigin::Origin{QFileInfo(target.toLocalFile()).absolutePath(), QString()}
        : contentorigin::Origin{QString(), contentorigin::FromServer()};
    std::unique_ptr<TURL_Loader> own;
    TURL_Loader& loader = idleLoader(own);
    if (!prepareLoader(loader, url))
        return;
    loader.OnHTTPRequestData = [](TURL_Loader*, QString& method, QString&, QByteArray&) {
        method = QStringLiteral("GET");
    };
    // While a server is asked, the student reads what is being fetched and the host hears it
    // (the form's "fetching" property); both go when the exchange ends, however it ends. A
    // print has its own progress window.
    const bool sign = !m_lastFetchLocal && !m_panel->Printing;
    if (sign) {
        const QString address = shownAddress(url);
        m_panel->ShowFetchingSign(address);
        setProperty("fetching", address);
    }
    const auto hideSign = qScopeGuard([this, sign] {
        if (!sign)
            return;
        if (m_panel)
            m_panel->HideFetchingSign();
        setProperty("fetching", QString());
    });
    exchange(loader, stream, !m_panel->Printing);
}

QString TPlayerActiveForm::DownloadText(const QString& url)
{
    std::unique_ptr<TURL_Loader> own;
    TURL_Loader& loader = idleLoader(own);
    if (!prepareLoader(loader, url))
        return QString();
    BusyScope busy(m_busy, m_busyLevel);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    loader.OnHTTPRequestData = nullptr;
    if (!exchange(loader, buffer, true))
        return QString();
    return QString::fromUtf8(buffer.data());
}

bool TPlayerActiveForm::ParseEventUrl(const QString& url, QString& event, QString& params) const
{
    const QString u = trimmedControls(url);
    if (!EventMode)
        return false;
    if (!StartsWithText(u, u"evt://"))
        return false;
    const qsizetype q = u.indexOf(u'?');
    if (q < 0) {
        event = u.mid(6);
        params.clear();
    } else {
        event = u.mid(6, q - 6);
        params = u.mid(q + 1);
    }
    return true;
}

bool TPlayerActiveForm::HandleHostEvent(const QString& url, QIODevice& stream)
{
    QString event, params;
    if (!ParseEventUrl(url, event, params))
        return false;
    QString result;
    bool isFile = false;
    try {
        m_panel->ProcessEvent(event, params, result, isFile);
    } catch (const std::exception& e) {
        // The page refused the event and said why: that is what the fetch failed of.
        m_lastFetchError = QStringLiteral("the page refused the event \"%1\": %2").arg(event, exceptionText(e));
        m_lastFetchLocal = true;
        return true;
    }
    if (isFile) {
        // A local file (an assignment's list or item, served from its folder) is read as a file
        // of its folder: opened there without following a link out of it, and read from that
        // very open file, so what is read is what was checked. Other addresses are fetched.
        const QUrl target = net::resolveDownloadUrl(result, HostPage ? HostPage->baseUrl() : QUrl());
        if (!target.isLocalFile()) {
            DownloadToStream(result, stream);
            return true;
        }
        m_lastFetchLocal = true;
        const QFileInfo file(target.toLocalFile());
        QByteArray bytes;
        if (const QString reason = files::readFileInFolder(file.absoluteDir(), file.fileName(), MaxEventFileBytes, bytes);
            !reason.isEmpty()) {
            m_lastFetchError = reason;
            return true;
        }
        m_lastFetchOrigin = {file.absolutePath(), QString()};
        stream.write(bytes);
        return true;
    }
    m_lastFetchLocal = true;
    m_lastFetchOrigin = {QString(), contentorigin::FromPage()};
    if (!result.isEmpty())
        stream.write(result.toUtf8());
    else
        m_lastFetchError = QStringLiteral("the page gave nothing for the event \"%1\"").arg(event);
    return true;
}

void TPlayerActiveForm::FetchItemExercise(int index, QString& fileName)
{
    if (GetExerciseURL.isEmpty())
        return;
    QString url = AddServerParams(GetExerciseURL);
    if (TestMode || HomeworkMode) {
        url = SetUrlParam(url, u"item", QString::number(index + 1));
    } else {
        if (index < 0 || index >= m_panel->ItemCount())
            return;
        const TTDXExerciseInfo& item = m_panel->Items[size_t(index)];
        ItemId = item.Id;
        ItemChapterId = item.ChapterId;
        SectionId = item.SectionId;
        url = SetUrlParam(url, u"exerciseId", QString::number(item.Id));
        if (item.ChapterId >= 0)
            url = SetUrlParam(url, u"chapterId", QString::number(item.ChapterId));
        if (item.SectionId >= 0)
            url = SetUrlParam(url, u"sId", QString::number(item.SectionId));
    }
    fileName = fetchContent(url);
}

QString TPlayerActiveForm::itemUrl(const QString& base, int index) const
{
    const QString url = AddServerParams(base);
    return url + (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("item=") + QString::number(index + 1);
}

void TPlayerActiveForm::FetchItemResults(int index, QString& fileName)
{
    fileName.clear();
    if (GetResultsURL.isEmpty())
        return;
    // A fetch that failed fails with its reason (a 404 is not an empty document).
    fileName = fetchContent(itemUrl(GetResultsURL, index));
}

void TPlayerActiveForm::FetchPrintHeader(int index, QString& text)
{
    text.clear();
    if (GetPrintQuestionHeaderURL.isEmpty())
        return;
    m_lastFetchError.clear();
    const QString url = itemUrl(GetPrintQuestionHeaderURL, index);
    const QString reply = DownloadText(url);
    if (reply.startsWith(QLatin1String("<rvxml>")))
        text = reply;
    else if (!m_lastFetchError.isEmpty())
        // The item prints without its header; the teacher learns why from the log.
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing the assignment: the question header of item %1 could not "
                                                     "be fetched from %2: %3; the item prints without it.")
                                          .arg(index + 1)
                                          .arg(shownAddress(url), m_lastFetchError)));
    else if (!reply.isEmpty())
        // A reply that is no rich text (an error page served as a success) is no header.
        qWarning("%s", qUtf8Printable(QStringLiteral("Printing the assignment: the question header of item %1 from %2 "
                                                     "is not rich text (it does not begin with \"<rvxml>\"); the item "
                                                     "prints without it.")
                                          .arg(index + 1)
                                          .arg(shownAddress(url))));
}

void TPlayerActiveForm::ReloadContent()
{
    if (Busy())
        return;
    // An item shown without its saved work (nothing of it posted) is fetched again, saved work
    // and all.
    if (TestMode || HomeworkMode)
        m_panel->ForgetUnreadItem();
    if (!NavigationEmpty && (TestMode || HomeworkMode || (Source.isEmpty() && !NavigationFailed)))
        GoToItem(m_panel->CurrentIndex);
    else
        OpenContent();
}

void TPlayerActiveForm::LoadGuidedSolution(const QString& url)
{
    if (url.isEmpty())
        return;
    refuseWhenBusy();
    removeFile(m_sideFile);
    // A fetch that failed fails the call with its reason (a 404 is not an empty document).
    m_sideFile = fetchContent(url);
    // The exercise's state goes: what the student did there that the server lacks is stored
    // first, within its post's tries. A store that failed does not keep the guided solution
    // from opening; the call says so once it is open, as LoadProblem does.
    const quint64 failures = PostFailures();
    const quint64 handedIn = HandedInReplies;
    if (OnGuidedSolutionFile)
        OnGuidedSolutionFile(m_sideFile);
    if (const QString notStored = NotStoredSince(failures, handedIn); !notStored.isEmpty())
        throw Exception(EndSentence(notStored) + QStringLiteral(" The guided solution was opened all the same."));
}

QString TPlayerActiveForm::NotStoredSince(quint64 failures, quint64 handedIn) const
{
    if (PostFailures() != failures)
        return LastPostError;
    // The server refused it for good: it is not stored either.
    if (HandedInReplies != handedIn)
        return LastHandedInRefusal;
    return QString();
}

void TPlayerActiveForm::LoadSampleProblem(const QString& url, const QString& title)
{
    if (url.isEmpty())
        return;
    refuseWhenBusy();
    removeFile(m_sideFile);
    // A fetch that failed fails the call with its reason (a 404 is not an empty document).
    m_sideFile = fetchContent(url);
    if (OnSampleProblemFile)
        OnSampleProblemFile(m_sideFile, title);
}

void TPlayerActiveForm::LoadProblem(const QString& url)
{
    refuseWhenBusy();
    // The content open now (the same again, or other content) is left as the closing leaves it:
    // what the student answered is stored first, within its post's tries. A store that failed
    // does not keep the new content from opening; the call says so once that content is open.
    QString notStored;
    if (ContentOpened) {
        const quint64 failures = PostFailures();
        const quint64 handedIn = HandedInReplies;
        StoreCurrentResult();
        notStored = NotStoredSince(failures, handedIn);
    }
    Source = url;
    {
        m_emptyLoadArgument = url.trimmed().isEmpty();
        const auto named = qScopeGuard([this] { m_emptyLoadArgument = false; });
        OpenContent();
    }
    if (!notStored.isEmpty())
        throw Exception(EndSentence(notStored) + QStringLiteral(" The new content was opened all the same."));
}

} // namespace rir
