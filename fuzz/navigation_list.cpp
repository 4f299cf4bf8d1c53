// Fuzz target of the navigation-list reader: any bytes as the list a course server sends.
// Only the system's own exceptions may come out; a list that reads has its items numbered in
// order and never more of them than the reader accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/NavigationList.h"
#include "platform/Exception.h"

using namespace rir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TNavigationList list = TNavigationListReader::Read(bytes);
        if (list.Items.size() > size_t(TNavigationListReader::MaxItems))
            std::abort();
        for (size_t i = 0; i < list.Items.size(); ++i)
            if (list.Items[i].Ordinal != int(i))
                std::abort();
        if (list.TimeSpent < 0)
            std::abort();
        if (list.FirstUngradedEssay >= int(list.Items.size()))
            std::abort();
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    return 0;
}
