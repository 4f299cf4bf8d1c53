// The figure text form: one line per element or setting, fields separated by commas (empty
// fields do not count), coordinates in the form's own units with y pointing down.
#include "figures/ElemStyles.h"
#include "figures/Elements.h"
#include "figures/Polyelem.h"
#include "figures/RIRFigure.h"
#include "figures/Textelem.h"
#include "graph/GraphGeometry.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

#include <cmath>

namespace rir {

namespace {

// Field n (1 = the keyword) of a line; a missing field raises.
const QString& field(const QStringList& fields, int n)
{
    // n is 1-based over the fields left after empty ones are removed, so in "LINE,,1,2" field 2 is
    // "1".
    if (n < 1 || n > fields.size())
        throw EConvertError(QStringLiteral("Missing field %1 in Figure TDL").arg(n));
    return fields[n - 1];
}

int intField(const QStringList& fields, int n)
{
    const QString& text = field(fields, n);
    const auto v = numtext::parseInt(text);
    // Text outside the int range, such as "3000000000", raises the same conversion error as text
    // that is not a number.
    if (!v || *v < -2147483648LL || *v > 2147483647LL)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(*v);
}

double floatField(const QStringList& fields, int n)
{
    const QString& text = field(fields, n);
    const auto v = numtext::parseDouble(text);
    if (!v)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return *v;
}

// The figure point of a text-form point, rounded.
TKvGraphPt figurePoint(const QStringList& fields, int n, double height)
{
    // x is scaled and y is flipped against the figure height, both rounded: with height 200 and y
    // 128, TdlY gives 100, so the figure y is 100.
    return {double(TdlX(intField(fields, n))), height - TdlY(intField(fields, n + 1))};
}

QStringList splitFields(const QString& line)
{
    QStringList fields = line.split(u',');
    // Removing the null string also removes empty fields, since QString compares null and empty as
    // equal.
    fields.removeAll(QString());
    return fields;
}

} // namespace

void TLineElement::ReadTdl(const QStringList& fields, const QString&, double height)
{
    // Fields 2–5 hold the two end points, 6 the style word and 7 the thickness.
    Style = TdlLineStyle(field(fields, 6));
    Thickness = intField(fields, 7);
    const TKvGraphPt p1 = figurePoint(fields, 2, height), p2 = figurePoint(fields, 4, height);
    const double dx = p2.X - p1.X, dy = p2.Y - p1.Y;
    // The length is the point distance. A vertical pair gets 90 when dy is at least 1, and -90
    // otherwise, including when the points coincide.
    SetScaleX(NumberText(std::sqrt(dx * dx + dy * dy)));
    if (p2.X != p1.X)
        SetRotation(NumberText(VectorAngle(dy, dx) * 180 / M_PI));
    else
        SetRotation(dy < 1 ? QStringLiteral("-90") : QStringLiteral("90"));
    // The translation is reset and the position is the first point.
    SetTranslationX(QStringLiteral("0"));
    SetTranslationY(QStringLiteral("0"));
    SetPositionX(p1.X);
    SetPositionY(p1.Y);
}

void TRectangleElement::ReadTdl(const QStringList& fields, const QString&, double height)
{
    const TKvGraphPt p1 = figurePoint(fields, 2, height);
    // The second corner's y is taken one unit smaller before it is scaled and flipped.
    const TKvGraphPt p2{double(TdlX(intField(fields, 4))), height - TdlY(intField(fields, 5) - 1)};
    FillStyle = TdlFillStyle(field(fields, 6));
    const double l = std::min(p1.X, p2.X), r = std::max(p1.X, p2.X);
    const double b = std::min(p1.Y, p2.Y), t = std::max(p1.Y, p2.Y);
    // The sizes are truncated toward zero into integer text, and the position is the lower-left
    // corner.
    SetScaleX(QString::number((long long)(r - l)));
    SetScaleY(QString::number((long long)(t - b)));
    SetPositionX(l);
    SetPositionY(b);
}

void TEllipseElement::ReadTdl(const QStringList& fields, const QString&, double height)
{
    const TKvGraphPt centre = figurePoint(fields, 2, height);
    // Fields 4 and 5 are radii, doubled into width and height. The origin of 0.5 places the
    // position at the centre.
    SetScaleX(QString::number(TdlX(2.0 * intField(fields, 4))));
    SetScaleY(QString::number(TdlY(2.0 * intField(fields, 5))));
    FillStyle = TdlFillStyle(field(fields, 6));
    SetOriginX(0.5);
    SetOriginY(0.5);
    SetPositionX(centre.X);
    SetPositionY(centre.Y);
}

void TArcElement::ReadTdl(const QStringList& fields, const QString&, double height)
{
    const TKvGraphPt p1 = figurePoint(fields, 2, height), p2 = figurePoint(fields, 4, height);
    const double w = p2.X - p1.X, h = p2.Y - p1.Y;
    TKvGraphPt pos;
    double sx, sy;
    // The angle picks which corner becomes the position and which scales are negated: at 90 the
    // position is (p2.X, p1.Y) and the width is negated. 270 takes the default branch.
    switch (TdlArcAngle(field(fields, 6))) {
    case 0: pos = p1, sx = w, sy = h; break;
    case 90: pos = {p2.X, p1.Y}, sx = -w, sy = h; break;
    case 180: pos = p2, sx = -w, sy = -h; break;
    default: pos = {p1.X, p2.Y}, sx = w, sy = -h; break;
    }
    SetScaleX(QString::number((long long)sx));
    SetScaleY(QString::number((long long)sy));
    SetPositionX(pos.X);
    SetPositionY(pos.Y);
}

void TPolygonElement::ReadTdl(const QStringList& fields, const QString&, double height)
{
    const int n = intField(fields, 2);
    // The line needs 2n+3 fields (keyword, count, n pairs, fill word); when it has fewer, field is
    // called with that index, which raises "Missing field".
    if (n < 0 || 2LL * n + 3 > fields.size())
        field(fields, int(std::min<long long>(2LL * n + 3, 1LL << 30)));
    std::vector<TKvGraphPt> points;
    points.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        points.push_back({TdlXFloat(floatField(fields, 3 + 2 * i)), height - TdlYFloat(floatField(fields, 4 + 2 * i))});
    SetOriginX(0);
    SetOriginY(0);
    // SetPointsNormalized returns the lower-left corner, which becomes the position.
    const TKvGraphPt lowerLeft = SetPointsNormalized(points);
    SetPositionX(lowerLeft.X);
    SetPositionY(lowerLeft.Y);
    FillStyle = TdlFillStyle(field(fields, 2 * n + 3));
}

void TTextElement::ReadTdl(const QStringList& fields, const QString& line, double height)
{
    SetPositionX(TdlX(intField(fields, 2)));
    // The text's y is flipped and then lowered by one unit.
    SetPositionY(height - TdlY(intField(fields, 3)) - 1);
    // The text lies between the first and the last double quote of the line, commas
    // included (the fields before it hold numbers only); without two quotes it is field 4
    // without its first and last character.
    const QString& quoted = field(fields, 4);
    const qsizetype open = line.indexOf(u'"'), close = line.lastIndexOf(u'"');
    if (open >= 0 && close > open) {
        Text = line.mid(open + 1, close - open - 1);
        return;
    }
    // Field 4 with fewer than two characters raises a range error.
    if (quoted.size() < 2)
        raiseRangeError();
    Text = quoted.mid(1, quoted.size() - 2);
}

void TTDXFigure::ReadText(const QString& text)
{
    QString normalised = text;
    // CRLF is replaced first so that it becomes one newline; any CR left over also becomes a
    // newline.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    ReadTextLines(normalised.split(u'\n'));
}

TAbstractElement* TTDXFigure::ReadTdlLine(const QString& line, TColor fore, TColor back)
{
    const QStringList fields = splitFields(line);
    // The keyword is trimmed and upper-cased, and a line with no fields gives an empty keyword.
    const QString keyword = fields.isEmpty() ? QString() : ascii::toUpper(fields[0].trimmed());
    TAbstractElement* e = nullptr;
    if (keyword == u"LINE")
        e = new TLineElement(this);
    else if (keyword == u"RECT")
        e = new TRectangleElement(this);
    else if (keyword == u"ELLIPSE")
        e = new TEllipseElement(this);
    else if (keyword == u"ARC")
        e = new TArcElement(this);
    else if (keyword == u"POLY")
        e = new TPolygonElement(this);
    else if (keyword == u"TEXT")
        e = new TTextElement(this);
    else
        throw Exception(QStringLiteral("Unexpected element in Figure TDL <%1>").arg(keyword));
    // Any failure while reading or setting up the new element deletes it and rethrows the original
    // error.
    try {
        e->ReadTdl(fields, line, Height);
        e->NameByType();
        e->ForeColor = fore;
        e->BackColor = back;
        e->SetElemProblem(Problem());
    } catch (...) {
        delete e;
        throw;
    }
    return e;
}

void TTDXFigure::ReadTextLines(const QStringList& lines)
{
    // The cached image is emptied before new elements are read.
    m_drawn = QImage();
    // Colours carry across lines: a COLOR line sets the fore and back colour for every later
    // element until the next COLOR line.
    TColor fore = clBlack, back = clWhite;
    for (const QString& line : lines) {
        const QStringList fields = splitFields(line);
        const QString keyword = fields.isEmpty() ? QString() : ascii::toUpper(fields[0].trimmed());
        // Braces, ID and BOUNDS lines and empty lines are skipped.
        if (keyword.isEmpty() || keyword == u"{" || keyword == u"}" || keyword == u"ID" || keyword == u"BOUNDS")
            continue;
        if (keyword == u"COLOR") {
            fore = TdlColorByName(field(fields, 2));
            back = TdlColorByName(field(fields, 3));
            continue;
        }
        // The limit is checked before each element line, so reading stops with an error once
        // ChildCount reaches MaxElements.
        if (ChildCount() >= MaxElements)
            throw Exception(QStringLiteral("A figure holds at most %1 elements").arg(MaxElements));
        ReadTdlLine(line, fore, back);
    }
}

} // namespace rir
