// The boundary of the control library: its class, its dual dispatch interface `IQuarvel`, its
// outgoing event interface `IQuarvelEvents`, and small interfaces of our own through which a
// host embeds the control's window (IQuarvelEmbed) and tells it about the page (IQuarvelSite,
// and IQuarvelSite2 for a page that hears how its deferred calls ended). One member list drives the function table of `IQuarvel`, the dispatch names
// and ids, the dispatch calls and the order in which a property bag is read. Hosts include
// this header only; it needs nothing of the control's own code.
#pragma once

#include "platform/com/Com.h"

#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rir::com {

// The members of IQuarvel in the order of its function table, each as
//   P(dispid, Name, Type, hidden, Effect)     property with get and put (get first)
//   G(dispid, Name, Type, hidden, Effect)     read-only property
//   M0(dispid, Name, Effect)                  method; M0R adds a result type, M1/M2 one or two
//   M1(dispid, Name, ArgType, arg, Effect)    arguments as type and name, M1R/M2R both
// Types: Bool (automation boolean), Int (32-bit), Str (automation string). Effect: what the
// method or the put does (a get never does anything of the kind), as MemberEffect below says.
#define QUARVEL_MEMBERS(P, G, M0, M0R, M1, M1R, M2, M2R) \
    P(1, Visible, Bool, true, Harmless) \
    G(9, Active, Bool, true, Harmless) \
    P(-514, Enabled, Bool, true, Harmless) \
    P(18, Source, Str, false, Harmless) \
    M0(2, OpenGuidedSolution, Replaces) \
    M0(3, OpenSampleProblem, Harmless) \
    M0(4, OpenExercise, Replaces) \
    G(5, CanOpenSampleProblem, Bool, false, Harmless) \
    G(6, CanOpenGuidedSolution, Bool, false, Harmless) \
    P(7, SubmitURL, Str, false, Harmless) \
    P(8, ShowSubmitResult, Bool, false, Harmless) \
    P(10, ServerParams, Str, false, Harmless) \
    G(11, ProblemType, Str, false, Harmless) \
    P(12, EnableNextExercise, Bool, false, Harmless) \
    P(13, EnableNextObjective, Bool, false, Harmless) \
    M1(14, LoadProblem, Str, url, Loads) \
    M1R(15, GetMediaCount, Str, ContentType, Int, Harmless) \
    M2R(16, GetMedia, Str, ContentType, Int, Index, Str, Harmless) \
    M0(21, SubmitTest, HandIn) \
    P(22, GetResultsURL, Str, false, Harmless) \
    M1R(23, GetResultsParam, Str, ParamName, Str, Harmless) \
    M0(24, ShowVarList, Harmless) \
    M0(25, ForceAnswer, Posts) \
    P(27, WarningLimit, Int, false, Harmless) \
    P(28, TimeSpent, Int, false, Harmless) \
    P(26, AllowReview, Bool, false, Harmless) \
    P(29, PreviewTestItem, Bool, false, Harmless) \
    M0(30, StoreQuestion, Posts) \
    P(31, MoreButtons, Str, false, Harmless) \
    P(32, EnableDiag, Bool, false, Harmless) \
    G(33, Version, Str, false, Harmless) \
    G(34, ProblemState, Str, false, Harmless) \
    G(35, NotCompleted, Bool, false, Harmless) \
    P(36, BannerTitle, Str, false, Harmless) \
    P(37, GetNavigationListURL, Str, false, Harmless) \
    P(38, GetExerciseURL, Str, false, Harmless) \
    P(39, ExerciseId, Int, false, Moves) \
    P(40, ShowVideo, Bool, false, Harmless) \
    P(41, ShowTextBook, Bool, false, Harmless) \
    P(42, ShowAnimation, Bool, false, Harmless) \
    P(43, ShowAskInstructor, Bool, false, Harmless) \
    P(44, ShowPrint, Bool, false, Harmless) \
    M0R(45, CheckProblemComplete, Bool, Posts) \
    P(46, ShowGrapher, Bool, false, Harmless) \
    P(48, ShowTime, Bool, false, Harmless) \
    P(49, TimeLimit, Int, false, Harmless) \
    P(50, StandAloneGrapher, Bool, false, Harmless) \
    P(51, Cookies, Str, false, Harmless) \
    P(52, EmailGraphURL, Str, false, Harmless) \
    P(53, PrintHeader, Str, false, Harmless) \
    M1(54, PrintFull, Str, options, Posts) \
    P(56, ShowSpreadSheet, Bool, false, Harmless) \
    P(47, ReviewMode, Bool, false, Alters) \
    M1R(55, GetMeta, Str, name, Str, Harmless) \
    M1(57, PrintProblem, Str, options, Harmless) \
    P(58, HoldStep, Bool, false, Steers) \
    M0(59, ClearInputs, Alters) \
    G(60, ReviewData, Str, false, Harmless) \
    P(61, GetPrintQuestionHeaderURL, Str, false, Harmless) \
    P(62, UsePlainText, Bool, false, Harmless) \
    M0(63, StartOver, Replaces) \
    P(64, AlwaysShowSpreadSheet, Bool, false, Harmless) \
    P(65, ShowPrintTest, Bool, false, Harmless) \
    P(66, ShowPrintHomework, Bool, false, Harmless) \
    P(67, Pondrel, Str, false, Harmless) \
    M0(68, ResetStartTime, Harmless) \
    M2R(69, SaveTextFile, Str, filename, Str, text, Str, Harmless) \
    M1R(70, PrintText, Str, text, Bool, Harmless) \
    P(71, ObjectiveId, Int, false, Moves) \
    P(17, CurQuestion, Int, false, Moves) \
    P(19, GradeEssay, Bool, false, Harmless) \
    P(20, GradeEssayURL, Str, false, Harmless) \
    P(72, SectionId, Int, false, Harmless) \
    P(73, HideExtraPanels, Bool, false, Harmless) \
    P(74, AggressiveRecording, Bool, false, Harmless) \
    P(75, RandomInitialValues, Bool, false, Harmless) \
    P(76, HideGuidedSolution, Bool, false, Harmless) \
    P(77, HideSampleProblem, Bool, false, Harmless) \
    P(78, HideAskMyInstructor, Bool, false, Harmless) \
    P(79, ShowHarbisk, Bool, false, Harmless) \
    P(80, EventMode, Bool, false, Harmless) \
    M0(81, EventModeInitPlayer, Opens) \
    M1(82, LoadGuidedSolution, Str, url, Replaces) \
    M2(83, LoadSampleProblem, Str, url, Str, title, Loads) \
    G(84, ExerciseDisplayName, Str, false, Harmless) \
    P(85, useSI, Bool, false, Harmless)


