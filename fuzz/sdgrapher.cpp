// Fuzz target of the student-drawing grapher's readers. The first byte picks what the rest is:
// an "sdgrapher" element (read into a grapher of a problem with a graph, written, read back
// and written again to the same text, then its answer graded as a drawing) or the "data"
// element of its review data (read, graded against two required lines and a rule, written and
// read back to the same text). Nothing may crash, and what is written must read back unchanged.
#include <cstdint>

#include "FuzzApplication.h"
#include "FuzzXml.h"

#include "graphobjects/RIRXYGraph.h"
#include "graphobjects/SDGrapher.h"
#include "platform/Exception.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

using namespace rir;

namespace {

TTDXSDGrapher* newGrapher(TTDXProblem& p, const QString& name)
{
    auto* g = new TTDXSDGrapher(&p.ObjectManager()->Holder());
    g->SetProblem(&p);
    g->SetName(name);
    g->GraphName = QStringLiteral("g");
    return g;
}

QString writeElement(TTDXSDGrapher& g)
{
    xml::XmlDocument out(QStringLiteral("sdgrapher"));
    g.WriteXML(*out.documentElement());
    return out.documentElement()->toXml();
}

QString writeReview(TTDXSDGrapher& g)
{
    xml::XmlDocument root(QStringLiteral("review"));
    return g.WriteReviewData(*root.documentElement())->toXml();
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
    auto* graph = new TTDXXYGraph(&p.ObjectManager()->Holder());
    graph->SetProblem(&p);
    graph->SetName(QStringLiteral("g"));

    if (flags & 1) {
        TTDXSDGrapher* g = newGrapher(p, QStringLiteral("s"));
        g->ReadReviewData(element);
        for (const char* name : {"A", "B"}) {
            auto r = std::make_unique<TTDXSDObject>();
            r->Name = QString::fromLatin1(name);
            g->AddRequiredObject(std::move(r));
        }
        g->AddRule(QStringLiteral("@A.HasSlope(1) and @B.PassesThrough(0,0)"));
        g->MaxTries = (flags & 2) ? -1 : 0;
        g->BuildGraphPolylines();
        g->Grade();
        const QString written = writeReview(*g);
        auto again = fuzzParseXml(written.toUtf8());
        if (!again)
            __builtin_trap();
        TTDXSDGrapher* h = newGrapher(p, QStringLiteral("t"));
        h->ReadReviewData(*again->documentElement());
        if (writeReview(*h) != written)
            __builtin_trap();
        return 0;
    }
    TTDXSDGrapher* g = newGrapher(p, QStringLiteral("s"));
    try {
        g->ReadXML(element);
    } catch (const Exception&) {
        return 0; // a bad element may only raise our own exception
    }
    const QString written = writeElement(*g);
    auto again = fuzzParseXml(written.toUtf8());
    if (!again)
        __builtin_trap();
    TTDXSDGrapher* h = newGrapher(p, QStringLiteral("t"));
    h->ReadXML(*again->documentElement());
    if (writeElement(*h) != written)
        __builtin_trap();
    // The answer, drawn, graded against the rules (bounded: at most six required objects and
    // twenty rules).
    if (g->RequiredObjectCount() <= 6 && g->RuleCount() <= 20) {
        xml::XmlDocument root(QStringLiteral("review"));
        auto drawn = xml::XmlNode::createElement(QStringLiteral("data"));
        for (int i = 0; i < g->AnswerObjectCount(); ++i)
            g->AnswerObject(i)->WriteXML(*drawn->appendElement(QStringLiteral("object")));
        g->ReadReviewData(*drawn);
        g->BuildGraphPolylines();
        g->Grade();
    }
    return 0;
}
