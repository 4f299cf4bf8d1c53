/*
 * Paints a bracket that a row pairs with a partner and stretches over the content between them.
 * The row stores the stretch through SetStretchAscent and SetStretchDescent, which invalidate
 * upwards; CalcMetrics then uses both values as the box's ascent and descent, and it also caches
 * the glyph's width, height and leading. Paint draws the font glyph while the stretch stays near
 * the glyph height, and pen strokes once it is clearly taller. An unpaired bracket is coloured
 * when the document interprets functions and uses colour coding.
 */
#include "equation/KvEqParen.h"

#include "equation/KvEqDocument.h"
#include "equation/KvEqUtils.h"
#include "platform/canvas/Canvas.h"

namespace rir {

TKvEqParen::~TKvEqParen()
{
    // The back pointer is cleared only when the partner still points here, so the surviving
    // bracket holds no dangling pointer.
    if (m_partner && m_partner->m_partner == this)
        m_partner->m_partner = nullptr;
}

bool TKvEqParen::IsOpening() const
{
    return Code == u'(' || Code == u'{' || Code == u'[';
}

bool TKvEqParen::IsClosing() const
{
    return Code == u')' || Code == u'}' || Code == u']';
}

void TKvEqParen::SetStretchAscent(int v)
{
    if (v == m_stretchAscent)
        return;
    // Invalidates upwards only on a change; equal values keep the cached metrics.
    m_stretchAscent = v;
    InvalidateUp();
}

void TKvEqParen::SetStretchDescent(int v)
{
    if (v == m_stretchDescent)
        return;
    m_stretchDescent = v;
    InvalidateUp();
}

TKvEqMetrics TKvEqParen::CalcMetrics()
{
    const Font& font = GetFont();
    const TextMetrics tm = EqTextMetrics(font);
    // Leading, glyph height and glyph width are cached here for DrawsStrokes and the painting
    // code.
    m_leading = tm.internalLeading;
    m_glyphHeight = tm.ascent - tm.internalLeading + tm.descent;
    m_glyphWidth = MeasureText(font, QString(Code)).width();
    const int em = EmWidthOf(font);
    int ascent = tm.ascent - tm.internalLeading, descent = tm.descent;
    // Both stretch values must be at least 1; otherwise the box follows the glyph, without its
    // leading.
    if (m_stretchAscent >= 1 && m_stretchDescent >= 1) {
        ascent = m_stretchAscent;
        descent = m_stretchDescent;
    }
    // The glyph width plus 10 percent of the em on each side: em 20 adds 2 + 2 pixels.
    return TKvEqMetrics(ascent, descent, eqint::add(m_glyphWidth, eqint::mul(2, PercentOf(10, em))), em);
}

bool TKvEqParen::DrawsStrokes() const
{
    // A glyph height of 22 gives round(29.26) = 29, so a stretch of 30 pixels in total draws
    // strokes and one of 29 draws the glyph.
    return eqint::add(m_stretchAscent, m_stretchDescent) > eqint::roundEven(1.33 * m_glyphHeight);
}

void TKvEqParen::Paint(Canvas& canvas)
{
    CanvasStateSaver saver(canvas);
    TKvEqDocument* doc = GetDocument();
    // The colour goes on both the pen, for strokes, and the font, for the glyph.
    if (!m_partner && doc && doc->InterpretFunctions() && doc->ColorCoding()) {
        Pen pen = canvas.pen();
        pen.setColor(doc->UnMatchedParenColor);
        canvas.setPen(pen);
        Font f = canvas.font();
        f.setColor(doc->UnMatchedParenColor);
        canvas.setFont(f);
    }
    if (DrawsStrokes())
        PaintStrokes(canvas);
    else
        canvas.textOut(PercentOf(10, GetEmWidth()), -m_leading, QString(Code));
}

void TKvEqParen::PaintStrokes(Canvas& c)
{
    // The bottom stroke runs on the box's last row, as for the stretchy brackets: a stroke on
    // row Height would stand one pixel below the bracket, and below the equation when the
    // bracket reaches its bottom (onto the frame of the editor around it).
    const int H = GetHeight() - 1;
    // a is the left padding, w the glyph width; at 14 points and above each curved stroke is drawn
    // a second time one pixel inward, for a two-pixel line.
    const int a = PercentOf(10, GetEmWidth());
    const int w = m_glyphWidth;
    const bool twoPixels = GetFont().size() >= 14;
    switch (Code.unicode()) {
    case u'(':
        // The ellipse arcs close the top and bottom ends, and a vertical line at x = a joins them
        // between w - 1 and H - w.
        c.arc(a, 0, 2 * (w + a) + 1, 2 * w + 1, w + a, 0, a, w);
        c.arc(a, H - 2 * w, 2 * (w + a) + 1, H + 1, a, H - w, w + a, H);
        c.moveTo(a, w - 1);
        c.lineTo(a, H - w);
        if (twoPixels) {
            c.arc(a + 1, 0, 2 * (w + a), 2 * w + 1, w + a, 0, a, w);
            c.arc(a + 1, H - 2 * w, 2 * (w + a), H + 1, a, H - w, w + a, H);
            c.moveTo(a + 1, w - 1);
            c.lineTo(a + 1, H - w);
        }
        break;
    case u')':
        c.arc(a - w, 0, a + w + 1, 2 * w + 1, a + w, w, a, 0);
        c.arc(a - w, H - 2 * w, a + w + 1, H + 1, a, H, a + w, H - w);
        c.moveTo(a + w, w);
        c.lineTo(a + w, H - w + 1);
        if (twoPixels) {
            c.arc(a - w + 1, 0, a + w, 2 * w + 1, a + w - 1, w, a, 0);
            c.arc(a - w + 1, H - 2 * w, a + w, H + 1, a, H, a + w - 1, H - w);
            c.moveTo(a + w - 1, w);
            c.lineTo(a + w - 1, H - w + 1);
        }
        break;
    case u'[':
        // Square brackets are three straight strokes: horizontal serifs w wide at rows 0 and H,
        // joined by a vertical line.
        c.polyline({{a + w, 0}, {a, 0}, {a, H}, {a + w, H}});
        break;
    case u']':
        c.polyline({{a, 0}, {a + w, 0}, {a + w, H}, {a, H}});
        break;
    case u'{':
    case u'}': {
        // The brace's indent d is at least 2 and its point sits at half height: w = 8 gives d = 4,
        // and H = 59 gives a point at row 29.
        const int d = std::max(2, w / 2);
        const int m = H / 2;
        if (Code == u'{')
            c.polyline({{a + w, 0}, {a + w - d, d}, {a + w - d, m - d}, {a, m}, {a + w - d, m + d}, {a + w - d, H - d}, {a + w, H}});
        else
            c.polyline({{a, 0}, {a + w - d, d}, {a + w - d, m - d}, {a + w, m}, {a + w - d, m + d}, {a + w - d, H - d}, {a, H}});
        break;
    }
    // Other characters draw nothing as strokes.
    default:
        break;
    }
}

bool TKvEqParen::IsMatched()
{
    // Partners are found when the row is measured.
    if (Parent())
        Parent()->GetMetrics();
    if (m_partner)
        return true;
    TKvEqDocument* doc = GetDocument();
    // Without a partner the bracket counts as matched unless a document interprets functions; with
    // no document it is matched.
    return !(doc && doc->InterpretFunctions());
}

QString TKvEqParen::WriteText()
{
    // Square and curly brackets are written as entities; round ones stay as their character.
    switch (Code.unicode()) {
    case u'[': return QStringLiteral("&lbracket;");
    case u']': return QStringLiteral("&rbracket;");
    case u'{': return QStringLiteral("&lbrace;");
    case u'}': return QStringLiteral("&rbrace;");
    default: return QString(Code);
    }
}

} // namespace rir
