#include "problem/RIRElement.h"

#include "problem/DocumentReading.h"

#include "platform/AsciiCase.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "platform/xmldom/XmlParser.h"
#include "problem/RIRProblem.h"

namespace rir {

TTDXElement::TTDXElement(TTDXElement* parent) : m_parent(parent) {}

TTDXElement::~TTDXElement()
{
    // An element that leaves while still registered takes its name out of the dictionary,
    // so the dictionary never points at a freed element.
    if (m_problem && static_cast<TTDXElement*>(m_problem) != this)
        m_problem->UnregisterElement(this);
}

TTDXProblem* TTDXElement::GetProblem()
{
    if (m_problem)
        return m_problem;
    if (TTDXProblem* self = asProblem())
        m_problem = self;
    else if (m_parent)
        m_problem = m_parent->GetProblem();
    return m_problem;
}

QStringList& TTDXElement::LoadLog()
{
    if (!m_loadLog)
        m_loadLog = std::make_unique<QStringList>();
    return *m_loadLog;
}

void TTDXElement::SetName(const QString& newName)
{
    if (newName == m_name)
        return;
    if (TTDXProblem* problem = GetProblem(); problem && problem != asProblem())
        problem->RegisterElementName(this, newName);
    else
        m_name = newName;
}

void TTDXElement::HandleDomError(const TDomError& error)
{
    QStringList& log = LoadLog();
    log << QStringLiteral("[Validate Error] ") + error.message;
    log << error.additionalText;
}

void TTDXElement::RenameElement(const QString&, const QString&) {}
void TTDXElement::Clear() {}
void TTDXElement::Import(TTDXProblem*) {}
void TTDXElement::RenameObject(const QString&, const QString&) {}
void TTDXElement::ElementRemoved(const QString&) {}
void TTDXElement::AfterLoad() {}

// ---- attribute readers ----
// A text that does not read as its kind is named (while a part of a document is read, see
// AttributeReading) with the value used in its place.

bool AttrToBool(const QString& text, bool def)
{
    if (text.isEmpty()) // an absent attribute, the usual case
        return def;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    if (ascii::equal(t, u"yes") || ascii::equal(t, u"true") || ascii::equal(t, u"on") || t == u"1")
        return true;
    if (!ascii::equal(t, u"no") && !ascii::equal(t, u"false") && !ascii::equal(t, u"off") && t != u"0")
        AttributeReading::NoteUnreadable(text, QStringLiteral("yes or no"), QStringLiteral("no"));
    return false;
}

double AttrToFloat(const QString& text, double def)
{
    if (text.trimmed().isEmpty())
        return def;
    if (auto v = numtext::parseDouble(text))
        return *v;
    AttributeReading::NoteUnreadable(text, QStringLiteral("a number"), numtext::formatGeneral(def));
    return def;
}

namespace {
// The integer of `digits` (the attribute's text, or a part of it); else the default, and the
// text as `written` is named as not `expected`.
int intOrDefault(const QString& digits, const QString& written, int def, const QString& expected)
{
    if (digits.isEmpty() || digits.trimmed().isEmpty())
        return def;
    if (auto v = parseStoredInt(digits))
        return *v;
    AttributeReading::NoteUnreadable(written, expected, numtext::formatInt(def));
    return def;
}
} // namespace

int AttrToInt(const QString& text, int def)
{
    return intOrDefault(text, text, def, QStringLiteral("a whole number"));
}

int AttrToPercent(const QString& text, int def)
{
    QString t = text;
    const qsizetype p = t.lastIndexOf(u'%');
    if (p >= 0 && p == t.size() - 1)
        t.chop(1);
    return intOrDefault(t, text, def, QStringLiteral("a whole number or percentage"));
}

int NameIndex(const QString& text, const QStringList& names, int def)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        if (ascii::equal(text, names[i]))
            return int(i);
    // A default outside the names: the caller says what a name it does not know means.
    if (!text.isEmpty() && def >= 0 && def < names.size())
        NoteNotOneOf(text, names, names[def]);
    return def;
}

void NoteNotOneOf(const QString& text, const QStringList& names, const QString& used)
{
    static constexpr qsizetype MaxListed = 12;
    AttributeReading::NoteUnreadable(text,
                                     names.size() <= MaxListed ? QStringLiteral("one of ") + names.join(QStringLiteral(", "))
                                                               : QStringLiteral("a name known here"),
                                     used);
}

QString AttrOrDefault(const QString& text, const QString& def)
{
    return text.isEmpty() ? def : text;
}

TColor AttrToColor(const QString& text, TColor def)
{
    if (text.isEmpty())
        return def;
    if (auto c = color::fromString(text))
        return *c;
    AttributeReading::NoteUnreadable(text, QStringLiteral("a colour"), color::toString(def));
    return def;
}

QString AttrText(const TDomElement& element, const QString& name)
{
    return element.getAttribute(name);
}

} // namespace rir
