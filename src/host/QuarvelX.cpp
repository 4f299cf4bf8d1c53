#include "host/QuarvelX.h"

#include "host/FormVarList.h"
#include "host/RIRProblemPanel.h"
#include "host/RIRPrinter.h"
#include "platform/printing/PagePicture.h"
#include "platform/Cp1252.h"
#include "platform/Exception.h"
#include "platform/LogCaught.h"
#include "platform/NumberText.h"
#include "platform/ShownText.h"
#include "platform/StringListUtils.h"
#include "platform/ui/ControlCode.h"
#include "platform/ui/UiService.h"
#include "problem/RIRProblem.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>

#include <optional>

namespace rir {

using namespace com;

namespace {

bool isInside(const QWidget* form, const QObject* o)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    return w && (w == form || form->isAncestorOf(w));
}

} // namespace

TQuarvelX::TQuarvelX(QWidget* owner, PanelFactory panelFactory)
    : TPlayerActiveForm(owner, panelFactory ? std::move(panelFactory) : PanelFactory([] { return new TTDXProblemPanel(); }))
{
    setWindowTitle(QStringLiteral("QuarvelX"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    resize(1024, 1024);
    // The binding of the form's events: made after creation, so the creation event of the
    // control itself is never fired.
    connect(qApp, &QApplication::focusChanged, this, &TQuarvelX::focusChanged);
    BindPanel();
}

TQuarvelX::~TQuarvelX()
{
    // Nothing reaches this object once it is going: focus changes while its children go and
    // the panel's callbacks (bound to members of this class) stop here, with the panel freed
    // while the whole object is still there.
    disconnect(qApp, nullptr, this, nullptr);
    m_sink = nullptr;
    ReleasePanel();
}

void TQuarvelX::SetEventSink(IDispatch* sink)
{
    m_sink = sink;
    EventSinkChanged(sink != nullptr);
}

void TQuarvelX::BindPanel()
{
    TPlayerActiveForm::BindPanel();
    TTDXProblemPanelBase* p = Panel();
    p->OnPaletteHelpCallback = [this](TTDXProblemPanelBase*) { FireEvent(quarvel_event::OnPaletteHelp); };
    p->OnGraphHelpCallback = [this](TTDXProblemPanelBase*) { FireEvent(quarvel_event::OnGraphHelp); };
    p->OnNextObjectiveCallback = [this](TTDXProblemPanelBase*) { FireEvent(quarvel_event::OnNextObjective); };
    p->OnPrevObjectiveCallback = [this](TTDXProblemPanelBase*, int) { FireEvent(quarvel_event::OnPrevObjective); };
    p->OnReviewTestCallback = [this](TTDXProblemPanelBase* panel) {
        if (!m_sink)
            return;
        FireEvent(quarvel_event::OnReviewTest);
        panel->ReviewHandled = true;
    };
    p->OnSubmitTestCallback = [this](TTDXProblemPanelBase*) { FireEvent(quarvel_event::OnSubmitTest); };
    p->OnSubmitHomeworkCallback = [this](TTDXProblemPanelBase*) {
        if (CheckProblemComplete(true))
            FireEvent(quarvel_event::OnSubmitHomework);
    };
    p->OnLearningAideCallback = [this](TTDXProblemPanelBase*, const QString& name) {
        FireStrings(quarvel_event::OnLearningAide, {name});
    };
    p->OnLinkClickedCallback = [this](TTDXProblemPanelBase*, const QString& name, const QString& text) {
        FireStrings(quarvel_event::OnLinkClicked, {name, text});
    };
    OnGuidedSolutionFile = [p](const QString& file) { p->LoadGuidedSolutionFile(file, true); };
    OnSampleProblemFile = [p](const QString& file, const QString& title) { p->ShowSampleProblemFile(file, title); };
    p->OnProcessEventCallback = [this](TTDXProblemPanelBase*, const QString& event, const QString& params,
                                       QString& result, bool& isFile) {
        FireProcessEvent(event, params, result, isFile);
    };
}

// ---- firing ----

namespace {

// The events that the control's own work fires with that work (and the problem it works on)
// still on the stack below the handler: a key or a click delivered to the problem, a problem
// loaded, review data read, a result posted, a hand-in, content the page gives, a paint. The
// others are requests to the page to act (the next exercise, an objective, a help page, a
// link), fired once the control's work is over.
const char* eventInsideWork(DISPID id)
{
    switch (id) {
    case quarvel_event::OnKeyPress: return "OnKeyPress";
    case quarvel_event::OnClick: return "OnClick";
    case quarvel_event::OnDblClick: return "OnDblClick";
    case quarvel_event::OnPaint: return "OnPaint";
    case quarvel_event::OnProblemLoaded: return "OnProblemLoaded";
    case quarvel_event::OnResultsLoaded: return "OnResultsLoaded";
    case quarvel_event::OnResultsPosted: return "OnResultsPosted";
    case quarvel_event::OnSubmitTest: return "OnSubmitTest";
    case quarvel_event::OnProcessEvent: return "OnProcessEvent";
    default: return nullptr;
    }
}

} // namespace

void TQuarvelX::FireEvent(DISPID id, VARIANT* argsReversed, unsigned count)
{
    if (!m_sink)
        return;
    std::optional<EventOnStack> onStack;
    if (const char* name = eventInsideWork(id))
        onStack.emplace(*this, name);
    // The page's handler runs with this firing (and the control's work below it) on the stack.
    const ui::ControlCode firing(this, ui::ControlCode::Kind::Firing);
    DISPPARAMS params{argsReversed, nullptr, count, 0};
    EXCEPINFO excep{};
    std::uint32_t argErr = 0;
    IDispatch* sink = m_sink;
    sink->AddRef();
    const HRESULT h = sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr);
    sink->Release();
    if (failed(h)) {
        QString message = fromBstr(excep.bstrDescription);
        clearExcepInfo(&excep);
        if (message.isEmpty())
            message = QStringLiteral("The host's event handler failed (%1).").arg(hresultText(h));
        throw Exception(message);
    }
    clearExcepInfo(&excep);
}

void TQuarvelX::FireStrings(DISPID id, const QStringList& args)
{
    if (!m_sink)
        return;
    std::vector<VARIANT> v;
    v.reserve(size_t(args.size()));
    for (qsizetype i = args.size() - 1; i >= 0; --i)
        v.push_back(variantOf(args[i]));
    auto clear = [&] {
        for (VARIANT& x : v)
            VariantClear(&x);
    };
    try {
        FireEvent(id, v.data(), unsigned(v.size()));
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

char16_t TQuarvelX::FireKeyPress(char16_t key)
{
    if (!m_sink)
        return key;
    std::int16_t k = std::int16_t(key);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I2 | VT_BYREF;
    arg.piVal = &k;
    FireEvent(quarvel_event::OnKeyPress, &arg, 1);
    return char16_t(std::uint16_t(k));
}

void TQuarvelX::FireProcessEvent(const QString& event, const QString& params, QString& result, bool& isFile)
{
    result.clear();
    isFile = false;
    if (!m_sink)
        return;
    VARIANT res = variantOf(QString());
    VARIANT file = variantOfBool(false);
    VARIANT args[4];
    for (VARIANT& a : args)
        VariantInit(&a);
    // Reverse order: isFile, result, params, event.
    args[0].vt = VT_VARIANT | VT_BYREF;
    args[0].pvarVal = &file;
    args[1].vt = VT_VARIANT | VT_BYREF;
    args[1].pvarVal = &res;
    args[2] = variantOf(params);
    args[3] = variantOf(event);
    auto clear = [&] {
        VariantClear(&args[2]);
        VariantClear(&args[3]);
        VariantClear(&res);
        VariantClear(&file);
    };
    try {
        FireEvent(quarvel_event::OnProcessEvent, args, 4);
    } catch (...) {
        clear();
        throw;
    }
    VARIANT text, flag;
    VariantInit(&text);
    VariantInit(&flag);
    if (succeeded(VariantChangeType(&text, &res, 0, VT_BSTR)))
        result = fromBstr(text.bstrVal);
    if (succeeded(VariantChangeType(&flag, &file, 0, VT_BOOL)))
        isFile = flag.boolVal != 0;
    VariantClear(&text);
    clear();
}

void TQuarvelX::fireQuietly(DISPID id)
{
    try {
        FireEvent(id);
    } catch (const std::exception&) {
        logCaught("An event to the host");
    }
}

// ---- overrides ----

void TQuarvelX::ResultsLoaded()
{
    TPlayerActiveForm::ResultsLoaded();
    FireEvent(quarvel_event::OnResultsLoaded);
}

void TQuarvelX::ProblemLoaded()
{
    TPlayerActiveForm::ProblemLoaded();
    FireEvent(quarvel_event::OnProblemLoaded);
}

void TQuarvelX::NextExercise()
{
    TPlayerActiveForm::NextExercise();
    FireEvent(quarvel_event::OnNextExercise);
}

void TQuarvelX::StartLoading()
{
    if (StandAloneGrapher)
        return;
    TPlayerActiveForm::StartLoading();
}

void TQuarvelX::ResultsPosted(const QString& timeText, double score)
{
    FireStrings(quarvel_event::OnResultsPosted, {timeText, numtext::formatShortest(score)});
}

void TQuarvelX::Destroy()
{
    fireQuietly(quarvel_event::OnDestroy);
    StoreOnDestroy();
}

// ---- the form's own events ----

void TQuarvelX::focusChanged(QWidget* old, QWidget* now)
{
    const bool active = now && isInside(this, now);
    if (active == m_active)
        return;
    m_active = active;
    // Not from inside Qt's change of the active window: what the page's handler does to its
    // windows (deletes the one losing the keyboard) must not pull them from under that change.
    // The event comes once it has returned, from the control's own loop, in order with the
    // others; it goes with the control.
    const DISPID id = active ? quarvel_event::OnActivate : quarvel_event::OnDeactivate;
    QMetaObject::invokeMethod(this, [this, id] { fireQuietly(id); }, Qt::QueuedConnection);
}

bool TQuarvelX::eventFilter(QObject* watched, QEvent* e)
{
    // A key that no widget takes goes on to the widget's parent, and on up to the window: this
    // filter sees it once per widget on the way. The page hears of it at its first delivery
    // only. A new key announces itself (the shortcut check before its press, the release after
    // it), which ends the key before.
    // A key typed, or let go, inside the handler's own loops does not end the key whose handler
    // runs: that key still goes on to its widget (and up to the window) as the handler returns.
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyRelease) && m_keyHandlers == 0)
        m_keyHeard = nullptr;
    if (e->type() == QEvent::KeyPress && e == m_keyHeard)
        return TPlayerActiveForm::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress && !m_resendingKey && m_sink && isInside(this, watched)) {
        m_keyHeard = e;
        auto* ke = static_cast<QKeyEvent*>(e);
        const QString text = ke->text();
        if (text.size() == 1) {
            char16_t key = text[0].unicode();
            const QPointer<TQuarvelX> alive(this);
            ++m_keyHandlers;
            try {
                key = FireKeyPress(key);
            } catch (const std::exception&) {
                logCaught("The host's key-press handler");
            }
            if (!alive)
                return true;
            --m_keyHandlers;
            // Keys the handler's loops delivered were heard in their turn; this one is heard.
            m_keyHeard = e;
            if (key == 0)
                return true;
            if (key != text[0].unicode()) {
                // The host changed the key: the form goes on with the new one.
                QKeyEvent changed(QEvent::KeyPress, 0, ke->modifiers(), QString(QChar(key)));
                m_resendingKey = true;
                QCoreApplication::sendEvent(watched, &changed);
                m_resendingKey = false;
                return true;
            }
        }
    }
    return TPlayerActiveForm::eventFilter(watched, e);
}

