// The control's boundary: the member table walked by function slot and by Invoke, the
// dispatch errors, property bags and their order, the events and their sink, object safety,
// the library's entry points, registration and the settings' network time-out.
#include "HostTestSupport.h"

#include "TestServer.h"
#include "common/ShownControls.h"
#include "graphobjects/TDXXYCursor.h"
#include "graph/KvGraphFrame.h"
#include "graph/TDXXYPointCursor.h"
#include "host/FormToolPalette.h"
#include "host/LocalAssignment.h"
#include "host/QuarvelX.h"
#include "host/QuarvelXControl.h"
#include "host/RIRPrinter.h"
#include "host/RIRProblemPanel.h"
#include "objects/RIRAccountingGrid.h"
#include "objects/RIREssay.h"
#include "objects/RIRInputField.h"
#include "equation/KvEqEditor.h"
#include "platform/richview/RichViewEdit.h"
#include "problem/RIRNamedObject.h"
#include "platform/Registry.h"
#include "platform/com/PropertyBag.h"
#include "platform/ui/HintPause.h"
#include "problem/RIRProblem.h"
#include "problem/RIRStep.h"

#include <QApplication>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <clocale>
#include <thread>

using namespace rir;
using namespace rir::com;
using namespace rirtest;

namespace {

// Widens a Latin-1 view, such as a member or event name from the tables, into a QString; the
// length is passed, so no terminator is needed.
QString qs(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// An event sink that records every event (name and arguments as text) and can answer.
class RecordingSink final : public IDispatch {
public:
    // One delivered event: its dispatch id and each argument turned into text, in call order.
    struct Seen {
        DISPID id;
        QStringList args;
    };
    std::vector<Seen> seen;
    // Optional hook run after recording. It gets the raw parameters, so it can write through
    // by-reference arguments.
    std::function<void(DISPID, DISPPARAMS*)> onEvent;
    // The result every Invoke returns. A failure also fills the exception description when the
    // caller passed an EXCEPINFO.
    HRESULT fail = S_OK;
    // When false the sink answers only IUnknown and IDispatch, to check that the control accepts
    // such a sink.
    bool answersEventsInterface = true;

    // Each accepted interface returns the same IDispatch pointer and adds a reference, as a
    // successful QueryInterface must.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || (answersEventsInterface && iid == DIID_IQuarvelEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Counting only: the sink is never deleted, so refs shows whether the control released every
    // reference it took, back to 1 when done.
    ULONG Release() override { return --refs; } // lives on the test's stack
    // Type information and name lookup are not needed here; the tests only reach the sink through
    // Invoke.
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* p, VARIANT*, EXCEPINFO* e,
                   std::uint32_t*) override
    {
        // DISPPARAMS holds the arguments last first, so reading from the end gives call order:
        // with three arguments, rgvarg[2] becomes args[0].
        Seen s{id, {}};
        for (std::uint32_t i = 0; i < p->cArgs; ++i)
            s.args.append(variantText(p->rgvarg[p->cArgs - 1 - i]));
        seen.push_back(s);
        if (onEvent)
            onEvent(id, p);
        if (fail != S_OK && e) {
            *e = EXCEPINFO{};
            e->bstrDescription = toBstr(QStringLiteral("the page's handler broke"));
        }
        return fail;
    }
    int count(DISPID id) const
    {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.id == id; }));
    }
    // Starts at one for the test's own hold on the stack object.
    ULONG refs = 1;
};

// A control made through the library's entry points, with a recording panel and boxes that
// answer from a script.
// A recording panel that counts its stores where the test can read them after it is gone.
struct CountingPanel : RecordingPanel {
    // Points at a counter owned by the test, so stores made while the panel is destroyed can still
    // be read; null means no counting.
    int* stores = nullptr;
    bool StoreQuestion() override
    {
        if (stores)
            ++*stores;
        // Reports the store as done every time.
        return true;
    }
};

// Builds the control only through DllGetClassObject and CreateInstance, as a host would, with a
// scripted message-box service installed for its whole life.
struct Control {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    ComPtr<IQuarvel> q;

    explicit Control(int* stores = nullptr, std::function<TTDXProblemPanelBase*()> makePanel = {})
    {
        // The factory is static and is read while the instance is created. Without makePanel each
        // control gets a CountingPanel wired to stores.
        QuarvelXControl::panelFactory() = makePanel ? std::move(makePanel) : [stores]() -> TTDXProblemPanelBase* {
            auto* p = new CountingPanel();
            p->stores = stores;
            return p;
        };
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, q.putVoid()), S_OK);
        // Cleared right after creation, so controls made later don't pick up this one's panel or
        // its stores pointer.
        QuarvelXControl::panelFactory() = nullptr;
    }
    ~Control()
    {
        // Members are destroyed only after this body. Releasing here and then running posted work
        // lets deferred deletions finish while the scripted boxes are still installed.
        q.reset();
        processPosted();
    }
    // Assumes the IQuarvel pointer is the QuarvelXControl object itself.
    TQuarvelX& form() { return *static_cast<QuarvelXControl*>(q.get())->form(); }
    // Valid only for panels derived from RecordingPanel; the default factory's CountingPanel is
    // one.
    RecordingPanel& panel() { return *static_cast<RecordingPanel*>(form().Panel()); }
    template <class I>
    ComPtr<I> as(const IID& iid) { return q.as<I>(iid); }

    // Invoke by dispatch id with arguments in their natural order.
    HRESULT invoke(DISPID id, std::uint16_t flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                   QString* message = nullptr, std::uint32_t* argErr = nullptr)
    {
        // Reverses the arguments into the order DISPPARAMS expects, last argument first.
        std::reverse(args.begin(), args.end());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), nullptr, std::uint32_t(args.size()), 0};
        // A put must name its value with DISPID_PROPERTYPUT; without it the control answers
        // DISP_E_PARAMNOTFOUND, as the dispatch-error test shows.
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        EXCEPINFO e{};
        std::uint32_t err = 0;
        // err receives the rgvarg index of a bad argument, which after the reversal counts from
        // the last argument.
        const HRESULT h = q->Invoke(id, IID_NULL, 0, flags, &params, result, &e, &err);
        if (message)
            *message = fromBstr(e.bstrDescription);
        if (argErr)
            *argErr = err;
        // The EXCEPINFO strings and the argument variants are freed here, so callers must not
        // reuse the variants they pass.
        clearExcepInfo(&e);
        for (VARIANT& v : args)
            VariantClear(&v);
        return h;
    }
    // The lookup's result code is not checked; callers compare the returned id themselves.
    DISPID idOf(const char* name)
    {
        BSTR n = toBstr(QString::fromLatin1(name));
        DISPID id = 0;
        q->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
        SysFreeString(n);
        return id;
    }
    // Reads a property by name through Invoke and returns it as text; a failing get is reported
    // with the property's name.
    QString getText(const char* name)
    {
        VARIANT r;
        VariantInit(&r);
        EXPECT_EQ(invoke(idOf(name), DISPATCH_PROPERTYGET, {}, &r), S_OK) << name;
        const QString t = variantText(r);
        VariantClear(&r);
        return t;
    }
    // Loads the control's settings from a property bag holding params and returns Load's result.
    HRESULT load(const ParamList& params)
    {
        PropertyBag* bag = PropertyBag::create(params);
        const HRESULT h = as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(bag, nullptr);
        bag->Release();
        return h;
    }
    // Connects sink to the control's event point and returns its cookie. The first connection on a
    // control gets cookie 1, which the tests later pass to unadvise.
    std::uint32_t advise(RecordingSink& sink)
    {
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(as<IConnectionPointContainer>(IID_IConnectionPointContainer)
                      ->FindConnectionPoint(DIID_IQuarvelEvents, point.put()),
                  S_OK);
        std::uint32_t cookie = 0;
        EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
        return cookie;
    }
    void unadvise(std::uint32_t cookie)
    {
        ComPtr<IConnectionPoint> point;
        as<IConnectionPointContainer>(IID_IConnectionPointContainer)->FindConnectionPoint(DIID_IQuarvelEvents, point.put());
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
    }
};

// ---- calling a function of the table by its slot, with the types of its row ----

template <class... A>
HRESULT callSlot(IQuarvel* q, int slot, A... a)
{
    using Fn = HRESULT (*)(IQuarvel*, A...);
    // The first word of a COM object points to its function table. The entry at slot is called as
    // a plain function that takes the interface pointer first, with the given argument types.
    void** table = *reinterpret_cast<void***>(q);
    return reinterpret_cast<Fn>(table[slot])(q, a...);
}

// Calls f with a value of the type (a string is freed after).
template <class F>
HRESULT withValue(VARTYPE vt, const QString& text, F&& f)
{
    // Empty text gives an empty string, 0 or false. Any type other than VT_BSTR and VT_I4 is
    // passed as VARIANT_BOOL, true only for the text 1.
    switch (vt) {
    case VT_BSTR: {
        BSTR s = toBstr(text);
        const HRESULT h = f(s);
        SysFreeString(s);
        return h;
    }
    case VT_I4:
        return f(std::int32_t(text.toInt()));
    default:
        return f(VARIANT_BOOL(text == u"1" ? VARIANT_TRUE : VARIANT_FALSE));
    }
}

// Calls f with a pointer to an out value of the type; the value comes back as text.
template <class F>
HRESULT withOut(VARTYPE vt, QString& text, F&& f)
{
    switch (vt) {
    case VT_BSTR: {
        // Starts as null, so a call that writes nothing gives empty text.
        BSTR s = nullptr;
        const HRESULT h = f(&s);
        text = fromBstr(s);
        SysFreeString(s);
        return h;
    }
    case VT_I4: {
        std::int32_t v = 0;
        const HRESULT h = f(&v);
        text = QString::number(v);
        return h;
    }
    default: {
        // Any nonzero result reads as 1, so every true value prints the same way.
        VARIANT_BOOL v = 0;
        const HRESULT h = f(&v);
        text = v ? QStringLiteral("1") : QStringLiteral("0");
        return h;
    }
    }
}

// Prints booleans as 1 or 0, the form sampleValue and withOut use, so results from both paths
// compare directly.
QString variantAsRowText(const VARIANT& v)
{
    if (v.vt == VT_BOOL)
        return v.boolVal ? QStringLiteral("1") : QStringLiteral("0");
    return variantText(v);
}

