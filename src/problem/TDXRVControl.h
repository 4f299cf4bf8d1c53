// TTDXRVControlItemInfo: the control item (kind -301) in which a problem object's control
// stands inside a line of text. The control takes the font of the item's text style and
// follows every change of it (a new number, a changed or renumbered sheet, the editor's style
// conversion); a control that answers the descent query has its own baseline on the text
// baseline, others stand on it; a control that draws its own printed form is asked to.
#pragma once

#include "platform/fonts/Font.h"
#include "platform/richview/RVControlItemInfo.h"

namespace rir {

// The maker of a control that takes the equation font of its item's text style: what it
// promises follows the font.
class TTDXEqFontControlMaker : public TRVControlMaker {
public:
    virtual void SetEqFont(const Font& font) = 0;
    bool followsTextStyle() const final { return true; }
};

class TTDXRVControlItemInfo : public TRVControlItemInfo {
public:
    // An item of list `data` (may be none) without a control yet.
    TTDXRVControlItemInfo(TCustomRVData* data, int textStyleNo);
    // An item holding `control` (owned) with the given vertical alignment.
    TTDXRVControlItemInfo(TCustomRVData* data, QWidget* control, TRVVAlign vAlign, int textStyleNo);

    int TextStyleNo() const { return textStyleNo(); }
    void SetTextStyleNo(int no) { setTextStyleNo(no); }
    // Copies the text style, then the control item's own fields (not the control).
    void Assign(const TRVControlItemInfo& source);

    // The style sheet the item takes its font from: its list's, or the one it was made with.
    const TRVStyle* StyleSheet() const;

    // Also gives an equation label or editor the style's font for its equation.
    void applyTextStyle() override;
    bool printsItself() const override;
    void printItem(QPainter& p, const QRect& rect, bool preview) const override;

    // Registers the class for kind -301 with the rich-text layer (once; later calls do nothing).
    static void Register();
};

} // namespace rir