void TQuarvelX::mouseReleaseEvent(QMouseEvent* e)
{
    TPlayerActiveForm::mouseReleaseEvent(e);
    if (rect().contains(e->position().toPoint()))
        fireQuietly(quarvel_event::OnClick);
}

void TQuarvelX::mouseDoubleClickEvent(QMouseEvent* e)
{
    TPlayerActiveForm::mouseDoubleClickEvent(e);
    fireQuietly(quarvel_event::OnDblClick);
}

void TQuarvelX::paintEvent(QPaintEvent* e)
{
    TPlayerActiveForm::paintEvent(e);
    fireQuietly(quarvel_event::OnPaint);
}

// ---- properties ----

#define QX_FORM_FIELD(Name, field) \
    auto TQuarvelX::Get##Name()->decltype(field) { return field; } \
    void TQuarvelX::Put##Name(std::conditional_t<std::is_same_v<decltype(field), QString>, const QString&, \
                                                 decltype(field)> value) { field = value; }

// Host properties the form keeps.
QX_FORM_FIELD(Source, Source)

// A non-empty SubmitURL means results go to a server: the panel's status marks differ, so it
// learns at once and shows itself again.
QString TQuarvelX::GetSubmitURL() { return SubmitURL; }
void TQuarvelX::PutSubmitURL(const QString& value)
{
    SubmitURL = value;
    if (TTDXProblemPanelBase* panel = Panel()) {
        panel->SubmitURLSet = !value.isEmpty();
        panel->UpdateAll();
    }
}

