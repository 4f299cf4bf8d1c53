// How a math variable placed as a control shows its value. The kind that asks the expression
// server for typeset answers and pictures lives above the problem; it registers here the
// making of the control for a view and the filling of it from the value text (the server's
// answer typeset, else its picture, else an error text; filling raises nothing).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace rir {

class TCustomRichView;
class TTDXProblem;

struct TTDXMathValueDisplay {
    std::function<QWidget*(TCustomRichView* view, TTDXProblem* problem)> Create;
    std::function<void(TTDXProblem* problem, QWidget* control, const QString& valueText)> Fill;

    // The one registered; empty until the kind registers (the value is then typeset as the
    // server's text reads).
    static TTDXMathValueDisplay& instance()
    {
        static TTDXMathValueDisplay display;
        return display;
    }
};

} // namespace rir
