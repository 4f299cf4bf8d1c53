/*
 * Loads the control library once per process with dlopen and creates the control through its class
 * factory, the way a page's host would. create() then takes the embedding interface, gives the
 * control a site (the current one or the earlier two-method one), puts the control's window inside
 * a frame of this window and connects a Sink to the control's event connection point. The sink and
 * sites keep a raw pointer back to the host and record what they hear in its public fields;
 * release() detaches them so later callbacks change nothing. call/get/put resolve a member by name
 * and go through IDispatch::Invoke.
 */
#include "PageHost.h"

#include <QFile>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <atomic>

namespace otherhost {

namespace {

// The library the host loads: the one built beside the tests, or the one QUARVEL_LIBRARY names
// (to try this host on another build of it).
QString libraryPath()
{
    // An unset or empty variable gives the path compiled in.
    const QString given = qEnvironmentVariable("QUARVEL_LIBRARY");
    return given.isEmpty() ? QStringLiteral(RIR_CONTROL_LIBRARY) : given;
}

// The outcome of the single load: an empty error means the library opened and both entry points
// were found.
struct Library {
    void* handle = nullptr;
    DllGetClassObjectFn classObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    QString error;
};

// Loaded once for the program, as a process loads an in-process server once.
Library& library()
{
    // A function-local static runs its initializer once, so a failed load is also kept: every
    // later call sees the same error and nothing is retried.
    static Library lib = [] {
        Library l;
        const QString path = libraryPath();
        // RTLD_NOW resolves all of the library's symbols while loading, so unresolved ones fail
        // here; RTLD_LOCAL keeps its symbols out of lookups for other libraries.
        l.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            l.error = QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror()));
            return l;
        }
        l.classObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(l.handle, "DllGetClassObject"));
        l.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(l.handle, "DllCanUnloadNow"));
        // Both entry points are required; the handle stays open even when one is missing.
        if (!l.classObject || !l.canUnloadNow)
            l.error = QStringLiteral("%1 lacks the entry points of a control library").arg(path);
        return l;
    }();
    return lib;
}

// Only bool and int keep their types; every other value, an invalid QVariant included, goes as its
// toString() text.
VARIANT toVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return variantOfBool(v.toBool());
    case QMetaType::Int: return variantOf(std::int32_t(v.toInt()));
    default: return variantOf(v.toString());
    }
}

// VT_EMPTY becomes an invalid QVariant, so a member that returns nothing gives a null value; other
// types go through variantText.
QVariant fromVariant(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return QVariant();
    case VT_BOOL: return QVariant(v.boolVal != 0);
    case VT_I4: return QVariant(int(v.lVal));
    default: return QVariant(variantText(v));
    }
}

} // namespace

// ---- the page's handler of the control's events ----

class PageHost::Sink final : public ComObject<IDispatch> {
public:
    // m_host is a raw pointer that release() clears through detach(), so events arriving after
    // that are answered but recorded nowhere.
    explicit Sink(PageHost* host) : m_host(host) {}
    void detach() { m_host = nullptr; }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        // Reporting zero type infos tells the caller not to ask GetTypeInfo, which is not
        // implemented.
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        // The event's arguments are ignored: only its name is recorded. An unknown id is refused
        // even after detach.
        const QuarvelEvent* e = findQuarvelEvent(id);
        if (!e)
            return DISP_E_MEMBERNOTFOUND;
        if (m_host) {
            const QString name = QString::fromLatin1(e->name.data(), qsizetype(e->name.size()));
            // The name is appended before onEvent runs, so a handler already finds its event in
            // events and in count().
            m_host->events << name;
            if (m_host->onEvent)
                m_host->onEvent(name);
        }
        return S_OK;
    }

private:
    // The interfaces this sink reports: IDispatch and the control's event interface.
    bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == DIID_IQuarvelEvents; }

    PageHost* m_host;
};

// ---- the page's site ----

class PageHost::Site final : public ComObject<IQuarvelSite2> {
public:
    explicit Site(PageHost* host) : m_host(host) {}
    void detach() { m_host = nullptr; }
    HRESULT GetBaseURL(BSTR* url) override
    {
        // A null out pointer is refused; after detach the URL is an empty string.
        if (!url)
            return E_POINTER;
        *url = toBstr(m_host ? m_host->baseUrl : QString());
        return S_OK;
    }
    HRESULT RequestInPlaceActivate() override { return S_OK; }
    HRESULT DeferredCallDone(BSTR member, HRESULT result, BSTR message) override
    {
        // Each report is appended in arrival order; after detach it is dropped.
        if (m_host)
            m_host->deferredDone.push_back({fromBstr(member), result, fromBstr(message)});
        return S_OK;
    }

private:
    // Both site interfaces are reported, so the control can find IQuarvelSite2 and report deferred
    // calls.
    bool answers(REFIID iid) const override { return iid == IID_IQuarvelSite || iid == IID_IQuarvelSite2; }

