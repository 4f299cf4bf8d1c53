// The style sheet of rich-text views: text styles, paragraph styles and list styles with the
// properties the rich-text XML carries. Items refer to styles by their index.
#pragma once

#include "platform/Color.h"
#include "platform/fonts/Font.h"

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

namespace rir {

class Graphic;
class ImageList;

enum class RVBiDiMode { None, LTR, RTL };

// Character sets by their numbers.
namespace rvcharset {
inline constexpr int Ansi = 0, Default = 1, Symbol = 2;
QString toName(int charset);
std::optional<int> fromName(QStringView name);
} // namespace rvcharset

struct RVTextStyle {
    QString name = QStringLiteral("Font Style");
    bool standard = true;
    QString fontName = QStringLiteral("Arial");
    int size = 10;  // points
    int charset = rvcharset::Default;
    TColor color = clWindowText;
    TColor backColor = clNone;
    bool bold = false, italic = false, underline = false, strikeout = false;
    bool overline = false, allCaps = false;
    int vShift = 0;      // per cent of the font height; positive raises
    int charScale = 100; // per cent
    int charSpacing = 0; // pixels
    bool jump = false;
    TColor hoverColor = clNone, hoverBackColor = clNone;
    int nextStyleNo = -1;
    bool unicode = false;
    RVBiDiMode bidiMode = RVBiDiMode::None;
    bool rtfCode = false, htmlCode = false;
    // Protection options.
    bool styleChangeProtect = false, textEditingProtect = false, textDeleteProtect = false,
         textConcateProtect = false, styleAutoSwitchProtect = false, paraStartProtect = false,
         sticking = false, stickToTop = false, stickToBottom = false;

    // The font to measure and draw with (faces resolved to the installed ones).
    QFont font() const;
    // The style's face, points, style and colour as a logical font (equations draw with it).
    Font logicalFont() const;
    // Equal in every property but the name and the standard mark.
    bool sameLook(const RVTextStyle& o) const;
    bool operator==(const RVTextStyle&) const = default;
};

enum class RVAlignment { Left, Right, Center, Justify };
enum class RVLineSpacingType { Percent, SpaceBetween };
enum class RVBorderStyle { None, Single, Double, Triple, ThickInside, ThickOutside };

struct RVTabStop {
    int position = 0;
    RVAlignment align = RVAlignment::Left;  // left, right or center
    QString leader;
    bool operator==(const RVTabStop&) const = default;
};

struct RVRect4 {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RVRect4&) const = default;
};

struct RVParaStyle {
    QString name = QStringLiteral("Paragraph Style");
    bool standard = true;
    RVAlignment alignment = RVAlignment::Left;
    RVBiDiMode bidiMode = RVBiDiMode::None;
    int firstIndent = 0, leftIndent = 0, rightIndent = 0;
    int spaceBefore = 0, spaceAfter = 0;
    int lineSpacing = 100;
    RVLineSpacingType lineSpacingType = RVLineSpacingType::Percent;
    int nextParaNo = -1;
    bool noWrap = false, readOnly = false, styleProtect = false, ignoreEnter = false,
         keepLinesTogether = false, keepWithNext = false;
    TColor backColor = clNone;
    RVRect4 backOffsets;
    RVBorderStyle borderStyle = RVBorderStyle::None;
    TColor borderColor = clWindowText;
    int borderWidth = 1, borderInternalWidth = 1;
    RVRect4 borderOffsets;
    bool borderLeftVisible = true, borderTopVisible = true, borderRightVisible = true, borderBottomVisible = true;
    std::vector<RVTabStop> tabs;

    bool sameLook(const RVParaStyle& o) const;
    bool operator==(const RVParaStyle&) const = default;
};

enum class RVListType { Bullet, UniBullet, Picture, ImageList, ImageListCounter, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };
enum class RVMarkerAlignment { Left, Right, Center };

struct RVListLevel {
    RVListType type = RVListType::Bullet;
    QString formatString;   // 8-bit format text
    QString formatStringW;  // Unicode format text
    int leftIndent = 0, firstIndent = 10, markerIndent = 0;
    RVMarkerAlignment markerAlignment = RVMarkerAlignment::Left;
    bool continuous = true, levelReset = true, legalStyleNumbering = false;
    QString fontName = QStringLiteral("Arial");
    int fontSize = 8;
    TColor fontColor = clWindowText;
    int fontCharset = rvcharset::Default;
    bool fontBold = false, fontItalic = false, fontUnderline = false, fontStrikeout = false;
    std::shared_ptr<Graphic> picture;
    std::shared_ptr<ImageList> imageList;
    int imageIndex = 0;

    QFont font() const;
    bool numbered() const { return type >= RVListType::ImageListCounter; }
    bool sameLook(const RVListLevel& o) const;
};

struct RVListStyle {
    QString name = QStringLiteral("List Style");
    bool standard = true;
    std::vector<RVListLevel> levels;
    bool sameLook(const RVListStyle& o) const;
};

class TRVStyle {
public:
    // A sheet with one text style and one paragraph style, both new.
    TRVStyle();

    std::vector<RVTextStyle> textStyles;
    std::vector<RVParaStyle> paraStyles;
    std::vector<RVListStyle> listStyles;
    TColor selColor = clHighlight, selTextColor = clHighlightText;
    TColor inactiveSelColor = clHighlight, inactiveSelTextColor = clHighlightText;
    TColor hoverColor = clNone;  // default hover colour of hypertext styles
    TColor color = clWindow;     // background of views using the sheet

    int textStyleCount() const { return int(textStyles.size()); }
    int paraStyleCount() const { return int(paraStyles.size()); }
    int listStyleCount() const { return int(listStyles.size()); }

    // The text style to use for a number: an index outside the sheet gives the fallback (style
    // 0, or a new style when the sheet has none).
    const RVTextStyle& textStyle(int no) const;
    const RVParaStyle& paraStyle(int no) const;

    // First style whose name equals `name` in any case; -1 when none.
    int findTextStyle(QStringView name) const;
    int findParaStyle(QStringView name) const;
    int findListStyle(QStringView name) const;

    // Merging another sheet's collections into this one. With `mapOnly` false each style
    // that looks like an existing one shares it and the others are added; with `mapOnly`
    // true each is mapped onto the closest existing style and nothing is added. The map gets
    // one entry per merged style: its index in this sheet.
    void mergeTextStyles(const std::vector<RVTextStyle>& styles, bool mapOnly, std::vector<int>& map);
    void mergeParaStyles(const std::vector<RVParaStyle>& styles, bool mapOnly, std::vector<int>& map);
    void mergeListStyles(const std::vector<RVListStyle>& styles, bool mapOnly, std::vector<int>& map);

    // Called after a change to the styles, so views using the sheet lay themselves out again.
    void changed();
    int generation() const { return m_generation; }

private:
    int m_generation = 0;
};

// A Qt font and a colour as a logical font (whole points at 96 pixels per inch).
Font logicalFontOf(const QFont& qf, const QColor& color);

// The installed face for a face name the documents use ("Arial", "Times New Roman", ...).
QString resolveFontFamily(const QString& name);

} // namespace rir
