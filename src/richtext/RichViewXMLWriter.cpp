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

// Settings handed down through nested item lists. They hold the defaults against which attributes
// are left out, whether items carry string tags or numeric tags, the bullet image lists in the
// order they were written, and the nesting depth. Table cells get a copy with the depth one
// higher.
struct TRichViewXML::WriteState {
    TRVXMLDefaults defaults;
    bool stringTags = false;
    // Points at the list owned by RVXMLSave, so it is valid only while that call runs.
    const TImgListList* bullets = nullptr;
    int depth = 0;
};

namespace {

// Builds a file-name prefix. It drops control characters and characters not allowed in file names,
// strips leading dots, keeps at most 64 characters and then trims blanks. If nothing is left, the
// fallback is used. Example: "..a/b" loses '/' to give "..ab", then its dots to give "ab".
QString sanitizedPrefix(const QString& prefix, const QString& fallback)
{
    QString out;
    for (QChar c : prefix)
        if (c.unicode() >= 32 && c != u'/' && c != u'\\' && c != u':' && c != u'*' && c != u'?' && c != u'"'
            && c != u'<' && c != u'>' && c != u'|')
            out += c;
    // A prefix made only of dots, such as "...", becomes empty here and so falls back.
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    // The text is cut to 64 characters before trimming, so blanks at the cut can make the result
    // shorter than 64.
    out = out.left(64).trimmed();
    return out.isEmpty() ? fallback : out;
}

// Adds a named child in the parent's tree. TXMLTagList::Add counts it against the tree's element
// limit and can throw.
TXMLTag* addChild(TXMLTag* parent, const QString& name)
{
    return parent->Children.Add(name, parent, parent->Tree);
}

// Text form of a widget for the `data` attribute when no save handler is set. It holds an object
// header with the name (or "Control") and the class, then width and height, then a Caption line if
// the widget has a `text` property. Single quotes in the caption are doubled, lines end with CR LF
// and the block ends with `end`. A null widget gives only the header, with class QWidget, and
// `end`.
QString objectTextOf(const QWidget* w, const QString& name)
{
    QString s = QStringLiteral("object ") + (name.isEmpty() ? QStringLiteral("Control") : name) + QStringLiteral(": ")
        + QString::fromLatin1(w ? w->metaObject()->className() : "QWidget") + QStringLiteral("\r\n");
    if (w) {
        s += QStringLiteral("  Width = ") + numtext::formatInt(w->width()) + QStringLiteral("\r\n");
        s += QStringLiteral("  Height = ") + numtext::formatInt(w->height()) + QStringLiteral("\r\n");
        // The QVariant is invalid for widgets without a `text` property, so only widgets that have
        // one get a Caption line.
        const QVariant text = w->property("text");
        if (text.isValid())
            s += QStringLiteral("  Caption = '") + text.toString().replace(u'\'', QLatin1String("''")) + QStringLiteral("'\r\n");
    }
    s += QStringLiteral("end");
    return s;
}

} // namespace

// Asks NextFreeFileName for a free name in BaseFilePath, adding a separator if it is missing, and
// returns only the file-name part, which is what the XML records.
QString TRichViewXML::RVXMLUniqueFileName(const QString& prefix, const QString& extension) const
{
    QString base = BaseFilePath;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
        base += u'/';
    return QFileInfo(NextFreeFileName(base, prefix, extension)).fileName();
}

// Writes the graphic to a new file beside the XML and returns the bare name to store in the
// attribute. The directory is built the same way as in RVXMLUniqueFileName, so the full path
// matches the name chosen there.
QString TRichViewXML::saveToNewFile(const Graphic& g, const QString& prefix, const QString& extension) const
{
    QString base = BaseFilePath;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
        base += u'/';
    const QString name = RVXMLUniqueFileName(sanitizedPrefix(prefix, QStringLiteral("Image")), extension);
    g.saveToFile(base + name);
    return name;
}

// The QBuffer writes straight into `out` while SaveToStream runs, so `out` holds the whole
// document when it is returned.
QByteArray TRichViewXML::SaveToBytes()
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    SaveToStream(buf);
    return out;
}

