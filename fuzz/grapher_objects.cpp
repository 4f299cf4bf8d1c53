// Reads arbitrary bytes as a list of drawn-answer objects ("object" elements under any root),
// writes each one and reads the writing back, then asks every object every property with a
// few argument lists: nothing may crash or hang, a property may only fail with the system's
// own errors, and an object must read again from its own writing to the same writing.
#include "graphobjects/GrapherShapes.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace rir;

namespace {

// Answers the objects' questions: numbers read from text, fixed limits of -10 to 10 on both axes,
// other objects by name, and itself under the name "self".
class Host : public TGrapherHost {
public:
    // Holds the accepted objects. FindObject searches only these, so an object can be found by
    // name only after it has been pushed here.
    std::vector<std::unique_ptr<TTDXXYGraphEditObject>> objects;
    double EvaluatePointText(const QString& text) override
    {
        // Only text that parses as a number is accepted; any other text throws EConvertError.
        if (auto v = numtext::parseDouble(text))
            return *v;
        throw EConvertError(QStringLiteral("Could not convert ") + text);
    }
    bool GetGraphLimits(double& x0, double& x1, double& y0, double& y1) override
    {
        x0 = -10;
        x1 = 10;
        y0 = -10;
        y1 = 10;
        return true;
    }
    TTDXXYGraphEditObject* FindObject(const QString& name) override
    {
        // The name match ignores case, and the first match wins.
        for (auto& o : objects)
            if (o->Name.compare(name, Qt::CaseInsensitive) == 0)
                return o.get();
        return nullptr;
    }
    TGrapherHost* FindGrapher(const QString& name) override
    {
        // The comparison is case-sensitive, so only the exact lowercase "self" names this host.
        return name == QLatin1String("self") ? this : nullptr;
    }
};

// Besides the real property names, this list has names with .x and .y suffixes, an empty name and
// the unknown name "Nope", so the refusal paths run too.
const char* const kProperties[] = {
    "HasPoint", "IsRightOf", "IsLeftOf", "IsAbove", "IsBelow", "YMinEndPt", "YMaxEndPt.x", "XMinEndPt.y",
    "XMaxEndPt", "YMinPt", "YMaxPt.y", "XMinPt", "XMaxPt.x", "PassesThrough", "X", "Y", "FofX", "FofY",
    "Intersects", "MidPt", "MidPt.x", "IntPt", "IntPt.y", "XIntercept", "YIntercept", "HasVertices",
    "HasNegativeXIntercept", "HasPositiveYIntercept", "IsTangentTo", "IsDashed", "IsSolid", "HasNoInflections",
    "SlopeIncreasingDecreasing", "SlopeDecreasingIncreasing", "HasYIntercept", "Slope", "HasSlope",
    "IsHorizontal", "IsVertical", "HasNegativeSlope", "HasPositiveSlope", "HasZeroSlope", "HasInfSlope",
    "IsParallelTo", "IsLinear", "IsLine", "IsConcave", "IsConvex", "IsUp", "IsDown", "IsLeft", "IsRight",
    "HasX", "HasY", "HasCenter", "HasRadius", "CenterX", "CenterY", "Radius", "Contains", "DoesNotContain",
    "IsCircle", "HasVertex", "VertexX", "VertexY", "IsParabola", "IsInvertedUShaped", "IsUShaped", "", "Nope",
};

Value Pair(double x, double y)
{
    return Value::pair(Value::fromDouble(x), Value::fromDouble(y));
}

// Writes the object into a new "object" element and returns its XML text. This text is what the
// round trip compares.
QString Written(TTDXXYGraphEditObject& o)
{
    auto e = xml::XmlNode::createElement(QStringLiteral("object"));
    o.WriteXML(*e);
    return e->toXml();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    std::unique_ptr<xml::XmlDocument> doc;
    try {
        doc = xml::XmlParser::parseBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    // Parsing can give no document, or a document with no root element. Either way the input is
    // skipped.
    const xml::XmlNode* root = doc ? doc->documentElement() : nullptr;
    if (!root)
        return 0;
    std::vector<const xml::XmlNode*> elements;
    // The root counts as an object when its own name is "object". Its children named "object" are
    // added too, with case ignored.
    if (root->nameIs(u"object"))
        elements.push_back(root);
    for (const xml::XmlNode* child : root->childElementsIgnoreCase(u"object"))
        elements.push_back(child);
    Host host;
    for (const xml::XmlNode* e : elements) {
        // At most 6 objects are kept, which bounds the work done for each property.
        if (host.objects.size() >= 6)
            break;
        auto o = ReadGrapherEditObject(*e, &host);
        // Objects that read as nothing, or that have more than 40 points, are passed over. They
        // are not checked for the round trip.
        if (!o || o->PointCount() > 40)
            continue;
        const QString first = Written(*o);
        // The first writing is read again and written a second time. The two writings must match
        // exactly, or the input is a finding.
        auto doc2 = xml::XmlParser::parseBytes(first.toUtf8());
        auto again = ReadGrapherEditObject(*doc2->documentElement(), &host);
        if (!again || Written(*again) != first) {
            std::fprintf(stderr, "object did not read back: %s\n", first.toUtf8().constData());
            std::abort();
        }
        // The rename comes after the round-trip check. The names o0 to o5 are what "@o0", "@o1"
        // and "@self:o1" in the argument lists refer to.
        o->Name = QStringLiteral("o%1").arg(host.objects.size());
        host.objects.push_back(std::move(o));
    }
    if (host.objects.empty())
        return 0;
    // Each property is tried with no arguments, a number, a pair, references to objects directly
    // and through "self", a text with a pair and a number, and two pairs.
    const std::vector<Value> argLists[] = {
        {},
        {Value::fromDouble(1)},
        {Pair(1, 2)},
        {Value::fromText(QStringLiteral("@o0"))},
        {Value::fromText(QStringLiteral("@self:o1"))},
        {Value::fromText(QStringLiteral("v")), Pair(0, 0), Value::fromDouble(1)},
        {Pair(-1, -1), Pair(2, 3)},
        {Value::fromText(QStringLiteral("@o1")), Pair(0, 0)},
    };
    for (auto& o : host.objects) {
        for (const char* p : kProperties) {
            const QString name = QLatin1String(p);
            for (const std::vector<Value>& args : argLists) {
                Value result;
                try {
                    // The check is given only the number of arguments.
                    o->CheckProperty(name, int(args.size()));
                } catch (const Exception&) {
                    // Fuzzed input refused with the system's own error: an expected outcome.
                }
                try {
                    // An empty argument list is passed as a default Value; any other list is
                    // passed as one array.
                    o->GetPropertyValue(name, args.empty() ? Value() : Value::fromArray(args), result);
                } catch (const Exception&) {
                    // Fuzzed input refused with the system's own error: an expected outcome.
                }
            }
        }
    }
    return 0;
}