// The events of IQuarvelEvents in the order of the interface: E(dispid, Name, argument text).
#define QUARVEL_EVENTS(E) \
    E(1, OnActivate, "") \
    E(2, OnClick, "") \
    E(3, OnCreate, "") \
    E(5, OnDblClick, "") \
    E(6, OnDestroy, "") \
    E(7, OnDeactivate, "") \
    E(11, OnKeyPress, "Key: I2 byref") \
    E(16, OnPaint, "") \
    E(4, OnProblemLoaded, "") \
    E(8, OnNextExercise, "") \
    E(10, OnNextObjective, "") \
    E(9, OnResultsPosted, "time: BSTR, result: BSTR") \
    E(12, OnReviewTest, "") \
    E(13, OnSubmitTest, "") \
    E(14, OnResultsLoaded, "") \
    E(15, OnPaletteHelp, "") \
    E(17, OnLearningAide, "name: BSTR") \
    E(18, OnSubmitHomework, "") \
    E(19, OnGraphHelp, "") \
    E(20, OnEmailGraph, "gname: BSTR") \
    E(21, OnLinkClicked, "linkname: BSTR, linktext: BSTR") \
    E(22, OnPrevObjective, "") \
    E(23, OnProcessEvent, "event: BSTR, params: BSTR, result: VARIANT byref, isFile: VARIANT byref")

