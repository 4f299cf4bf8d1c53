// Which load a problem's load log belongs to, for a host that shows the log once per load.
#pragma once

#include <QtGlobal>

namespace rir {

class TTDXProblem;

// Every load of a problem (also one that fails) gets a number of its own in the process,
// counted from 1; 0 for a problem not loaded yet.
quint64 LoadNumber(const TTDXProblem& problem);

} // namespace rir