// Builds an Invoke argument of the row's type from the same text form; Control::invoke clears it
// after the call.
VARIANT variantForRow(VARTYPE vt, const QString& text)
{
    if (vt == VT_BSTR)
        return variantOf(text);
    if (vt == VT_I4)
        return variantOf(std::int32_t(text.toInt()));
    return variantOfBool(text == u"1");
}

// A distinct value for each property, of its type.
QString sampleValue(const QuarvelMember& m, int index)
{
    // For a string member named Source at index 3 this gives vSource-3; an integer member at index
    // 3 gives 103.
    if (m.type == VT_BSTR)
        return QStringLiteral("v%1-%2").arg(qs(m.name)).arg(index);
    if (m.type == VT_I4)
        return QString::number(100 + index);
    // The caller also asks for index + 1001, which has the other parity, so the two boolean values
    // written always differ: index 3 gives 1, index 1004 gives 0.
    return index % 2 ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// A property is counted once but takes two functions, so 54 × 2 + 9 + 23 = 140 functions, and 54 +
// 9 + 23 = 86 members.
TEST(QuarvelMembers, TheTableHasTheInterfacesShape)
{
    int properties = 0, readOnly = 0, methods = 0, functions = 0;
    std::set<DISPID> ids;
    for (const QuarvelMember& m : kQuarvelMembers) {
        properties += m.kind == MemberKind::Property;
        readOnly += m.kind == MemberKind::ReadOnly;
        methods += m.kind == MemberKind::Method;
        functions += m.functionCount();
        // Each dispatch id appears in the table only once.
        EXPECT_TRUE(ids.insert(m.dispid).second) << m.name;
    }
    EXPECT_EQ(kQuarvelMemberCount, 86u);
    EXPECT_EQ(properties, 54);
    EXPECT_EQ(readOnly, 9);
    EXPECT_EQ(methods, 23);
    EXPECT_EQ(functions, 140);
    EXPECT_TRUE(ids.count(-514));
    // The ids are 1 through 85 plus -514, 86 in all, one for each member.
    for (DISPID id = 1; id <= 85; ++id)
        EXPECT_TRUE(ids.count(id)) << id;
    // The table order is not the id order.
    EXPECT_EQ(kQuarvelMembers[1].dispid, 9);
    EXPECT_EQ(kQuarvelMembers[2].dispid, -514);
    EXPECT_EQ(kQuarvelMembers[3].dispid, 18);
    EXPECT_EQ(std::size(kQuarvelEvents), 23u);
}

// Walks the table in order. slot stays the function-table index of the member's first function: a
// property's get is at slot and its put at slot + 1.
TEST(QuarvelMembers, EveryFunctionIsReachableByItsSlotAndByInvoke)
{
    Control c;
    // Property writes whose value is not what a read gives back.
    const std::set<QString> notRoundTrip = {
        QStringLiteral("Visible"), QStringLiteral("TimeSpent"), QStringLiteral("ShowTime"),
        QStringLiteral("TimeLimit"), QStringLiteral("UsePlainText"), QStringLiteral("ExerciseId"),
        QStringLiteral("HoldStep"), QStringLiteral("CurQuestion"), QStringLiteral("SectionId"),
        QStringLiteral("EventMode")};
    // Methods whose work fails in the state the writes leave (SubmitURL is set, to no
    // server): the preview-only ones refuse, and LoadProblem("") names no content to open.
    // What needs content does nothing after it (SubmitTest, PrintFull, PrintProblem).
    const std::set<QString> failing = {QStringLiteral("ShowVarList"), QStringLiteral("ForceAnswer"),
                                       QStringLiteral("LoadProblem")};
    // Puts that fail with the values written: a single problem has no second question, and
    // no item of any id.
    const std::set<QString> failingPuts = {QStringLiteral("CurQuestion"), QStringLiteral("ExerciseId")};
    int slot = 7; // after the three functions of IUnknown and the four of IDispatch
    int index = 0;
    for (const QuarvelMember& m : kQuarvelMembers) {
        SCOPED_TRACE(std::string(m.name));
        ++index;
        // Taken again on each pass; callSlot reads the function table from this object.
        IQuarvel* q = c.q.get();
        // These puts are refused on both paths: the slot gives E_FAIL and Invoke reports
        // DISP_E_EXCEPTION.
        if (m.kind == MemberKind::Property && failingPuts.count(qs(m.name))) {
            const QString a = sampleValue(m, index), b = sampleValue(m, index + 1001);
            EXPECT_EQ(withValue(m.type, a, [&](auto v) { return callSlot(q, slot + 1, v); }), E_FAIL);
            EXPECT_EQ(c.invoke(m.dispid, DISPATCH_PROPERTYPUT, {variantForRow(m.type, b)}), DISP_E_EXCEPTION);
        } else if (m.kind == MemberKind::Property) {
            // Write through the slot, read through Invoke; then the other way round.
            const QString a = sampleValue(m, index), b = sampleValue(m, index + 1001);
            ASSERT_EQ(withValue(m.type, a, [&](auto v) { return callSlot(q, slot + 1, v); }), S_OK);
            VARIANT r;
            VariantInit(&r);
            ASSERT_EQ(c.invoke(m.dispid, DISPATCH_PROPERTYGET, {}, &r), S_OK);
            // The variant type of a get matches the row's declared type.
            EXPECT_EQ(r.vt, m.type);
            if (!notRoundTrip.count(qs(m.name))) {
                EXPECT_EQ(variantAsRowText(r), a);
            }
            VariantClear(&r);
            ASSERT_EQ(c.invoke(m.dispid, DISPATCH_PROPERTYPUT, {variantForRow(m.type, b)}), S_OK);
            QString got;
            ASSERT_EQ(withOut(m.type, got, [&](auto* out) { return callSlot(q, slot, out); }), S_OK);
            if (!notRoundTrip.count(qs(m.name))) {
                EXPECT_EQ(got, b);
            }
        } else if (m.kind == MemberKind::ReadOnly) {
            QString bySlot;
            // A read-only value must read the same through its slot and through Invoke.
            ASSERT_EQ(withOut(m.type, bySlot, [&](auto* out) { return callSlot(q, slot, out); }), S_OK);
            VARIANT r;
            VariantInit(&r);
            ASSERT_EQ(c.invoke(m.dispid, DISPATCH_PROPERTYGET, {}, &r), S_OK);
            EXPECT_EQ(variantAsRowText(r), bySlot);
            VariantClear(&r);
        } else {
            // Empty texts and zeros: every method is safe to call with them.
            auto call = [&](auto... args) -> HRESULT {
                // VT_EMPTY marks a method with no result, so no out pointer follows its arguments.
                if (m.type == VT_EMPTY)
                    return callSlot(q, slot, args...);
                QString ignored;
                return withOut(m.type, ignored, [&](auto* out) { return callSlot(q, slot, args..., out); });
            };
            HRESULT h;
            // Only rows with zero, one or two arguments are handled; the nested withValue calls
            // build each argument from empty text.
            if (m.argCount() == 0)
                h = call();
            else if (m.argCount() == 1)
                h = withValue(m.args[0], QString(), [&](auto a) { return call(a); });
            else
                h = withValue(m.args[0], QString(), [&](auto a) {
                    return withValue(m.args[1], QString(), [&](auto b) { return call(a, b); });
                });
            const bool fails = failing.count(qs(m.name)) > 0;
            // Methods in failing give E_FAIL through the slot; all others give S_OK.
            EXPECT_EQ(h, fails ? E_FAIL : S_OK);
            std::vector<VARIANT> args;
            for (int i = 0; i < m.argCount(); ++i)
                args.push_back(variantForRow(m.args[i], QString()));
            VARIANT r;
            VariantInit(&r);
            // A hand-in that was not posted leaves the test open: the second one fails as well.
            EXPECT_EQ(c.invoke(m.dispid, DISPATCH_METHOD, args, &r), fails ? DISP_E_EXCEPTION : S_OK);
            // After each call the result variant carries the row's type, failing calls included.
            EXPECT_EQ(r.vt, m.type);
            VariantClear(&r);
        }
        // Names find their ids in any case.
        EXPECT_EQ(c.idOf(qs(m.name).toLower().toLatin1().constData()), m.dispid);
        // Moves past the one or two functions this member took.
        slot += m.functionCount();
    }
    // 147: the seven inherited functions plus the 140 of the table.
    EXPECT_EQ(slot, 7 + 140);
    // The walk left SubmitURL set: the two preview-only members refuse, each once per path.
    for (const QString& m : c.boxes.messageTexts())
        EXPECT_TRUE(m.startsWith(QStringLiteral("Answers can only be"))) << m.toStdString();
}

// Each row is a malformed Invoke and the error it must give. argErr starts at 77 so that a
// mismatch row shows the control wrote the index.
TEST(QuarvelDispatch, BadCallsGiveTheDispatchErrors)
{
    Control c;
    struct Row {
        const char* what;
        DISPID id;
        std::uint16_t flags;
        std::vector<VARIANT> args;
        HRESULT expected;
        std::uint32_t argErr;
    };
    std::vector<Row> rows;
    rows.push_back({"unknown id", 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0});
    rows.push_back({"too few", 14, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, 0});
    rows.push_back({"too many", 14, DISPATCH_METHOD, {variantOf(QStringLiteral("a")), variantOf(1)}, DISP_E_BADPARAMCOUNT, 0});
    // The integer is the second argument. After the reversal in invoke it sits at rgvarg index 0,
    // which is what argErr must name.
    rows.push_back({"text for an integer", 16, DISPATCH_METHOD, {variantOf(QStringLiteral("video")), variantOf(QStringLiteral("abc"))},
                    DISP_E_TYPEMISMATCH, 0});
    // Ninety-nine billion does not fit a 32-bit integer.
    rows.push_back({"integer overflow", 39, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("99999999999"))}, DISP_E_OVERFLOW, 0});
    rows.push_back({"not a boolean", 44, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("maybe"))}, DISP_E_TYPEMISMATCH, 0});
    rows.push_back({"put on a read-only", 11, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("x"))}, DISP_E_MEMBERNOTFOUND, 0});
    rows.push_back({"put on a method", 14, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("x"))}, DISP_E_MEMBERNOTFOUND, 0});
    rows.push_back({"a method read as a property", 63, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, 0});
    rows.push_back({"a property called as a method", 18, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0});
    rows.push_back({"a property read with an argument", 18, DISPATCH_PROPERTYGET, {variantOf(1)}, DISP_E_BADPARAMCOUNT, 0});
    for (Row& row : rows) {
        std::uint32_t argErr = 77;
        EXPECT_EQ(c.invoke(row.id, row.flags, row.args, nullptr, nullptr, &argErr), row.expected) << row.what;
        // argErr is checked only for type mismatches, the case where the control names the bad
        // argument.
        if (row.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argErr, row.argErr) << row.what;
        }
    }

    // A put without the named argument of a put.
    VARIANT v = variantOf(QStringLiteral("x"));
    DISPPARAMS plain{&v, nullptr, 1, 0};
    // Without the named DISPID_PROPERTYPUT argument, a put is refused.
    EXPECT_EQ(c.q->Invoke(18, IID_NULL, 0, DISPATCH_PROPERTYPUT, &plain, nullptr, nullptr, nullptr), DISP_E_PARAMNOTFOUND);
    // Named arguments of a call.
    DISPID named = 0;
    DISPPARAMS withNames{&v, &named, 1, 1};
    EXPECT_EQ(c.q->Invoke(14, IID_NULL, 0, DISPATCH_METHOD, &withNames, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
    // Any riid other than IID_NULL is refused.
    EXPECT_EQ(c.q->Invoke(14, IID_IDispatch, 0, DISPATCH_METHOD, &plain, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
    VariantClear(&v);

    // Names: unknown ones, and the names of arguments.
    std::vector<BSTR> names = {toBstr(QStringLiteral("getmedia")), toBstr(QStringLiteral("index")),
                               toBstr(QStringLiteral("nosuch"))};
    DISPID ids[3] = {0, 0, 0};
    // The call fails as a whole but still fills each entry it can: the member's id, 1 for the
    // parameter name index, and DISPID_UNKNOWN for the unknown name.
    EXPECT_EQ(c.q->GetIDsOfNames(IID_NULL, names.data(), 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 16);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    BSTR bogus = toBstr(QStringLiteral("Bogus"));
    EXPECT_EQ(c.q->GetIDsOfNames(IID_NULL, &bogus, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    SysFreeString(bogus);
    for (BSTR n : names)
        SysFreeString(n);
    // A null name array is refused before anything is read.
    EXPECT_EQ(c.q->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_POINTER);
}

// Id 69 is given a path whose folders don't exist. The save dialog is accepted as proposed, the
// file can't be created, and the message comes back in EXCEPINFO.
TEST(QuarvelDispatch, ExceptionsComeBackWithTheirMessage)
{
    Control c;
    QTemporaryDir dir;
    const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    // The save dialog is confirmed with the proposed name, which cannot be created.
    auto confirm = [](QDialog& d) {
        return QDialog::Accepted;
    };
    c.boxes.answerDialog(confirm);
    QString message;
    EXPECT_EQ(c.invoke(69, DISPATCH_METHOD, {variantOf(unwritable), variantOf(QStringLiteral("x"))}, nullptr, &message),
              DISP_E_EXCEPTION);
    EXPECT_TRUE(message.contains(QStringLiteral("Cannot create file"))) << message.toStdString();

    // Through the function table: an error result and the message as error information.
    c.boxes.answerDialog(confirm);
    BSTR name = toBstr(unwritable), text = toBstr(QStringLiteral("x")), result = nullptr;
    // Called directly through the interface, the failure is E_FAIL, with the text kept in
    // lastErrorMessage and the result left null.
    EXPECT_EQ(c.q->SaveTextFile(name, text, &result), E_FAIL);
    EXPECT_TRUE(QuarvelXControl::lastErrorMessage().contains(QStringLiteral("Cannot create file")));
    EXPECT_EQ(result, nullptr);
    // A good name is written as Windows-1252 text and returned.
    const QString good = dir.filePath(QStringLiteral("out.txt"));
    SysFreeString(name);
    SysFreeString(text);
    name = toBstr(good);
    text = toBstr(QStringLiteral("caf\u00e9\r\n"));
    c.boxes.answerDialog(confirm);
    EXPECT_EQ(c.q->SaveTextFile(name, text, &result), S_OK);
    // A successful call clears the last error text.
    EXPECT_TRUE(QuarvelXControl::lastErrorMessage().isEmpty());
    EXPECT_EQ(fromBstr(result), good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // é is written as the single byte 0xE9, and the CRLF is kept as given.
    EXPECT_EQ(f.readAll(), QByteArray("caf\xe9\r\n"));
    // Cancelled: an empty result.
    SysFreeString(result);
    c.boxes.answerDialog(QDialog::Rejected);
    // Cancelling is not an error: S_OK with an empty result.
    EXPECT_EQ(c.q->SaveTextFile(name, text, &result), S_OK);
    EXPECT_EQ(fromBstr(result), QString());
    SysFreeString(result);
    SysFreeString(name);
    SysFreeString(text);
    // Null out-parameters.
    EXPECT_EQ(c.q->get_Source(nullptr), E_POINTER);
}

// Before a SubmitURL is set, id 24 works and leaves a variable list. Once one is set, ids 24 and
// 25 each show one error box and fail with the same words in EXCEPINFO.
TEST(QuarvelDispatch, PreviewOnlyMembersRefuseWithTheirMessages)
{
    Control c;
    EXPECT_EQ(c.invoke(24, DISPATCH_METHOD, {}), S_OK);
    EXPECT_TRUE(c.boxes.messages().empty());
    EXPECT_NE(c.panel().VariableList(), nullptr);
    c.form().PutSubmitURL(QStringLiteral("http://127.0.0.1:1/post"));
    // The student sees the box; the caller's call fails with the same words.
    QString why;
    EXPECT_EQ(c.invoke(24, DISPATCH_METHOD, {}, nullptr, &why), DISP_E_EXCEPTION);
    EXPECT_EQ(why, QStringLiteral("Answers can only be displayed during preview."));
    EXPECT_EQ(c.invoke(25, DISPATCH_METHOD, {}, nullptr, &why), DISP_E_EXCEPTION);
    EXPECT_EQ(why, QStringLiteral("Answers can only be forced during preview."));
    ASSERT_EQ(c.boxes.messages().size(), 2u);
    EXPECT_EQ(c.boxes.messages()[0].text, QStringLiteral("Answers can only be displayed during preview."));
    EXPECT_EQ(c.boxes.messages()[1].text, QStringLiteral("Answers can only be forced during preview."));
    EXPECT_EQ(c.boxes.messages()[0].type, ui::MessageType::Error);
}

TEST(QuarvelDispatch, StartOverRestartsTheProblemAtItsFirstStep)
{
    Control c;
    // The example problem kept with the sources, opened through the Source setting.
    ASSERT_EQ(c.load({{QStringLiteral("Source"), QStringLiteral(RIR_SOURCE_DIR "/examples/sample-problem.xml")}}), S_OK);
    TTDXProblem* p = c.panel().Problem();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->CurrentStep());
    const QString first = p->CurrentStep()->Name();
    QString len, wid;
    p->FindObject(QStringLiteral("len"))->GetPropertyText(QString(), len);
    p->FindObject(QStringLiteral("wid"))->GetPropertyText(QString(), wid);
    auto* perim = qobject_cast<TTDXInputField*>(p->FindObject(QStringLiteral("perim")));
    ASSERT_TRUE(perim && perim->Editor());
    // The perimeter is 2 × (len + wid): for len 3 and wid 4 the editor gets 14.
    perim->Editor()->SetText(QString::number(2 * (len.toInt() + wid.toInt())));
    c.panel().CheckAnswer();
    ASSERT_NE(p->CurrentStep()->Name(), first) << "the right answer moved on";

    // The update count taken here shows that StartOver refreshed the panel.
    const int updates = c.panel().UpdateCount();
    // Id 63 restarts the problem: first step again, waiting for input, no tries, an empty answer
    // box, and the field no longer finished.
    EXPECT_EQ(c.invoke(63, DISPATCH_METHOD, {}), S_OK);
    ASSERT_TRUE(p->CurrentStep());
    EXPECT_EQ(p->CurrentStep()->Name(), first);
    EXPECT_EQ(p->State(), psWaitingInput);
    EXPECT_EQ(p->Tries, 0);
    ASSERT_TRUE(perim->Editor());
    EXPECT_TRUE(perim->Editor()->Text().isEmpty());
    EXPECT_FALSE(perim->Finished);
    EXPECT_GT(c.panel().UpdateCount(), updates);
    // The same values: it is the same exercise again, not a new version.
    QString lenAgain;
    p->FindObject(QStringLiteral("len"))->GetPropertyText(QString(), lenAgain);
    EXPECT_EQ(lenAgain, len);
}

// Putting id 7 sets SubmitURLSet on the panel at once, and an empty value clears it again.
TEST(QuarvelDispatch, SubmitUrlTellsThePanelAtOnce)
{
    Control c;
    EXPECT_FALSE(c.panel().SubmitURLSet);
    const int updates = c.panel().UpdateCount();
    EXPECT_EQ(c.invoke(7, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("http://127.0.0.1:1/post"))}), S_OK);
    EXPECT_TRUE(c.panel().SubmitURLSet);
    EXPECT_EQ(c.form().GetSubmitURL(), QStringLiteral("http://127.0.0.1:1/post"));
    EXPECT_EQ(c.invoke(7, DISPATCH_PROPERTYPUT, {variantOf(QString())}), S_OK);
    EXPECT_FALSE(c.panel().SubmitURLSet);
    EXPECT_GE(c.panel().UpdateCount(), updates);
}

TEST(QuarvelDispatch, MoreButtonsAndEnableDiagTakeEffectWhenSet)
{
    // Uses the full student panel, since the menu items and the tool palette belong to
    // TTDXProblemPanel.
    Control c(nullptr, [] { return new TTDXProblemPanel(); });
    auto& panel = static_cast<TTDXProblemPanel&>(*c.form().Panel());
    ASSERT_FALSE(panel.mniPopupPrefs->isVisible());
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    // Turning EnableDiag on shows both diagnostic menu items, and the property reads back as the
    // text True.
    EXPECT_EQ(c.invoke(c.idOf("EnableDiag"), DISPATCH_PROPERTYPUT, {on}), S_OK);
    EXPECT_TRUE(panel.mniPopupPrefs->isVisible());
    EXPECT_TRUE(panel.mniShowVariables->isVisible());
    EXPECT_EQ(c.getText("EnableDiag"), QStringLiteral("True"));

    // The list is split at commas with the spaces trimmed, while the property reads back the text
    // as it was put.
    EXPECT_EQ(c.invoke(c.idOf("MoreButtons"), DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("sqrt, pi"))}), S_OK);
    EXPECT_EQ(panel.ToolPalette()->MoreButtons(), (QStringList{QStringLiteral("sqrt"), QStringLiteral("pi")}));
    EXPECT_EQ(c.getText("MoreButtons"), QStringLiteral("sqrt, pi"));
}

TEST(QuarvelDispatch, PrintProblemLabelsTheQuestionAndPreviewsOrPrints)
{
    QTemporaryDir dir;
    Control c;
    ASSERT_EQ(c.load({{QStringLiteral("Source"), writeFile(dir, QStringLiteral("p.xml"), problemXml())}}), S_OK);
    TTDXPrinter* printer = c.panel().Printer();
    int previews = 0, dialogs = 0;
    printer->OnShowPreview = [&](TTDXPrinter&) { ++previews; };
    printer->OnPrintDialog = [&](QPrinter&) {
        ++dialogs;
        return false;
    };
    // The argument is a comma list whose quoted entry may hold a space. PREVIEW in capitals still
    // chooses the preview, and ItemText sets the question label to Q 7.
    EXPECT_EQ(c.invoke(57, DISPATCH_METHOD, {variantOf(QStringLiteral("answersheet,PREVIEW,\"ItemText=Q 7\""))}), S_OK);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(printer->QuestionLabel, QStringLiteral("Q 7"));
    // In test mode the label comes from the item position instead: CurrentIndex 2 gives 3., and
    // ItemText is ignored.
    c.panel().TestMode = true;
    c.panel().CurrentIndex = 2;
    // The print dialog cancelled: nothing printed, and the call says so.
    EXPECT_EQ(c.invoke(57, DISPATCH_METHOD, {variantOf(QStringLiteral("ItemText=ignored"))}), DISP_E_EXCEPTION);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(printer->QuestionLabel, QStringLiteral("3."));
    // The print header is the printer's.
    EXPECT_EQ(c.invoke(53, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("<rvxml/>"))}), S_OK);
    EXPECT_EQ(printer->PrintHeader(), QStringLiteral("<rvxml/>"));
}

