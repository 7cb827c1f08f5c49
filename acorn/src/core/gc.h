// Cycle collection.
#pragma once

#include "state.h"

namespace acorn {

// Objects that nothing outside the object graph refers to (each returned with a reference).
std::vector<Value> findUnreachable(SharedState *ss);
// Breaks and frees unreachable cycles; returns how many objects were freed.
SQInteger collectCycles(SharedState *ss);
// Frees every object of the state (used when the VM closes).
void freeEverything(SharedState *ss);

} // namespace acorn