// Builds the whole XML tree in memory under RootElement, then writes it. `utext` is registered as
// a Unicode tag for reading back. Without a RichView the output is only the declaration and an
// empty root element.
void TRichViewXML::SaveToStream(QIODevice& stream)
{
    TXMLTree tree(Encoding);
    TXMLTag* root = tree.Children.Add(RootElement, &tree, &tree);
    tree.BasePath = BaseFilePath;
    tree.UnicodeTags << QStringLiteral("utext");
    if (RichView) {
        // Metadata is cloned in first, so it comes before styles and the document. It is added
        // only if it has text or children, and the clone is owned by root.
        if (m_meta && (!m_meta->Text.isEmpty() || m_meta->Children.Count() > 0))
            root->Children.Append(m_meta->Clone(root, &tree));
        RVXMLSave(root);
    }
    // Nothing reaches the stream before the whole tree is built.
    tree.SaveToStream(stream, WantTabs);
}

// Children of root appear in this order: styles if SaveStyles is set, bullet image lists if any
// are used, print settings if SavePrint is set and a print object exists, then the document
// element with its layout and items. Bullet items index into the list gathered here through their
// `img` attribute.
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
    // Defaults come from the component's properties. Items whose values equal them leave those
    // attributes out, and the `default` element written first records them.
    WriteState st;
    st.defaults.StyleNo = DefaultStyleNo;
    st.defaults.ParaNo = DefaultParaNo;
    st.defaults.VAlign = DefaultVAlign;
    st.defaults.BreakColor = DefaultBreakColor;
    st.defaults.BreakWidth = DefaultBreakWidth;
    st.stringTags = RichView->stringTags();
    st.bullets = &bullets;
    // At top level writeDefault is true, so the `default` element is written here and never inside
    // cells.
    RVXMLWriteItems(document, RichView->RVData(), st, true);
}

// Writes the items of one list: each kind has its writer; the attributes every item has, the
// pictures and the backgrounds have theirs.
struct TRichViewXML::ItemWriter {
    // Owner that supplies the options (UseStyleNames, SaveImgToFiles, the handlers) and file
    // saving.
    TRichViewXML& x;
    const TRVStyle& sheet;
    // Shared by reference; each table's cells work on their own copy.
    WriteState& st;

    const TRVXMLDefaults& d() const { return st.defaults; }

    // Writes a `default` element with only the defaults that differ from their built-in values:
    // style 0, para 0, baseline, clNone and width 1. If all of them match, nothing is written. Any
    // valign other than baseline is written as "middle".
    void defaults(TXMLTag* parent)
    {
        const TRVXMLDefaults& df = d();
        if (df == TRVXMLDefaults{})
            return;
        TXMLTag* def = addChild(parent, QStringLiteral("default"));
        if (df.StyleNo != 0) addInt(def, "textstyleno", df.StyleNo);
        if (df.ParaNo != 0) addInt(def, "parastyleno", df.ParaNo);
        if (df.VAlign != rvvaBaseline) addAttr(def, "valign", QStringLiteral("middle"));
        if (df.BreakColor != clNone) addColor(def, "breakcolor", df.BreakColor);
        if (df.BreakWidth != 1) addInt(def, "breakwidth", df.BreakWidth);
    }

    // With UseStyleNames and an index inside the sheet, the style is written by name. Otherwise,
    // when names are off or the index is out of range (negatives included), it is written by
    // number.
    void textStyleAttr(TXMLTag* t, int no)
    {
        if (x.UseStyleNames && no >= 0 && no < sheet.textStyleCount())
            addAttr(t, "textstyle", sheet.textStyles[std::size_t(no)].name);
        else
            addInt(t, "textstyleno", no);
    }

    // The element of an item with the attributes every item has.
    TXMLTag* element(TXMLTag* parent, const QString& name, const TCustomRVItemInfo& it)
    {
        TXMLTag* t = addChild(parent, name);
        commonAttrs(t, it);
        return t;
    }

