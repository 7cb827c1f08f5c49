// C API: creating and closing VMs and threads, VM settings, compiling, calls and errors.
#include "api.h"
#include "bytecode.h"

#include "acorn_std.h"
#include "compiler.h"
#include "gc.h"

namespace acorn {

// Entry i is the name of metamethod i, so the order must follow the metamethod numbering up to
// MM_COUNT.
static const char *const kMetaNames[MM_COUNT] = {
    "_add",    "_sub",     "_mul",     "_div",      "_unm",       "_modulo",
    "_set",    "_get",     "_typeof",  "_nexti",    "_cmp",       "_call",
    "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited",
};

// Default print and error function: it discards all output.
static void defaultPrint(HSQUIRRELVM, const SQChar *, ...) {}

} // namespace acorn

using namespace acorn;

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
    // The shared state owns the main thread, whose count starts at 1 for that hold.
    auto *ss = new SharedState();
    auto *v = new SQVM(ss);
    ss->track(v);
    v->rc = 1; // held by the shared state
    ss->mainThread = v;
    for (int i = 0; i < MM_COUNT; ++i) {
        // Metamethod names are interned once and flagged, so these strings can be told apart from
        // ordinary ones.
        ss->metaNames[i] = ss->str(kMetaNames[i]);
        ss->metaNames[i].s->metaName = true;
    }
    ss->ctorName = ss->str("constructor");
    ss->registry = ref(ss->make<Table>());
    ss->consttable = ref(ss->make<Table>());
    for (auto &d : ss->delegates)
        d = ref(ss->make<Table>());
    ss->printfn = defaultPrint;
    ss->errorfn = defaultPrint;
    v->roottable = ref(ss->make<Table>());
    // The stack gets at least 16 slots, so 0 gives 16. The base library is registered last, after
    // the root table and delegates exist.
    v->stack.resize(static_cast<size_t>(initialstacksize > 16 ? initialstacksize : 16));
    sq_base_register(v);
    return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
    SharedState *ss = friendvm->ss;
    // A new thread shares the shared state, root table, error handler and debug hook of friendvm.
    // It is pushed onto friendvm's stack, which is the reference holding it.
    auto *t = ss->make<SQVM>(ss);
    t->roottable = friendvm->roottable;
    t->errorHandler = friendvm->errorHandler;
    t->debugHook = friendvm->debugHook;
    t->stack.resize(static_cast<size_t>(initialstacksize > 16 ? initialstacksize : 16));
    friendvm->push(ref(t));
    return t;
}

void sq_seterrorhandler(HSQUIRRELVM v) {
    if (v->top <= v->base())
        return;
    // When there is a value on top, it is popped in every case. Only closures, native closures or
    // null become the handler; other values are discarded.
    Value h = v->at(v->top - 1);
    if (h.type == OT_CLOSURE || h.type == OT_NATIVECLOSURE || h.isNull())
        v->errorHandler = h;
    v->pop(1);
}

