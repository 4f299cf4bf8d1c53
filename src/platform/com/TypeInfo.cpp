/*
 * Answers a host's type-information and enumeration queries from a TypeDescription that TypeInfo
 * shares through a shared_ptr and reads on every call. GetTypeAttr and GetFuncDesc allocate their
 * descriptors with new, so they must come back through ReleaseTypeAttr and ReleaseFuncDesc. An
 * implemented type is handed out as an HREFTYPE (its index plus 1), and GetRefTypeInfo turns that
 * back into a new TypeInfo. A single Enumerator template, given a Hold policy for referencing
 * entries, serves both the connection-point enumerator and the connection enumerator.
 */
#include "platform/com/TypeInfo.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <utility>

namespace rir::com {

namespace {

class TypeInfo final : public ComObject<ITypeInfo> {
public:
    explicit TypeInfo(std::shared_ptr<const TypeDescription> type) : m_type(std::move(type)) {}

    HRESULT GetTypeAttr(TYPEATTR** attr) override
    {
        if (!attr)
            return E_POINTER;
        const TypeDescription& t = *m_type;
        *attr = new TYPEATTR{t.guid,
                             0,
                             t.kind,
                             std::uint16_t(t.functions.size()),
                             0,
                             std::uint16_t(t.implemented.size()),
                             t.vtableBytes,
                             t.major,
                             t.minor,
                             t.typeFlags};
        return S_OK;
    }