    PageHost* m_host;
};

// The site of a host built before the control reported its deferred calls: an IQuarvelSite
// that answers no to IQuarvelSite2. The slot after its table is whatever the host's object keeps
// there; here a function that counts the calls it gets (the object is written out rather than
// made a ComObject, whose own functions would take that slot).
class PageHost::EarlierSite final : public IQuarvelSite {
public:
    explicit EarlierSite(PageHost* host) : m_host(host) {}
    void detach() { m_host = nullptr; }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IQuarvelSite2 falls here and gets E_NOINTERFACE, which is what makes this the earlier
        // site.
        if (iid != IID_IUnknown && iid != IID_IQuarvelSite)
            return E_NOINTERFACE;
        *out = static_cast<IQuarvelSite*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT GetBaseURL(BSTR* url) override
    {
        if (!url)
            return E_POINTER;
        *url = toBstr(QString());
        return S_OK;
    }
    HRESULT RequestInPlaceActivate() override { return S_OK; }
    // What lies beyond the table.
    virtual void beyondTheTable()
    {
        // Counts into the host so a test can see whether the control called past IQuarvelSite's
        // own methods.
        if (m_host)
            ++m_host->callsBeyondTable;
    }

private:
    PageHost* m_host;
    // Starts at 1 for the reference new returns, which release() drops.
    std::atomic<ULONG> m_refs{1};
};

// ---- the host ----

PageHost::PageHost(SiteKind siteKind, QWidget* parent) : QWidget(parent), m_siteKind(siteKind)
{
    setWindowTitle(QStringLiteral("A page"));
    // The layout is installed here because create() reaches it through layout(); zero margins let
    // the frame fill the window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(900, 700);
}

PageHost::~PageHost()
{
    release();
}

// error must be non-null, since each failure writes to it. References taken before a failure stay
// in the members and are dropped by release() or the destructor.
bool PageHost::create(QString* error)
{
    Library& lib = library();
    if (!lib.error.isEmpty()) {
        *error = lib.error;
        return false;
    }
    IClassFactory* factory = nullptr;
    HRESULT h = lib.classObject(&CLSID_QuarvelX, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (failed(h) || !factory) {
        *error = QStringLiteral("no class factory (%1)").arg(hresultText(h));
        return false;
    }
    // The factory is needed for this one instance only and is released right after.
    h = factory->CreateInstance(nullptr, IID_IQuarvel, reinterpret_cast<void**>(&m_control));
    factory->Release();
    if (failed(h) || !m_control) {
        *error = QStringLiteral("the control was not created (%1)").arg(hresultText(h));
        return false;
    }
    if (failed(m_control->QueryInterface(IID_IQuarvelEmbed, reinterpret_cast<void**>(&m_embed))) || !m_embed) {
        *error = QStringLiteral("the control cannot be embedded");
        return false;
    }
    IQuarvelSite* site = nullptr;
    // SiteKind::TwoMethods gets the EarlierSite.
    if (m_siteKind == SiteKind::Current) {
        m_site = new Site(this);
        site = m_site;
    } else {
        m_earlierSite = new EarlierSite(this);
        site = m_earlierSite;
    }
    if (failed(h = m_embed->SetSite(site))) {
        *error = QStringLiteral("the site was refused (%1)").arg(hresultText(h));
        return false;
    }
    void* widget = nullptr;
    if (failed(m_embed->GetWidget(&widget)) || !widget) {
        *error = QStringLiteral("the control has no window");
        return false;
    }
    // The void* is taken to be a QWidget; the QPointer turns null if the control deletes its
    // window.
    controlWindow = static_cast<QWidget*>(widget);
    frame = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // addWidget reparents the control's window into the frame.
    frameLayout->addWidget(controlWindow);
    layout()->addWidget(frame);
    IConnectionPointContainer* container = nullptr;
    // The result is not checked here; a null container is caught by the test below.
    m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (!container || failed(container->FindConnectionPoint(DIID_IQuarvelEvents, &m_point)) || !m_point) {
        if (container)
            container->Release();
        *error = QStringLiteral("the control has no connection point for its events");
        return false;
    }
    container->Release();
    m_sink = new Sink(this);
    // The cookie Advise returns is what unadvise() passes back.
    if (failed(h = m_point->Advise(m_sink, &m_cookie))) {
        *error = QStringLiteral("the sink was refused (%1)").arg(hresultText(h));
        return false;
    }
    // The window is shown only once every step has succeeded.
    show();
    return true;
}

HRESULT PageHost::loadParameters(const ParamList& params, IErrorLog* log)
{
    IPersistPropertyBag* persist = nullptr;
    if (!m_control || failed(m_control->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))))
        return E_NOINTERFACE;
    // The bag is released right after Load; the control keeps it only by taking its own reference.
    PropertyBag* bag = PropertyBag::create(params);
    const HRESULT h = persist->Load(bag, log);
    bag->Release();
    persist->Release();
    return h;
}

