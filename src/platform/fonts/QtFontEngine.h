// The font engine on Qt: resolves the logical faces to installed families, sets pixel sizes
// explicitly (so the platform's resolution never enters a measurement) and caches fonts,
// metrics and text widths. Kerning is off, so a text is as wide as the sum of its advances; a
// text of digits and the signs of numbers is measured as that sum, pair by pair checked once.
#pragma once

#include "platform/fonts/FontEngine.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <memory>
#include <unordered_map>

namespace rir {

// Whether the text shapes on one line from left to right as drawing it does: no control
// characters or line and paragraph separators, no right-to-left scripts.
bool ShapesLeftToRight(QStringView text);
// The text shaped in the font as one left-to-right line, its glyphs placed from the baseline's
// start: drawn by a painter that takes pixels as they are, they give the pixels of the text
// drawn (for a text that ShapesLeftToRight, in a font neither underlined, struck out nor
// overlined).
QList<QGlyphRun> ShapedGlyphRuns(const QString& text, const QFont& font);

class QtFontEngine : public FontEngine {
public:
    QtFontEngine();
    ~QtFontEngine() override;

    static QtFontEngine& instance();

    TextMetrics textMetrics(const Font& font) override;
    QSize textExtent(const Font& font, QStringView text) override;

    // The Qt font that draws a logical font (pixel size set, kerning off).
    const QFont& qtFont(const Font& font);
    // The text to hand to Qt: Symbol-face bytes mapped to their Unicode glyphs.
    static QString displayText(const Font& font, QStringView text);
    // The text shaped once in the font: glyphs placed from the baseline's start, which
    // drawn by a painter that takes pixels as they are give the same pixels as drawing the
    // text. None for what shapes otherwise on one line (line breaks, right-to-left scripts)
    // and for underlined or struck-out fonts, which are drawn as text.
    const QList<QGlyphRun>* glyphRuns(const Font& font, QStringView text);

private:
    struct Entry;
    Entry& entry(const Font& font);

    struct Key {
        QString name;
        int pixelSize;
        bool bold, italic, underline, strikeOut;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash> m_entries;
    Entry* m_last = nullptr;
    Font m_lastFont;
};

} // namespace rir