QX_FORM_FIELD(ShowSubmitResult, ShowSubmitResult)
QX_FORM_FIELD(ServerParams, ServerParams)
QX_FORM_FIELD(GetResultsURL, GetResultsURL)
QX_FORM_FIELD(GetNavigationListURL, GetNavigationListURL)
QX_FORM_FIELD(GetExerciseURL, GetExerciseURL)
QX_FORM_FIELD(StandAloneGrapher, StandAloneGrapher)
QX_FORM_FIELD(Cookies, Cookies)
QX_FORM_FIELD(EmailGraphURL, EmailGraphURL)
QX_FORM_FIELD(GetPrintQuestionHeaderURL, GetPrintQuestionHeaderURL)
QX_FORM_FIELD(GradeEssayURL, GradeEssayURL)
QX_FORM_FIELD(EventMode, EventMode)

// Panel switches: the panel reads them when it arranges itself.
#define QX_PANEL_FIELD(Name) \
    decltype(TTDXProblemPanelBase::Name) TQuarvelX::Get##Name() { return Panel()->Name; } \
    void TQuarvelX::Put##Name(std::conditional_t<std::is_same_v<decltype(TTDXProblemPanelBase::Name), QString>, \
                                                 const QString&, decltype(TTDXProblemPanelBase::Name)> value) \
    { Panel()->Name = value; }

