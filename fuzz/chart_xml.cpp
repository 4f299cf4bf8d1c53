// Reads arbitrary bytes as a "piechart" or "barchart" element, configures a chart control
// from what was read (numbers in the value texts stand for the values), lays it out and
// paints it, then writes the element and reads the writing back: nothing may crash, and the
// writing of what was read again must be the same.
#include "graphobjects/RIRBarChart.h"
#include "graphobjects/RIRPieChart.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include "FuzzApplication.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace rir;

namespace {

double numberOf(const QString& text)
{
    const std::optional<double> v = numtext::parseDouble(text);
    return v && std::isfinite(*v) ? std::clamp(*v, -1e12, 1e12) : 0;
}

template <class Object>
QString writing(Object& o)
{
    auto e = xml::XmlNode::createElement(o.ElementName);
    o.WriteXML(*e);
    return e->toXml();
}

template <class Object>
void checkRoundTrip(Object& o)
{
    const QString first = writing(o);
    auto doc = xml::XmlParser::parseBytes(first.toUtf8());
    Object again(nullptr);
    again.ReadXML(*doc->documentElement());
    if (writing(again) != first)
        std::abort();
}

void runPie(const TDomElement& root)
{
    TTDXPieChart pie(nullptr);
    pie.ReadXML(root);
    TKvPieChart chart;
    pie.ConfigureChart(chart);
    for (int i = 0; i < chart.PieceCount(); ++i)
        chart.GetPiece(i)->SetPieValue(numberOf(pie.Pieces[std::size_t(i)].Value));
    chart.ApplyAutoSize();
    chart.resize(std::min(chart.width(), 400), std::min(chart.height(), 400));
    chart.Picture();
    checkRoundTrip(pie);
}

void runBars(const TDomElement& root)
{
    TTDXBarChart bars(nullptr);
    bars.ReadXML(root);
    bars.BarWidth = std::clamp(bars.BarWidth, -10, 60);
    bars.BarHeight = std::clamp(bars.BarHeight, -100, 800);
    TKvBarChart chart;
    bars.ConfigureChart(chart);
    int k = 0;
    for (const auto& b : bars.Bars)
        if (b->Visible)
            if (TKvBar* bar = chart.GetBar(k++))
                bar->SetBarValue(numberOf(b->Value));
    chart.Axis().SetRange(numberOf(bars.Axis.Min), numberOf(bars.Axis.Max));
    chart.resize(std::min(chart.width(), 400), std::min(chart.height(), 400));
    chart.Picture();
    checkRoundTrip(bars);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzApplicationWithScriptedBoxes();
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        doc = xml::XmlParser::parseBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    if (!doc || !doc->documentElement())
        return 0;
    const TDomElement& root = *doc->documentElement();
    if (root.nameIs(u"piechart"))
        runPie(root);
    else
        runBars(root);
    return 0;
}
