// A font engine with fixed, face-independent metrics for tests of layout numbers. For a font of
// pixel size P: ascent = 8P/9, descent = 2P/9 (integer divisions), height = ascent + descent,
// internal leading = max(0, height - P). Advances: "m" is P wide, the space P/4, every other
// character P/2, and a bold font adds 1 pixel per character.
#pragma once

#include "platform/fonts/FontEngine.h"

namespace rir {

class FakeFontEngine : public FontEngine {
public:
    TextMetrics textMetrics(const Font& font) override;
    QSize textExtent(const Font& font, QStringView text) override;

    static int advance(const Font& font, QChar c);
};

} // namespace rir
