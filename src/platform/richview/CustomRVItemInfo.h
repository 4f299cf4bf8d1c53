// Items of a rich-text document. Every item has a kind number: text runs carry the index of
// their text style (0 or more), the other kinds are negative (rvkind below). An item also
// carries its paragraph style, how it joins the item before it (same line, new line inside
// the paragraph, new paragraph), a tag, a hint, a checkpoint and a page break.
#pragma once

#include "platform/Color.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRect;

namespace rir {

class TCustomRVData;
class TRVControlItemInfo;
class TRVStyle;
class Graphic;
class ImageList;

namespace rvkind {
inline constexpr int Break = -1;
inline constexpr int Picture = -3;
inline constexpr int Hotspot = -4;
inline constexpr int Control = -5;
inline constexpr int Bullet = -6;
inline constexpr int HotPicture = -10;
inline constexpr int ListMarker = -11;
inline constexpr int Tab = -12;
inline constexpr int Table = -60;
inline constexpr int Symbol = -300;
inline constexpr int ProblemControl = -301;
} // namespace rvkind

enum TRVVAlign { rvvaBaseline = 0, rvvaMiddle = 1 };

struct RVCheckpoint {
    QString name;
    QString tag;
    int tagNumber = 0;
    bool raiseEvent = true;
    bool operator==(const RVCheckpoint&) const = default;
};

// States an item is painted in.
struct RVPaintState {
    bool hot = false;       // the mouse is over a hyperlink item
    bool selected = false;
    bool printing = false;
};

class TCustomRVItemInfo {
public:
    explicit TCustomRVItemInfo(int styleNo);
    virtual ~TCustomRVItemInfo();
    TCustomRVItemInfo(const TCustomRVItemInfo&) = delete;
    TCustomRVItemInfo& operator=(const TCustomRVItemInfo&) = delete;

    int styleNo;             // text style (>= 0) or kind (< 0)
    int paraNo = 0;          // paragraph style of the paragraph the item belongs to
    QString text;            // the run's text, or the item's name
    QString tag;             // tag of views with string tags
    int tagNumber = 0;       // tag of views with integer tags
    QString hint;
    bool continuesLine = false;    // joins the line of the item before it
    bool lineBreakInPara = false;  // begins a new line inside the paragraph
    bool pageBreakBefore = false;
    bool deleteProtect = false;
    bool unicode = false;          // a text run marked Unicode
    std::optional<RVCheckpoint> checkpoint;

    bool isText() const { return styleNo >= 0; }
    int kind() const { return styleNo; }
    virtual bool isRect() const { return false; }
    // The item as a control item, or null (walks over many items ask each one).
    virtual TRVControlItemInfo* asControl() { return nullptr; }
    const TRVControlItemInfo* asControl() const { return const_cast<TCustomRVItemInfo*>(this)->asControl(); }
    // Breaks and tables stand on a line of their own.
    virtual bool isFullWidth() const { return false; }
    virtual bool isHyperlink(const TRVStyle& style) const;
    // Starts a new paragraph (neither continuing the line nor a line break inside one).
    bool startsParagraph() const { return !continuesLine && !lineBreakInPara; }

    // The item list the item belongs to, once inserted.
    TCustomRVData* owner() const { return m_owner; }
    // Called when the item is inserted into a list (also when moved to another one).
    virtual void attached(TCustomRVData* data);
    // Called when the list's style sheet changed.
    virtual void styleChanged() {}

    // Plain text of the item for text exports.
    virtual QString plainText() const;
    // Copies what every item carries besides its kind and text: paragraph, tags, hint, line
    // joins, protection and checkpoint.
    void copyCommonFrom(const TCustomRVItemInfo& source);

    // ---- text styles an item other than a run follows ----
    // The text style whose look the item takes; -1 when it follows none.
    virtual int itemTextStyle() const { return -1; }
    virtual void setItemTextStyle(int no) { (void)no; }
    // Marks the text styles the item uses: a run its own, other items the one they follow.
    virtual void markStylesInUse(std::vector<bool>& textStyles) const;
    // After text styles were deleted: `textStyleMap` gives every old number its new one.
    virtual void updateStyles(const std::vector<int>& textStyleMap);

