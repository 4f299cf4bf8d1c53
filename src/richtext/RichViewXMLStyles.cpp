// The style, bullets, print and view-setting sections of rich-text XML.
#include "richtext/RichViewXML.h"

#include "platform/imaging/Graphic.h"
#include "platform/imaging/ImageList.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVPrint.h"
#include "richtext/BulletImages.h"
#include "richtext/RichViewXMLValues.h"

#include <QFileInfo>

namespace rir {

using namespace rvxml;

namespace {

// Lower-cases ASCII letters only, so element and attribute names match the lower-case words used
// here whatever case the file wrote them in.
QString lower(const QString& s) { return ascii::toLower(s); }

// Fills the map so each index maps to itself. A negative count gives an empty map. Example: count
// 3 gives {0, 1, 2}.
void identity(std::vector<int>& map, int count)
{
    map.resize(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        map[std::size_t(i)] = i;
}

// An unknown charset name leaves the style's charset as it was, rather than resetting it.
void readCharset(const QString& v, RVTextStyle& s)
{
    if (auto c = rvcharset::fromName(v))
        s.charset = *c;
}

using T = RVTextStyle;
// readAttrs looks up each lower-cased attribute name in these rows and runs the matching reader.
// An attribute the element lacks keeps the value already in the target. The target starts as a new
// RVTextStyle in readFont, so missing attributes fall back to that style's defaults. Names not
// listed here are ignored.
const AttrRow<RVTextStyle> kFontAttrs[] = {
    {"name", textAttr<&T::name>},
    {"standard", flagAttr<&T::standard>},
    {"fontname", textAttr<&T::fontName>},
    {"size", intAttr<&T::size>},
    {"charset", readCharset},
    {"color", colorAttr<&T::color>},
    {"backcolor", colorAttr<&T::backColor>},
    {"bold", flagAttr<&T::bold>},
    {"italic", flagAttr<&T::italic>},
    {"underline", flagAttr<&T::underline>},
    {"strikeout", flagAttr<&T::strikeout>},
    {"overline", flagAttr<&T::overline>},
    {"allcaps", flagAttr<&T::allCaps>},
    {"vshift", intAttr<&T::vShift>},
    {"charscale", intAttr<&T::charScale>},
    {"charspacing", intAttr<&T::charSpacing>},
    {"jump", flagAttr<&T::jump>},
    {"hovercolor", colorAttr<&T::hoverColor>},
    {"hoverbackcolor", colorAttr<&T::hoverBackColor>},
    {"nextstyleno", intAttr<&T::nextStyleNo>},
    {"unicode", flagAttr<&T::unicode>},
    {"bidimode", enumAttr<&T::bidiMode, kBiDi>},
    {"rtfcode", flagAttr<&T::rtfCode>},
    {"htmlcode", flagAttr<&T::htmlCode>},
    {"stylechangeprotect", flagAttr<&T::styleChangeProtect>},
    {"texteditingprotect", flagAttr<&T::textEditingProtect>},
    {"textdeleteprotect", flagAttr<&T::textDeleteProtect>},
    {"textconcateprotect", flagAttr<&T::textConcateProtect>},
    {"styleautoswitchprotect", flagAttr<&T::styleAutoSwitchProtect>},
    {"parastartprotect", flagAttr<&T::paraStartProtect>},
    {"sticking", flagAttr<&T::sticking>},
    {"sticktotop", flagAttr<&T::stickToTop>},
    {"sticktobottom", flagAttr<&T::stickToBottom>},
};

using P = RVParaStyle;
// Rows for the attributes of a paragraph style. The four back and four border offsets are members
// of nested structs, so they use lambdas instead of the member-pointer readers.
const AttrRow<RVParaStyle> kParaAttrs[] = {
    {"name", textAttr<&P::name>},
    {"standard", flagAttr<&P::standard>},
    {"align", enumAttr<&P::alignment, kAlign>},
    {"bidimode", enumAttr<&P::bidiMode, kBiDi>},
    {"firstindent", intAttr<&P::firstIndent>},
    {"leftindent", intAttr<&P::leftIndent>},
    {"rightindent", intAttr<&P::rightIndent>},
    {"spacebefore", intAttr<&P::spaceBefore>},
    {"spaceafter", intAttr<&P::spaceAfter>},
    {"linespacing", intAttr<&P::lineSpacing>},
    {"linespacingtype", enumAttr<&P::lineSpacingType, kLineSpacing>},
    {"nextparano", intAttr<&P::nextParaNo>},
    {"wrap", [](const QString& v, P& s) { bool wrap = !s.noWrap; readBool(v, wrap); s.noWrap = !wrap; }},
    {"readonly", flagAttr<&P::readOnly>},
    {"styleprotect", flagAttr<&P::styleProtect>},
    {"ignoreenter", flagAttr<&P::ignoreEnter>},
    {"keeplinestogether", flagAttr<&P::keepLinesTogether>},
    {"keepwithnext", flagAttr<&P::keepWithNext>},
    {"backcolor", colorAttr<&P::backColor>},
    {"backleftoffset", [](const QString& v, P& s) { readInt(v, s.backOffsets.left); }},
    {"backrightoffset", [](const QString& v, P& s) { readInt(v, s.backOffsets.right); }},
    {"backtopoffset", [](const QString& v, P& s) { readInt(v, s.backOffsets.top); }},
    {"backbottomoffset", [](const QString& v, P& s) { readInt(v, s.backOffsets.bottom); }},
    {"borderstyle", enumAttr<&P::borderStyle, kBorderStyle>},
    {"bordercolor", colorAttr<&P::borderColor>},
    {"borderwidth", intAttr<&P::borderWidth>},
    {"borderintwidth", intAttr<&P::borderInternalWidth>},
    {"borderleftoffset", [](const QString& v, P& s) { readInt(v, s.borderOffsets.left); }},
    {"borderrightoffset", [](const QString& v, P& s) { readInt(v, s.borderOffsets.right); }},
    {"bordertopoffset", [](const QString& v, P& s) { readInt(v, s.borderOffsets.top); }},
    {"borderbottomoffset", [](const QString& v, P& s) { readInt(v, s.borderOffsets.bottom); }},
    {"borderleftvisible", flagAttr<&P::borderLeftVisible>},
    {"borderrightvisible", flagAttr<&P::borderRightVisible>},
    {"bordertopvisible", flagAttr<&P::borderTopVisible>},
    {"borderbottomvisible", flagAttr<&P::borderBottomVisible>},
};

using L = RVListLevel;
// Rows for the attributes of one list level (a marker element). The image attributes "class",
// "img" and "imgsource" are not listed here; RVXMLReadListLevel handles them through its callback.
const AttrRow<RVListLevel> kListLevelAttrs[] = {
    {"type", enumAttr<&L::type, kListType>},
    {"formatstr", textAttr<&L::formatString>},
    {"formatstrw",
     [](const QString& v, L& lv) {
         // The hex text holds the raw UTF-16 code units written by RVXMLWriteListLevel. Dividing
         // by two drops a trailing odd byte. Example: 8 hex digits give 4 bytes, which give 2 code
         // units.
         const QByteArray b = hexToBytes(v);
         lv.formatStringW = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
     }},
    {"leftindent", intAttr<&L::leftIndent>},
    {"firstindent", intAttr<&L::firstIndent>},
    {"markerindent", intAttr<&L::markerIndent>},
    {"markeralign", enumAttr<&L::markerAlignment, kMarkerAlign>},
    {"continuous", flagAttr<&L::continuous>},
    {"levelreset", flagAttr<&L::levelReset>},
    {"legalstylenumbering", flagAttr<&L::legalStyleNumbering>},
    {"fontname", textAttr<&L::fontName>},
    {"fontsize", intAttr<&L::fontSize>},
    {"fontcolor", colorAttr<&L::fontColor>},
    {"fontcharset", [](const QString& v, L& lv) { if (auto cs = rvcharset::fromName(v)) lv.fontCharset = *cs; }},
    {"fontbold", flagAttr<&L::fontBold>},
    {"fontitalic", flagAttr<&L::fontItalic>},
    {"fontunderline", flagAttr<&L::fontUnderline>},
    {"fontstrikeout", flagAttr<&L::fontStrikeout>},
};

// Starts from a new RVTextStyle, so only the attributes present change it. The clamps run after
// all attributes are read, so an out-of-range value is pulled to the nearest bound. Example:
// size="5000" ends as 1638.
RVTextStyle readFont(TXMLTag* node)
{
    RVTextStyle s;
    readAttrs(node, kFontAttrs, s);
    // Sizes read from outside stay within what fonts can be.
    s.size = std::clamp(s.size, -1638, 1638);
    // The lower bound of 1 keeps a zero or negative character scale out of the style.
    s.charScale = std::clamp(s.charScale, 1, 4000);
    s.charSpacing = std::clamp(s.charSpacing, -1000, 1000);
    s.vShift = std::clamp(s.vShift, -1000, 1000);
    return s;
}

// Reads the paragraph attributes, then each "tab" child in document order; children with other
// names are skipped. A tab whose position is not an integer throws EConvertError out of this
// function, and so out of RVXMLReadStyles.
RVParaStyle readPara(TXMLTag* node)
{
    RVParaStyle s;
    readAttrs(node, kParaAttrs, s);
    for (int i = 0; i < node->Children.Count(); ++i) {
        TXMLTag* t = node->Children.Get(i);
        if (!ascii::equal(t->Name, u"tab"))
            continue;
        RVTabStop tab;
        for (int k = 0; k < t->Attrs.Count(); ++k) {
            const TXMLAttr* a = t->Attrs.Get(k);
            const QString n = lower(a->Name);
            if (n == u"position")
                tab.position = parseIntOrFail(a->Value);
            else if (n == u"align")
                readEnum(a->Value, kMarkerAlign, tab.align);
            else if (n == u"leader")
                tab.leader = a->Value;
        }
        // Keeps at most 1000 tab stops. Later tabs are still parsed, so a bad position in one of
        // them still throws, but they are discarded.
        if (s.tabs.size() < 1000)
            s.tabs.push_back(tab);
    }
    // Lengths read from outside stay within what a page can show.
    for (int* v : {&s.firstIndent, &s.leftIndent, &s.rightIndent, &s.spaceBefore, &s.spaceAfter, &s.borderWidth,
                   &s.borderInternalWidth, &s.backOffsets.left, &s.backOffsets.right, &s.backOffsets.top,
                   &s.backOffsets.bottom, &s.borderOffsets.left, &s.borderOffsets.right, &s.borderOffsets.top,
                   &s.borderOffsets.bottom})
        *v = std::clamp(*v, -10000, 10000);
    // Line spacing gets a narrower range than the lengths clamped above.
    s.lineSpacing = std::clamp(s.lineSpacing, -1000, 1000);
    return s;
}

} // namespace

// ---- reading ----

RVListStyle TRichViewXML::RVXMLReadListStyle(TXMLTag* listNode) const
{
    // Only the "standard" and "name" attributes are read, with names compared in any case; other
    // attributes are ignored.
    RVListStyle ls;
    for (int k = 0; k < listNode->Attrs.Count(); ++k) {
        const TXMLAttr* a = listNode->Attrs.Get(k);
        const QString an = lower(a->Name);
        if (an == u"standard")
            readBool(a->Value, ls.standard);
        else if (an == u"name")
            ls.name = a->Value;
    }
    // Each "marker" child becomes one level, in document order; other children are skipped.
    for (int k = 0; k < listNode->Children.Count(); ++k) {
        TXMLTag* m = listNode->Children.Get(k);
        if (!ascii::equal(m->Name, u"marker"))
            continue;
        RVListLevel lv = RVXMLReadListLevel(m);
        // At most 256 levels are kept. Extra markers are still fully read, images included, before
        // they are dropped.
        if (ls.levels.size() < 256)
            ls.levels.push_back(std::move(lv));
    }
    return ls;
}

// Attributes are handled in the order the element lists them. A "class" applies only to an "img"
// that comes after it. An "imgsource" picture replaces any earlier picture and clears the class,
// so a later "img" is read without one.
RVListLevel TRichViewXML::RVXMLReadListLevel(TXMLTag* marker) const
{
    RVListLevel lv;
    std::optional<QString> className;
    readAttrs(marker, kListLevelAttrs, lv, [&](const QString& an, const QString& v) {
        if (an == u"class") {
            className = v;
        } else if (an == u"img") {
            // The class is passed only if one was seen. Otherwise nullptr is passed and
            // pictureFromHex gets no class.
            lv.picture = pictureFromHex(writtenElement(marker, {u"class", u"img"}), className ? &*className : nullptr, &v);
        } else if (an == u"imgsource") {
            // A class read before no longer applies.
            lv.picture = pictureFromFile(writtenElement(marker, {u"imgsource"}), v, false);
            className.reset();
        }
    });
    // Clamps are applied after all attributes, with the same bounds used for text style sizes and
    // paragraph indents.
    lv.fontSize = std::clamp(lv.fontSize, -1638, 1638);
    for (int* v : {&lv.leftIndent, &lv.firstIndent, &lv.markerIndent})
        *v = std::clamp(*v, -10000, 10000);
    // When img children yield any pictures, the level uses that image list starting at index 0.
    // The writer emits only the images from imageIndex onward, so a saved and reloaded level
    // starts its list at 0.
    if (std::shared_ptr<ImageList> il = RVXMLReadLevelImages(marker)) {
        lv.imageList = il;
        lv.imageIndex = 0;
    }
    return lv;
}

// Builds an image list from the "img" children of a marker. Text content, read as hex, is
// preferred over a "source" file attribute. Elements with neither are skipped. Returns null when
// no element gives a picture.
std::shared_ptr<ImageList> TRichViewXML::RVXMLReadLevelImages(TXMLTag* marker) const
{
    std::shared_ptr<ImageList> il;
    for (int j = 0; j < marker->Children.Count(); ++j) {
        TXMLTag* im = marker->Children.Get(j);
        if (!ascii::equal(im->Name, u"img"))
            continue;
        std::shared_ptr<Graphic> g;
        if (!im->Text.isEmpty())
            g = pictureFromHex(writtenElement(im, {}), nullptr, &im->Text, true);
        else if (TXMLAttr* src = im->Attrs.Find(u"source"))
            g = pictureFromFile(writtenElement(im, {u"source"}), src->Value, true);
        else
            continue;
        // The list is created lazily, with its dimensions taken from the first picture added.
        // Later pictures are added to that list as they are.
        if (!il)
            il = std::make_shared<ImageList>(g->width(), g->height());
        il->add(g);
    }
    return il;
}

// Reads the style section and fills three maps. Each map goes from a style index as numbered in
// the file to the index the document must use in the sheet. The maps are cleared first, so no
// earlier entries survive.
void TRichViewXML::RVXMLReadStyles(TXMLTag* styleNode, std::vector<int>& textMap, std::vector<int>& paraMap,
                                   std::vector<int>& listMap)
{
    TRVStyle& sheet = *RichView->style();
    textMap.clear();
    paraMap.clear();
    listMap.clear();
    // When styles are ignored, or the section is absent, the sheet is untouched. The maps become
    // identities over its current counts, so indices in the file are used unchanged.
    if (StyleLoadingMode == slmIgnore || !styleNode) {
        identity(textMap, sheet.textStyleCount());
        identity(paraMap, sheet.paraStyleCount());
        identity(listMap, sheet.listStyleCount());
        return;
    }
    // The two selection colors are set directly on the sheet, whatever the loading mode, once the
    // section is read.
    if (TXMLAttr* a = styleNode->Attrs.Find(u"inactiveselcolor"))
        readColor(a->Value, sheet.inactiveSelColor);
    if (TXMLAttr* a = styleNode->Attrs.Find(u"inactiveseltextcolor"))
        readColor(a->Value, sheet.inactiveSelTextColor);
    std::vector<RVTextStyle> fonts;
    std::vector<RVParaStyle> paras;
    std::vector<RVListStyle> lists;
    // Styles are collected in document order, with element names compared in any case. Unknown
    // children are skipped. A font's position among the fonts is its index in the file.
    for (int i = 0; i < styleNode->Children.Count(); ++i) {
        TXMLTag* c = styleNode->Children.Get(i);
        const QString n = lower(c->Name);
        if (n == u"font")
            fonts.push_back(readFont(c));
        else if (n == u"para")
            paras.push_back(readPara(c));
        else if (n == u"list")
            lists.push_back(RVXMLReadListStyle(c));
    }
    // Replace mode discards the sheet's styles for the ones read, so file indices equal sheet
    // indices and the maps are identities. changed() is called only in this branch.
    if (StyleLoadingMode == slmReplace) {
        sheet.textStyles = std::move(fonts);
        sheet.paraStyles = std::move(paras);
        sheet.listStyles = std::move(lists);
        identity(textMap, sheet.textStyleCount());
        identity(paraMap, sheet.paraStyleCount());
        identity(listMap, sheet.listStyleCount());
        sheet.changed();
    } else {
        // The other modes hand each group and its map to the sheet's merge functions. mapOnly is
        // true only in slmMap mode.
        const bool mapOnly = StyleLoadingMode == slmMap;
        sheet.mergeTextStyles(fonts, mapOnly, textMap);
        sheet.mergeParaStyles(paras, mapOnly, paraMap);
        sheet.mergeListStyles(lists, mapOnly, listMap);
    }
}

// The loader calls the lambda for each image element. With file set, the element text is a file
// path; otherwise the text is hex picture data.
void TRichViewXML::RVXMLReadBullets(TXMLTag* bulletsNode, TImgListList& lists)
{
    LoadImageLists(lists, bulletsNode, [this](const TXMLTag* child, bool file) {
        return file ? pictureFromFile(writtenElement(child, {}), child->Text, true)
                    : pictureFromHex(writtenElement(child, {}), nullptr, &child->Text, true);
    });
}

namespace {

using Pr = TRVPrint;
// Rows for the print section. The values go straight into RVPrint, and RVXMLReadPrint applies no
// clamping.
const AttrRow<TRVPrint> kPrintAttrs[] = {
    {"leftmargin", intAttr<&Pr::leftMarginMM>},
    {"rightmargin", intAttr<&Pr::rightMarginMM>},
    {"topmargin", intAttr<&Pr::topMarginMM>},
    {"bottommargin", intAttr<&Pr::bottomMarginMM>},
    {"headermarginy", intAttr<&Pr::headerYMM>},
    {"footermarginy", intAttr<&Pr::footerYMM>},
    {"mirrormargins", flagAttr<&Pr::mirrorMargins>},
    {"previewcorrect", flagAttr<&Pr::previewCorrection>},
    {"printback", flagAttr<&Pr::printBackground>},
};

using V = RVViewSettings;
// Layout attributes shared by viewers and editors. RVXMLReadLayout sends the rest to the viewer or
// editor table.
const AttrRow<RVViewSettings> kLayoutAttrs[] = {
    {"backstyle", enumAttr<&V::backStyle, kViewBack>},
    {"backcolor", colorAttr<&V::backColor>},
    {"hscrollbarvisible", flagAttr<&V::hScrollBarVisible>},
    {"vscrollbarvisible", flagAttr<&V::vScrollBarVisible>},
    {"vsmallstep", intAttr<&V::vSmallStep>},
    {"maxtextwidth", intAttr<&V::maxTextWidth>},
    {"mintextwidth", intAttr<&V::minTextWidth>},
    {"leftmargin", intAttr<&V::leftMargin>},
    {"rightmargin", intAttr<&V::rightMargin>},
    {"topmargin", intAttr<&V::topMargin>},
    {"bottommargin", intAttr<&V::bottomMargin>},
    {"scrolltoend", flagAttr<&V::scrollToEnd>},
    {"singleclick", flagAttr<&V::singleClick>},
    {"clienttextwidth", flagAttr<&V::clientTextWidth>},
    {"showcheckpoints", flagAttr<&V::showCheckpoints>},
    {"showpagebreaks", flagAttr<&V::showPageBreaks>},
    {"autocopytext", flagAttr<&V::autoCopyText>},
    {"autocopyunitext", flagAttr<&V::autoCopyUnicodeText>},
    {"autocopyrtf", flagAttr<&V::autoCopyRtf>},
    {"autocopyrvf", flagAttr<&V::autoCopyRvf>},
    {"autocopyimage", flagAttr<&V::autoCopyImage>},
    {"formatinvalidate", flagAttr<&V::formatInvalidate>},
    {"dblclickselectword", flagAttr<&V::dblClickSelectWord>},
    {"rightclickdeselect", flagAttr<&V::rightClickDeselect>},
    {"checkevent", enumAttr<&V::checkEvent, kCheckEvent>},
    {"bidimode", enumAttr<&V::bidiMode, kBiDi>},
    {"rtfsavestylesheet", flagAttr<&V::rtfSaveStyleSheet>},
    {"rtfunicodetoansi", flagAttr<&V::rtfUnicodeToAnsi>},
    {"rtfemftowmf", flagAttr<&V::rtfEmfToWmf>},
    {"rtftransformjpeg", flagAttr<&V::rtfTransformJpeg>},
    {"rtfdefaultimgformat", enumAttr<&V::rtfDefaultImageFormat, kRtfImage>},
    {"rvfautosaveimages", flagAttr<&V::rvfAutoSaveImages>},
    {"rvfautosavecontrols", flagAttr<&V::rvfAutoSaveControls>},
    {"rvfusestylenames", flagAttr<&V::rvfUseStyleNames>},
    {"rvfsavetextstyles", flagAttr<&V::rvfSaveTextStyles>},
    {"rvfsaveparastyles", flagAttr<&V::rvfSaveParaStyles>},
    {"rvfsavebinary", flagAttr<&V::rvfSaveBinary>},
    {"rvfsavebackground", flagAttr<&V::rvfSaveBackground>},
    {"rvfsavelayout", flagAttr<&V::rvfSaveLayout>},
};
// Settings only a viewer reads, and only an editor.
const AttrRow<RVViewSettings> kViewerAttrs[] = {
    {"tabnavigation", enumAttr<&V::tabNavigation, kTabNavigation>},
    {"allowselection", flagAttr<&V::allowSelection>},
};
// These rows and the viewer rows above are never both used for one view. RVXMLReadLayout picks one
// table by isEditor(), so settings of the other kind in a file are ignored.
const AttrRow<RVViewSettings> kEditorAttrs[] = {
    {"cleartagbystylechange", flagAttr<&V::clearTagByStyleChange>},
    {"ctrljump", flagAttr<&V::ctrlJump>},
    {"ignoreenter", flagAttr<&V::ignoreEnter>},
    {"langautoswitch", flagAttr<&V::langAutoSwitch>},
    {"ignoretab", flagAttr<&V::ignoreTab>},
};

} // namespace

// Unknown attributes are ignored, and attributes absent from the element keep the current print
// settings.
void TRichViewXML::RVXMLReadPrint(TXMLTag* node)
{
    readAttrs(node, kPrintAttrs, *RVPrint);
}

// Attributes not in kLayoutAttrs go to the callback. Background image attributes are handled
// first; any other name is tried against the editor or viewer table.
void TRichViewXML::RVXMLReadLayout(TXMLTag* node)
{
    RVViewSettings& s = RichView->settings();
    const bool editor = RichView->isEditor();
    readAttrs(node, kLayoutAttrs, s, [&](const QString& n, const QString& v) {
        if (n == u"backimg") {
            // An empty "backimg" keeps the current background image instead of clearing it.
            if (!v.isEmpty())
                s.backImage = pictureFromHex(writtenElement(node, {u"backimg"}), nullptr, &v, true);
        } else if (n == u"backimgsource") {
            // Unlike "backimg", this replaces the image even when the value is empty.
            s.backImage = pictureFromFile(writtenElement(node, {u"backimgsource"}), v, true);
        } else if (editor) {
            readAttr(n, v, kEditorAttrs, s);
        } else {
            readAttr(n, v, kViewerAttrs, s);
        }
    });
    // Lengths read from outside stay within what a window can show.
    for (int* v : {&s.leftMargin, &s.rightMargin, &s.topMargin, &s.bottomMargin})
        *v = std::clamp(*v, 0, 10000);
    // The scroll step has a lower bound of 1, unlike the margins and widths, which may be 0.
    s.vSmallStep = std::clamp(s.vSmallStep, 1, 10000);
    s.maxTextWidth = std::clamp(s.maxTextWidth, 0, 100000);
    s.minTextWidth = std::clamp(s.minTextWidth, 0, 100000);
    // The view is notified only after clamping, so it never sees out-of-range values.
    RichView->settingsChanged();
}

// ---- writing ----

namespace {

// The attributes of a text style that differ from a new style's.
void writeTextStyle(TXMLTag* st, const RVTextStyle& s, bool saveName)
{
    // Each value is compared with a new RVTextStyle. That is also the reader's starting point, so
    // an omitted attribute reads back as the same value. Flags are written only in the state
    // shown, for example "standard" only when false and "bold" only when true.
    const RVTextStyle df;
    TXMLTag* f = st->Children.Add(QStringLiteral("font"), st, st->Tree);
    if (s.backColor != df.backColor) addColor(f, "backcolor", s.backColor);
    if (s.charScale != df.charScale) addInt(f, "charscale", s.charScale);
    if (s.charSpacing != df.charSpacing) addInt(f, "charspacing", s.charSpacing);
    if (s.charset != df.charset) addAttr(f, "charset", rvcharset::toName(s.charset));
    if (s.color != df.color) addColor(f, "color", s.color);
    if (s.fontName != df.fontName) addAttr(f, "fontname", s.fontName);
    // The hover colors are written only for a jump style. For a style that is not a jump, those
    // values are not saved.
    if (s.jump) {
        addBool(f, "jump", true);
        if (s.hoverBackColor != df.hoverBackColor) addColor(f, "hoverbackcolor", s.hoverBackColor);
        if (s.hoverColor != df.hoverColor) addColor(f, "hovercolor", s.hoverColor);
    }
    if (s.nextStyleNo != df.nextStyleNo) addInt(f, "nextstyleno", s.nextStyleNo);
    if (s.styleChangeProtect) addBool(f, "stylechangeprotect", true);
    if (s.textEditingProtect) addBool(f, "texteditingprotect", true);
    if (s.textDeleteProtect) addBool(f, "textdeleteprotect", true);
    if (s.textConcateProtect) addBool(f, "textconcateprotect", true);
    if (s.styleAutoSwitchProtect) addBool(f, "styleautoswitchprotect", true);
    if (s.paraStartProtect) addBool(f, "parastartprotect", true);
    if (s.sticking) addBool(f, "sticking", true);
    if (s.stickToTop) addBool(f, "sticktotop", true);
    if (s.stickToBottom) addBool(f, "sticktobottom", true);
    if (s.size != df.size) addInt(f, "size", s.size);
    if (!s.standard) addBool(f, "standard", false);
    if (s.bold) addBool(f, "bold", true);
    if (s.italic) addBool(f, "italic", true);
    if (s.underline) addBool(f, "underline", true);
    if (s.strikeout) addBool(f, "strikeout", true);
    if (s.overline) addBool(f, "overline", true);
    if (s.allCaps) addBool(f, "allcaps", true);
    // With saveName false, names are left out; on reading back, the style keeps a new style's
    // name.
    if (saveName && s.name != df.name) addAttr(f, "name", s.name);
    if (s.unicode) addBool(f, "unicode", true);
    if (s.vShift != df.vShift) addInt(f, "vshift", s.vShift);
    if (s.bidiMode != df.bidiMode) addAttr(f, "bidimode", enumWord(s.bidiMode, kBiDi));
    if (s.rtfCode) addBool(f, "rtfcode", true);
    if (s.htmlCode) addBool(f, "htmlcode", true);
}

// The attributes of a paragraph style that differ from a new style's, and its tab stops.
void writeParaStyle(TXMLTag* st, const RVParaStyle& s, bool saveName)
{
    // Each value is compared with a new RVParaStyle, and the offsets and indents are written only
    // when they are not zero. Tab stops become "tab" child elements.
    const RVParaStyle dp;
    TXMLTag* p = st->Children.Add(QStringLiteral("para"), st, st->Tree);
    if (s.alignment != dp.alignment) addAttr(p, "align", enumWord(s.alignment, kAlign));
    if (s.bidiMode != dp.bidiMode) addAttr(p, "bidimode", enumWord(s.bidiMode, kBiDi));
    if (s.backOffsets.left) addInt(p, "backleftoffset", s.backOffsets.left);
    if (s.backOffsets.right) addInt(p, "backrightoffset", s.backOffsets.right);
    if (s.backOffsets.top) addInt(p, "backtopoffset", s.backOffsets.top);
    if (s.backOffsets.bottom) addInt(p, "backbottomoffset", s.backOffsets.bottom);
    if (s.backColor != dp.backColor) addColor(p, "backcolor", s.backColor);
    if (s.borderOffsets.left) addInt(p, "borderleftoffset", s.borderOffsets.left);
    if (s.borderOffsets.right) addInt(p, "borderrightoffset", s.borderOffsets.right);
    if (s.borderOffsets.top) addInt(p, "bordertopoffset", s.borderOffsets.top);
    if (s.borderOffsets.bottom) addInt(p, "borderbottomoffset", s.borderOffsets.bottom);
    if (s.borderColor != dp.borderColor) addColor(p, "bordercolor", s.borderColor);
    if (s.borderInternalWidth != dp.borderInternalWidth) addInt(p, "borderintwidth", s.borderInternalWidth);
    if (s.borderStyle != dp.borderStyle) addAttr(p, "borderstyle", enumWord(s.borderStyle, kBorderStyle));
    if (!s.borderLeftVisible) addBool(p, "borderleftvisible", false);
    if (!s.borderRightVisible) addBool(p, "borderrightvisible", false);
    if (!s.borderTopVisible) addBool(p, "bordertopvisible", false);
    if (!s.borderBottomVisible) addBool(p, "borderbottomvisible", false);
    if (s.borderWidth != dp.borderWidth) addInt(p, "borderwidth", s.borderWidth);
    if (s.firstIndent) addInt(p, "firstindent", s.firstIndent);
    if (s.lineSpacing != dp.lineSpacing) addInt(p, "linespacing", s.lineSpacing);
    if (s.lineSpacingType != dp.lineSpacingType) addAttr(p, "linespacingtype", enumWord(s.lineSpacingType, kLineSpacing));
    if (s.leftIndent) addInt(p, "leftindent", s.leftIndent);
    if (s.nextParaNo != dp.nextParaNo) addInt(p, "nextparano", s.nextParaNo);
    // Written as the inverse, matching the "wrap" reader: noWrap true becomes wrap="0".
    if (s.noWrap) addBool(p, "wrap", false);
    if (s.readOnly) addBool(p, "readonly", true);
    if (s.styleProtect) addBool(p, "styleprotect", true);
    if (s.ignoreEnter) addBool(p, "ignoreenter", true);
    if (s.keepLinesTogether) addBool(p, "keeplinestogether", true);
    if (s.keepWithNext) addBool(p, "keepwithnext", true);
    if (s.rightIndent) addInt(p, "rightindent", s.rightIndent);
    if (s.spaceAfter) addInt(p, "spaceafter", s.spaceAfter);
    if (s.spaceBefore) addInt(p, "spacebefore", s.spaceBefore);
    if (!s.standard) addBool(p, "standard", false);
    // The position is always written, because the reader requires it to be an integer. Left
    // alignment and an empty leader are left out.
    for (const RVTabStop& t : s.tabs) {
        TXMLTag* tt = p->Children.Add(QStringLiteral("tab"), p, st->Tree);
        addInt(tt, "position", t.position);
        if (t.align != RVAlignment::Left)
            addAttr(tt, "align", enumWord(t.align, kMarkerAlign));
        if (!t.leader.isEmpty())
            addAttr(tt, "leader", t.leader);
    }
    if (saveName && s.name != dp.name) addAttr(p, "name", s.name);
}

} // namespace

// Appends one "style" element holding every font, then every paragraph style, then every list.
// They come in sheet order, so a style's position within its kind is its index, which is what
// RVXMLReadStyles' maps start from. The selection colors are always written.
void TRichViewXML::RVXMLWriteStyles(TXMLTag* root)
{
    const TRVStyle& sheet = *RichView->style();
    TXMLTree* tree = root->Tree;
    TXMLTag* st = root->Children.Add(QStringLiteral("style"), root, tree);
    addColor(st, "inactiveselcolor", sheet.inactiveSelColor);
    addColor(st, "inactiveseltextcolor", sheet.inactiveSelTextColor);
    for (const RVTextStyle& s : sheet.textStyles)
        writeTextStyle(st, s, SaveStyleNames);
    for (const RVParaStyle& s : sheet.paraStyles)
        writeParaStyle(st, s, SaveStyleNames);
    for (const RVListStyle& ls : sheet.listStyles) {
        TXMLTag* l = st->Children.Add(QStringLiteral("list"), st, tree);
        if (!ls.standard) addBool(l, "standard", false);
        // The name is written only when names are saved and it differs from a new list style's
        // name.
        if (SaveStyleNames && ls.name != RVListStyle().name) addAttr(l, "name", ls.name);
        for (const RVListLevel& lv : ls.levels)
            RVXMLWriteListLevel(l, lv);
    }
}

// Writes one "marker" element. The type is always written. The picture, image list or marker font
// is written according to the type, and the other two are never written.
void TRichViewXML::RVXMLWriteListLevel(TXMLTag* list, const RVListLevel& lv)
{
    const RVListLevel dl;
    TXMLTree* tree = list->Tree;
    TXMLTag* m = list->Children.Add(QStringLiteral("marker"), list, tree);
    addAttr(m, "type", enumWord(lv.type, kListType));
    if (!lv.formatString.isEmpty()) addAttr(m, "formatstr", lv.formatString);
    // Stored as hex of the raw UTF-16 bytes, two per code unit, which the "formatstrw" reader
    // reverses. Example: 2 code units give 4 bytes and 8 hex digits.
    if (!lv.formatStringW.isEmpty())
        addAttr(m, "formatstrw",
                bytesToHex(QByteArray(reinterpret_cast<const char*>(lv.formatStringW.utf16()), lv.formatStringW.size() * 2)));
    if (lv.leftIndent != dl.leftIndent) addInt(m, "leftindent", lv.leftIndent);
    if (lv.firstIndent != dl.firstIndent) addInt(m, "firstindent", lv.firstIndent);
    if (lv.markerIndent != dl.markerIndent) addInt(m, "markerindent", lv.markerIndent);
    if (lv.markerAlignment != dl.markerAlignment) addAttr(m, "markeralign", enumWord(lv.markerAlignment, kMarkerAlign));
    // These two flags are written only when false, and legal numbering only when true.
    if (!lv.continuous) addBool(m, "continuous", false);
    if (!lv.levelReset) addBool(m, "levelreset", false);
    if (lv.legalStyleNumbering) addBool(m, "legalstylenumbering", true);
    switch (lv.type) {
    case RVListType::Picture:
        if (lv.picture && !lv.picture->isEmpty()) {
            // Images go to a new file only when SaveImgToFiles is set and a base path exists.
            // Otherwise the class and hex data are written inline. "class" is added before "img"
            // because the reader applies a class only if it appeared earlier.
            if (SaveImgToFiles && !BaseFilePath.isEmpty()) {
                addAttr(m, "imgsource", saveToNewFile(*lv.picture, QStringLiteral("marker"), lv.picture->fileExtension()));
            } else {
                addAttr(m, "class", lv.picture->className());
                addAttr(m, "img", bytesToHex(lv.picture->streamForm()));
            }
        }
        break;
    case RVListType::ImageList:
    case RVListType::ImageListCounter:
        if (lv.imageList)
            for (int k = std::max(0, lv.imageIndex); k < lv.imageList->count(); ++k) {
                TXMLTag* im = m->Children.Add(QStringLiteral("img"), m, tree);
                const auto g = lv.imageList->picture(k);
                if (SaveImgToFiles && !BaseFilePath.isEmpty())
                    addAttr(im, "source", saveToNewFile(*g, QStringLiteral("markeril"), QStringLiteral("bmp")));
                else
                    im->Text = bytesToHex(g->streamForm());
            }
        break;
    default:
        if (lv.fontName != dl.fontName) addAttr(m, "fontname", lv.fontName);
        if (lv.fontSize != dl.fontSize) addInt(m, "fontsize", lv.fontSize);
        if (lv.fontColor != dl.fontColor) addColor(m, "fontcolor", lv.fontColor);
        if (lv.fontCharset != dl.fontCharset) addAttr(m, "fontcharset", rvcharset::toName(lv.fontCharset));
        if (lv.fontBold) addBool(m, "fontbold", true);
        if (lv.fontItalic) addBool(m, "fontitalic", true);
        if (lv.fontUnderline) addBool(m, "fontunderline", true);
        if (lv.fontStrikeout) addBool(m, "fontstrikeout", true);
        break;
    }
}

// Fills the lists from every item, index 0 through the last. The bullet list passed alongside is
// local and is dropped when the call returns.
void TRichViewXML::RVXMLCollectBullets(TImgListList& lists)
{
    TBulletList bullets;
    CollectBulletImages(RichView->RVData(), &bullets, lists, 0, RichView->RVData().itemCount() - 1);
}

void TRichViewXML::RVXMLWriteBullets(TXMLTag* root, const TImgListList& lists)
{
    // In file mode, each image is saved to a new bitmap file. Otherwise no saver is passed to
    // SaveImageLists.
    TXMLTag* b = root->Children.Add(QStringLiteral("bullets"), root, root->Tree);
    if (SaveImgToFiles && !BaseFilePath.isEmpty())
        SaveImageLists(lists, b, [this](const Graphic& g) { return saveToNewFile(g, QStringLiteral("bullet"), QStringLiteral("bmp")); });
    else
        SaveImageLists(lists, b, nullptr);
}

void TRichViewXML::RVXMLWritePrint(TXMLTag* root)
{
    // Unlike the styles, every print attribute is written, whether or not it matches a default.
    const TRVPrint& p = *RVPrint;
    TXMLTag* t = root->Children.Add(QStringLiteral("print"), root, root->Tree);
    addInt(t, "leftmargin", p.leftMarginMM);
    addInt(t, "rightmargin", p.rightMarginMM);
    addInt(t, "topmargin", p.topMarginMM);
    addInt(t, "bottommargin", p.bottomMarginMM);
    addInt(t, "headermarginy", p.headerYMM);
    addInt(t, "footermarginy", p.footerYMM);
    addBool(t, "mirrormargins", p.mirrorMargins);
    addBool(t, "previewcorrect", p.previewCorrection);
    addBool(t, "printback", p.printBackground);
}

void TRichViewXML::RVXMLWriteLayout(TXMLTag* d)
{
    const RVViewSettings& s = RichView->settings();
    const bool editor = RichView->isEditor();
    addAttr(d, "backstyle", enumWord(s.backStyle, kViewBack));
    const bool picture = s.backImage && !s.backImage->isEmpty();
    // The color is written when the style uses it (Color or Center) or when there is no picture to
    // show.
    if (s.backStyle == RVBackgroundStyle::Color || s.backStyle == RVBackgroundStyle::Center || !picture)
        addColor(d, "backcolor", s.backColor);
    // A picture is written for any style other than Color. A picture in another format is first
    // converted to a bitmap.
    if (s.backStyle != RVBackgroundStyle::Color && picture) {
        const auto bmp = s.backImage->format() == GraphicFormat::Bitmap
            ? s.backImage
            : Graphic::fromImage(s.backImage->image(), GraphicFormat::Bitmap);
        // The file always gets the name backimg.bmp in the base directory, with a slash added when
        // the path lacks one. The attribute holds only that relative name.
        if (SaveImgToFiles && !BaseFilePath.isEmpty()) {
            QString base = BaseFilePath;
            if (!base.endsWith(u'/'))
                base += u'/';
            bmp->saveToFile(base + QStringLiteral("backimg.bmp"));
            addAttr(d, "backimgsource", QStringLiteral("backimg.bmp"));
        } else {
            addAttr(d, "backimg", bytesToHex(bmp->streamForm()));
        }
    }
    addBool(d, "hscrollbarvisible", s.hScrollBarVisible);
    addBool(d, "vscrollbarvisible", s.vScrollBarVisible);
    addInt(d, "vsmallstep", s.vSmallStep);
    addInt(d, "maxtextwidth", s.maxTextWidth);
    addInt(d, "mintextwidth", s.minTextWidth);
    addInt(d, "leftmargin", s.leftMargin);
    addInt(d, "rightmargin", s.rightMargin);
    addInt(d, "topmargin", s.topMargin);
    addInt(d, "bottommargin", s.bottomMargin);
    addBool(d, "scrolltoend", s.scrollToEnd);
    addBool(d, "singleclick", s.singleClick);
    addBool(d, "clienttextwidth", s.clientTextWidth);
    addBool(d, "showcheckpoints", s.showCheckpoints);
    addBool(d, "showpagebreaks", s.showPageBreaks);
    addBool(d, "autocopytext", s.autoCopyText);
    addBool(d, "autocopyunitext", s.autoCopyUnicodeText);
    addBool(d, "autocopyrtf", s.autoCopyRtf);
    addBool(d, "autocopyrvf", s.autoCopyRvf);
    addBool(d, "autocopyimage", s.autoCopyImage);
    addBool(d, "formatinvalidate", s.formatInvalidate);
    addBool(d, "dblclickselectword", s.dblClickSelectWord);
    addBool(d, "rightclickdeselect", s.rightClickDeselect);
    addAttr(d, "checkevent", enumWord(s.checkEvent, kCheckEvent));
    addAttr(d, "bidimode", enumWord(s.bidiMode, kBiDi));
    addBool(d, "rtfsavestylesheet", s.rtfSaveStyleSheet);
    addBool(d, "rtfunicodetoansi", s.rtfUnicodeToAnsi);
    addBool(d, "rtfemftowmf", s.rtfEmfToWmf);
    addBool(d, "rtftransformjpeg", s.rtfTransformJpeg);
    addAttr(d, "rtfdefaultimgformat", enumWord(s.rtfDefaultImageFormat, kRtfImage));
    addBool(d, "rvfautosaveimages", s.rvfAutoSaveImages);
    addBool(d, "rvfautosavecontrols", s.rvfAutoSaveControls);
    addBool(d, "rvfusestylenames", s.rvfUseStyleNames);
    addBool(d, "rvfsavetextstyles", s.rvfSaveTextStyles);
    addBool(d, "rvfsaveparastyles", s.rvfSaveParaStyles);
    addBool(d, "rvfsavebinary", s.rvfSaveBinary);
    addBool(d, "rvfsavebackground", s.rvfSaveBackground);
    addBool(d, "rvfsavelayout", s.rvfSaveLayout);
    // Only the settings of the view's own kind are written, matching the table RVXMLReadLayout
    // picks on reading.
    if (!editor) {
        addAttr(d, "tabnavigation", enumWord(s.tabNavigation, kTabNavigation));
        addBool(d, "allowselection", s.allowSelection);
    } else {
        addBool(d, "cleartagbystylechange", s.clearTagByStyleChange);
        addBool(d, "ctrljump", s.ctrlJump);
        addBool(d, "ignoreenter", s.ignoreEnter);
        addBool(d, "langautoswitch", s.langAutoSwitch);
        addBool(d, "ignoretab", s.ignoreTab);
    }
}

} // namespace rir
