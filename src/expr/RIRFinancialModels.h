// The class models of finance and economics: running sums, present value, rates of return,
// a loan-duration solver, and the equilibrium and marginal-revenue curves of
// perfect-competition graphs.
#pragma once

#include "expr/RIRModelManager.h"

namespace rir {

// The argument `index` of a model call; a missing one raises the array index error.
const Value& ModelArgument(const Value& arguments, std::size_t index);

// Registered as Accumulate with an argument count of exactly 1; its signature shows the call form
// $Accumulate(m0,m1,...,mn).
class TTDXModelAccumulate : public TTDXModelDef {
public:
    TTDXModelAccumulate() : TTDXModelDef(QStringLiteral("Accumulate"), 1) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(m0,m1,...,mn)"); }
};

class TTDXModelPV : public TTDXModelDef {
public:
    // Takes exactly three arguments; GetSignature gives "$PV(rate,periods,payment)", the base "$"
    // plus name followed by the parameter list.
    TTDXModelPV() : TTDXModelDef(QStringLiteral("PV"), 3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(rate,periods,payment)"); }
};

class TTDXModelIRR_annuity : public TTDXModelDef {
public:
    TTDXModelIRR_annuity() : TTDXModelDef(QStringLiteral("IRRannuity"), 3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(IV,a,n)"); }
    double Func(double x) const;

    // Public fields kept beside Func; the manager holds one instance per registered name, so every
    // call runs on that same object and these values carry over between calls.
    double IV = 0, a = 0;
    int n = 0;
};

class TTDXModelIRR_variableCF : public TTDXModelDef {
public:
    TTDXModelIRR_variableCF() : TTDXModelDef(QStringLiteral("IRRvariableCF"), 3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override { return TTDXModelDef::GetSignature() + QStringLiteral("(cf,n,guessI)"); }
    double Func(double x) const;

    Value CashFlows;
    int n = 0;
};

class TTDXModelIRR_perpetuity : public TTDXModelDef {
public:
    // Declared with six arguments, the most of the finance models, with guessI last after the
    // perpetuity terms p and prate.
    TTDXModelIRR_perpetuity() : TTDXModelDef(QStringLiteral("IRRperpetuity"), 6) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override
    {
        return TTDXModelDef::GetSignature() + QStringLiteral("(IV,a,n,p,prate,guessI)");
    }
    double Func(double x) const;

    double IV = 0, a = 0, p = 0, prate = 0;
    int n = 0;
};

class TTDXModelMonth519 : public TTDXModelDef {
public:
    // The class is named Month519, but the model is registered and looked up as Months519, so
    // calls use $Months519.
    TTDXModelMonth519() : TTDXModelDef(QStringLiteral("Months519"), 3) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override
    {
        return TTDXModelDef::GetSignature() + QStringLiteral("(principal, mdr, years)");
    }
    double Func(double x) const;

    double principal = 0, mdr = 0;
    int years = 0;
    double q = 0, M = 0; // the annual rate and the monthly payment
};

// The intersection of a demand polyline with a supply polyline (registered as
// MarketEquilibriumPC and as EquilibriumSD).
class TTDXModelMarketEquilibriumPC : public TTDXModelDef {
public:
    // The name is a parameter because the manager registers this one class twice, as
    // MarketEquilibriumPC and as EquilibriumSD; both take exactly four arguments.
    explicit TTDXModelMarketEquilibriumPC(const QString& name) : TTDXModelDef(name, 4) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override
    {
        return TTDXModelDef::GetSignature()
            + QStringLiteral("(MarketDemandX,MarketDemandY,MarketSupplyX,MarketSupplyY)");
    }

protected:
    // Both error texts are virtual so that FirmEquilibriumPC, which inherits Evaluate unchanged,
    // names itself in them; an EquilibriumSD call still reports with the MarketEquilibriumPC
    // wording.
    virtual QString NotArraysMessage() const
    {
        return QStringLiteral("MarketEquilibriumPC expects all 4 arugments to be arrays");
    }
    virtual QString SizeMessage() const
    {
        return QStringLiteral("MarketEquilbriumPC requires x and y arrays to have same number of values.");
    }
};

class TTDXModelFirmEquilibriumPC : public TTDXModelMarketEquilibriumPC {
public:
    // Passes a fixed name; only the signature and the two messages differ from the market model.
    TTDXModelFirmEquilibriumPC() : TTDXModelMarketEquilibriumPC(QStringLiteral("FirmEquilibriumPC")) {}
    QString GetSignature() const override
    {
        // Calls TTDXModelDef::GetSignature directly, skipping the market parameter list, so the
        // result is "$FirmEquilibriumPC(FirmDemandX,FirmDemandY,FirmSupplyX,FirmSupplyY)".
        return TTDXModelDef::GetSignature() + QStringLiteral("(FirmDemandX,FirmDemandY,FirmSupplyX,FirmSupplyY)");
    }

protected:
    QString NotArraysMessage() const override
    {
        return QStringLiteral("FirmEquilibriumPC expects all 4 arugments to be arrays");
    }
    QString SizeMessage() const override
    {
        return QStringLiteral("FirmEquilbriumPC requires x and y arrays to have same number of values.");
    }
};

class TTDXModelMarginalRevenuePC : public TTDXModelDef {
public:
    // Exactly two arguments, XCoordsCosts and MarketEquil; the first shares its name with the x
    // parameter of the CostsPC expression model.
    TTDXModelMarginalRevenuePC() : TTDXModelDef(QStringLiteral("MarginalRevenuePC"), 2) {}
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override
    {
        return TTDXModelDef::GetSignature() + QStringLiteral("(XCoordsCosts,MarketEquil)");
    }
};

} // namespace rir
