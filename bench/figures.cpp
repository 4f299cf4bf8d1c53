// Drawing a figure of 200 elements (lines with arrowheads, rectangles, turned ellipses, arcs,
// polygons and text labels, every kind in turn) at 400 x 300 with antialiasing, as a
// figure control does when it is set up; and the same elements read from figure XML.
#include <benchmark/benchmark.h>

#include "figures/RIRFigure.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir;

namespace {

QString figureXml(bool antialiased, bool expressions)
{
    QString xml = QStringLiteral("<figure width=\"400\" height=\"300\" aashapes=\"%1\" aatext=\"%1\">")
                      .arg(antialiased ? QStringLiteral("yes") : QStringLiteral("no"));
    for (int i = 0; i < 200; ++i) {
        // Positions step by 37 and 53 and wrap, so x stays in 10..369 and y in 10..269 inside the
        // 400 x 300 figure; for example, i = 10 gives x = 10 + 370 % 360 = 20 and y = 10 + 530 %
        // 260 = 20.
        const int x = 10 + (i * 37) % 360, y = 10 + (i * 53) % 260;
        // Both forms give the same size. With expressions, i = 0 gives the text "10+2*3", which is
        // 16, and the plain form gives 16 + 0 = 16. The values run 16..35 either way, so only the
        // reading of the expression text differs between the two drawings.
        const QString size = expressions ? QStringLiteral("%1+2*3").arg(10 + i % 20) : QString::number(16 + i % 20);
        // The element kind cycles through six cases by i % 6. Of the 200 elements, kinds 0 and 1
        // come 34 times each and the other four 33 times each.
        switch (i % 6) {
        case 0:
            xml += QStringLiteral("<line originx=\"%1\" originy=\"%2\" length=\"%3\" angle=\"%4\" arrows=\"arHead\" thickness=\"2\"/>")
                       .arg(x).arg(y).arg(size).arg(i * 7);
            break;
        case 1:
            xml += QStringLiteral("<rectangle originx=\"%1\" originy=\"%2\" width=\"%3\" height=\"12\" fill=\"fSolid\" backcolor=\"clYellow\"/>")
                       .arg(x).arg(y).arg(size);
            break;
        case 2:
            xml += QStringLiteral("<ellipse originx=\"%1\" originy=\"%2\" width=\"%3\" height=\"9\" angle=\"30\" insertx=\"0.5\" inserty=\"0.5\"/>")
                       .arg(x).arg(y).arg(size);
            break;
        case 3:
            xml += QStringLiteral("<arc originx=\"%1\" originy=\"%2\" width=\"%3\" height=\"15\"/>").arg(x).arg(y).arg(size);
            break;
        case 4:
            xml += QStringLiteral("<polygon originx=\"%1\" originy=\"%2\" width=\"%3\" height=\"20\" fill=\"fSolid\">"
                                  "<point x=\"0\" y=\"0\"/><point x=\"1\" y=\"0\"/><point x=\"0.5\" y=\"1\"/></polygon>")
                       .arg(x).arg(y).arg(size);
            break;
        default:
            // Text labels take no size; each shows P followed by its own index.
            xml += QStringLiteral("<text originx=\"%1\" originy=\"%2\" value=\"P%3\" insertx=\"0.5\" inserty=\"0.5\"/>")
                       .arg(x).arg(y).arg(i);
            break;
        }
    }
    return xml + QStringLiteral("</figure>");
}

// Parses the UTF-8 bytes of the XML and reads a figure without a parent from the document's root
// element.
std::unique_ptr<TTDXFigure> readFigure(const QString& xml)
{
    auto doc = xml::XmlParser::parseBytes(xml.toUtf8());
    auto figure = std::make_unique<TTDXFigure>(nullptr);
    figure->ReadXML(*doc->documentElement());
    return figure;
}

void drawFigure(benchmark::State& state, bool antialiased, bool expressions)
{
    // The figure is read once, before the loop, so only drawing is timed.
    auto figure = readFigure(figureXml(antialiased, expressions));
    TFigureControl control;
    for (auto _ : state) {
        figure->DrawInto(control, false);   // drawn anew each time, not shared with the last
        benchmark::DoNotOptimize(control.Bitmap().image().constBits());
    }
    // The counter reports how many child elements the figure actually read from the XML.
    state.counters["elements"] = figure->ChildCount();
}

void BM_DrawFigure200Antialiased(benchmark::State& state) { drawFigure(state, true, false); }
void BM_DrawFigure200Plain(benchmark::State& state) { drawFigure(state, false, false); }
void BM_DrawFigure200WithExpressions(benchmark::State& state) { drawFigure(state, true, true); }

void BM_ReadFigure200(benchmark::State& state)
{
    // The XML is built once; each iteration parses it and reads a new figure, and the one from the
    // last iteration is destroyed.
    const QString xml = figureXml(true, false);
    for (auto _ : state) {
        auto figure = readFigure(xml);
        benchmark::DoNotOptimize(figure.get());
    }
}

} // namespace

BENCHMARK(BM_DrawFigure200Antialiased)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFigure200Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFigure200WithExpressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFigure200)->Unit(benchmark::kMillisecond);
