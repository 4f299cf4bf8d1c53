// A member of the control called as a host calls it: by name, through its dispatch interface.
#pragma once

#include "host/QuarvelInterfaces.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

namespace rirtest {

// Calls the member `name` (a put of the property with `put`) with `args`, which it frees; its
// answer, with its error information in `message` when given.
inline rir::com::HRESULT callMember(rir::com::IQuarvel& q, const char* name, bool put,
                                    std::vector<rir::com::VARIANT> args, QString* message = nullptr)
{
    using namespace rir::com;
    BSTR n = toBstr(QString::fromLatin1(name));
    DISPID id = 0;
    EXPECT_EQ(q.GetIDsOfNames(IID_NULL, &n, 1, 0, &id), S_OK) << name;
    SysFreeString(n);
    std::reverse(args.begin(), args.end());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, std::uint32_t(args.size()), 0};
    if (put) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO e{};
    std::uint32_t err = 0;
    const HRESULT h = q.Invoke(id, IID_NULL, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                               &params, &result, &e, &err);
    if (message)
        *message = fromBstr(e.bstrDescription);
    clearExcepInfo(&e);
    VariantClear(&result);
    for (VARIANT& v : args)
        VariantClear(&v);
    return h;
}

} // namespace rirtest
