#include "platform/fonts/QtFontEngine.h"

#include "platform/AsciiCase.h"
#include "platform/fonts/FontFaces.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextLayout>

#include <array>
#include <optional>

namespace rir {

namespace {

constexpr qsizetype kWidthCacheLimit = 4096;
constexpr qsizetype kGlyphCacheLimit = 1024;

// The characters of numbers as values show them. A text made of them only is measured as the
// sum of their advances, in Qt's 1/64 pixel units and rounded once as Qt rounds a text's width,
// when every neighbouring pair in it was found as wide as its two characters in that font
// (kerning is off; a font that joins or shapes a pair anyway is measured by Qt).
constexpr char16_t kSummable[] = u" $%(),-./0123456789:";
constexpr int kSummableCount = int(std::size(kSummable)) - 1;

constexpr std::array<signed char, 128> summableIndexTable()
{
    std::array<signed char, 128> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < kSummableCount; ++i)
        t[kSummable[i]] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 128> kSummableIndex = summableIndexTable();

// A width in 1/64 pixel units as Qt measures it.
qint64 fixedWidth(const QFontMetricsF& metrics, const QString& text)
{
    return qRound64(metrics.horizontalAdvance(text) * 64);
}

} // namespace

bool ShapesLeftToRight(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0x0590 && u < 0x0900) || u == 0x2028 || u == 0x2029
            || (u >= 0x200E && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)
            || (u >= 0xFB1D && u < 0xFE00) || (u >= 0xFE70 && u <= 0xFEFF) || c.isSurrogate())
            return false;
    }
    return true;
}

QList<QGlyphRun> ShapedGlyphRuns(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs;
    if (line.isValid()) {
        runs = line.glyphRuns();
        // From the line's top to its baseline.
        const qreal ascent = line.ascent();
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= ascent;
            run.setPositions(positions);
        }
    }
    return runs;
}

struct QtFontEngine::Entry {
    QFont font;
    std::unique_ptr<QFontMetrics> metrics;
    TextMetrics textMetrics;
    bool symbol = false;
    std::array<int, 256> charWidths; // -1 until measured
    QHash<QString, int> widths;
    // The summed measuring: the advances in 1/64 pixel (-1 until measured) and, per pair,
    // whether it is as wide as its two characters (-1 until measured).
    std::unique_ptr<QFontMetricsF> metricsF;
    std::array<qint64, kSummableCount> advances;
    std::array<signed char, kSummableCount * kSummableCount> pairAdds;
    QHash<QString, QList<QGlyphRun>> glyphRuns;
    std::optional<QRawFont> rawFont;  // made for the first summed text drawn

    qint64 advance(int i)
    {
        if (advances[i] < 0)
            advances[i] = fixedWidth(*metricsF, QString(QChar(kSummable[i])));
        return advances[i];
    }
    bool pairAddsUp(int a, int b)
    {
        signed char& known = pairAdds[a * kSummableCount + b];
        if (known < 0) {
            const QChar pair[2] = {QChar(kSummable[a]), QChar(kSummable[b])};
            known = fixedWidth(*metricsF, QString(pair, 2)) == advance(a) + advance(b);
        }
        return known != 0;
    }
    // The width of a text of summable characters, or -1 for another text.
    int summedWidth(QStringView text)
    {
        if (symbol)
            return -1;
        qint64 sum = 0;
        int before = -1;
        for (QChar c : text) {
            const int i = c.unicode() < 128 ? kSummableIndex[c.unicode()] : -1;
            if (i < 0 || (before >= 0 && !pairAddsUp(before, i)))
                return -1;
            sum += advance(i);
            before = i;
        }
        // Qt rounds the sum to the nearest pixel, halves up.
        return int((sum + 32) >> 6);
    }
    // A text that summedWidth measures, drawn: its characters' glyphs one after another at
    // their advances, as shaping places them (kerning is off and every pair was found to add
    // up). None when the font lacks one of the glyphs (another face draws it).
    std::optional<QGlyphRun> summedGlyphRun(const QString& text)
    {
        if (!rawFont)
            rawFont = QRawFont::fromFont(font);
        const QList<quint32> glyphs = rawFont->glyphIndexesForString(text);
        if (glyphs.size() != text.size() || glyphs.contains(0u))
            return std::nullopt;
        const QList<QPointF> advances = rawFont->advancesForGlyphIndexes(glyphs);
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        qreal x = 0;
        for (const QPointF& a : advances) {
            positions.append(QPointF(x, 0));
            x += a.x();
        }
        QGlyphRun run;
        run.setRawFont(*rawFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        return run;
    }
};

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
        e->metricsF = std::make_unique<QFontMetricsF>(f);
        e->advances.fill(-1);
        e->pairAdds.fill(-1);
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
    if (const int summed = e.summedWidth(text); summed >= 0)
        return QSize(summed, e.textMetrics.height);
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

const QList<QGlyphRun>* QtFontEngine::glyphRuns(const Font& font, QStringView text)
{
    Entry& e = entry(font);
    if (e.font.underline() || e.font.strikeOut() || e.font.overline() || !ShapesLeftToRight(text))
        return nullptr;
    const QString key = text.toString();
    auto it = e.glyphRuns.constFind(key);
    if (it != e.glyphRuns.constEnd())
        return &*it;
    QList<QGlyphRun> runs;
    if (std::optional<QGlyphRun> summed = e.summedWidth(text) >= 0 ? e.summedGlyphRun(key) : std::nullopt)
        runs.append(*summed);
    else
        runs = ShapedGlyphRuns(e.symbol ? fontfaces::symbolTextToUnicode(text) : key, e.font);
    if (e.glyphRuns.size() >= kGlyphCacheLimit)
        e.glyphRuns.clear();
    return &*e.glyphRuns.insert(key, std::move(runs));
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