TEST(QuarvelDispatch, PrintFullFetchesQuestionHeadersThroughTheForm)
{
    QTemporaryDir dir;
    Control c;
    ASSERT_EQ(c.load({{QStringLiteral("Source"), writeFile(dir, QStringLiteral("p.xml"), problemXml())}}), S_OK);
    // Before any PrintFull the panel has no header callback; the failing call below still installs
    // it.
    EXPECT_FALSE(c.panel().OnPrintHeaderCallback);
    // A single problem is no assignment: nothing printed, and the call says so.
    EXPECT_EQ(c.invoke(54, DISPATCH_METHOD, {variantOf(QStringLiteral("preview,questionheader"))}), DISP_E_EXCEPTION);
    EXPECT_EQ(c.boxes.messageTexts(), QStringList{QStringLiteral("This assignment does not have any items to print.")});
    // The headers come from the form: none without a header URL.
    ASSERT_TRUE(c.panel().OnPrintHeaderCallback);
    QString header = QStringLiteral("stale");
    // Without a header URL, the callback empties the text it is handed.
    c.panel().OnPrintHeaderCallback(0, header);
    EXPECT_EQ(header, QString());
}

// The German locale writes decimals with a comma, yet the control must read and write numbers in
// US form. The Qt default and the C locale are both switched, and are restored only after the
// block has destroyed the control.
TEST(QuarvelDispatch, NumbersKeepTheUsFormsUnderADecimalCommaLocale)
{
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string, because the pointer setlocale returns may change on the next call.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    {
        Control c;
        RecordingSink sink;
        c.advise(sink);
        VARIANT r8;
        VariantInit(&r8);
        r8.vt = VT_R8;
        r8.dblVal = 2.5;
        EXPECT_EQ(c.invoke(27, DISPATCH_PROPERTYPUT, {r8}), S_OK);
        // 2.5 passed as a double reads back as the integer 2.
        EXPECT_EQ(c.getText("WarningLimit"), QStringLiteral("2"));
        EXPECT_EQ(c.invoke(27, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("1,500"))}), S_OK);
        // 1,500 is read with the comma as a US thousands separator, giving 1500 rather than 1.5.
        EXPECT_EQ(c.getText("WarningLimit"), QStringLiteral("1500"));
        c.form().ResultsPosted(QStringLiteral("12"), 0.5);
        c.form().ResultsPosted(QStringLiteral("3"), -1);
        // ResultsPosted fires one event per call, with its score written using a decimal point:
        // 0.5, and -1 stays -1.
        ASSERT_EQ(sink.count(quarvel_event::OnResultsPosted), 2);
        EXPECT_EQ(sink.seen[sink.seen.size() - 2].args, (QStringList{QStringLiteral("12"), QStringLiteral("0.5")}));
        EXPECT_EQ(sink.seen.back().args, (QStringList{QStringLiteral("3"), QStringLiteral("-1")}));
        c.unadvise(1);
    }
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(oldLocale);
}

