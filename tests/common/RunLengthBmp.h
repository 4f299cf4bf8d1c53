// A BMP of 8 bits a pixel, run-length coded, that ends at once: millions of pixels in about a
// kilobyte, as an attacker would hand a document.
#pragma once

#include <QByteArray>
#include <QtEndian>

namespace rirtest {

inline QByteArray runLengthBmp(int width, int height)
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(1, char(i)) + char(i) + char(255 - i) + '\0';
    const QByteArray data("\x04\x07\x00\x01", 4);
    const quint32 offset = 14 + 40 + quint32(palette.size());
    QByteArray bmp(14 + 40, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(offset + quint32(data.size()), bmp.data() + 2);
    qToLittleEndian<quint32>(offset, bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(width, bmp.data() + 18);
    qToLittleEndian<qint32>(height, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(8, bmp.data() + 28);
    qToLittleEndian<quint32>(1, bmp.data() + 30);   // run-length coded
    qToLittleEndian<quint32>(quint32(data.size()), bmp.data() + 34);
    qToLittleEndian<quint32>(256, bmp.data() + 46);
    return bmp + palette + data;
}

} // namespace rirtest