QX_PANEL_FIELD(EnableNextExercise)
QX_PANEL_FIELD(EnableNextObjective)
QX_PANEL_FIELD(AllowReview)
// The tool palette's extra buttons and the diagnostic menu items follow at once.
QString TQuarvelX::GetMoreButtons() { return Panel()->MoreButtons; }
void TQuarvelX::PutMoreButtons(const QString& value) { Panel()->SetMoreButtons(value); }
bool TQuarvelX::GetEnableDiag() { return Panel()->EnableDiag; }
void TQuarvelX::PutEnableDiag(bool value) { Panel()->SetEnableDiag(value); }
QX_PANEL_FIELD(BannerTitle)
QX_PANEL_FIELD(ShowVideo)
QX_PANEL_FIELD(ShowTextBook)
QX_PANEL_FIELD(ShowAnimation)
QX_PANEL_FIELD(ShowAskInstructor)
// The print switches: the buttons they show follow at once (a cleared one hides its button).
bool TQuarvelX::GetShowPrint() { return Panel()->ShowPrint; }
void TQuarvelX::PutShowPrint(bool value) { Panel()->SetPrintSwitch(&TTDXProblemPanelBase::ShowPrint, value); }
QX_PANEL_FIELD(ShowGrapher)
QX_PANEL_FIELD(ShowSpreadSheet)
QX_PANEL_FIELD(ReviewMode)
QX_PANEL_FIELD(AlwaysShowSpreadSheet)
bool TQuarvelX::GetShowPrintTest() { return Panel()->ShowPrintTest; }
void TQuarvelX::PutShowPrintTest(bool value) { Panel()->SetPrintSwitch(&TTDXProblemPanelBase::ShowPrintTest, value); }
bool TQuarvelX::GetShowPrintHomework() { return Panel()->ShowPrintHomework; }
void TQuarvelX::PutShowPrintHomework(bool value)
{
    Panel()->SetPrintSwitch(&TTDXProblemPanelBase::ShowPrintHomework, value);
}
QX_PANEL_FIELD(GradeEssay)
QX_PANEL_FIELD(HideExtraPanels)
QX_PANEL_FIELD(HideGuidedSolution)
QX_PANEL_FIELD(HideSampleProblem)
QX_PANEL_FIELD(HideAskMyInstructor)
QX_PANEL_FIELD(ShowHarbisk)

QString TQuarvelX::GetPrintHeader() { return Panel()->Printer()->PrintHeader(); }
void TQuarvelX::PutPrintHeader(const QString& value) { Panel()->Printer()->SetPrintHeader(value); }

bool TQuarvelX::GetVisible() { return isVisible(); }
void TQuarvelX::PutVisible(bool value) { setVisible(value); }
bool TQuarvelX::GetEnabled() { return isEnabled(); }
void TQuarvelX::PutEnabled(bool value) { setEnabled(value); }
bool TQuarvelX::GetActive() { return m_active; }

bool TQuarvelX::GetCanOpenSampleProblem() { return Panel()->CanOpenSampleProblem(); }
bool TQuarvelX::GetCanOpenGuidedSolution() { return Panel()->CanOpenGuidedSolution(); }

QString TQuarvelX::GetProblemType()
{
    const TTDXProblem* p = shownContentProblem();
    if (!p)
        return QString();
    switch (p->ProblemType) {
    case rirExercise:
        return QStringLiteral("exercise");
    case rirGuidedSolution:
        return QStringLiteral("guided");
    case rirSampleProblem:
        return QStringLiteral("sample");
    case rirSocraticEx:
        return QStringLiteral("socratic");
    }
    return QString();
}

