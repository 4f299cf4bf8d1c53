#include "problem/TDXRVControl.h"

#include "equation/KvEqEditor.h"
#include "equation/KvEqLabel.h"
#include "platform/richview/ControlDescent.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/CustomRVData.h"

#include <QPainter>

namespace rir {

TTDXRVControlItemInfo::TTDXRVControlItemInfo(TCustomRVData* data, int textStyleNo)
    : TTDXRVControlItemInfo(data, nullptr, rvvaBaseline, textStyleNo)
{
}

TTDXRVControlItemInfo::TTDXRVControlItemInfo(TCustomRVData* data, QWidget* control, TRVVAlign vAlign, int textStyleNo)
    : TRVControlItemInfo(rvkind::ProblemControl, nullptr, vAlign)
{
    (void)data;
    setTextStyleNo(textStyleNo);
    if (control)
        setControl(control, true);
}

void TTDXRVControlItemInfo::Assign(const TRVControlItemInfo& source)
{
    if (source.styleNo == rvkind::ProblemControl)
        setTextStyleNo(source.textStyleNo());
    text = source.text;
    copyRectFrom(source);
    percentWidth = source.percentWidth;
}

const TRVStyle* TTDXRVControlItemInfo::StyleSheet() const
{
    return owner() ? owner()->style() : nullptr;
}

void TTDXRVControlItemInfo::applyTextStyle()
{
    // An item not in a list yet, or without a control, has nothing to apply (a control is given
    // its style when the item joins a list).
    const TRVStyle* sheet = StyleSheet();
    if (!sheet)
        return;
    // A value still to be made is measured in the font it will take.
    if (TRVControlMaker* maker = controlMaker(); maker && maker->followsTextStyle()) {
        static_cast<TTDXEqFontControlMaker*>(maker)->SetEqFont(sheet->textStyle(textStyleNo()).logicalFont());
        return;
    }
    QWidget* w = madeControl();
    if (!w)
        return;
    // An equation label draws and measures its text in its equation font alone (colour
    // included) and reads nothing of its widget's font and palette: it takes the equation font
    // only. Setting a widget's font and palette costs more than making the label, and a long
    // problem shows thousands of values.
    const auto font = [&] { return sheet->textStyle(textStyleNo()).logicalFont(); };
    if (auto* label = qobject_cast<TKvEqLabel*>(w)) {
        label->SetEqFont(font());
        return;
    }
    TRVControlItemInfo::applyTextStyle();
    if (auto* editor = dynamic_cast<TKvEqEditor*>(w))
        editor->SetEqFont(font());
}

bool TTDXRVControlItemInfo::printsItself() const
{
    const auto* printer = dynamic_cast<const ControlItemPrint*>(control());
    try {
        return printer && printer->printsItem();
    } catch (...) {
        return false;
    }
}

void TTDXRVControlItemInfo::printItem(QPainter& p, const QRect& rect, bool preview) const
{
    if (auto* printer = dynamic_cast<ControlItemPrint*>(control())) {
        p.save();
        printer->printItem(p, rect, preview);
        p.restore();
    }
}

void TTDXRVControlItemInfo::Register()
{
    static const bool done = [] {
        TCustomRVItemInfo::registerClass(rvkind::ProblemControl, [](TCustomRVData* data, int textStyleNo) {
            return std::make_unique<TTDXRVControlItemInfo>(data, textStyleNo);
        });
        return true;
    }();
    (void)done;
}

} // namespace rir
