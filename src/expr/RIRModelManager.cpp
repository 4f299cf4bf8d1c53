/*
 * Holds every model of a problem: a table of expression models, each a parameter list and a
 * formula parsed on demand, followed by the class models of finance and statistics. The
 * constructor registers the expression models, validates each one by parsing it once and reporting
 * any failure to a message box and to the problem, then registers the class models. Lookups go
 * through a case-insensitive hash index that ignores one leading "$"; the vector owns the models
 * and the index only points into it. An expression model resolves its parameters by position
 * against the argument array of the call on top of its argument stack.
 */
#include "expr/RIRModelManager.h"

#include "expr/ExprProblem.h"
#include "expr/RIRExprParser.h"
#include "expr/RIRFinancialModels.h"
#include "expr/RIRStatisticalModels.h"
#include "platform/NumberText.h"
#include "platform/ui/UiService.h"

#include <QScopeGuard>

namespace rir {

// ---------------------------------------------------------------------------------------
// Expression models

TTDXModelDefExpr::TTDXModelDefExpr(const QString& name, const QString& expression, const QString& params)
    : TTDXModelDef(name, 0), m_expression(expression)
{
    // Splitting an empty string would give one empty parameter, so an empty list stays empty and
    // the argument count is 0.
    if (!params.isEmpty())
        m_params = params.split(u',');
    // The argument count is exactly the number of parameters: "DS0,PC" gives 2.
    setArgCount(int(m_params.size()));
}

TTDXModelDefExpr::~TTDXModelDefExpr() = default;

QString TTDXModelDefExpr::GetSignature() const
{
    return TTDXModelDef::GetSignature() + u'(' + m_params.join(u',') + u')';
}

Value TTDXModelDefExpr::ParameterValue(const QString& name) const
{
    // Outside any call, and for a parameter whose position has no argument, a parameter reads as
    // the integer 0.
    if (m_argStack.empty())
        return Value::fromInt32(0);
    const Value& args = m_argStack.back().Args;
    // Names match without regard to letter case, and the first match decides: parameter i takes
    // argument i of the innermost call.
    for (qsizetype i = 0; i < m_params.size(); ++i) {
        if (!ascii::equal(m_params[i], name))
            continue;
        if (args.isArray() && std::size_t(i) < args.arraySize())
            return args.arrayItems()[std::size_t(i)];
        break;
    }
    return Value::fromInt32(0);
}

void TTDXModelDefExpr::Parse()
{
    TTDXExprParserX parser;
    parser.VariablesAsSymbols = true;
    // Runs as the parser meets each variable name; a name that is not one of the parameters ends
    // the parse with an error.
    parser.OnSymbolicVariable = [this](TTDXExpr*, const QString& name) {
        for (const QString& p : m_params)
            if (ascii::equal(p, name))
                return;
        throw Exception(QStringLiteral("Parameter %1 does not exist in model %2").arg(name, Name()));
    };
    // Values come from ParameterValue, which reads the top of m_argStack, so one tree serves every
    // call whatever its arguments.
    parser.OnSymbolicValue = [this](TTDXExpr*, const QString& name) { return ParameterValue(name); };
    // Records the column and a full message before throwing; the message shows the reported column
    // minus one.
    parser.OnError = [this, &parser](const TTDXExprParseErrorRecord& r) {
        m_errorColumn = r.column;
        m_errorText = QStringLiteral("Model %1(%2): %3\r\n%4 near column %5")
                          .arg(Name(), m_params.join(u','), m_expression, parser.GetErrorText(r.number, r.data),
                               numtext::formatInt(r.column - 1));
        throw TTDXParseException(m_errorText);
    };
    try {
        parser.Load(PrepareAbsBars(m_expression));
        parser.Execute();
        m_tree = parser.TakeResult();
    } catch (const Exception& e) {
        // An error text already set by OnError is kept; any other exception takes the column of
        // the current token.
        if (m_errorText.isEmpty()) {
            m_errorColumn = parser.CurrentToken().col;
            m_errorText = e.message() + QStringLiteral(" near column ") + numtext::formatInt(m_errorColumn - 1);
        }
        // Rethrown so that Validate's caller, or the first Evaluate, sees the failure.
        throw;
    }
}

void TTDXModelDefExpr::Validate()
{
    // Any tree left by an earlier Evaluate is dropped, so the check always parses anew.
    m_tree.reset();
    // The tree is only checked, never kept, whether the parse succeeds or not.
    const auto drop = qScopeGuard([this] { m_tree.reset(); });
    Parse();
}

void TTDXModelDefExpr::Evaluate(const Value& arguments, Value& result)
{
    // Parses lazily on the first call; once an error text is recorded the model never parses again
    // and every call returns the integer 0.
    if (!m_tree && m_errorText.isEmpty())
        Parse();
    // Each call pushes its own copy of the arguments, and the guard pops it even when evaluation
    // throws, so the stack stays balanced across nested or failing calls.
    m_argStack.push_back(TVarArgHolder{arguments});
    const auto pop = qScopeGuard([this] { m_argStack.pop_back(); });
    result = m_tree ? m_tree->Evaluate() : Value::fromInt32(0);
}

// ---------------------------------------------------------------------------------------
// Manager

namespace {

struct ExprModelText {
    const char* name;
    const char* params;
    const char* expression;
};

// The expression models in registration order.
const ExprModelText kExpressionModels[] = {
    {"Demand", "DS0,A0,A1,A2,A3,A4,A5,A6,A7,A8,B0,B1,B2",
     "(~A0+~A1+~A2+~A3+~A4-~A5-~A6-~A7-~A8)/(~B0+~B1-~B2)-(1/(~B0+~B1-~B2))*~DS0"},
    {"Supply", "DS0,C0,C1,C2,C3,C4,C5,C6,C7,C8,D0,D1,D2",
     "-(~C0+~C1+~C2+~C3+~C4-~C5-~C6-~C7-~C8)/(~D0+~D1-~D2)+(1/(~D0+~D1-~D2))*~DS0"},
    {"CeilingPF", "DS0,PC", "~DS0*0.0+~PC"},
    {"FloorPC", "DS0,PF", "~DS0*0.0+~PF"},
    {"Quota", "DSY0,Quota", "~DSY0*0.0+~Quota"},
    {"CeilingDemand", "DS0,A0,A1,A2,B", "(~A0+~A1-~A2)-~B*~DS0"},
    {"CeilingSupply", "DS0,C0,C1,C2,D", "(~C0+~C1+~C2)+~D*~DS0"},
    {"FloorDemand", "DS0,A0,A1,A2,B", "(~A0+~A1-~A2)-~B*~DS0"},
    {"FloorSupply", "DS0,C0,C1,C2,D", "(~C0+~C1+~C2)+~D*~DS0"},
    {"TaxDemand", "DS0,A0,A1,A2,B,T", "(~A0+~A1-~A2-T)-~B*~DS0"},
    {"TaxSupply", "DS0,C0,C1,C2,D,T", "(~C0+~C1-~C2+T)+~D*~DS0"},
    {"BudgetConstraint", "DS0,Income,PX,PY", "~Income/~PY-~PX/~PY*~DS0"},
    {"DemandPC", "YCoordsD,A0,A1,A2,A3,A4,B0,B1,B2", "(~A0+~A1+~A2-~A3-~A4)-(~B0+~B1-~B2)*~YCoordsD"},
    {"SupplyPC", "YCoordsS,G0,G1,G2,G3,E,F,Production",
     "(-~F+(~F*~F-4*(~G0-~G1+~G2-~YCoordsS)*~E)^0.5)*~G3/(2*~E)+~Production"},
    {"CostsPC", "XCoordsCosts,G0,G1,G2,E,F", "(~G0+~G1-~G2)+~F*~XCoordsCosts+~E*(~XCoordsCosts)^2"},
    {"MonopolyDemand", "XCoordsMonop,A0,A1,A2,A3,A4,B", "(~A0+~A1+~A2+~A3+~A4)-~B*~XCoordsMonop"},
    {"MonopolyMarginalCost", "XCoordsMonop,C0,C1,C2,C3,C4,D", "(~C0+~C1+~C2-~C3-~C4)+~D*~XCoordsMonop"},
    {"MonopolyMarginalRevenue", "XCoordsMonop,A0,A1,A2,A3,A4,B", "(~A0+~A1+~A2+~A3+~A4)-2*~B*~XCoordsMonop"},
    {"Expenditure", "XCoords,I,AC,G,EX,AT,MPC,MTR,MPM", "~I+~AC+~G+~EX-~MPC*~AT+(~MPC*(1-~MTR)-~MPM)*~XCoords"},
    {"QuotaDemand", "DSY0,A0,A1,A2,B", "(~A0+~A1-~A2)/~B-~DSY0/~B"},
};

} // namespace

TTDXModelManager::TTDXModelManager(ExprProblem* problem) : m_problem(problem)
{
    // Validation runs between the two registrations; its dynamic_cast would skip class models in
    // any case.
    RegisterExpressionModels();
    ValidateExpressionModels();
    RegisterClassModels();
}

TTDXModelManager::~TTDXModelManager() = default;

void TTDXModelManager::RegisterExpressionModels()
{
    for (const ExprModelText& m : kExpressionModels)
        AddModel(std::make_unique<TTDXModelDefExpr>(QString::fromLatin1(m.name), QString::fromLatin1(m.expression),
                                                    QString::fromLatin1(m.params)));
}

void TTDXModelManager::ValidateExpressionModels()
{
    for (const auto& model : m_models) {
        auto* expr = dynamic_cast<TTDXModelDefExpr*>(model.get());
        if (!expr)
            continue;
        try {
            // A failure is reported and the loop goes on; the model stays registered and, with its
            // error text set, evaluates to 0.
            expr->Validate();
        } catch (const Exception&) {
            const QString text = QStringLiteral("Error model definition %1 - %2").arg(expr->Name(), expr->ErrorText());
            ui::UiService::current().showError(text);
            // The problem is optional; without one, only the message box shows the error.
            if (m_problem)
                m_problem->ShowError(text);
        }
    }
}

void TTDXModelManager::RegisterClassModels()
{
    AddModel(std::make_unique<TTDXModelAccumulate>());
    AddModel(std::make_unique<TTDXModelMarginalRevenuePC>());
    // One class under two names: EquilibriumSD shares MarketEquilibriumPC's evaluation and its
    // error messages.
    AddModel(std::make_unique<TTDXModelMarketEquilibriumPC>(QStringLiteral("MarketEquilibriumPC")));
    AddModel(std::make_unique<TTDXModelFirmEquilibriumPC>());
    AddModel(std::make_unique<TTDXModelMarketEquilibriumPC>(QStringLiteral("EquilibriumSD")));
    AddModel(std::make_unique<TTDXModelPV>());
    AddModel(std::make_unique<TTDXModelIRR_annuity>());
    AddModel(std::make_unique<TTDXModelIRR_variableCF>());
    AddModel(std::make_unique<TTDXModelIRR_perpetuity>());
    AddModel(std::make_unique<TTDXModelMonth519>());
    AddModel(std::make_unique<TTDXModelMean>());
    AddModel(std::make_unique<TTDXModelNormCurve>());
    AddModel(std::make_unique<TTDXModelOrderA>());
    AddModel(std::make_unique<TTDXModelOrderD>());
    AddModel(std::make_unique<TTDXModelMedian>());
    AddModel(std::make_unique<TTDXModelList>());
    AddModel(std::make_unique<TTDXModelFrequency>());
    AddModel(std::make_unique<TTDXModelStdDev>());
    AddModel(std::make_unique<TTDXModelMode>());
    AddModel(std::make_unique<TTDXModelSum>());
    AddModel(std::make_unique<TTDXModelProduct>());
    AddModel(std::make_unique<TTDXModelCovariance>());
    AddModel(std::make_unique<TTDXModelCorrelation>());
    AddModel(std::make_unique<TTDXModelNormDist>());
}

void TTDXModelManager::AddModel(std::unique_ptr<TTDXModelDef> model)
{
    TTDXModelDef* m = model.get();
    m_models.push_back(std::move(model));
    // emplace leaves an existing key alone, so a second model with a name already in use stays in
    // m_models but is never found by name. The stored pointer stays valid as the vector grows,
    // because only the unique_ptr moves.
    m_index.emplace(m->Name(), m);
}

TTDXModelDef* TTDXModelManager::FindModel(const QString& name) const
{
    if (name.isEmpty())
        raiseRangeError();
    // One leading "$" is dropped: "$Demand" and "demand" find the same model, while "$" alone
    // becomes empty and finds nothing.
    const QString key = name.startsWith(u'$') ? name.mid(1) : name;
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : it->second;
}

int TTDXModelManager::GetArgCount(const QString& name)
{
    const TTDXModelDef* m = FindModel(name);
    // A model with no parameters also reports 0, so this count does not tell an unknown name
    // apart.
    return m ? m->ArgCount() : 0;
}

void TTDXModelManager::CallModel(const QString& name, const Value& arguments, Value& result)
{
    TTDXModelDef* m = FindModel(name);
    if (!m)
        throw Exception(QStringLiteral("Model %1 does not exist.").arg(name));
    m->Evaluate(arguments, result);
}

Value TTDXModelManager::CallModel(const QString& name, const Value& arguments)
{
    Value r;
    CallModel(name, arguments, r);
    return r;
}

} // namespace rir
