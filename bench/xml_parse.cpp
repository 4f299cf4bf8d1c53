// Reading XML: a 2 MB document of many small elements with attributes, text and comments,
// parsed whole and counted for crowded tags alone (the count runs before every parse).
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "platform/xmldom/XmlAttributeCount.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir::xml;

namespace {

QByteArray document(const char* encoding)
{
    QByteArray doc = QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<rir version=\"4\">\n";
    while (doc.size() < 2 * 1024 * 1024)
        doc += "<var name=\"v1\" type=\"number\" min=\"1\" max=\"10\" format=\"#,##0.00\"/><!-- a = b -->"
               "<p style=\"x\">Text with = signs and 'quotes' &amp; more</p>\n";
    return doc + "</rir>\n";
}

void BM_CountAttributes(benchmark::State& state)
{
    const QByteArray doc = document(state.range(0) ? "windows-1252" : "UTF-8");
    for (auto _ : state)
        benchmark::DoNotOptimize(crowdedTagLineInDocument(doc, XmlParser::MaxAttributes));
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_CountAttributes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State& state)
{
    const QByteArray doc = document(state.range(0) ? "windows-1252" : "UTF-8");
    for (auto _ : state)
        benchmark::DoNotOptimize(XmlParser::parseBytes(doc));
    state.SetBytesProcessed(state.iterations() * doc.size());
}
BENCHMARK(BM_ParseDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
