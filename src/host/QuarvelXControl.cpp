#include "host/QuarvelXControl.h"

#include "host/BuiltinObjectKinds.h"
#include "host/QuarvelX.h"
#include "host/QuarvelTypeInfo.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "platform/net/BindHost.h"
#include "platform/net/EventWait.h"
#include "platform/ui/ControlCode.h"
#include "platform/ui/HintPause.h"
#include "platform/ui/UiService.h"
#include "utils/KvStrUtils.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace rir::com {

namespace {

std::atomic<int> g_objects{0};
// The calls deferred on this thread are numbered as they come: the controls run theirs in
// that order, each once the work it waited for is over.
thread_local quint64 t_deferOrder = 0;
// The controls of this thread with deferred calls not yet run.
thread_local std::vector<const void*> t_deferring;
std::atomic<int> g_locks{0};
std::atomic<bool> g_keepShells{false};
int g_networkTimeout = 60;
thread_local QString t_lastError;
// The failure in t_lastError was said in the log already (a refusal, a call cut short).
thread_local bool t_lastErrorSaid = false;

// Why a call is refused when the control cannot be used from here (usable()).
QString unusableText(HRESULT state)
{
    if (state == RPC_E_WRONG_THREAD)
        return QStringLiteral("Refused: the call came from a thread other than the control's (%1); only the last "
                              "Release may come from there.")
            .arg(hresultText(state));
    return QStringLiteral("Refused: the control is closed (%1); nothing more is loaded, moved or posted.")
        .arg(hresultText(state));
}

QString messageOf(const std::exception& e)
{
    if (auto* r = dynamic_cast<const Exception*>(&e))
        return r->message();
    return QString::fromUtf8(e.what());
}

// ---- conversions between the control's types and the automation types ----
VARIANT_BOOL toCom(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }
std::int32_t toCom(int v) { return v; }
BSTR toCom(const QString& v) { return toBstr(v); }
bool fromCom(VARIANT_BOOL v) { return v != 0; }
int fromCom(std::int32_t v) { return v; }
QString fromCom(BSTR v) { return fromBstr(v); }

void setOut(VARIANT* out, VARIANT_BOOL v)
{
    if (out)
        *out = variantOfBool(v != 0);
}
void setOut(VARIANT* out, std::int32_t v)
{
    if (out)
        *out = variantOf(v);
}
void setOut(VARIANT* out, BSTR v)
{
    if (!out) {
        SysFreeString(v);
        return;
    }
    VariantInit(out);
    out->vt = VT_BSTR;
    out->bstrVal = v;
}

// A member that fails gives nothing back: what its work made before the failure (a getter's text
// made before a post's failure was reported) is freed, as the caller frees no result of a
// failed call.
void dropOut(VARIANT_BOOL& v) { v = VARIANT_FALSE; }
void dropOut(std::int32_t& v) { v = 0; }
void dropOut(BSTR& v)
{
    SysFreeString(v);
    v = nullptr;
}
// Tells the bag's error log (when the host gave one) why a property was not taken.
void addToErrorLog(IErrorLog* log, BSTR property, HRESULT h, const QString& why)
{
    if (!log)
        return;
    EXCEPINFO e{};
    e.bstrSource = toBstr(QStringLiteral("QuarvelX"));
    e.bstrDescription = toBstr(why);
    e.scode = h;
    log->AddError(property, &e);
    clearExcepInfo(&e);
}

// Whether a text holds a NUL before its end.
bool holdsNul(BSTR text)
{
    const std::uint32_t n = SysStringLen(text);
    return std::find(text, text + n, OLECHAR(0)) != text + n;
}

template <class T>
HRESULT outOnSuccess(HRESULT h, T* out)
{
    if (failed(h) && out)
        dropOut(*out);
    return h;
}

} // namespace

// ---- the page the control sits in ----

class QuarvelXControl::SiteHost final : public net::BindHost {
public:
    explicit SiteHost(IQuarvelSite* site) : m_site(site) {}
    QUrl baseUrl() const override
    {
        BSTR url = nullptr;
        if (failed(m_site->GetBaseURL(&url)))
            return QUrl();
        const QString text = fromBstr(url).trimmed();
        SysFreeString(url);
        if (text.isEmpty())
            return QUrl();
        // A whole local path is the page's file, or a folder the page's relative names are read
        // from (with its "/" or without); a relative path is no page's address.
        if (text.startsWith(u'/')) {
            const bool folder = !text.endsWith(u'/') && QFileInfo(text).isDir();
            return QUrl::fromLocalFile(folder ? text + u'/' : text);
        }
        return QUrl(text);
    }

private:
    IQuarvelSite* m_site;
};

// ---- the window the host gets ----

namespace {

// The form fills it. When the host deletes it (or a window of its own that holds it), the form
// is taken out first: what the control holds (its problem, a post under way, the code of a call
// waiting below) outlives the window, and the control hears of it. The host reads the form's
// properties (the address it fetches) on this window.
class ControlWindow final : public QWidget {
public:
    ControlWindow(QWidget* form, std::function<void()> deletedByHost)
        : m_form(form), m_deletedByHost(std::move(deletedByHost))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        resize(form->size());
        layout->addWidget(form);
        for (const QByteArray& name : form->dynamicPropertyNames())
            setProperty(name.constData(), form->property(name.constData()));
        form->installEventFilter(this);
    }
    // The control deletes the window itself: the form goes with it.
    void letGo() { m_deletedByHost = nullptr; }
    ~ControlWindow() override
    {
        if (!m_form)
            return;
        m_form->removeEventFilter(this);
        if (!m_deletedByHost)
            return;
        // The keyboard leaves the form before it leaves the window (the host's window around it
        // is going too).
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == m_form || m_form->isAncestorOf(focus)))
            focus->clearFocus();
        m_form->setParent(nullptr);
        std::exchange(m_deletedByHost, nullptr)();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_form && e->type() == QEvent::DynamicPropertyChange) {
            const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
            setProperty(name.constData(), m_form->property(name.constData()));
        }
        return QWidget::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> m_form;
    std::function<void()> m_deletedByHost;
};

} // namespace

// ---- life ----

QuarvelXControl* QuarvelXControl::create()
{
    return new QuarvelXControl();
}

QuarvelXControl::QuarvelXControl() : m_thread(QThread::currentThread())
{
    m_home = new QObject;
    auto& factory = panelFactory();
    m_form = new TQuarvelX(nullptr, factory ? factory : TPlayerActiveForm::PanelFactory());
    m_form->NetworkTimeout = g_networkTimeout;
    m_window = new ControlWindow(m_form.data(), [this] { windowDestroyed(); });
    // Every event of the form's objects (its widgets, timers, network replies) is the
    // control's own code on the stack, as every member is.
    ui::ControlCode::watchEvents(m_form.data());
    // A hand-in that waited for its turn answers the calls that asked for it, each in a
    // report of its own; none asked: it reports itself.
    m_form->OnHeldHandInDone = [this](const QString& failure) {
        if (m_handInCalls == 0)
            return false;
        for (int calls = std::exchange(m_handInCalls, 0); calls > 0; --calls)
            reportDeferred(QStringLiteral("SubmitTest"), failure.isEmpty() ? S_OK : E_FAIL, failure);
        return true;
    };
    m_form->OnApplicationQuit = [this] {
        if (m_life != Life::Open)
            return;
        // The application's loops end now: until its main loop has returned, no closing can
        // run its posts.
        m_appQuitting = true;
        noteClosingRoad(QStringLiteral("the application was asked to quit"));
        m_form->BeginClosingUnattended();
        applicationEnds(QStringLiteral("the application was asked to quit"));
    };
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Once the main loop has returned, loops run again for whatever the host does next.
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_home, [this] { m_appQuitting = false; });
        QObject::connect(app, &QObject::destroyed, m_home,
                         [this] { applicationEnds(QStringLiteral("the application object was destroyed")); });
    }
    ++g_objects;
}

