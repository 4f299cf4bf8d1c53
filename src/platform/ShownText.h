// Text that arrived from outside (a server's reply, a console line), as a reason quotes it.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace rir {

// The bytes' UTF-8 text, with each control character (a NUL, a line break, DEL) and each byte
// that is no part of well-formed UTF-8 shown as \xNN: a line that quotes it is whole and tells
// what arrived.
QString ShownBytes(QByteArrayView bytes);
// The same for a text: its control characters shown as \xNN.
QString ShownText(QStringView text);

} // namespace rir
