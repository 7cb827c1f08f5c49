// The interpreter's limits, in one place. Each one turns a runaway script into a script error
// ("stack overflow", "expression too complex", "not enough memory") instead of a crash or an
// exhausted machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace acorn {

// Compiler: nested expressions, blocks and literals, each level a recursion of the parser.
// The C stack guard below also applies, for threads with small stacks.
constexpr int kMaxNesting = 200;

// Script-to-script calls do not use the C stack; these bound the call frames and the value
// stack of one thread.
constexpr size_t kMaxFrames = 250000;
constexpr long kMaxStackSlots = 8 * 1024 * 1024;
// The most slots a host may reserve in one sq_reservestack call.
constexpr long kMaxReserveSlots = 1000000;

// Single containers and strings (the host may lower them with acorn_setmemorylimit).
constexpr size_t kMaxContainerItems = size_t(1) << 25;
constexpr size_t kMaxStringBytes = size_t(1) << 27;

// Compiled files (read as untrusted input): what one function may declare. Far above what the
// compiler produces; functions nest at most kMaxNesting deep.
constexpr uint32_t kMaxCompiledCode = uint32_t(1) << 24;  // instructions
constexpr uint32_t kMaxCompiledTable = uint32_t(1) << 23; // constants, locals, free variables,
                                                          // nested functions, default values
constexpr uint32_t kMaxCompiledStack = uint32_t(1) << 20; // declared stack slots

// A host's operation budget (acorn_setopslimit) counts calls, backward jumps and foreach steps,
// and one operation for every this many bytes a concatenation copies: a loop that grows a string
// step by step costs what it copies, not only its steps.
constexpr size_t kBudgetBytesPerOperation = 256;

// Native runs: nested runs of the interpreter on the C stack, counted across the threads of one
// VM; past this many, "stack overflow".
constexpr int kMaxNativeRuns = 180;

// The C stack: native runs and the compiler's nesting recurse on it, and frames are larger in
// some builds than in others (the interpreter loop alone takes some 45 KiB with the fuzzers'
// sanitizers), so the count alone cannot keep them inside a thread's stack. They may use the
// running thread's stack down to a reserve kept free for the work done between two checks (the
// loop, a native's own frames, raising the error, the error handler's report): an eighth of the
// stack, within these bounds. A thread whose stack is not much larger than the least reserve
// gets "stack overflow" at its first nested run.
constexpr size_t kCStackMinReserve = 128 * 1024;
constexpr size_t kCStackMaxReserve = 1024 * 1024;
// Assumed stack size below the first check when the thread's own bounds cannot be read.
constexpr size_t kCStackFallbackSize = 512 * 1024;

} // namespace acorn
