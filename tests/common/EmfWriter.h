// EMF pictures written record by record, for the tests and benchmarks of metafile pictures.
#pragma once

#include <QByteArray>

#include <array>
#include <initializer_list>

namespace rirtest {

inline void putLittleEndian(QByteArray& b, quint32 v, int bytes = 4)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The records of an EMF picture, then the picture: its header, the records and the end
// record. The picture is made on a device of 1000 x 1000 pixels, 250 x 250 mm (4 pixels a
// millimetre); by default it is 25 x 25 mm, so that its frame is 100 x 100 reference pixels and
// a 100 x 100 target shows it pixel for pixel.
struct EmfWriter {
    QByteArray body;
    quint32 records = 0;

    // One record: its fields (32 bits each), then `extra`, padded to 32 bits.
    EmfWriter& rec(quint32 type, std::initializer_list<qint64> fields = {}, const QByteArray& extra = {})
    {
        QByteArray data;
        for (qint64 f : fields)
            putLittleEndian(data, quint32(f));
        data += extra;
        while (data.size() % 4)
            data.append('\0');
        putLittleEndian(body, type);
        putLittleEndian(body, quint32(8 + data.size()));
        body += data;
        ++records;
        return *this;
    }

    // `bounds` in the device's pixels and `frame` in hundredths of a millimetre (left, top,
    // right, bottom); `handles` the size of the object table.
    QByteArray bytes(quint16 handles = 8, std::array<qint64, 4> bounds = {0, 0, 100, 100},
                     std::array<qint64, 4> frame = {0, 0, 2500, 2500}) const
    {
        QByteArray h;
        putLittleEndian(h, 1);
        putLittleEndian(h, 88);
        for (qint64 v : bounds)
            putLittleEndian(h, quint32(v));
        for (qint64 v : frame)
            putLittleEndian(h, quint32(v));
        putLittleEndian(h, 0x464D4520u);
        putLittleEndian(h, 0x10000);
        putLittleEndian(h, quint32(88 + body.size() + 20));
        putLittleEndian(h, records + 2);
        putLittleEndian(h, handles, 2);
        putLittleEndian(h, 0, 2);
        for (int i = 0; i < 3; ++i)
            putLittleEndian(h, 0);
        for (qint64 v : {1000, 1000, 250, 250})
            putLittleEndian(h, quint32(v));
        QByteArray end;
        for (qint64 v : {14, 20, 0, 16, 20})
            putLittleEndian(end, quint32(v));
        return h + body + end;
    }
};

// An EMF that draws the character x in each of `faces` faces, "Face <first>" on: text in a
// face the picture has not drawn with makes that font first.
inline QByteArray manyFacesMetafile(int first, int faces)
{
    enum : quint32 { SELECTOBJECT = 37, EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTW = 84 };
    EmfWriter e;
    QByteArray x;
    putLittleEndian(x, u'x', 2);
    for (int i = 0; i < faces; ++i) {
        QByteArray font;
        for (quint32 v : {quint32(-20), 0u, 0u, 0u, 400u, 0u, 0u})
            putLittleEndian(font, v);
        const QByteArray face = "Face " + QByteArray::number(first + i);
        for (int c = 0; c < 32; ++c)
            putLittleEndian(font, c < face.size() ? quint32(face.at(c)) : 0u, 2);
        e.rec(EXTCREATEFONTINDIRECTW, {1}, font).rec(SELECTOBJECT, {1});
        e.rec(EXTTEXTOUTW, {0, 0, 100, 100, 1, 0, 0, i % 90, 50, 1, 76, 0, 0, 0, 0, 0, 0}, x);
    }
    return e.bytes();
}

} // namespace rirtest
