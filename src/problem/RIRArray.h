// TTDXArray: an array object (element "array"). Its data expressions, evaluated, flattened
// one level and written in the array's number format, form a list of values that text and
// expressions reach by position (counted from 1), by "length", or whole. The values are
// built on first use and dropped with the problem's other computed values.
#pragma once

#include "expr/RIRExpression.h"
#include "expr/Value.h"
#include "problem/RIRNamedObject.h"

#include <memory>
#include <vector>

namespace rir {

class TTDXArray : public TTDXNamedObject {
    Q_OBJECT
public:
    explicit TTDXArray(TTDXObjectHolder* owner);
    ~TTDXArray() override;

    QString Format;
    const std::vector<std::unique_ptr<TTDXExpression>>& Data() const { return m_data; }
    void AddData(const QString& text);

    // The number of elements.
    int GetLength();
    // A copy of the whole array, indexed from 0. Neither fails: a data expression that
    // fails gives NaN in its place.
    Value GetValues();
    // The element at a 0-based index; raises "Array index is out of bounds" outside.
    Value GetValue(int index);
    void BuildValues();

    void SetProblem(TTDXProblem* problem) override;
    // The value label stands on the baseline, unshifted.
    bool ControlPlacingFixed() const override { return true; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void ClearComputedValue() override { m_value = Value(); }
    void Clear() override;
    bool IsProperty(const QString& propName) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    void GetPropertyText(const QString& propName, QString& text) override;
    bool IsOutputObject() override { return true; }

private:
    Value formatElement(const Value& v);
    std::vector<std::unique_ptr<TTDXExpression>> m_data;
    Value m_value;
    bool m_building = false;
};

} // namespace rir
