// The control a host creates: the active form with the operations of every member of the
// dispatch interface (with the control's own types; QuarvelXControl turns them into the
// automation types) and the firing of the events of IQuarvelEvents to the host's sink.
#pragma once

#include "host/PlayerActiveForm.h"
#include "host/QuarvelInterfaces.h"

#include <QString>

#include <functional>

namespace rir {

#define QX_CPP_Bool bool
#define QX_CPP_Int int
#define QX_CPP_Str QString
#define QX_CPPIN_Bool bool
#define QX_CPPIN_Int int
#define QX_CPPIN_Str const QString&

#define QX_FORM_P(id, Name, T, h, e) \
    QX_CPP_##T Get##Name(); \
    void Put##Name(QX_CPPIN_##T value);
#define QX_FORM_G(id, Name, T, h, e) QX_CPP_##T Get##Name();
#define QX_FORM_M0(id, Name, e) void Name##Method();
#define QX_FORM_M0R(id, Name, R, e) QX_CPP_##R Name##Method();
#define QX_FORM_M1(id, Name, A, a, e) void Name##Method(QX_CPPIN_##A a);
#define QX_FORM_M1R(id, Name, A, a, R, e) QX_CPP_##R Name##Method(QX_CPPIN_##A a);
#define QX_FORM_M2(id, Name, A, a, B, b, e) void Name##Method(QX_CPPIN_##A a, QX_CPPIN_##B b);
#define QX_FORM_M2R(id, Name, A, a, B, b, R, e) QX_CPP_##R Name##Method(QX_CPPIN_##A a, QX_CPPIN_##B b);

class TQuarvelX : public TPlayerActiveForm {
    Q_OBJECT
public:
    // Caption, colour and font of the form, then the panel (a problem panel unless the
    // factory gives another) and the binding of the form's and the panel's events.
    explicit TQuarvelX(QWidget* owner = nullptr, PanelFactory panelFactory = {});
    ~TQuarvelX() override;

    // The host's event sink; every event goes to it while it is set (no reference is held
    // here: the control object that owns the form keeps it).
    com::IDispatch* EventSink() const { return m_sink; }
    void SetEventSink(com::IDispatch* sink);

    // When set, the control opens no content.
    bool StandAloneGrapher = false;
    // Set by a member whose work was done whole (a hand-in the server took): its call answers
    // done also when the host deleted the window meanwhile.
    bool WorkDoneWhole = false;
    // Set by a member whose work waits for its turn (a hand-in asked for during a wait): its
    // call answers deferred, and is told how it ended once it has run.
    bool WorkWaitsForTurn = false;

    // The members of the dispatch interface.
    QUARVEL_MEMBERS(QX_FORM_P, QX_FORM_G, QX_FORM_M0, QX_FORM_M0R, QX_FORM_M1, QX_FORM_M1R, QX_FORM_M2,
                    QX_FORM_M2R)

    // ---- firing (nothing without a sink; a failing sink raises rir::Exception) ----
    void FireEvent(com::DISPID id, com::VARIANT* argsReversed = nullptr, unsigned count = 0);
    void FireStrings(com::DISPID id, const QStringList& args);
    // The key the form goes on with (0: swallowed).
    char16_t FireKeyPress(char16_t key);
    void FireProcessEvent(const QString& event, const QString& params, QString& result, bool& isFile);

    // ---- overrides of the active form ----
    void ResultsLoaded() override;
    void ProblemLoaded() override;
    void NextExercise() override;
    void StartLoading() override;
    // The loading a property bag starts (unless EventMode): content it names that does not
    // open fails with the reason, as LoadProblem does; a bag that names none answers done.
    void LoadFromParameters();
    void ResultsPosted(const QString& timeText, double score) override;
    void BindPanel() override;

    // The form's destruction event: fires OnDestroy (a failing sink is kept inside), then
    // stores what the form must store; the control object runs it before deleting the form.
    void Destroy();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // Shows the refusal of a member that works in a preview only and fails the call.
    [[noreturn]] void refuseOutsidePreview(const QString& text);
    // Fails the call, with the reason, when the content or item it opened shows the error page.
    void failIfShowingErrorPage();
    // Moves to the item at the index (GoToItem), failing with the reason when a failed post
    // stopped the move.
    void moveTo(int index);
    // Why a road that lets go of the problem's state stopped at its store (the counts taken
    // before it): the item and the reason, as the log names them.
    QString storeStopped(quint64 failures, quint64 handedIn) const;
    // Why a move finds no item: the content is a single problem, or its list was not read.
    QString noItemsText() const;
    // Fires and keeps failures of the host's handler inside (for Qt event handlers).
    void fireQuietly(com::DISPID id);
    // A member that needs a problem was called without one: it does nothing, and says so in
    // the log.
    static void nothingLoaded(const char* member);
    // The panel's problem (the one shown, ShownProblem, during a print) once content is open;
    // none before (the panel's first problem holds no content) or when it did not load.
    TTDXProblem* contentProblem();
    TTDXProblem* shownContentProblem();
    void focusChanged(QWidget* old, QWidget* now);

    com::IDispatch* m_sink = nullptr;
    bool m_active = false;
    bool m_resendingKey = false;
    // The key press the page last heard of, while it is still being delivered (compared by
    // address only, never read).
    const QEvent* m_keyHeard = nullptr;
    // The page's handler of a key press runs (it may run loops: a preview, a box, a wait):
    // what those loops deliver ends no key, and the key goes on to its widget once it returns.
    int m_keyHandlers = 0;
};

} // namespace rir
