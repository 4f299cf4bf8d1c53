// Checking an accounting table: a 50-row, 10-column worksheet whose account cells form two
// groups of interchangeable rows, each row linked to eight amount cells, graded as a whole
// (group matching, every cell's amount read, evaluated and rounded as shown, the score).
#include "objects/RIRAccountingTable.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace rir;

namespace {

QString worksheet()
{
    QString xml = QStringLiteral("<acctable format=\"#,###.##\" allowdollar=\"1\" allownegparen=\"1\"><lists><list name=\"acc\">");
    for (int i = 0; i < 60; ++i)
        xml += QStringLiteral("<item text=\"Account %1\"/>").arg(i);
    xml += QStringLiteral("</list></lists><columns>");
    for (int c = 0; c < 10; ++c)
        xml += QStringLiteral("<col/>");
    xml += QStringLiteral("</columns><rows>");
    for (int r = 0; r < 50; ++r) {
        xml += QStringLiteral("<row><cell type=\"inputlist\" list=\"acc\" listitem=\"%1\" group=\"%2\" links=\"%3\"/>")
                   .arg(r)
                   .arg(r < 25 ? QStringLiteral("dr") : QStringLiteral("cr"))
                   .arg(QStringLiteral("B%1,C%1,D%1,E%1,F%1,G%1,H%1,I%1").arg(r + 1));
        for (int c = 1; c < 9; ++c)
            xml += QStringLiteral("<cell type=\"inputfield\" text=\"%1*%2+0.125\"/>").arg(r + 1).arg(c);
        xml += QStringLiteral("<cell text=\"note\"/></row>");
    }
    return xml + QStringLiteral("</rows></acctable>");
}

} // namespace

static void BM_AccountingCheck50x10TwoGroups(benchmark::State& state)
{
    TTDXProblem problem;
    auto* table = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
    table->SetProblem(&problem);
    xml::XmlParser parser;
    table->ReadXML(*parser.parse(worksheet().toUtf8())->documentElement());
    // The student writes each group's rows in reverse order, amounts following their accounts,
    // and gets every tenth amount wrong.
    for (int r = 0; r < 50; ++r) {
        const int source = r < 25 ? 24 - r : 74 - r;
        table->Cell(0, r)->ChosenItem = source;
        for (int c = 1; c < 9; ++c)
            table->Cell(c, r)->Response = (r * 8 + c) % 10 == 0 ? QStringLiteral("1") : QString::number((source + 1) * c + 0.125, 'f', 2);
    }
    int graded = 0, correct = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->CheckTable(graded, correct));
    }
    state.counters["graded"] = graded;
    state.counters["correct"] = correct;
}
BENCHMARK(BM_AccountingCheck50x10TwoGroups)->Unit(benchmark::kMillisecond);
