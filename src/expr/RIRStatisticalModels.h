// The class models of descriptive statistics: the normal density and distribution, and the
// models over a list of data values, where every argument is a value or an array of values.
#pragma once

#include "expr/RIRModelManager.h"

#include <vector>

namespace rir {

// Exactly three arguments, in the order mu, sd, x.
class TTDXModelNormCurve : public TTDXModelDef {
public:
    TTDXModelNormCurve() : TTDXModelDef(QStringLiteral("NormCurve"), 3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(mu,sd,x)"); }
};

// Exactly one argument, the x shown in the signature.
class TTDXModelNormDist : public TTDXModelDef {
public:
    TTDXModelNormDist() : TTDXModelDef(QStringLiteral("NormDist"), 1) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(x)"); }
};

// Base of the models over a variable number of values: the arguments flattened one level.
class TTDXModelVarArgs : public TTDXModelDef {
public:
    // Subclasses pass their own name and argument count; the default signature is the open list
    // (x1,x2....,xn).
    TTDXModelVarArgs(const QString& name, int argCount) : TTDXModelDef(name, argCount) {}
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(x1,x2....,xn)"); }

    // Values := the arguments in order, each array argument replaced by its elements.
    void Flatten(const Value& arguments);
    // Values as numbers; an element that is not a number raises the conversion error.
    std::vector<double> DataValues() const;

    // Public, and overwritten by every Flatten call; OrderA and OrderD then replace it with the
    // sorted result.
    Value Values;
};

class TTDXModelMean : public TTDXModelVarArgs {
public:
    // An argument count of -1 means at least one argument, and each may be an array.
    TTDXModelMean() : TTDXModelVarArgs(QStringLiteral("Mean"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelStdDev : public TTDXModelVarArgs {
public:
    TTDXModelStdDev() : TTDXModelVarArgs(QStringLiteral("StdDev"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelSum : public TTDXModelVarArgs {
public:
    TTDXModelSum() : TTDXModelVarArgs(QStringLiteral("Sum"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelProduct : public TTDXModelVarArgs {
public:
    TTDXModelProduct() : TTDXModelVarArgs(QStringLiteral("Product"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

// OrderA holds the shared Order routine; OrderD only chooses the descending direction.
class TTDXModelOrderA : public TTDXModelVarArgs {
public:
    TTDXModelOrderA() : TTDXModelVarArgs(QStringLiteral("OrderA"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;

protected:
    // Protected so that OrderD can pass its own name while keeping the count of -1.
    TTDXModelOrderA(const QString& name) : TTDXModelVarArgs(name, -1) {}
    void Order(const Value& arguments, Value& result, bool descending);
};

class TTDXModelOrderD : public TTDXModelOrderA {
public:
    TTDXModelOrderD() : TTDXModelOrderA(QStringLiteral("OrderD")) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelMedian : public TTDXModelVarArgs {
public:
    TTDXModelMedian() : TTDXModelVarArgs(QStringLiteral("Median"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelMode : public TTDXModelVarArgs {
public:
    TTDXModelMode() : TTDXModelVarArgs(QStringLiteral("Mode"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelList : public TTDXModelVarArgs {
public:
    TTDXModelList() : TTDXModelVarArgs(QStringLiteral("List"), -1) {}
    void Evaluate(const Value& arguments, Value& result) override;
};

class TTDXModelFrequency : public TTDXModelVarArgs {
public:
    // -3 means at least three arguments: the min and max bounds and one value. The signature
    // overrides the base list to show them.
    TTDXModelFrequency() : TTDXModelVarArgs(QStringLiteral("Frequency"), -3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override
    {
        return TTDXModelDef::GetSignature() + QStringLiteral("(min,max,x1,x2....,xn)");
    }
};

// Derives from TTDXModelDef rather than the list base; it takes exactly two arrays, and they are
// not flattened.
class TTDXModelCovariance : public TTDXModelDef {
public:
    TTDXModelCovariance() : TTDXModelDef(QStringLiteral("Covariance"), 2) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(A1,A2)"); }
};

// Same two-array form as Covariance, sharing its checks and deviation sum.
class TTDXModelCorrelation : public TTDXModelDef {
public:
    TTDXModelCorrelation() : TTDXModelDef(QStringLiteral("Correlation"), 2) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(A1,A2)"); }
};

} // namespace rir
