/*
 * Translates the figure text form's words into element settings and its coordinates into figure
 * units. Colour names, fill words, line-style words and arc angles are trimmed, then compared
 * through ascii::equal or plain equality. x coordinates pass unchanged, y coordinates are scaled
 * by 0.78125, and the integer forms round through roundInt.
 */
#include "figures/ElemStyles.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/bitmap/Fixed.h"
#include "platform/ui/UiService.h"

#include <cmath>

namespace rir {

namespace {

// Packs red into the low byte, green into the next and blue into the third, so rgb(0, 0, 128)
// gives 0x800000.
constexpr TColor rgb(int r, int g, int b)
{
    return TColor(r | (g << 8) | (b << 16));
}

int roundInt(double v)
{
    // NaN, infinity or a magnitude past 2147483647 raises before the cast, so the int conversion
    // never sees an unrepresentable value.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        raiseInvalidOp();
    return int(std::nearbyint(v));
}

} // namespace

TColor TdlColorByName(const QString& name)
{
    static const struct {
        const char16_t* name;
        TColor color;
    } table[] = {
        {u"BLACK", rgb(0, 0, 0)},          {u"BLUE", rgb(0, 0, 128)},          {u"GREEN", rgb(0, 128, 0)},
        {u"CYAN", rgb(0, 128, 128)},       {u"RED", rgb(128, 0, 0)},           {u"MAGENTA", rgb(128, 0, 128)},
        {u"BROWN", rgb(128, 128, 0)},      {u"GRAY", rgb(255, 255, 255)},      {u"DARKGRAY", rgb(128, 128, 128)},
        {u"LIGHTBLUE", rgb(0, 0, 255)},    {u"LIGHTGREEN", rgb(0, 255, 0)},    {u"LIGHTCYAN", rgb(148, 173, 214)},
        {u"LIGHTRED", rgb(255, 0, 0)},     {u"LIGHTMAGENTA", rgb(255, 0, 255)}, {u"YELLOW", rgb(128, 128, 0)},
        {u"WHITE", rgb(192, 192, 192)},
    };
    const QString word = name.trimmed();
    for (const auto& row : table)
        if (ascii::equal(word, QStringView(row.name)))
            return row.color;
    // A name found nowhere in the table falls through to white.
    return rgb(255, 255, 255);
}

TElementFillStyle TdlFillStyle(const QString& word)
{
    const QString w = word.trimmed();
    if (ascii::equal(w, u"FUNFILLED"))
        return fUnfilled;
    if (ascii::equal(w, u"FSOLID"))
        return fSolid;
    // An unknown fill word is reported and then treated as solid, so reading goes on.
    ui::UiService::current().showMessage(
        QStringLiteral("Unsupported fill pattern: [%1] found.  It will be set to solid.  Please set a fill color instead.")
            .arg(w));
    return fSolid;
}

TLineStyle TdlLineStyle(const QString& word)
{
    const QString w = word.trimmed();
    // NOLINE is read as a solid line.
    if (ascii::equal(w, u"NOLINE") || ascii::equal(w, u"SOLID"))
        return lnSolid;
    if (ascii::equal(w, u"DASHED"))
        return lnDashed;
    if (ascii::equal(w, u"DOTTED"))
        return lnDotted;
    throw Exception(QStringLiteral("Unexpected line style in Figure TDL <%1>").arg(w));
}

int TdlArcAngle(const QString& text)
{
    const QString t = text.trimmed();
    if (t == u"0" || t == u"360")
        return 0;
    if (t == u"90")
        return 90;
    if (t == u"180")
        return 180;
    if (t == u"270")
        return 270;
    throw Exception(QStringLiteral("Unexpected arc angle in Figure TDL <%1>").arg(t));
}

double TdlXFloat(double x)
{
    return x * 1.0;
}

double TdlYFloat(double y)
{
    // For example, 128 becomes 100.
    return y * 0.78125;
}

int TdlX(double x)
{
    return roundInt(TdlXFloat(x));
}

int TdlY(double y)
{
    return roundInt(TdlYFloat(y));
}

} // namespace rir
