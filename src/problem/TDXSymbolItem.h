// TTDXSymbolItem: the symbol item (kind -300) the problem makes for "tdxsym" and "symbol"
// tags when no other class is registered for that kind: a small equation in linear syntax,
// typeset in the font of a text style, standing on the text baseline like a character.
#pragma once

#include "platform/richview/CustomRVItemInfo.h"

#include <memory>

namespace rir {

class TKvEqDocument;

class TTDXSymbolItem : public TRVRectItemInfo {
public:
    explicit TTDXSymbolItem(const QString& symbolText = QString(), int textStyleNo = 0);
    ~TTDXSymbolItem() override;

    const QString& SymbolText() const { return text; }
    void SetSymbolText(const QString& symbolText);
    int TextStyleNo() const { return m_textStyleNo; }
    void SetTextStyleNo(int no);

    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    int contentDescent(const TRVStyle& style) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
    void styleChanged() override;
    QString plainText() const override { return text; }

    // The text shown when the symbol text does not read.
    static constexpr const char16_t* ErrorText = u"!!ERROR";

private:
    TKvEqDocument& document(const TRVStyle& style) const;

    int m_textStyleNo = 0;
    mutable std::unique_ptr<TKvEqDocument> m_document;
    mutable QString m_documentText;
};

} // namespace rir