namespace {

// One function of a type as its type information gives it.
struct SeenFunction {
    DISPID id;
    INVOKEKIND kind;
    std::vector<VARTYPE> params;
    VARTYPE result;
    bool hidden;
    // oVft: the function's byte offset in the function table.
    int offset;
    QStringList names; // the member's, then its parameters'
};

// Reads each function description of the type, with at most four names per function: the member's
// and up to three of its parameters'.
std::vector<SeenFunction> functionsOf(ITypeInfo& type)
{
    std::vector<SeenFunction> out;
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(type.GetTypeAttr(&attr), S_OK);
    // The attr check lets a failed GetTypeAttr end the loop instead of reading through null.
    for (std::uint32_t i = 0; attr && i < attr->cFuncs; ++i) {
        FUNCDESC* d = nullptr;
        EXPECT_EQ(type.GetFuncDesc(i, &d), S_OK);
        SeenFunction f{d->memid, d->invkind, {}, d->elemdescFunc.vt, (d->wFuncFlags & FUNCFLAG_FHIDDEN) != 0,
                       d->oVft, {}};
        for (int k = 0; k < d->cParams; ++k)
            f.params.push_back(d->lprgelemdescParam[k].vt);
        type.ReleaseFuncDesc(d);
        BSTR names[4] = {};
        std::uint32_t count = 0;
        EXPECT_EQ(type.GetNames(f.id, names, 4, &count), S_OK);
        for (std::uint32_t k = 0; k < count; ++k) {
            f.names << fromBstr(names[k]);
            SysFreeString(names[k]);
        }
        out.push_back(std::move(f));
    }
    FUNCDESC* past = nullptr;
    // One index past the end must be refused.
    EXPECT_EQ(type.GetFuncDesc(attr ? attr->cFuncs : 0, &past), TYPE_E_ELEMENTNOTFOUND);
    type.ReleaseTypeAttr(attr);
    return out;
}

// The type's own name and help text.
QStringList documentationOf(ITypeInfo& type)
{
    BSTR name = nullptr, help = nullptr;
    EXPECT_EQ(type.GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    const QStringList out{fromBstr(name), fromBstr(help)};
    SysFreeString(name);
    SysFreeString(help);
    return out;
}

// Returns a copy, so the description can be released before the caller reads it.
TYPEATTR attributesOf(ITypeInfo& type)
{
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(type.GetTypeAttr(&attr), S_OK);
    const TYPEATTR copy = *attr;
    type.ReleaseTypeAttr(attr);
    return copy;
}

} // namespace

// A host that asks the control for type information finds, from its class, the dual interface
// with every member of the table and the events with every event, each with its id, kind,
// arguments and types.
TEST(QuarvelTypes, TheTypeInformationNamesEveryMemberAndEvent)
{
    Control c;
    std::uint32_t count = 0;
    EXPECT_EQ(c.q->GetTypeInfoCount(&count), S_OK);
    // The control gives exactly one type information, at index 0; index 1 is refused.
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> direct;
    ASSERT_EQ(c.q->GetTypeInfo(0, 0, direct.putVoid()), S_OK);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(c.q->GetTypeInfo(1, 0, none.putVoid()), DISP_E_BADINDEX);

    ComPtr<IProvideClassInfo> provider = c.as<IProvideClassInfo>(IID_IProvideClassInfo);
    ASSERT_TRUE(provider);
    ComPtr<ITypeInfo> cls;
    ASSERT_EQ(provider->GetClassInfo(cls.put()), S_OK);
    const TYPEATTR clsAttr = attributesOf(*cls.get());
    EXPECT_EQ(clsAttr.typekind, TKIND_COCLASS);
    EXPECT_EQ(clsAttr.guid, CLSID_QuarvelX);
    // The class lists two implemented types: the one marked as source is the events, the other the
    // interface. Both must be marked default.
    ASSERT_EQ(clsAttr.cImplTypes, 2);
    ComPtr<ITypeInfo> iface, events;
    for (std::uint32_t i = 0; i < 2; ++i) {
        std::int32_t flags = 0;
        HREFTYPE ref = 0;
        EXPECT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
        ComPtr<ITypeInfo>& into = (flags & IMPLTYPEFLAG_FSOURCE) ? events : iface;
        EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
        ASSERT_EQ(cls->GetRefTypeInfo(ref, into.put()), S_OK);
    }
    ASSERT_TRUE(iface && events);

    // IQuarvel: every function of its table in order, from the class and from the control.
    const TYPEATTR attr = attributesOf(*iface.get());
    EXPECT_EQ(attr.guid, IID_IQuarvel);
    EXPECT_EQ(attr.typekind, TKIND_DISPATCH);
    // Dual: the same members are reachable by dispatch and through the function table.
    EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FDUAL);
    EXPECT_EQ(documentationOf(*iface.get()), (QStringList{QStringLiteral("IQuarvel"), QString::fromLatin1(kQuarvelHelpText)}));
    const std::vector<SeenFunction> functions = functionsOf(*iface.get());
    ASSERT_EQ(functions.size(), 140u);
    // The type information from GetTypeInfo lists as many functions as the one reached through the
    // class.
    EXPECT_EQ(functionsOf(*direct.get()).size(), functions.size());
    size_t at = 0;
    for (const QuarvelMember& m : kQuarvelMembers) {
        const QString name = QString::fromLatin1(m.name.data(), qsizetype(m.name.size()));
        SCOPED_TRACE(name.toStdString());
        std::vector<INVOKEKIND> kinds;
        if (m.kind == MemberKind::Method)
            kinds = {INVOKE_FUNC};
        else if (m.kind == MemberKind::ReadOnly)
            kinds = {INVOKE_PROPERTYGET};
        else
            kinds = {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT};
        // A property yields a get and then a put in consecutive entries, the same order callSlot
        // relies on.
        for (INVOKEKIND kind : kinds) {
            ASSERT_LT(at, functions.size());
            const SeenFunction& f = functions[at];
            EXPECT_EQ(f.id, m.dispid);
            EXPECT_EQ(f.kind, kind);
            EXPECT_EQ(f.names.value(0), name);
            EXPECT_EQ(f.hidden, m.hidden);
            // The first function sits in the eighth slot of the table.
            EXPECT_EQ(f.offset, int((7 + at) * sizeof(void*)));
            // A put takes only the property's value and returns nothing. A method takes its row's
            // arguments, each named as in argNames, and a get takes none.
            std::vector<VARTYPE> params;
            if (kind == INVOKE_PROPERTYPUT)
                params = {m.type};
            for (int k = 0; kind == INVOKE_FUNC && k < m.argCount(); ++k) {
                params.push_back(m.args[k]);
                EXPECT_EQ(f.names.value(k + 1), QString::fromLatin1(m.argNames[k].data(), qsizetype(m.argNames[k].size())));
            }
            EXPECT_EQ(f.params, params);
            EXPECT_EQ(f.result, kind == INVOKE_PROPERTYPUT ? VARTYPE(VT_EMPTY) : m.type);
            ++at;
        }
        // The type information knows the member's id by its name in any case.
        BSTR lower = toBstr(name.toLower());
        DISPID id = 0;
        // Name lookup on the type information ignores case, as the control's own lookup does.
        EXPECT_EQ(iface->GetIDsOfNames(&lower, 1, &id), S_OK);
        EXPECT_EQ(id, m.dispid);
        SysFreeString(lower);
    }

