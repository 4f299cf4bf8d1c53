// PNG files written with zlib at once (Qt's writer takes seconds for a large one), among them
// a colour picture of its own (plainPng): `width` x `height` pixels of 8-bit RGB, each row one
// colour made from `seed` and the row, so that pictures of different seeds differ in their
// bytes and in their pixels; a few dozen KB however large, decoded to 4 bytes a pixel.
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace rirtest {

// A PNG file of `raw`, its rows each led by their filter byte, deflated at `level` (1 to 9),
// with the header's bits a sample and colour type (0 grey, 2 RGB).
inline QByteArray pngOf(int width, int height, int bitDepth, int colourType, const QByteArray& raw, int level)
{
    const auto be32 = [](QByteArray& b, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(char((v >> shift) & 0xFF));
    };
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), level);
    packed.resize(qsizetype(packedSize));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        be32(png, quint32(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        png += typed;
        be32(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    };
    QByteArray header;
    be32(header, quint32(width));
    be32(header, quint32(height));
    header += char(bitDepth);
    header += char(colourType);
    header.append("\x00\x00\x00", 3); // deflate, adaptive filters, not interlaced
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", QByteArray());
    return png;
}

inline QByteArray plainPng(int width, int height, int seed)
{
    QByteArray raw;
    raw.reserve(qsizetype(height) * (qsizetype(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        const char rgb[3] = {char(seed * 37 + y / 100), char(seed * 91), char(seed * 13 + y / 7)};
        for (int x = 0; x < width; ++x)
            raw.append(rgb, 3);
    }
    return pngOf(width, height, 8, 2, raw, 1);
}

} // namespace rirtest
