// Helpers of the answer-object tests: an object of a kind made in a problem and read from an
// element's text, and an object's element written back as text.
#pragma once

#include "platform/xmldom/XmlDocument.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRNamedObject.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QString>

namespace rirtest {

// A new object of kind T in the problem, named prefix + a running number, read from the
// element's text (nothing is read from an empty text).
template <class T> T* makeAnswerObject(rir::TTDXProblem& problem, const QString& prefix, const QString& xml)
{
    static int count = 0;
    auto* o = new T(&problem.ObjectManager()->Holder());
    o->SetProblem(&problem);
    o->SetName(prefix + QString::number(++count));
    if (!xml.isEmpty()) {
        rir::xml::XmlParser parser;
        auto doc = parser.parse(xml.toUtf8());
        o->ReadXML(*doc->documentElement());
    }
    return o;
}

// The object's element as it writes it.
inline QString writtenElement(rir::TTDXNamedObject& o, const QString& element)
{
    rir::xml::XmlDocument doc(element);
    o.WriteXML(*doc.documentElement());
    return doc.documentElement()->toXml();
}

} // namespace rirtest