// ---- types of the member list ----
using QuarvelBool = VARIANT_BOOL;
using QuarvelInt = std::int32_t;
using QuarvelStr = BSTR;
#define QUARVEL_T_Bool QuarvelBool
#define QUARVEL_T_Int QuarvelInt
#define QUARVEL_T_Str QuarvelStr
#define QUARVEL_VT_Bool VT_BOOL
#define QUARVEL_VT_Int VT_I4
#define QUARVEL_VT_Str VT_BSTR
#define QUARVEL_NONE VT_EMPTY

// ---- the dual interface ----
#define QX_DECL_P(id, Name, T, h, e) \
    virtual HRESULT get_##Name(QUARVEL_T_##T* value) = 0; \
    virtual HRESULT put_##Name(QUARVEL_T_##T value) = 0;
#define QX_DECL_G(id, Name, T, h, e) virtual HRESULT get_##Name(QUARVEL_T_##T* value) = 0;
#define QX_DECL_M0(id, Name, e) virtual HRESULT Name() = 0;
#define QX_DECL_M0R(id, Name, R, e) virtual HRESULT Name(QUARVEL_T_##R* result) = 0;
#define QX_DECL_M1(id, Name, A, a, e) virtual HRESULT Name(QUARVEL_T_##A a) = 0;
#define QX_DECL_M1R(id, Name, A, a, R, e) virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##R* result) = 0;
#define QX_DECL_M2(id, Name, A, a, B, b, e) virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b) = 0;
#define QX_DECL_M2R(id, Name, A, a, B, b, R, e) \
    virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b, QUARVEL_T_##R* result) = 0;

// Getters hand out strings the caller frees; puts and methods borrow theirs.
struct IQuarvel : IDispatch {
    QUARVEL_MEMBERS(QX_DECL_P, QX_DECL_G, QX_DECL_M0, QX_DECL_M0R, QX_DECL_M1, QX_DECL_M1R, QX_DECL_M2,
                    QX_DECL_M2R)
};

// ---- the member table ----
enum class MemberKind : std::uint8_t { Property, ReadOnly, Method };

// What a member does beyond its own values. While the control waits for a server (a result
// post with its retry question, its final dialog and the recording of its outcome; a
// download), a member that would free or replace the problem, move to another item, load
// content or start an exchange of its own is refused with the reason before it changes
// anything; the others run as always.
enum class MemberEffect : std::uint8_t {
    Harmless, // its values, switches, a window of its own, a single print
    HandIn,   // the hand-in: never refused, it waits for its turn (one at a time)
    Opens,    // opens the content once; once it is open the call changes nothing
    Replaces, // frees or replaces the problem shown
    Moves,    // moves to another item
    Loads,    // fetches and loads content
    Posts,    // starts an exchange with the course server (a post, a print's posts)
    Alters,   // changes what a check, a print or a post under way works on (the answers
              // entered, whether results are posted)
    Steers,   // a value a check, a print or a post under way reads as it goes (whether a step
              // is held): a put while one is open (or from a handler of the control's event)
              // takes effect once that work is over, in order with the calls deferred before
              // it; the getter answers the new value at once. Never refused.
};

struct QuarvelMember {
    DISPID dispid;
    std::string_view name;
    MemberKind kind;
    VARTYPE type;    // the property's type, or the method's result type (VT_EMPTY: none)
    VARTYPE args[2]; // a method's argument types (VT_EMPTY: none)
    std::string_view argNames[2];
    bool hidden;
    MemberEffect effect; // of the method, or of the put
    int argCount() const { return (args[0] != VT_EMPTY) + (args[1] != VT_EMPTY); }
    // Functions of the interface table the member takes (2 for a property with put).
    int functionCount() const { return kind == MemberKind::Property ? 2 : 1; }
};

