// The control object a host gets from the library: it answers the dual dispatch interface by
// table slot and by Invoke, keeps the host's event sink through a connection point, loads
// page parameters from a property bag, answers object safety, and embeds the form through
// IQuarvelEmbed. Also the class factory, the library's start-up and its four entry points.
#pragma once

#include "host/QuarvelInterfaces.h"
#include "host/QuarvelX.h"

#include <QHash>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <deque>
#include <functional>

namespace rir::com {

#define QX_IMPL_P(id, Name, T, h, e) \
    HRESULT get_##Name(QUARVEL_T_##T* value) override; \
    HRESULT put_##Name(QUARVEL_T_##T value) override;
#define QX_IMPL_G(id, Name, T, h, e) HRESULT get_##Name(QUARVEL_T_##T* value) override;
#define QX_IMPL_M0(id, Name, e) HRESULT Name() override;
#define QX_IMPL_M0R(id, Name, R, e) HRESULT Name(QUARVEL_T_##R* result) override;
#define QX_IMPL_M1(id, Name, A, a, e) HRESULT Name(QUARVEL_T_##A a) override;
#define QX_IMPL_M1R(id, Name, A, a, R, e) HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##R* result) override;
#define QX_IMPL_M2(id, Name, A, a, B, b, e) HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b) override;
#define QX_IMPL_M2R(id, Name, A, a, B, b, R, e) \
    HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b, QUARVEL_T_##R* result) override;

class QuarvelXControl final : public IQuarvel,
                              public IConnectionPointContainer,
                              public IConnectionPoint,
                              public IPersistPropertyBag,
                              public IObjectSafety,
                              public IProvideClassInfo,
                              public IQuarvelEmbed {
public:
    // A new control with one reference (raises what the form's construction raises).
    static QuarvelXControl* create();

    // Controls alive (not yet released to zero).
    static int liveObjects();
    // Test builds: a control released to zero keeps its empty shell, so that a Release past
    // zero, or any call after it, answers an error code instead of touching freed memory.
    // Turning it off frees the shells kept meanwhile.
    static void setKeepReleasedShells(bool on);
    // The panel new controls get (tests put a recording one in); empty: the problem panel.
    static std::function<TTDXProblemPanelBase*()>& panelFactory();
    // The message of the last failed call on this thread (the error information a caller of
    // the function table reads), empty after a call that succeeded.
    static QString lastErrorMessage();

    TQuarvelX* form() const { return m_form.data(); }

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) override;
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, std::uint32_t* argErr) override;
    // IQuarvel
    QUARVEL_MEMBERS(QX_IMPL_P, QX_IMPL_G, QX_IMPL_M0, QX_IMPL_M0R, QX_IMPL_M1, QX_IMPL_M1R, QX_IMPL_M2,
                    QX_IMPL_M2R)
    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;
    // IConnectionPoint (one sink at a time)
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT EnumConnections(IEnumConnections** out) override;
    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
    HRESULT Save(IPropertyBag* bag, std::int32_t clearDirty, std::int32_t saveAll) override;
    // IObjectSafety
    HRESULT GetInterfaceSafetyOptions(REFIID iid, std::uint32_t* supported, std::uint32_t* enabled) override;
    HRESULT SetInterfaceSafetyOptions(REFIID iid, std::uint32_t mask, std::uint32_t enabled) override;
    // IProvideClassInfo: the class, with IQuarvel as its default interface and
    // IQuarvelEvents as its default source
    HRESULT GetClassInfo(ITypeInfo** out) override;
    // IQuarvelEmbed
    HRESULT SetSite(IQuarvelSite* site) override;
    HRESULT GetWidget(void** widget) override;
    HRESULT Close() override;
    HRESULT BeginClose() override;
    HRESULT BeginCloseUnattended() override;

