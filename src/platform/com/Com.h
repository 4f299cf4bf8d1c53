// A minimal component model for in-process components: reference-counted interfaces with a
// table of functions laid out as the usual binary standard (pointer to the table first, the
// functions in declaration order, the object itself as the hidden first argument), length-
// prefixed UTF-16 strings, variants, late-bound dispatch by name and id, connection points
// for outgoing events, property bags and object safety. Both sides of a boundary (a component
// library and its host) include this header and the small string and variant functions of
// ComVariant.cpp; nothing here needs Qt widgets.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>

namespace rir::com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr HRESULT hr(std::uint32_t code) { return HRESULT(code); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);
constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr(0x8002802B);
constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
constexpr HRESULT RPC_E_DISCONNECTED = hr(0x80010108);
constexpr HRESULT RPC_E_WRONG_THREAD = hr(0x8001010E);

inline bool succeeded(HRESULT h) { return h >= 0; }
inline bool failed(HRESULT h) { return h < 0; }
// "0x80020009" and the like.
QString hresultText(HRESULT h);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2, Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
QString guidText(const GUID& g);

// ---- strings: a 32-bit byte length before the characters, a 0 after them ----
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
void SysFreeString(BSTR s);
std::uint32_t SysStringLen(BSTR s); // 0 for a null string
BSTR toBstr(const QString& text);
QString fromBstr(const OLECHAR* s); // a null string is empty

// ---- variants ----
enum : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R8 = 5, VT_BSTR = 8, VT_DISPATCH = 9,
    VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_BYREF = 0x4000
};

struct IUnknown;
struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1, wReserved2, wReserved3;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        double dblVal;
        BSTR bstrVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        double* pdblVal;
        BSTR* pbstrVal;
        VARIANT_BOOL* pboolVal;
        VARIANT* pvarVal;
        void* byref;
        unsigned char raw[16];
    };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (a string, an interface reference) and makes it empty.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts to one of VT_I2, VT_I4, VT_R8, VT_BSTR, VT_BOOL (or a copy for the same type),
// reading through VT_BYREF. Numbers as text are read and written with the fixed US rules
// (decimal point ".", no grouping on output, "," grouping accepted before the point on input).
// Booleans read "true"/"false" in any case or a number (not 0 is true) and are written as
// "True"/"False". Returns DISP_E_TYPEMISMATCH when the value cannot be converted and
// DISP_E_OVERFLOW when it does not fit; dest is then empty (unless it is src, which then
// keeps its value).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

// Small makers of variants (the caller clears them).
VARIANT variantOf(const QString& text);
VARIANT variantOf(std::int32_t value);
VARIANT variantOfBool(bool value);
// The variant's value as text for people ("True", "12", "abc", "(empty)", "(null)").
QString variantText(const VARIANT& v);

// ---- dispatch ----
struct DISPPARAMS {
    VARIANT* rgvarg; // the arguments in reverse order
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    void* pfnDeferredFillIn;
    HRESULT scode;
};
void clearExcepInfo(EXCEPINFO* e); // frees the strings and zeroes the record

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;

// Object safety options.
constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
constexpr std::uint32_t INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

// ---- interfaces ----
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(std::int32_t lock) = 0;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) = 0;
};

// ---- type information ----
enum TYPEKIND : std::uint32_t { TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS };
enum INVOKEKIND : std::uint32_t { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4 };
constexpr DISPID MEMBERID_NIL = -1;
using HREFTYPE = std::uint32_t;
// Flags of a type (TYPEATTR::wTypeFlags).
constexpr std::uint16_t TYPEFLAG_FCANCREATE = 0x2;
constexpr std::uint16_t TYPEFLAG_FCONTROL = 0x20;
constexpr std::uint16_t TYPEFLAG_FDUAL = 0x40;
constexpr std::uint16_t TYPEFLAG_FOLEAUTOMATION = 0x100;
constexpr std::uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;
// Flags of a function (FUNCDESC::wFuncFlags) and of a parameter (ELEMDESC::wParamFlags).
constexpr std::uint16_t FUNCFLAG_FHIDDEN = 0x40;
constexpr std::uint16_t PARAMFLAG_FIN = 0x1;
constexpr std::uint16_t PARAMFLAG_FOUT = 0x2;
// Flags of a type a class implements.
constexpr std::int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr std::int32_t IMPLTYPEFLAG_FSOURCE = 0x2;

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    std::uint16_t cFuncs;
    std::uint16_t cVars;
    std::uint16_t cImplTypes;
    std::uint16_t cbSizeVft; // bytes of the table of functions
    std::uint16_t wMajorVerNum;
    std::uint16_t wMinorVerNum;
    std::uint16_t wTypeFlags;
};

