// The control library: the engine (linked in whole from the one library of src/) behind the
// four entry points that src/host/QuarvelXControl.cpp defines and exports.map lets out.
#include "host/QuarvelXControl.h"
