// The active form's exchanges with the course server about results: the navigation list of
// an assignment, result posts with their retries and replies, and essay grades.
#include "host/NavigationList.h"
#include "host/PlayerActiveForm.h"

#include "net/URL_Loader.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/Registry.h"
#include "platform/ui/UiService.h"
#include "problem/DialogServerRetry.h"
#include "problem/DialogServerRetryFinal.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QScopedValueRollback>

#include <cmath>

namespace rir {

namespace {

constexpr int HandInCode = 1000;
constexpr int OutOfTimeCode = 1001;

QString number(double x)
{
    return numtext::formatShortest(x);
}

QString number(qint64 x)
{
    return numtext::formatInt(x);
}

QString connectionTrouble()
{
    return QStringLiteral(
        "Trouble with your connection is preventing communication with the server at this time. Please check your "
        "Internet connection, and then click Retry to try again.");
}

// Counts a running exchange for the life of the object.
class ExchangeScope {
public:
    explicit ExchangeScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~ExchangeScope() { --m_depth; }

private:
    int& m_depth;
};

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
    const QString file = FetchToTempFile(url);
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
        if (panel.GradeEssay)
            PendingStartItem = list.FirstUngradedEssay >= 0 ? list.FirstUngradedEssay : 0;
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

int TPlayerActiveForm::ReadScrambleKey()
{
    Registry reg(Registry::Scope::System);
    if (!reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")))
        return -1;
    const int key = reg.readInteger(QStringLiteral("postkey"), -1);
    return key >= 0 && key <= 255 ? key : -1;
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
    method = QStringLiteral("POST");
    // Without a configured key the server gets the plain form text, which it also accepts.
    if (TestMode && !PlainTextPosts && ScrambleKey >= 0) {
        extraHeaders = QStringLiteral("Content-Type: application/x-binary\r\n");
        body = ScrambleText(ResultQuery.toUtf8(), quint8(ScrambleKey));
    } else {
        extraHeaders = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
        body = (ResultQuery + QStringLiteral("&plaintext=1")).toUtf8();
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

QString TPlayerActiveForm::postOnce(const QString& url)
{
    // A result goes to a server only: a local file that begins with "OK" accepts nothing.
    if (!isServerUrl(url))
        return QString();
    // Every post has a loader of its own, so that a second exchange started while this one
    // waits (the test clock's hand-in, an essay grade) neither hangs nor takes its reply.
    TURL_Loader loader;
    if (!prepareLoader(loader, url))
        return QString();
    loader.MaxReplySize = MaxPostReplySize;
    loader.OnHTTPRequestData = [this](TURL_Loader*, QString& method, QString& headers, QByteArray& body) {
        PostRequestData(method, headers, body);
    };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Only a whole reply of a successful exchange counts; an error page never accepts.
    if (!exchange(loader, buffer, !m_panel->Printing))
        return QString();
    return QString::fromUtf8(buffer.data());
}

bool TPlayerActiveForm::PostAnswerResult(TTDXProblem* sender, int code)
{
    TTDXProblemPanelBase& panel = *m_panel;
    if (panel.ReviewMode)
        return true;
    ExchangeScope exchange(m_exchanges);
    const quint32 now = TickCount();
    const qint64 elapsed = qint32(now - quint32(LastPostTick)) / 1000;
    LastPostTick = qint32(now);
    QString randPrefix;
    double score = code;
    ResultQuery = ServerParams;
    TTDXProblem* problem = panel.Problem();
    const int index = panel.CurrentIndex;
    const QString item = number(qint64(index) + 1);
    auto reviewData = [sender] {
        QString text;
        if (sender)
            sender->GetReviewDataText(text);
        return UrlEncode(text);
    };
    auto set = [this](QStringView name, const QString& value) { ResultQuery = SetQueryParam(ResultQuery, name, value); };

    if (panel.HomeworkMode) {
        if ((code == 0 || code == 1) && problem) {
            if (problem->ProblemType == rirSocraticEx)
                score = problem->GetRemainingPoints() / 100.0;
            else if (problem->TotalAnswerPoints > 0 && panel.PartialCredit)
                score = problem->EarnedPoints() / problem->TotalAnswerPoints;
        }
        set(u"time", number(elapsed));
        set(u"result", number(score));
        set(u"item", item);
        set(u"data", reviewData());
        set(u"sourceId", UrlEncode(problem ? problem->SourceId : sender ? sender->SourceId : QString()));
        if (problem && problem->ProblemType == rirSocraticEx && problem->UsingInitialValues != rirRandomValues)
            set(u"initialvalues", QStringLiteral("1"));
        QString state = QStringLiteral("0");
        if (problem && problem->State() == psComplete)
            state = QStringLiteral("2");
        else if (problem && (problem->Attempted || problem->AnyInputAnswered()))
            state = QStringLiteral("1");
        set(u"state", state);
        if (state == QLatin1String("0")) {
            code = -1;
            score = -1;
        }
        randPrefix = item + u'_';
    } else if (TestMode) {
        // A hand-in without a current problem keeps the code as its score.
        if (code >= 0 && problem && problem->TotalAnswerPoints > 0)
            score = problem->EarnedPoints() / problem->TotalAnswerPoints;
        if (!ResultQuery.isEmpty())
            ResultQuery += u'&';
        if (code < HandInCode) {
            set(u"duration", number(elapsed));
            set(u"item", item);
            set(u"correct", number(score));
            set(u"data", reviewData());
            randPrefix = item + u'_';
        } else if (code == OutOfTimeCode) {
            set(u"outoftime", QStringLiteral("yes"));
            randPrefix = QStringLiteral("outoftime_");
        }
    } else {
        if (HomeworkMode) {
            set(u"questionId", item);
        } else {
            const bool listed = index >= 0 && index < panel.ItemCount();
            const int section = listed ? panel.Items[size_t(index)].SectionId : SectionId;
            const int exerciseId = listed ? panel.Items[size_t(index)].Id : panel.GetItem(std::max(index, 0)).Id;
            set(u"sId", number(qint64(section)));
            set(u"exerciseId", number(qint64(exerciseId)));
            if (problem && problem->ProblemType == rirSocraticEx) {
                const int remaining = problem->GetRemainingPoints();
                set(u"socratic", QStringLiteral("1"));
                set(u"ptsremaining", number(qint64(remaining)));
                code = std::abs(remaining - 100.0) <= 0.00001 ? 1 : 0;
            }
        }
        set(u"time", number(elapsed));
        set(u"result", number(qint64(code)));
    }

    // The item the result belongs to (a hand-in has none: the index is already -1).
    if (index >= 0 && index < panel.ItemCount()) {
        TTDXExerciseInfo& info = panel.Items[size_t(index)];
        if (TestMode) {
            if (code < 0)
                info.LastCorrect = code;
            else if (code == 1)
                info.LastCorrect = info.Points;
            else if (panel.PartialCredit)
                info.LastCorrect = info.Points * score;
            else
                info.LastCorrect = 0;
        } else if (code == 2) {
            info.InProgress = 1;
        } else if (code == 0) {
            info.LastCorrect = panel.PartialCredit ? info.Points * score : 0;
            info.InProgress = 0;
        } else if (code == 1) {
            info.LastCorrect = info.Points;
            info.InProgress = 0;
        }
        if (!panel.Printing)
            RefreshNavigation();
    }

    bool answer = true;
    bool handedInElsewhere = false;
    if (!SubmitURL.isEmpty()) {
        // The rand text tells results apart: every copy of this result (each retry) carries
        // it, and no other result of this form does, also when the clock has not moved on.
        quint32 randTick = now;
        if (const auto last = m_lastRandTicks.constFind(randPrefix);
            last != m_lastRandTicks.constEnd() && qint32(randTick - *last) <= 0)
            randTick = *last + 1;
        m_lastRandTicks.insert(randPrefix, randTick);
        const QString url = SetUrlParam(SubmitURL, u"rand", randPrefix + number(qint64(randTick)));
        auto& ui = ui::UiService::current();
        QString reply;
        bool accepted = false;
        for (int attempt = 1; attempt <= ServerTries; ++attempt) {
            try {
                reply = postOnce(url);
            } catch (const std::exception&) {
                // The try failed; the reply stays as it was.
            }
            if (ShowSubmitResult)
                ui.showMessage(reply, this);
            if (reply.startsWith(QLatin1String("OK"))) {
                accepted = true;
                break;
            }
            if (reply.startsWith(QLatin1String("ERROR:HANDEDIN"))) {
                handedInElsewhere = true;
                panel.HandedInElsewhere = reply;
                panel.AllowReview = false;
                panel.ShowPrint = false;
                panel.ShowPrintTest = false;
                panel.ShowPrintHomework = false;
                answer = false;
                if (TestMode)
                    QCoreApplication::postEvent(this, new QEvent(TTDXProblemPanelBase::eventType(WM_HANDEDIN)));
                break;
            }
            if (attempt < ServerTries && !AskServerRetry())
                break;
        }
        if (!accepted && !handedInElsewhere) {
            // Nothing is dropped silently: the student is told, the post is kept.
            UnsentPosts.push_back({url, ResultQuery, code, sender ? sender->SourceId : QString()});
            qWarning("A result post to %s failed after its tries", qUtf8Printable(SubmitURL));
            ShowServerRetryFinal();
            answer = false;
        }
        if (code >= HandInCode && !handedInElsewhere) {
            const QStringList lines = reply.split(u'\n');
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
    }
    // A hand-in always has a date: the server's, else the local one.
    if (code >= HandInCode && panel.HandedInText.isEmpty() && !handedInElsewhere)
        panel.HandedInText = QDateTime::currentDateTime().toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
    if (!handedInElsewhere)
        ResultsPosted(number(elapsed), score);
    return answer;
}

// ---- essay grades ----

bool TPlayerActiveForm::PostEssayGrade(TTDXProblemPanelBase* panel, double grade)
{
    if (!(m_panel->GradeEssay || m_panel->ReviewMode) || GradeEssayURL.isEmpty())
        return false;
    ExchangeScope exchange(m_exchanges);
    auto& ui = ui::UiService::current();
    QString url = AddServerParams(GradeEssayURL);
    url = SetUrlParam(url, u"item", number(qint64(m_panel->CurrentIndex) + 1));
    url = SetUrlParam(url, u"grade", number(grade));
    for (int attempt = 1; attempt <= ServerTries; ++attempt) {
        url = SetUrlParam(url, u"time", number(qint64(TickCount())));
        try {
            // The same rule as result posts: a whole reply of a successful exchange with a server.
            const QString reply = isServerUrl(url) ? DownloadText(url) : QString();
            if (!reply.startsWith(QLatin1String("OK")))
                throw Exception(QStringLiteral("Server returned an error."));
            ui.showInformation(QStringLiteral("Your grade has been submitted successfully."), this);
            if (TTDXExerciseInfo* item = m_panel->CurrentItem()) {
                item->LastCorrect = grade;
                item->Graded = true;
            }
            RefreshNavigation();
            return true;
        } catch (const std::exception&) {
            if (ui.messageBox(connectionTrouble(), QString(), ui::MessageType::Warning, ui::MessageButtons::RetryCancel,
                              this)
                != ui::ResultRetry)
                break;
        }
    }
    return false;
}

} // namespace rir
