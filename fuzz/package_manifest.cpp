// Fuzz target of content packages: bytes that begin like a ZIP archive are opened as a
// package (every entry checked, the manifest read, each accepted member read into memory);
// any other bytes are read as the manifest itself. Only the system's own exceptions may come
// out, and nothing may crash or unpack past the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/PackageManifest.h"
#include "platform/Exception.h"
#include "platform/zip/ZipArchive.h"

using namespace rir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TPackageManifest manifest;
    if (!bytes.startsWith("PK")) {
        if (TPackageManifestReader::Read(bytes, manifest))
            for (const TTDXMediaGroup& g : manifest.MediaGroups)
                if (g.ContentType.contains(u' ') || g.Entries.isEmpty() || manifest.FindGroup(g.ContentType) != &g)
                    std::abort();
        return 0;
    }
    zip::ZipLimits limits;
    limits.MaxEntries = 256;
    limits.MaxEntrySize = 1024 * 1024;
    limits.MaxTotalSize = 4 * 1024 * 1024;
    try {
        const auto zip = zip::ZipArchive::openBytes(bytes, limits);
        TPackageManifestReader::Read(*zip, manifest);
        qint64 total = 0;
        for (const QString& name : zip->entryNames()) {
            if (!zip::ZipArchive::refusedName(name).isEmpty())
                std::abort();
            try {
                total += zip->read(name).size();
            } catch (const zip::EZipError&) {
                // Fuzzed input refused with the system's own error: an expected outcome.
            }
        }
        if (total > limits.MaxTotalSize)
            std::abort();
    } catch (const Exception&) {
        // Fuzzed input refused with the system's own error: an expected outcome.
    }
    return 0;
}
