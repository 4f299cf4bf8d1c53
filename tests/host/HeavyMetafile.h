// A metafile picture that is costly to print, and problems that show a picture: an EMF of
// about 200 KB holding a page of small text (about 32,000 characters, each with its advance,
// as word processors write them), which a printer gets as about a million outline elements.
// The tests of printing and the printing benchmark share them.
#pragma once

#include "common/EmfWriter.h"

#include <QByteArray>
#include <QString>

namespace rirtest {

// 6.5 x 8.5 inches (165.1 x 215.9 mm) made on a device of 4 pixels a millimetre; lines of text
// 5 pixels apart in a font 5 pixels high, 185 characters each, 3.5 pixels apart. Each
// `variant` starts its text elsewhere: pictures of other bytes, as large.
inline QByteArray heavyTextMetafile(int variant = 0)
{
    constexpr int Width = 660, Height = 864, LineHeight = 5, Chars = 185;
    EmfWriter emf;
    enum : quint32 { SETBKMODE = 18, SELECTOBJECT = 37, EXTCREATEFONTINDIRECTW = 82, EXTTEXTOUTW = 84 };
    // The font: 5 pixels high, regular, "Arial".
    QByteArray font;
    for (qint64 v : {-LineHeight, 0, 0, 0, 400})
        putLittleEndian(font, quint32(v));
    font += QByteArray(8, '\0');
    const QString face = QStringLiteral("Arial");
    for (int i = 0; i < 32; ++i)
        putLittleEndian(font, i < face.size() ? face.at(i).unicode() : 0, 2);
    emf.rec(EXTCREATEFONTINDIRECTW, {1}, font).rec(SELECTOBJECT, {1}).rec(SETBKMODE, {1});
    const QString words = QStringLiteral("The sum of the first n odd numbers is n squared, as each odd number adds "
                                         "an L-shaped border to the square before it. ");
    int at = variant;
    for (int y = 2; y + LineHeight <= Height; y += LineHeight) {
        QByteArray text, dx;
        for (int i = 0; i < Chars; ++i) {
            putLittleEndian(text, words.at(at++ % words.size()).unicode(), 2);
            putLittleEndian(dx, (i % 2) ? 4 : 3);
        }
        // Bounds, graphics mode, scales, then the text: reference point, characters, where
        // they start, options, rectangle, where the advances start.
        const qint64 offString = 76, offDx = 76 + text.size();
        emf.rec(EXTTEXTOUTW, {0, y, Width, y + LineHeight, 1, 0, 0, 4, y, Chars, offString, 0, 0, 0, 0, 0, offDx},
            text + dx);
    }
    return emf.bytes(2, {0, 0, Width - 1, Height - 1}, {0, 0, 16510, 21590});
}

// A problem of one frame that shows `picture` (a metafile) `copies` times, each below a line
// "Copy N:".
inline QByteArray problemShowingPicture(const QByteArray& picture, int copies)
{
    QString body;
    const QString tag = QStringLiteral("<image class=\"TMetafile\" img=\"%1\"/>").arg(QString::fromLatin1(picture.toHex()));
    for (int i = 0; i < copies; ++i)
        body += QStringLiteral("<text>Copy %1:</text>").arg(i + 1) + tag;
    return QStringLiteral("<rir><objects/><windows><window name=\"w\"><step name=\"a\"><rvxml><document>%1"
                          "</document></rvxml></step></window></windows><layout type=\"full\"><frame window=\"w\"/>"
                          "</layout><controller><display step=\"a\"/></controller></rir>")
        .arg(body)
        .toUtf8();
}

} // namespace rirtest