int TQuarvelX::GetWarningLimit() { return Panel()->WarningLimit; }
void TQuarvelX::PutWarningLimit(int value) { TPlayerActiveForm::SetWarningLimit(value); }
int TQuarvelX::GetTimeSpent() { return Panel()->TimeSpent; }
// The time spent, the limit, the clock display and plain-text posting come from the test list.
void TQuarvelX::PutTimeSpent(int) {}
bool TQuarvelX::GetShowTime() { return Panel()->ShowTime != 0; }
void TQuarvelX::PutShowTime(bool) {}
int TQuarvelX::GetTimeLimit() { return Panel()->TimeLimit; }
void TQuarvelX::PutTimeLimit(int) {}
bool TQuarvelX::GetUsePlainText() { return PlainTextPosts; }
void TQuarvelX::PutUsePlainText(bool) {}

bool TQuarvelX::GetPreviewTestItem() { return PreviewTestItem; }
void TQuarvelX::PutPreviewTestItem(bool value)
{
    PreviewTestItem = value;
    Panel()->SetPreviewTestItem(value);
}

QString TQuarvelX::GetVersion() { return FileVersion(); }

QString TQuarvelX::GetProblemState()
{
    const TTDXProblem* p = shownContentProblem();
    if (!p)
        return QString();
    switch (p->State()) {
    case psNotStarted:
        return QStringLiteral("notstarted");
    case psWaitingInput:
        return QStringLiteral("waitinginput");
    case psPaused:
        return QStringLiteral("paused");
    case psComplete:
        // Also a run that ended without showing every step (CheckProblemComplete and
        // NotCompleted tell that one apart).
        return QStringLiteral("complete");
    case psWaitingHint:
        return QStringLiteral("waitinghint");
    }
    return QString();
}

bool TQuarvelX::GetNotCompleted() { return Panel()->IsNotCompleted(); }

int TQuarvelX::GetExerciseId()
{
    TTDXProblemPanelBase* panel = Panel();
    const int index = panel->ShownIndex();
    if (TestMode || HomeworkMode)
        return index + 1;
    if (index < 0 || index >= panel->ItemCount())
        return -1;
    return panel->GetItem(index).Id;
}

void TQuarvelX::PutExerciseId(int value)
{
    if (!ContentOpened) {
        PendingStartItem = value;
        StartItemGiven = QStringLiteral("ExerciseId=%1").arg(value);
        return;
    }
    // An id no item has moves nowhere, and the caller is told so; without a list there is no
    // item to move to.
    const int index = FindItem(value, -1, SectionId);
    if (index < 0) {
        if (Panel()->ItemCount() > 0)
            throw Exception(QStringLiteral("No item of the assignment has the id %1.").arg(value));
        throw Exception(QStringLiteral("%1; no item has the id %2.").arg(noItemsText()).arg(value));
    }
    moveTo(index);
    failIfShowingErrorPage();
}

QString TQuarvelX::noItemsText() const
{
    if (NavigationFailed)
        return QStringLiteral("The assignment's list was not read");
    if (NavigationEmpty)
        return QStringLiteral("The assignment's list holds no items");
    return QStringLiteral("The content is a single problem");
}

void TQuarvelX::moveTo(int index)
{
    RefuseWhileProblemAtWork();
    const quint64 failures = PostFailures();
    const quint64 handedIn = HandedInReplies;
    GoToItem(index);
    if (Panel()->CurrentIndex == index)
        return;
    // The post of the item left failed (the student was told) and the move stopped there.
    if (PostFailures() != failures)
        throw Exception(LastPostError);
    // The server took the post as coming after the hand-in: the test was handed in already.
    if (HandedInReplies != handedIn)
        throw Exception(Panel()->MoveStoppedText(index));
}

void TQuarvelX::failIfShowingErrorPage()
{
    // The item did not load: its error page shows (the host heard of it, Try Again loads it
    // again), and the call that moved there fails with the reason.
    if (ContentOpened && Panel()->ShowingErrorPage())
        throw Exception(Panel()->LoadError);
}

bool TQuarvelX::GetHoldStep()
{
    const TTDXProblem* p = shownContentProblem();
    return p && p->HoldStep;
}

void TQuarvelX::PutHoldStep(bool value)
{
    if (TTDXProblem* p = contentProblem())
        p->HoldStep = value;
    else
        nothingLoaded("HoldStep");
}