#define QX_ROW_P(id, Name, T, h, e) {id, #Name, MemberKind::Property, QUARVEL_VT_##T, {VT_EMPTY, VT_EMPTY}, {}, h, MemberEffect::e},
#define QX_ROW_G(id, Name, T, h, e) {id, #Name, MemberKind::ReadOnly, QUARVEL_VT_##T, {VT_EMPTY, VT_EMPTY}, {}, h, MemberEffect::e},
#define QX_ROW_M0(id, Name, e) {id, #Name, MemberKind::Method, VT_EMPTY, {VT_EMPTY, VT_EMPTY}, {}, false, MemberEffect::e},
#define QX_ROW_M0R(id, Name, R, e) {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {VT_EMPTY, VT_EMPTY}, {}, false, MemberEffect::e},
#define QX_ROW_M1(id, Name, A, a, e) {id, #Name, MemberKind::Method, VT_EMPTY, {QUARVEL_VT_##A, VT_EMPTY}, {#a, {}}, false, MemberEffect::e},
#define QX_ROW_M1R(id, Name, A, a, R, e) \
    {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {QUARVEL_VT_##A, VT_EMPTY}, {#a, {}}, false, MemberEffect::e},
#define QX_ROW_M2(id, Name, A, a, B, b, e) \
    {id, #Name, MemberKind::Method, VT_EMPTY, {QUARVEL_VT_##A, QUARVEL_VT_##B}, {#a, #b}, false, MemberEffect::e},
#define QX_ROW_M2R(id, Name, A, a, B, b, R, e) \
    {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {QUARVEL_VT_##A, QUARVEL_VT_##B}, {#a, #b}, false, MemberEffect::e},

inline constexpr QuarvelMember kQuarvelMembers[] = {
    QUARVEL_MEMBERS(QX_ROW_P, QX_ROW_G, QX_ROW_M0, QX_ROW_M0R, QX_ROW_M1, QX_ROW_M1R, QX_ROW_M2, QX_ROW_M2R)};
inline constexpr std::size_t kQuarvelMemberCount = std::size(kQuarvelMembers);

// The option words of PrintFull, combined with commas in any case ("answersheet,scramble"):
// the preview in place of the print dialog, answer pages after the questions, the items in a
// shuffled order, the correct answers below each item, each item's question header.
inline constexpr std::string_view kPrintFullOptions[] = {"preview", "answersheet", "scramble", "questionanswers",
                                                         "questionheader"};
// The same words as texts.
QStringList printFullOptionWords();

struct QuarvelEvent {
    DISPID dispid;
    std::string_view name;
    std::string_view arguments;
};
#define QX_EVENT_ROW(id, Name, args) {id, #Name, args},
inline constexpr QuarvelEvent kQuarvelEvents[] = {QUARVEL_EVENTS(QX_EVENT_ROW)};

namespace quarvel_event {
#define QX_EVENT_ID(id, Name, args) constexpr DISPID Name = id;
QUARVEL_EVENTS(QX_EVENT_ID)
#undef QX_EVENT_ID
} // namespace quarvel_event

// The row of a dispatch id or a name (ASCII case ignored); nullptr when there is none.
const QuarvelMember* findQuarvelMember(DISPID id);
const QuarvelMember* findQuarvelMember(std::u16string_view name);
const QuarvelEvent* findQuarvelEvent(DISPID id);

// ---- identifiers ----
// Type library "Quarvel" 1.0.
inline constexpr GUID LIBID_Quarvel = {0x6F1C2A40, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr IID IID_IQuarvel = {0x6F1C2A41, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr IID DIID_IQuarvelEvents = {0x6F1C2A42, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr CLSID CLSID_QuarvelX = {0x6F1C2A43, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr IID IID_IQuarvelSite = {0x6F1C2A44, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr IID IID_IQuarvelEmbed = {0x6F1C2A45, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr IID IID_IQuarvelSite2 = {0x6F1C2A46, 0x5B7E, 0x4D21, {0x9A, 0x3C, 0x21, 0x7E, 0x4B, 0x90, 0xC5, 0x11}};
inline constexpr const char* kQuarvelProgId = "Quarvel.QuarvelX";
inline constexpr const char* kQuarvelHelpText = "Dispatch interface for QuarvelX Control";
inline constexpr const char* kQuarvelEventsHelpText = "Events interface for QuarvelX Control";
// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL.
inline constexpr std::uint32_t kQuarvelMiscStatus = 0x12000;

// The answer of a call that the page made inside its handler of an event the control fired and
// that would free or replace the problem, move, load or hand in: it does not run under the
// control's own work that fired the event, but once that work is over (with no event loop
// above the host's), in the order of the calls; its outcome then goes to the page's site when
// the site answers IQuarvelSite2 (IQuarvelSite2::DeferredCallDone; the log names a failure
// either way). Until it has run, the getters answer as before it.
inline constexpr HRESULT QUARVEL_S_DEFERRED = 0x00040200;

// What the host tells the control about the page it sits in. Its table never grows: what a
// page may be asked later comes on an interface of its own, which the control asks the site
// for (QueryInterface) and does without when the site does not answer it.
struct IQuarvelSite : IUnknown {
    // The page's address, against which relative URLs resolve; empty without a page.
    virtual HRESULT GetBaseURL(BSTR* url) = 0;
    // The control asks to be made the active control of the page (after content opens).
    virtual HRESULT RequestInPlaceActivate() = 0;
};

// A site that also hears how the calls the control deferred ended.
struct IQuarvelSite2 : IQuarvelSite {
    // A call the control answered QUARVEL_S_DEFERRED has run: its member's name, its outcome
    // (S_OK, or the failure's code) and, for a failure, why.
    virtual HRESULT DeferredCallDone(BSTR member, HRESULT result, BSTR message) = 0;
};

// How the host embeds the control.
struct IQuarvelEmbed : IUnknown {
    virtual HRESULT SetSite(IQuarvelSite* site) = 0;
    // The control's window (a QWidget*), for the host to place in its own window. While the
    // control waits for a server's content, the window's property "fetching" holds the
    // address it fetches (also shown to the student); it is empty otherwise. While a result
    // post is under way (its tries, its retry question and its final dialog), the property
    // "posting" names what is posted ("item 2 (Savings)"); it is empty otherwise. The host may
    // delete it (or a window of its own that holds it) before Close: the control then closes
    // once that deletion is over, or once a wait under way is over, and a member that waited
    // fails with the reason.
    virtual HRESULT GetWidget(void** widget) = 0;
    // Fires OnDestroy, stores what the control must store, and destroys its window. Calls
    // after it answer RPC_E_DISCONNECTED. S_FALSE when a result posted at closing (or cut
    // short by closing) could not be sent; the student was told which. S_FALSE too when work
    // before it failed and stayed failed (a hand-in not taken; a result not posted since, which
    // the closing's own post could not send either, named with that post's reason): the
    // window's property "closingFailure" then says what. Unless the host began
    // closing with BeginClose (the student closes the window), nobody may be there: the
    // control's questions and boxes answer at once (as BeginCloseUnattended). Called while the
    // closing runs (from a handler of OnDestroy), it answers S_OK at once; the closing under
    // way goes on, and frees the control at its end when the last Release came meanwhile.
    virtual HRESULT Close() = 0;
    // The host is closing the control: from now on the result post under way and those at
    // closing share the time of closing (15 s); Close follows once the host's calls into the
    // control have returned.
    virtual HRESULT BeginClose() = 0;
    // The same when nobody may be there to answer (a signal, a program's quit): from now on
    // every question, final dialog and box of the control answers at once as if closed (a
    // retry question: Try Later), those open now close, and what could not be sent is named
    // in the log.
    virtual HRESULT BeginCloseUnattended() = 0;
};

} // namespace rir::com
