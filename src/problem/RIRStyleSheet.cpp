// The problem's style sheet: its copy of the host's sheet, the styles a document adds in its
// styles section and takes away at the next load, and unique style names for writing.
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "problem/DocumentReading.h"
#include "platform/richview/CustomRichView.h"
#include "platform/richview/RVStyle.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/RIRProblem.h"

#include <QSet>

namespace rir {

namespace {

// Every built-in text style uses Arial in the window-text color; only the name, size, bold and
// italic differ.
RVTextStyle textStyle(const QString& name, int size, bool bold = false, bool italic = false)
{
    RVTextStyle s;
    s.name = name;
    s.fontName = QStringLiteral("Arial");
    s.size = size;
    s.color = clWindowText;
    s.bold = bold;
    s.italic = italic;
    return s;
}

RVParaStyle paraStyle(const QString& name, RVAlignment align = RVAlignment::Left)
{
    RVParaStyle s;
    s.name = name;
    s.alignment = align;
    return s;
}

// The built-in sheet holds seven text styles and four paragraph styles in this order.
// MakeStyleNamesUnique looks at the first two text styles, Normal and Heading, which here share
// one font.
TRVStyle makeDefaultSheet()
{
    TRVStyle sheet;
    // clear drops whatever styles a fresh TRVStyle starts with, so the sheet holds just these.
    sheet.textStyles.clear();
    sheet.textStyles.push_back(textStyle(QStringLiteral("Normal"), 12));
    sheet.textStyles.push_back(textStyle(QStringLiteral("Heading"), 14, true));
    sheet.textStyles.push_back(textStyle(QStringLiteral("Bold"), 12, true));
    sheet.textStyles.push_back(textStyle(QStringLiteral("Italic"), 12, false, true));
    // The hyperlink style is the only jump style here: blue, underlined, and red under the mouse.
    RVTextStyle link = textStyle(QStringLiteral("_Hyperlink"), 12);
    link.color = clBlue;
    link.underline = true;
    link.jump = true;
    link.hoverColor = clRed;
    sheet.textStyles.push_back(link);
    RVTextStyle hintHeader = textStyle(QStringLiteral("HintHeader"), 12, true);
    hintHeader.color = clNavy;
    sheet.textStyles.push_back(hintHeader);
    sheet.textStyles.push_back(textStyle(QStringLiteral("Small"), 9));

    sheet.paraStyles.clear();
    sheet.paraStyles.push_back(paraStyle(QStringLiteral("Normal")));
    sheet.paraStyles.push_back(paraStyle(QStringLiteral("Center"), RVAlignment::Center));
    RVParaStyle hint = paraStyle(QStringLiteral("HintHeader"));
    hint.spaceBefore = 6;
    sheet.paraStyles.push_back(hint);
    RVParaStyle indent = paraStyle(QStringLiteral("Indent"));
    indent.leftIndent = 24;
    sheet.paraStyles.push_back(indent);
    sheet.color = clWhite;
    return sheet;
}

bool isDocumentStyle(bool standard, const QString& name)
{
    // A style counts as the document's when it is not standard, or when it is standard but its
    // name begins with EX_; RemoveDocumentStyles takes away both.
    return !standard || name.startsWith(QLatin1String("EX_"));
}

template <class Style> void removeDocumentStyles(std::vector<Style>& styles)
{
    // Erase-remove keeps the remaining styles in their order.
    styles.erase(std::remove_if(styles.begin(), styles.end(),
                                [](const Style& s) { return isDocumentStyle(s.standard, s.name); }),
                 styles.end());
}

// Applies an integer attribute when present and readable.
void readInt(const TDomElement& e, const char16_t* name, int& target)
{
    // AttrToInt gets the current value as its default, so a missing or unreadable attribute leaves
    // the target as it was, which may be the base style's value.
    target = AttrToInt(e.getAttribute(QStringView(name)), target);
}

void readColor(const TDomElement& e, const char16_t* name, TColor& target)
{
    // As with readInt, the current color is the fallback.
    target = AttrToColor(e.getAttribute(QStringView(name)), target);
}

// A Boolean attribute applied only when the element has it.
void readPresentBool(const TDomElement& e, const char16_t* name, bool& target)
{
    // When the attribute is absent the target stays; when it is present, AttrToBool falls back to
    // the target if it cannot read the value.
    if (e.hasAttribute(QStringView(name)))
        target = AttrToBool(e.getAttribute(QStringView(name)), target);
}

void readFont(const TDomElement& e, RVTextStyle& s)
{
    // An empty fontname is ignored and keeps the base's font.
    if (const QString v = e.getAttribute(u"fontname"); !v.isEmpty())
        s.fontName = v;
    readInt(e, u"size", s.size);
    readColor(e, u"color", s.color);
    readColor(e, u"backcolor", s.backColor);
    readInt(e, u"charscale", s.charScale);
    readInt(e, u"charspacing", s.charSpacing);
    // A charset name that rvcharset does not know leaves the charset unchanged.
    if (const QString v = e.getAttribute(u"charset"); !v.isEmpty())
        if (const std::optional<int> cs = rvcharset::fromName(v))
            s.charset = *cs;
    readInt(e, u"nextstyleno", s.nextStyleNo);
    readPresentBool(e, u"bold", s.bold);
    readPresentBool(e, u"italic", s.italic);
    readPresentBool(e, u"underline", s.underline);
    readPresentBool(e, u"strikeout", s.strikeout);
    readPresentBool(e, u"overline", s.overline);
    readPresentBool(e, u"allcaps", s.allCaps);
    s.unicode = AttrToBool(e.getAttribute(u"unicode"), s.unicode);
    readInt(e, u"vshift", s.vShift);
    // Sizes a document gives are kept inside what a font can be.
    s.size = std::clamp(s.size, 1, 1638);
    s.charScale = std::clamp(s.charScale, 1, 1000);
    s.charSpacing = std::clamp(s.charSpacing, -100, 100);
    s.vShift = std::clamp(s.vShift, -1000, 1000);
}

void readPara(const TDomElement& e, RVParaStyle& s)
{
    readInt(e, u"firstindent", s.firstIndent);
    readInt(e, u"leftindent", s.leftIndent);
    readInt(e, u"rightindent", s.rightIndent);
    readInt(e, u"spacebefore", s.spaceBefore);
    readInt(e, u"spaceafter", s.spaceAfter);
    readInt(e, u"linespacing", s.lineSpacing);
    // A name maps to its place in the list: percent is 0 and absolute is 1. An unknown name keeps
    // the current type, and alignment works the same way, from left 0 to justify 3.
    s.lineSpacingType = RVLineSpacingType(NameIndex(e.getAttribute(u"linespacingtype"),
                                                    {QStringLiteral("percent"), QStringLiteral("absolute")},
                                                    int(s.lineSpacingType)));
    s.alignment = RVAlignment(NameIndex(e.getAttribute(u"align"),
                                        {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center"),
                                         QStringLiteral("justify")},
                                        int(s.alignment)));
    readInt(e, u"nextparano", s.nextParaNo);
    // Unlike the fields around them, these two fall back to false and not to the base's value, so
    // a missing attribute turns off what a base had set.
    s.keepLinesTogether = AttrToBool(e.getAttribute(u"keeplinestogether"), false);
    s.keepWithNext = AttrToBool(e.getAttribute(u"keepwithnext"), false);
    readPresentBool(e, u"nowrap", s.noWrap);
    readColor(e, u"backcolor", s.backColor);
    readInt(e, u"backleftoffset", s.backOffsets.left);
    readInt(e, u"backrightoffset", s.backOffsets.right);
    readInt(e, u"backtopoffset", s.backOffsets.top);
    readInt(e, u"backbottomoffset", s.backOffsets.bottom);
    readColor(e, u"bordercolor", s.borderColor);
    s.borderStyle = RVBorderStyle(NameIndex(e.getAttribute(u"borderstyle"),
                                            {QStringLiteral("none"), QStringLiteral("single"), QStringLiteral("double"),
                                             QStringLiteral("triple"), QStringLiteral("thickinside"),
                                             QStringLiteral("thickoutside")},
                                            int(s.borderStyle)));
    readInt(e, u"borderwidth", s.borderWidth);
    readInt(e, u"borderintwidth", s.borderInternalWidth);
    readInt(e, u"borderleftoffset", s.borderOffsets.left);
    readInt(e, u"borderrightoffset", s.borderOffsets.right);
    readInt(e, u"bordertopoffset", s.borderOffsets.top);
    readInt(e, u"borderbottomoffset", s.borderOffsets.bottom);
    s.borderLeftVisible = AttrToBool(e.getAttribute(u"borderleftvisible"), s.borderLeftVisible);
    s.borderRightVisible = AttrToBool(e.getAttribute(u"borderrightvisible"), s.borderRightVisible);
    s.borderTopVisible = AttrToBool(e.getAttribute(u"bordertopvisible"), s.borderTopVisible);
    s.borderBottomVisible = AttrToBool(e.getAttribute(u"borderbottomvisible"), s.borderBottomVisible);
    // Indents, spacing and borders a document gives are kept to sizes a page can show.
    for (int* v : {&s.firstIndent, &s.leftIndent, &s.rightIndent, &s.spaceBefore, &s.spaceAfter, &s.borderWidth,
                   &s.borderInternalWidth})
        *v = std::clamp(*v, -2000, 2000);
    s.lineSpacing = std::clamp(s.lineSpacing, 0, 2000);

    // Each tab child adds one stop to the stops the style already has, including those copied from
    // its base.
    for (const auto& childPtr : e.children()) {
        const xml::XmlNode& tab = *childPtr;
        if (!tab.isElement() || !ascii::equal(tab.name(), u"tab"))
            continue;
        RVTabStop stop;
        if (tab.hasAttribute(u"position")) {
            const QString v = tab.getAttribute(u"position");
            const std::optional<std::int32_t> position = parseStoredInt(v);
            // An unreadable position stops the whole styles section with a conversion error
            // instead of falling back as the attributes above do.
            if (!position)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
            stop.position = std::clamp(*position, -100000, 100000);
        }
        const QString align = tab.getAttribute(u"align");
        // An align other than these three keeps the RVTabStop default.
        if (ascii::equal(align, u"left"))
            stop.align = RVAlignment::Left;
        else if (ascii::equal(align, u"right"))
            stop.align = RVAlignment::Right;
        else if (ascii::equal(align, u"center"))
            stop.align = RVAlignment::Center;
        if (const QString leader = tab.getAttribute(u"leader"); !leader.isEmpty())
            stop.leader = leader;
        // Stops beyond 256 are still read and checked but dropped.
        if (s.tabs.size() < 256)
            s.tabs.push_back(stop);
    }
}

template <class Style> int findStyle(const std::vector<Style>& styles, const QString& name)
{
    // Answers the first style whose name matches without regard to ASCII case, or -1 when none
    // does.
    for (size_t i = 0; i < styles.size(); ++i)
        if (ascii::equal(styles[i].name, name))
            return int(i);
    return -1;
}

// A name without a trailing "." and number.
QString baseOfName(const QString& name)
{
    // Example: "Normal.12" gives "Normal", while "Normal.", "v1.2a" and "Normal" stay whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return name;
    for (qsizetype i = dot + 1; i < name.size(); ++i)
        if (!name[i].isDigit())
            return name;
    return name.left(dot);
}

// Renames styles in place so that no two share a name without regard to ASCII case; earlier styles
// in the vector claim their names first.
template <class Style> void makeUnique(std::vector<Style>& styles, const std::function<int(size_t)>& baseOf)
{
    QSet<QString> names; // names taken, ASCII letters in lower case
    for (size_t i = 0; i < styles.size(); ++i) {
        Style& s = styles[i];
        const QString key = ascii::toLower(s.name);
        // A standard style keeps its name when no earlier style took it.
        if (s.standard && !names.contains(key)) {
            names.insert(key);
            continue;
        }
        // Other styles are named after the base that baseOf picks; an index out of range falls
        // back to the style's own name.
        const int baseIndex = baseOf(i);
        const QString baseName = baseIndex >= 0 && baseIndex < int(styles.size()) ? styles[size_t(baseIndex)].name : s.name;
        // A style whose name is already the base or the base plus ".number" keeps it while it is
        // free. Example: with base "Normal", a free "Normal.2" stays, while "Title" is renamed.
        if (ascii::equal(baseOfName(s.name), baseName) && !names.contains(key)) {
            names.insert(key);
            continue;
        }
        // Otherwise the first free "base.n" counting from n = 1 is taken. Example: with Normal and
        // Normal.1 taken, the style becomes Normal.2. The loop ends because only finitely many
        // names are taken.
        for (int n = 1;; ++n) {
            const QString candidate = baseName + u'.' + numtext::formatInt(n);
            if (!names.contains(ascii::toLower(candidate))) {
                s.name = candidate;
                names.insert(ascii::toLower(candidate));
                break;
            }
        }
    }
}

} // namespace

const TRVStyle& TTDXProblem::DefaultStyleSheet()
{
    static const TRVStyle sheet = makeDefaultSheet();
    return sheet;
}

void TTDXProblem::SetStyleSheet(const TRVStyle& sheet)
{
    // The copy stays the same object, so that the views using it keep it.
    const int generation = m_styleSheet->generation();
    *m_styleSheet = sheet;
    // The assignment can bring in a generation that is not above the old one; changed() is called
    // until it is, so the sheet always reads as changed.
    while (m_styleSheet->generation() <= generation)
        m_styleSheet->changed();
}

void TTDXProblem::RemoveDocumentStyles()
{
    if (!m_styleSheet)
        return;
    removeDocumentStyles(m_styleSheet->textStyles);
    removeDocumentStyles(m_styleSheet->paraStyles);
    m_styleSheet->changed();
}

void TTDXProblem::ReadStyles(const TDomElement& element)
{
    // Styles of the previous load go first, so a reload does not pile up copies.
    RemoveDocumentStyles();
    TRVStyle& sheet = *m_styleSheet;
    const AttributeReading reading(this, element, [] { return QStringLiteral("Styles"); });
    // A base naming no style leaves the new style with the defaults.
    const auto baseNamesNothing = [&](const xml::XmlNode& style, const QString& base, const char* kind) {
        LogMistake(QStringLiteral("Styles, %1 \"%2\": no %3 style of that name; the style starts from the defaults")
                       .arg(PlaceInElement(element, style, QStringLiteral("base")), base, QLatin1String(kind)),
                   msPerLoad);
    };
    int added = 0;
    for (const auto& childPtr : element.children()) {
        const xml::XmlNode& child = *childPtr;
        if (!child.isElement())
            continue;
        const bool font = ascii::equal(child.name(), u"font");
        const bool para = ascii::equal(child.name(), u"para");
        if (!font && !para)
            continue;
        // Only font and para children count, and the one after MaxDocumentStyles stops the load
        // with a parse error.
        if (++added > MaxDocumentStyles)
            throw TTDXParseException(QStringLiteral("The styles section holds more than %1 styles.")
                                         .arg(numtext::formatInt(MaxDocumentStyles)));
        const QString base = child.getAttribute(u"base");
        const QString name = child.getAttribute(u"name");
        if (font) {
            // The new default style is already in the vector during the search. When the base
            // matches only that entry, nothing is copied and nothing is logged, so the style keeps
            // the defaults.
            sheet.textStyles.emplace_back();
            const int b = findStyle(sheet.textStyles, base);
            if (b >= 0 && b != int(sheet.textStyles.size()) - 1)
                sheet.textStyles.back() = sheet.textStyles[size_t(b)];
            else if (b < 0 && !base.isEmpty())
                baseNamesNothing(child, base, "text");
            RVTextStyle& s = sheet.textStyles.back();
            // A document's style is never one of the host's, whether its base was found or not,
            // so the next load takes it away again.
            s.standard = false;
            if (!name.isEmpty())
                s.name = name;
            readFont(child, s);
        } else {
            sheet.paraStyles.emplace_back();
            const int b = findStyle(sheet.paraStyles, base);
            if (b >= 0 && b != int(sheet.paraStyles.size()) - 1)
                sheet.paraStyles.back() = sheet.paraStyles[size_t(b)];
            else if (b < 0 && !base.isEmpty())
                baseNamesNothing(child, base, "paragraph");
            RVParaStyle& s = sheet.paraStyles.back();
            s.standard = false;
            if (!name.isEmpty())
                s.name = name;
            readPara(child, s);
        }
    }
    // One change notice follows all the added styles.
    sheet.changed();
}

void TTDXProblem::MakeStyleNamesUnique(TCustomRichView* view)
{
    // A view's own sheet is used when a view is given; without one the problem's copy is used.
    TRVStyle* sheet = view ? view->style() : m_styleSheet.get();
    if (!sheet)
        return;
    std::vector<RVTextStyle>& texts = sheet->textStyles;
    makeUnique(texts, [&texts](size_t i) {
        // A text style takes base 1 when its font differs from style 0's but matches style 1's,
        // else base 0. In the built-in sheet styles 0 and 1 share Arial, so every text style there
        // is named after style 0.
        if (texts.size() > 1 && !ascii::equal(texts[i].fontName, texts[0].fontName)
            && ascii::equal(texts[i].fontName, texts[1].fontName))
            return 1;
        return 0;
    });
    // Paragraph styles always take style 0's name as their base.
    makeUnique(sheet->paraStyles, [](size_t) { return 0; });
    sheet->changed();
}

} // namespace rir
