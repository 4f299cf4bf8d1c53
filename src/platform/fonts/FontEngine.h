// The font engine measures text for layout code (equations, graphs, figures). Every
// measurement is made at the font's own pixels per inch (96 for screen fonts), never at the
// resolution of the device that draws, so a layout stays the same on screen, in an image and
// on paper. The process has one current engine; tests install a fake one with fixed metrics.
#pragma once

#include "platform/fonts/Font.h"

#include <QSize>
#include <QStringView>
#include <memory>

namespace rir {

// Text metrics in the sense of the classic text-metric record: height = ascent + descent;
// internal leading = height - the font's pixel size (the room for accents inside the ascent).
struct TextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int averageCharWidth = 0;
    int maxCharWidth = 0;
};

class FontEngine {
public:
    virtual ~FontEngine() = default;

    virtual TextMetrics textMetrics(const Font& font) = 0;
    // Advance width of the text and the font's height. In the "Symbol" face every character
    // below 256 is a Symbol-font byte.
    virtual QSize textExtent(const Font& font, QStringView text) = 0;

    int textWidth(const Font& font, QStringView text) { return textExtent(font, text).width(); }

    // The current engine: the installed one, else the process-wide Qt engine.
    static FontEngine& current();
    // Installs an engine (not owned; nullptr restores the Qt engine) and returns the previous one.
    static FontEngine* install(FontEngine* engine);
    // Counts the installs: what was measured under one engine may measure otherwise after.
    static int generation();
};

// Installs an engine for the lifetime of the guard and restores the previous one afterwards.
class ScopedFontEngine {
public:
    explicit ScopedFontEngine(std::unique_ptr<FontEngine> engine)
        : m_engine(std::move(engine)), m_previous(FontEngine::install(m_engine.get())) {}
    ~ScopedFontEngine() { FontEngine::install(m_previous); }
    ScopedFontEngine(const ScopedFontEngine&) = delete;
    ScopedFontEngine& operator=(const ScopedFontEngine&) = delete;

    FontEngine& engine() { return *m_engine; }

private:
    std::unique_ptr<FontEngine> m_engine;
    FontEngine* m_previous;
};

} // namespace rir
