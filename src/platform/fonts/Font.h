// A logical font: face name, whole point size, style and colour. Fonts are values; the font
// engine resolves the face and measures it at the font's pixels per inch (96 on screen).
#pragma once

#include <QColor>
#include <QString>

namespace rir {

class Font {
public:
    Font() = default;
    Font(QString name, int pointSize) : m_name(std::move(name)), m_size(pointSize) {}

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Size in whole points.
    int size() const { return m_size; }
    void setSize(int points) { m_size = points; }

    int pixelsPerInch() const { return m_pixelsPerInch; }
    void setPixelsPerInch(int ppi) { m_pixelsPerInch = ppi > 0 ? ppi : 96; }

    // Character height in pixels (the em size): points scaled to the font's pixels per inch,
    // halves rounded away from zero, at least 1 and at most MaxPixelSize.
    int pixelSize() const;
    static constexpr int MaxPixelSize = 2000;

    bool bold() const { return m_bold; }
    void setBold(bool on) { m_bold = on; }
    bool italic() const { return m_italic; }
    void setItalic(bool on) { m_italic = on; }
    bool underline() const { return m_underline; }
    void setUnderline(bool on) { m_underline = on; }
    bool strikeOut() const { return m_strikeOut; }
    void setStrikeOut(bool on) { m_strikeOut = on; }

    const QColor& color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; }

    bool operator==(const Font& o) const = default;

private:
    QString m_name = QStringLiteral("Arial");
    int m_size = 10;
    int m_pixelsPerInch = 96;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    QColor m_color = QColor(0, 0, 0);
};

inline int Font::pixelSize() const
{
    // Sizes come from documents: the pixel size is kept between 1 and MaxPixelSize so a
    // nonsense size cannot make the font engine rasterise gigantic glyphs.
    const long long points = m_size < 0 ? -(long long)m_size : (long long)m_size;
    const long long px = (points * m_pixelsPerInch + 36) / 72;
    return px < 1 ? 1 : px > MaxPixelSize ? MaxPixelSize : int(px);
}

} // namespace rir
