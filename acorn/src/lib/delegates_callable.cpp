// Default delegates of functions, generators and threads.
#include "delegates.h"
#include "libutil.h"

namespace acornlib {

namespace {

// f.call(this, args...) and f.pcall(...): the arguments are already in order on the stack.
SQInteger call_with_stack_args(HSQUIRRELVM v, SQBool raiseerror) {
    // For f.call(obj, 5) the top is 3, so f, obj and 5 are pushed and two parameters are passed;
    // pcall passes false so errors skip the error handler.
    const SQInteger top = sq_gettop(v);
    if (top < 2)
        return sq_throwerror(v, "wrong number of parameters");
    sq_push(v, 1);
    for (SQInteger i = 2; i <= top; ++i)
        sq_push(v, i);
    if (SQ_FAILED(sq_call(v, top - 1, SQTrue, raiseerror)))
        return SQ_ERROR;
    return 1;
}

// f.acall([this, args...]) and f.pacall(...).
SQInteger call_with_array_args(HSQUIRRELVM v, SQBool raiseerror) {
    // Element 0 is `this`, so f.acall([obj,1,2]) pushes f, obj, 1, 2 and passes 3 parameters; an
    // empty array has no `this` and is refused.
    const SQInteger count = sq_getsize(v, 2);
    if (count == 0)
        return sq_throwerror(v, "wrong number of parameters");
    sq_push(v, 1);
    for (SQInteger i = 0; i < count; ++i) {
        sq_pushinteger(v, i);
        if (SQ_FAILED(sq_rawget(v, 2)))
            return SQ_ERROR;
    }
    if (SQ_FAILED(sq_call(v, count, SQTrue, raiseerror)))
        return SQ_ERROR;
    return 1;
}

SQInteger closure_call(HSQUIRRELVM v) {
    return call_with_stack_args(v, SQTrue);
}
SQInteger closure_pcall(HSQUIRRELVM v) {
    return call_with_stack_args(v, SQFalse);
}
SQInteger closure_acall(HSQUIRRELVM v) {
    return call_with_array_args(v, SQTrue);
}
SQInteger closure_pacall(HSQUIRRELVM v) {
    return call_with_array_args(v, SQFalse);
}

// The environment is pushed for sq_bindenv, which leaves the bound closure on top to be returned.
SQInteger closure_bindenv(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_bindenv(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger closure_setroot(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_setclosureroot(v, 1)))
        return SQ_ERROR;
    return 0;
}

SQInteger closure_getroot(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getclosureroot(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger closure_getinfos(HSQUIRRELVM v) {
    if (SQ_FAILED(acorn_getclosureinfos(v, 1)))
        return SQ_ERROR;
    return 1;
}

// Both script and native closures are given this same table below.
const SQRegFunction closure_functions[] = {
    {"call", closure_call, -1, "c"},           {"pcall", closure_pcall, -1, "c"},
    {"acall", closure_acall, 2, "ca"},         {"pacall", closure_pacall, 2, "ca"},
    {"weakref", obj_weakref, 1, nullptr},      {"tostring", obj_tostring, 1, "."},
    {"bindenv", closure_bindenv, 2, "cx|y|t"}, {"setroot", closure_setroot, 2, "ct"},
    {"getroot", closure_getroot, 1, "c"},      {"getinfos", closure_getinfos, 1, "c"},
};

SQInteger generator_getstatus(HSQUIRRELVM v) {
    const SQChar *status = nullptr;
    if (SQ_FAILED(acorn_getgeneratorstatus(v, 1, &status)))
        return SQ_ERROR;
    sq_pushstring(v, status, -1);
    return 1;
}

const SQRegFunction generator_functions[] = {
    {"getstatus", generator_getstatus, 1, "g"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
};

// On failure the result stays null; the typemasks restrict `this` to a thread.
HSQUIRRELVM thread_of(HSQUIRRELVM v) {
    HSQUIRRELVM thread = nullptr;
    sq_getthread(v, 1, &thread);
    return thread;
}

// After call/wakeup on `thread`: hands its result to `v`, or rethrows its error in `v`.
// A thread that is not suspended any more is reset so that it can be called again.
SQInteger thread_result(HSQUIRRELVM v, HSQUIRRELVM thread, SQRESULT r) {
    // The thread's stack is cut to its base before its last error is fetched, moved into `v` and
    // thrown there.
    if (SQ_FAILED(r)) {
        sq_settop(thread, 1);
        sq_getlasterror(thread);
        sq_move(v, thread, -1);
        sq_pop(thread, 1);
        return sq_throwobject(v);
    }
    sq_move(v, thread, -1);
    sq_pop(thread, 1);
    if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE)
        sq_settop(thread, 1);
    return 1;
}

// Only an idle thread can be started; slot 1 of the thread is copied as the callee with the root
// table as `this`, so t.call(5,6) passes three parameters: root, 5 and 6.
SQInteger thread_call(HSQUIRRELVM v) {
    HSQUIRRELVM thread = thread_of(v);
    if (sq_getvmstate(thread) != SQ_VMSTATE_IDLE)
        return sq_throwerror(v, "wrong status");
    const SQInteger top = sq_gettop(v);
    sq_settop(thread, 1);
    sq_push(thread, 1);
    sq_pushroottable(thread);
    for (SQInteger i = 2; i <= top; ++i)
        sq_move(thread, v, i);
    return thread_result(v, thread, sq_call(thread, top, SQTrue, SQTrue));
}

// Every state but idle and running counts as suspended and passes.
SQInteger check_suspended(HSQUIRRELVM v, HSQUIRRELVM thread) {
    switch (sq_getvmstate(thread)) {
    case SQ_VMSTATE_IDLE:
        return sq_throwerror(v, "cannot wakeup a idle thread");
    case SQ_VMSTATE_RUNNING:
        return sq_throwerror(v, "cannot wakeup a running thread");
    default:
        return SQ_OK;
    }
}

// The argument, or null when none is given, is pushed on the thread as the value its suspended
// code resumes with.
SQInteger thread_wakeup(HSQUIRRELVM v) {
    HSQUIRRELVM thread = thread_of(v);
    if (SQ_FAILED(check_suspended(v, thread)))
        return SQ_ERROR;
    if (sq_gettop(v) >= 2)
        sq_move(thread, v, 2);
    else
        sq_pushnull(thread);
    return thread_result(v, thread, sq_wakeupvm(thread, SQTrue, SQTrue, SQTrue, SQFalse));
}

SQInteger thread_wakeupthrow(HSQUIRRELVM v) {
    HSQUIRRELVM thread = thread_of(v);
    if (SQ_FAILED(check_suspended(v, thread)))
        return SQ_ERROR;
    SQBool propagate = SQTrue;
    if (sq_gettop(v) >= 3)
        sq_tobool(v, 3, &propagate);
    sq_move(thread, v, 2);
    sq_throwobject(thread);
    // The thread's error handler reports an error that leaves it either way; the flag only
    // says whether the error goes on into the caller, or the call gives null.
    const SQRESULT r = sq_wakeupvm(thread, SQFalse, SQTrue, SQTrue, SQTrue);
    // A suppressed error leaves the thread cut back to slot 1 and the script gets null.
    if (SQ_FAILED(r) && !propagate) {
        sq_settop(thread, 1);
        return 0;
    }
    return thread_result(v, thread, r);
}

// Any state other than running or suspended is reported as "idle".
SQInteger thread_getstatus(HSQUIRRELVM v) {
    switch (sq_getvmstate(thread_of(v))) {
    case SQ_VMSTATE_RUNNING:
        sq_pushstring(v, "running", -1);
        break;
    case SQ_VMSTATE_SUSPENDED:
        sq_pushstring(v, "suspended", -1);
        break;
    default:
        sq_pushstring(v, "idle", -1);
        break;
    }
    return 1;
}

SQInteger thread_getstackinfos(HSQUIRRELVM v) {
    return push_stackinfos(v, thread_of(v), get_int(v, 2));
}

const SQRegFunction thread_functions[] = {
    {"call", thread_call, -1, "v"},
    {"wakeup", thread_wakeup, -1, "v"},
    {"wakeupthrow", thread_wakeupthrow, -2, "v.b"},
    {"getstatus", thread_getstatus, 1, "v"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
    {"getstackinfos", thread_getstackinfos, 2, "vn"},
};

} // namespace

// Each call fills the default delegate of one type from the tables above.
void register_callable_delegates(HSQUIRRELVM v) {
    fill_delegate(v, OT_CLOSURE, closure_functions);
    fill_delegate(v, OT_NATIVECLOSURE, closure_functions);
    fill_delegate(v, OT_GENERATOR, generator_functions);
    fill_delegate(v, OT_THREAD, thread_functions);
}

} // namespace acornlib
