/*
 * Implements what every document item shares and how box items measure and paint themselves. A
 * base item gives its plain text, copies the fields common to all items, and marks or renumbers
 * the text style it uses: a run uses its own style number, any other item the style from
 * itemTextStyle(). A static registry maps kind numbers to factories, and createRegistered calls
 * the factory for a kind. Layout asks box items for contentSize and contentDescent, then calls
 * paint with the content rectangle it chose. Graphic, bullet, hotspot, marker and tab items
 * override these to use a picture, an image list, a list level's font or a text style's font.
 */
#include "platform/richview/CustomRVItemInfo.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/CustomRVData.h"
#include "platform/richview/RVLayout.h"
#include "platform/richview/RVStyle.h"

#include <QFontMetrics>
#include <QPainter>

#include <map>

namespace rir {

namespace {
std::map<int, TCustomRVItemInfo::Factory>& registry()
{
    // A function-local static is built on first use, so a registration made while other statics
    // are still being initialised still finds the map.
    static std::map<int, TCustomRVItemInfo::Factory> r;
    return r;
}
} // namespace

TCustomRVItemInfo::TCustomRVItemInfo(int styleNo) : styleNo(styleNo) {}

TCustomRVItemInfo::~TCustomRVItemInfo() = default;

bool TCustomRVItemInfo::isHyperlink(const TRVStyle& style) const
{
    // A run whose style number is past the end of the sheet counts as no hyperlink, rather than
    // being read out of range.
    return isText() && styleNo < style.textStyleCount() && style.textStyle(styleNo).jump;
}

void TCustomRVItemInfo::attached(TCustomRVData*) {}

QString TCustomRVItemInfo::plainText() const
{
    return isText() ? text : QString();
}

void TCustomRVItemInfo::copyCommonFrom(const TCustomRVItemInfo& source)
{
    paraNo = source.paraNo;
    tag = source.tag;
    tagNumber = source.tagNumber;
    hint = source.hint;
    continuesLine = source.continuesLine;
    lineBreakInPara = source.lineBreakInPara;
    pageBreakBefore = source.pageBreakBefore;
    deleteProtect = source.deleteProtect;
    unicode = source.unicode;
    checkpoint = source.checkpoint;
}

void TRVRectItemInfo::copyRectFrom(const TRVRectItemInfo& source)
{
    copyCommonFrom(source);
    vAlign = source.vAlign;
    vShift = source.vShift;
    vShiftAbs = source.vShiftAbs;
    spacing = source.spacing;
}

void TCustomRVItemInfo::markStylesInUse(std::vector<bool>& textStyles) const
{
    // A number of -1 (an item that follows no style) or one past the vector's end marks nothing.
    const int no = isText() ? styleNo : itemTextStyle();
    if (no >= 0 && no < int(textStyles.size()))
        textStyles[std::size_t(no)] = true;
}

void TCustomRVItemInfo::updateStyles(const std::vector<int>& textStyleMap)
{
    const int no = isText() ? styleNo : itemTextStyle();
    if (no < 0 || no >= int(textStyleMap.size()))
        return;
    // For example, the map {0,1,0,2} turns a run of style 3 into style 2, and a tab that follows
    // style 2 into style 0 (set through setItemTextStyle). A number that maps to itself is left
    // untouched.
    const int to = textStyleMap[std::size_t(no)];
    if (to == no)
        return;
    if (isText())
        styleNo = to;
    else
        setItemTextStyle(to);
}

void TCustomRVItemInfo::registerClass(int kind, Factory factory)
{
    // Registering a kind again replaces its earlier factory.
    registry()[kind] = std::move(factory);
}

bool TCustomRVItemInfo::isRegistered(int kind)
{
    return registry().count(kind) > 0;
}

std::unique_ptr<TCustomRVItemInfo> TCustomRVItemInfo::createRegistered(int kind, TCustomRVData* data, int textStyleNo)
{
    auto it = registry().find(kind);
    // An empty factory counts as none here, although isRegistered still reports the kind as
    // registered.
    if (it == registry().end() || !it->second)
        return nullptr;
    return it->second(data, textStyleNo);
}

// ---- rect items ----

QSize TRVRectItemInfo::contentSize(const TRVStyle&, int) const { return {0, 0}; }
int TRVRectItemInfo::contentDescent(const TRVStyle&) const { return 0; }
void TRVRectItemInfo::paint(QPainter&, const QRect&, const TRVStyle&, RVPaintState) const {}

TRVGraphicItemInfo::TRVGraphicItemInfo(int kind, std::shared_ptr<Graphic> pic)
    : TRVRectItemInfo(kind), picture(std::move(pic))
{
    // Pictures start with one blank pixel around them.
    spacing = 1;
}

QSize TRVGraphicItemInfo::contentSize(const TRVStyle&, int) const
{
    QSize s = picture ? picture->size() : QSize(0, 0);
    // Each stretch value replaces one dimension on its own: a 100x50 picture with stretchWidth 200
    // measures 200x50.
    if (stretchWidth > 0)
        s.setWidth(stretchWidth);
    if (stretchHeight > 0)
        s.setHeight(stretchHeight);
    return s;
}

void TRVGraphicItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState state) const
{
    if (picture)
        picture->draw(p, content);
    // The dotted frame is drawn only around a hot picture under the mouse. Shrinking the rectangle
    // by one pixel keeps its right and bottom lines inside the content.
    if (state.hot && styleNo == rvkind::HotPicture) {
        p.save();
        p.setPen(QPen(color::toQColor(clHighlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(content.adjusted(0, 0, -1, -1));
        p.restore();
    }
}

QSize TRVBulletItemInfo::contentSize(const TRVStyle&, int) const
{
    return imageList ? imageList->size() : QSize(0, 0);
}

void TRVBulletItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle&, RVPaintState) const
{
    if (imageList)
        imageList->draw(p, content, imageIndex);
}

void TRVHotspotItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle&, RVPaintState state) const
{
    // While the mouse is over it, a hotspot shows hotImageIndex instead of imageIndex.
    if (imageList)
        imageList->draw(p, content, state.hot ? hotImageIndex : imageIndex);
}

// ---- list markers ----

QSize TRVMarkerItemInfo::contentSize(const TRVStyle& style, int) const
{
    // A list number outside the sheet, or a list with no levels, gives a marker of zero size.
    if (listNo < 0 || listNo >= style.listStyleCount())
        return {0, 0};
    const RVListStyle& ls = style.listStyles[std::size_t(listNo)];
    if (ls.levels.empty())
        return {0, 0};
    // The level is clamped into range: level 5 of a three-level list uses index 2, and a negative
    // level uses index 0.
    const RVListLevel& lv = ls.levels[std::size_t(std::clamp(level, 0, int(ls.levels.size()) - 1))];
    if (lv.type == RVListType::Picture && lv.picture)
        return lv.picture->size();
    if ((lv.type == RVListType::ImageList || lv.type == RVListType::ImageListCounter) && lv.imageList)
        return lv.imageList->size();
    // A text marker is as wide as markerText in the level's font and as tall as that font.
    const QFontMetrics fm(lv.font());
    return {fm.horizontalAdvance(markerText), fm.height()};
}

int TRVMarkerItemInfo::contentDescent(const TRVStyle& style) const
{
    if (listNo < 0 || listNo >= style.listStyleCount())
        return 0;
    const RVListStyle& ls = style.listStyles[std::size_t(listNo)];
    if (ls.levels.empty())
        return 0;
    const RVListLevel& lv = ls.levels[std::size_t(std::clamp(level, 0, int(ls.levels.size()) - 1))];
    // Picture and image-list markers stand on the baseline and reach nothing below it.
    if (lv.type == RVListType::Picture || lv.type == RVListType::ImageList || lv.type == RVListType::ImageListCounter)
        return 0;
    return QFontMetrics(lv.font()).descent();
}

void TRVMarkerItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState) const
{
    if (listNo < 0 || listNo >= style.listStyleCount())
        return;
    const RVListStyle& ls = style.listStyles[std::size_t(listNo)];
    if (ls.levels.empty())
        return;
    const RVListLevel& lv = ls.levels[std::size_t(std::clamp(level, 0, int(ls.levels.size()) - 1))];
    if (lv.type == RVListType::Picture && lv.picture) {
        lv.picture->draw(p, content);
        return;
    }
    if ((lv.type == RVListType::ImageList || lv.type == RVListType::ImageListCounter) && lv.imageList) {
        lv.imageList->draw(p, content, lv.imageIndex);
        return;
    }
    p.save();
    const QFont f = lv.font();
    p.setFont(f);
    p.setPen(color::toQColor(lv.fontColor));
    const QFontMetrics fm(f);
    // Placing the baseline at top plus ascent puts the text's top at the content's top.
    p.drawText(QPoint(content.left(), content.top() + fm.ascent()), markerText);
    p.restore();
}

// ---- tabs ----

QSize TRVTabItemInfo::contentSize(const TRVStyle& style, int) const
{
    // A tab's own size is the width of one space and the height of the font of its text style.
    const QFontMetrics fm(style.textStyle(textStyleNo).font());
    return {fm.horizontalAdvance(u' '), fm.height()};
}

int TRVTabItemInfo::contentDescent(const TRVStyle& style) const
{
    return QFontMetrics(style.textStyle(textStyleNo).font()).descent();
}

void TRVTabItemInfo::paint(QPainter& p, const QRect& content, const TRVStyle& style, RVPaintState) const
{
    const RVTextStyle& ts = style.textStyle(textStyleNo);
    const QColor back = color::toQColor(ts.backColor);
    // Only a valid background colour of the text style fills the tab's box; otherwise nothing is
    // drawn.
    if (back.isValid())
        p.fillRect(content, back);
}

} // namespace rir
