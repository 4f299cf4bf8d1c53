// Figures built from XML text for the tests, and what to read back from their pictures.
#pragma once

#include "figures/RIRFigure.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace figtest {

using namespace rir;

// A figure read from the text of a "figure" element.
inline std::unique_ptr<TTDXFigure> ReadFigure(const QString& xml, TTDXProblem* problem = nullptr)
{
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    auto figure = std::make_unique<TTDXFigure>(nullptr);
    if (problem)
        figure->SetProblem(problem);
    figure->ReadXML(*doc->documentElement());
    return figure;
}

// A figure of that size, antialiasing off unless asked, holding the elements.
inline QString FigureXml(int width, int height, const QString& elements, bool aa = false)
{
    return QStringLiteral("<figure width=\"%1\" height=\"%2\" aashapes=\"%3\" aatext=\"%3\">%4</figure>")
        .arg(width)
        .arg(height)
        .arg(aa ? QStringLiteral("yes") : QStringLiteral("no"), elements);
}

inline QString WriteFigure(TTDXFigure& figure)
{
    xml::XmlDocument doc(QStringLiteral("figure"));
    figure.WriteXML(*doc.documentElement());
    return doc.documentElement()->toXml();
}

inline bool IsWhite(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == 0xFFFFFFFFu;
}

// Darker than mid grey on every channel.
inline bool IsDark(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128;
}

} // namespace figtest
