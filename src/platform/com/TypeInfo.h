// Type information built from a plain description of a type (its functions with their ids,
// names, parameters and help texts, or the types a class implements), and the enumerators of
// connection points and connections. A component describes its types once; the objects made
// here answer a host's questions from that description.
#pragma once

#include "platform/com/Com.h"

#include <QString>

#include <memory>
#include <vector>

namespace rir::com {

struct TypeParam {
    QString name;
    VARTYPE vt;
    std::uint16_t flags = PARAMFLAG_FIN;
};

struct TypeFunction {
    DISPID memid;
    QString name;
    INVOKEKIND invoke;
    std::vector<TypeParam> params;
    VARTYPE result = VT_EMPTY;
    std::uint16_t flags = 0;
    std::int16_t vtableOffset = 0;
    QString help;
};

struct TypeDescription;

struct ImplementedType {
    std::shared_ptr<const TypeDescription> type;
    std::int32_t flags; // IMPLTYPEFLAG_...
};

struct TypeDescription {
    QString name;
    QString help;
    GUID guid;
    TYPEKIND kind;
    std::uint16_t typeFlags = 0;
    std::uint16_t major = 1, minor = 0;
    std::uint16_t vtableBytes = 0;
    std::vector<TypeFunction> functions; // in the order of the type
    std::vector<ImplementedType> implemented; // a class's interfaces
};

// A type information object with one reference.
ITypeInfo* createTypeInfo(std::shared_ptr<const TypeDescription> type);

// An enumerator over the points (each referenced while the enumerator lives), with one
// reference.
IEnumConnectionPoints* createConnectionPointEnum(const std::vector<IConnectionPoint*>& points);
// An enumerator over the connections (their sinks referenced while it lives), with one
// reference.
IEnumConnections* createConnectionEnum(const std::vector<CONNECTDATA>& connections);

} // namespace rir::com
