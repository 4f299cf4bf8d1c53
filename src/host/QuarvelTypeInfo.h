// The type information of the control, built from its member table and its event table: the
// dual interface IQuarvel (every get, put and method in the order of its function table, with
// dispatch ids, argument names and types, the hidden flag and the offset of each function),
// the event interface IQuarvelEvents, and the class QuarvelX that names the first as its
// default interface and the second as its default source of events.
#pragma once

#include "platform/com/TypeInfo.h"

#include <memory>

namespace rir::com {

std::shared_ptr<const TypeDescription> quarvelInterfaceType();
std::shared_ptr<const TypeDescription> quarvelEventsType();
std::shared_ptr<const TypeDescription> quarvelClassType();

} // namespace rir::com
