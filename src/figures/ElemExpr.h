// One transform text of a figure element. A text that is a plain number is kept as that
// number; any other text is an expression of the expression language, evaluated at each
// use. With a problem the expression substitutes the problem's variables ("~a"), so a figure
// follows the values drawn for its problem; without one it is a constant expression.
#pragma once

#include <QString>
#include <memory>

namespace rir {

class ExprProblem;
class TTDXExpression;

class TElemExpr {
public:
    explicit TElemExpr(const QString& text);
    ~TElemExpr();
    TElemExpr(const TElemExpr&) = delete;
    TElemExpr& operator=(const TElemExpr&) = delete;

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    void SetProblem(ExprProblem* problem);
    bool IsConstant() const { return m_isConstant; }
    // The value; a failing expression raises the expression language's error.
    double Value() const;

private:
    QString m_text;
    bool m_isConstant = false;
    double m_constant = 0;
    ExprProblem* m_problem = nullptr;
    mutable std::unique_ptr<TTDXExpression> m_expr;
};

} // namespace rir