void sq_close(HSQUIRRELVM v) {
    SharedState *ss = v->ss;
    // Shutdown always works from the main thread, whatever thread v is. Both release hooks run
    // first, while everything is still alive.
    SQVM *main = ss->mainThread;
    if (main->releaseHook)
        main->releaseHook(main->foreign, 0);
    if (ss->releaseHook)
        ss->releaseHook(ss->foreign, 0);
    ss->registry.clear();
    ss->consttable.clear();
    for (auto &d : ss->delegates)
        d.clear();
    for (auto &m : ss->metaNames)
        m.clear();
    ss->ctorName.clear();
    main->clearRefs();
    // Drops the hold the shared state took in sq_open before freeEverything runs.
    main->rc--;
    freeEverything(ss);
    // strings still interned are only held from outside: free them too
    for (auto &b : ss->strings.buckets) {
        // The next link is read before each string is destroyed.
        while (b) {
            String *s = b;
            b = s->hnext;
            s->~String();
            ::operator delete(s);
        }
    }
    delete ss;
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) {
    v->foreign = p;
}
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) {
    return v->foreign;
}
void sq_setsharedforeignptr(HSQUIRRELVM v, SQUserPointer p) {
    v->ss->foreign = p;
}
SQUserPointer sq_getsharedforeignptr(HSQUIRRELVM v) {
    return v->ss->foreign;
}
void sq_setvmreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) {
    v->releaseHook = hook;
}
SQRELEASEHOOK sq_getvmreleasehook(HSQUIRRELVM v) {
    return v->releaseHook;
}
void sq_setsharedreleasehook(HSQUIRRELVM v, SQRELEASEHOOK hook) {
    v->ss->releaseHook = hook;
}
SQRELEASEHOOK sq_getsharedreleasehook(HSQUIRRELVM v) {
    return v->ss->releaseHook;
}

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
    v->ss->printfn = printfunc;
    v->ss->errorfn = errfunc;
}
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) {
    return v->ss->printfn;
}
SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) {
    return v->ss->errorfn;
}

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
    // Suspension is allowed only from a suspendable frame of a running thread. On success the
    // state becomes Suspending and SQ_ERROR is still returned.
    if (v->state != RunState::Running || v->frames.empty() || !v->frames.back().suspendable)
        return sq_throwerror(v, "cannot suspend through native calls/metamethods");
    v->state = RunState::Suspending;
    return SQ_ERROR;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror,
                     SQBool throwerror) {
    // Only a Suspended thread can be woken; idle and running threads get distinct errors.
    if (v->state != RunState::Suspended) {
        if (v->state == RunState::Idle)
            return sq_throwerror(v, "cannot wakeup a idle thread");
        return sq_throwerror(v, "cannot wakeup a running thread");
    }
    // The callee slot sits just below the first frame's base and is noted before waking: base 5
    // gives slot 4.
    SQInteger calleeIdx = v->frames.empty() ? 0 : v->frames[0].base - 1;
    SQRESULT r =
        guarded(v, [&] { wakeupThread(v, resumedret != 0, raiseerror != 0, throwerror != 0); });
    if (SQ_FAILED(r))
        return r;
    // When the thread suspended again, the suspended value is pushed if retval is set and the
    // stack is otherwise left as it is.
    if (v->state == RunState::Suspended) {
        if (retval)
            v->push(Value(v->at(v->suspendSlot)));
        return SQ_OK;
    }
    // When the thread finished and retval is false, everything from the callee slot up is popped.
    if (!retval)
        v->pop(v->top - calleeIdx);
    return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
    switch (v->state) {
    case RunState::Idle:
        return SQ_VMSTATE_IDLE;
    case RunState::Suspended:
        return SQ_VMSTATE_SUSPENDED;
    // Every state other than Idle and Suspended, including Suspending, reports as running.
    default:
        return SQ_VMSTATE_RUNNING;
    }
}
SQInteger sq_getversion(void) {
    return SQUIRREL_VERSION_NUMBER;
}

// ---- compiler

namespace {
struct BufferReader {
    const SQChar *s;
    SQInteger size;
    SQInteger pos;
};

// Bytes come back as 0..255 so high bytes are not negative. The end of the buffer gives 0, and so
// does a zero byte inside it.
SQInteger readBuffer(SQUserPointer up) {
    auto *b = static_cast<BufferReader *>(up);
    if (b->pos >= b->size)
        return 0;
    return static_cast<unsigned char>(b->s[b->pos++]);
}
} // namespace

namespace {
// Reads the first two bytes ahead to recognise compiled code, then replays them.
struct PeekReader {
    SQLEXREADFUNC read;
    SQUserPointer up;
    // Holds the two bytes read ahead; pos counts how many of them have been replayed.
    SQInteger ahead[2];
    int pos;
};

SQInteger readPeeked(SQUserPointer up) {
    auto *r = static_cast<PeekReader *>(up);
    // The two peeked bytes are replayed first, then reading goes to the wrapped reader.
    if (r->pos < 2)
        return r->ahead[r->pos++];
    return r->read(r->up);
}
} // namespace

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename,
                    SQBool raiseerror) {
    const char *name = sourcename ? sourcename : "unnamed";
    PeekReader peek{read, p, {0, 0}, 0};
    peek.ahead[0] = read(p);
    // The second byte is read only when the first is positive, so an empty source is not read past
    // its end.
    peek.ahead[1] = peek.ahead[0] > 0 ? read(p) : 0;
    // Input starting with two 0xFA bytes is refused with the error message shown.
    if ((peek.ahead[0] & 0xff) == 0xFA && (peek.ahead[1] & 0xff) == 0xFA) {
        v->lasterror = v->ss->str("compiled code cannot be compiled again");
        v->noteError();
        return SQ_ERROR;
    }
    try {
        Value proto = compileSource(v, readPeeked, &peek, name);
        Closure *c = makeClosure(v, proto.fp, v->roottable);
        v->push(ref(c));
        return SQ_OK;
    } catch (CompileFailure &e) {
        // The compiler error handler runs only when raiseerror is set and a handler exists;
        // lasterror is set in any case.
        if (raiseerror && v->ss->compilerErrorHandler)
            v->ss->compilerErrorHandler(v, e.message.c_str(), name, e.line, e.column);
        v->lasterror = v->ss->str(e.message);
        v->noteError();
        return SQ_ERROR;
    } catch (std::bad_alloc &) {
        v->lasterror = v->ss->str("not enough memory");
        v->noteError();
        return SQ_ERROR;
    }
}

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename,
                          SQBool raiseerror) {
    // A negative size is treated as an empty buffer.
    BufferReader b{s, size < 0 ? 0 : size, 0};
    return sq_compile(v, readBuffer, &b, sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) {
    v->ss->debugInfo = enable != 0;
}
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) {
    v->ss->notifyAll = enable != 0;
}
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) {
    v->ss->compilerErrorHandler = f;
}

