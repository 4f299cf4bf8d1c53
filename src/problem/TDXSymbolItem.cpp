/*
 * Typesets the item's linear equation text through an equation document built on first use from
 * the text and the item's text style. The document is dropped whenever the text, the style number
 * or the style itself changes, so the next size, descent or paint query builds it again. No sheet
 * is remembered, so a change to the sheet reaches the item only through styleChanged.
 */
#include "problem/TDXSymbolItem.h"

#include "equation/KvEqDocument.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/richview/RVStyle.h"

#include <QPainter>

namespace rir {

TTDXSymbolItem::TTDXSymbolItem(const QString& symbolText, int textStyleNo) : TRVRectItemInfo(rvkind::Symbol)
{
    text = symbolText;
    m_textStyleNo = textStyleNo;
    vAlign = rvvaBaseline;
}

TTDXSymbolItem::~TTDXSymbolItem() = default;

void TTDXSymbolItem::SetSymbolText(const QString& symbolText)
{
    if (symbolText == text)
        return;
    text = symbolText;
    m_document.reset();
}

void TTDXSymbolItem::SetTextStyleNo(int no)
{
    if (no == m_textStyleNo)
        return;
    m_textStyleNo = no;
    m_document.reset();
}

TKvEqDocument& TTDXSymbolItem::document(const TRVStyle& style) const
{
    // The document is kept while the text it was parsed from still matches the item's text.
    if (m_document && m_documentText == text)
        return *m_document;
    m_document = std::make_unique<TKvEqDocument>();
    m_document->SetInterpretFunctions(true);
    m_documentText = text;
    try {
        m_document->SetText(text);
    } catch (const std::exception&) {
        // A parse failure leaves a document showing ErrorText instead.
        m_document = std::make_unique<TKvEqDocument>();
        m_document->SetText(QString::fromUtf16(ErrorText));
    }
    const RVTextStyle& ts = style.textStyle(m_textStyleNo);
    Font font(ts.fontName, ts.size);
    font.setBold(ts.bold);
    font.setItalic(ts.italic);
    font.setUnderline(ts.underline);
    font.setStrikeOut(ts.strikeout);
    const QColor c = color::toQColor(ts.color);
    // A text style colour that gives no valid QColor draws in black.
    font.setColor(c.isValid() ? c : QColor(Qt::black));
    m_document->SetFont(font);
    return *m_document;
}

QSize TTDXSymbolItem::contentSize(const TRVStyle& style, int) const
{
    TKvEqDocument& doc = document(style);
    // The document's row draws its content right of its left margin, which its width leaves
    // out: the item makes room for both so the next text does not touch the formula.
    return QSize(doc.GetWidth() + doc.PercentOfEm(doc.GetMargin()), doc.GetHeight());
}

int TTDXSymbolItem::contentDescent(const TRVStyle& style) const
{
    TKvEqDocument& doc = document(style);
    // The part below the baseline, never negative: a height of 20 with an ascent of 15 gives 5.
    return std::max(0, doc.GetHeight() - doc.NodeAscent());
}

void TTDXSymbolItem::paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState) const
{
    TKvEqDocument& doc = document(style);
    p.save();
    {
        PainterCanvas canvas(p);
        canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
        canvas.translate(content.left(), content.top());
        doc.Draw(canvas);
    }
    p.restore();
}

} // namespace rir

namespace rir {

void TTDXSymbolItem::styleChanged()
{
    m_document.reset();
}

} // namespace rir
