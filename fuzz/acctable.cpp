// Reads arbitrary bytes as an accounting table element and, after a NUL byte, as its review
// data; then checks the table, paints its grid (small tables) and exports it. Nothing may
// crash, and the element and the review data the table writes must read back the same.
#include <cstdint>

#include "FuzzApplication.h"
#include "FuzzXml.h"

#include "objects/RIRAccountingGrid.h"
#include "objects/RIRAccountingTable.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QPixmap>
#include <cstdlib>

using namespace rir;

namespace {

QString written(TTDXAccountingTable& t)
{
    xml::XmlDocument doc(QStringLiteral("acctable"));
    t.WriteXML(*doc.documentElement());
    return doc.documentElement()->toXml();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureFuzzApplicationWithScriptedBoxes();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const auto tableDoc = fuzzParseXml(split < 0 ? bytes : bytes.left(split));
    if (!tableDoc || !tableDoc->documentElement())
        return 0;
    TTDXProblem problem;
    auto* table = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
    table->SetProblem(&problem);
    try {
        table->ReadXML(*tableDoc->documentElement());
    } catch (const std::exception&) {
        return 0;
    }
    const QString once = written(*table);
    {
        auto again = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
        again->SetProblem(&problem);
        const auto doc = fuzzParseXml(once.toUtf8());
        if (!doc)
            std::abort();
        again->ReadXML(*doc->documentElement());
        if (written(*again) != once)
            std::abort();
    }
    if (split >= 0)
        if (const auto review = fuzzParseXml(bytes.mid(split + 1)); review && review->documentElement())
            table->ReadReviewData(*review->documentElement());

    TTDXAccountingGrid grid(false, false);
    grid.AutoSize = true;
    grid.SetTable(table);
    TTDXControlInfo info(&grid, table, nullptr, QString(), 0, 0);
    // An amount that cannot be worked out for the values drawn grades nothing: the check says
    // so by a failure already logged, which its callers take as "cannot be checked".
    try {
        table->CheckAnswer(info);
    } catch (const ELoggedFailure&) {
    }
    if (qint64(table->ColCount()) * table->RowCount() <= 400 && grid.width() <= 4000 && grid.height() <= 4000)
        grid.grab();
    table->FinishControl(info);
    if (qint64(table->ColCount()) * table->RowCount() <= 400 && grid.width() <= 4000 && grid.height() <= 4000)
        grid.grab();
    grid.ExportText();

    // The review data written read back into a fresh copy give the same answers.
    xml::XmlDocument root(QStringLiteral("review"));
    const auto reviewOut = table->WriteReviewData(*root.documentElement());
    auto copy = new TTDXAccountingTable(&problem.ObjectManager()->Holder());
    copy->SetProblem(&problem);
    copy->ReadXML(*fuzzParseXml(once.toUtf8())->documentElement());
    copy->ReadReviewData(*reviewOut);
    if (copy->WriteReviewData(*root.documentElement())->toXml() != reviewOut->toXml())
        std::abort();
    return 0;
}
