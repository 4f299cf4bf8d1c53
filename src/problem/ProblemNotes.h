// What is known of a problem beside the problem itself, for as long as it lives: whether it
// still lives (a post's waits let other work run, and a problem freed meanwhile is written
// into no more), what the log calls it, why the server did not take its last result and the
// code that result was posted with.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rir {

class TTDXProblem;

// A number of the problem's own while it lives, never given to another problem in the
// process; 0 once it is freed. The address is only looked up, never followed.
quint64 ProblemLife(const TTDXProblem* problem);

// What the log calls the problem ("item 2 (Savings)" for an assignment's item); empty: its
// source id, else its exercise id.
QString ProblemLogName(const TTDXProblem* problem);
void SetProblemLogName(const TTDXProblem* problem, const QString& name);

// Why the server refused the problem's last result for good (the assignment was handed in
// already): such a result is not kept to be posted again. Set by the result event, cleared at
// every post.
QString ResultNotTakenReason(const TTDXProblem* problem);
void SetResultNotTakenReason(const TTDXProblem* problem, const QString& reason);

// The code the host's post carried for the problem's last result where it is not the code the
// problem gave (a socratic problem's code follows the points left); set by the result event,
// cleared at every post.
std::optional<int> PostedResultCode(const TTDXProblem* problem);
void SetPostedResultCode(const TTDXProblem* problem, std::optional<int> code);

} // namespace rir
