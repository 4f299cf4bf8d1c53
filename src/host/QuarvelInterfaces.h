// The boundary of the control library: its class, its dual dispatch interface `IQuarvel`, its
// outgoing event interface `IQuarvelEvents`, and two small interfaces of our own through which
// a host embeds the control's window (IQuarvelEmbed) and tells it about the page
// (IQuarvelSite). One member list drives the function table of `IQuarvel`, the dispatch names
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
//   P(dispid, Name, Type, hidden)     property with get and put (get first)
//   G(dispid, Name, Type, hidden)     read-only property
//   M0(dispid, Name)                  method; M0R adds a result type, M1/M2 one or two
//   M1(dispid, Name, ArgType, arg)    arguments as type and name, M1R/M2R both
// Types: Bool (automation boolean), Int (32-bit), Str (automation string).
#define QUARVEL_MEMBERS(P, G, M0, M0R, M1, M1R, M2, M2R) \
    P(1, Visible, Bool, true) \
    G(9, Active, Bool, true) \
    P(-514, Enabled, Bool, true) \
    P(18, Source, Str, false) \
    M0(2, OpenGuidedSolution) \
    M0(3, OpenSampleProblem) \
    M0(4, OpenExercise) \
    G(5, CanOpenSampleProblem, Bool, false) \
    G(6, CanOpenGuidedSolution, Bool, false) \
    P(7, SubmitURL, Str, false) \
    P(8, ShowSubmitResult, Bool, false) \
    P(10, ServerParams, Str, false) \
    G(11, ProblemType, Str, false) \
    P(12, EnableNextExercise, Bool, false) \
    P(13, EnableNextObjective, Bool, false) \
    M1(14, LoadProblem, Str, url) \
    M1R(15, GetMediaCount, Str, ContentType, Int) \
    M2R(16, GetMedia, Str, ContentType, Int, Index, Str) \
    M0(21, SubmitTest) \
    P(22, GetResultsURL, Str, false) \
    M1R(23, GetResultsParam, Str, ParamName, Str) \
    M0(24, ShowVarList) \
    M0(25, ForceAnswer) \
    P(27, WarningLimit, Int, false) \
    P(28, TimeSpent, Int, false) \
    P(26, AllowReview, Bool, false) \
    P(29, PreviewTestItem, Bool, false) \
    M0(30, StoreQuestion) \
    P(31, MoreButtons, Str, false) \
    P(32, EnableDiag, Bool, false) \
    G(33, Version, Str, false) \
    G(34, ProblemState, Str, false) \
    G(35, NotCompleted, Bool, false) \
    P(36, BannerTitle, Str, false) \
    P(37, GetNavigationListURL, Str, false) \
    P(38, GetExerciseURL, Str, false) \
    P(39, ExerciseId, Int, false) \
    P(40, ShowVideo, Bool, false) \
    P(41, ShowTextBook, Bool, false) \
    P(42, ShowAnimation, Bool, false) \
    P(43, ShowAskInstructor, Bool, false) \
    P(44, ShowPrint, Bool, false) \
    M0R(45, CheckProblemComplete, Bool) \
    P(46, ShowGrapher, Bool, false) \
    P(48, ShowTime, Bool, false) \
    P(49, TimeLimit, Int, false) \
    P(50, StandAloneGrapher, Bool, false) \
    P(51, Cookies, Str, false) \
    P(52, EmailGraphURL, Str, false) \
    P(53, PrintHeader, Str, false) \
    M1(54, PrintFull, Str, options) \
    P(56, ShowSpreadSheet, Bool, false) \
    P(47, ReviewMode, Bool, false) \
    M1R(55, GetMeta, Str, name, Str) \
    M1(57, PrintProblem, Str, options) \
    P(58, HoldStep, Bool, false) \
    M0(59, ClearInputs) \
    G(60, ReviewData, Str, false) \
    P(61, GetPrintQuestionHeaderURL, Str, false) \
    P(62, UsePlainText, Bool, false) \
    M0(63, StartOver) \
    P(64, AlwaysShowSpreadSheet, Bool, false) \
    P(65, ShowPrintTest, Bool, false) \
    P(66, ShowPrintHomework, Bool, false) \
    P(67, Pondrel, Str, false) \
    M0(68, ResetStartTime) \
    M2R(69, SaveTextFile, Str, filename, Str, text, Str) \
    M1R(70, PrintText, Str, text, Bool) \
    P(71, ObjectiveId, Int, false) \
    P(17, CurQuestion, Int, false) \
    P(19, GradeEssay, Bool, false) \
    P(20, GradeEssayURL, Str, false) \
    P(72, SectionId, Int, false) \
    P(73, HideExtraPanels, Bool, false) \
    P(74, AggressiveRecording, Bool, false) \
    P(75, RandomInitialValues, Bool, false) \
    P(76, HideGuidedSolution, Bool, false) \
    P(77, HideSampleProblem, Bool, false) \
    P(78, HideAskMyInstructor, Bool, false) \
    P(79, ShowHarbisk, Bool, false) \
    P(80, EventMode, Bool, false) \
    M0(81, EventModeInitPlayer) \
    M1(82, LoadGuidedSolution, Str, url) \
    M2(83, LoadSampleProblem, Str, url, Str, title) \
    G(84, ExerciseDisplayName, Str, false) \
    P(85, useSI, Bool, false)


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
#define QX_DECL_P(id, Name, T, h) \
    virtual HRESULT get_##Name(QUARVEL_T_##T* value) = 0; \
    virtual HRESULT put_##Name(QUARVEL_T_##T value) = 0;