QString TQuarvelX::GetReviewData()
{
    TTDXProblem* p = shownContentProblem();
    if (!p)
        return QString();
    p->PostStatus(true);
    QString text;
    p->GetReviewDataText(text);
    return text;
}

QString TQuarvelX::GetPondrel() { return Panel()->Pondrel; }
void TQuarvelX::PutPondrel(const QString& value) { Panel()->SetPondrel(value); }

int TQuarvelX::GetObjectiveId() { return Panel()->ObjectiveId; }
void TQuarvelX::PutObjectiveId(int value)
{
    TTDXProblemPanelBase* panel = Panel();
    const bool changed = panel->ObjectiveId != value;
    if (!changed || !ContentOpened || panel->ItemCount() == 0) {
        panel->ObjectiveId = value;
        ObjectiveGiven = true;
        return;
    }
    // The objective's first item is moved to by the one move every move takes: a move that
    // stops leaves the objective, the strip and the item shown as they were.
    const int index = panel->GetItem(FindObjectiveItem(value)).Ordinal;
    if (index != panel->CurrentIndex || !panel->Problem())
        moveTo(index);
    panel->ObjectiveId = value;
    ObjectiveGiven = true;
    sayObjectiveMissed(QStringLiteral("ObjectiveId = %1").arg(value));
    panel->RebuildNavigation();
    panel->UpdateSidePanels();
    failIfShowingErrorPage();
}

int TQuarvelX::GetCurQuestion()
{
    // A list that holds no item, or was not read, shows none (0, as a handed-in test's summary).
    if (ContentOpened && Panel()->ItemCount() == 0 && (NavigationEmpty || NavigationFailed))
        return 0;
    return Panel()->ShownIndex() + 1;
}
void TQuarvelX::PutCurQuestion(int value)
{
    const int count = Panel()->ItemCount();
    if (ContentOpened && count > 0 && (value < 1 || value > count))
        throw Exception(QStringLiteral("The assignment has %1 items; there is no item %2.").arg(count).arg(value));
    // A single problem has one question: there is no other to move to. A list that holds no
    // item, or was not read, has none at all.
    if (ContentOpened && count == 0 && (value != 1 || NavigationEmpty || NavigationFailed))
        throw Exception(QStringLiteral("%1; there is no item %2.").arg(noItemsText()).arg(value));
    // Without items (a single problem, or before the content opens) the call moves nothing
    // that could fail: the error page of an earlier load is not its failure.
    if (!ContentOpened || count == 0) {
        if (!ContentOpened)
            StartItemGiven = QStringLiteral("CurQuestion=%1").arg(value);
        GoToItem(value - 1);
        return;
    }
    moveTo(value - 1);
    failIfShowingErrorPage();
}

int TQuarvelX::GetSectionId()
{
    TTDXProblemPanelBase* panel = Panel();
    const int index = panel->ShownIndex();
    if (index < 0 || index >= panel->ItemCount())
        return -1;
    return panel->GetItem(index).SectionId;
}
void TQuarvelX::PutSectionId(int value) { SectionId = value; }

bool TQuarvelX::GetAggressiveRecording() { return Panel()->AggressiveRecording; }
void TQuarvelX::PutAggressiveRecording(bool value) { Panel()->SetAggressiveRecording(value); }
bool TQuarvelX::GetRandomInitialValues() { return Panel()->RandomInitialValues; }
void TQuarvelX::PutRandomInitialValues(bool value) { Panel()->SetRandomInitialValues(value); }
bool TQuarvelX::GetuseSI() { return Panel()->UseSI; }
void TQuarvelX::PutuseSI(bool value)
{
    Panel()->SetSICommaFormatting(value);
    Panel()->SetSICommaDecimal(false);
}

QString TQuarvelX::GetExerciseDisplayName()
{
    TTDXProblemPanelBase* panel = Panel();
    const int index = panel->ShownIndex();
    if (index < 0 || index >= panel->ItemCount())
        return QString();
    const TTDXExerciseInfo& item = panel->GetItem(index);
    if (!item.FullTitle.isEmpty())
        return item.FullTitle;
    if (!item.Title.isEmpty())
        return item.Title;
    if (!item.IdAlias.isEmpty())
        return item.IdAlias;
    return numtext::formatInt(item.Id);
}

// ---- methods ----

