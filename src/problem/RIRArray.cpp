/*
 * Builds and serves an array object's values. ReadXML keeps the data expressions, and BuildValues
 * evaluates them on first use into one cached Value plus a list of per-item failures. Every reader
 * (length, whole array, 0-based GetValue, 1-based property) calls BuildValues and then
 * sayFailures, which logs the failures once per build. AddData, Clear, ReadXML and
 * ClearComputedValue drop the cache through forgetValues, so the next read rebuilds it. A failed
 * or unformattable item holds NaN: property reads raise its failure, while shown text shows the
 * NaN.
 */
#include "problem/RIRArray.h"

#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/xmldom/XmlNode.h"
#include "problem/DocumentReading.h"
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"
#include "problem/RIRVariable.h"

#include <limits>

namespace rir {

TTDXArray::TTDXArray(TTDXObjectHolder* owner) : TTDXNamedObject(owner)
{
    ElementName = QStringLiteral("array");
}

TTDXArray::~TTDXArray() = default;

void TTDXArray::AddData(const QString& text)
{
    auto e = std::make_unique<TTDXExpression>(Problem());
    e->SetText(text);
    m_data.push_back(std::move(e));
    forgetValues();
}

void TTDXArray::forgetValues()
{
    m_value = Value();
    m_failures.clear();
    // Nothing is waiting to be logged until a build records failures, so the flag starts true.
    m_failuresSaid = true;
}

void TTDXArray::SetProblem(TTDXProblem* problem)
{
    TTDXNamedObject::SetProblem(problem);
    // Keeps every data expression owned by the same problem as the array, so they evaluate against
    // it.
    for (auto& e : m_data)
        e->SetOwner(problem);
}

void TTDXArray::Clear()
{
    TTDXNamedObject::Clear();
    m_data.clear();
    forgetValues();
}

void TTDXArray::ReadXML(const TDomElement& element)
{
    TTDXNamedObject::ReadXML(element);
    Format = element.getAttribute(u"format");
    // The data elements are counted before any is added, so an oversized array fails before it is
    // filled.
    std::size_t count = 0;
    for (const auto& child : element.children())
        if (child->isElement() && ascii::equal(child->name(), u"data"))
            ++count;
    if (count > maxArrayElements())
        throw Exception(QStringLiteral("Array <%1> has %2 data elements; at most %3 are allowed")
                            .arg(Name(), numtext::formatInt(qint64(count)), numtext::formatInt(qint64(maxArrayElements()))));
    m_data.reserve(m_data.size() + count);
    for (const auto& child : element.children())
        if (child->isElement() && ascii::equal(child->name(), u"data"))
            AddData(child->getAttribute(u"expr"));
    // Only trailing blank data is dropped: "1", "", "2", "  " keeps three expressions, the blank
    // one in the middle among them.
    while (!m_data.empty() && m_data.back()->Text().trimmed().isEmpty())
        m_data.pop_back();
    forgetValues();
}

void TTDXArray::WriteXML(TDomElement& element)
{
    TTDXNamedObject::WriteXML(element);
    if (!Format.isEmpty())
        element.setAttribute(QStringLiteral("format"), Format);
    for (const auto& e : m_data)
        element.appendElement(QStringLiteral("data"))->setAttribute(QStringLiteral("expr"), e->Text());
}

Value TTDXArray::formatElement(const Value& v)
{
    const QString format = Format.trimmed();
    // With no format, a non-number or no problem, the value passes through unchanged.
    if (format.isEmpty() || !v.isNumber() || !Problem())
        return v;
    const double x = v.toDouble();
    // The result carries both the formatted text and the number x.
    return Value::formatted(Problem()->FormatNumber(format, x), x);
}

void TTDXArray::BuildValues()
{
    // A non-empty m_value is the cache; forgetValues empties it.
    if (!m_value.isEmpty())
        return;
    // m_building stays set while the data evaluates, so a data expression that reads this array
    // again re-enters here and throws instead of recursing.
    if (m_building)
        throw Exception(QStringLiteral("Circular reference evaluating array <%1>").arg(Name()));
    ObjectNestingGuard nesting(Name());
    m_building = true;
    // Clears m_building on every exit, exceptions included, so a failed build can be tried again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_building};
    const Value nan = Value::fromDouble(std::numeric_limits<double>::quiet_NaN());
    const std::size_t limit = maxArrayElements();
    struct TooLarge {};
    ValueArray items;
    items.reserve(m_data.size());
    std::vector<Failure> failures;
    // The failure's index is the position of the NaN it pushes, counted after flattening: data
    // "[1,2]" followed by a failing one records index 2.
    const auto fail = [&](const TTDXExpression& data, const std::exception& e) {
        failures.push_back({int(items.size()), data.Text(), exceptionText(e)});
        items.push_back(nan);
    };
    // An element that cannot be written in the array's format is NaN as well.
    const auto add = [&](const TTDXExpression& data, const Value& v) {
        // TooLarge goes past the per-item catch and is turned into one Exception below, so going
        // over the limit fails the whole build and leaves the cache empty.
        if (items.size() >= limit)
            throw TooLarge{};
        try {
            items.push_back(formatElement(v));
        } catch (const std::exception& e) {
            fail(data, e);
        }
    };
    try {
        for (auto& e : m_data) {
            Value result;
            try {
                result = e->EvaluateValue();
            } catch (const std::exception& error) {
                // A failing expression takes a place too, so it is checked against the limit as
                // well.
                if (items.size() >= limit)
                    throw TooLarge{};
                fail(*e, error);
                continue;
            }
            // Only one level is flattened: an array result adds each of its items, and nested
            // arrays are kept whole, since formatElement returns non-numbers unchanged.
            if (result.isArray()) {
                for (const Value& item : result.arrayItems())
                    add(*e, item);
            } else {
                add(*e, result);
            }
        }
    } catch (const TooLarge&) {
        throw Exception(QStringLiteral("Array <%1> has more than %2 elements").arg(Name(), numtext::formatInt(qint64(limit))));
    }
    m_value = Value::fromArray(std::move(items));
    m_failures = std::move(failures);
    // Failures are marked as waiting to be logged only if there are any.
    m_failuresSaid = m_failures.empty();
}

QString TTDXArray::itemName(const Failure& f)
{
    return QStringLiteral("item %1 \"%2\"").arg(numtext::formatInt(qint64(f.index) + 1), QuotedText(f.data.trimmed()));
}

QString TTDXArray::failureText(const Failure& f) const
{
    return QStringLiteral("Array <%1>, %2: %3").arg(Name(), itemName(f), f.reason);
}

void TTDXArray::sayFailures()
{
    // The flag is set only after the checks below, so failures skipped while there is no problem
    // or during a value pass are logged by a later read.
    if (m_failuresSaid)
        return;
    TTDXProblem* problem = Problem();
    if (!problem)
        return;
    if (TTDXObjectManager* manager = GetObjectManager(); manager && manager->InValuePass())
        return;
    m_failuresSaid = true;
    // In the words of a failed draw, once per generation: what fails only for reading the item
    // ("Error evaluating expression: ~arr2.1 Array <arr2>, item 1 ...") holds the line's reason
    // and has nothing to add to it; an item that fails for a variable whose draw failed was said
    // with that variable.
    for (const Failure& f : m_failures)
        if (!problem->IsDrawFailure(f.reason))
            problem->LogMistake(
                QStringLiteral("Error in variable <%1>: %2: %3").arg(Name(), itemName(f), f.reason));
}

QString TTDXArray::ItemFailure(int index)
{
    BuildValues();
    for (const Failure& f : m_failures)
        if (f.index == index)
            return itemName(f) + QStringLiteral(": ") + f.reason;
    return QString();
}

QStringList TTDXArray::ItemFailures()
{
    BuildValues();
    QStringList out;
    for (const Failure& f : m_failures)
        out << itemName(f) + QStringLiteral(": ") + f.reason;
    return out;
}

int TTDXArray::GetLength()
{
    BuildValues();
    sayFailures();
    return int(m_value.arraySize());
}

Value TTDXArray::GetValues()
{
    BuildValues();
    sayFailures();
    return m_value;
}

Value TTDXArray::GetValue(int index)
{
    BuildValues();
    sayFailures();
    if (index < 0 || index >= int(m_value.arraySize()))
        throw Exception(QStringLiteral("Array index is out of bounds"));
    return m_value.arrayItems()[std::size_t(index)];
}

bool TTDXArray::IsProperty(const QString& propName)
{
    if (ascii::equal(propName, u"length"))
        return true;
    // Accepts "length" or integer text without spaces.
    return numtext::parseInt(propName).has_value() && !propName.contains(u' ');
}

Value TTDXArray::itemAt(const QString& propName, bool failureRaises)
{
    BuildValues();
    sayFailures();
    // An empty property name gives the whole array.
    if (propName.isEmpty())
        return m_value;
    if (ascii::equal(propName, u"length"))
        return Value::fromInt32(std::int32_t(m_value.arraySize()));
    std::int64_t index = 0;
    try {
        // The property text is evaluated as an expression first, and the text of the result must
        // parse as an integer.
        TTDXExpression e = TTDXExpression::CreateSubstituting(Problem());
        e.SetText(propName);
        const auto parsed = numtext::parseInt(e.EvaluateValue().toText());
        if (!parsed)
            throw Exception(QString());
        index = *parsed;
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Array index is not an integer"));
    }
    // Positions count from 1: "1" reads item 0, while "0" and length+1 are out of bounds.
    if (index < 1 || index > std::int64_t(m_value.arraySize()))
        throw Exception(QStringLiteral("Array index is out of bounds"));
    // Failure indexes count from 0, hence index - 1.
    if (failureRaises)
        for (const Failure& f : m_failures)
            if (f.index == index - 1)
                throw Exception(failureText(f));
    return m_value.arrayItems()[std::size_t(index - 1)];
}

void TTDXArray::GetPropertyValue(const QString& propName, Value& value)
{
    value = itemAt(propName, true);
}

namespace {
// An array's text is its items joined by commas; an item whose text throws is written as
// UnknownAnswerText's marker.
QString valueText(const Value& v)
{
    if (!v.isArray())
        return v.toText();
    QStringList parts;
    for (const Value& item : v.arrayItems()) {
        try {
            parts << item.toText();
        } catch (const std::exception&) {
            parts << QStringLiteral("!!ERROR");
        }
    }
    return parts.join(u',');
}
} // namespace

void TTDXArray::GetPropertyText(const QString& propName, QString& text)
{
    // Raises a failed item's failure; GetShownText below passes false and shows the NaN.
    text = valueText(itemAt(propName, true));
}

void TTDXArray::GetShownText(const QString& propName, QString& text)
{
    text = valueText(itemAt(propName, false));
}

} // namespace rir
