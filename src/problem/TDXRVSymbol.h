// TTDXRVSymbolItemInfo: the symbol item (kind -300), a small equation in the linear syntax that
// flows in a line of text like a character. It typesets its text with its own equation
// document in the font of a text style of the sheet, puts the equation's baseline on the text
// baseline, paints in the selection colours when selected, lays the equation out again at the
// resolution of the device it paints on (printers, previews) and exports its linear text.
#pragma once

#include "platform/richview/CustomRVItemInfo.h"

#include <memory>

namespace rir {

class TKvEqDocument;

class TTDXRVSymbolItemInfo : public TRVRectItemInfo {
public:
    // An item of list `data` (may be none) showing `text` in text style `textStyleNo`.
    TTDXRVSymbolItemInfo(TCustomRVData* data, const QString& text, int textStyleNo);
    ~TTDXRVSymbolItemInfo() override;

    const QString& SymbolText() const { return text; }
    // A different text is typeset afresh.
    void SetSymbolText(const QString& symbolText);
    int TextStyleNo() const { return m_textStyleNo; }
    void SetTextStyleNo(int no);
    // Copies the text style and the symbol text of another symbol item, then the common fields.
    void Assign(const TTDXRVSymbolItemInfo& source);

    // Makes the document when there is none, gives it the text style's font and takes its size.
    void ApplyTextStyle();
    // The typeset equation (made on demand).
    TKvEqDocument& Document() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Descent() const { return m_descent; }

    int itemTextStyle() const override { return m_textStyleNo; }
    void setItemTextStyle(int no) override { SetTextStyleNo(no); }
    bool isHyperlink(const TRVStyle& style) const override;
    void attached(TCustomRVData* data) override;
    void styleChanged() override { ApplyTextStyle(); }
    QString plainText() const override { return text; }

    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    int contentDescent(const TRVStyle& style) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;

    // The text shown when the symbol text does not read.
    static constexpr const char16_t* ErrorText = u"!!ERROR";

    // Registers the class for kind -300 with the rich-text layer (once).
    static void Register();

private:
    void ensureDocument() const;
    void applyStyle(const TRVStyle& sheet);
    // Typesets the item again unless its sizes were taken in this sheet, as it stands now, and
    // in the item's text style.
    void sizeFor(const TRVStyle& sheet) const;

    int m_textStyleNo = 0;
    mutable std::unique_ptr<TKvEqDocument> m_document;
    int m_width = 0, m_height = 0, m_descent = 0;
    // The sheet, the generation of it and the text style the sizes were taken with.
    const TRVStyle* m_sheet = nullptr;
    int m_sheetGeneration = -1;
    int m_sizedStyleNo = -1;
};

} // namespace rir