struct ELEMDESC {
    VARTYPE vt; // VT_EMPTY for a function without a result
    std::uint16_t wParamFlags;
};

struct FUNCDESC {
    DISPID memid;
    ELEMDESC* lprgelemdescParam; // cParams entries
    INVOKEKIND invkind;
    std::int16_t cParams;
    std::int16_t oVft; // byte offset of the function in the table of functions
    ELEMDESC elemdescFunc;
    std::uint16_t wFuncFlags;
};

// The description of one type: its functions with their ids, names, parameters and help
// texts, and, for a class, the interfaces it implements. Records handed out are freed through
// the Release functions; strings handed out belong to the caller.
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC** desc) = 0;
    // The member's name, then its parameters' names.
    virtual HRESULT GetNames(DISPID memid, BSTR* names, std::uint32_t maxNames, std::uint32_t* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(std::uint32_t index, HREFTYPE* ref) = 0;
    virtual HRESULT GetImplTypeFlags(std::uint32_t index, std::int32_t* flags) = 0;
    virtual HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, DISPID* ids) = 0;
    // MEMBERID_NIL: the type's own name and help text. Any out-parameter may be null.
    virtual HRESULT GetDocumentation(DISPID memid, BSTR* name, BSTR* docString, std::uint32_t* helpContext,
                                     BSTR* helpFile) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
};

// The class of an object, whose implemented types name its default interface and its events.
struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;
};

// ---- connection points ----
struct IConnectionPoint;
struct IEnumConnectionPoints;
struct IEnumConnections;

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

struct CONNECTDATA {
    IUnknown* pUnk; // a reference the receiver releases
    std::uint32_t dwCookie;
};

// Enumerators: Next hands out up to `count` entries (S_FALSE when fewer were left).
struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;
};

struct IErrorLog : IUnknown {
    virtual HRESULT AddError(const OLECHAR* propName, EXCEPINFO* excep) = 0;
};

struct IPropertyBag : IUnknown {
    // On entry var's type is the type wanted (VT_EMPTY: any).
    virtual HRESULT Read(const OLECHAR* propName, VARIANT* var, IErrorLog* log) = 0;
    virtual HRESULT Write(const OLECHAR* propName, VARIANT* var) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistPropertyBag : IPersist {
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, std::int32_t clearDirty, std::int32_t saveAll) = 0;
};

struct IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, std::uint32_t* supported, std::uint32_t* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, std::uint32_t mask, std::uint32_t enabled) = 0;
};

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IErrorLog;
extern const IID IID_IPropertyBag;
extern const IID IID_IPersist;
extern const IID IID_IPersistPropertyBag;
extern const IID IID_IObjectSafety;
extern const IID IID_ITypeInfo;
extern const IID IID_IProvideClassInfo;
extern const IID IID_IEnumConnectionPoints;
extern const IID IID_IEnumConnections;

// The four entry points of an in-process component library.
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Reference counting and QueryInterface of a small object that answers one interface I (and
// IUnknown): it starts with one reference and deletes itself at the last Release. The object
// names the identifiers it answers besides IUnknown in answers().
template <class I>
class ComObject : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || answers(iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    virtual bool answers(REFIID iid) const = 0;

private:
    std::atomic<ULONG> m_refs{1};
};

// A counted reference: releases what it holds when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr o) noexcept { std::swap(m_p, o.m_p); return *this; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset() { if (m_p) { T* p = m_p; m_p = nullptr; p->Release(); } }
    // For out-parameters: the pointer to fill (what was held is released first).
    T** put() { reset(); return &m_p; }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    T* detach() { T* p = m_p; m_p = nullptr; return p; }
    // Asks the held object for another interface.
    template <class U>
    ComPtr<U> as(REFIID iid) const
    {
        ComPtr<U> r;
        if (m_p)
            m_p->QueryInterface(iid, r.putVoid());
        return r;
    }

private:
    T* m_p = nullptr;
};

} // namespace rir::com
