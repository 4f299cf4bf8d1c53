// Writing a rich-text view as rich-text XML.
#include "richtext/RichViewXML.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVControlItemInfo.h"
#include "platform/richview/RVPrint.h"
#include "richtext/BulletImages.h"
#include "richtext/RichViewXMLValues.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaObject>

namespace rir {

using namespace rvxml;

struct TRichViewXML::WriteState {
    TRVXMLDefaults defaults;
    bool stringTags = false;
    const TImgListList* bullets = nullptr;
    int depth = 0;
};

namespace {

QString sanitizedPrefix(const QString& prefix, const QString& fallback)
{
    QString out;
    for (QChar c : prefix)
        if (c.unicode() >= 32 && c != u'/' && c != u'\\' && c != u':' && c != u'*' && c != u'?' && c != u'"'
            && c != u'<' && c != u'>' && c != u'|')
            out += c;
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    out = out.left(64).trimmed();
    return out.isEmpty() ? fallback : out;
}

TXMLTag* addChild(TXMLTag* parent, const QString& name)
{
    return parent->Children.Add(name, parent, parent->Tree);
}

QString objectTextOf(const QWidget* w, const QString& name)
{
    QString s = QStringLiteral("object ") + (name.isEmpty() ? QStringLiteral("Control") : name) + QStringLiteral(": ")
        + QString::fromLatin1(w ? w->metaObject()->className() : "QWidget") + QStringLiteral("\r\n");
    if (w) {
        s += QStringLiteral("  Width = ") + numtext::formatInt(w->width()) + QStringLiteral("\r\n");
        s += QStringLiteral("  Height = ") + numtext::formatInt(w->height()) + QStringLiteral("\r\n");
        const QVariant text = w->property("text");
        if (text.isValid())
            s += QStringLiteral("  Caption = '") + text.toString().replace(u'\'', QLatin1String("''")) + QStringLiteral("'\r\n");
    }
    s += QStringLiteral("end");
    return s;
}

} // namespace

QString TRichViewXML::RVXMLUniqueFileName(const QString& prefix, const QString& extension) const
{
    QString base = BaseFilePath;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
        base += u'/';
    return QFileInfo(NextFreeFileName(base, prefix, extension)).fileName();
}

QString TRichViewXML::saveToNewFile(const Graphic& g, const QString& prefix, const QString& extension) const
{
    QString base = BaseFilePath;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
        base += u'/';
    const QString name = RVXMLUniqueFileName(sanitizedPrefix(prefix, QStringLiteral("Image")), extension);
    g.saveToFile(base + name);
    return name;
}

QByteArray TRichViewXML::SaveToBytes()
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    SaveToStream(buf);
    return out;
}

void TRichViewXML::SaveToStream(QIODevice& stream)
{
    TXMLTree tree(Encoding);
    TXMLTag* root = tree.Children.Add(RootElement, &tree, &tree);
    tree.BasePath = BaseFilePath;
    tree.UnicodeTags << QStringLiteral("utext");
    if (RichView) {
        if (!m_meta->Text.isEmpty() || m_meta->Children.Count() > 0)
            root->Children.Append(m_meta->Clone(root, &tree));
        RVXMLSave(root);
    }
    // Nothing reaches the stream before the whole tree is built.
    tree.SaveToStream(stream, WantTabs);
}

void TRichViewXML::RVXMLSave(TXMLTag* root)
{
    if (SaveStyles)
        RVXMLWriteStyles(root);
    TImgListList bullets;
    RVXMLCollectBullets(bullets);
    if (!bullets.empty())
        RVXMLWriteBullets(root, bullets);
    if (SavePrint && RVPrint)
        RVXMLWritePrint(root);
    TXMLTag* document = addChild(root, QStringLiteral("document"));
    addBool(document, "stringtags", RichView->stringTags());
    if (SaveBackground)
        RVXMLWriteLayout(document);
    WriteState st;
    st.defaults.StyleNo = DefaultStyleNo;
    st.defaults.ParaNo = DefaultParaNo;
    st.defaults.VAlign = DefaultVAlign;
    st.defaults.BreakColor = DefaultBreakColor;
    st.defaults.BreakWidth = DefaultBreakWidth;
    st.stringTags = RichView->stringTags();
    st.bullets = &bullets;
    RVXMLWriteItems(document, RichView->RVData(), st, true);
}

