// Loading a problem document with 50 variables, 20 steps and 3 windows.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

QByteArray problemDocument()
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rir version=\"4.0\" currency=\"dollar\">\n"
                     "<meta name=\"atversion\" value=\"4.2.0.1\"/><meta name=\"qtype\" value=\"numeric\"/>\n<objects>\n";
    for (int i = 0; i < 50; ++i)
        doc += "  <var name=\"v" + QByteArray::number(i) + "\" type=\"int\" format=\"#,##0.00\"><constraint><limits>"
            "<limit type=\"ge\">1</limit><limit type=\"le\">" + QByteArray::number(10 + i) + "</limit></limits></constraint></var>\n";
    doc += "</objects>\n<windows>\n";
    int step = 0;
    for (int w = 0; w < 3; ++w) {
        doc += "  <window name=\"win" + QByteArray::number(w) + "\">\n";
        const int steps = w == 0 ? 8 : 6;
        for (int s = 0; s < steps; ++s, ++step) {
            const QByteArray n = QByteArray::number(step);
            doc += "    <step name=\"s" + n + "\"" + (s % 3 == 2 ? " pause=\"1\"" : "") + ">"
                "<rvxml><document><text textstyle=\"Normal\" parastyle=\"Normal\">Step " + n
                + ": compute ~v" + n + " times ~v" + QByteArray::number(step + 1)
                + " and enter the result.</text><control name=\"S" + n + ".response\" width=\"120\"/>"
                  "<text textstyle=\"Normal\">Round to two decimals.</text></document></rvxml>"
                  "<msgwrong cw=\"60\"><expr>~S" + n + " &lt; 0</expr><display step=\"s" + n + "\"/></msgwrong>"
                  "<msgfinal><display step=\"s" + n + "\"/></msgfinal></step>\n";
        }
        doc += "  </window>\n";
    }
    doc += "</windows>\n<layout type=\"topbottom\"><frame window=\"win0\"/><frame window=\"win1\"/><frame window=\"win2\"/></layout>\n"
           "<controller>\n";
    for (int s = 0; s < 20; ++s)
        doc += "  <display step=\"s" + QByteArray::number(s) + "\"/>\n";
    doc += "</controller>\n</rir>\n";
    return doc;
}

void BM_LoadProblem(benchmark::State& state)
{
    const QByteArray doc = problemDocument();
    TTDXProblem problem;
    problem.LoadFromBytes(doc);
    if (problem.ObjectManager()->ObjectCount() != 50 || problem.FindStep(QStringLiteral("s19")) == nullptr) {
        state.SkipWithError("the document did not load its 50 variables and 20 steps");
        return;
    }
    for (auto _ : state) {
        problem.LoadFromBytes(doc);
        benchmark::DoNotOptimize(problem.ElementNameCount());
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
    state.counters["objects"] = problem.ObjectManager()->ObjectCount();
}
BENCHMARK(BM_LoadProblem)->Unit(benchmark::kMicrosecond);

void BM_ParseOnly(benchmark::State& state)
{
    const QByteArray doc = problemDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(xml::XmlParser::parseBytes(doc));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

} // namespace
