// The model manager: registration order and argument counts, lookup by name, the call path,
// and the expression models with their parameters.
#include "ModelTestSupport.h"

#include "expr/RIRModelManager.h"
#include "platform/ui/ScriptedUiService.h"

#include <gtest/gtest.h>

using namespace rir;
using exprtest::errorOf;
using exprtest::evalWithModels;
using exprtest::show;

// Pins the built-in registry: the index order, each model's argument count as reported both by the
// model and by name lookup, and that expression-based models carry no error text.
TEST(ModelManager, RegistersEveryModelInOrderWithItsArgumentCount)
{
    struct Entry {
        const char* name;
        int count;
    };
    // The table lists all 44 registrations in index order, and the loop below walks exactly 44
    // entries, so adding or moving a built-in model means editing both this table and the count.
    const Entry expected[] = {
        {"Demand", 13}, {"Supply", 13}, {"CeilingPF", 2}, {"FloorPC", 2}, {"Quota", 2}, {"CeilingDemand", 5},
        {"CeilingSupply", 5}, {"FloorDemand", 5}, {"FloorSupply", 5}, {"TaxDemand", 6}, {"TaxSupply", 6},
        {"BudgetConstraint", 4}, {"DemandPC", 9}, {"SupplyPC", 8}, {"CostsPC", 6}, {"MonopolyDemand", 7},
        {"MonopolyMarginalCost", 7}, {"MonopolyMarginalRevenue", 7}, {"Expenditure", 9}, {"QuotaDemand", 5},
        {"Accumulate", 1}, {"MarginalRevenuePC", 2}, {"MarketEquilibriumPC", 4}, {"FirmEquilibriumPC", 4},
        {"EquilibriumSD", 4}, {"PV", 3}, {"IRRannuity", 3}, {"IRRvariableCF", 3}, {"IRRperpetuity", 6},
        {"Months519", 3}, {"Mean", -1}, {"NormCurve", 3}, {"OrderA", -1}, {"OrderD", -1}, {"Median", -1},
        {"List", -1}, {"Frequency", -3}, {"StdDev", -1}, {"Mode", -1}, {"Sum", -1}, {"Product", -1},
        {"Covariance", 2}, {"Correlation", 2}, {"NormDist", 1},
    };
    TTDXModelManager models;
    ASSERT_EQ(models.ModelCount(), 44);
    for (int i = 0; i < 44; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(models.Model(i)->Name(), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(models.Model(i)->ArgCount(), expected[i].count);
        // Name lookup must agree with the model's own count, which checks that FindModel and
        // Model(i) reach the same entry for every built-in.
        EXPECT_EQ(models.GetArgCount(QString::fromLatin1(expected[i].name)), expected[i].count);
        // Every expression model's definition parses.
        if (auto* e = dynamic_cast<TTDXModelDefExpr*>(models.Model(i))) {
            EXPECT_TRUE(e->ErrorText().isEmpty()) << e->ErrorText().toStdString();
        }
    }
}

TEST(ModelManager, LooksUpNamesWithoutCaseAndDollar)
{
    // Index 0 is Demand in the registry order checked above, so each spelling must resolve to that
    // very object.
    TTDXModelManager models;
    const char* names[] = {"Demand", "demand", "DEMAND", "$demand", "$DeMaNd"};
    for (const char* n : names)
        EXPECT_EQ(models.FindModel(QString::fromLatin1(n)), models.Model(0)) << n;
    // Unknown names are not errors for FindModel or GetArgCount: they give nullptr and 0, while an
    // empty name throws ERangeError instead.
    EXPECT_EQ(models.FindModel(QStringLiteral("Nosuchmodel")), nullptr);
    EXPECT_EQ(models.GetArgCount(QStringLiteral("$Nosuchmodel")), 0);
    EXPECT_THROW(models.FindModel(QString()), ERangeError);
    // CallModel turns a failed lookup into an exception whose message repeats the name exactly as
    // passed, dollar sign included.
    EXPECT_EQ(errorOf([&] { models.CallModel(QStringLiteral("$Nosuchmodel"), Value()); }),
              QStringLiteral("Model $Nosuchmodel does not exist."));
}

// Each text is parsed with ModelFactory, so every $Name(...) becomes a direct CallModel; the
// lowercase taxdemand case shows that this path uses the same case-blind lookup.
TEST(ModelManager, ExpressionModelsEvaluateTheirDefinitions)
{
    struct Case {
        const char* text;
        const char* result;
    };
    // The nested TaxDemand case reuses the first case: the inner call yields 5, which becomes the
    // outer first argument, and the outer call then yields 2; any other result would mean argument
    // values leak between calls.
    const Case cases[] = {
        {"$TaxDemand(2, 10, 0, 0, 1, 3)", "5"},
        {"$taxdemand(2, 10, 0, 0, 1, 3)", "5"},
        {"$TaxSupply(2, 10, 1, 1, 2, 3)", "17"},
        {"$CeilingPF([1,2,3], 5)", "[5,5,5]"},
        {"$CeilingPF(1, 5)", "5"},
        {"$FloorPC([1,2], 7)", "[7,7]"},
        {"$Quota(3, 4)", "4"},
        {"$CeilingDemand(2, 10, 1, 1, 3)", "4"},
        {"$CeilingSupply(2, 1, 1, 1, 3)", "9"},
        {"$FloorDemand([0,1], 10, 0, 0, 2)", "[10,8]"},
        {"$FloorSupply(1, 1, 2, 3, 4)", "10"},
        {"$BudgetConstraint(2, 100, 5, 10)", "9"},
        {"$Demand(1, 20,0,0,0,0,0,0,0,0, 2,0,0)", "9.5"},
        {"$Supply(1, 2,0,0,0,0,0,0,0,0, 1,1,0)", "-0.5"},
        {"$DemandPC(2, 10,0,0,0,0, 2,0,0)", "6"},
        {"$SupplyPC(2, 0,0,0, 1, 1,1, 0)", "1"},
        {"$CostsPC(2, 1,0,0, 1, 1)", "7"},
        {"$MonopolyDemand(2, 10,0,0,0,0, 1)", "8"},
        {"$MonopolyMarginalCost(2, 1,0,0,0,0, 3)", "7"},
        {"$MonopolyMarginalRevenue(2, 10,0,0,0,0, 1)", "6"},
        {"$Expenditure(10, 1,1,1,1, 2, 0.5, 0.2, 0.1)", "6"},
        {"$QuotaDemand(2, 10, 0, 0, 2)", "4"},
        // Nested calls see their own arguments.
        {"$TaxDemand($TaxDemand(2, 10, 0, 0, 1, 3), 10, 0, 0, 1, 3)", "2"},
    };
    TTDXModelManager models;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(evalWithModels(models, QString::fromLatin1(c.text))), QString::fromLatin1(c.result));
    }
}

