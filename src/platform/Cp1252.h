// The Windows-1252 code page: the one table of the project between its bytes and Unicode.
// Bytes 0x80-0x9F map as Windows maps them (0x80 is the euro sign); the five bytes that
// Windows leaves undefined there (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the same code point,
// so every byte survives a round trip.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace rir::cp1252 {

// The Unicode character of one byte.
char16_t toUnicode(std::uint8_t byte);

// The byte of one Unicode character, or nullopt when the code page has none.
std::optional<std::uint8_t> fromUnicode(char16_t c);

// Whole texts. Characters without a byte become `replacement` when encoding.
QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text, char replacement = '?');

} // namespace rir::cp1252