    // Attributes shared by every item element, in a fixed order. First comes tag or tagnumber,
    // chosen by stringTags, with an empty tag or 0 left out. Then hint, paragraph placement,
    // newpara and deleteprotect, and for rectangle items the alignment, shift and spacing.
    void commonAttrs(TXMLTag* t, const TCustomRVItemInfo& it)
    {
        if (st.stringTags) {
            if (!it.tag.isEmpty())
                addAttr(t, "tag", it.tag);
        } else if (it.tagNumber != 0) {
            addInt(t, "tagnumber", it.tagNumber);
        }
        if (!it.hint.isEmpty())
            addAttr(t, "hint", it.hint);
        // An item that continues the line writes br="0" and never a paragraph style. The style is
        // written only for an item that starts a line, and only when it differs from the default
        // ParaNo.
        if (it.continuesLine) {
            addAttr(t, "br", QStringLiteral("0"));
        } else if (it.paraNo != d().ParaNo) {
            if (x.UseStyleNames && it.paraNo >= 0 && it.paraNo < sheet.paraStyleCount())
                addAttr(t, "parastyle", sheet.paraStyles[std::size_t(it.paraNo)].name);
            else
                addInt(t, "parastyleno", it.paraNo);
        }
        // newpara="0" marks a line break inside a paragraph and is written only on items that
        // start a line.
        if (it.lineBreakInPara && !it.continuesLine)
            addAttr(t, "newpara", QStringLiteral("0"));
        // Text items never carry deleteprotect.
        if (!it.isText() && it.deleteProtect)
            addBool(t, "deleteprotect", true);
        if (it.isRect()) {
            // isRect is what makes this static_cast valid.
            const auto& r = static_cast<const TRVRectItemInfo&>(it);
            if (r.vAlign != d().VAlign)
                addAttr(t, "valign", enumWord(r.vAlign, kVAlign));
            if (r.vShift != 0)
                addInt(t, "vshift", r.vShift);
            if (r.vShiftAbs)
                addBool(t, "vshiftabs", true);
            // spacing is written for pictures, hot pictures, bullets, hotspots and controls, even
            // when it is zero. Other rectangle items never write it.
            const int k = it.styleNo;
            if (k == rvkind::Picture || k == rvkind::HotPicture || k == rvkind::Bullet || k == rvkind::Hotspot
                || it.asControl())
                addInt(t, "spacing", r.spacing);
        }
    }

    // Stores a graphic in one of two ways. If SaveImgToFiles is set and BaseFilePath is not empty,
    // it goes to a file beside the XML and its name is recorded under fileAttr. Otherwise its
    // stream form is written as hex under dataAttr, preceded by its class name when classAttr is
    // not null.
    void picture(TXMLTag* t, const Graphic& g, const QString& prefix, const char* fileAttr, const char* classAttr,
                 const char* dataAttr)
    {
        if (x.SaveImgToFiles && !x.BaseFilePath.isEmpty()) {
            addAttr(t, fileAttr, x.saveToNewFile(g, prefix, g.fileExtension()));
        } else {
            if (classAttr)
                addAttr(t, classAttr, g.className());
            addAttr(t, dataAttr, bytesToHex(g.streamForm()));
        }
    }

    // A table writes `imagefilename` before `backstyle`, a cell after it.
    void background(TXMLTag* t, const RVBackground& bg, const QString& prefix, bool fileNameFirst)
    {
        if (fileNameFirst && !bg.imageFileName.isEmpty())
            addAttr(t, "imagefilename", bg.imageFileName);
        // The Color style is the default and is left out.
        if (bg.style != RVBackgroundStyle::Color)
            addAttr(t, "backstyle", enumWord(bg.style, kTableBack));
        if (!fileNameFirst && !bg.imageFileName.isEmpty())
            addAttr(t, "imagefilename", bg.imageFileName);
        // An absent or empty image writes no picture attributes.
        if (bg.image && !bg.image->isEmpty())
            picture(t, *bg.image, prefix, "backimgsource", "backimgclass", "backimg");
    }

    // Chooses `utext` when the style index is below the sheet's count and the style is Unicode,
    // and `text` otherwise. IsUnicode then decides how the text is escaped on save. The style
    // number is left out when it equals the default StyleNo.
    TXMLTag* text(TXMLTag* parent, const TCustomRVItemInfo& it)
    {
        const int k = it.styleNo;
        const bool uni = k < sheet.textStyleCount() && sheet.textStyles[std::size_t(k)].unicode;
        TXMLTag* t = addChild(parent, uni ? QStringLiteral("utext") : QStringLiteral("text"));
        if (k != d().StyleNo)
            textStyleAttr(t, k);
        commonAttrs(t, it);
        t->Text = it.text;
        t->IsUnicode = uni;
        return t;
    }