void TQuarvelX::OpenGuidedSolutionMethod()
{
    if (Panel()->GuidedSolutionActive)
        return;
    // A result the server lacks is stored before the exercise goes; when that store fails,
    // the exercise stays and the call fails naming the item.
    const quint64 failures = PostFailures();
    const quint64 handedIn = HandedInReplies;
    if (!Panel()->OpenGuidedSolution()) {
        // The guided solution may be open all the same: its own new version's post failed.
        if (Panel()->GuidedSolutionActive) {
            ActivateAfterOpen();
            throw Exception(EndSentence(storeStopped(failures, handedIn))
                            + QStringLiteral(" The guided solution was opened all the same."));
        }
        throw Exception(storeStopped(failures, handedIn));
    }
    ActivateAfterOpen();
}

void TQuarvelX::OpenSampleProblemMethod() { Panel()->OpenSampleProblem(QString()); }
void TQuarvelX::OpenExerciseMethod()
{
    const quint64 failures = PostFailures();
    const quint64 handedIn = HandedInReplies;
    if (!Panel()->OpenExercise())
        throw Exception(storeStopped(failures, handedIn));
}

QString TQuarvelX::storeStopped(quint64 failures, quint64 handedIn) const
{
    const QString notStored = NotStoredSince(failures, handedIn);
    return notStored.isEmpty() ? QStringLiteral("The result of the problem shown could not be stored; nothing changed.")
                               : notStored;
}
int TQuarvelX::GetMediaCountMethod(const QString& contentType) { return Panel()->GetMediaCount(contentType); }
QString TQuarvelX::GetMediaMethod(const QString& contentType, int index) { return Panel()->GetMedia(contentType, index); }

void TQuarvelX::LoadProblemMethod(const QString& url)
{
    LoadProblem(url);
    failIfShowingErrorPage();
}

void TQuarvelX::SubmitTestMethod()
{
    // No content open (none given, none loaded): there is nothing to hand in.
    if (!contentProblem() && Panel()->ItemCount() == 0) {
        nothingLoaded("SubmitTest");
        return;
    }
    // The server said the test was handed in already: nothing is handed in now.
    if (!Panel()->HandedInElsewhere.isEmpty())
        throw Exception(Panel()->HandedInElsewhereText());
    Panel()->SubmitTest(false);
    // One that waits for its turn answers once it has run (the call is deferred until then).
    if (Panel()->HandInHeld()) {
        WorkWaitsForTurn = true;
        return;
    }
    // A hand-in made now answers its own failure (an answer not stored, the hand-in not
    // taken, the test handed in already).
    if (const QString failure = Panel()->HandInFailure; !failure.isEmpty())
        throw Exception(failure);
    // Made now and taken (or made before): the test is handed in, whatever went meanwhile.
    WorkDoneWhole = true;
}
QString TQuarvelX::GetResultsParamMethod(const QString& paramName) { return strlist::value(Panel()->ResultsParams, paramName); }

void TQuarvelX::ShowVarListMethod()
{
    if (!SubmitURL.isEmpty())
        refuseOutsidePreview(QStringLiteral("Answers can only be displayed during preview."));
    Panel()->ShowVariableList();
}

void TQuarvelX::ForceAnswerMethod()
{
    if (!SubmitURL.isEmpty())
        refuseOutsidePreview(QStringLiteral("Answers can only be forced during preview."));
    if (!contentProblem()) {
        nothingLoaded("ForceAnswer");
        return;
    }
    Panel()->ForceAnswer();
}

void TQuarvelX::refuseOutsidePreview(const QString& text)
{
    // The student's page shows the box; the caller's call fails with the same words.
    ui::UiService::current().showError(text, this);
    throw Exception(text);
}

void TQuarvelX::StoreQuestionMethod()
{
    if (!contentProblem()) {
        nothingLoaded("StoreQuestion");
        return;
    }
    LastPostError.clear();
    LastPostSkipped.clear();
    const quint64 handedIn = HandedInReplies;
    if (!Panel()->StoreQuestion())
        throw Exception(!LastPostError.isEmpty()      ? LastPostError
                            : HandedInReplies != handedIn ? LastHandedInRefusal
                                                          : QStringLiteral("The answer could not be stored."));
    // A store that posted nothing (the saved work it would replace was never read) says so.
    if (!LastPostSkipped.isEmpty())
        throw Exception(LastPostSkipped);
}
bool TQuarvelX::CheckProblemCompleteMethod() { return CheckProblemComplete(true); }
void TQuarvelX::PrintFullMethod(const QString& options)
{
    TTDXProblemPanelBase* panel = Panel();
    if (panel->ItemCount() == 0 && !contentProblem()) {
        nothingLoaded("PrintFull");
        return;
    }
    // Each printed item's question header comes from the server.
    panel->OnPrintHeaderCallback = [this](int index, QString& text) { FetchPrintHeader(index, text); };
    if (!panel->PrintFull(options))
        throw Exception(panel->PrintError());
}

