// Fuzz target of the point cursors' review data and of number-line elements. The first byte picks
// what the rest is: the "data" element of a number-line cursor or of an XY cursor (read, checked
// against an expected point, written and read back to the same value), or a "numberline" element
// (read, written, its control configured and painted). Nothing may crash, and a value written
// must read back unchanged.
#include <cstdint>
#include <cmath>

#include "FuzzApplication.h"
#include "FuzzXml.h"

#include "graphobjects/KvNumberLine.h"
#include "graphobjects/NumberLineCursor.h"
#include "graphobjects/RIRNumberLine.h"
#include "graphobjects/TDXXYCursor.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

void numberLine(TTDXProblem& p, const TDomElement& element)
{
    auto* nl = new TTDXNumberLine(&p.ObjectManager()->Holder());
    nl->SetProblem(&p);
    nl->SetName(QStringLiteral("nl"));
    nl->ReadXML(element);
    xml::XmlDocument out(QStringLiteral("numberline"));
    nl->WriteXML(*out.documentElement());
    TKvNumberLine control;
    control.resize(300, 40);
    nl->ConfigureControl(&control);
    control.grab();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureFuzzProblemApplication();
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    auto doc = fuzzParseXmlAfterFlags(data, size);
    if (!doc || !doc->documentElement())
        return 0;
    const TDomElement& element = *doc->documentElement();
    TTDXProblem p;
    static const char* const formats[] = {"", "#", "#.##", "#,###.#"};
    const QString format = QString::fromLatin1(formats[(flags >> 2) & 3]);
    xml::XmlDocument root(QStringLiteral("review"));

    switch (flags & 3) {
    case 0: {
        TTDXNumberLineCursor c(nullptr);
        c.SetProblem(&p);
        c.Format = format;
        c.Points.AddPoint()->X.SetText(QStringLiteral("2"));
        c.ReadReviewData(element);
        QString text;
        c.GetValueText(text);
        Value v;
        c.GetResponse(v);
        c.Matches(2);
        const auto written = c.WriteReviewData(*root.documentElement());
        TTDXNumberLineCursor again(nullptr);
        again.ReadReviewData(*written);
        if (!again.Restored || !same(again.Value, c.Value))
            __builtin_trap();
        break;
    }
    case 1: {
        TTDXXYCursor c(nullptr);
        c.SetProblem(&p);
        c.Format = format;
        c.ReadReviewData(element);
        Value v;
        c.GetResponse(v);
        c.GetOutput(v);
        const auto written = c.WriteReviewData(*root.documentElement());
        TTDXXYCursor again(nullptr);
        again.ReadReviewData(*written);
        if (!again.Restored || !same(again.PointX, c.PointX) || !same(again.PointY, c.PointY))
            __builtin_trap();
        break;
    }
    default:
        try {
            numberLine(p, element);
        } catch (const Exception&) {
            // A bad element may only raise our own exception.
        }
        break;
    }
    return 0;
}
