// The object kinds of the layers above the problem, one row each: the answer objects and items
// of the rich text, the figures and the graph objects. The problem registers its own kinds
// (variables, arrays, popup steps, detour links) the same way; every program that makes
// problems registers these once, before its first problem is read.
#pragma once

namespace rir {

// Registers the kinds (idempotent: a second call does nothing).
void RegisterBuiltinObjectKinds();

} // namespace rir
