// The problem's bridge to the expression language for conditions of messages: a condition
// text is evaluated for a problem and taken as a Boolean. The expression language installs
// the process-wide engine; a problem may be given its own (tests use a fake).
#pragma once

#include <QString>
#include <memory>

namespace rir {

class TTDXProblem;

class TTDXExpressionEngine {
public:
    virtual ~TTDXExpressionEngine() = default;
    // The value of the expression text taken as a Boolean. With emptyIsZero an empty or
    // all-blank text is the number 0. Raises on any error of parsing, evaluating or
    // converting.
    virtual bool EvaluateCondition(TTDXProblem& problem, const QString& text, bool emptyIsZero) = 0;

    // The engine every problem uses unless it was given its own: the expression language's.
    static std::shared_ptr<TTDXExpressionEngine> Default();
    static void SetDefault(std::shared_ptr<TTDXExpressionEngine> engine);
};

// The engine on the expression language: the text parsed and evaluated for the problem.
std::shared_ptr<TTDXExpressionEngine> MakeStandardExpressionEngine();

} // namespace rir