    // ---- registry of item classes by kind (for kinds other modules define) ----
    using Factory = std::function<std::unique_ptr<TCustomRVItemInfo>(TCustomRVData* data, int textStyleNo)>;
    static void registerClass(int kind, Factory factory);
    static bool isRegistered(int kind);
    // A new item of a registered kind, or nullptr when the kind has no factory.
    static std::unique_ptr<TCustomRVItemInfo> createRegistered(int kind, TCustomRVData* data, int textStyleNo);

private:
    friend class TCustomRVData;
    TCustomRVData* m_owner = nullptr;
};

// Items with a box of their own inside a line: pictures, bullets, hotspots, controls,
// markers, tabs and the symbol items other modules add.
class TRVRectItemInfo : public TCustomRVItemInfo {
public:
    explicit TRVRectItemInfo(int kind) : TCustomRVItemInfo(kind) {}

    TRVVAlign vAlign = rvvaBaseline;
    int vShift = 0;          // per cent of the item's height, or pixels with vShiftAbs; positive raises
    bool vShiftAbs = false;
    int spacing = 0;         // blank pixels around the item

    bool isRect() const override { return true; }
    // The common fields and the alignment, shift and spacing of another box item.
    void copyRectFrom(const TRVRectItemInfo& source);

    // The item's own size, without spacing; `textWidth` is the width of the text area it
    // stands in.
    virtual QSize contentSize(const TRVStyle& style, int textWidth) const;
    // How far the item reaches below the baseline when standing on it.
    virtual int contentDescent(const TRVStyle& style) const;
    virtual void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const;
};

class TRVBreakItemInfo : public TCustomRVItemInfo {
public:
    TRVBreakItemInfo() : TCustomRVItemInfo(rvkind::Break) {}
    int width = 1;   // line width, 0 to 255
    TColor color = clNone;
    bool isFullWidth() const override { return true; }
};

// Pictures (kind -3) and hot pictures (kind -10).
class TRVGraphicItemInfo : public TRVRectItemInfo {
public:
    explicit TRVGraphicItemInfo(int kind = rvkind::Picture, std::shared_ptr<Graphic> picture = {});
    std::shared_ptr<Graphic> picture;
    int stretchWidth = 0, stretchHeight = 0;  // 0: the picture's own size
    int minHeightOnPage = 0;
    bool noHtmlImageSize = false;
    QString alt;
    QString imageFileName;

    bool isHyperlink(const TRVStyle&) const override { return styleNo == rvkind::HotPicture; }
    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
};

// Bullets (kind -6) show one picture of an image list; hotspots (kind -4) show another one
// under the mouse.
class TRVBulletItemInfo : public TRVRectItemInfo {
public:
    explicit TRVBulletItemInfo(int kind = rvkind::Bullet) : TRVRectItemInfo(kind) {}
    std::shared_ptr<ImageList> imageList;
    int imageIndex = 0;
    bool noHtmlImageSize = false;

    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
};

class TRVHotspotItemInfo : public TRVBulletItemInfo {
public:
    TRVHotspotItemInfo() : TRVBulletItemInfo(rvkind::Hotspot) {}
    int hotImageIndex = 0;
    bool isHyperlink(const TRVStyle&) const override { return true; }
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
};

// A list marker (kind -11): the number or bullet of a list level in front of a paragraph.
class TRVMarkerItemInfo : public TRVRectItemInfo {
public:
    TRVMarkerItemInfo() : TRVRectItemInfo(rvkind::ListMarker) {}
    int listNo = -1;
    int level = 0;
    int startFrom = 1;
    bool useStart = false;
    bool noHtmlImageSize = false;
    // Set by the view's list numbering.
    int counter = 0;
    QString markerText;
    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    int contentDescent(const TRVStyle& style) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
};

// A tab (kind -12): blank space up to the paragraph's next tab stop.
class TRVTabItemInfo : public TRVRectItemInfo {
public:
    TRVTabItemInfo() : TRVRectItemInfo(rvkind::Tab) {}
    int textStyleNo = 0;
    int itemTextStyle() const override { return textStyleNo; }
    void setItemTextStyle(int no) override { textStyleNo = no; }
    QSize contentSize(const TRVStyle& style, int textWidth) const override;
    int contentDescent(const TRVStyle& style) const override;
    void paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const override;
    QString plainText() const override { return QStringLiteral("\t"); }
};

} // namespace rir
