// Parses arbitrary bytes as XML, with and without a DTD folder and validation, and writes
// back whatever parsed: nothing may crash, and what was written must parse again. Reading from
// the parser's events and reading through libxml2's tree must give the same document, reports
// and error; a document the plain reader reads must be, node by node, the one libxml2 reads.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "FuzzXml.h"
#include "platform/xmldom/XmlParser.h"

using namespace rir::xml;

namespace {

const QString& dtdFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QFile f(dir.path() + QStringLiteral("/rir.dtd"));
        if (f.open(QIODevice::WriteOnly))
            f.write("<!ELEMENT rir ANY>\n<!ATTLIST rir version CDATA #IMPLIED>\n<!ENTITY nbsp \"&#160;\">\n");
        return true;
    }();
    (void)written;
    static const QString path = dir.path();
    return path;
}

// What one parse gives: the document written out (or the error), and every report on the way.
QByteArray outcome(const QByteArray& bytes, int mode, bool throughLibxmlTree)
{
    XmlParser parser;
    if (mode >= 1)
        parser.setDtdFolder(dtdFolder());
    parser.setValidate(mode == 2);
    parser.setThroughLibxmlTree(throughLibxmlTree);
    QString out;
    parser.OnValidationError = [&](const XmlValidationError& e) {
        out += QStringLiteral("report %1 %2 %3 %4\n").arg(e.message, e.additionalText).arg(e.line).arg(e.column);
    };
    parser.OnDtdUnavailable = [&](const QString& name, const QString& reason) { out += name + reason + u'\n'; };
    try {
        const std::unique_ptr<XmlDocument> doc = parser.parse(bytes);
        return out.toUtf8() + doc->toBytes();
    } catch (const EXmlParseError& e) {
        return out.toUtf8() + QStringLiteral("error %1 %2 %3").arg(e.message()).arg(e.line()).arg(e.column()).toUtf8();
    } catch (const rir::Exception& e) {
        return out.toUtf8() + "failure " + e.message().toUtf8();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int mode = size > 0 ? data[0] % 3 : 0;
    if (const std::unique_ptr<XmlDocument> plain = XmlParser::readPlain(bytes)) {
        XmlParser parser;
        parser.setPlainReader(false);
        std::unique_ptr<XmlDocument> viaLibxml;
        try {
            viaLibxml = parser.parse(bytes);
        } catch (const rir::Exception&) {
            std::abort(); // the plain reader read what libxml2 refuses
        }
        if (fuzzXmlOutline(*plain) != fuzzXmlOutline(*viaLibxml))
            std::abort(); // the plain reader reads it otherwise
    }
    if (outcome(bytes, mode, false) != outcome(bytes, mode, true))
        std::abort(); // the two ways of reading differ
    XmlParser parser;
    if (mode >= 1)
        parser.setDtdFolder(dtdFolder());
    parser.setValidate(mode == 2);
    int events = 0;
    parser.OnValidationError = [&](const XmlValidationError& e) { events += e.message.isEmpty() ? 0 : 1; };
    parser.OnDtdUnavailable = [&](const QString&, const QString&) { ++events; };
    std::unique_ptr<XmlDocument> doc;
    try {
        doc = parser.parse(bytes);
    } catch (const rir::Exception&) {
        return 0;
    }
    const QByteArray written = doc->toBytes();
    try {
        auto again = XmlParser::parseBytes(written);
        if (again->toBytes() != XmlParser::parseBytes(again->toBytes())->toBytes())
            std::abort(); // writing is not stable
    } catch (const rir::Exception&) {
        std::abort(); // what we wrote does not parse
    }
    return 0;
}