private:
    class SiteHost;

    QuarvelXControl();
    ~QuarvelXControl();
    // Runs a member: refuses calls from other threads and after Close, and a member whose
    // effect the form's wait does not allow now (refusal); exceptions become an error result
    // with their message as the error information.
    // A member called by the page inside its handler of an event the control fired, whose
    // effect would free or replace the problem, move, load, post, hand in or alter what is
    // checked, is deferred; so is one that reaches the control through another control's wait
    // and would be refused there (when `Deferrable`: its body holds copies of its arguments,
    // and the member answers nothing but its outcome): it runs once the control's work is off
    // the stack and no loop runs above the page's, and its outcome goes to the site. A put that steers work under way (`held`: the
    // value put) is held until that work is over.
    // `sayFailure`: a refusal or a call cut short is said in the log (a deferred call's outcome
    // is said where it is reported).
    template <bool Deferrable = false, class F>
    HRESULT guard(const char* member, MemberEffect effect, F&& body, const QVariant& held = QVariant(),
                  bool sayFailure = true);
    // What the getter of a steering property answers: the value last put while it is held, else
    // the control's own.
    template <class V>
    V heldOr(const char* member, MemberEffect effect, V current) const;
    // Why a member with this effect may not run now ("Refused: ..."); empty when it may.
    QString refusal(MemberEffect effect) const;
    // Why the control may not go now (its wait, its code on the stack, a loop above the
    // host's); empty when it may. `ownWaitsOnly`: the waits of other controls' requests (their
    // loops above the host's) do not count: the control's own closing does not wait for them.
    QString closingWait(bool ownWaitsOnly = false) const;
    // Whether a call made now reaches the control through another control's wait: that
    // control's request runs its loop above the page's, and nothing of this control's own (its
    // code, its wait, its window, a loop above the page's that is not another control's) is
    // under the call.
    bool throughAnotherControlsWait() const;
    // Fails a call with the reason, and says it in the log once ("Load: Refused: ...").
    static HRESULT refuse(const char* member, HRESULT h, const QString& why);
    // Runs the deferred calls, in order, while the control's code is off the stack; once the
    // closing has begun none runs.
    void runDeferred();
    // Answers every deferred call not run yet "Not run" (a steering put is dropped silently).
    void dropDeferred();
    // Tells the site (and the log, for a failure) how a deferred call ended.
    void reportDeferred(const QString& member, HRESULT result, const QString& message);
    // What a deferred call that the closing came before answers.
    static QString notRunAtClosing();
    HRESULT usable() const;
    // A call under way when the host deleted the control's window fails with that reason (and
    // the failure its work met, if any).
    HRESULT windowGoneDuring(const char* member, const QString& failure, bool say = true);
    // A call under way when the control's closing began (by another road than the call itself)
    // whose work the closing cut: it fails with the road and the reason, said in one line.
    HRESULT closingCutDuring(const char* member, const QString& failure, bool say = true);
    // Whether the control's closing has begun (by any road: Close, BeginClose, the last
    // Release, the window's deletion, the player's quit).
    bool closingBegun() const;
    // Keeps, for calls the closing cuts, by which road it began (the first one said).
    void noteClosingRoad(const QString& road);
    // A call whose failure nobody may read: the host let go of the control (its last Release)
    // while the call was under way. The log says how it ended.
    HRESULT releasedDuring(const char* member, const QString& failure);
    // Calls the member of the table by its function: arguments already converted to its types.
    HRESULT callMember(DISPID id, bool put, VARIANT* args, VARIANT* result);
    // Closes the form (its posts at closing first); false when one of them could not be sent.
    // `failure` (when given): what failed before the closing and was not posted since, at
    // closing neither, told to the log and the host; empty when nothing stayed failed.
    bool closeForm(QString* failure = nullptr);
    // Closing begins for Close: as the student began it (BeginClose before), or with nobody
    // there to answer.
    void beginClosing();
    // The last release on the control's own thread: the closing runs now, once a wait of the
    // form's is over, or (when it runs already) frees this object when it ends.
    void lastRelease();
    // The closing, once whichever road comes first (Close, the last release, the host's
    // deletion of the control's window): OnDestroy, what must be stored, the posts at closing,
    // the window freed. False when it runs or ran already (nothing is done then). Frees this
    // object at its end when the last release came meanwhile (`*freed` then true): the caller
    // touches nothing of it after that.
    bool runClosing(bool* sent, bool* freed, QString* failure = nullptr);
    // Frees this object (or keeps its shell, in test builds).
    void free();
    // The host deleted the control's window (the form was taken out of it first, so its state
    // outlives it): the closing runs now, or once the wait under way is over.
    void windowDestroyed();
    // Whether the closing is held until a wait of the form's is over (by the last release or
    // the window's deletion): once is enough.
    bool holdClosing();
    // Whether the closing's waits (its posts, their replies) can run on the control's thread:
    // the application object is there and not going away, and was not asked to quit (its
    // loops end then) since its main loop last returned.
    bool closingCanRun() const;
    // How the application is ending, for the line that the control was not closed.
    QString appEndingText() const;
    // The application ends (`how`: asked to quit, or its object destroyed): a closing held by
    // a wait or queued for the thread's loop cannot run any more, and the control is left with
    // its line (leaveUnclosed).
    void applicationEnds(const QString& how);
    // The control no longer counts for DllCanUnloadNow (once).
    void uncount();
    // Runs `work` (the closing, or the last release) once the control's thread runs its event
    // loop again. Work that never runs (the application object destroyed first) is said in the
    // log as the control not closed (`road`: how the closing was asked for).
    void queueClosing(const char* road, std::function<void()> work);
    // No closing can run (`why`): nothing is posted or waited for, the host's objects are let
    // go, and the form stays as it is (its widgets cannot be freed without the application);
    // one line says so.
    void leaveUnclosed(const QString& why);
    // The one line saying that the control was not closed and what it could not post.
    void sayNotClosed(const QString& why);
    // Lets go of the host's objects the control holds (its sink, its site), the host's to free.
    void releaseHostObjects();

    // Left: no closing could run (no application object any more); the control was left as it
    // was, its form not freed (leaveUnclosed).
    enum class Life { Open, Closing, Closed, Left };

    std::atomic<ULONG> m_refs{1};
    std::atomic<bool> m_dead{false};
    Life m_life = Life::Open;
    // The last release came while the closing ran: the closing frees this object as it ends.
    bool m_freeWhenClosed = false;
    // The closing waits for the end of the form's wait (a held closing or release).
    bool m_closingHeld = false;
    // The closing (or the last release) is queued for the control's thread's loop.
    bool m_closingQueued = false;
    // The application was asked to quit, and its main loop has not returned since.
    bool m_appQuitting = false;
    // The control counts for DllCanUnloadNow: until it is freed, or left with its line said
    // and let go of by the host.
    bool m_counted = true;
    // The host deleted the control's window: calls that were under way fail with the reason.
    bool m_windowGone = false;
    // How the closing began, for the calls it cut ("Close() was called"); empty before.
    QString m_closingRoad;
    // The window the host gets: it holds the form and lets go of it when the host deletes it.
    QPointer<QWidget> m_window;
    // The line that the control was not closed was said (from whichever thread came last).
    std::atomic<bool> m_notClosedSaid{false};
    // An object of the control's thread, through which a release made on another thread is
    // handed to that thread.
    QObject* m_home = nullptr;
    // The host began closing for the student at the screen (BeginClose): the control's
    // questions at closing still ask.
    bool m_closingAttended = false;
    QThread* m_thread;
    QPointer<TQuarvelX> m_form;
    IDispatch* m_sink = nullptr;
    IQuarvelSite* m_site = nullptr;
    // The site's IQuarvelSite2, when it answers it: the outcomes of deferred calls go there.
    IQuarvelSite2* m_siteCalls = nullptr;
    SiteHost* m_siteHost = nullptr;
    struct DeferredCall {
        QString member;
        std::function<HRESULT()> run;
        bool held = false; // a steering put: nobody is told when it has run
        quint64 order = 0; // when it was deferred, among every control's on this thread
    };
    // Whether another control of this thread has a deferred call, deferred before this
    // control's next one, that may run now: that one goes first.
    bool anotherControlsCallComesFirst() const;
    // Keeps the list of this thread's controls with deferred calls up to date.
    void noteDeferring();
    std::deque<DeferredCall> m_deferred;
    // Calls of SubmitTest answered deferred whose hand-in waits for its turn: each is told how
    // that hand-in ended once it has run.
    int m_handInCalls = 0;
    // The value of each steering property put and not yet in effect.
    QHash<QString, QVariant> m_heldValues;
};

// The start-up of the library, once per process: the network time-out from the settings
// store, the fixed number formats. False when there is no QApplication to run in.
bool startLibrary();
// Seconds every download of a new control waits (the settings' "timeout", else 60).
int libraryNetworkTimeout();
// Reads that time-out from the system settings: the integer "timeout" of the key
// "Software\korvane\nimbra\players"; 60 when there is no such key or value, or it is no integer.
int readNetworkTimeout();

} // namespace rir::com

extern "C" {
rir::com::HRESULT DllGetClassObject(const rir::com::CLSID* clsid, const rir::com::IID* iid, void** out);
rir::com::HRESULT DllCanUnloadNow();
rir::com::HRESULT DllRegisterServer();
rir::com::HRESULT DllUnregisterServer();
}
