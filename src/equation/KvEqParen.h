// A bracket ( ) [ ] { } that the row pairs with its partner and stretches to the content
// between them; a tall bracket is drawn with strokes instead of the font glyph.
#pragma once

#include "equation/KvEqChar.h"

namespace rir {

class TKvEqParen : public TKvEqChar {
public:
    explicit TKvEqParen(QChar c) : TKvEqChar(c) {}
    ~TKvEqParen() override;
    TKvEqParen* AsParen() final { return this; }

    TKvEqMetrics CalcMetrics() override;
    void Paint(Canvas& canvas) override;
    bool IsMatched() override;
    TKvEqNodePtr Clone() override { return std::make_unique<TKvEqParen>(Code); }
    QString WriteText() override;
    const char* ClassName() const override { return "TKvEqParen"; }

    bool IsOpening() const;
    bool IsClosing() const;
    // Store, and invalidate upwards when the value changed.
    void SetStretchAscent(int v);
    void SetStretchDescent(int v);
    int StretchAscent() const { return m_stretchAscent; }
    int StretchDescent() const { return m_stretchDescent; }
    int GlyphWidth() const { return m_glyphWidth; }
    int GlyphHeight() const { return m_glyphHeight; }
    // Whether the bracket is drawn with strokes (its stretch is well above the glyph height).
    bool DrawsStrokes() const;

    TKvEqParen* Partner() const { return m_partner; }
    void SetPartner(TKvEqParen* p) { m_partner = p; }

private:
    void PaintStrokes(Canvas& canvas);

    int m_stretchAscent = 0;
    int m_stretchDescent = 0;
    int m_glyphWidth = 0;
    int m_glyphHeight = 0;
    TKvEqParen* m_partner = nullptr;
    int m_leading = 0;
};

} // namespace rir
