// The guard against deep recursion through the C stack. Script-to-script calls run in one loop,
// but natives, metamethods, call(), generators, threads and the compiler recurse in C; how deep
// they may go depends on the thread's stack and on the build (sanitizers make frames larger),
// so the guard measures the stack itself.
#pragma once

namespace acorn {

// Whether the caller is within the reserve at the end of its thread's C stack: the next nested
// run or parse level must not start. See limits.h for the reserve.
bool cstackExhausted();

} // namespace acorn