// ---- calls

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
    // The callee must sit below params arguments inside the frame, and there must be at least one
    // argument. With top 10, base 5 and params 3, the callee is at 6.
    if (params < 1 || v->top - params - 1 < v->base())
        return sq_throwerror(v, "not enough parameters on the stack");
    SQInteger calleeIdx = v->top - params - 1;
    Value closure = v->at(calleeIdx);
    SQRESULT r = guarded(v, [&] { callValue(v, calleeIdx, params, raiseerror != 0); });
    if (SQ_FAILED(r)) {
        // the parameters are gone; the closure stays
        if (v->top > calleeIdx)
            v->pop(v->top - calleeIdx);
        v->push(std::move(closure));
        return r;
    }
    // A suspension at the outermost level leaves the stack as it is and only pushes the suspended
    // value when retval is set.
    if (v->state == RunState::Suspended && v->runDepth == 0) {
        if (retval)
            v->push(Value(v->at(v->suspendSlot)));
        return SQ_OK;
    }
    // the result sits where the callee was: put the closure back under it
    Value result = std::move(v->at(calleeIdx));
    v->pop(v->top - calleeIdx);
    v->push(std::move(closure));
    if (retval)
        v->push(std::move(result));
    return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
    (void)raiseerror;
    // The generator is on top and is not popped; raiseerror is not used.
    if (v->top <= v->base())
        return sq_throwerror(v, "invalid generator");
    Value g = v->at(v->top - 1);
    if (g.type != OT_GENERATOR)
        return sq_throwerror(v, "only generators can be resumed");
    Value r;
    SQRESULT res = guarded(v, [&] { r = resumeGenerator(v, g.g); });
    if (SQ_FAILED(res))
        return res;
    if (retval)
        v->push(r);
    return SQ_OK;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) {
    // A null message leaves lasterror null.
    v->lasterror = err ? v->ss->str(err) : Value();
    v->noteError();
    return SQ_ERROR;
}

SQRESULT sq_throwobject(HSQUIRRELVM v) {
    if (v->top <= v->base())
        return sq_throwerror(v, "no object to throw");
    // The thrown value is moved from the top into lasterror.
    v->lasterror = v->at(v->top - 1);
    v->pop(1);
    v->noteError();
    return SQ_ERROR;
}

void sq_reseterror(HSQUIRRELVM v) {
    v->lasterror.clear();
    // Also clears errorRaised on the innermost frame, when there is one.
    if (!v->frames.empty())
        v->frames.back().errorRaised = false;
}

void sq_getlasterror(HSQUIRRELVM v) {
    v->push(v->lasterror);
}

// ---- garbage collector

SQInteger sq_collectgarbage(HSQUIRRELVM v) {
    // Returns what collectCycles reports.
    return collectCycles(v->ss);
}

SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
    std::vector<Value> dead = findUnreachable(v->ss);
    // Pushes null when nothing is unreachable; otherwise it pushes an array holding the
    // unreachable values.
    if (dead.empty()) {
        v->push(Value());
        return SQ_OK;
    }
    auto *arr = v->ss->make<Array>();
    arr->items = std::move(dead);
    v->push(ref(arr));
    return SQ_OK;
}

// ---- serialization

SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC write, SQUserPointer up) {
    if (v->top <= v->base())
        return sq_throwerror(v, "not enough parameters on the stack");
    // The closure is read from the top and is not popped.
    Value closure = v->at(v->top - 1);
    return guarded(v, [&] { writeClosure(v, closure, write, up); });
}

SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC read, SQUserPointer up) {
    Value closure;
    SQRESULT r = guarded(v, [&] { closure = readClosure(v, read, up); });
    if (SQ_SUCCEEDED(r))
        v->push(std::move(closure));
    return r;
}

// ---- extensions

void acorn_setopslimit(HSQUIRRELVM v, SQInteger ops) {
    // Zero or negative ops sets the limit to 0. The operation count restarts in every case.
    v->ss->opsLimit = ops > 0 ? static_cast<uint64_t>(ops) : 0;
    v->ss->opsCount = 0;
}

void acorn_setmemorylimit(HSQUIRRELVM v, size_t bytes) {
    v->ss->memoryLimit = bytes;
}
