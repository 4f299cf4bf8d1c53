#include "platform/fonts/QtFontEngine.h"

#include "platform/AsciiCase.h"
#include "platform/fonts/FontFaces.h"

#include <QFontInfo>

#include <array>

namespace rir {

struct QtFontEngine::Entry {
    QFont font;
    std::unique_ptr<QFontMetrics> metrics;
    TextMetrics textMetrics;
    bool symbol = false;
    std::array<int, 256> charWidths; // -1 until measured
    QHash<QString, int> widths;
};

namespace {
constexpr qsizetype kWidthCacheLimit = 4096;
}

std::size_t QtFontEngine::KeyHash::operator()(const Key& k) const
{
    std::size_t h = ascii::hash(k.name);
    h ^= std::size_t(k.pixelSize) * 1000003u;
    h ^= (std::size_t(k.bold) << 1) | (std::size_t(k.italic) << 2) | (std::size_t(k.underline) << 3)
        | (std::size_t(k.strikeOut) << 4);
    return h;
}

QtFontEngine::QtFontEngine() = default;
QtFontEngine::~QtFontEngine() = default;

QtFontEngine& QtFontEngine::instance()
{
    static QtFontEngine engine;
    return engine;
}

QtFontEngine::Entry& QtFontEngine::entry(const Font& font)
{
    // Layout asks for the same font many times in a row.
    if (m_last && font.name() == m_lastFont.name() && font.pixelSize() == m_lastFont.pixelSize()
        && font.bold() == m_lastFont.bold() && font.italic() == m_lastFont.italic()
        && font.underline() == m_lastFont.underline() && font.strikeOut() == m_lastFont.strikeOut())
        return *m_last;
    Key key{ascii::toLower(font.name()), font.pixelSize(), font.bold(), font.italic(), font.underline(),
        font.strikeOut()};
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        auto e = std::make_unique<Entry>();
        e->charWidths.fill(-1);
        e->symbol = fontfaces::isSymbolFace(font.name());
        QFont f(fontfaces::resolveFamily(font.name()));
        f.setPixelSize(key.pixelSize);
        f.setBold(font.bold());
        f.setItalic(font.italic());
        f.setUnderline(font.underline());
        f.setStrikeOut(font.strikeOut());
        f.setKerning(false);
        f.setStyleStrategy(QFont::PreferDefault);
        if (e->symbol)
            f.setFamilies(fontfaces::symbolFamilies());
        e->font = f;
        e->metrics = std::make_unique<QFontMetrics>(f);
        TextMetrics& tm = e->textMetrics;
        tm.ascent = e->metrics->ascent();
        tm.descent = e->metrics->descent();
        if (e->symbol) {
            // STIX's own line metrics leave room for its tallest signs; its letters are cut
            // on the proportions of the Times-like text face, so they stand on that face's
            // line: ascent and descent come from it.
            QFont text(fontfaces::resolveFamily(u"Times New Roman"));
            text.setPixelSize(key.pixelSize);
            const QFontMetrics tmText(text);
            tm.ascent = tmText.ascent();
            tm.descent = tmText.descent();
        }
        tm.height = tm.ascent + tm.descent;
        tm.internalLeading = std::max(0, tm.height - key.pixelSize);
        tm.externalLeading = std::max(0, e->metrics->leading());
        tm.averageCharWidth = e->metrics->averageCharWidth();
        tm.maxCharWidth = e->metrics->maxWidth();
        it = m_entries.emplace(key, std::move(e)).first;
    }
    m_lastFont = font;
    m_last = it->second.get();
    return *m_last;
}

TextMetrics QtFontEngine::textMetrics(const Font& font)
{
    return entry(font).textMetrics;
}

QSize QtFontEngine::textExtent(const Font& font, QStringView text)
{
    Entry& e = entry(font);
    if (text.isEmpty())
        return QSize(0, e.textMetrics.height);
    if (text.size() == 1 && text[0].unicode() < 256) {
        int& w = e.charWidths[text[0].unicode()];
        if (w < 0)
            w = e.metrics->horizontalAdvance(e.symbol ? fontfaces::symbolTextToUnicode(text) : text.toString());
        return QSize(w, e.textMetrics.height);
    }
    const QString key = text.toString();
    auto it = e.widths.constFind(key);
    int w;
    if (it != e.widths.constEnd()) {
        w = *it;
    } else {
        w = e.metrics->horizontalAdvance(e.symbol ? fontfaces::symbolTextToUnicode(text) : key);
        if (e.widths.size() >= kWidthCacheLimit)
            e.widths.clear();
        e.widths.insert(key, w);
    }
    return QSize(w, e.textMetrics.height);
}

const QFont& QtFontEngine::qtFont(const Font& font)
{
    return entry(font).font;
}

QString QtFontEngine::displayText(const Font& font, QStringView text)
{
    if (fontfaces::isSymbolFace(font.name()))
        return fontfaces::symbolTextToUnicode(text);
    return text.toString();
}

} // namespace rir