    // With OnSaveControl set, the handler supplies the data string; otherwise the widget class and
    // the objectTextOf text are written. The item's text is both the element's text and the object
    // name inside that data.
    TXMLTag* control(TXMLTag* parent, const TRVControlItemInfo& ci)
    {
        TXMLTag* t = element(parent, QStringLiteral("control"), ci);
        // Only ProblemControl items record a text style, taken from textStyleNo().
        if (ci.styleNo == rvkind::ProblemControl)
            textStyleAttr(t, ci.textStyleNo());
        if (x.OnSaveControl) {
            addAttr(t, "data", x.OnSaveControl(&x, ci.text, ci.control()));
        } else {
            addAttr(t, "class", QString::fromLatin1(ci.control() ? ci.control()->metaObject()->className() : "QWidget"));
            addAttr(t, "data", objectTextOf(ci.control(), ci.text));
        }
        t->Text = ci.text;
        return t;
    }

    // Compares nearly every property with a freshly built 1×1 table and writes only those that
    // differ. Flags are written only when they leave their usual value, while rows and cols are
    // always written. Then one `row` per row is written, each holding one `cell` per column, and
    // cells recurse into RVXMLWriteItems.
    TXMLTag* table(TXMLTag* parent, TRVTableItemInfo& tb)
    {
        // A 1×1 table's initial values serve as the defaults that decide which attributes are left
        // out.
        const TRVTableItemInfo def(1, 1);
        TXMLTag* t = element(parent, QStringLiteral("table"), tb);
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
        // Background image files are named after the table's text, or "bkgnd" when it is empty.
        // For a table, imagefilename is written before backstyle.
        background(t, tb.background, tb.text.isEmpty() ? QStringLiteral("bkgnd") : tb.text, true);
        // Cells get a copy so that the raised depth does not carry over to items after the table.
        // The defaults and the bullets pointer are copied unchanged.
        WriteState cs = st;
        cs.depth = st.depth + 1;
        for (int r = 0; r < tb.rowCount(); ++r) {
            TXMLTag* row = addChild(t, QStringLiteral("row"));
            if (tb.row(r).vAlign != RVCellVAlign::Top)
                addAttr(row, "valign", enumWord(tb.row(r).vAlign, kCellVAlign));
            for (int c = 0; c < tb.colCount(); ++c) {
                TXMLTag* cell = addChild(row, QStringLiteral("cell"));
                // A position without cell data still gets an empty `cell`, so each row holds
                // exactly colCount cells.
                if (TRVTableCellData* cd = tb.cell(r, c))
                    this->cell(cell, *cd, cs);
            }
        }
        return t;
    }

    // Span, size, colour and alignment are written only when they differ from 1, 0, clNone and
    // Default, and border visibility only when a border is hidden. The cell's items are then
    // written without a `default` element, against the same defaults as the top level.
    void cell(TXMLTag* cell, TRVTableCellData& cd, WriteState& cs)
    {
        if (cd.rowSpan > 1) addInt(cell, "rowspan", cd.rowSpan);
        if (cd.colSpan > 1) addInt(cell, "colspan", cd.colSpan);
        if (cd.bestHeight != 0) addInt(cell, "height", cd.bestHeight);
        if (cd.bestWidth != 0) addInt(cell, "width", cd.bestWidth);
        if (cd.color != clNone) addColor(cell, "color", cd.color);
        if (cd.borderColor != clNone) addColor(cell, "bordercolor", cd.borderColor);
        if (cd.borderLightColor != clNone) addColor(cell, "borderlightcolor", cd.borderLightColor);
        if (cd.vAlign != RVCellVAlign::Default) addAttr(cell, "valign", enumWord(cd.vAlign, kCellVAlign));
        background(cell, cd.background, QStringLiteral("bkgnd"), false);
        if (!cd.leftBorderVisible) addBool(cell, "leftbordervisible", false);
        if (!cd.rightBorderVisible) addBool(cell, "rightbordervisible", false);
        if (!cd.topBorderVisible) addBool(cell, "topbordervisible", false);
        if (!cd.bottomBorderVisible) addBool(cell, "bottombordervisible", false);
        x.RVXMLWriteItems(cell, cd, cs, false);
    }

    TXMLTag* tab(TXMLTag* parent, const TRVTabItemInfo& tab)
    {
        TXMLTag* t = element(parent, QStringLiteral("tab"), tab);
        // A tab always writes its text style, even when it equals the default.
        textStyleAttr(t, tab.textStyleNo);
        return t;
    }

