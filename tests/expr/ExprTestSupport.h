// Helpers of the expression tests: parse a text, evaluate it with values for its symbolic
// unknowns, and read values back as numbers or texts.
#pragma once

#include "expr/ExprProblem.h"
#include "expr/RIRExprParser.h"
#include "expr/Value.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace exprtest {

// Values of symbolic unknowns by name, for OnSymbolicValue.
using Symbols = QMap<QString, rir::Value>;

inline rir::ExprPtr parse(const QString& text, const Symbols& symbols = {}, rir::ExprProblem* problem = nullptr)
{
    return rir::ParseExpression(text, [&](rir::TTDXExprParser& p) {
        p.Problem = problem;
        if (!symbols.isEmpty()) {
            p.OnSymbolicValue = [symbols](rir::TTDXExpr*, const QString& name) {
                const auto it = symbols.find(name);
                if (it == symbols.end())
                    throw rir::Exception(QStringLiteral("no value for ") + name);
                return *it;
            };
        }
    });
}

inline rir::Value eval(const QString& text, const Symbols& symbols = {})
{
    return parse(text, symbols)->Evaluate();
}

inline rir::Value num(double x)
{
    return rir::Value::fromDouble(x);
}

// The value written out for comparisons in tables: arrays as "[a,b]", others by toText.
inline QString show(const rir::Value& v)
{
    if (v.isArray()) {
        QStringList parts;
        for (const rir::Value& e : v.arrayItems())
            parts << show(e);
        return u'[' + parts.join(u',') + u']';
    }
    return v.toText();
}

// The message of the exception a callable raises, or "<no error>".
template <typename F>
QString errorOf(F&& f)
{
    try {
        f();
    } catch (const rir::Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A problem with chosen number settings that records its error list.
class FakeProblem : public rir::ExprProblem {
public:
    QString separator = QStringLiteral(",");
    bool decimalComma = false;
    QStringList errorsShown;
    std::function<bool(const QString&, const QString&)> anyform;

    QString FormatNumber(const QString& format, double x) override
    {
        QString t = rir::ExprProblem::FormatNumber(format, x);
        if (separator != QLatin1String(","))
            t.replace(u',', separator);
        return t;
    }
    QString GetThousandsSeparator() const override { return separator; }
    bool UsesDecimalComma() const override { return decimalComma; }
    void ShowError(const QString& text) override { errorsShown << text; }
    bool KeepsErrorList() const override { return true; }
    bool AnyformEquals(const QString& r, const QString& c) override
    {
        if (!anyform)
            return rir::ExprProblem::AnyformEquals(r, c);
        return anyform(r, c);
    }
};

} // namespace exprtest
