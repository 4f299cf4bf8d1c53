// The student cleared the answers of a socratic step (Start Over): the points still reachable
// on the solution path count again from the solution hint's, and the navigation list records
// it under its own entry, so that a replay of the list (and its printing) does the same.
#pragma once

#include <QString>

namespace rir {

class TTDXProblem;

inline const QString SocraticClearedEntry = QStringLiteral("<clearanswers>");

void SocraticAnswersCleared(TTDXProblem& problem);

} // namespace rir
