// The expression server's GIF replies: any bytes either decode into a bounded image or
// give none.
#include "net/MathClient.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage image = rir::TMathClient::LoadGifImage(bytes);
    if (!image.isNull()
        && (image.width() > rir::TMathClient::MaxImageSide || image.height() > rir::TMathClient::MaxImageSide))
        std::abort();
    return 0;
}