    // Parameters go into a new[] array, or nullptr when there are none; ReleaseFuncDesc frees it
    // with delete[] before deleting the descriptor.
    HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC** desc) override
    {
        if (!desc)
            return E_POINTER;
        *desc = nullptr;
        if (index >= m_type->functions.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const TypeFunction& f = m_type->functions[index];
        auto* d = new FUNCDESC{};
        d->memid = f.memid;
        d->invkind = f.invoke;
        d->cParams = std::int16_t(f.params.size());
        d->lprgelemdescParam = f.params.empty() ? nullptr : new ELEMDESC[f.params.size()];
        for (size_t i = 0; i < f.params.size(); ++i)
            d->lprgelemdescParam[i] = ELEMDESC{f.params[i].vt, f.params[i].flags};
        d->oVft = f.vtableOffset;
        d->elemdescFunc = ELEMDESC{f.result, 0};
        d->wFuncFlags = f.flags;
        *desc = d;
        return S_OK;
    }

    // The function's name fills the first slot and its parameter names follow, stopping at
    // maxNames. For example, with parameters (a, b) and maxNames 2, the result is [name, a] and
    // count 2; with maxNames 0 the count stays 0 and the call still succeeds.
    HRESULT GetNames(DISPID memid, BSTR* names, std::uint32_t maxNames, std::uint32_t* count) override
    {
        if (!names || !count)
            return E_POINTER;
        *count = 0;
        const TypeFunction* f = function(memid);
        if (!f)
            return TYPE_E_ELEMENTNOTFOUND;
        if (maxNames > 0)
            names[(*count)++] = toBstr(f->name);
        for (const TypeParam& p : f->params)
            if (*count < maxNames)
                names[(*count)++] = toBstr(p.name);
        return S_OK;
    }

    HRESULT GetRefTypeOfImplType(std::uint32_t index, HREFTYPE* ref) override
    {
        if (!ref)
            return E_POINTER;
        *ref = 0;
        if (index >= m_type->implemented.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *ref = HREFTYPE(index + 1);
        return S_OK;
    }

    HRESULT GetImplTypeFlags(std::uint32_t index, std::int32_t* flags) override
    {
        if (!flags)
            return E_POINTER;
        *flags = 0;
        if (index >= m_type->implemented.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *flags = m_type->implemented[index].flags;
        return S_OK;
    }

    HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, DISPID* ids) override
    {
        if (!names || !ids)
            return E_POINTER;
        if (count == 0)
            return E_INVALIDARG;
        // Every id starts as DISPID_UNKNOWN, so a name that matches nothing keeps that value, and
        // so does every id when the member itself is unknown.
        for (std::uint32_t i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        const QString member = fromBstr(names[0]);
        const TypeFunction* f = nullptr;
        for (const TypeFunction& candidate : m_type->functions)
            if (ascii::equal(candidate.name, member)) {
                f = &candidate;
                break;
            }
        if (!f)
            return DISP_E_UNKNOWNNAME;
        ids[0] = f->memid;
        HRESULT result = S_OK;
        // The parameters by their names: their places in the list.
        for (std::uint32_t i = 1; i < count; ++i) {
            const QString name = fromBstr(names[i]);
            for (size_t k = 0; k < f->params.size(); ++k)
                if (ascii::equal(f->params[k].name, name))
                    ids[i] = DISPID(k);
            if (ids[i] == DISPID_UNKNOWN)
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

    HRESULT GetDocumentation(DISPID memid, BSTR* name, BSTR* docString, std::uint32_t* helpContext,
                             BSTR* helpFile) override
    {
        QString ownName, help;
        // MEMBERID_NIL asks about the type itself rather than one of its functions. Each output
        // pointer is optional, and an empty help text gives a null docString.
        if (memid == MEMBERID_NIL) {
            ownName = m_type->name;
            help = m_type->help;
        } else if (const TypeFunction* f = function(memid)) {
            ownName = f->name;
            help = f->help;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name)
            *name = toBstr(ownName);
        if (docString)
            *docString = help.isEmpty() ? nullptr : toBstr(help);
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }

    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (ref == 0 || ref > m_type->implemented.size())
            return TYPE_E_ELEMENTNOTFOUND;
        *out = createTypeInfo(m_type->implemented[ref - 1].type);
        return S_OK;
    }

    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

    void ReleaseFuncDesc(FUNCDESC* desc) override
    {
        if (!desc)
            return;
        delete[] desc->lprgelemdescParam;
        delete desc;
    }

protected:
    bool answers(REFIID iid) const override { return iid == IID_ITypeInfo; }

private:
    // The first function of the id (a property's get before its put).
    const TypeFunction* function(DISPID memid) const
    {
        for (const TypeFunction& f : m_type->functions)
            if (f.memid == memid)
                return &f;
        return nullptr;
    }

    std::shared_ptr<const TypeDescription> m_type;
};

// An enumerator over copies of the entries; `Hold` references an entry it hands out or keeps
// and releases one it drops.
template <class IEnum, class Item, class Hold>
class Enumerator final : public ComObject<IEnum> {
public:
    // The items are copied, and each copy is referenced while the enumerator lives; the destructor
    // releases them.
    Enumerator(const std::vector<Item>& items, IID iid, size_t position = 0)
        : m_items(items), m_iid(iid), m_position(position)
    {
        for (Item& item : m_items)
            Hold::addRef(item);
    }
    ~Enumerator() override
    {
        for (Item& item : m_items)
            Hold::release(item);
    }

    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // fetched may be null only when a single item is asked for.
        if (!out || (count != 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        for (; n < count && m_position < m_items.size(); ++n, ++m_position) {
            out[n] = m_items[m_position];
            // Each item handed out gets its own reference, which the caller owns.
            Hold::addRef(out[n]);
        }
        if (fetched)
            *fetched = n;
        // With 3 items at position 2, Next(2) delivers 1 item, moves to position 3 and returns
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // The count is clamped to what is left. From position 1 of 3, Skip(5) moves to position 3
        // and returns S_FALSE.
        const size_t left = m_items.size() - m_position;
        m_position += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new Enumerator(m_items, m_iid, m_position);
        return S_OK;
    }

protected:
    bool answers(REFIID iid) const override { return iid == m_iid; }

private:
    std::vector<Item> m_items;
    // The interface this instantiation answers for, since one template serves two enumerator
    // types.
    IID m_iid;
    size_t m_position;
};

struct HoldPoint {
    static void addRef(IConnectionPoint* p) { p->AddRef(); }
    static void release(IConnectionPoint* p) { p->Release(); }
};

struct HoldConnection {
    static void addRef(CONNECTDATA& c)
    {
        // A connection without a sink is copied without any referencing.
        if (c.pUnk)
            c.pUnk->AddRef();
    }
    static void release(CONNECTDATA& c)
    {
        if (c.pUnk)
            c.pUnk->Release();
    }
};

} // namespace

ITypeInfo* createTypeInfo(std::shared_ptr<const TypeDescription> type)
{
    return new TypeInfo(std::move(type));
}

IEnumConnectionPoints* createConnectionPointEnum(const std::vector<IConnectionPoint*>& points)
{
    return new Enumerator<IEnumConnectionPoints, IConnectionPoint*, HoldPoint>(points, IID_IEnumConnectionPoints);
}

IEnumConnections* createConnectionEnum(const std::vector<CONNECTDATA>& connections)
{
    return new Enumerator<IEnumConnections, CONNECTDATA, HoldConnection>(connections, IID_IEnumConnections);
}

} // namespace rir::com