QuarvelXControl::~QuarvelXControl()
{
    m_deferred.clear();
    noteDeferring();
    delete m_home;
}

int QuarvelXControl::liveObjects()
{
    return g_objects;
}

namespace {

// The shells kept while keeping is on; freed when it is turned off.
std::mutex g_shellsMutex;
std::vector<QuarvelXControl*> g_keptShells;

} // namespace

void QuarvelXControl::setKeepReleasedShells(bool on)
{
    g_keepShells = on;
    if (on)
        return;
    std::vector<QuarvelXControl*> shells;
    {
        std::lock_guard<std::mutex> lock(g_shellsMutex);
        shells.swap(g_keptShells);
    }
    for (QuarvelXControl* shell : shells)
        delete shell;
}

std::function<TTDXProblemPanelBase*()>& QuarvelXControl::panelFactory()
{
    static std::function<TTDXProblemPanelBase*()> factory;
    return factory;
}

QString QuarvelXControl::lastErrorMessage()
{
    return t_lastError;
}

HRESULT QuarvelXControl::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IQuarvel)
        *out = static_cast<IQuarvel*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistPropertyBag || iid == IID_IPersist)
        *out = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IObjectSafety)
        *out = static_cast<IObjectSafety*>(this);
    else if (iid == IID_IProvideClassInfo)
        *out = static_cast<IProvideClassInfo*>(this);
    else if (iid == IID_IQuarvelEmbed)
        *out = static_cast<IQuarvelEmbed*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG QuarvelXControl::AddRef()
{
    if (m_dead)
        return 0;
    return ++m_refs;
}

ULONG QuarvelXControl::Release()
{
    if (m_dead)
        return 0; // a Release past zero on a kept shell
    const ULONG n = --m_refs;
    if (n != 0)
        return n;
    m_dead = true;
    if (QThread::currentThread() == m_thread) {
        lastRelease();
        return 0;
    }
    // From another thread: the closing and the freeing are the control's thread's work. They
    // are handed to it, and the caller goes on at once (it may be about to wait for the very
    // thread it came from, which then must not wait for it).
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || m_thread->isFinished() || !m_thread->eventDispatcher()) {
        // The control's thread is not this one: what it would have posted cannot be read here.
        if (!m_notClosedSaid.exchange(true))
            qWarning("The control was not closed: its last Release came from another thread once the control's own "
                     "thread no longer ran its event loop; no OnDestroy was fired, nothing was posted at closing, and "
                     "the control was not freed.");
        return 0;
    }
    queueClosing("its last Release came from another thread", [this] { lastRelease(); });
    return 0;
}

void QuarvelXControl::lastRelease()
{
    switch (m_life) {
    case Life::Closing:
        // From inside the closing (a handler of OnDestroy): it frees this object as it ends.
        m_freeWhenClosed = true;
        return;
    case Life::Closed:
        free();
        return;
    case Life::Left:
        // Left as it was, with nothing freed that could not be: it stays, and its line was said.
        uncount();
        return;
    case Life::Open:
        break;
    }
    m_freeWhenClosed = true;
    if (!closingCanRun()) {
        leaveUnclosed(QStringLiteral("its last Release came once %1, and no event loop can run the closing's posts")
                          .arg(appEndingText()));
        return;
    }
    noteClosingRoad(QStringLiteral("its last Release came"));
    // The form never goes from under a wait of its own (a post, a download, a window of its
    // own with its work still on the stack): closing begins now, with nobody left to answer,
    // and the form and this object go once that wait is over.
    if (holdClosing())
        return;
    // Nobody is left to answer a question of the closing's, unless the host began closing for
    // the student at the screen (BeginClose).
    if (m_form)
        beginClosing();
    runClosing(nullptr, nullptr);
}

bool QuarvelXControl::holdClosing()
{
    if (m_closingHeld)
        return true;
    // Only the form's own waits hold it: another control's box, dialog or request is not one.
    TQuarvelX* f = m_form.data();
    if (!f || m_life != Life::Open || closingWait(true).isEmpty())
        return false;
    f->BeginClosingUnattended();
    if (!f->HoldUntilWaitIsOver(
            [this] {
                if (!m_closingHeld)
                    return; // the control was left meanwhile
                m_closingHeld = false;
                if (!closingCanRun())
                    leaveUnclosed(QStringLiteral("its closing waited for the control's own work to be over, and %1 "
                                                 "before it could run; no event loop can run the closing's posts")
                                      .arg(appEndingText()));
                else
                    runClosing(nullptr, nullptr);
            },
            0))
        return false;
    m_closingHeld = true;
    return true;
}

bool QuarvelXControl::runClosing(bool* sent, bool* freed, QString* failure)
{
    if (freed)
        *freed = false;
    if (m_life != Life::Open)
        return false;
    m_life = Life::Closing;
    const bool allSent = closeForm(failure);
    m_life = Life::Closed;
    if (sent)
        *sent = allSent;
    if (m_freeWhenClosed) {
        if (freed)
            *freed = true;
        free();
    }
    return true;
}

void QuarvelXControl::uncount()
{
    if (std::exchange(m_counted, false))
        --g_objects;
}

void QuarvelXControl::free()
{
    uncount();
    delete m_home;
    m_home = nullptr;
    if (g_keepShells) {
        std::lock_guard<std::mutex> lock(g_shellsMutex);
        g_keptShells.push_back(this);
    } else {
        delete this;
    }
}

bool QuarvelXControl::closingCanRun() const
{
    return QCoreApplication::instance() && !QCoreApplication::closingDown() && !m_appQuitting;
}

QString QuarvelXControl::appEndingText() const
{
    return m_appQuitting ? QStringLiteral("the application was asked to quit (its event loops end)")
                         : QStringLiteral("the application object was going or gone");
}

void QuarvelXControl::applicationEnds(const QString& how)
{
    // A closing held by a wait, or queued for the thread's loop, that the application's end
    // comes before never runs: the line says what it could not post, before anything else.
    if (m_life != Life::Open || (!m_closingHeld && !m_closingQueued))
        return;
    const QString road = m_dead ? QStringLiteral("its last Release came")
        : m_windowGone          ? QStringLiteral("the host deleted its window")
                                : QStringLiteral("it was asked for");
    leaveUnclosed(QStringLiteral("%1 while its closing (%2) waited for the control's own work to be over, and no "
                                 "event loop can run the closing's posts")
                      .arg(how, road));
}

