#include "host/RIRFactory.h"

#include <cmath>

namespace rir {

namespace {

// A size derived from the base size, rounded to the nearest point, halves to even.
int scaled(int base, double factor)
{
    return int(std::nearbyint(base * factor));
}

RVTextStyle text(const QString& name, const QString& font, int size)
{
    RVTextStyle s;
    s.name = name;
    s.fontName = font;
    s.size = size;
    return s;
}

constexpr TColor Grey = 0x808080; // RGB(128,128,128)

} // namespace

std::unique_ptr<TRVStyle> TTDXFactory::CreateStyleSheet() const
{
    auto sheet = std::make_unique<TRVStyle>();
    sheet->textStyles.clear();
    sheet->paraStyles.clear();
    const QString& base = BaseFontName;
    const int b = BaseFontSize;
    auto& ts = sheet->textStyles;

    ts.push_back(text(QStringLiteral("Normal"), base, b));
    ts.push_back(text(QStringLiteral("Monospaced"), QStringLiteral("Courier New"), scaled(b, 0.8)));
    RVTextStyle sup = text(QStringLiteral("Superscript"), base, scaled(b, 0.75));
    sup.vShift = 50;
    ts.push_back(sup);
    RVTextStyle sub = text(QStringLiteral("Subscript"), base, scaled(b, 0.75));
    sub.vShift = -33;
    ts.push_back(sub);
    RVTextStyle symbol = text(QStringLiteral("Symbol"), QStringLiteral("Symbol"), 10);
    symbol.charset = rvcharset::Symbol;
    symbol.styleChangeProtect = true;
    ts.push_back(symbol);
    RVTextStyle hint = text(QStringLiteral("HintHeader"), QStringLiteral("Verdana"), scaled(b, 0.75));
    hint.italic = true;
    hint.color = Grey;
    ts.push_back(hint);
    RVTextStyle instructions = text(QStringLiteral("Instructions"), base, b);
    instructions.color = Grey;
    ts.push_back(instructions);
    RVTextStyle link = text(QStringLiteral("_Hyperlink"), base, b);
    link.underline = true;
    link.color = clNavy;
    link.hoverColor = clBlue;
    link.jump = true;
    ts.push_back(link);
    RVTextStyle bold = text(QStringLiteral("Bold"), base, b);
    bold.bold = true;
    ts.push_back(bold);

    RVParaStyle normal;
    normal.name = QStringLiteral("Normal");
    sheet->paraStyles.push_back(normal);
    RVParaStyle hintPara;
    hintPara.name = QStringLiteral("HintHeader");
    hintPara.alignment = RVAlignment::Right;
    hintPara.spaceAfter = 6;
    hintPara.borderStyle = RVBorderStyle::Single;
    hintPara.borderColor = Grey;
    hintPara.borderLeftVisible = hintPara.borderTopVisible = hintPara.borderRightVisible = false;
    hintPara.borderBottomVisible = true;
    sheet->paraStyles.push_back(hintPara);
    RVParaStyle center;
    center.name = QStringLiteral("Center");
    center.alignment = RVAlignment::Center;
    sheet->paraStyles.push_back(center);

    sheet->inactiveSelColor = clNone;
    sheet->inactiveSelTextColor = clNone;
    return sheet;
}

TTDXFactory& TTDXFactory::instance()
{
    static TTDXFactory factory;
    return factory;
}

} // namespace rir