namespace {

// Resolves the name with GetIDsOfNames, then calls Invoke; with no control it answers
// RPC_E_DISCONNECTED without calling anything.
Answer invoke(IQuarvel* control, const QString& member, std::uint16_t flags, std::vector<QVariant> args)
{
    Answer a;
    if (!control) {
        a.code = RPC_E_DISCONNECTED;
        return a;
    }
    BSTR name = toBstr(member);
    DISPID id = DISPID_UNKNOWN;
    a.code = control->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    SysFreeString(name);
    if (failed(a.code))
        return a;
    // Arguments go last first.
    std::vector<VARIANT> v;
    // IDispatch takes arguments in reverse: call("M", {a, b}) gives rgvarg = [b, a].
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        v.push_back(toVariant(*it));
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{v.data(), nullptr, std::uint32_t(v.size()), 0};
    // A property put must name its single argument as DISPID_PROPERTYPUT; methods and getters pass
    // no named arguments.
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    // An empty result left untouched by the member becomes an invalid QVariant in a.value.
    VariantInit(&result);
    EXCEPINFO excep{};
    std::uint32_t argErr = 0;
    a.code = control->Invoke(id, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
    // A failure raised inside the member comes as DISP_E_EXCEPTION with its own code inside.
    if (a.code == DISP_E_EXCEPTION) {
        a.message = fromBstr(excep.bstrDescription);
        a.code = excep.scode;
    }
    // Frees the exception's strings once the description has been copied out.
    clearExcepInfo(&excep);
    a.value = fromVariant(result);
    VariantClear(&result);
    // The argument variants were built by toVariant and belong to this function.
    for (VARIANT& x : v)
        VariantClear(&x);
    return a;
}

} // namespace

Answer PageHost::call(const QString& member, const std::vector<QVariant>& args)
{
    return invoke(m_control, member, DISPATCH_METHOD, args);
}

Answer PageHost::get(const QString& property)
{
    return invoke(m_control, property, DISPATCH_PROPERTYGET, {});
}

Answer PageHost::put(const QString& property, const QVariant& value)
{
    return invoke(m_control, property, DISPATCH_PROPERTYPUT, {value});
}

// Before create() or after release() there is no embedding interface, so RPC_E_DISCONNECTED.
HRESULT PageHost::close()
{
    return m_embed ? m_embed->Close() : RPC_E_DISCONNECTED;
}

HRESULT PageHost::beginCloseUnattended()
{
    return m_embed ? m_embed->BeginCloseUnattended() : RPC_E_DISCONNECTED;
}

void PageHost::release()
{
    // The sink stays connected: the control's last events reach the page; the control lets go
    // of it as it goes.
    releaseControl();
    // detach() comes before Release so any callback the control still makes finds no host; Release
    // drops only the host's own reference.
    if (m_sink) {
        m_sink->detach();
        m_sink->Release();
        m_sink = nullptr;
    }
    // The control may still hold the site: it hears nothing more from it.
    if (m_site) {
        m_site->detach();
        m_site->Release();
        m_site = nullptr;
    }
    if (m_earlierSite) {
        m_earlierSite->detach();
        m_earlierSite->Release();
        m_earlierSite = nullptr;
    }
}

HRESULT PageHost::unadvise()
{
    // After releaseControl() m_point is null, so unadvise() then answers RPC_E_DISCONNECTED.
    return m_point ? m_point->Unadvise(m_cookie) : RPC_E_DISCONNECTED;
}

void PageHost::releaseControl()
{
    if (m_point) {
        m_point->Release();
        m_point = nullptr;
    }
    if (m_embed) {
        m_embed->Release();
        m_embed = nullptr;
    }
    if (m_control) {
        // m_control is cleared before the Release call, so anything reached during that Release
        // (an event handler calling call(), say) finds no control and gets RPC_E_DISCONNECTED.
        IQuarvel* control = std::exchange(m_control, nullptr);
        control->Release();
    }
}

bool PageHost::libraryUnloadable()
{
    Library& lib = library();
    // Also loads the library if nothing has yet; false when the library or its entry point is
    // missing, true only for S_OK.
    return lib.canUnloadNow && lib.canUnloadNow() == S_OK;
}

} // namespace otherhost
