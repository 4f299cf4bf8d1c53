// Model calls in test expressions: a node factory whose "$Name(args)" nodes call a model
// manager directly, so that model examples can be written as the authors write them.
#pragma once

#include "ExprTestSupport.h"

#include "expr/ExprNodeFactory.h"
#include "expr/RIRModelManager.h"

#include <vector>

namespace exprtest {

// Tree node for one model call: it owns its argument subtrees and holds only a reference to the
// manager, which must outlive the node and any clone of it.
class ModelCallNode : public rir::TTDXExpr {
public:
    ModelCallNode(rir::TTDXModelManager& models, QString name, std::vector<rir::ExprPtr> args)
        : m_models(models), m_name(std::move(name)), m_args(std::move(args))
    {
    }
    rir::ExprKind kind() const override { return rir::ExprKind::Model; }
    QString ClassName() const override { return QStringLiteral("ModelCallNode"); }
    // Arguments are evaluated left to right before the call; with none, an empty Value is passed
    // rather than an empty array, matching how the tests call models without arguments.
    rir::Value Evaluate() const override
    {
        rir::ValueArray values;
        for (const auto& a : m_args)
            values.push_back(a->Evaluate());
        return m_models.CallModel(m_name, values.empty() ? rir::Value() : rir::Value::fromArray(std::move(values)));
    }
    // Model-call nodes never compare as the same, even with an identical name and arguments.
    bool IsSame(const rir::TTDXExpr&) const override { return false; }
    // Deep copy: each argument subtree is cloned, while the clone shares the same manager.
    rir::ExprPtr Clone() const override
    {
        std::vector<rir::ExprPtr> args;
        for (const auto& a : m_args)
            args.push_back(a->Clone());
        return std::make_unique<ModelCallNode>(m_models, m_name, std::move(args));
    }
    // Markup shows only the name, not the arguments.
    QString GetMarkup(bool) const override { return m_name; }

private:
    rir::TTDXModelManager& m_models;
    QString m_name;
    std::vector<rir::ExprPtr> m_args;
};

class ModelFactory : public rir::ExprNodeFactory {
public:
    explicit ModelFactory(rir::TTDXModelManager& models) : m_models(models) {}
    // The token text is used unchanged as the model name; CallModel's lookup then ignores case and
    // a leading dollar sign.
    rir::ExprPtr ModelCall(const Context&, const QString& tokenText, std::vector<rir::ExprPtr> args) override
    {
        return std::make_unique<ModelCallNode>(m_models, tokenText, std::move(args));
    }

private:
    rir::TTDXModelManager& m_models;
};

// Evaluates a text whose "$Name(args)" calls go to `models`; `symbols` give unknowns' values.
inline rir::Value evalWithModels(rir::TTDXModelManager& models, const QString& text, const Symbols& symbols = {})
{
    ModelFactory factory(models);
    rir::ExprPtr tree = rir::ParseExpression(text, [&](rir::TTDXExprParser& p) {
        p.Factory = &factory;
        // The symbol table is copied into the callback, and a name missing from it throws instead
        // of yielding a default.
        p.OnSymbolicValue = [symbols](rir::TTDXExpr*, const QString& name) {
            const auto it = symbols.find(name);
            if (it == symbols.end())
                throw rir::Exception(QStringLiteral("no value for ") + name);
            return *it;
        };
    });
    return tree->Evaluate();
}

} // namespace exprtest
