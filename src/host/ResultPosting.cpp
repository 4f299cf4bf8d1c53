// The active form's exchanges with the course server about results: the navigation list of
// an assignment, result posts with their retries and replies, and essay grades.
#include "host/FormPrintProgress.h"
#include "host/NavigationList.h"
#include "host/PlayerActiveForm.h"
#include "host/ResultFields.h"

#include "net/URL_Loader.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/ShownText.h"
#include "platform/Registry.h"
#include "platform/net/EventWait.h"
#include "platform/ui/ControlCode.h"
#include "platform/ui/UiService.h"
#include "problem/DialogServerRetry.h"
#include "problem/DialogServerRetryFinal.h"
#include "problem/ProblemNotes.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QBuffer>
#include <QPointer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <optional>
#include <cmath>

namespace rir {

namespace {

// Whether the server took the post: it accepted it, or the test was handed in already.
bool answered(const QString& reply)
{
    return reply.startsWith(QLatin1String("OK")) || reply.startsWith(QLatin1String("ERROR:HANDEDIN"));
}

QString number(double x)
{
    return numtext::formatShortest(x);
}

QString number(qint64 x)
{
    return numtext::formatInt(x);
}

// The panel disabled for the life of the object (none: nothing), the keyboard given back
// afterwards to the widget that had it in the panel's window (also a window not active, as
// while a feedback popup closes).
class PanelRests {
public:
    explicit PanelRests(QWidget* panel) : m_panel(panel)
    {
        if (!panel || !panel->isEnabled()) {
            m_panel = nullptr;
            return;
        }
        m_keyboard.emplace();
        panel->setEnabled(false);
        m_keyboard->leaveWaitingInput();
    }
    ~PanelRests()
    {
        if (m_panel)
            m_panel->setEnabled(true);
    }
    PanelRests(const PanelRests&) = delete;
    PanelRests& operator=(const PanelRests&) = delete;

private:
    std::optional<net::KeyboardKept> m_keyboard; // gone after the panel is enabled again
    QPointer<QWidget> m_panel;
};

QString connectionTrouble()
{
    return QStringLiteral(
        "Trouble with your connection is preventing communication with the server at this time. Please check your "
        "Internet connection, and then click Retry to try again.");
}

} // namespace

// ---- navigation list ----

void TPlayerActiveForm::LoadNavigationList()
{
    HomeworkMode = false;
    TestMode = false;
    m_panel->HomeworkMode = false;
    ClockTicks = 0;
    NavigationFailed = false;
    const QString url = AddServerParams(GetNavigationListURL);
    m_panel->ClearItems();
    const QString file = fetchContent(url);
    if (file.isEmpty())
        return;
    QByteArray bytes;
    {
        QFile f(file);
        const bool opened = f.open(QIODevice::ReadOnly);
        if (opened)
            bytes = f.read(TNavigationListReader::MaxBytes + 1);
        f.close();
        QFile::remove(file);
        if (!opened)
            throw Exception(QStringLiteral("Cannot read the navigation list ") + file);
    }
    const TNavigationList list = TNavigationListReader::Read(bytes);
    applyNavigationList(list);
}

void TPlayerActiveForm::applyNavigationList(const TNavigationList& list)
{
    TTDXProblemPanelBase& panel = *m_panel;
    for (const TTDXExerciseInfo& item : list.Items)
        panel.AddItem(item);
    switch (list.Kind) {
    case TNavigationKind::List:
        panel.UseOrdinals = list.UseOrdinals;
        break;
    case TNavigationKind::Test:
        TestMode = true;
        SetTimeSpentBase(list.TimeSpent);
        SetTimeLimit(list.TimeLimit);
        SetWarningLimit(list.WarningLimit);
        SetShowTime(list.ShowTime ? 1 : 0);
        panel.ProfView = list.ProfView;
        PlainTextPosts = list.UsePlainText;
        panel.PartialCredit = list.PartialCredit;
        // The list is read before its items open (also when it is read again after a
        // failure): grading starts at the first ungraded essay.
        if (panel.GradeEssay) {
            PendingStartItem = list.FirstUngradedEssay >= 0 ? list.FirstUngradedEssay : 0;
            StartItemGiven.clear();
        }
        panel.HandedInText = list.HandedIn;
        if (!list.HandedIn.isEmpty() || list.ProfView) {
            panel.ReviewMode = true;
            panel.BuildReviewSummary(list.HandedIn, panel.TimeSpent);
        }
        break;
    case TNavigationKind::Homework:
        HomeworkMode = true;
        panel.HomeworkMode = true;
        panel.PartialCredit = list.PartialCredit;
        panel.NoRetries = list.NoRetries;
        break;
    }
}

// ---- result posts ----

TPlayerActiveForm::HandedInNotice::HandedInNotice(quint64 content)
    : QEvent(QEvent::Type(TTDXProblemPanelBase::eventType(WM_HANDEDIN))), Content(content)
{
}

int TPlayerActiveForm::ReadScrambleKey()
{
    Registry reg(Registry::Scope::System);
    if (!reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")))
        return DefaultScrambleKey;
    const int key = reg.readInteger(QStringLiteral("postkey"), DefaultScrambleKey);
    if (key < 0)
        return -1;
    if (key > 255) {
        qWarning("The post key %d of the settings is no byte; the default key is used", key);
        return DefaultScrambleKey;
    }
    return key;
}

QByteArray TPlayerActiveForm::ScrambleText(const QByteArray& text, quint8 key)
{
    QByteArray out(text);
    for (char& c : out)
        c = char(quint8(c) ^ key);
    return out;
}

void TPlayerActiveForm::PostRequestData(QString& method, QString& extraHeaders, QByteArray& body)
{
    PostRequestData(ResultQuery, method, extraHeaders, body);
}

void TPlayerActiveForm::PostRequestData(const QString& query, QString& method, QString& extraHeaders,
                                        QByteArray& body) const
{
    method = QStringLiteral("POST");
    // With the settings' key set to -1 the server gets the plain form text, which it also accepts.
    if (TestMode && !PlainTextPosts && ScrambleKey >= 0) {
        extraHeaders = QStringLiteral("Content-Type: application/x-binary\r\n");
        body = ScrambleText(query.toUtf8(), quint8(ScrambleKey));
    } else {
        extraHeaders = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
        body = (query + QStringLiteral("&plaintext=1")).toUtf8();
    }
}

bool TPlayerActiveForm::AskServerRetry()
{
    TdlgServerRetry dialog(this);
    return ui::UiService::current().execDialog(dialog) == ui::ResultRetry;
}

void TPlayerActiveForm::ShowServerRetryFinal()
{
    TdlgServerRetryFinal dialog(this);
    ui::UiService::current().execDialog(dialog);
}

QString TPlayerActiveForm::postOnce(const QString& url, const QString& query)
{
    m_lastFetchError.clear();
    // A result goes to a server only: a local file that begins with "OK" accepts nothing.
    if (!isServerUrl(url)) {
        m_lastFetchError = QStringLiteral("results go to http and https addresses only");
        return QString();
    }
    // Every post has a loader of its own, which closing cuts when its time runs out.
    TURL_Loader loader;
    if (!prepareLoader(loader, url))
        return QString();
    m_exchange->SetLoader(&loader);
    loader.MaxReplySize = MaxPostReplySize;
    // Closing bounds a post by its own time; it does not cut it as it cuts content.
    loader.KeptAtClosing = true;
    loader.OnHTTPRequestData = [this, query](TURL_Loader*, QString& method, QString& headers, QByteArray& body) {
        PostRequestData(query, method, headers, body);
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Only a whole reply of a successful exchange counts; an error page never accepts.
    if (!exchange(loader, buffer, !m_panel->Printing))
        return QString();
    const QString reply = QString::fromUtf8(buffer.data());
    if (!answered(reply)) {
        // The reply's first line as it arrived (a NUL, a byte that is no UTF-8 shown as \xNN).
        const QByteArray bytes = buffer.data();
        const QByteArray first = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')).trimmed();
        m_lastFetchError = first.isEmpty() ? QStringLiteral("the server's reply was empty")
                                           : QStringLiteral("the server did not accept the result (it answered \"%1\")")
                                                 .arg(CutText(ShownBytes(first.left(320)), 80));
    }
    return reply;
}

int TPlayerActiveForm::resultIndex(const TTDXProblem* sender, int code) const
{
    // A problem shown for an item posts as that item wherever the panel is; a hand-in, and a
    // problem of no item, as the panel stands.
    if (sender && code < HandInCode && sender->Record().Index >= 0 && sender->Record().Index < m_panel->ItemCount())
        return sender->Record().Index;
    return m_panel->CurrentIndex;
}

QString TPlayerActiveForm::resultLabel(TTDXProblem* sender, int code) const
{
    const TTDXProblemPanelBase& panel = *m_panel;
    const int index = resultIndex(sender, code);
    if (index >= 0 && index < panel.ItemCount())
        return panel.ItemLabel(index);
    if (code >= HandInCode)
        return QStringLiteral("the hand-in");
    TTDXProblem* problem = sender ? sender : panel.Problem();
    if (problem && !problem->SourceId.isEmpty())
        return QStringLiteral("problem %1").arg(problem->SourceId);
    const QString source = QUrl(Source).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).fileName();
    return source.isEmpty() ? QStringLiteral("the problem") : QStringLiteral("the problem %1").arg(source);
}

TResultOutcome TPlayerActiveForm::resultOutcome(TTDXProblem* sender, int code, qint64 elapsed)
{
    TTDXProblemPanelBase& panel = *m_panel;
    TResultOutcome o;
    o.Kind = panel.HomeworkMode ? TResultOutcome::Homework : TestMode ? TResultOutcome::Test : TResultOutcome::Course;
    o.HomeworkForm = HomeworkMode;
    o.Code = code;
    o.Elapsed = elapsed;
    o.ServerParams = ServerParams;
    o.Index = resultIndex(sender, code);
    o.PartialCredit = panel.PartialCredit;
    if (o.Kind == TResultOutcome::Course && !HomeworkMode) {
        const int index = o.Index;
        const bool listed = index >= 0 && index < panel.ItemCount();
        o.SectionId = listed ? panel.Items[size_t(index)].SectionId : SectionId;
        o.ExerciseId = listed ? panel.Items[size_t(index)].Id : panel.GetItem(std::max(index, 0)).Id;
    }
    // Built from the problem that posts (the hand-in's: the one shown).
    TTDXProblem* problem = sender ? sender : panel.Problem();
    o.HasProblem = problem != nullptr;
    if (problem) {
        o.Socratic = problem->ProblemType == rirSocraticEx;
        if (o.Socratic)
            o.RemainingPoints = problem->GetRemainingPoints();
        o.InitialValues = problem->UsingInitialValues != rirRandomValues;
        // A problem not shown whole scores nothing: the points of the part it showed are no
        // score of the whole.
        o.TotalPoints = problem->StepNotShown() ? 0 : problem->TotalAnswerPoints;
        if (o.TotalPoints > 0)
            o.EarnedPoints = problem->EarnedPoints();
        if (problem->IsComplete())
            o.State = rsComplete;
        else if (problem->Attempted || problem->AnyInputAnswered())
            o.State = rsStarted;
    }
    o.SourceId = problem ? problem->SourceId : QString();
    // The bytes of review data kept as they were saved go as they came.
    o.ReviewData = [sender] { return sender ? UrlEncodeBytes(sender->GetReviewDataBytes()) : QString(); };
    return o;
}

quint32 TPlayerActiveForm::randTick(const QString& prefix, quint32 now)
{
    // The rand text tells results apart: every copy of a result (each retry) carries it, and
    // no other result of this form does, also when the clock has not moved on.
    quint32 tick = now;
    if (const auto last = m_lastRandTicks.constFind(prefix); last != m_lastRandTicks.constEnd() && qint32(tick - *last) <= 0)
        tick = *last + 1;
    m_lastRandTicks.insert(prefix, tick);
    return tick;
}

bool TPlayerActiveForm::applyPostReply(const TResultExchange::Outcome& post, const QString& label, int code,
                                       bool holdsAnswer, bool storedAlready)
{
    TTDXProblemPanelBase& panel = *m_panel;
    if (post.HandedInElsewhere) {
        ++HandedInReplies;
        LastHandedInRefusal = QStringLiteral("The result of %1 was not taken: the server reports %2 already handed in "
                                             "(it answered \"%3\").")
                                  .arg(label, panel.AssignmentKindText(),
                                       ShownText(post.Reply.section(u'\n', 0, 0).trimmed()));
        panel.HandedInElsewhere = post.Reply;
        // A hand-in sent at closing whose answer never came may be what the server holds now:
        // the closing does not name it as not sent, and says only what is known.
        if (m_exchange->Closing() && panel.HandInUnanswered
            && m_notSentAtClosing.removeAll(QStringLiteral("the hand-in")) > 0)
            qWarning("%s", qUtf8Printable(panel.HandedInElsewhereText()));
        panel.AllowReview = false;
        panel.ShowPrint = false;
        panel.ShowPrintTest = false;
        panel.ShowPrintHomework = false;
        // The print buttons hide now, not at the next item's load.
        panel.UpdateAll();
        if (code >= HandInCode)
            panel.HandInFoundHandedIn = true;
        // A hand-in's own road turns the test to its summary and tells the page (once); a move's
        // post leaves that to the message.
        if (TestMode && code < HandInCode)
            QCoreApplication::postEvent(this, new HandedInNotice(m_contentCount));
        return false;
    }
    bool answer = true;
    if (!post.Accepted) {
        // Nothing is kept for later: the student is told, the log names the result, the post
        // answers false and the move that asked for it stops.
        LastPostError = QStringLiteral("The result of %1 could not be posted to %2: %3")
                            .arg(label, shownAddress(SubmitURL),
                                 post.Reason.isEmpty() ? QStringLiteral("no reason was given") : post.Reason);
        qWarning("%s", qUtf8Printable(LastPostError));
        // At closing a result gets one final dialog, however often it fails, and one that
        // holds nothing of the student's (an item never answered) none: no answer was lost.
        // The log names it all the same.
        // An answer the server took before, unchanged since, is not lost: the closing names
        // only what the server lacks.
        const bool closing = m_exchange->Closing();
        const bool lacking = !storedAlready;
        const bool told = closing && (m_notSentAtClosing.contains(label) || !holdsAnswer || !lacking);
        if (closing && lacking && !m_notSentAtClosing.contains(label))
            m_notSentAtClosing << label;
        if (closing && holdsAnswer && lacking)
            m_answerNotSentAtClosing = true;
        if (!told)
            ShowServerRetryFinal();
        // A result no call asked for (the student's key or click finished the problem) has no
        // call to fail: the control's closing reports it, unless it is posted by then.
        if (!closing && code < HandInCode && MemberCalls == 0)
            UnpostedResults.insert(label, LastPostError);
        // The closing's own try of it failed: that is the reason the closing names.
        else if (closing && UnpostedResults.contains(label))
            UnpostedResults.insert(label, LastPostError);
        if (closing && !m_failedAtClosing.contains(label))
            m_failedAtClosing << label;
        answer = false;
    } else {
        UnpostedResults.remove(label);
        // Stored now: a try of it that failed earlier at closing lost nothing, and the closing
        // names only what the server lacks.
        m_failedAtClosing.removeAll(label);
        if (m_notSentAtClosing.removeAll(label) > 0 && m_notSentAtClosing.isEmpty())
            m_answerNotSentAtClosing = false;
    }
    if (code >= HandInCode && post.Accepted) {
        const QStringList lines = post.Reply.split(u'\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.startsWith(QLatin1String("TIMESPENT:"))) {
                if (auto v = numtext::parseInt(QStringView(line).mid(10)); v && *v >= INT32_MIN && *v <= INT32_MAX)
                    panel.TimeSpent = int(*v);
            } else if (line.startsWith(QLatin1String("TIME:"))) {
                panel.HandedInText = line.mid(5);
            }
        }
    }
    return answer;
}

bool TPlayerActiveForm::PostAnswerResult(TTDXProblem* sender, int code)
{
    TTDXProblemPanelBase& panel = *m_panel;
    if (panel.ReviewMode)
        return true;
    // A problem that holds none of its saved work (it could not be fetched, or what came was
    // refused) while the student has answered nothing in it has nothing to post: a post would
    // replace the work the server keeps with a fresh problem's, or with the bytes that came.
    if (sender && code < HandInCode && sender->SavedWorkNotRead() && sender->KeepsSavedWork()) {
        LastPostSkipped = QStringLiteral("The result of %1 was not posted: its saved work could not be read and "
                                         "nothing was answered since; the server keeps it.")
                              .arg(resultLabel(sender, code));
        qWarning("%s", qUtf8Printable(LastPostSkipped));
        return true;
    }
    // One exchange at a time: a post that comes while another one waits (from the host, a
    // timer, a nested event loop) is refused with the reason, and its caller stops.
    if (code >= HandInCode)
        LastHandInFailed = false;
    if (m_exchange->InFlight()) {
        LastPostError = QStringLiteral("The result of %1 was not posted: %2").arg(resultLabel(sender, code),
                                                                                m_exchange->BusyText());
        qWarning("%s", qUtf8Printable(LastPostError));
        m_exchange->Refused();
        if (code >= HandInCode)
            LastHandInFailed = true;
        return false;
    }
    // From here to the recording of its outcome (the final dialog included) the post holds
    // the exchange, and the panel's own buttons and keys rest while it waits.
    const QString label = resultLabel(sender, code);
    std::optional<TResultExchange::Holding> holding;
    if (!SubmitURL.isEmpty())
        holding.emplace(*m_exchange, label);
    const PanelRests rests(SubmitURL.isEmpty() || m_panel->Printing ? nullptr : m_panel);
    const quint32 now = TickCount();
    const qint64 elapsed = qint32(now - quint32(LastPostTick)) / 1000;
    LastPostTick = qint32(now);
    // A view of an item (its guided solution) posts what the item keeps, as it was made; every
    // other post is built from the problem that posts, and the item keeps it.
    TTDXProblem::ItemRecord* const record = sender && code < HandInCode ? &sender->Record() : nullptr;
    TResultFields fields;
    bool holdsAnswer = true;
    bool storedAlready = false;
    if (record && sender->IsItemView()) {
        if (record->Query.isEmpty() || record->UnpostedResult != code) {
            LastPostError = QStringLiteral("The result of %1 was not posted: it was never made, so there is nothing "
                                           "to post again.")
                                .arg(label);
            qWarning("%s", qUtf8Printable(LastPostError));
            return false;
        }
        fields.Query = record->Query;
        fields.RandPrefix = record->RandPrefix;
        fields.Code = record->Code;
        fields.Score = record->Score;
    } else {
        const TResultOutcome outcome = resultOutcome(sender, code, elapsed);
        fields = ResultFields(outcome);
        if (sender && outcome.Kind == TResultOutcome::Course && outcome.Socratic && fields.Code != code)
            SetPostedResultCode(sender, fields.Code);
        // Whether the result holds anything of the student's: an answer, a step, a hand-in.
        holdsAnswer = code >= HandInCode || !outcome.HasProblem || outcome.State != rsNotStarted;
        storedAlready = sender && code < HandInCode && sender->StoredAsItStands(code);
        if (record) {
            record->Query = fields.Query;
            record->RandPrefix = fields.RandPrefix;
            record->Code = fields.Code;
            record->Score = fields.Score;
        }
    }
    ResultQuery = fields.Query;

    // The item the result belongs to (a hand-in has none: the index is already -1).
    const int index = resultIndex(sender, code);
    if (index >= 0 && index < panel.ItemCount()) {
        ApplyResultToItem(panel.Items[size_t(index)], TestMode, panel.PartialCredit, fields.Code, fields.Score);
        if (!panel.Printing)
            RefreshNavigation();
    }

    bool answer = true;
    bool handedInElsewhere = false;
    if (!SubmitURL.isEmpty()) {
        const QString url =
            SetUrlParam(SubmitURL, u"rand", fields.RandPrefix + number(qint64(randTick(fields.RandPrefix, now))));
        TResultExchange::Steps steps;
        steps.Try = [this, &url, code](QString& reason) {
            QString reply;
            m_lastExchangeUnanswered = false;
            try {
                reply = postOnce(url, ResultQuery);
            } catch (const std::exception& e) {
                m_lastFetchError = exceptionText(e);
            }
            reason = m_lastFetchError;
            // A hand-in sent whose answer never came may be on the server all the same.
            if (code >= HandInCode && m_lastExchangeUnanswered)
                m_panel->HandInUnanswered = true;
            return reply;
        };
        steps.AskRetry = [this] { return AskServerRetry(); };
        if (ShowSubmitResult)
            steps.ShowReply = [this](const QString& reply) { ui::UiService::current().showMessage(reply, this); };
        const TResultExchange::Outcome post = m_exchange->Run(label, ServerTries, steps);
        handedInElsewhere = post.HandedInElsewhere;
        // A hand-in is one by the code it was asked with (a homework hand-in's fields may say
        // -1 for an item not begun).
        answer = applyPostReply(post, label, code, holdsAnswer, storedAlready);
        if (handedInElsewhere && sender)
            SetResultNotTakenReason(sender, QStringLiteral("the server reports %1 already handed in")
                                                .arg(panel.AssignmentKindText()));
        if (code >= HandInCode)
            LastHandInFailed = !post.Accepted && !post.HandedInElsewhere;
    }
    // A hand-in taken always has a date: the server's, else the local one; one not taken has none.
    if (code >= HandInCode && answer && panel.HandedInText.isEmpty() && !handedInElsewhere)
        panel.HandedInText = QDateTime::currentDateTime().toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    if (!handedInElsewhere)
        ResultsPosted(number(elapsed), fields.Score);
    return answer;
}

// ---- closing ----

void TPlayerActiveForm::BeginClosing()
{
    m_exchange->BeginClosing(ClosingPostBudgetMs);
    // An assignment print that is loading its items stops after the item under way, as its
    // Cancel does: the items left are not fetched one by one only to be cut.
    if (m_panel)
        if (auto* progress = qobject_cast<TfrmPrintLoadProgress*>(m_panel->PrintProgressWindow()))
            progress->btnCancelClick();
    // Closing never waits behind a download: the ones under way are cut now, and later ones
    // end at once, while results keep their share of the closing time.
    if (!m_cutDownloads) {
        m_cutDownloads = true;
        TURL_Loader::BeginClosingCut(this);
    }
}

void TPlayerActiveForm::BeginClosingUnattended()
{
    // Nobody may be there: the questions, final dialogs and boxes of the form answer at once
    // from now on (what could not be sent goes to the log), and those open now close.
    ui::NestedLoop::answerAtOnce(this);
    // A loop the control did not open above the host's own (a menu of Qt's own, a window the
    // host opened) would keep it from going: it ends too. The host's own loop, a window of the
    // host the control sits in, and another control's windows are not the control's to end.
    if (LoopAboveHostNotOthers())
        ui::endForeignLoops(this);
    BeginClosing();
}

quint64 TPlayerActiveForm::PostFailures() const
{
    return m_exchange->Failures();
}

bool TPlayerActiveForm::Exchanging() const
{
    return m_exchange->InFlight();
}

void TPlayerActiveForm::RefuseWhileExchanging() const
{
    if (m_exchange->InFlight())
        throw Exception(QStringLiteral("Refused: ") + m_exchange->BusyText() + u'.');
}

QString TPlayerActiveForm::WaitText() const
{
    if (m_exchange->InFlight())
        return m_exchange->BusyText();
    if (m_busy > 0)
        return QStringLiteral("content is being fetched from the server; nothing else is loaded, moved or posted until "
                              "that is over");
    if (net::EventWait::depthFor(this) > 0)
        return QStringLiteral("a request to a server is under way; nothing else is loaded, moved or posted until that "
                              "is over");
    // A window of the control (a popup, a message, a question, a dialog, an animation) runs
    // its own loop with the control's work on the stack below it.
    if (ui::NestedLoop::runningFor(this))
        return QStringLiteral("a window of the control is open and the work that opened it is not over; nothing else "
                              "is loaded, moved or posted until that window is closed");
    if (m_eventOnStack)
        return HandlerWaitText();
    // The problem's own work (a check, a step, a load) is on the stack.
    if (const TTDXProblem* p = m_panel ? m_panel->Problem() : nullptr; p && p->Busy())
        return QStringLiteral("the problem is busy %1; nothing else is loaded, moved or posted until that is over")
            .arg(TTDXProblem::ActivityText(p->Activity()));
    return QString();
}

QString TPlayerActiveForm::HandlerWaitText() const
{
    if (!m_eventOnStack)
        return QString();
    return QStringLiteral("the page is handling the event %1, which the control's own work fired; nothing else is "
                          "loaded, moved or posted until its handler has returned")
        .arg(QLatin1String(m_eventOnStack));
}

TPlayerActiveForm::EventOnStack::EventOnStack(TPlayerActiveForm& form, const char* name)
    : m_form(&form), m_previous(form.m_eventOnStack)
{
    if (!m_previous)
        form.m_eventLevel = QThread::currentThread()->loopLevel();
    form.m_eventOnStack = name;
}

TPlayerActiveForm::EventOnStack::~EventOnStack()
{
    if (m_form)
        m_form->m_eventOnStack = m_previous;
}

bool TPlayerActiveForm::HoldUntilWaitIsOver(std::function<void()> work, int callerDepth)
{
    // The work runs once the outermost wait is over and the call that began it has returned.
    const int now = QThread::currentThread()->loopLevel();
    int level = now;
    bool waiting = false;
    const auto below = [&](int l) {
        level = std::min(level, l);
        waiting = true;
    };
    if (m_exchange->InFlight())
        below(m_exchange->RunLevel());
    if (m_busy > 0)
        below(m_busyLevel);
    // The form's own requests only: another control's wait is that control's.
    if (const int l = net::EventWait::outerLevelFor(this); l >= 0)
        below(l);
    if (const int l = ui::NestedLoop::outerLevelFor(this); l >= 0)
        below(l);
    if (m_eventOnStack)
        below(m_eventLevel);
    if (const TTDXProblem* p = m_panel ? m_panel->Problem() : nullptr; p && p->Busy())
        below(now);
    // The form's own code on the stack, or a loop above the page's whoever opened it.
    if (ui::ControlCode::depth(this) > callerDepth || ui::loopAboveHost(this))
        below(std::min(now, ui::hostLoopLevel(this)));
    if (!waiting && !m_exchange->WorkWaiting())
        return false;
    m_exchange->HoldForTurn(std::move(work), level);
    return true;
}

QString TPlayerActiveForm::UnpostedAfterClosing() const
{
    // Only what the closing's own tries could not send, with the closing's reason: a result it
    // did not try (let go with its state by a road that named it) is not named again, and no
    // reason left from an earlier try stands for the closing's.
    for (auto it = UnpostedResults.cbegin(); it != UnpostedResults.cend(); ++it)
        if (m_failedAtClosing.contains(it.key()))
            return it.value();
    return QString();
}

void TPlayerActiveForm::tellNotSentAtClosing()
{
    if (m_notSentAtClosing.isEmpty())
        return;
    const QString text = QStringLiteral("These results could not be sent to the server before the player closed: %1. "
                                        "Please report this to your instructor.")
                             .arg(m_notSentAtClosing.join(QStringLiteral(", ")));
    // The student hears of it when an answer of theirs is among them; a box answered at once
    // (nobody there) puts its text in the log itself: the line is said once.
    const bool box = m_answerNotSentAtClosing;
    if (!box || !ui::NestedLoop::unattended(this))
        qWarning("%s", qUtf8Printable(text));
    if (box)
        ui::UiService::current().showWarning(text, this);
}

// ---- essay grades ----

bool TPlayerActiveForm::PostEssayGrade(TTDXProblemPanelBase* panel, double grade)
{
    if (!(m_panel->GradeEssay || m_panel->ReviewMode) || GradeEssayURL.isEmpty())
        return false;
    // A grade is an exchange with the course server as a result post is: one at a time.
    if (m_exchange->InFlight()) {
        qWarning("The essay grade was not sent: %s", qUtf8Printable(m_exchange->BusyText()));
        return false;
    }
    auto& ui = ui::UiService::current();
    // The grade belongs to the item whose number the request carries, wherever the student
    // is once the server has answered.
    const int index = m_panel->CurrentIndex;
    QString url = AddServerParams(GradeEssayURL);
    url = SetUrlParam(url, u"item", number(qint64(index) + 1));
    url = SetUrlParam(url, u"grade", number(grade));
    TResultExchange::Steps steps;
    steps.Try = [this, &url](QString& reason) {
        url = SetUrlParam(url, u"time", number(qint64(TickCount())));
        QString reply;
        try {
            // The same rule as result posts: a whole reply of a successful exchange with a server.
            reply = isServerUrl(url) ? DownloadText(url) : QString();
        } catch (const std::exception& e) {
            m_lastFetchError = exceptionText(e);
        }
        // Only "OK" counts for a grade.
        if (!reply.startsWith(QLatin1String("OK"))) {
            reason = m_lastFetchError.isEmpty() ? QStringLiteral("Server returned an error.") : m_lastFetchError;
            return QString();
        }
        return reply;
    };
    steps.AskRetry = [this, &ui] {
        return ui.messageBox(connectionTrouble(), QString(), ui::MessageType::Warning, ui::MessageButtons::RetryCancel, this)
            == ui::ResultRetry;
    };
    steps.AskAfterLastTry = true;
    const TResultExchange::Outcome post =
        m_exchange->Run(QStringLiteral("the essay grade of item %1").arg(index + 1), ServerTries, steps);
    if (!post.Accepted)
        return false;
    ui.showInformation(QStringLiteral("Your grade has been submitted successfully."), this);
    if (index >= 0 && index < m_panel->ItemCount()) {
        TTDXExerciseInfo& item = m_panel->Items[size_t(index)];
        item.LastCorrect = grade;
        item.Graded = true;
    }
    RefreshNavigation();
    return true;
}

} // namespace rir
