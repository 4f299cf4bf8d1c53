// The DOM types the problem's readers and writers work on (the libxml2 layer in
// platform/xmldom). One place names them, so the element classes stay independent of its
// spelling.
#pragma once

namespace rir::xml {
class XmlNode;
class XmlDocument;
struct XmlValidationError;
} // namespace rir::xml

namespace rir {
using TDomNode = xml::XmlNode;
using TDomElement = xml::XmlNode;
using TDomDocument = xml::XmlDocument;
using TDomError = xml::XmlValidationError;
} // namespace rir
