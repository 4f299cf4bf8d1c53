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
    // Why the item at a 0-based index holds NaN: its data expression failed for the values
    // drawn, or its value cannot be written in the array's format ("item 1 \"~a/(~b-3)\":
    // Error evaluating ..."); empty for an item that holds its value.
    QString ItemFailure(int index);
    // ItemFailure of every item that failed, in order.
    QStringList ItemFailures();
    // The element at a 0-based index; raises "Array index is out of bounds" outside.
    Value GetValue(int index);
    void BuildValues();

    void SetProblem(TTDXProblem* problem) override;
    // The value label stands on the baseline, unshifted.
    bool ControlPlacingFixed() const override { return true; }
    void ReadXML(const TDomElement& element) override;
    void WriteXML(TDomElement& element) override;
    void ClearComputedValue() override { forgetValues(); }
    void Clear() override;
    bool IsProperty(const QString& propName) override;
    void GetPropertyValue(const QString& propName, Value& value) override;
    // An item that failed raises its failure (ItemFailure): what reads it for a grade, a key
    // or a value of its own fails as the item did, never with the item's NaN.
    void GetPropertyText(const QString& propName, QString& text) override;
    // The text of `propName` where it is only shown: an item that failed shows its NaN, the
    // failure said once for the draw by the array.
    void GetShownText(const QString& propName, QString& text);
    bool IsOutputObject() override { return true; }

private:
    Value formatElement(const Value& v);
    void forgetValues();
    Value itemAt(const QString& propName, bool failureRaises);
    // Says the failures of the items once the values drawn stand (not inside a pass of the
    // value draw, which another pass may replace).
    void sayFailures();
    struct Failure {
        int index = 0;  // of the item, from 0
        QString data;   // the data expression's text, as written
        QString reason; // its error
    };
    // "item 1 \"~a/(~b-3)\"": the item, with its data expression.
    static QString itemName(const Failure& f);
    QString failureText(const Failure& f) const;
    std::vector<std::unique_ptr<TTDXExpression>> m_data;
    Value m_value;
    std::vector<Failure> m_failures;
    bool m_failuresSaid = true;
    bool m_building = false;
};

} // namespace rir