#define QX_DECL_G(id, Name, T, h) virtual HRESULT get_##Name(QUARVEL_T_##T* value) = 0;
#define QX_DECL_M0(id, Name) virtual HRESULT Name() = 0;
#define QX_DECL_M0R(id, Name, R) virtual HRESULT Name(QUARVEL_T_##R* result) = 0;
#define QX_DECL_M1(id, Name, A, a) virtual HRESULT Name(QUARVEL_T_##A a) = 0;
#define QX_DECL_M1R(id, Name, A, a, R) virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##R* result) = 0;
#define QX_DECL_M2(id, Name, A, a, B, b) virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b) = 0;
#define QX_DECL_M2R(id, Name, A, a, B, b, R) \
    virtual HRESULT Name(QUARVEL_T_##A a, QUARVEL_T_##B b, QUARVEL_T_##R* result) = 0;

// Getters hand out strings the caller frees; puts and methods borrow theirs.
struct IQuarvel : IDispatch {
    QUARVEL_MEMBERS(QX_DECL_P, QX_DECL_G, QX_DECL_M0, QX_DECL_M0R, QX_DECL_M1, QX_DECL_M1R, QX_DECL_M2,
                    QX_DECL_M2R)
};

// ---- the member table ----
enum class MemberKind : std::uint8_t { Property, ReadOnly, Method };

struct QuarvelMember {
    DISPID dispid;
    std::string_view name;
    MemberKind kind;
    VARTYPE type;    // the property's type, or the method's result type (VT_EMPTY: none)
    VARTYPE args[2]; // a method's argument types (VT_EMPTY: none)
    std::string_view argNames[2];
    bool hidden;
    int argCount() const { return (args[0] != VT_EMPTY) + (args[1] != VT_EMPTY); }
    // Functions of the interface table the member takes (2 for a property with put).
    int functionCount() const { return kind == MemberKind::Property ? 2 : 1; }
};

#define QX_ROW_P(id, Name, T, h) {id, #Name, MemberKind::Property, QUARVEL_VT_##T, {VT_EMPTY, VT_EMPTY}, {}, h},
#define QX_ROW_G(id, Name, T, h) {id, #Name, MemberKind::ReadOnly, QUARVEL_VT_##T, {VT_EMPTY, VT_EMPTY}, {}, h},
#define QX_ROW_M0(id, Name) {id, #Name, MemberKind::Method, VT_EMPTY, {VT_EMPTY, VT_EMPTY}, {}, false},
#define QX_ROW_M0R(id, Name, R) {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {VT_EMPTY, VT_EMPTY}, {}, false},
#define QX_ROW_M1(id, Name, A, a) {id, #Name, MemberKind::Method, VT_EMPTY, {QUARVEL_VT_##A, VT_EMPTY}, {#a, {}}, false},
#define QX_ROW_M1R(id, Name, A, a, R) \
    {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {QUARVEL_VT_##A, VT_EMPTY}, {#a, {}}, false},
#define QX_ROW_M2(id, Name, A, a, B, b) \
    {id, #Name, MemberKind::Method, VT_EMPTY, {QUARVEL_VT_##A, QUARVEL_VT_##B}, {#a, #b}, false},
#define QX_ROW_M2R(id, Name, A, a, B, b, R) \
    {id, #Name, MemberKind::Method, QUARVEL_VT_##R, {QUARVEL_VT_##A, QUARVEL_VT_##B}, {#a, #b}, false},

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
inline constexpr const char* kQuarvelProgId = "Quarvel.QuarvelX";
inline constexpr const char* kQuarvelHelpText = "Dispatch interface for QuarvelX Control";
inline constexpr const char* kQuarvelEventsHelpText = "Events interface for QuarvelX Control";
// OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL.
inline constexpr std::uint32_t kQuarvelMiscStatus = 0x12000;

// What the host tells the control about the page it sits in.
struct IQuarvelSite : IUnknown {
    // The page's address, against which relative URLs resolve; empty without a page.
    virtual HRESULT GetBaseURL(BSTR* url) = 0;
    // The control asks to be made the active control of the page (after content opens).
    virtual HRESULT RequestInPlaceActivate() = 0;
};

// How the host embeds the control.
struct IQuarvelEmbed : IUnknown {
    virtual HRESULT SetSite(IQuarvelSite* site) = 0;
    // The control's window (a QWidget*), for the host to place in its own window.
    virtual HRESULT GetWidget(void** widget) = 0;
    // Fires OnDestroy, stores what the control must store, and destroys its window. Calls
    // after it answer RPC_E_DISCONNECTED. S_FALSE when a result posted at closing (or cut
    // short by closing) could not be sent; the student was told which.
    virtual HRESULT Close() = 0;
    // The host is closing the control: from now on the result post under way and those at
    // closing share the time of closing (15 s); Close follows once the host's calls into the
    // control have returned.
    virtual HRESULT BeginClose() = 0;
};

} // namespace rir::com