void QuarvelXControl::queueClosing(const char* road, std::function<void()> work)
{
    // Calls still queued when the application object goes are destroyed unrun: the closing the
    // call carries then says that it never ran.
    struct Unrun {
        Unrun(QuarvelXControl* c, const char* r) : control(c), road(r) {}
        ~Unrun()
        {
            if (!ran && control->m_life == Life::Open)
                control->sayNotClosed(QStringLiteral("%1, and the control's thread did not run its event loop again "
                                                     "before the application object was destroyed")
                                          .arg(QLatin1String(road)));
        }
        QuarvelXControl* control;
        const char* road;
        bool ran = false;
    };
    // The call holds the only reference: it is said unrun where the call goes, on the control's
    // thread.
    m_closingQueued = true;
    QMetaObject::invokeMethod(
        m_home,
        [this, unrun = std::make_shared<Unrun>(this, road), work = std::move(work)] {
            unrun->ran = true;
            m_closingQueued = false;
            work();
        },
        Qt::QueuedConnection);
}

void QuarvelXControl::sayNotClosed(const QString& why)
{
    if (m_notClosedSaid.exchange(true))
        return;
    const QStringList lost = m_form ? m_form->ResultsTheClosingPosts() : QStringList();
    qWarning("%s", qUtf8Printable(QStringLiteral("The control was not closed: %1; no OnDestroy was fired and nothing "
                                                 "was posted at closing%2")
                                      .arg(why, lost.isEmpty() ? QStringLiteral(".")
                                                               : QStringLiteral("; these answers could not be posted: "
                                                                                "%1.")
                                                                     .arg(lost.join(QStringLiteral(", "))))));
}

void QuarvelXControl::leaveUnclosed(const QString& why)
{
    sayNotClosed(why);
    m_life = Life::Left;
    m_closingHeld = false;
    m_closingQueued = false;
    // The form and its windows stay: widgets are not freed once the application is gone. Nothing
    // of theirs reaches this object any more.
    if (auto* window = static_cast<ControlWindow*>(m_window.data()))
        window->letGo();
    if (TQuarvelX* f = m_form.data()) {
        ui::ControlCode::whenOffStack(f, nullptr);
        f->HostPage = nullptr;
        f->OnActivateRequest = nullptr;
        f->OnHeldHandInDone = nullptr;
        f->OnApplicationQuit = nullptr;
        f->SetEventSink(nullptr);
        // Nothing of its own starts again (the test clock's hand-in at the time limit).
        if (QCoreApplication::instance())
            f->StopClock();
    }
    m_form.clear();
    m_window.clear();
    // The calls that waited answer as at closing, before the host's objects are let go.
    dropDeferred();
    for (int calls = std::exchange(m_handInCalls, 0); calls > 0; --calls)
        reportDeferred(QStringLiteral("SubmitTest"), E_FAIL, notRunAtClosing());
    releaseHostObjects();
    // Let go of by the host already: the library may go once this line has been said.
    if (m_dead)
        uncount();
}

void QuarvelXControl::releaseHostObjects()
{
    if (m_sink) {
        m_sink->Release();
        m_sink = nullptr;
    }
    if (m_siteCalls) {
        m_siteCalls->Release();
        m_siteCalls = nullptr;
    }
    if (m_site) {
        m_site->Release();
        m_site = nullptr;
    }
    delete m_siteHost;
    m_siteHost = nullptr;
}

void QuarvelXControl::windowDestroyed()
{
    m_windowGone = true;
    if (m_life != Life::Open)
        return;
    if (!closingCanRun()) {
        leaveUnclosed(QStringLiteral("the host deleted its window once %1, and no event loop can run the closing's "
                                     "posts")
                          .arg(appEndingText()));
        return;
    }
    qWarning("The host deleted the control's window before closing it: the control closes as soon as "
             "its thread is free to.");
    // Nobody is at the control's screen any more.
    if (TQuarvelX* f = m_form.data())
        f->BeginClosingUnattended();
    if (holdClosing())
        return;
    // Not inside the host's deletion of its window: once that is over.
    queueClosing("the host deleted its window", [this] {
        if (m_life != Life::Open)
            return;
        if (!closingCanRun())
            leaveUnclosed(QStringLiteral("the host deleted its window, and %1 before its closing could run; no event "
                                         "loop can run the closing's posts")
                              .arg(appEndingText()));
        else if (!holdClosing())
            runClosing(nullptr, nullptr);
    });
}

bool QuarvelXControl::closeForm(QString* failure)
{
    bool sent = true;
    dropDeferred();
    if (TQuarvelX* f = m_form.data()) {
        ui::ControlCode::whenOffStack(f, nullptr);
        {
            const ui::ControlCode code(f);
            f->Destroy();
        }
        sent = !f->ClosingPostsFailed();
        // A hand-in that waited for its turn and never ran: its calls are answered so.
        for (int calls = std::exchange(m_handInCalls, 0); calls > 0; --calls)
            reportDeferred(QStringLiteral("SubmitTest"), E_FAIL, notRunAtClosing());
        // A result whose post failed before the closing and that the closing's posts did not
        // store either stays failed: the host reads it (the window's "closingFailure" property).
        if (failure) {
            *failure = f->HandInWithoutCallStillFailed();
            if (failure->isEmpty())
                *failure = f->UnpostedAfterClosing();
            if (!failure->isEmpty()) {
                qWarning("%s", qUtf8Printable(*failure));
                f->setProperty("closingFailure", *failure);
            }
        }
        f->SetEventSink(nullptr);
        // The window goes with the form in it (the host may have deleted it already).
        if (auto* window = static_cast<ControlWindow*>(m_window.data())) {
            window->letGo();
            delete window;
        }
        delete m_form.data();
    }
    m_form.clear();
    releaseHostObjects();
    return sent;
}

HRESULT QuarvelXControl::usable() const
{
    if (m_dead)
        return RPC_E_DISCONNECTED;
    if (QThread::currentThread() != m_thread)
        return RPC_E_WRONG_THREAD;
    if (!m_form)
        return RPC_E_DISCONNECTED;
    // Every call of the host passes here: where its own loop runs is learnt from them.
    ui::noteHostCall(m_form.data());
    return S_OK;
}

QString QuarvelXControl::refusal(MemberEffect effect) const
{
    switch (effect) {
    case MemberEffect::Harmless:
    case MemberEffect::HandIn:
    case MemberEffect::Steers:
        return QString();
    case MemberEffect::Opens:
        if (m_form->ContentOpened)
            return QString();
        break;
    case MemberEffect::Replaces:
    case MemberEffect::Moves:
    case MemberEffect::Loads:
    case MemberEffect::Posts:
    case MemberEffect::Alters:
        break;
    }
    const QString wait = closingWait();
    return wait.isEmpty() ? wait : QStringLiteral("Refused: ") + wait + u'.';
}

HRESULT QuarvelXControl::refuse(const char* member, HRESULT h, const QString& why)
{
    t_lastError = why;
    t_lastErrorSaid = true;
    qWarning("%s: %s", member, qUtf8Printable(why));
    return h;
}

bool QuarvelXControl::throughAnotherControlsWait() const
{
    const TQuarvelX* f = m_form.data();
    return f && net::EventWait::outerLevelOfOthers(f) >= 0 && ui::ControlCode::depth(f) == 0 && f->WaitText().isEmpty()
        && !f->LoopAboveHostNotOthers();
}