    // IQuarvelEvents: every event with its arguments.
    EXPECT_EQ(attributesOf(*events.get()).guid, DIID_IQuarvelEvents);
    EXPECT_EQ(documentationOf(*events.get()),
              (QStringList{QStringLiteral("IQuarvelEvents"), QString::fromLatin1(kQuarvelEventsHelpText)}));
    const std::vector<SeenFunction> fired = functionsOf(*events.get());
    ASSERT_EQ(fired.size(), std::size(kQuarvelEvents));
    for (size_t i = 0; i < fired.size(); ++i) {
        const QuarvelEvent& e = kQuarvelEvents[i];
        EXPECT_EQ(fired[i].id, e.dispid);
        EXPECT_EQ(fired[i].kind, INVOKE_FUNC);
        EXPECT_EQ(fired[i].names.value(0), QString::fromLatin1(e.name.data(), qsizetype(e.name.size())));
        // An event's argument text is a comma list, so its count is the commas plus one, or zero
        // when empty: a, b gives 2.
        EXPECT_EQ(fired[i].params.size(), size_t(e.arguments.empty() ? 0 : std::count(e.arguments.begin(), e.arguments.end(), ',') + 1))
            << e.name;
    }
    const auto eventNamed = [&](DISPID id) {
        return *std::find_if(fired.begin(), fired.end(), [id](const SeenFunction& f) { return f.id == id; });
    };
    // OnKeyPress passes its key by reference as a 16-bit integer, which lets the handler change
    // it. OnProcessEvent's last two arguments are by-reference variants the page can answer into.
    EXPECT_EQ(eventNamed(quarvel_event::OnKeyPress).params, std::vector<VARTYPE>{VARTYPE(VT_I2 | VT_BYREF)});
    EXPECT_EQ(eventNamed(quarvel_event::OnKeyPress).names, (QStringList{QStringLiteral("OnKeyPress"), QStringLiteral("Key")}));
    EXPECT_EQ(eventNamed(quarvel_event::OnProcessEvent).params,
              (std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VARTYPE(VT_VARIANT | VT_BYREF), VARTYPE(VT_VARIANT | VT_BYREF)}));
}

// The connection points and the connections can be enumerated: the one point for the events,
// and the sink while one is advised.
TEST(QuarvelTypes, ConnectionPointsAndConnectionsAreEnumerated)
{
    Control c;
    auto container = c.as<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* got[2] = {};
    ULONG fetched = 0;
    // Asking for two when only one point exists gives S_FALSE with one fetched.
    EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    IID iid{};
    EXPECT_EQ(got[0]->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_IQuarvelEvents);
    ComPtr<IConnectionPoint> point;
    *point.put() = got[0];
    // The enumerator is now at its end.
    EXPECT_EQ(points->Next(1, got, nullptr), S_FALSE);
    ComPtr<IEnumConnectionPoints> again;
    // After Reset a clone also starts at the beginning, so one Skip succeeds and the next runs
    // past the end.
    EXPECT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Clone(again.put()), S_OK);
    EXPECT_EQ(again->Skip(1), S_OK);
    EXPECT_EQ(again->Skip(1), S_FALSE);

    // Lists the cookies of the current connections, releasing the reference each entry carries.
    const auto connections = [&] {
        ComPtr<IEnumConnections> e;
        EXPECT_EQ(point->EnumConnections(e.put()), S_OK);
        std::vector<std::uint32_t> cookies;
        CONNECTDATA d{};
        while (e->Next(1, &d, nullptr) == S_OK) {
            EXPECT_NE(d.pUnk, nullptr);
            cookies.push_back(d.dwCookie);
            d.pUnk->Release();
        }
        return cookies;
    };
    EXPECT_TRUE(connections().empty());
    RecordingSink sink;
    const std::uint32_t cookie = c.advise(sink);
    // While advised, the only connection is the sink's cookie; after Unadvise none remain.
    EXPECT_EQ(connections(), std::vector<std::uint32_t>{cookie});
    c.unadvise(cookie);
    EXPECT_TRUE(connections().empty());
}

// Every interface asked about, IID_NULL included, reports 3 as both supported and enabled, and
// setting options is accepted.
TEST(QuarvelSafety, AnswersSafeForEveryInterface)
{
    Control c;
    auto safety = c.as<IObjectSafety>(IID_IObjectSafety);
    ASSERT_TRUE(safety);
    for (const IID* iid : {&IID_IDispatch, &IID_IPersistPropertyBag, &IID_IQuarvel, &IID_NULL}) {
        std::uint32_t supported = 0, enabled = 0;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, 3u);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, 3, 0), S_OK);
    }
    CLSID clsid{};
    EXPECT_EQ(c.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QuarvelX);
    // Save is accepted even with a null bag.
    EXPECT_EQ(c.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Save(nullptr, 1, 1), S_OK);
    // The control itself does not answer the class factory interface.
    EXPECT_FALSE(c.as<IUnknown>(IID_IClassFactory));
}

// ---- property bags ----

TEST(QuarvelPropertyBag, ReadsEveryPropertyWithPutOnceInInterfaceOrder)
{
    // An empty bag records each name Load asks for. The list must hold every writable property
    // once, in the interface's order.
    Control c;
    PropertyBag* bag = PropertyBag::create({});
    EXPECT_EQ(c.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(bag, nullptr), S_OK);
    const QStringList expected = QStringLiteral(
        "Visible Enabled Source SubmitURL ShowSubmitResult ServerParams EnableNextExercise EnableNextObjective "
        "GetResultsURL WarningLimit TimeSpent AllowReview PreviewTestItem MoreButtons EnableDiag BannerTitle "
        "GetNavigationListURL GetExerciseURL ExerciseId ShowVideo ShowTextBook ShowAnimation ShowAskInstructor "
        "ShowPrint ShowGrapher ShowTime TimeLimit StandAloneGrapher Cookies EmailGraphURL PrintHeader "
        "ShowSpreadSheet ReviewMode HoldStep GetPrintQuestionHeaderURL UsePlainText AlwaysShowSpreadSheet "
        "ShowPrintTest ShowPrintHomework Pondrel ObjectiveId CurQuestion GradeEssay GradeEssayURL SectionId "
        "HideExtraPanels AggressiveRecording RandomInitialValues HideGuidedSolution HideSampleProblem "
        "HideAskMyInstructor ShowHarbisk EventMode useSI").split(u' ');
    EXPECT_EQ(bag->readNames(), expected);
    bag->Release();
}

TEST(QuarvelPropertyBag, SkipsWhatDoesNotConvertAndLetsLaterSettersWin)
{
    Control c;
    // ShowPrint keeps its default true because maybe is not a boolean, and WarningLimit stays 0
    // because ten is not a number. The unknown name is passed over, and Load still succeeds.
    EXPECT_EQ(c.load({{QStringLiteral("ShowPrint"), QStringLiteral("maybe")},
                      {QStringLiteral("WarningLimit"), QStringLiteral("ten")},
                      {QStringLiteral("BannerTitle"), QStringLiteral("Week 3")},
                      {QStringLiteral("ShowVideo"), QStringLiteral("False")},
                      {QStringLiteral("ExerciseId"), QStringLiteral("7")},
                      {QStringLiteral("CurQuestion"), QStringLiteral("3")},
                      {QStringLiteral("EventMode"), QStringLiteral("1")},
                      {QStringLiteral("NoSuchProperty"), QStringLiteral("x")}}),
              S_OK);
    EXPECT_TRUE(c.panel().ShowPrint);
    EXPECT_EQ(c.panel().WarningLimit, 0);
    EXPECT_EQ(c.panel().BannerTitle, QStringLiteral("Week 3"));
    EXPECT_FALSE(c.panel().ShowVideo);
    EXPECT_EQ(c.form().PendingStartItem, 2); // CurQuestion comes after ExerciseId
    EXPECT_TRUE(c.form().EventMode);
}

