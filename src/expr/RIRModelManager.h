// Models: named built-in functions of several arguments that problem texts call as
// "$Name(args)". Each problem owns one model manager, which registers every model once and
// dispatches calls by name. Expression models are a parameter list and an expression text;
// class models are code (RIRFinancialModels.h, RIRStatisticalModels.h).
#pragma once

#include "expr/ExprObjectHost.h"
#include "expr/RIRExpr.h"
#include "expr/Value.h"
#include "platform/AsciiCase.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rir {

class ExprProblem;

class TTDXModelDef {
public:
    // argCount n >= 0: exactly n arguments; -m: at least m.
    TTDXModelDef(QString name, int argCount) : m_name(std::move(name)), m_argCount(argCount) {}
    virtual ~TTDXModelDef() = default;
    TTDXModelDef(const TTDXModelDef&) = delete;
    TTDXModelDef& operator=(const TTDXModelDef&) = delete;

    const QString& Name() const { return m_name; }
    int ArgCount() const { return m_argCount; }

    // `arguments` is an array of the call's argument values in order (or empty).
    virtual void Evaluate(const Value& arguments, Value& result) = 0;
    // The call form: "$" + name, then each model's parameter list.
    virtual QString GetSignature() const { return u'$' + m_name; }

    // Convenience: the result of Evaluate.
    Value Call(const Value& arguments)
    {
        Value r;
        Evaluate(arguments, r);
        return r;
    }

protected:
    void setArgCount(int n) { m_argCount = n; }

private:
    QString m_name;
    int m_argCount;
};

// One copied argument array of a call in progress.
struct TVarArgHolder {
    Value Args;
};

class TTDXModelDefExpr : public TTDXModelDef {
public:
    // `params` is the comma-separated parameter list.
    TTDXModelDefExpr(const QString& name, const QString& expression, const QString& params);
    ~TTDXModelDefExpr() override;

    const QString& Expression() const { return m_expression; }
    const QStringList& Params() const { return m_params; }
    const QString& ErrorText() const { return m_errorText; }
    int ErrorColumn() const { return m_errorColumn; }
    bool HasTree() const { return m_tree != nullptr; }

    // Parses the expression once and discards the tree; raises the parse error.
    void Validate();
    void Evaluate(const Value& arguments, Value& result) override;
    QString GetSignature() const override;

private:
    QString m_expression;
    QStringList m_params;
    ExprPtr m_tree;
    QString m_errorText;
    int m_errorColumn = 0;
    std::vector<TVarArgHolder> m_argStack;

    void Parse();
    Value ParameterValue(const QString& name) const;
};

class TTDXModelManager : public ExprModelProvider {
public:
    // Registers every model; `problem` receives the error-list line of a definition that
    // does not parse (none: no line).
    explicit TTDXModelManager(ExprProblem* problem = nullptr);
    ~TTDXModelManager() override;
    TTDXModelManager(const TTDXModelManager&) = delete;
    TTDXModelManager& operator=(const TTDXModelManager&) = delete;

    ExprProblem* Problem() const { return m_problem; }

    void AddModel(std::unique_ptr<TTDXModelDef> model);
    // A leading "$" is ignored; letter case too. An empty name raises a range error.
    TTDXModelDef* FindModel(const QString& name) const;
    // The model's argument count (n exactly, -n at least n); 0 for an unknown model.
    int GetArgCount(const QString& name) override;
    // Raises "Model %s does not exist." for an unknown model.
    void CallModel(const QString& name, const Value& arguments, Value& result);
    Value CallModel(const QString& name, const Value& arguments) override;

    int ModelCount() const { return int(m_models.size()); }
    TTDXModelDef* Model(int index) const { return m_models.at(std::size_t(index)).get(); }

    // Validates the expression models in order; a failing one is reported with
    // "Error model definition %s - %s" in a message box and on the problem's error list.
    void ValidateExpressionModels();

private:
    ExprProblem* m_problem;
    std::vector<std::unique_ptr<TTDXModelDef>> m_models;
    std::unordered_map<QString, TTDXModelDef*, ascii::Hash, ascii::Equal> m_index;

    void RegisterExpressionModels();
    void RegisterClassModels();
};

} // namespace rir