QString QuarvelXControl::closingWait(bool ownWaitsOnly) const
{
    static const QString underThisCall = QStringLiteral(
        "the control's own work is under way below this call; nothing else is loaded, moved or posted until it has "
        "returned");
    // The page's handler of the control's event calls: that work is the reason, whatever else
    // it is doing (the content it opens need not come from a server).
    if (ui::ControlCode::inHandlerOf(m_form.data())) {
        const QString handler = m_form->HandlerWaitText();
        return handler.isEmpty() ? underThisCall : handler;
    }
    if (QString wait = m_form->WaitText(); !wait.isEmpty())
        return wait;
    // Whoever opened it: a menu of Qt's own, a box, a progress window of work under way; for
    // the control's own closing, not another control's request, box or dialog (nor what runs
    // inside them).
    const bool loopAbove = ownWaitsOnly ? m_form->LoopAboveHostNotOthers() : ui::loopAboveHost(m_form.data());
    if (loopAbove) {
        const QString others = net::EventWait::outerLevelOfOthers(m_form.data()) >= 0
            ? QStringLiteral("another control waits for its server")
            : QString();
        return QStringLiteral("an event loop runs above the page's own (%1); nothing else is loaded, moved or posted "
                              "until it is over")
            .arg(ui::loopAboveHostText(m_form.data(), others));
    }
    if (ui::ControlCode::depth(m_form.data()) > 0)
        return underThisCall;
    return QString();
}

namespace {

// The members whose call from inside the page's handler of the control's event waits until
// the control's work that fired the event is over.
bool deferrable(MemberEffect effect)
{
    switch (effect) {
    case MemberEffect::Replaces:
    case MemberEffect::Moves:
    case MemberEffect::Loads:
    case MemberEffect::Posts:
    case MemberEffect::HandIn:
    case MemberEffect::Alters:
        return true;
    default:
        return false;
    }
}

} // namespace

QString QuarvelXControl::notRunAtClosing()
{
    return QStringLiteral("Not run: the control's closing began before the work it was deferred behind was over.");
}

void QuarvelXControl::reportDeferred(const QString& member, HRESULT result, const QString& message)
{
    if (failed(result))
        qWarning("%s (deferred): %s", qUtf8Printable(member), qUtf8Printable(message));
    // Only a site that answers IQuarvelSite2 has the method in its table.
    if (!m_siteCalls)
        return;
    BSTR name = toBstr(member);
    BSTR text = toBstr(message);
    m_siteCalls->DeferredCallDone(name, result, text);
    SysFreeString(name);
    SysFreeString(text);
}

void QuarvelXControl::dropDeferred()
{
    // Each is answered once, and taken off before the site hears of it (the site may call in).
    while (!m_deferred.empty()) {
        DeferredCall call = std::move(m_deferred.front());
        m_deferred.pop_front();
        if (!call.held)
            reportDeferred(call.member, E_FAIL, notRunAtClosing());
    }
    m_heldValues.clear();
    noteDeferring();
}

void QuarvelXControl::noteDeferring()
{
    const auto it = std::find(t_deferring.begin(), t_deferring.end(), static_cast<const void*>(this));
    if (m_deferred.empty() && it != t_deferring.end())
        t_deferring.erase(it);
    else if (!m_deferred.empty() && it == t_deferring.end())
        t_deferring.push_back(this);
}

bool QuarvelXControl::anotherControlsCallComesFirst() const
{
    if (m_deferred.empty())
        return false;
    const quint64 mine = m_deferred.front().order;
    for (const void* entry : t_deferring) {
        const auto* other = static_cast<const QuarvelXControl*>(entry);
        if (other == this || other->m_deferred.empty() || other->m_deferred.front().order > mine)
            continue;
        // One whose own work holds it back does not hold this one back.
        const TQuarvelX* f = other->m_form.data();
        if (f && !other->m_dead && ui::ControlCode::depth(f) == 0 && !ui::loopAboveHost(f) && !other->closingBegun()
            && !other->m_windowGone)
            return true;
    }
    return false;
}

void QuarvelXControl::runDeferred()
{
    while (!m_deferred.empty() && !m_dead && m_form) {
        // Once the closing has begun, by whichever road, nothing deferred runs.
        if (closingBegun() || m_windowGone) {
            dropDeferred();
            break;
        }
        // Not inside a wait or any loop above the page's; and a call another control deferred
        // before this one (behind a wait of this control's, say) runs first: nothing deferred
        // waits for work deferred after it.
        if (ui::ControlCode::depth(m_form.data()) > 0 || ui::loopAboveHost(m_form.data())) {
            ui::ControlCode::whenOffStack(m_form.data(), [this] { runDeferred(); });
            return;
        }
        if (anotherControlsCallComesFirst()) {
            QTimer::singleShot(20, m_home, [this] { runDeferred(); });
            return;
        }
        DeferredCall call = std::move(m_deferred.front());
        m_deferred.pop_front();
        AddRef();
        // The call's own outcome, taken as it returns.
        const HRESULT h = call.run();
        const QString message = failed(h) ? t_lastError : QString();
        if (call.held) {
            // The value answered so far is the control's own once no later put of it waits.
            if (std::none_of(m_deferred.begin(), m_deferred.end(),
                             [&](const DeferredCall& later) { return later.held && later.member == call.member; }))
                m_heldValues.remove(call.member);
        } else if (h != QUARVEL_S_DEFERRED) {
            // (A hand-in that waits for its turn once more reports when it has run.)
            reportDeferred(call.member, h, message);
        }
        if (Release() == 0)
            return;
    }
    noteDeferring();
    if (m_form)
        ui::ControlCode::whenOffStack(m_form.data(), nullptr);
}

template <class V>
V QuarvelXControl::heldOr(const char* member, MemberEffect effect, V current) const
{
    if (effect != MemberEffect::Steers || m_heldValues.isEmpty())
        return current;
    const auto it = m_heldValues.constFind(QString::fromLatin1(member));
    return it == m_heldValues.constEnd() ? current : it->template value<V>();
}

