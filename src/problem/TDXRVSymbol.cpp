/*
 * Typesets the item's linear equation text with an equation document the item owns, and caches the
 * width, height and descent it measured with the sheet, that sheet's generation and the style
 * number they came from. The layout queries go through sizeFor, which typesets again only when one
 * of those three differs, while the setters and styleChanged typeset at once through
 * ApplyTextStyle. Painting reuses the same document, changing its font for selection and for the
 * device's resolution.
 */
#include "problem/TDXRVSymbol.h"

#include "equation/KvEqDocument.h"
#include "platform/canvas/PainterCanvas.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVStyle.h"

#include <QPaintDevice>
#include <QPainter>

namespace rir {

TTDXRVSymbolItemInfo::TTDXRVSymbolItemInfo(TCustomRVData* data, const QString& symbolText, int textStyleNo)
    : TRVRectItemInfo(rvkind::Symbol)
{
    // Baseline alignment, with the descent taken in applyStyle, puts the equation's baseline on
    // the line's text baseline.
    vAlign = rvvaBaseline;
    text = symbolText;
    m_textStyleNo = textStyleNo;
    // With a list and a sheet at hand the sizes are taken now; otherwise they wait for attached or
    // the first layout query.
    if (data && data->style())
        applyStyle(*data->style());
}

TTDXRVSymbolItemInfo::~TTDXRVSymbolItemInfo() = default;

void TTDXRVSymbolItemInfo::SetSymbolText(const QString& symbolText)
{
    if (symbolText == text)
        return;
    text = symbolText;
    // Dropping the document makes ensureDocument parse the new text, while setting the same text
    // keeps the typeset document.
    m_document.reset();
    ApplyTextStyle();
}

void TTDXRVSymbolItemInfo::SetTextStyleNo(int no)
{
    if (no == m_textStyleNo)
        return;
    m_textStyleNo = no;
    ApplyTextStyle();
}

void TTDXRVSymbolItemInfo::Assign(const TTDXRVSymbolItemInfo& source)
{
    m_textStyleNo = source.m_textStyleNo;
    SetSymbolText(source.text);
    copyRectFrom(source);
    ApplyTextStyle();
}

void TTDXRVSymbolItemInfo::ensureDocument() const
{
    if (m_document)
        return;
    m_document = std::make_unique<TKvEqDocument>();
    m_document->SetInterpretFunctions(true);
    // Text that fails to parse is replaced by a fresh document showing ErrorText, so the item
    // still has something to measure and draw.
    try {
        m_document->SetText(text);
    } catch (const std::exception&) {
        m_document = std::make_unique<TKvEqDocument>();
        m_document->SetInterpretFunctions(true);
        m_document->SetText(QString::fromUtf16(ErrorText));
    }
}

TKvEqDocument& TTDXRVSymbolItemInfo::Document() const
{
    ensureDocument();
    return *m_document;
}

void TTDXRVSymbolItemInfo::ApplyTextStyle()
{
    // The sheet of the list holding the item comes first, then the sheet the item was last sized
    // in; with neither, only the document is made and the sizes stay as they were.
    if (const TRVStyle* sheet = owner() ? owner()->style() : m_sheet)
        applyStyle(*sheet);
    else
        ensureDocument();
}

void TTDXRVSymbolItemInfo::applyStyle(const TRVStyle& sheet)
{
    ensureDocument();
    m_document->SetFont(sheet.textStyle(m_textStyleNo).logicalFont());
    m_document->Invalidate();
    // The document's row draws its content right of its left margin, which its width leaves
    // out: the item makes room for both so the next text does not touch the formula.
    m_width = m_document->GetWidth() + m_document->PercentOfEm(m_document->GetMargin());
    m_height = m_document->GetHeight();
    // The descent is the part below the baseline: a height of 20 with an ascent of 15 gives 5, and
    // an ascent above the height gives 0.
    m_descent = std::max(0, m_height - m_document->NodeAscent());
    m_sheet = &sheet;
    m_sheetGeneration = sheet.generation();
    m_sizedStyleNo = m_textStyleNo;
}

bool TTDXRVSymbolItemInfo::isHyperlink(const TRVStyle& style) const
{
    // A style number outside the sheet's range counts as no hyperlink.
    return m_textStyleNo >= 0 && m_textStyleNo < style.textStyleCount() && style.textStyle(m_textStyleNo).jump;
}

void TTDXRVSymbolItemInfo::attached(TCustomRVData* data)
{
    // An item made for the list it joins was typeset in its sheet already.
    if (data && data->style())
        sizeFor(*data->style());
}

void TTDXRVSymbolItemInfo::sizeFor(const TRVStyle& sheet) const
{
    // The layout queries are const but fill the caches, hence the const_cast; a sheet edited in
    // place is caught by its generation, a different sheet by its address.
    if (!m_document || m_sheet != &sheet || m_sheetGeneration != sheet.generation() || m_sizedStyleNo != m_textStyleNo)
        const_cast<TTDXRVSymbolItemInfo*>(this)->applyStyle(sheet);
}

QSize TTDXRVSymbolItemInfo::contentSize(const TRVStyle& style, int) const
{
    sizeFor(style);
    return QSize(m_width, m_height);
}

int TTDXRVSymbolItemInfo::contentDescent(const TRVStyle& style) const
{
    sizeFor(style);
    return m_descent;
}

void TTDXRVSymbolItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const
{
    TKvEqDocument& doc = Document();
    Font font = doc.GetFont();
    const Font normal = font;
    bool fontChanged = false;
    p.save();
    // A selected item fills its rect with the selection colour and draws the equation in the
    // selection text colour.
    if (state.selected) {
        p.fillRect(content, color::toQColor(style.selColor));
        font.setColor(color::toQColor(style.selTextColor));
        fontChanged = true;
    }
    {
        PainterCanvas canvas(p);
        canvas.setBrush(Brush(Qt::white, BrushStyle::Clear));
        canvas.translate(content.left(), content.top());
        // A device of another resolution (a printer, a preview) gets the equation laid out
        // at its own resolution, so that it keeps its size on paper.
        const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
        // With no paint device, 96 dpi is assumed.
        if (dpi > 0 && dpi != font.pixelsPerInch()) {
            font.setPixelsPerInch(dpi);
            fontChanged = true;
        }
        // A new font makes the document lay itself out again before drawing, so that colour and
        // resolution changes show in this paint.
        if (fontChanged) {
            doc.SetFont(font);
            doc.Invalidate();
        }
        doc.Draw(canvas);
        // The colour is put back after a selected paint, so that a later unselected paint draws in
        // the style's colour.
        if (state.selected) {
            Font back = doc.GetFont();
            back.setColor(normal.color());
            doc.SetFont(back);
        }
    }
    p.restore();
}

void TTDXRVSymbolItemInfo::Register()
{
    // The static initializer runs once, so repeated calls register the factory only once.
    static const bool done = [] {
        TCustomRVItemInfo::registerClass(rvkind::Symbol, [](TCustomRVData* data, int textStyleNo) {
            return std::make_unique<TTDXRVSymbolItemInfo>(data, QString(), textStyleNo);
        });
        return true;
    }();
    (void)done;
}

} // namespace rir