QString TQuarvelX::GetMetaMethod(const QString& name)
{
    const TTDXProblem* p = shownContentProblem();
    if (!p) {
        nothingLoaded("GetMeta");
        return QString();
    }
    return strlist::value(p->MetaData(), name);
}

void TQuarvelX::PrintProblemMethod(const QString& options)
{
    TTDXProblemPanelBase* panel = Panel();
    // The problem the student sees, also while an assignment print loads other items.
    if (!shownContentProblem()) {
        // A handed-in test shows its summary in place of a question: the call (and the Print
        // Question button that asks for it there) prints nothing, and says why.
        if (panel->TestMode && panel->CurrentIndex < 0 && panel->ItemCount() > 0)
            throw Exception(panel->HandedInElsewhere.isEmpty()
                                ? QStringLiteral("There is no question to print: the test's summary is shown (Print "
                                                 "Summary prints it).")
                                : QStringLiteral("There is no question to print: the test's summary is shown."));
        nothingLoaded("PrintProblem");
        return;
    }
    // A print the student cancelled, or one that failed, did not do what was asked.
    if (!panel->PrintProblem(options))
        throw Exception(panel->PrintError());
}

void TQuarvelX::ClearInputsMethod()
{
    if (TTDXProblem* p = contentProblem())
        p->ClearInputs();
    else
        nothingLoaded("ClearInputs");
}

TTDXProblem* TQuarvelX::contentProblem()
{
    // A control never given content (or whose content did not load) has no problem to work
    // on, whatever the panel holds before its first load.
    TTDXProblemPanelBase* panel = Panel();
    const bool open = panel->ItemCount() > 0 || (ContentOpened && !NavigationFailed);
    return open ? panel->Problem() : nullptr;
}

TTDXProblem* TQuarvelX::shownContentProblem()
{
    return contentProblem() || Panel()->ItemCount() > 0 ? Panel()->ShownProblem() : nullptr;
}

void TQuarvelX::nothingLoaded(const char* member)
{
    // A page may call these before its content is open, or after it failed to open: the call
    // is done, and the log says there was nothing for it.
    qWarning("%s: no problem is loaded; nothing was done", member);
}

void TQuarvelX::StartOverMethod()
{
    if (!contentProblem()) {
        nothingLoaded("StartOver");
        return;
    }
    // The panel's Start Over does nothing while the problem is at work: the call says so.
    RefuseWhileProblemAtWork();
    // A result the server lacks is stored before the problem starts over; when that store
    // fails, the problem stays as it was and the call fails naming the item.
    const quint64 failures = PostFailures();
    const quint64 handedIn = HandedInReplies;
    if (!Panel()->StartOver())
        throw Exception(storeStopped(failures, handedIn));
}
void TQuarvelX::ResetStartTimeMethod() { TestStartTick = TickCount(); }

QString TQuarvelX::SaveTextFileMethod(const QString& filename, const QString& text)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(filename);
    if (ui::UiService::current().execDialog(dialog) != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    const QString name = chosen.isEmpty() ? filename : chosen.first();
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file \"%1\".").arg(name));
    const QByteArray bytes = cp1252::encode(text);
    if (f.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write file \"%1\".").arg(name));
    return name;
}

bool TQuarvelX::PrintTextMethod(const QString& text)
{
    const ui::KeyboardComesBack keyboard;
    // On the paper of every print (the printer the problems print on), inside their margins.
    return Panel()->Printer()->PrintText(text, this);
}

void TQuarvelX::LoadFromParameters()
{
    // Content opened before (a second bag) is not this load's.
    if (ContentOpened) {
        StartLoading();
        return;
    }
    StartLoading();
    if (!LastStartError.isEmpty())
        throw Exception(LastStartError);
    // A list read whole that names no item, and a bag that names no content, opened what
    // they name.
    if (!NavigationEmpty && (!Source.isEmpty() || !GetNavigationListURL.isEmpty()))
        failIfShowingErrorPage();
}

void TQuarvelX::EventModeInitPlayerMethod()
{
    if (!EventMode)
        return;
    StartLoading();
    if (!LastStartError.isEmpty())
        throw Exception(LastStartError);
    failIfShowingErrorPage();
}

void TQuarvelX::LoadGuidedSolutionMethod(const QString& url)
{
    if (!url.isEmpty())
        LoadGuidedSolution(url);
}

void TQuarvelX::LoadSampleProblemMethod(const QString& url, const QString& title)
{
    if (!url.isEmpty())
        LoadSampleProblem(url, title);
}

} // namespace rir