template <bool Deferrable, class F>
HRESULT QuarvelXControl::guard(const char* member, MemberEffect effect, F&& body, const QVariant& held,
                               bool sayFailure)
{
    t_lastErrorSaid = false;
    // A refusal says why in the log as in the error information.
    const auto refused = [&](HRESULT h, const QString& why) {
        if (!sayFailure) {
            t_lastError = why;
            return h;
        }
        return refuse(member, h, why);
    };
    const HRESULT state = usable();
    if (failed(state)) {
        // A getter answers nothing there; a member asked to act is refused.
        if (effect == MemberEffect::Harmless) {
            t_lastError = QStringLiteral("The control is not available (%1).").arg(hresultText(state));
            return state;
        }
        return refused(state, unusableText(state));
    }
    // Once the control closes (its window deleted by the host, or its closing running, a
    // handler of OnDestroy calling), only what changes nothing still runs.
    if (effect != MemberEffect::Harmless && (m_windowGone || m_life != Life::Open))
        return refused(E_FAIL, QStringLiteral("Refused: the control is closing%1; nothing more is loaded, moved or posted.")
                                   .arg(m_windowGone ? QStringLiteral(" (the host deleted its window)") : QString()));
    const bool windowWasThere = !m_windowGone;
    // Whether the closing begins while the call runs (begun by another road: Close() from a
    // handler or a loop under the call, BeginClose, the last Release), and what of the call's it
    // answers without the student (its box, its dialog, its preview).
    const bool closingWasBegun = closingBegun();
    const quint64 answeredBefore = ui::NestedLoop::answeredAtOnce(m_form.data());
    const QPointer<TQuarvelX> callForm = m_form.data();
    const auto answeredDuring = [&] {
        return callForm && ui::NestedLoop::answeredAtOnce(callForm.data()) != answeredBefore
            ? QStringLiteral("%1 was closed by the closing, not by the student")
                  .arg(ui::NestedLoop::lastAnsweredAtOnce(callForm.data()))
            : QString();
    };
    // Called by the page inside its handler of an event the control fired: the work that fired
    // it (and the problem it works on) is below the handler; the call runs once it is over.
    if constexpr (Deferrable) {
        const bool inHandler = ui::ControlCode::inHandlerOf(m_form.data());
        // A put that steers work under way (a check, a print, a post: its popup or box is up,
        // or its handler calls) waits for that work, and for the calls deferred before it.
        const bool steersOpenWork = effect == MemberEffect::Steers && held.isValid()
            && (inHandler || !m_deferred.empty() || !refusal(MemberEffect::Alters).isEmpty());
        // A call that reaches the control through another control's wait (that control's
        // request runs its loop above the page's, with none of this control's work under it)
        // would be refused for work not its own: it waits for that loop instead.
        // (A hand-in, never refused, would wait there for its turn: it is deferred as well, and so
        // it never runs once the control's closing has begun.)
        const bool throughOthersWait = !inHandler && effect != MemberEffect::Steers && throughAnotherControlsWait()
            && (effect == MemberEffect::HandIn || !refusal(effect).isEmpty());
        if ((deferrable(effect) && inHandler) || throughOthersWait || steersOpenWork) {
            const bool first = m_deferred.empty();
            m_deferred.push_back({QString::fromLatin1(member),
                                  [this, member, effect, body] {
                                      return guard<false>(member, effect, body, QVariant(), false);
                                  },
                                  steersOpenWork, ++t_deferOrder});
            noteDeferring();
            if (steersOpenWork)
                m_heldValues.insert(QString::fromLatin1(member), held);
            if (first)
                ui::ControlCode::whenOffStack(m_form.data(), [this] { runDeferred(); });
            t_lastError.clear();
            return steersOpenWork ? S_OK : QUARVEL_S_DEFERRED;
        }
    }
    // Every member passes here: while the form waits for a server, what would free or replace
    // the problem, move, load or post is refused with the reason before it changes anything.
    if (const QString why = refusal(effect); !why.isEmpty())
        return refused(E_FAIL, why);
    QString failure;
    try {
        // The call's own work reports its failures itself.
        struct Call {
            QPointer<TQuarvelX> form;
            explicit Call(TQuarvelX* f) : form(f) { ++form->MemberCalls; }
            ~Call()
            {
                if (form)
                    --form->MemberCalls;
            }
        } call(m_form.data());
        // Whether this call's work was done whole, or waits for its turn (a nested call's
        // answer is its own).
        struct CallFlag {
            QPointer<TQuarvelX> form;
            bool TQuarvelX::*flag;
            bool outer;
            CallFlag(TQuarvelX* f, bool TQuarvelX::*which)
                : form(f), flag(which), outer(std::exchange(f->*which, false))
            {
            }
            ~CallFlag()
            {
                if (form)
                    form.data()->*flag = outer;
            }
            bool now() const { return form && form.data()->*flag; }
        };
        const CallFlag doneWhole(m_form.data(), &TQuarvelX::WorkDoneWhole);
        const CallFlag waitsForTurn(m_form.data(), &TQuarvelX::WorkWaitsForTurn);
        {
            const ui::ControlCode code(m_form.data());
            body();
        }
        t_lastError.clear();
        // Work done whole answers done: the page learns of the window's deletion from OnDestroy.
        if (windowWasThere && m_windowGone && !doneWhole.now())
            return windowGoneDuring(member, QString(), sayFailure);
        // A window of the call's that the closing closed (a preview, a dialog, a box answered
        // at once) was no answer of the student's: the call did not do what it was asked.
        if (!closingWasBegun && !doneWhole.now()) {
            if (const QString cut = answeredDuring(); !cut.isEmpty()) {
                if (m_dead && sayFailure)
                    return releasedDuring(member, cut);
                return closingCutDuring(member, cut, sayFailure);
            }
        }
        // Work that waits for its turn (a hand-in asked for during a wait) answers as a
        // deferred call: its own report follows once it has run.
        if (waitsForTurn.now()) {
            ++m_handInCalls;
            return QUARVEL_S_DEFERRED;
        }
        return S_OK;
    } catch (const std::exception& e) {
        failure = messageOf(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error.");
    }
    if (windowWasThere && m_windowGone)
        return windowGoneDuring(member, failure, sayFailure);
    t_lastError = failure.isEmpty() ? QStringLiteral("Error.") : failure;
    // What the closing closed of the call's is the first reason (a dialog it closed reads as
    // cancelled).
    if (!closingWasBegun)
        if (const QString cut = answeredDuring(); !cut.isEmpty())
            t_lastError = cut + QStringLiteral(": ") + t_lastError;
    if (m_dead && sayFailure)
        return releasedDuring(member, t_lastError);
    // A call that the closing cut (a download it ended, a post out of its time, a window it
    // closed) fails with that said, in one line.
    if (!closingWasBegun && closingBegun())
        return closingCutDuring(member, t_lastError, sayFailure);
    // Whichever road the host called by (Invoke's error information, the interface's table,
    // which carries only the code), the log says why, once, as it says a refusal.
    if (sayFailure) {
        const QString name = QString::fromLatin1(member);
        const QString line = t_lastError.startsWith(name + u':') ? t_lastError : name + QStringLiteral(": ") + t_lastError;
        qWarning("%s", qUtf8Printable(line));
        t_lastErrorSaid = true;
    }
    return E_FAIL;
}

HRESULT QuarvelXControl::windowGoneDuring(const char* member, const QString& failure, bool say)
{
    // The host deleted the control's window while the call waited (for a server): the wait
    // ended as a closing ends it, and the call did not do what it was asked.
    t_lastError = QStringLiteral("%1: the host deleted the control's window while this call was under way; the control "
                                 "closes, and the call's work was cut short")
                      .arg(QString::fromLatin1(member))
        + (failure.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1)").arg(failure));
    if (say) {
        qWarning("%s", qUtf8Printable(t_lastError));
        t_lastErrorSaid = true;
    }
    return E_FAIL;
}

HRESULT QuarvelXControl::releasedDuring(const char* member, const QString& failure)
{
    // The host let go of the control while the call waited (from another thread): the control
    // closes once the call is over, and nobody may be left to read how the call ended.
    t_lastError = QStringLiteral("%1: the host let go of the control (its last Release) while this call was under way; "
                                 "the control closes, and the call failed (%2)")
                      .arg(QString::fromLatin1(member), failure);
    qWarning("%s", qUtf8Printable(t_lastError));
    t_lastErrorSaid = true;
    return E_FAIL;
}

// ---- the function table ----

#define QX_DEF_P(id, Name, T, h, e) \
    HRESULT QuarvelXControl::get_##Name(QUARVEL_T_##T* value) \
    { \
        if (!value) \
            return E_POINTER; \
        *value = {}; \
        return outOnSuccess(guard(#Name, MemberEffect::Harmless, \
                                  [&] { *value = toCom(heldOr(#Name, MemberEffect::e, m_form->Get##Name())); }), \
                            value); \
    } \
    HRESULT QuarvelXControl::put_##Name(QUARVEL_T_##T value) \
    { \
        const auto v = fromCom(value); \
        return guard<true>(#Name, MemberEffect::e, [this, v] { m_form->Put##Name(v); }, QVariant::fromValue(v)); \
    }
#define QX_DEF_G(id, Name, T, h, e) \
    HRESULT QuarvelXControl::get_##Name(QUARVEL_T_##T* value) \
    { \
        if (!value) \
            return E_POINTER; \
        *value = {}; \
        return outOnSuccess(guard(#Name, MemberEffect::Harmless, [&] { *value = toCom(m_form->Get##Name()); }), \
                            value); \
    }
#define QX_DEF_M0(id, Name, e) \
    HRESULT QuarvelXControl::Name() { return guard<true>(#Name, MemberEffect::e, [this] { m_form->Name##Method(); }); }
#define QX_DEF_M0R(id, Name, R, e) \
    HRESULT QuarvelXControl::Name(QUARVEL_T_##R* result) \
    { \
        if (!result) \
            return E_POINTER; \
        *result = {}; \
        return outOnSuccess(guard(#Name, MemberEffect::e, [&] { *result = toCom(m_form->Name##Method()); }), result); \
    }
#define QX_DEF_M1(id, Name, A, a, e) \
    HRESULT QuarvelXControl::Name(QUARVEL_T_##A a) \
    { \
        return guard<true>(#Name, MemberEffect::e, [this, a_ = fromCom(a)] { m_form->Name##Method(a_); }); \
    }
#define QX_DEF_M1R(id, Name, A, a, R, e) \
    HRESULT QuarvelXControl::Name(QUARVEL_T_##A a, QUARVEL_T_##R* result) \
    { \
        if (!result) \
            return E_POINTER; \
        *result = {}; \
        return outOnSuccess(guard(#Name, MemberEffect::e, [&] { *result = toCom(m_form->Name##Method(fromCom(a))); }), result); \
    }
#define QX_DEF_M2(id, Name, A, a, B, b, e) \
    HRESULT QuarvelXControl::Name(QUARVEL_T_##A a, QUARVEL_T_##B b) \
    { \
        return guard<true>(#Name, MemberEffect::e, \
                           [this, a_ = fromCom(a), b_ = fromCom(b)] { m_form->Name##Method(a_, b_); }); \
    }
#define QX_DEF_M2R(id, Name, A, a, B, b, R, e) \
    HRESULT QuarvelXControl::Name(QUARVEL_T_##A a, QUARVEL_T_##B b, QUARVEL_T_##R* result) \
    { \
        if (!result) \
            return E_POINTER; \
        *result = {}; \
        return outOnSuccess(guard(#Name, MemberEffect::e, [&] { *result = toCom(m_form->Name##Method(fromCom(a), fromCom(b))); }), result); \
    }

QUARVEL_MEMBERS(QX_DEF_P, QX_DEF_G, QX_DEF_M0, QX_DEF_M0R, QX_DEF_M1, QX_DEF_M1R, QX_DEF_M2, QX_DEF_M2R)

// ---- dispatch ----

#define QX_FIELD_Bool boolVal
#define QX_FIELD_Int lVal
#define QX_FIELD_Str bstrVal
#define QX_GET_INTO(Call, T) \
    { \
        QUARVEL_T_##T v_{}; \
        const HRESULT h_ = Call(&v_); \
        if (succeeded(h_)) \
            setOut(result, v_); \
        return h_; \
    }
#define QX_CALL_P(id, Name, T, h, e) \
    case id: \
        if (put) \
            return put_##Name(args[0].QX_FIELD_##T); \
        QX_GET_INTO(get_##Name, T)
#define QX_CALL_G(id, Name, T, h, e) \
    case id: \
        QX_GET_INTO(get_##Name, T)
#define QX_CALL_M0(id, Name, e) \
    case id: \
        return Name();
#define QX_CALL_M0R(id, Name, R, e) \
    case id: \
        QX_GET_INTO(Name, R)
#define QX_CALL_M1(id, Name, A, a, e) \
    case id: \
        return Name(args[0].QX_FIELD_##A);
#define QX_CALL_M1R(id, Name, A, a, R, e) \
    case id: { \
        auto call_ = [&](QUARVEL_T_##R* r_) { return Name(args[0].QX_FIELD_##A, r_); }; \
        QX_GET_INTO(call_, R) \
    }
#define QX_CALL_M2(id, Name, A, a, B, b, e) \
    case id: \
        return Name(args[0].QX_FIELD_##A, args[1].QX_FIELD_##B);
#define QX_CALL_M2R(id, Name, A, a, B, b, R, e) \
    case id: { \
        auto call_ = [&](QUARVEL_T_##R* r_) { return Name(args[0].QX_FIELD_##A, args[1].QX_FIELD_##B, r_); }; \
        QX_GET_INTO(call_, R) \
    }

HRESULT QuarvelXControl::callMember(DISPID id, bool put, VARIANT* args, VARIANT* result)
{
    switch (id) {
        QUARVEL_MEMBERS(QX_CALL_P, QX_CALL_G, QX_CALL_M0, QX_CALL_M0R, QX_CALL_M1, QX_CALL_M1R, QX_CALL_M2,
                        QX_CALL_M2R)
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT QuarvelXControl::GetTypeInfoCount(std::uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 1; // IQuarvel's, built from the member table
    return S_OK;
}

HRESULT QuarvelXControl::GetTypeInfo(std::uint32_t index, LCID, void** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = static_cast<ITypeInfo*>(createTypeInfo(quarvelInterfaceType()));
    return S_OK;
}

HRESULT QuarvelXControl::GetClassInfo(ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    *out = createTypeInfo(quarvelClassType());
    return S_OK;
}

HRESULT QuarvelXControl::GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return E_INVALIDARG;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    HRESULT result = S_OK;
    const QString memberName = fromBstr(names[0]);
    const QuarvelMember* m = findQuarvelMember(std::u16string_view(
        reinterpret_cast<const char16_t*>(memberName.utf16()), size_t(memberName.size())));
    ids[0] = m ? m->dispid : DISPID_UNKNOWN;
    if (!m)
        result = DISP_E_UNKNOWNNAME;
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        const QString argName = fromBstr(names[i]);
        if (m) {
            for (int a = 0; a < m->argCount(); ++a) {
                const std::string_view n = m->argNames[a];
                if (ascii::equal(argName, QString::fromLatin1(n.data(), qsizetype(n.size()))))
                    ids[i] = a;
            }
        }
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT QuarvelXControl::Invoke(DISPID id, REFIID iid, LCID, std::uint16_t flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (const HRESULT state = usable(); failed(state))
        return state;
    const QuarvelMember* m = findQuarvelMember(id);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (result)
        VariantInit(result);

    bool put = false;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (m->kind != MemberKind::Property)
            return DISP_E_MEMBERNOTFOUND;
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
        put = true;
    } else if (m->kind == MemberKind::Method) {
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
    } else if (!(flags & DISPATCH_PROPERTYGET)) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!put && params->cNamedArgs > 0)
        return DISP_E_NONAMEDARGS;

    const std::uint32_t expected = put ? 1 : (m->kind == MemberKind::Method ? std::uint32_t(m->argCount()) : 0);
    if (params->cArgs != expected)
        return DISP_E_BADPARAMCOUNT;

    // The arguments in their natural order, converted to the member's types.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    auto clearArgs = [&] {
        VariantClear(&args[0]);
        VariantClear(&args[1]);
    };
    for (std::uint32_t i = 0; i < expected; ++i) {
        const std::uint32_t slot = expected - 1 - i;
        const VARTYPE type = put ? m->type : m->args[i];
        const HRESULT h = VariantChangeType(&args[i], &params->rgvarg[slot], 0, type);
        if (failed(h)) {
            clearArgs();
            if (argErr)
                *argErr = slot;
            return h;
        }
    }
    const HRESULT h = callMember(id, put, args, result);
    clearArgs();
    if (succeeded(h))
        return h;
    if (h == RPC_E_WRONG_THREAD || h == RPC_E_DISCONNECTED || h == E_POINTER)
        return h;
    if (excep) {
        *excep = EXCEPINFO{};
        excep->bstrSource = toBstr(QStringLiteral("QuarvelX"));
        excep->bstrDescription = toBstr(t_lastError);
        excep->scode = h;
    }
    return DISP_E_EXCEPTION;
}

// ---- connection point ----

HRESULT QuarvelXControl::EnumConnectionPoints(IEnumConnectionPoints** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    // The one point, for IQuarvelEvents.
    *out = createConnectionPointEnum({static_cast<IConnectionPoint*>(this)});
    return S_OK;
}

HRESULT QuarvelXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    if (iid != DIID_IQuarvelEvents)
        return CONNECT_E_NOCONNECTION;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT QuarvelXControl::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = DIID_IQuarvelEvents;
    return S_OK;
}

HRESULT QuarvelXControl::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
}

HRESULT QuarvelXControl::Advise(IUnknown* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    if (const HRESULT state = usable(); failed(state))
        return state;
    if (m_sink)
        return CONNECT_E_ADVISELIMIT;
    IDispatch* d = nullptr;
    if (failed(sink->QueryInterface(DIID_IQuarvelEvents, reinterpret_cast<void**>(&d))) || !d) {
        if (failed(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) || !d)
            return CONNECT_E_CANNOTCONNECT;
    }
    m_sink = d;
    *cookie = 1;
    // With content open the host hears of the problem on screen at once; a failure of its
    // handler there does not undo the connection.
    guard("Advise", MemberEffect::Harmless, [&] { m_form->SetEventSink(m_sink); });
    return S_OK;
}

HRESULT QuarvelXControl::Unadvise(std::uint32_t cookie)
{
    if (m_dead)
        return RPC_E_DISCONNECTED;
    if (cookie != 1 || !m_sink)
        return CONNECT_E_NOCONNECTION;
    if (m_form)
        m_form->SetEventSink(nullptr);
    m_sink->Release();
    m_sink = nullptr;
    return S_OK;
}

HRESULT QuarvelXControl::EnumConnections(IEnumConnections** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (m_dead)
        return RPC_E_DISCONNECTED;
    // The sink advised, with its cookie, or none.
    std::vector<CONNECTDATA> connections;
    if (m_sink)
        connections.push_back({m_sink, 1});
    *out = createConnectionEnum(connections);
    return S_OK;
}

// ---- persistence ----

HRESULT QuarvelXControl::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_QuarvelX;
    return S_OK;
}

HRESULT QuarvelXControl::InitNew()
{
    return m_dead ? RPC_E_DISCONNECTED : S_OK;
}

HRESULT QuarvelXControl::Load(IPropertyBag* bag, IErrorLog* log)
{
    if (!bag)
        return E_POINTER;
    if (const HRESULT state = usable(); failed(state))
        return refuse("Load", state, unusableText(state));
    // Every property with get and put, in the order of the interface; a value the bag lacks,
    // that does not convert, or that the control cannot take whole (a text holding a NUL, which
    // would cut it short) is skipped, with the reason in the log.
    for (const QuarvelMember& m : kQuarvelMembers) {
        if (m.kind != MemberKind::Property)
            continue;
        const QString name = QString::fromLatin1(m.name.data(), qsizetype(m.name.size()));
        BSTR bname = toBstr(name);
        VARIANT value;
        VariantInit(&value);
        HRESULT h = bag->Read(bname, &value, log);
        if (succeeded(h))
            h = VariantChangeType(&value, &value, 0, m.type);
        if (succeeded(h) && value.vt == VT_BSTR && holdsNul(value.bstrVal)) {
            const QString why = QStringLiteral("Load: the value of %1 holds a NUL character; it is skipped.").arg(name);
            qWarning("%s", qUtf8Printable(why));
            h = E_INVALIDARG;
            addToErrorLog(log, bname, h, why);
        }
        if (succeeded(h)) {
            h = callMember(m.dispid, true, &value, nullptr);
            if (failed(h))
                addToErrorLog(log, bname, h, t_lastError);
        }
        VariantClear(&value);
        SysFreeString(bname);
        if (!m_form)
            return RPC_E_DISCONNECTED;
    }
    if (!m_form->EventMode) {
        const HRESULT h = guard<true>("Load", MemberEffect::Opens, [this] { m_form->LoadFromParameters(); });
        // A failure (content named that did not open, a refusal, a load cut short) says why in
        // the log once, in the error information, and in the bag's error log under the
        // parameter that named the content.
        if (failed(h)) {
            if (!t_lastErrorSaid)
                qWarning("Load: %s", qUtf8Printable(t_lastError));
            if (m_form) {
                BSTR named = toBstr(m_form->GetNavigationListURL.isEmpty() ? QStringLiteral("Source")
                                                                          : QStringLiteral("GetNavigationListURL"));
                addToErrorLog(log, named, h, t_lastError);
                SysFreeString(named);
            }
        }
        return h;
    }
    return S_OK;
}

HRESULT QuarvelXControl::Save(IPropertyBag*, std::int32_t, std::int32_t)
{
    return m_dead ? RPC_E_DISCONNECTED : S_OK;
}

// ---- object safety ----

HRESULT QuarvelXControl::GetInterfaceSafetyOptions(REFIID, std::uint32_t* supported, std::uint32_t* enabled)
{
    if (!supported || !enabled)
        return E_POINTER;
    *supported = *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    return S_OK;
}

HRESULT QuarvelXControl::SetInterfaceSafetyOptions(REFIID, std::uint32_t, std::uint32_t)
{
    return S_OK;
}

// ---- embedding ----

HRESULT QuarvelXControl::SetSite(IQuarvelSite* site)
{
    if (const HRESULT state = usable(); failed(state))
        return state;
    if (site)
        site->AddRef();
    m_form->HostPage = nullptr;
    m_form->OnActivateRequest = nullptr;
    delete m_siteHost;
    m_siteHost = nullptr;
    if (m_siteCalls)
        m_siteCalls->Release();
    m_siteCalls = nullptr;
    if (m_site)
        m_site->Release();
    m_site = site;
    // A site made before IQuarvelSite2 answers no to it, and nothing beyond its own table is
    // called.
    if (m_site && failed(m_site->QueryInterface(IID_IQuarvelSite2, reinterpret_cast<void**>(&m_siteCalls))))
        m_siteCalls = nullptr;
    if (m_site) {
        m_siteHost = new SiteHost(m_site);
        m_form->HostPage = m_siteHost;
        m_form->OnActivateRequest = [this] {
            if (m_site)
                m_site->RequestInPlaceActivate();
        };
    }
    return S_OK;
}

HRESULT QuarvelXControl::GetWidget(void** widget)
{
    if (!widget)
        return E_POINTER;
    *widget = nullptr;
    if (const HRESULT state = usable(); failed(state))
        return state;
    if (!m_window)
        return RPC_E_DISCONNECTED;
    *widget = static_cast<QWidget*>(m_window.data());
    return S_OK;
}

HRESULT QuarvelXControl::Close()
{
    // Closing runs already (the host's handler of OnDestroy calls): it goes on as it was, and
    // nothing of what it frees is touched here.
    if (m_life == Life::Closing && QThread::currentThread() == m_thread) {
        t_lastError.clear();
        return S_OK;
    }
    if (const HRESULT state = usable(); failed(state))
        return refuse("Close", state, unusableText(state));
    // No application object runs the closing's waits any more: nothing is posted or waited for.
    if (!closingCanRun()) {
        leaveUnclosed(QStringLiteral("Close() came once %1, and no event loop can run the closing's posts")
                          .arg(appEndingText()));
        t_lastError = QStringLiteral("The control was not closed: no event loop can run its closing.");
        return E_FAIL;
    }
    // Not from under a wait of the form's own (another control's request is not one): closing
    // begins (a download is cut, a post in flight gets the closing time), and the call fails
    // with the reason; the host closes once the wait is over.
    if (const QString wait = closingWait(true); !wait.isEmpty()) {
        noteClosingRoad(QStringLiteral("Close() was called"));
        beginClosing();
        return refuse("Close", E_FAIL,
                      QStringLiteral("Refused: ") + wait
                          + QStringLiteral("; closing has begun, and the control closes when it is called again "
                                           "after that."));
    }
    beginClosing();
    QString failure;
    bool sent = true;
    // The last Release may come while it runs: nothing of this object is touched after it.
    runClosing(&sent, nullptr, &failure);
    if (!failure.isEmpty()) {
        t_lastError = failure;
        return S_FALSE;
    }
    return sent ? S_OK : S_FALSE;
}

HRESULT QuarvelXControl::BeginClose()
{
    if (const HRESULT state = usable(); failed(state))
        return state;
    m_closingAttended = true;
    noteClosingRoad(QStringLiteral("BeginClose() was called"));
    m_form->BeginClosing();
    return S_OK;
}

void QuarvelXControl::beginClosing()
{
    // A host that closes the control without having begun closing for the student (the
    // window's own close) may have nobody at the screen: nothing waits for an answer.
    if (m_closingAttended)
        m_form->BeginClosing();
    else
        m_form->BeginClosingUnattended();
}

HRESULT QuarvelXControl::BeginCloseUnattended()
{
    if (const HRESULT state = usable(); failed(state))
        return state;
    noteClosingRoad(QStringLiteral("BeginCloseUnattended() was called"));
    m_form->BeginClosingUnattended();
    return S_OK;
}

void QuarvelXControl::noteClosingRoad(const QString& road)
{
    if (m_closingRoad.isEmpty())
        m_closingRoad = road;
}

bool QuarvelXControl::closingBegun() const
{
    return !m_form || m_life != Life::Open || m_form->ResultExchange().Closing();
}

HRESULT QuarvelXControl::closingCutDuring(const char* member, const QString& failure, bool say)
{
    // The control's closing began while the call waited (a request, a window of the control):
    // the closing ended that wait, and the call did not do what it was asked.
    t_lastError = QStringLiteral("%1: the control's closing began while this call was under way (%2); the call's work "
                                 "was cut short")
                      .arg(QString::fromLatin1(member),
                           m_closingRoad.isEmpty() ? QStringLiteral("the host began closing it") : m_closingRoad)
        + (failure.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (%1)").arg(failure));
    if (say) {
        qWarning("%s", qUtf8Printable(t_lastError));
        t_lastErrorSaid = true;
    }
    return E_FAIL;
}

// ---- the class factory and the library ----

namespace {

class QuarvelXFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory lives as long as the library.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The control's window lives on the thread of the application's event loop.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return RPC_E_WRONG_THREAD;
        QuarvelXControl* control = nullptr;
        try {
            control = QuarvelXControl::create();
        } catch (const std::exception& e) {
            t_lastError = messageOf(e);
            return E_FAIL;
        }
        const HRESULT h = static_cast<IQuarvel*>(control)->QueryInterface(iid, out);
        static_cast<IQuarvel*>(control)->Release();
        return h;
    }
    HRESULT LockServer(std::int32_t lock) override
    {
        if (lock)
            ++g_locks;
        else if (g_locks > 0)
            --g_locks;
        return S_OK;
    }
};

QuarvelXFactory g_factory;

QString classKey()
{
    return QStringLiteral("Software\\Classes\\CLSID\\") + guidText(CLSID_QuarvelX);
}

QString progIdKey()
{
    return QStringLiteral("Software\\Classes\\") + QString::fromLatin1(kQuarvelProgId);
}

} // namespace

bool startLibrary()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBuiltinObjectKinds();
        g_networkTimeout = readNetworkTimeout();
        SetFixedFormatSettings();
        rir::ui::KeepHintsWhileHovered();
    });
    return true;
}

int readNetworkTimeout()
{
    try {
        Registry reg(Registry::Scope::System);
        if (reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players")))
            return reg.readInteger(QStringLiteral("timeout"), 60);
    } catch (const std::exception&) {
        // A registry that cannot be read gives the default timeout.
    }
    return 60;
}

int libraryNetworkTimeout()
{
    return g_networkTimeout;
}

} // namespace rir::com

using namespace rir::com;

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    if (!clsid || !iid || !out)
        return E_POINTER;
    *out = nullptr;
    if (*clsid != CLSID_QuarvelX)
        return CLASS_E_CLASSNOTAVAILABLE;
    if (!startLibrary())
        return E_UNEXPECTED;
    return g_factory.QueryInterface(*iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return (g_objects == 0 && g_locks == 0) ? S_OK : S_FALSE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    try {
        Dl_info info{};
        QString path;
        if (dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) && info.dli_fname)
            path = QString::fromLocal8Bit(info.dli_fname);
        rir::Registry reg(rir::Registry::Scope::User);
        const QString key = classKey();
        reg.openKey(u'\\' + key, true);
        reg.writeString(QStringLiteral("Name"), QStringLiteral("QuarvelX"));
        reg.openKey(u'\\' + key + QStringLiteral("\\InprocServer32"), true);
        reg.writeString(QStringLiteral("Path"), path);
        reg.writeString(QStringLiteral("ThreadingModel"), QStringLiteral("Apartment"));
        reg.openKey(u'\\' + key + QStringLiteral("\\ProgID"), true);
        reg.writeString(QStringLiteral("Name"), QString::fromLatin1(kQuarvelProgId));
        reg.openKey(u'\\' + key + QStringLiteral("\\MiscStatus"), true);
        reg.writeInteger(QStringLiteral("Value"), int(kQuarvelMiscStatus));
        reg.openKey(u'\\' + key + QStringLiteral("\\ToolboxBitmap32"), true);
        reg.writeInteger(QStringLiteral("Resource"), 1);
        reg.openKey(u'\\' + key + QStringLiteral("\\TypeLib"), true);
        reg.writeString(QStringLiteral("Id"), guidText(LIBID_Quarvel));
        reg.writeString(QStringLiteral("Version"), QStringLiteral("1.0"));
        reg.openKey(u'\\' + progIdKey() + QStringLiteral("\\CLSID"), true);
        reg.writeString(QStringLiteral("Id"), guidText(CLSID_QuarvelX));
        reg.flush();
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    try {
        rir::Registry reg(rir::Registry::Scope::User);
        reg.deleteKey(u'\\' + classKey());
        reg.deleteKey(u'\\' + progIdKey());
        reg.flush();
        return S_OK;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

} // extern "C"