void TRichViewXML::RVXMLWriteItems(TXMLTag* parent, TCustomRVData& data, WriteState& st, bool writeDefault)
{
    const TRVStyle& sheet = *RichView->style();
    const TRVXMLDefaults& d = st.defaults;
    if (writeDefault && !(d == TRVXMLDefaults{})) {
        TXMLTag* def = addChild(parent, QStringLiteral("default"));
        if (d.StyleNo != 0) addInt(def, "textstyleno", d.StyleNo);
        if (d.ParaNo != 0) addInt(def, "parastyleno", d.ParaNo);
        if (d.VAlign != rvvaBaseline) addAttr(def, "valign", QStringLiteral("middle"));
        if (d.BreakColor != clNone) addColor(def, "breakcolor", d.BreakColor);
        if (d.BreakWidth != 1) addInt(def, "breakwidth", d.BreakWidth);
    }
    auto textStyleAttr = [&](TXMLTag* t, int no) {
        if (UseStyleNames && no >= 0 && no < sheet.textStyleCount())
            addAttr(t, "textstyle", sheet.textStyles[std::size_t(no)].name);
        else
            addInt(t, "textstyleno", no);
    };
    auto common = [&](TXMLTag* t, const TCustomRVItemInfo& it) {
        if (st.stringTags) {
            if (!it.tag.isEmpty())
                addAttr(t, "tag", it.tag);
        } else if (it.tagNumber != 0) {
            addInt(t, "tagnumber", it.tagNumber);
        }
        if (!it.hint.isEmpty())
            addAttr(t, "hint", it.hint);
        if (it.continuesLine) {
            addAttr(t, "br", QStringLiteral("0"));
        } else if (it.paraNo != d.ParaNo) {
            if (UseStyleNames && it.paraNo >= 0 && it.paraNo < sheet.paraStyleCount())
                addAttr(t, "parastyle", sheet.paraStyles[std::size_t(it.paraNo)].name);
            else
                addInt(t, "parastyleno", it.paraNo);
        }
        if (it.lineBreakInPara && !it.continuesLine)
            addAttr(t, "newpara", QStringLiteral("0"));
        if (!it.isText() && it.deleteProtect)
            addBool(t, "deleteprotect", true);
        if (it.isRect()) {
            const auto& r = static_cast<const TRVRectItemInfo&>(it);
            if (r.vAlign != d.VAlign)
                addAttr(t, "valign", enumWord(r.vAlign, kVAlign));
            if (r.vShift != 0)
                addInt(t, "vshift", r.vShift);
            if (r.vShiftAbs)
                addBool(t, "vshiftabs", true);
            const int k = it.styleNo;
            if (k == rvkind::Picture || k == rvkind::HotPicture || k == rvkind::Bullet || k == rvkind::Hotspot
                || dynamic_cast<const TRVControlItemInfo*>(&it))
                addInt(t, "spacing", r.spacing);
        }
    };
    auto picture = [&](TXMLTag* t, const Graphic& g, const QString& prefix, const char* fileAttr, const char* classAttr,
                       const char* dataAttr) {
        if (SaveImgToFiles && !BaseFilePath.isEmpty()) {
            addAttr(t, fileAttr, saveToNewFile(g, prefix, g.fileExtension()));
        } else {
            if (classAttr)
                addAttr(t, classAttr, g.className());
            addAttr(t, dataAttr, bytesToHex(g.streamForm()));
        }
    };
    // A table writes `imagefilename` before `backstyle`, a cell after it.
    auto background = [&](TXMLTag* t, const RVBackground& bg, const QString& prefix, bool fileNameFirst) {
        if (fileNameFirst && !bg.imageFileName.isEmpty())
            addAttr(t, "imagefilename", bg.imageFileName);
        if (bg.style != RVBackgroundStyle::Color)
            addAttr(t, "backstyle", enumWord(bg.style, kTableBack));
        if (!fileNameFirst && !bg.imageFileName.isEmpty())
            addAttr(t, "imagefilename", bg.imageFileName);
        if (bg.image && !bg.image->isEmpty())
            picture(t, *bg.image, prefix, "backimgsource", "backimgclass", "backimg");
    };

    for (int i = 0; i < data.itemCount(); ++i) {
        TCustomRVItemInfo& it = *data.item(i);
        if (it.pageBreakBefore)
            addChild(parent, QStringLiteral("pagebreak"));
        TXMLTag* t = nullptr;
        const int k = it.styleNo;
        if (it.isText()) {
            const bool uni = k < sheet.textStyleCount() && sheet.textStyles[std::size_t(k)].unicode;
            t = addChild(parent, uni ? QStringLiteral("utext") : QStringLiteral("text"));
            if (k != d.StyleNo)
                textStyleAttr(t, k);
            common(t, it);
            t->Text = it.text;
            t->IsUnicode = uni;
        } else if (auto* ci = dynamic_cast<TRVControlItemInfo*>(&it)) {
            t = addChild(parent, QStringLiteral("control"));
            common(t, it);
            if (k == rvkind::ProblemControl)
                textStyleAttr(t, ci->textStyleNo());
            if (OnSaveControl) {
                addAttr(t, "data", OnSaveControl(this, it.text, ci->control()));
            } else {
                addAttr(t, "class", QString::fromLatin1(ci->control() ? ci->control()->metaObject()->className() : "QWidget"));
                addAttr(t, "data", objectTextOf(ci->control(), it.text));
            }
            t->Text = it.text;
        } else if (k == rvkind::Table) {
            auto& tb = static_cast<TRVTableItemInfo&>(it);
            const TRVTableItemInfo def(1, 1);
            t = addChild(parent, QStringLiteral("table"));
            common(t, it);
            addInt(t, "rows", tb.rowCount());
            addInt(t, "cols", tb.colCount());
            if (tb.bestWidth != def.bestWidth) addInt(t, "width", tb.bestWidth);
            if (tb.borderColor != def.borderColor) addColor(t, "bordercolor", tb.borderColor);
            if (tb.borderLightColor != def.borderLightColor) addColor(t, "borderlightcolor", tb.borderLightColor);
            if (tb.borderStyle != def.borderStyle) addAttr(t, "borderstyle", enumWord(tb.borderStyle, kTableBorder));
            if (tb.borderWidth != def.borderWidth) addInt(t, "borderwidth", tb.borderWidth);
            if (tb.borderHSpacing != def.borderHSpacing) addInt(t, "borderhspacing", tb.borderHSpacing);
            if (tb.borderVSpacing != def.borderVSpacing) addInt(t, "bordervspacing", tb.borderVSpacing);
            if (tb.cellBorderColor != def.cellBorderColor) addColor(t, "cellbordercolor", tb.cellBorderColor);
            if (tb.cellBorderLightColor != def.cellBorderLightColor) addColor(t, "cellborderlightcolor", tb.cellBorderLightColor);
            if (tb.cellBorderStyle != RVTableBorderStyle::Lowered)
                addAttr(t, "cellborderstyle", enumWord(tb.cellBorderStyle, kTableBorder));
            if (tb.cellBorderWidth != def.cellBorderWidth) addInt(t, "cellborderwidth", tb.cellBorderWidth);
            if (tb.cellHSpacing != def.cellHSpacing) addInt(t, "cellhspacing", tb.cellHSpacing);
            if (tb.cellVSpacing != def.cellVSpacing) addInt(t, "cellvspacing", tb.cellVSpacing);
            if (tb.cellPadding != def.cellPadding) addInt(t, "cellpadding", tb.cellPadding);
            if (tb.color != def.color) addColor(t, "color", tb.color);
            if (tb.hOutermostRule) addBool(t, "houtermostrule", true);
            if (tb.vOutermostRule) addBool(t, "voutermostrule", true);
            if (tb.hRuleColor != def.hRuleColor) addColor(t, "hrulecolor", tb.hRuleColor);
            if (tb.vRuleColor != def.vRuleColor) addColor(t, "vrulecolor", tb.vRuleColor);
            if (tb.hRuleWidth != def.hRuleWidth) addInt(t, "hrulewidth", tb.hRuleWidth);
            if (tb.vRuleWidth != def.vRuleWidth) addInt(t, "vrulewidth", tb.vRuleWidth);
            if (!tb.allowEditing) addBool(t, "editing", false);
            if (!tb.allowRowSizing) addBool(t, "rowsizing", false);
            if (!tb.allowColSizing) addBool(t, "colsizing", false);
            if (!tb.allowRowSelect) addBool(t, "rowselect", false);
            if (!tb.allowColSelect) addBool(t, "colselect", false);
            if (tb.rtfSaveCellWidth) addBool(t, "rtfsavecellwidth", true);
            if (tb.rtfAllowAutofit) addBool(t, "rtfallowautofit", true);
            if (tb.hideGridLines) addBool(t, "hidegridlines", true);
            if (tb.overlappingCorners) addBool(t, "overlappingcorners", true);
            if (tb.cellBelowBorder) addBool(t, "cellbelowborder", true);
            if (tb.ignoreContentWidth) addBool(t, "ignorecontentwidth", true);
            if (tb.ignoreContentHeight) addBool(t, "ignorecontentheight", true);
            if (!tb.printHalftoneBorders) addBool(t, "printhalftoneborders", false);
            if (!tb.printSplitRows) addBool(t, "printsplitrows", false);
            if (tb.printWhiteBackground) addBool(t, "printwhiteback", true);
            if (tb.textSaveColSep != def.textSaveColSep) addAttr(t, "textsavecolsep", tb.textSaveColSep);
            if (tb.textSaveRowSep != def.textSaveRowSep) addAttr(t, "textsaverowsep", tb.textSaveRowSep);
            if (tb.headerRowCount != 0) addInt(t, "headerrowcount", tb.headerRowCount);
            background(t, tb.background, it.text.isEmpty() ? QStringLiteral("bkgnd") : it.text, true);
            WriteState cs = st;
            cs.depth = st.depth + 1;
            for (int r = 0; r < tb.rowCount(); ++r) {
                TXMLTag* row = addChild(t, QStringLiteral("row"));
                if (tb.row(r).vAlign != RVCellVAlign::Top)
                    addAttr(row, "valign", enumWord(tb.row(r).vAlign, kCellVAlign));
                for (int c = 0; c < tb.colCount(); ++c) {
                    TXMLTag* cell = addChild(row, QStringLiteral("cell"));
                    TRVTableCellData* cd = tb.cell(r, c);
                    if (!cd)
                        continue;
                    if (cd->rowSpan > 1) addInt(cell, "rowspan", cd->rowSpan);
                    if (cd->colSpan > 1) addInt(cell, "colspan", cd->colSpan);
                    if (cd->bestHeight != 0) addInt(cell, "height", cd->bestHeight);
                    if (cd->bestWidth != 0) addInt(cell, "width", cd->bestWidth);
                    if (cd->color != clNone) addColor(cell, "color", cd->color);
                    if (cd->borderColor != clNone) addColor(cell, "bordercolor", cd->borderColor);
                    if (cd->borderLightColor != clNone) addColor(cell, "borderlightcolor", cd->borderLightColor);
                    if (cd->vAlign != RVCellVAlign::Default) addAttr(cell, "valign", enumWord(cd->vAlign, kCellVAlign));
                    background(cell, cd->background, QStringLiteral("bkgnd"), false);
                    if (!cd->leftBorderVisible) addBool(cell, "leftbordervisible", false);
                    if (!cd->rightBorderVisible) addBool(cell, "rightbordervisible", false);
                    if (!cd->topBorderVisible) addBool(cell, "topbordervisible", false);
                    if (!cd->bottomBorderVisible) addBool(cell, "bottombordervisible", false);
                    RVXMLWriteItems(cell, *cd, cs, false);
                }
            }
        } else if (k == rvkind::Tab) {
            auto& tab = static_cast<TRVTabItemInfo&>(it);
            t = addChild(parent, QStringLiteral("tab"));
            common(t, it);
            textStyleAttr(t, tab.textStyleNo);
        } else if (k == rvkind::ListMarker) {
            auto& m = static_cast<TRVMarkerItemInfo&>(it);
            t = addChild(parent, QStringLiteral("marker"));
            common(t, it);
            if (UseStyleNames) {
                if (m.listNo < 0 || m.listNo >= sheet.listStyleCount())
                    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(m.listNo));
                addAttr(t, "style", sheet.listStyles[std::size_t(m.listNo)].name);
            } else {
                addInt(t, "styleno", m.listNo);
            }
            if (m.level != 0) addInt(t, "level", m.level);
            if (m.startFrom != 0) addInt(t, "start", m.startFrom);
            if (m.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
            if (m.useStart) addBool(t, "usestart", true);
        } else if (k == rvkind::Picture || k == rvkind::HotPicture) {
            auto& g = static_cast<TRVGraphicItemInfo&>(it);
            t = addChild(parent, k == rvkind::Picture ? QStringLiteral("image") : QStringLiteral("hotimage"));
            common(t, it);
            if (g.stretchWidth) addInt(t, "width", g.stretchWidth);
            if (g.stretchHeight) addInt(t, "height", g.stretchHeight);
            if (g.minHeightOnPage) addInt(t, "minheighonpage", g.minHeightOnPage);
            if (g.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
            if (!g.alt.isEmpty()) addAttr(t, "alt", g.alt);
            if (!g.imageFileName.isEmpty()) addAttr(t, "imagefilename", g.imageFileName);
            if (g.picture && g.picture->format() == GraphicFormat::Bitmap && g.picture->transparent) {
                addBool(t, "transparent", true);
                if (g.picture->transparentMode == TransparentMode::Fixed) {
                    addAttr(t, "transparentmode", QStringLiteral("fixed"));
                    if (g.picture->transparentColor != clBlack)
                        addColor(t, "transparentcolor", g.picture->transparentColor);
                }
            }
            if (g.picture)
                picture(t, *g.picture, it.text.isEmpty() ? QStringLiteral("Image") : it.text, "imgsource", "class", "img");
            t->Text = it.text;
        } else if (k == rvkind::Bullet) {
            auto& b = static_cast<TRVBulletItemInfo&>(it);
            t = addChild(parent, QStringLiteral("bullet"));
            common(t, it);
            if (b.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
            int pos = -1;
            if (st.bullets)
                for (std::size_t p = 0; p < st.bullets->size(); ++p)
                    if ((*st.bullets)[p] == b.imageList)
                        pos = int(p);
            addInt(t, "img", pos);
            t->Text = it.text;
        } else if (k == rvkind::Hotspot) {
            auto& h = static_cast<TRVHotspotItemInfo&>(it);
            t = addChild(parent, QStringLiteral("hotspot"));
            common(t, it);
            if (h.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
            const QString prefix = it.text.isEmpty() ? QStringLiteral("HotSpot") : it.text;
            if (h.imageList) {
                const auto normal = Graphic::fromImage(h.imageList->image(h.imageIndex), GraphicFormat::Bitmap);
                if (SaveImgToFiles && !BaseFilePath.isEmpty())
                    addAttr(t, "imgsource", saveToNewFile(*normal, prefix, QStringLiteral("bmp")));
                else
                    addAttr(t, "img", bytesToHex(normal->streamForm()));
                if (h.hotImageIndex != h.imageIndex) {
                    const auto hot = Graphic::fromImage(h.imageList->image(h.hotImageIndex), GraphicFormat::Bitmap);
                    if (SaveImgToFiles && !BaseFilePath.isEmpty())
                        addAttr(t, "hotimgsource", saveToNewFile(*hot, prefix, QStringLiteral("bmp")));
                    else
                        addAttr(t, "hotimg", bytesToHex(hot->streamForm()));
                }
            }
            t->Text = it.text;
        } else if (k == rvkind::Break) {
            auto& br = static_cast<TRVBreakItemInfo&>(it);
            t = addChild(parent, QStringLiteral("break"));
            common(t, it);
            if (br.width != d.BreakWidth) addInt(t, "width", br.width);
            if (br.color != d.BreakColor) addColor(t, "color", br.color);
        } else if (OnUnknownItem) {
            t = addChild(parent, QString());
            common(t, it);
            OnUnknownItem(this, &data, i, &it, t);
        }
        if (t && it.checkpoint) {
            TXMLTag* c = addChild(parent, QStringLiteral("check"));
            if (st.stringTags) {
                if (!it.checkpoint->tag.isEmpty())
                    addAttr(c, "tag", it.checkpoint->tag);
            } else if (it.checkpoint->tagNumber != 0) {
                addInt(c, "tagnumber", it.checkpoint->tagNumber);
            }
            if (!it.checkpoint->raiseEvent)
                addAttr(c, "vis", QStringLiteral("0"));
            c->Text = it.checkpoint->name;
        }
    }
}

} // namespace rir
