// Calls: entering script frames, native calls, constructors, generators, threads, and what
// happens to an error on its way out of a run of the interpreter.
#include "vm.h"

#include "vm_exec.h"

namespace acorn {

// Non-reference values are returned unchanged, so a weak reference to an integer is the integer
// itself. Each object caches at most one WeakRef in its weak field, so repeated calls for the same
// object share it. The result is a new strong reference to that WeakRef.
Value makeWeakRef(SharedState *ss, const Value &target) {
    if (!target.isRef())
        return target;
    Obj *o = target.o;
    // The WeakRef is created only on the first request and records both the target and its value
    // kind, so the target's type can be restored later.
    if (!o->weak) {
        auto *w = ss->make<WeakRef>();
        w->target = o;
        w->ttype = target.type;
        o->weak = w;
    }
    return ref(o->weak);
}

// The closure takes a strong reference to the prototype and a copy of the root value; free
// variables and defaults are filled in by the caller, as OP_CLOSURE does.
Closure *makeClosure(SQVM *v, FuncProto *fp, const Value &root) {
    auto *c = v->ss->make<Closure>();
    c->proto = ref(fp);
    c->root = root;
    return c;
}

// Raises a script error, so it never returns to its caller.
void budgetExceeded(SQVM *v) {
    raiseMsg(v, "operation limit exceeded");
}

// Arranges the arguments of a script closure at stack[calleeIdx + 1 ...]: fills in defaults,
// collects extra arguments into vargv and applies a bound environment.
static void prepareArgs(SQVM *v, Closure *cl, SQInteger calleeIdx, SQInteger nargs) {
    FuncProto *fp = cl->fp();
    SQInteger base = calleeIdx + 1;
    auto nparams = static_cast<SQInteger>(fp->nparams);
    // The parameter count includes 'this'. Extra arguments go into a new array that becomes the
    // last slot. For example, with nparams 2 and nargs 4, the values at base+2 and base+3 are
    // copied into the array, those two slots are popped, and the array is pushed at base+2.
    if (fp->varargs) {
        if (nargs < nparams)
            raiseMsg(v, "wrong number of parameters");
        auto *arr = v->ss->make<Array>();
        Value av = ref(arr);
        for (SQInteger i = base + nparams; i < base + nargs; ++i)
            arr->items.push_back(v->at(i));
        // The top is set to exactly the end of the arguments first, so that the pop count of nargs
        // - nparams removes only the extras.
        v->top = base + nargs;
        v->pop(nargs - nparams);
        v->push(av);
    } else if (nargs != nparams) {
        auto nd = static_cast<SQInteger>(fp->ndefaults);
        if (nargs < nparams && nargs >= nparams - nd) {
            v->top = base + nargs;
            for (SQInteger i = nargs; i < nparams; ++i)
                v->push(cl->defaults[static_cast<size_t>(i - (nparams - nd))]);
        } else {
            raiseMsg(v, "wrong number of parameters");
        }
    }
    // A bound environment replaces 'this'. A weakly bound one is dereferenced on each call rather
    // than when it is bound.
    if (!cl->env.isNull())
        v->at(base) = cl->env.type == OT_WEAKREF ? cl->env.w->get() : cl->env;
}

// Returns true when it pushed a frame that the caller must run. It returns false for a generator
// function, whose new Generator object replaces the callee instead. The boundary flag marks the
// frame at which run() returns; ctor makes leaveFrame return 'this' instead of the result.
bool enterClosure(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool boundary, bool ctor) {
    Closure *cl = v->at(calleeIdx).c;
    FuncProto *fp = cl->fp();
    // Both the number of frames and the absolute slot index the callee could reach are limited,
    // and both limits report the same error.
    if (v->frames.size() >= kMaxFrames ||
        calleeIdx + static_cast<SQInteger>(fp->maxstack) > kMaxStackSlots)
        raiseMsg(v, "stack overflow");
    v->ensure(static_cast<SQInteger>(fp->maxstack) + nargs + 8);
    // The common call, with exact arguments, no varargs and no environment, skips argument
    // rearrangement entirely.
    if (nargs != static_cast<SQInteger>(fp->nparams) || fp->varargs || !cl->env.isNull())
        prepareArgs(v, cl, calleeIdx, nargs);
    SQInteger base = calleeIdx + 1;
    // Calling a generator function runs no code. The prepared 'this' and arguments are copied into
    // the generator's saved stack, their slots are popped, and the generator takes the callee's
    // slot.
    if (fp->isGenerator) {
        auto *g = v->ss->make<Generator>();
        Value gv = ref(g);
        g->closure = v->at(calleeIdx);
        for (SQInteger i = base; i < v->top; ++i)
            g->stack.push_back(v->at(i));
        v->pop(v->top - base);
        v->at(calleeIdx) = gv;
        return false;
    }
    // built in place: a frame holds two values, and moving a whole one costs on every call
    CallFrame &f = v->frames.emplace_back();
    f.callee = v->at(calleeIdx);
    f.base = base;
    f.boundary = boundary;
    f.ctor = ctor;
    return true;
}

// Joins the names of the set bits in table order with "|": a mask of integer and float bits gives
// "integer|float". Unknown bits are ignored, and a zero mask gives an empty string.
static std::string typemaskText(SQInteger mask) {
    static const std::pair<SQInteger, const char *> names[] = {
        {_RT_NULL, "null"},           {_RT_INTEGER, "integer"},
        {_RT_FLOAT, "float"},         {_RT_BOOL, "bool"},
        {_RT_STRING, "string"},       {_RT_TABLE, "table"},
        {_RT_ARRAY, "array"},         {_RT_USERDATA, "userdata"},
        {_RT_CLOSURE, "function"},    {_RT_NATIVECLOSURE, "function"},
        {_RT_GENERATOR, "generator"}, {_RT_USERPOINTER, "userpointer"},
        {_RT_THREAD, "thread"},       {_RT_CLASS, "class"},
        {_RT_INSTANCE, "instance"}, // the reference names no type past this one
    };
    std::string s;
    for (auto &n : names) {
        if (mask & n.first) {
            if (!s.empty())
                s += "|";
            s += n.second;
        }
    }
    return s;
}

// Checks arity and argument types, pushes a native frame, calls fn, and then collapses the stack
// so that the result sits in the callee slot and the top is calleeIdx + 1. The forcedThis
// argument, if not null, replaces 'this', and a bound environment overrides even that.
void callNative(SQVM *v, SQInteger calleeIdx, SQInteger nargs, const Value &forcedThis,
                bool fromLoop) {
    NativeClosure *nc = v->at(calleeIdx).nc;
    // The callee slot is overwritten by the result, so this copy keeps the native closure alive
    // until the call is over.
    Value keep = v->at(calleeIdx);
    // A positive nparamscheck demands an exact count, a negative one a minimum (-3 means at least
    // 3), and zero accepts any count. The count includes 'this'.
    if (nc->nparamscheck > 0 ? nargs != nc->nparamscheck
                             : (nc->nparamscheck < 0 && nargs < -nc->nparamscheck))
        raiseMsg(v, "wrong number of parameters");
    // Masks are checked only for arguments that were passed. Index 0 is 'this', and a mask of -1
    // accepts any type.
    for (size_t i = 0; i < nc->typemask.size() && static_cast<SQInteger>(i) < nargs; ++i) {
        SQInteger mask = nc->typemask[i];
        const Value &arg = v->at(calleeIdx + 1 + static_cast<SQInteger>(i));
        if (mask != -1 && !(mask & _RAW_TYPE(arg.type)))
            raiseMsg(v, "parameter " + std::to_string(i) + " has an invalid type '" +
                            typeName(arg) + "' ; expected: '" + typemaskText(mask) + "'");
    }
    SharedState *ss = v->ss;
    // Overflow is checked after the argument checks, so a bad call reports its arguments first.
    if (v->frames.size() >= kMaxFrames || NativeRun::exhausted(ss))
        raiseMsg(v, "stack overflow");
    if (!forcedThis.isNull())
        v->at(calleeIdx + 1) = forcedThis;
    if (!nc->env.isNull())
        v->at(calleeIdx + 1) = nc->env.type == OT_WEAKREF ? nc->env.w->get() : nc->env;
    // The stack is cut to the arguments, and the closure's free variables follow them as extra
    // slots that the native can read.
    v->top = calleeIdx + 1 + nargs;
    for (auto &o : nc->outers)
        v->push(o);
    v->ensure(32);
    CallFrame f;
    f.callee = keep;
    f.base = calleeIdx + 1;
    f.native = true;
    // only a native called directly by the thread's one running interpreter loop may suspend it
    f.suspendable = fromLoop && v->runDepth == 1;
    v->frames.push_back(std::move(f));
    SQInteger r;
    {
        NativeRun run(ss);
        r = nc->fn(v);
    }
    // This is read before the frame is popped; only a native that recorded an error on its frame
    // keeps its own lasterror, and otherwise a negative return reports "unknown error".
    bool errorRaised = v->frames.back().errorRaised;
    v->frames.pop_back();
    bool suspending = v->state == RunState::Suspending;
    // A negative return while the thread is suspending is not an error. An error cuts the stack
    // back below the callee before raising.
    if (r < 0 && !suspending) {
        if (!errorRaised)
            v->lasterror = ss->str("unknown error");
        Value err = v->lasterror;
        v->pop(v->top - calleeIdx);
        raise(v, err);
    }
    Value result;
    // A positive return takes the value on top of the stack; a zero return, or a native that
    // pushed nothing, gives null.
    if (r > 0 && v->top > calleeIdx + 1)
        result = v->at(v->top - 1);
    if (r < 0 && suspending && v->top > calleeIdx + 1)
        result = v->at(v->top - 1);
    // Everything above the callee slot is dropped, leaving the top at calleeIdx + 1 with the
    // result in the callee's place.
    v->pop(v->top - calleeIdx - 1);
    v->at(calleeIdx) = std::move(result);
}

// Calls anything that is not a plain script closure. Returns true when it pushed a script
// frame (a script constructor) that the caller must run.
bool callOther(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool boundary, bool fromLoop) {
    // This is a copy, because the callee slot is overwritten below with the constructor or
    // metamethod.
    Value callee = v->at(calleeIdx);
    switch (callee.type) {
    case OT_CLOSURE:
        return enterClosure(v, calleeIdx, nargs, boundary, false);
    case OT_NATIVECLOSURE:
        callNative(v, calleeIdx, nargs, Value(), fromLoop);
        return false;
    // The new instance goes into the 'this' slot. A script constructor runs as a ctor frame whose
    // result becomes the instance; a native constructor's return value is discarded for the
    // instance. Without a constructor, the arguments are dropped unchecked.
    case OT_CLASS: {
        Value inst = createInstance(v, callee.cl);
        Value ctor = callee.cl->constructor;
        v->at(calleeIdx + 1) = inst;
        if (ctor.type == OT_CLOSURE) {
            v->at(calleeIdx) = ctor;
            return enterClosure(v, calleeIdx, nargs, boundary, true);
        }
        if (ctor.type == OT_NATIVECLOSURE) {
            v->at(calleeIdx) = ctor;
            // The fromLoop argument is false, so a native constructor is never allowed to suspend
            // the thread.
            callNative(v, calleeIdx, nargs, Value(), false);
        } else {
            v->pop(v->top - calleeIdx - 1);
        }
        v->at(calleeIdx) = inst;
        return false;
    }
    case OT_INSTANCE:
    case OT_TABLE:
    case OT_USERDATA: {
        // An object without _call falls through to the error below.
        Value mm = getMetaMethod(v, callee, MM_CALL);
        if (mm.isNull())
            break;
        // a _call that is itself an object with _call recurses here, once per hop
        if (NativeRun::exhausted(v->ss))
            raiseMsg(v, "stack overflow");
        // The counter lives until the nested callOther returns, so a chain of objects whose _call
        // is itself a callable object is bounded by the same limit.
        NativeRun hop(v->ss);
        // _call(originalThis, args...) with the object as 'this'
        v->ensure(1);
        // The arguments shift up one slot, so [obj, this, a] with nargs 2 becomes [_call, obj,
        // this, a] with nargs 3.
        for (SQInteger i = v->top; i > calleeIdx + 1; --i)
            v->at(i) = std::move(v->at(i - 1));
        v->top++;
        v->at(calleeIdx) = mm;
        v->at(calleeIdx + 1) = callee;
        return callOther(v, calleeIdx, nargs + 1, boundary, false);
    }
    default:
        break;
    }
    raiseMsg(v, std::string("attempt to call '") + typeName(callee) + "'");
}

// Errors during setup are handled here; errors inside the script run are handled by execute. The
// frame is a boundary, so execute returns once this call's frame leaves.
void callValue(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool raiseerror) {
    bool pushed;
    try {
        pushed = callOther(v, calleeIdx, nargs, true, false);
    } catch (ScriptError &) {
        // A call from the host whose arguments do not fit (or whose native fails) reaches the
        // error handler like errors inside the script do, so the host's report shows it. Calls
        // made by natives inside a running script (acall, call) stay silent here, as in the
        // reference interpreter.
        if (raiseerror && v->runDepth == 0)
            callErrorHandler(v, v->lasterror);
        throw;
    }
    // The frame that callOther pushed is the last one, so execute starts from it.
    if (pushed)
        execute(v, v->frames.size() - 1, raiseerror, false);
}

// Pushes fn, self and the arguments at the current top, and then restores the top to where it was.
// The nargs + 1 passed on counts self.
Value callFunction(SQVM *v, const Value &fn, const Value &self, const Value *args, SQInteger nargs,
                   bool raiseerror) {
    SQInteger calleeIdx = v->top;
    v->ensure(nargs + 2);
    v->push(fn);
    v->push(self);
    for (SQInteger i = 0; i < nargs; ++i)
        v->push(args[i]);
    callValue(v, calleeIdx, nargs + 1, raiseerror);
    Value r = std::move(v->at(calleeIdx));
    v->pop(v->top - calleeIdx);
    return r;
}

// Only closures and natives act as handlers. The handler is called with the root table as 'this',
// errors it raises are swallowed, and lasterror is put back because the handler's own calls can
// overwrite it.
void callErrorHandler(SQVM *v, const Value &err) {
    Value handler = v->errorHandler;
    if (handler.type != OT_CLOSURE && handler.type != OT_NATIVECLOSURE)
        return;
    Value saved = v->lasterror;
    SQInteger top = v->top;
    try {
        callFunction(v, handler, v->roottable, &err, 1, false);
    } catch (ScriptError &) {
    }
    if (v->top > top)
        v->pop(v->top - top);
    v->lasterror = saved;
}

// Rebuilds a suspended generator's frame on this thread. The generator closure is put at calleeIdx
// and its saved slots above it, so whatever it yields or returns later lands at calleeIdx.
void pushGeneratorFrame(SQVM *v, Generator *g, SQInteger calleeIdx, bool boundary) {
    if (g->state == GEN_DEAD)
        raiseMsg(v, "resuming dead generator");
    if (g->state == GEN_RUNNING)
        raiseMsg(v, "resuming active generator");
    if (v->frames.size() >= kMaxFrames)
        raiseMsg(v, "stack overflow");
    // The frame's generator field holds this reference, which keeps the generator alive while it
    // runs.
    Value keep = ref(g);
    v->ensure(static_cast<SQInteger>(g->stack.size() + g->closure.c->fp()->maxstack) + 8);
    // Anything at or above calleeIdx is dropped. For RESUME, that is the generator value itself;
    // for FOREACH, which passes the top, nothing is dropped.
    v->pop(v->top - calleeIdx);
    v->at(v->top++) = g->closure;
    SQInteger base = v->top;
    // one ensure above covers these: the saved values move straight in
    for (auto &x : g->stack)
        v->at(v->top++) = std::move(x);
    g->stack.clear();
    // its free variables name thread slots again while it runs
    for (auto &ov : g->outers) {
        Outer *o = ov.ou;
        o->gen = nullptr;
        o->thread = v;
        // Saved indexes are relative to the frame base: an index of 2 resumed at base 10 names
        // slot 12. The list is kept sorted by descending index, the same order that findOuter
        // walks.
        o->index += base;
        Outer **pp = &v->openOuters;
        while (*pp && (*pp)->index > o->index)
            pp = &(*pp)->nextOpen;
        o->nextOpen = *pp;
        *pp = o;
        ov.type = OT_NULL; // the open list takes over the reference
        ov.raw = nullptr;
    }
    g->outers.clear();
    // Traps were saved relative to the frame. They get the index that the frame about to be pushed
    // will take, and an absolute stack top.
    auto fi = static_cast<uint32_t>(v->frames.size());
    for (auto &t : g->traps)
        v->traps.push_back(Trap{fi, t.top + base, t.target});
    g->traps.clear();
    CallFrame &f = v->frames.emplace_back();
    f.callee = g->closure;
    f.base = base;
    // Execution resumes after the YIELD that suspended the generator, or from 0 on the first
    // resume.
    f.pc = g->pc;
    f.boundary = boundary;
    f.generator = std::move(keep);
    g->state = GEN_RUNNING;
}

// Runs the generator on a boundary frame, so execute returns as soon as it yields or returns,
// either way with its value at calleeIdx.
Value resumeGenerator(SQVM *v, Generator *g) {
    // This holds the generator alive while the stack it was taken from is popped.
    Value keep = ref(g);
    SQInteger calleeIdx = v->top;
    pushGeneratorFrame(v, g, calleeIdx, true);
    execute(v, v->frames.size() - 1, false, false);
    Value r = std::move(v->at(calleeIdx));
    v->pop(v->top - calleeIdx);
    return r;
}

// Only a suspended thread can be woken. Otherwise the result is SQ_ERROR and nothing changes.
SQRESULT wakeupThread(SQVM *v, bool hasValue, bool raiseerror, bool throwError) {
    if (v->state != RunState::Suspended)
        return SQ_ERROR;
    Value val;
    if (hasValue && v->top > 0) {
        val = v->at(v->top - 1);
        v->pop(1);
    }
    // The suspend slot is the callee slot of the native call that suspended, so the wakeup value
    // becomes that call's result. When an error is thrown, the slot gets null and the value
    // becomes lasterror instead.
    SQInteger slot = v->suspendSlot;
    if (slot >= 0 && slot < v->top)
        v->at(slot) = throwError ? Value() : val;
    if (throwError && hasValue)
        v->lasterror = val;
    v->state = RunState::Running;
    // Execution starts with the entry frame at 0, so a trap in any frame of the thread can catch
    // the error raised on wakeup.
    execute(v, 0, raiseerror, throwError);
    return SQ_OK;
}

} // namespace acorn
