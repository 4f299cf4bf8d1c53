/*
 * Builds type descriptions from the member and event tables: the dual interface with one function
 * per get, put or method and its vtable offset, the event interface with parameters parsed from
 * each event's argument text, and the class that links both. Each public getter builds its
 * description once in a function-local static and returns the same shared pointer afterwards. The
 * class type's builder calls the other two getters, so it refers to the very descriptions they
 * hand out.
 */
#include "host/QuarvelTypeInfo.h"

#include "host/QuarvelInterfaces.h"

namespace rir::com {

namespace {

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The function table of a dual interface starts after IUnknown's three and IDispatch's four.
constexpr int kFirstSlot = 7;

// Byte offset of a vtable slot; on a 64-bit build slot 7 gives 56.
std::int16_t slotOffset(int slot)
{
    return std::int16_t(slot * int(sizeof(void*)));
}

std::shared_ptr<const TypeDescription> makeInterfaceType()
{
    auto t = std::make_shared<TypeDescription>();
    t->name = QStringLiteral("IQuarvel");
    t->help = QString::fromLatin1(kQuarvelHelpText);
    t->guid = IID_IQuarvel;
    t->kind = TKIND_DISPATCH;
    t->typeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    // Slots are assigned in table order, a property taking two (get, then put), so offsets follow
    // IQuarvel's declaration order from the same list: Visible's get is slot 7, its put slot 8,
    // Active's get slot 9.
    int slot = kFirstSlot;
    for (const QuarvelMember& m : kQuarvelMembers) {
        const std::uint16_t flags = m.hidden ? FUNCFLAG_FHIDDEN : 0;
        const QString name = text(m.name);
        if (m.kind == MemberKind::Method) {
            TypeFunction f{m.dispid, name, INVOKE_FUNC, {}, m.type, flags, slotOffset(slot++), {}};
            for (int i = 0; i < m.argCount(); ++i)
                f.params.push_back({text(m.argNames[i]), m.args[i], PARAMFLAG_FIN});
            t->functions.push_back(std::move(f));
            continue;
        }
        t->functions.push_back({m.dispid, name, INVOKE_PROPERTYGET, {}, m.type, flags, slotOffset(slot++), {}});
        // Only a read-write property gets a second, put entry under the same dispatch id, with one
        // in-parameter "Value" of the property's type and no result.
        if (m.kind == MemberKind::Property)
            t->functions.push_back({m.dispid, name, INVOKE_PROPERTYPUT, {{QStringLiteral("Value"), m.type, PARAMFLAG_FIN}},
                                    VT_EMPTY, flags, slotOffset(slot++), {}});
    }
    // The table size through the last slot used, IUnknown's and IDispatch's seven included.
    t->vtableBytes = std::uint16_t(slot * int(sizeof(void*)));
    return t;
}

// An event's arguments as the event table writes them: "name: TYPE[ byref], ...".
std::vector<TypeParam> eventParams(std::string_view arguments)
{
    std::vector<TypeParam> params;
    // "Key: I2 byref" gives the name "Key", type VT_I2 | VT_BYREF and in/out flags; an empty text
    // yields no parameters, and an unrecognised type word leaves VT_EMPTY.
    for (const QString& part : text(arguments).split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.section(u':', 0, 0).trimmed();
        const QStringList type = part.section(u':', 1).simplified().split(u' ');
        VARTYPE vt = VT_EMPTY;
        if (type.value(0) == u"I2")
            vt = VT_I2;
        else if (type.value(0) == u"I4")
            vt = VT_I4;
        else if (type.value(0) == u"BSTR")
            vt = VT_BSTR;
        else if (type.value(0) == u"VARIANT")
            vt = VT_VARIANT;
        else if (type.value(0) == u"BOOL")
            vt = VT_BOOL;
        const bool byRef = type.contains(QStringLiteral("byref"));
        params.push_back({name, VARTYPE(byRef ? vt | VT_BYREF : vt),
                          std::uint16_t(byRef ? PARAMFLAG_FIN | PARAMFLAG_FOUT : PARAMFLAG_FIN)});
    }
    return params;
}

std::shared_ptr<const TypeDescription> makeEventsType()
{
    auto t = std::make_shared<TypeDescription>();
    t->name = QStringLiteral("IQuarvelEvents");
    t->help = QString::fromLatin1(kQuarvelEventsHelpText);
    t->guid = DIID_IQuarvelEvents;
    t->kind = TKIND_DISPATCH;
    for (const QuarvelEvent& e : kQuarvelEvents)
        t->functions.push_back({e.dispid, text(e.name), INVOKE_FUNC, eventParams(e.arguments), VT_EMPTY, 0, 0, {}});
    return t;
}

std::shared_ptr<const TypeDescription> makeClassType()
{
    auto t = std::make_shared<TypeDescription>();
    t->name = QStringLiteral("QuarvelX");
    t->guid = CLSID_QuarvelX;
    t->kind = TKIND_COCLASS;
    t->typeFlags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
    t->implemented = {{quarvelInterfaceType(), IMPLTYPEFLAG_FDEFAULT},
                      {quarvelEventsType(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    return t;
}

} // namespace

std::shared_ptr<const TypeDescription> quarvelInterfaceType()
{
    static const std::shared_ptr<const TypeDescription> type = makeInterfaceType();
    return type;
}

std::shared_ptr<const TypeDescription> quarvelEventsType()
{
    static const std::shared_ptr<const TypeDescription> type = makeEventsType();
    return type;
}

std::shared_ptr<const TypeDescription> quarvelClassType()
{
    static const std::shared_ptr<const TypeDescription> type = makeClassType();
    return type;
}

} // namespace rir::com
