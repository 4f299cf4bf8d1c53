/*
 * Gives face-independent metrics computed from the pixel size P alone. For P=18: ascent 16,
 * descent 4, height 20, internal leading 2; "am" measures 9+18=27 wide (28+1 bold each).
 */
#include "platform/fonts/FakeFontEngine.h"

namespace rir {

TextMetrics FakeFontEngine::textMetrics(const Font& font)
{
    const int p = font.pixelSize();
    TextMetrics tm;
    tm.ascent = 8 * p / 9;
    tm.descent = 2 * p / 9;
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = std::max(0, tm.height - p);
    tm.externalLeading = 0;
    tm.averageCharWidth = p / 2;
    tm.maxCharWidth = p;
    return tm;
}

int FakeFontEngine::advance(const Font& font, QChar c)
{
    const int p = font.pixelSize();
    int w = c == u'm' ? p : (c == u' ' ? p / 4 : p / 2);
    if (font.bold())
        w += 1;
    return w;
}

QSize FakeFontEngine::textExtent(const Font& font, QStringView text)
{
    int w = 0;
    // The width is the sum of the per-character advances, so it has no kerning or shaping.
    for (QChar c : text)
        w += advance(font, c);
    return QSize(w, textMetrics(font).height);
}

} // namespace rir
