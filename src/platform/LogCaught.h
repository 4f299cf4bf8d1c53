// Writing to the log what a handler at the edge of the event loop caught and kept from
// crossing it: no failure there ends the program, and none goes without a word.
#pragma once

#include "platform/Exception.h"

#include <QtGlobal>

namespace rir {

// Call inside a catch block only: logs `where` and the text of the exception being handled.
inline void logCaught(const char* where) noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning("%s failed: %s", where, qUtf8Printable(exceptionText(e)));
    } catch (...) {
        qWarning("%s failed with an exception of no known type", where);
    }
}

} // namespace rir