TEST(ModelManager, MissingArgumentsReadAsZero)
{
    // These calls go straight to CallModel without the parser, so the argument array is built by
    // hand and may be shorter than the model's count.
    TTDXModelManager models;
    // T is missing: (10 + 0 - 0 - 0) - 1 * 2.
    const Value args = Value::fromArray({Value::fromDouble(2), Value::fromDouble(10), Value::fromDouble(0),
                                         Value::fromDouble(0), Value::fromDouble(1)});
    EXPECT_EQ(show(models.CallModel(QStringLiteral("TaxDemand"), args)), QStringLiteral("8"));
    // No arguments at all: every parameter is 0.
    EXPECT_EQ(show(models.CallModel(QStringLiteral("Quota"), Value())), QStringLiteral("0"));
}

TEST(ModelManager, BrokenDefinitionsReportWhereAndEvaluateToZero)
{
    struct Case {
        const char* expression;
        const char* params;
        const char* error;
    };
    // Each definition is built directly with parameter list A, and ~A is how the text refers to a
    // parameter, as the ~B case shows by naming B as missing. The columns sit just past each
    // text's end: ~A+ has three characters and fails at column 4, (~A*2 has five and fails at
    // column 6. Syntax errors carry the Model Bad(A): header and a CRLF; the unknown-parameter
    // error does not.
    const Case cases[] = {
        {"~A+", "A", "Model Bad(A): ~A+\r\ninvalid FactorPower near column 4"},
        {"~A+~B", "A", "Parameter B does not exist in model Bad near column 4"},
        {"(~A*2", "A", "Model Bad(A): (~A*2\r\n\")\" expected near column 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TTDXModelDefExpr model(QStringLiteral("Bad"), QString::fromLatin1(c.expression), QString::fromLatin1(c.params));
        EXPECT_THROW(model.Validate(), Exception);
        EXPECT_EQ(model.ErrorText(), QString::fromLatin1(c.error));
        EXPECT_FALSE(model.HasTree());
        // Once failed, the definition is not parsed again and gives the integer 0.
        const Value r = model.Call(Value::fromArray({Value::fromDouble(1)}));
        // The fallback is the Int32 0, not a Double, which this kind check pins down.
        EXPECT_EQ(r.kind(), ValueKind::Int32);
        EXPECT_EQ(r.intValue(), 0);
    }
}

TEST(ModelManager, ValidationFailureShowsABoxAndLogsOnTheProblem)
{
    // The scripted UI service is installed only while scope lives, so message boxes raised by
    // validation land in ui.messages() instead of a real dialog.
    ui::ScriptedUiService ui;
    ui::ScopedUiService scope(ui);
    exprtest::FakeProblem problem;
    // Giving the manager a problem lets it log validation errors there; constructing it with the
    // built-ins reports nothing, as the two empty checks confirm.
    TTDXModelManager models(&problem);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(problem.errorsShown.isEmpty());

    models.AddModel(std::make_unique<TTDXModelDefExpr>(QStringLiteral("Broken"), QStringLiteral("~X+"),
                                                       QStringLiteral("X")));
    // AddModel alone reports nothing; ValidateExpressionModels reports once as an Error box and
    // once in the problem's log, with the same text: the model's ErrorText behind an Error model
    // definition Broken prefix.
    models.ValidateExpressionModels();
    const QString expected = QStringLiteral("Error model definition Broken - Model Broken(X): ~X+\r\n"
                                            "invalid FactorPower near column 4");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, expected);
    EXPECT_EQ(ui.messages()[0].type, ui::MessageType::Error);
    EXPECT_EQ(problem.errorsShown, QStringList{expected});
    // The model stays registered and gives 0.
    EXPECT_EQ(show(models.CallModel(QStringLiteral("broken"), Value())), QStringLiteral("0"));
}

// A signature is the dollar sign, the name and the parameter text in parentheses; Months519 shows
// that spaces after commas are kept as written.
TEST(ModelManager, SignaturesNameTheParameters)
{
    TTDXModelManager models;
    const std::pair<const char*, const char*> cases[] = {
        {"TaxDemand", "$TaxDemand(DS0,A0,A1,A2,B,T)"},
        {"PV", "$PV(rate,periods,payment)"},
        {"EquilibriumSD", "$EquilibriumSD(MarketDemandX,MarketDemandY,MarketSupplyX,MarketSupplyY)"},
        {"Mean", "$Mean(x1,x2....,xn)"},
        {"Frequency", "$Frequency(min,max,x1,x2....,xn)"},
        {"Months519", "$Months519(principal, mdr, years)"},
    };
    for (const auto& [name, signature] : cases)
        EXPECT_EQ(models.FindModel(QString::fromLatin1(name))->GetSignature(), QString::fromLatin1(signature));
}