TEST(QuarvelProblemState, AProblemNotShownWholeIsNeverComplete)
{
    QTemporaryDir dir;
    struct Row {
        const char* name;
        Unshown unshown;
        const char* savedState; // what its saved work says
    };
    // ProblemState keeps its five values: the run reached its end. The saved work has a problem
    // not shown whole paused where it stands, as its result says it is not complete.
    const Row rows[] = {
        {"every step shown", Unshown::None, "state=\"complete\""},
        {"a window with no frame", Unshown::NoFrame, "state=\"paused\""},
        {"a text that does not read", Unshown::BadText, "state=\"paused\""},
    };
    for (const Row& r : rows) {
        // Steps of text only: the run goes to its end at once.
        const QString file = writeFile(dir, QStringLiteral("p.xml"), stepsXml(r.unshown, false));
        // The panel's own check of completion (not a recording stand-in).
        Control c(nullptr, [] { return new TTDXProblemPanelBase(); });
        ASSERT_EQ(c.load({{QStringLiteral("Source"), file}}), S_OK) << r.name;
        EXPECT_EQ(c.getText("ProblemState"), QStringLiteral("complete")) << r.name;
        const QString saved = c.getText("ReviewData");
        EXPECT_TRUE(saved.contains(QString::fromLatin1(r.savedState))) << r.name << "\n" << saved.toStdString();
        // The step marker $$$ appears in the saved work only when every step was shown.
        EXPECT_EQ(saved.contains(QStringLiteral("step=\"$$$\"")), r.unshown == Unshown::None) << r.name;
        EXPECT_EQ(c.getText("NotCompleted"), r.unshown == Unshown::None ? QStringLiteral("False") : QStringLiteral("True"))
            << r.name;
        // The student stays on it (the box's Yes): not complete.
        if (r.unshown != Unshown::None)
            c.boxes.answer(ui::ResultYes);
        VARIANT result;
        VariantInit(&result);
        // For a problem not shown whole, the method asks the student; the Yes answer keeps it from
        // completing, so it returns False. Otherwise it returns True without a box.
        ASSERT_EQ(c.invoke(c.idOf("CheckProblemComplete"), DISPATCH_METHOD, {}, &result), S_OK) << r.name;
        EXPECT_EQ(variantText(result), r.unshown == Unshown::None ? QStringLiteral("True") : QStringLiteral("False")) << r.name;
        VariantClear(&result);
    }
}

TEST(QuarvelPropertyBag, SourceOpensAtOnceUnlessEventModeOrTheGrapher)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("p.xml"), problemXml(QStringLiteral("Bagged")));
    {
        Control c;
        RecordingSink sink;
        c.advise(sink);
        ASSERT_EQ(c.load({{QStringLiteral("Source"), file}}), S_OK);
        // Without EventMode, loading a Source opens the content at once, and a connected sink
        // hears of one load.
        EXPECT_TRUE(c.form().ContentOpened);
        EXPECT_EQ(sink.count(quarvel_event::OnProblemLoaded), 1);
        EXPECT_EQ(c.getText("ProblemType"), QStringLiteral("exercise"));
        EXPECT_EQ(c.getText("ProblemState"), QStringLiteral("complete")); // one step of text, no inputs
        // Cookie 1 is the first and only connection of this control.
        c.unadvise(1);
    }
    {
        Control c;
        // With EventMode set, the Source is only remembered.
        ASSERT_EQ(c.load({{QStringLiteral("Source"), file}, {QStringLiteral("EventMode"), QStringLiteral("true")}}), S_OK);
        EXPECT_FALSE(c.form().ContentOpened);
        // Source set from script changes nothing until the host starts the player.
        EXPECT_EQ(c.invoke(18, DISPATCH_PROPERTYPUT, {variantOf(file)}), S_OK);
        EXPECT_FALSE(c.form().ContentOpened);
        // Id 81 starts the player, which then opens the remembered Source.
        EXPECT_EQ(c.invoke(81, DISPATCH_METHOD, {}), S_OK);
        EXPECT_TRUE(c.form().ContentOpened);
        EXPECT_EQ(c.getText("ProblemType"), QStringLiteral("exercise")) << c.boxes.messageTexts().join(u'|').toStdString();
    }
    {
        // A Source that cannot be read: the Load fails, the error page, and no problem to ask
        // about.
        Control c;
        ASSERT_EQ(c.load({{QStringLiteral("Source"), dir.filePath(QStringLiteral("missing.xml"))}}), E_FAIL);
        EXPECT_TRUE(QuarvelXControl::lastErrorMessage().startsWith(QStringLiteral("Nothing could be read from ")))
            << QuarvelXControl::lastErrorMessage().toStdString();
        // The content counts as opened even though reading failed. Each getter that needs a
        // problem returns empty text, and HoldStep reads False.
        EXPECT_TRUE(c.form().ContentOpened);
        EXPECT_EQ(c.getText("ProblemType"), QString());
        EXPECT_EQ(c.getText("ProblemState"), QString());
        EXPECT_EQ(c.getText("ReviewData"), QString());
        EXPECT_EQ(c.getText("HoldStep"), QStringLiteral("False"));
    }
    {
        Control c;
        ASSERT_EQ(c.load({{QStringLiteral("Source"), file}, {QStringLiteral("StandAloneGrapher"), QStringLiteral("true")}}), S_OK);
        // With StandAloneGrapher set the content stays closed, even when id 81 is called in event
        // mode.
        EXPECT_FALSE(c.form().ContentOpened);
        c.form().EventMode = true;
        EXPECT_EQ(c.invoke(81, DISPATCH_METHOD, {}), S_OK);
        EXPECT_FALSE(c.form().ContentOpened);
    }
}

// Ten thousand unknown names and two values of 1 MiB each: Load succeeds and the two values are
// kept whole.
TEST(QuarvelPropertyBag, HugeBagsAndValuesAreReadWithoutHarm)
{
    Control c;
    ParamList params;
    for (int i = 0; i < 10000; ++i)
        params.append({QStringLiteral("Extra%1").arg(i), QStringLiteral("v")});
    const QString big(1024 * 1024, u'x');
    params.append({QStringLiteral("BannerTitle"), big});
    params.append({QStringLiteral("ServerParams"), big});
    params.append({QStringLiteral("EventMode"), QStringLiteral("true")});
    ASSERT_EQ(c.load(params), S_OK);
    EXPECT_EQ(c.panel().BannerTitle.size(), big.size());
    EXPECT_EQ(c.form().ServerParams.size(), big.size());
    // A null bag is refused with E_POINTER.
    EXPECT_EQ(c.as<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(nullptr, nullptr), E_POINTER);
}

// ---- events ----

TEST(QuarvelEvents, ALateSinkStillHearsOfTheProblemOnScreen)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("p.xml"), problemXml());
    Control c;
    ASSERT_EQ(c.load({{QStringLiteral("Source"), file}}), S_OK); // no sink: skipped silently
    RecordingSink sink;
    const std::uint32_t cookie = c.advise(sink);
    EXPECT_EQ(cookie, 1u);
    // Advising after the load replays OnProblemLoaded to the new sink.
    EXPECT_EQ(sink.count(quarvel_event::OnProblemLoaded), 1);
    // One sink at a time.
    RecordingSink second;
    ComPtr<IConnectionPoint> point;
    c.as<IConnectionPointContainer>(IID_IConnectionPointContainer)->FindConnectionPoint(DIID_IQuarvelEvents, point.put());
    std::uint32_t other = 0;
    // A second sink is refused while one is connected; an unknown or already removed cookie gives
    // CONNECT_E_NOCONNECTION.
    EXPECT_EQ(point->Advise(&second, &other), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(point->Unadvise(5), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    // After Unadvise the control holds no reference to the sink.
    EXPECT_EQ(sink.refs, 1u);
    // A sink that answers only IDispatch is taken as well.
    second.answersEventsInterface = false;
    EXPECT_EQ(point->Advise(&second, &other), S_OK);
    EXPECT_EQ(second.count(quarvel_event::OnProblemLoaded), 1);
    EXPECT_EQ(point->Unadvise(other), S_OK);
    ComPtr<IConnectionPoint> none;
    // Only the events interface has a connection point.
    EXPECT_EQ(c.as<IConnectionPointContainer>(IID_IConnectionPointContainer)->FindConnectionPoint(IID_IDispatch, none.put()),
              CONNECT_E_NOCONNECTION);
}

TEST(QuarvelEvents, TheKeyPressHandlerCanSwallowOrChangeAKey)
{
    Control c;
    RecordingSink sink;
    // The key arrives by reference at rgvarg[0]. x is set to 0 and swallowed, a becomes b, and z
    // passes unchanged, so typing xaz leaves bz.
    sink.onEvent = [](DISPID id, DISPPARAMS* p) {
        if (id != quarvel_event::OnKeyPress)
            return;
        std::int16_t* key = p->rgvarg[0].piVal;
        if (*key == 'x')
            *key = 0;
        else if (*key == 'a')
            *key = 'b';
    };
    c.advise(sink);
    auto* edit = new QLineEdit(&c.form());
    c.form().show();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("xaz"));
    EXPECT_EQ(edit->text(), QStringLiteral("bz"));
    // All three keys fire the event, the swallowed one included; the last carries z as its code
    // 122.
    EXPECT_EQ(sink.count(quarvel_event::OnKeyPress), 3);
    EXPECT_EQ(sink.seen.back().args, QStringList{QStringLiteral("122")});
    c.unadvise(1);
}

