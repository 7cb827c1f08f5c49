// Internal entry points of the interpreter loop, shared by the call machinery and the API.
#pragma once

#include "vm.h"

namespace acorn {

// Runs frames from frames[entryFrame] (a boundary frame) until it returns or the thread
// suspends. The result replaces the callee slot. With startWithError the error in
// v->lasterror is raised at the current position first (wakeupthrow).
void execute(SQVM *v, size_t entryFrame, bool raiseerror, bool startWithError);
bool enterClosure(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool boundary, bool ctor);
// fromLoop: called straight from the interpreter loop (a native called so may suspend).
bool callOther(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool boundary, bool fromLoop);
void callNative(SQVM *v, SQInteger calleeIdx, SQInteger nargs, const Value &forcedThis,
                bool fromLoop);
// Puts a suspended generator's frame back on the stack with its closure at stack[calleeIdx]
// (anything from there up is dropped); its yield or return leaves the value in that slot. A
// boundary frame ends the current run when it yields or returns.
void pushGeneratorFrame(SQVM *v, Generator *g, SQInteger calleeIdx, bool boundary);
void budgetExceeded(SQVM *v);
inline void checkBudget(SQVM *v) {
    SharedState *ss = v->ss;
    // once exceeded, every later check fails too, so a script cannot catch its way past it
    if (ss->opsLimit && ++ss->opsCount > ss->opsLimit)
        budgetExceeded(v);
}
// Charges work that is not a step of the loop (copying `bytes`) to the budget. It raises only
// when this charge crosses the limit: once past it, the next step raises again anyway, and the
// catch blocks that unwind a deep recursion must not each raise anew.
inline void chargeBudget(SQVM *v, size_t bytes) {
    SharedState *ss = v->ss;
    if (!ss->opsLimit || ss->opsCount > ss->opsLimit)
        return;
    ss->opsCount += bytes / kBudgetBytesPerOperation;
    if (ss->opsCount > ss->opsLimit)
        budgetExceeded(v);
}
Value makeWeakRef(SharedState *ss, const Value &target);
Outer *findOuter(SQVM *v, SQInteger idx);

} // namespace acorn