    // With UseStyleNames the list style must exist. An out-of-range listNo throws EListError and
    // aborts the whole save, whereas text and paragraph styles fall back to numbers.
    TXMLTag* marker(TXMLTag* parent, const TRVMarkerItemInfo& m)
    {
        TXMLTag* t = element(parent, QStringLiteral("marker"), m);
        if (x.UseStyleNames) {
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
        return t;
    }

    // Picture items become `image` and hot pictures `hotimage`, and each optional attribute is
    // written only when set. Transparency is written only for bitmap pictures marked transparent.
    // A fixed mode also records its colour unless that colour is black.
    TXMLTag* image(TXMLTag* parent, const TRVGraphicItemInfo& g)
    {
        TXMLTag* t = element(parent, g.styleNo == rvkind::Picture ? QStringLiteral("image") : QStringLiteral("hotimage"), g);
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
        // The file prefix is the item's text, or "Image" when it is empty; saveToNewFile cleans it
        // with sanitizedPrefix.
        if (g.picture)
            picture(t, *g.picture, g.text.isEmpty() ? QStringLiteral("Image") : g.text, "imgsource", "class", "img");
        t->Text = g.text;
        return t;
    }

    // `img` is the position of the bullet's image list in the list gathered by RVXMLSave. If the
    // list appears more than once the last match is used, and the value is -1 when there is no
    // match or no list.
    TXMLTag* bullet(TXMLTag* parent, const TRVBulletItemInfo& b)
    {
        TXMLTag* t = element(parent, QStringLiteral("bullet"), b);
        if (b.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
        int pos = -1;
        if (st.bullets)
            for (std::size_t p = 0; p < st.bullets->size(); ++p)
                if ((*st.bullets)[p] == b.imageList)
                    pos = int(p);
        addInt(t, "img", pos);
        t->Text = b.text;
        return t;
    }

    // A hotspot's two pictures, each written as a file or as data.
    void hotspotPicture(TXMLTag* t, int index, const QString& prefix, const char* fileAttr, const char* dataAttr,
                        const ImageList& list)
    {
        // index must name a picture in list, because the result is dereferenced as it is. These
        // pictures are always saved with the extension "bmp", whereas images use the graphic's own
        // extension.
        const auto g = list.picture(index);
        if (x.SaveImgToFiles && !x.BaseFilePath.isEmpty())
            addAttr(t, fileAttr, x.saveToNewFile(*g, prefix, QStringLiteral("bmp")));
        else
            addAttr(t, dataAttr, bytesToHex(g->streamForm()));
    }

    // The hot image is written only when its index differs from the normal one. Without an image
    // list, only the element, its common attributes and its text are written.
    TXMLTag* hotspot(TXMLTag* parent, const TRVHotspotItemInfo& h)
    {
        TXMLTag* t = element(parent, QStringLiteral("hotspot"), h);
        if (h.noHtmlImageSize) addAttr(t, "htmlimagesize", QStringLiteral("0"));
        const QString prefix = h.text.isEmpty() ? QStringLiteral("HotSpot") : h.text;
        if (h.imageList) {
            hotspotPicture(t, h.imageIndex, prefix, "imgsource", "img", *h.imageList);
            if (h.hotImageIndex != h.imageIndex)
                hotspotPicture(t, h.hotImageIndex, prefix, "hotimgsource", "hotimg", *h.imageList);
        }
        t->Text = h.text;
        return t;
    }

    // Width and colour are compared with this write's defaults, not with fixed values.
    TXMLTag* rule(TXMLTag* parent, const TRVBreakItemInfo& br)
    {
        TXMLTag* t = element(parent, QStringLiteral("break"), br);
        if (br.width != d().BreakWidth) addInt(t, "width", br.width);
        if (br.color != d().BreakColor) addColor(t, "color", br.color);
        return t;
    }

    // A checkpoint is written as a sibling `check` element after its item, not as a child. It
    // repeats the tag rule of commonAttrs, writes vis="0" when raiseEvent is off, and holds the
    // name as its text.
    void checkpoint(TXMLTag* parent, const RVCheckpoint& cp)
    {
        TXMLTag* c = addChild(parent, QStringLiteral("check"));
        if (st.stringTags) {
            if (!cp.tag.isEmpty())
                addAttr(c, "tag", cp.tag);
        } else if (cp.tagNumber != 0) {
            addInt(c, "tagnumber", cp.tagNumber);
        }
        if (!cp.raiseEvent)
            addAttr(c, "vis", QStringLiteral("0"));
        c->Text = cp.name;
    }

    // The element of item `i` of `data`; nullptr for an item nothing writes.
    TXMLTag* item(TXMLTag* parent, TCustomRVData& data, int i)
    {
        TCustomRVItemInfo& it = *data.item(i);
        const int k = it.styleNo;
        // Text is handled first, then any item that is a control whatever its kind number, and
        // only then the kind numbers.
        if (it.isText())
            return text(parent, it);
        if (auto* ci = it.asControl())
            return control(parent, *ci);
        switch (k) {
        case rvkind::Table: return table(parent, static_cast<TRVTableItemInfo&>(it));
        case rvkind::Tab: return tab(parent, static_cast<TRVTabItemInfo&>(it));
        case rvkind::ListMarker: return marker(parent, static_cast<TRVMarkerItemInfo&>(it));
        case rvkind::Picture:
        case rvkind::HotPicture: return image(parent, static_cast<TRVGraphicItemInfo&>(it));
        case rvkind::Bullet: return bullet(parent, static_cast<TRVBulletItemInfo&>(it));
        case rvkind::Hotspot: return hotspot(parent, static_cast<TRVHotspotItemInfo&>(it));
        case rvkind::Break: return rule(parent, static_cast<TRVBreakItemInfo&>(it));
        default: break;
        }
        // Unknown kinds are written only when OnUnknownItem is set; otherwise nothing is written
        // for the item.
        if (!x.OnUnknownItem)
            return nullptr;
        // The element gets no name here and carries only the common attributes when it is passed
        // to OnUnknownItem.
        TXMLTag* t = element(parent, QString(), it);
        x.OnUnknownItem(&x, &data, i, &it, t);
        return t;
    }
};

// SaveRange applies only to the view's top-level data, never to cell data. The items written run
// from max(0, fromItem) to toItem clamped to the last item, and toItem < 0 means up to the end.
// Example: with 10 items, fromItem 2 and toItem 20, items 2 to 9 are written.
void TRichViewXML::RVXMLWriteItems(TXMLTag* parent, TCustomRVData& data, WriteState& st, bool writeDefault)
{
    ItemWriter w{*this, *RichView->style(), st};
    if (writeDefault)
        w.defaults(parent);
    const std::optional<ItemRange> range = &data == &RichView->RVData() ? SaveRange : std::nullopt;
    const int first = range ? std::max(0, range->fromItem) : 0;
    const int last = range && range->toItem >= 0 ? std::min(range->toItem, data.itemCount() - 1) : data.itemCount() - 1;
    for (int i = first; i <= last; ++i) {
        TCustomRVItemInfo& it = *data.item(i);
        const bool cutStart = range && i == range->fromItem, cutEnd = range && i == range->toItem;
        // A non-text item at the start of the range is outside it when fromOffset > 0. One at the
        // end is outside it when toOffset <= 0.
        if (!it.isText() && ((cutStart && range->fromOffset > 0) || (cutEnd && range->toOffset <= 0))) {
            // The item lies outside the part: an empty run stands for the line it starts or
            // the line the part begins with.
            if (cutStart || !it.continuesLine) {
                // The empty run uses the item's text style, clamped to 0 when itemTextStyle() is
                // negative, and copies its paragraph and line flags.
                TCustomRVItemInfo run(std::max(0, it.itemTextStyle()));
                run.paraNo = it.paraNo;
                run.continuesLine = it.continuesLine;
                run.lineBreakInPara = it.lineBreakInPara;
                w.text(parent, run);
            }
            continue;
        }
        // No page break is written before the first item of a range.
        if (it.pageBreakBefore && !cutStart)
            addChild(parent, QStringLiteral("pagebreak"));
        TXMLTag* t = w.item(parent, data, i);
        // Text items at the range's ends keep only the selected characters, with the offsets
        // clamped into the text. Example: for "Hello" with fromOffset 1 and toOffset 3 on the same
        // item, from is 1 and to is 3, which leaves "el".
        if (t && it.isText() && (cutStart || cutEnd)) {
            const int from = cutStart ? std::clamp(range->fromOffset, 0, int(it.text.size())) : 0;
            const int to = cutEnd ? std::clamp(range->toOffset, from, int(it.text.size())) : int(it.text.size());
            t->Text = it.text.mid(from, to - from);
        }
        // A checkpoint is written only for items that produced an element.
        if (t && it.checkpoint)
            w.checkpoint(parent, *it.checkpoint);
    }
}

} // namespace rir