// The bundled assignment in a control with the student's panel, events going to a sink:
// one key typed at every place the keyboard can be.
struct KeyWalk {
    ui::ScriptedUiService boxes;
    ui::ScopedUiService scope{boxes};
    TQuarvelX form;
    RecordingSink sink;
    // Bound after form is built, since form is declared first.
    TTDXProblemPanel& panel = *static_cast<TTDXProblemPanel*>(form.Panel());
    // Counts the form's key-downs through the wrapper set up in the constructor.
    int formKeyDowns = 0;

    KeyWalk()
    {
        panel.ObjectiveId = -1;
        form.resize(1000, 760);
        form.show();
        form.activateWindow();
        // Focus only follows into an active window, so the walk waits for activation before
        // loading.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        TLocalAssignment::Serve(form, QStringLiteral(RIR_SOURCE_DIR "/examples/assignment.xml"));
        // The sink is set before loading, so every event of the load reaches it.
        form.SetEventSink(&sink);
        // The form's own key-down (Enter on the form), counted on its way to the panel.
        auto down = panel.OnKeyDown;
        // The earlier handler still runs, so counting changes nothing the form does.
        panel.OnKeyDown = [this, down](int key, Qt::KeyboardModifiers shift) {
            ++formKeyDowns;
            down(key, shift);
        };
        // Loading runs through posted work, which processPosted delivers before the constructor
        // returns.
        form.StartLoading();
        processPosted();
    }
    // sink is declared after form, so it is destroyed first; clearing it here keeps the form's
    // destruction from reaching a dead sink.
    ~KeyWalk() { form.SetEventSink(nullptr); }
    TTDXProblem& p() { return *panel.Problem(); }
    void item(int number)
    {
        // The question change finishes in posted work; the assertion checks that it took effect.
        form.PutCurQuestion(number);
        processPosted();
        ASSERT_EQ(form.GetCurQuestion(), number);
    }
    // Types one key on whatever has the keyboard, as a keyboard sends it; returns how many
    // times the page heard of it.
    int keyPresses(char key)
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        EXPECT_TRUE(target);
        // With no target, the walk records a failure and returns -1, so the caller's count check
        // fails too.
        if (!target)
            return -1;
        const int before = sink.count(quarvel_event::OnKeyPress);
        QTest::keyClick(target, key);
        processPosted();
        return sink.count(quarvel_event::OnKeyPress) - before;
    }
};

// A key must reach the page exactly once from each place the keyboard can be: the answer box,
// after the popup, the page text, a new item, the essay, the grid and the graph.
TEST(QuarvelEvents, EachKeyIsHeardOnceWhereverTheKeyboardIs)
{
    KeyWalk w;
    ASSERT_NE(w.panel.Problem(), nullptr);

    // The answer box of the first item.
    auto* perim = shownControl<TKvEqEditor>(w.p(), QStringLiteral("perim"));
    ASSERT_TRUE(perim);
    perim->setFocus();
    EXPECT_EQ(w.keyPresses('7'), 1);
    EXPECT_EQ(perim->Text(), QStringLiteral("7"));

    // Enter checks the wrong answer: the form hears it once (its key-down and its key press),
    // and "Please try again." shows.
    const int downs = w.formKeyDowns;
    EXPECT_EQ(w.keyPresses('\r'), 1);
    EXPECT_EQ(w.formKeyDowns - downs, 1);
    QWidget* popup = w.p().OpenPopup();
    ASSERT_TRUE(popup);
    // After the popup, closed with Enter.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_Return);
    processPosted();
    EXPECT_EQ(w.p().OpenPopup(), nullptr);
    // Back in the answer box once the popup has closed.
    EXPECT_EQ(w.keyPresses('5'), 1);

    // The page's body: the frame's text, clicked on its first word (a click on the blank
    // margin leaves the keyboard in the answer box).
    TCustomRichView* body = TTDXNamedObject::FindRichView(perim);
    ASSERT_TRUE(body);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {},
                      QPoint(body->settings().leftMargin + 3, body->settings().topMargin + 6));
    // The click moves the focus off the answer box.
    EXPECT_NE(QApplication::focusWidget(), perim);
    EXPECT_EQ(w.keyPresses('q'), 1);

    // After an item change (the essay's item): the keyboard is where the item put it.
    w.item(4);
    // Whatever focus the new item set, the key is heard once.
    EXPECT_EQ(w.keyPresses('x'), 1);

    // The essay.
    auto* shape = shownControl<QWidget>(w.p(), QStringLiteral("shape"));
    auto* corners = shownControl<QWidget>(w.p(), QStringLiteral("corners"));
    ASSERT_TRUE(shape && corners);
    // One drop-down picked in its open list (F4, Down in the list, Enter), the other with Down
    // on the closed box.
    QTest::keyClick(shape, Qt::Key_F4);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(shape, Qt::Key_Down);
    QTest::keyClick(shape, Qt::Key_Return);
    QTest::keyClick(corners, Qt::Key_Down);
    QTest::keyClick(corners, Qt::Key_Down);
    // The list's window leaves the activation with the form (the offscreen platform gives it to
    // a list's window as it shows): the keys below reach it.
    processPosted();
    EXPECT_EQ(QApplication::activeWindow(), &w.form);
    // Checking the picks and stepping on brings up the essay's step.
    w.p().CheckAnswer();
    w.p().NextStep();
    processPosted();
    auto* essay = shownControl<TTDXEssayControl>(w.p(), QStringLiteral("why"));
    ASSERT_TRUE(essay);
    essay->Editor()->setFocus();
    EXPECT_EQ(w.keyPresses('a'), 1);
    // The key also reaches the essay's text.
    EXPECT_TRUE(essay->Editor()->RVData().plainText().contains(u'a'));

    // The accounting grid, and the grid's own key events once each.
    w.item(6);
    auto* grid = shownControl<TTDXAccountingGrid>(w.p(), QStringLiteral("je"));
    ASSERT_TRUE(grid);
    int downsOfGrid = 0, pressesOfGrid = 0, upsOfGrid = 0;
    // Each of the grid's three handlers must see every key exactly once, alongside the single page
    // event.
    grid->OnKeyDown = [&](TKvCustomGrid*, int&, TShiftState) { ++downsOfGrid; };
    grid->OnKeyPress = [&](TKvCustomGrid*, QChar&) { ++pressesOfGrid; };
    grid->OnKeyUp = [&](TKvCustomGrid*, int&, TShiftState) { ++upsOfGrid; };
    // Focusing cell (1, 1) lets the first key open the in-place editor.
    grid->FocusCell(1, 1, true);
    grid->setFocus();
    EXPECT_EQ(w.keyPresses('4'), 1);
    EXPECT_EQ(downsOfGrid, 1);
    EXPECT_EQ(pressesOfGrid, 1);
    EXPECT_EQ(upsOfGrid, 1);
    // Typed on into the in-place editor the first key opened.
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->hasFocus());
    // The second key goes to the in-place editor and is still counted once everywhere.
    EXPECT_EQ(w.keyPresses('2'), 1);
    EXPECT_EQ(downsOfGrid, 2);
    EXPECT_EQ(pressesOfGrid, 2);
    EXPECT_EQ(upsOfGrid, 2);

    // A graph with a point on it.
    w.item(10);
    auto* vertex = qobject_cast<TTDXXYCursor*>(w.p().FindObject(QStringLiteral("vertex")));
    ASSERT_TRUE(vertex && vertex->PointCursor());
    // The point cursor's graph widget takes the focus for the last key.
    QWidget* plane = vertex->PointCursor()->Graph();
    plane->setFocus();
    EXPECT_EQ(w.keyPresses('g'), 1);
}

// Without a sink, the panel's callbacks fire nothing and ReviewHandled stays false. With one, each
// callback fires its event in call order.
TEST(QuarvelEvents, PanelRequestsReachTheSinkAndWithoutOneAreSkipped)
{
    Control c;
    TTDXProblemPanelBase& p = c.panel();
    // Without a sink: nothing fired, nothing marked, no error.
    p.OnReviewTestCallback(&p);
    EXPECT_FALSE(p.ReviewHandled);
    p.OnLinkClickedCallback(&p, QStringLiteral("n"), QStringLiteral("t"));

    RecordingSink sink;
    c.advise(sink);
    p.OnPaletteHelpCallback(&p);
    p.OnGraphHelpCallback(&p);
    p.OnNextObjectiveCallback(&p);
    p.OnPrevObjectiveCallback(&p, -1);
    p.OnReviewTestCallback(&p);
    p.OnSubmitTestCallback(&p);
    p.OnSubmitHomeworkCallback(&p);
    // c.panel() is the same panel as p.
    c.panel().complete = false;
    p.OnSubmitHomeworkCallback(&p); // not complete: no event
    p.OnLearningAideCallback(&p, QStringLiteral("video"));
    p.OnLinkClickedCallback(&p, QStringLiteral("ref1"), QStringLiteral("see here"));
    c.form().NextExercise(); // fired even though it did not move
    EXPECT_TRUE(p.ReviewHandled);
    std::vector<DISPID> ids;
    for (const auto& s : sink.seen)
        ids.push_back(s.id);
    using namespace quarvel_event;
    EXPECT_EQ(ids, (std::vector<DISPID>{OnPaletteHelp, OnGraphHelp, OnNextObjective, OnPrevObjective, OnReviewTest,
                                        OnSubmitTest, OnSubmitHomework, OnLearningAide, OnLinkClicked, OnNextExercise}));
    // The skipped submit leaves no entry, so index 7 is OnLearningAide and index 8 is
    // OnLinkClicked.
    EXPECT_EQ(sink.seen[7].args, QStringList{QStringLiteral("video")});
    EXPECT_EQ(sink.seen[8].args, (QStringList{QStringLiteral("ref1"), QStringLiteral("see here")}));
    c.unadvise(1);
}

