// Control items: a live child widget standing in a line of text. Plain controls are kind -5;
// the problem's control items are kind -301 and also carry the text style whose font the
// control takes. The view places the widget after every layout and scroll.
#pragma once

#include "platform/richview/CustomRVItemInfo.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <QWidget>

namespace rir {

class ControlDescent;

// A control that an item makes only when it is first needed: a value shown in a long text
// costs its size alone until a scroll brings it in (or code asks for the control). Only for
// controls that are disabled and take no focus: such a control waits out of sight anyway.
class TRVControlMaker {
public:
    virtual ~TRVControlMaker() = default;
    // The size and baseline the control will have once made.
    virtual QSize size() const = 0;
    virtual std::optional<int> descent() const = 0;
    // The control, made now (the item owns it from then on); none when it cannot be made.
    virtual QWidget* make() = 0;
    // Whether what it promises follows the font of its item's text style (the kinds of item
    // that know such makers tell them the font; they ask this at every style given, in place
    // of a cast across classes).
    virtual bool followsTextStyle() const { return false; }
};

class TRVControlItemInfo : public TRVRectItemInfo {
public:
    explicit TRVControlItemInfo(int kind = rvkind::Control, QWidget* control = nullptr, TRVVAlign vAlign = rvvaBaseline);
    ~TRVControlItemInfo() override;

    // The control, made now when the item holds only its maker.
    QWidget* control() const
    {
        if (m_maker) [[unlikely]]
            return makeControl();
        return m_control.data();
    }
    // The control if it exists, without making one that waits to be made.
    QWidget* madeControl() const { return m_control.data(); }
    // The item holds a control or one waiting to be made.
    bool hasControl() const { return m_control || m_maker; }
    bool controlWaitsToBeMade() const { return m_maker != nullptr; }
    TRVControlMaker* controlMaker() const { return m_maker.get(); }
    // Takes the control; with `owns` the item deletes it when the item goes.
    void setControl(QWidget* control, bool owns = true);
    // Holds a maker in place of a control (the item owns what it makes); the layout takes the
    // size the maker promises.
    void setControlMaker(std::unique_ptr<TRVControlMaker> maker);
    // Gives the control up without deleting it.
    QWidget* takeControl();
    bool ownsControl() const { return m_owns; }
    // The view that watches the control's size (set by that view; a new control is not watched).
    const QObject* watcher() const { return m_control ? m_watcher : nullptr; }
    void setWatcher(const QObject* view) { m_watcher = view; }
    void setOwnsControl(bool owns) { m_owns = owns; }
    // A mark left by whoever placed the control (who, and when by their own count, and what
    // the placing then read, 0 for nothing) so that a later pass can tell the item needs
    // nothing more; a new control clears it.
    struct PlacedMark {
        const void* by = nullptr;
        std::uint64_t generation = 0;
        std::uint64_t state = 0;
        bool operator==(const PlacedMark&) const = default;
    };
    const PlacedMark& placedMark() const { return m_placedMark; }
    void setPlacedMark(PlacedMark mark) { m_placedMark = mark; }

    // Width as a per cent of the text width (0: the control's own width).
    int percentWidth = 0;
    // A control wider than the text is laid out scaled down to the text's width, keeping its
    // proportions (printed pages: the control is drawn as a picture into that place).
    bool fitToTextWidth = false;
    // On paper a table's column holding the control narrows as for a picture, so that the
    // other columns keep their text; with fitToTextWidth the control is drawn smaller to it.
    bool narrowsOnPaper = false;

    // Text style whose font the control takes; -1 for none.
    int textStyleNo() const { return m_textStyleNo; }
    virtual void setTextStyleNo(int no);
    int itemTextStyle() const override { return m_textStyleNo; }
    void setItemTextStyle(int no) override { setTextStyleNo(no); }
    // Gives the control the font and colour of the text style (the sheet's fallback style
    // for a number outside the sheet).
    virtual void applyTextStyle();
    // Whether the control draws its printed form itself rather than being printed as a picture.
    virtual bool printsItself() const { return false; }
    // Draws the printed form of a control that prints itself.
    virtual void printItem(QPainter& p, const QRect& rect, bool preview) const { (void)p, (void)rect, (void)preview; }

    using TCustomRVItemInfo::asControl;
    TRVControlItemInfo* asControl() override { return this; }
    bool isHyperlink(const TRVStyle& style) const override;
    void attached(TCustomRVData* data) override;
    void styleChanged() override { applyTextStyle(); }

    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    int contentDescent(const TRVStyle& style) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;

private:
    // The size a control wider than `textWidth` is laid out at.
    QSize fittedSize(QSize size, int textWidth) const;
    // The size the control has, or will have once made.
    QSize controlSize() const;
    QWidget* makeControl() const;
    mutable std::unique_ptr<TRVControlMaker> m_maker;
    mutable int m_fittedTextWidth = 0; // the text width of the last layout
    QPointer<QWidget> m_control;
    // The control whose cast to its descent query is kept (a new control is cast again).
    mutable const QWidget* m_descentOf = nullptr;
    mutable const ControlDescent* m_descentQuery = nullptr;
    bool m_owns = true;
    const QObject* m_watcher = nullptr;
    PlacedMark m_placedMark;
    int m_textStyleNo = -1;
};

} // namespace rir