TEST(QuarvelEvents, TheHostAnswersHostEventsAndItsFailuresReachTheFiringOperation)
{
    Control c;
    RecordingSink sink;
    // OnProcessEvent has four arguments. rgvarg[1] is the third in call order, a by-reference
    // variant into which the page writes the problem's XML.
    sink.onEvent = [](DISPID id, DISPPARAMS* p) {
        if (id != quarvel_event::OnProcessEvent)
            return;
        EXPECT_EQ(p->cArgs, 4u);
        VARIANT* result = p->rgvarg[1].pvarVal;
        VariantClear(result);
        *result = variantOf(QString::fromUtf8(problemXml(QStringLiteral("From the page"))));
    };
    c.advise(sink);
    c.form().EventMode = true;
    // In event mode, id 14 with an evt address asks the page through OnProcessEvent, whose first
    // argument is getproblem, and loads what the page wrote back.
    EXPECT_EQ(c.invoke(14, DISPATCH_METHOD, {variantOf(QStringLiteral("evt://getproblem?id=4"))}), S_OK);
    ASSERT_EQ(sink.count(quarvel_event::OnProcessEvent), 1);
    EXPECT_EQ(sink.seen[0].args[0], QStringLiteral("getproblem"));
    EXPECT_EQ(c.getText("ProblemType"), QStringLiteral("exercise"));

    // A failing handler's description comes back to the firing code as an Exception carrying the
    // same text.
    sink.fail = E_FAIL;
    try {
        c.form().FireEvent(quarvel_event::OnPaletteHelp);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the page's handler broke"));
    }
    c.unadvise(1);
}

TEST(QuarvelEvents, CloseFiresDestroyAndStoresEvenWithoutASink)
{
    // Close stores the question once in both passes; with a sink, OnDestroy fires before the
    // store.
    for (bool withSink : {false, true}) {
        int stores = 0;
        Control c(&stores);
        RecordingSink sink;
        if (withSink)
            c.advise(sink);
        c.panel().TestMode = true;
        // -1 marks that OnDestroy never fired.
        int storesAtDestroyEvent = -1;
        sink.onEvent = [&](DISPID id, DISPPARAMS*) {
            if (id == quarvel_event::OnDestroy)
                storesAtDestroyEvent = stores;
        };
        ComPtr<IQuarvelEmbed> embed = c.as<IQuarvelEmbed>(IID_IQuarvelEmbed);
        EXPECT_EQ(embed->Close(), S_OK);
        EXPECT_EQ(stores, 1);
        EXPECT_EQ(sink.count(quarvel_event::OnDestroy), withSink ? 1 : 0);
        if (withSink) {
            EXPECT_EQ(storesAtDestroyEvent, 0); // the event comes before the store
        }
        // After Close the control is disconnected: each further call, through the table or through
        // Invoke, gives RPC_E_DISCONNECTED.
        EXPECT_EQ(embed->Close(), RPC_E_DISCONNECTED);
        BSTR s = nullptr;
        EXPECT_EQ(c.q->get_Source(&s), RPC_E_DISCONNECTED);
        EXPECT_EQ(c.invoke(18, DISPATCH_PROPERTYGET, {}), RPC_E_DISCONNECTED);
        EXPECT_EQ(sink.refs, 1u); // the sink was let go
    }
}

// ---- the library ----

TEST(QuarvelLibrary, UnloadsAfterTheLastReleaseAndSurvivesAReleasePastZero)
{
    // A factory alone does not keep the library loaded; only live instances and server locks do.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
    const CLSID other = IID_IDispatch;
    // Set to a non-null value so the test can see that a refused class request clears the out
    // pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(&other, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    IUnknown* outer = factory.get();
    // Passing an outer object asks for aggregation, which is refused.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IQuarvel, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IQuarvel* q = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, reinterpret_cast<void**>(&q)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // The lock keeps the library loaded after the last instance is released.
    factory->LockServer(1);
    EXPECT_EQ(q->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    factory->LockServer(0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // With released shells kept, an object released to zero stays answerable. Calls on it, and
    // releases past zero, return an error or 0 instead of reaching freed memory.
    QuarvelXControl::setKeepReleasedShells(true);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IQuarvel, reinterpret_cast<void**>(&q)), S_OK);
    IPersistPropertyBag* persist = nullptr;
    ASSERT_EQ(q->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist)), S_OK);
    // One reference remains, held through q.
    EXPECT_EQ(persist->Release(), 1u);
    EXPECT_EQ(q->Release(), 0u);
    // The object's count reached zero, so the library may unload even though the shell remains.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(q->Release(), 0u); // past zero
    EXPECT_EQ(persist->Release(), 0u);
    BSTR s = nullptr;
    EXPECT_EQ(q->get_Source(&s), RPC_E_DISCONNECTED);
    EXPECT_EQ(q->Invoke(18, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), RPC_E_DISCONNECTED);
    void* again = nullptr;
    EXPECT_EQ(q->QueryInterface(IID_IQuarvel, &again), RPC_E_DISCONNECTED);
    QuarvelXControl::setKeepReleasedShells(false);
}

// Once the library runs, a hint with the default duration is given HintHidePause, while a widget
// that chose its own duration keeps it.
TEST(QuarvelLibrary, HintsStayUpWhileTheMouseRestsOnceTheLibraryRuns)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()), S_OK);
    QLabel answered(QStringLiteral("$ 500"));
    answered.setToolTip(QStringLiteral("You answered: 450"));
    answered.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), answered.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&answered, &help);
    EXPECT_EQ(answered.toolTipDuration(), ui::HintHidePause);
    // A widget that chose how long its hint shows keeps its choice.
    QLabel brief(QStringLiteral("?"));
    brief.setToolTip(QStringLiteral("Help"));
    brief.setToolTipDuration(3000);
    QHelpEvent briefHelp(QEvent::ToolTip, QPoint(1, 1), brief.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&brief, &briefHelp);
    EXPECT_EQ(brief.toolTipDuration(), 3000);
    // Hides the hint so it does not stay up after this test.
    QToolTip::hideText();
}

// A call on an existing control and the creation of a new one, both from another thread, give
// RPC_E_WRONG_THREAD, and nothing is created.
TEST(QuarvelLibrary, RefusesCallsFromAnotherThread)
{
    Control c;
    HRESULT fromThread = S_OK, created = S_OK;
    void* made = nullptr;
    std::thread t([&] {
        VARIANT_BOOL v = 0;
        fromThread = c.q->get_ShowPrint(&v);
        ComPtr<IClassFactory> factory;
        // The factory is still handed out on that thread; only the creation is refused.
        DllGetClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid());
        created = factory->CreateInstance(nullptr, IID_IQuarvel, &made);
    });
    t.join();
    EXPECT_EQ(fromThread, RPC_E_WRONG_THREAD);
    EXPECT_EQ(created, RPC_E_WRONG_THREAD);
    EXPECT_EQ(made, nullptr);
}

TEST(QuarvelLibrary, RegistersItsClassInTheSettingsStore)
{
    QTemporaryDir dir;
    // The user scope's file is redirected to a temporary one and put back at the end.
    const QString old = Registry::filePath(Registry::Scope::User);
    Registry::setFilePath(Registry::Scope::User, dir.filePath(QStringLiteral("user.ini")));
    ASSERT_EQ(DllRegisterServer(), S_OK);
    {
        Registry reg(Registry::Scope::User);
        const QString key = QStringLiteral("Software\\Classes\\CLSID\\") + guidText(CLSID_QuarvelX);
        ASSERT_TRUE(reg.openKey(key + QStringLiteral("\\InprocServer32")));
        EXPECT_EQ(reg.readString(QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
        EXPECT_FALSE(reg.readString(QStringLiteral("Path")).isEmpty());
        // The leading backslash starts the path at the root rather than under the key opened
        // above.
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\") + key + QStringLiteral("\\MiscStatus")));
        EXPECT_EQ(reg.readInteger(QStringLiteral("Value")), 0x12000);
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Classes\\Quarvel.QuarvelX\\CLSID")));
        EXPECT_EQ(reg.readString(QStringLiteral("Id")), guidText(CLSID_QuarvelX));
    }
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    {
        Registry reg(Registry::Scope::User);
        // Unregistering removes the class key.
        EXPECT_FALSE(reg.keyExists(QStringLiteral("Software\\Classes\\CLSID\\") + guidText(CLSID_QuarvelX)));
    }
    Registry::setFilePath(Registry::Scope::User, old);
}

TEST(QuarvelLibrary, NetworkTimeoutComesFromTheSystemSettings)
{
    QTemporaryDir dir;
    const QString old = Registry::filePath(Registry::Scope::System);
    const QString path = dir.filePath(QStringLiteral("system.ini"));
    Registry::setFilePath(Registry::Scope::System, path);
    // With no settings file, the time-out is 60.
    EXPECT_EQ(readNetworkTimeout(), 60);
    {
        Registry reg(Registry::Scope::System);
        reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players"), true);
        reg.writeInteger(QStringLiteral("timeout"), 120);
    }
    // An integer value of 120 is read as it stands.
    EXPECT_EQ(readNetworkTimeout(), 120);
    {
        Registry reg(Registry::Scope::System);
        reg.openKey(QStringLiteral("Software\\korvane\\nimbra\\players"), true);
        reg.writeString(QStringLiteral("timeout"), QStringLiteral("soon"));
    }
    // A value that is not a number falls back to 60.
    EXPECT_EQ(readNetworkTimeout(), 60);
    Registry::setFilePath(Registry::Scope::System, old);
}

// Two controls load the same address; only the one whose Cookies property was set sends a Cookie
// header.
TEST(QuarvelCookies, CookiesAPageSetsStayWithItsOwnControl)
{
    TestServer server;
    server.route("GET", "/p.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(problemXml().toStdString(), "text/xml");
    });
    server.start();
    const QString url = server.url(QStringLiteral("/p.xml"));
    Control a, b;
    a.form().NetworkTimeout = b.form().NetworkTimeout = 5;
    // Id 51 sets this control's cookie text.
    ASSERT_EQ(a.invoke(51, DISPATCH_PROPERTYPUT, {variantOf(QStringLiteral("sid=abc"))}), S_OK);
    ASSERT_EQ(a.invoke(14, DISPATCH_METHOD, {variantOf(url)}), S_OK);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.last().header("Cookie"), "sid=abc");
    ASSERT_EQ(b.invoke(14, DISPATCH_METHOD, {variantOf(url)}), S_OK);
    ASSERT_EQ(server.requestCount(), 2u);
    // The second control's request carries no cookie at all.
    EXPECT_FALSE(server.last().hasHeader("Cookie"));
    EXPECT_EQ(b.getText("ProblemType"), QStringLiteral("exercise"));
}
