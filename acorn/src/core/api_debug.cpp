// C API: call stack inspection, closure information, debug hooks and the Acorn extensions.
#include "api.h"
#include "disasm.h"

using namespace acorn;

// Level 0 is the innermost frame, the last entry of frames, and each higher level steps one frame
// outward. A negative level, or one at or past the number of frames, gives null, so every caller
// has to handle a missing frame.
static CallFrame *frameAt(SQVM *v, SQInteger level) {
    if (level < 0 || static_cast<size_t>(level) >= v->frames.size())
        return nullptr;
    return &v->frames[v->frames.size() - 1 - static_cast<size_t>(level)];
}

// Steps back one from the stored pc, so a frame whose pc is 5 reports instruction 4. A frame that
// has not advanced (pc 0) stays at 0 instead of wrapping around to a huge unsigned value.
static uint32_t currentPc(const CallFrame &f) {
    return f.pc > 0 ? f.pc - 1 : 0;
}

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
    CallFrame *f = frameAt(v, level);
    if (!f)
        return SQ_ERROR;
    // Native frames have no source or line table, so they report the fixed source "NATIVE" and
    // line -1.
    if (f->native || f->callee.type == OT_NATIVECLOSURE) {
        NativeClosure *nc = f->callee.nc;
        si->funcname = nc->name.type == OT_STRING ? nc->name.s->data() : nullptr;
        si->source = "NATIVE";
        si->line = -1;
        return SQ_OK;
    }
    FuncProto *fp = f->callee.c->fp();
    si->funcname = fp->name.type == OT_STRING ? fp->name.s->data() : nullptr;
    si->source = fp->source.type == OT_STRING ? fp->source.s->data() : "unknown";
    uint32_t pc = currentPc(*f);
    // The line table is indexed by instruction. When the current instruction lies past the end of
    // that table, the line where the function itself was declared is used instead.
    si->line = pc < fp->lines.size() ? static_cast<SQInteger>(fp->lines[pc])
                                     : static_cast<SQInteger>(fp->line);
    return SQ_OK;
}

const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
    CallFrame *f = frameAt(v, static_cast<SQInteger>(level));
    if (!f || f->native || f->callee.type != OT_CLOSURE)
        return nullptr;
    // the free variables the function uses come first, in the order it first used them
    Closure *c = f->callee.c;
    // Index 0 up to the number of captured outers names a free variable. Larger indices are
    // shifted down to count over the locals.
    if (idx < c->outers.size()) {
        v->push(Value(c->outers[idx].ou->get()));
        return c->fp()->outers[idx].name.s->data();
    }
    idx -= c->outers.size();
    FuncProto *fp = c->fp();
    uint32_t pc = currentPc(*f);
    SQUnsignedInteger n = 0;
    // Walks the locals from the last one declared back to the first, counting only those whose
    // range [startpc, endpc) holds the current pc. With two outers, idx 3 therefore picks the
    // second-newest live local.
    for (size_t i = fp->locals.size(); i-- > 0;) {
        const LocalInfo &l = fp->locals[i];
        if (!(l.startpc <= pc && pc < l.endpc))
            continue;
        if (n++ == idx) {
            SQInteger pos = f->base + static_cast<SQInteger>(l.reg);
            // A register at or above the stack top has no value yet, so a default Value is pushed.
            // Either way, exactly one value is pushed for every name returned.
            v->push(pos < v->top ? Value(v->at(pos)) : Value());
            return l.name.s->data();
        }
    }
    return nullptr;
}

SQRESULT sq_getcallee(HSQUIRRELVM v) {
    // Asks for level 1, one frame out from the innermost one. When fewer than two frames exist,
    // this is an error and nothing is pushed.
    CallFrame *f = frameAt(v, 1);
    if (!f)
        return sq_throwerror(v, "no closure in the calls stack");
    v->push(f->callee);
    return SQ_OK;
}

const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    Value fn = stackValue(v, idx);
    if (fn.type == OT_CLOSURE) {
        FuncProto *fp = fn.c->fp();
        // An out-of-range index returns null and pushes nothing. Only the cases that return a name
        // push a value.
        if (nval >= fn.c->outers.size())
            return nullptr;
        v->push(Value(fn.c->outers[nval].ou->get()));
        return fp->outers[nval].name.s->data();
    }
    if (fn.type == OT_NATIVECLOSURE) {
        if (nval >= fn.nc->outers.size())
            return nullptr;
        v->push(fn.nc->outers[nval]);
        // Free variables of native closures have no names, so every one is reported under this
        // fixed marker.
        return "@NATIVE";
    }
    return nullptr;
}

SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) {
    CallFrame *f = frameAt(v, level);
    // Fails both when the level has no frame and when that frame's callee is a native closure.
    if (!f || f->callee.type != OT_CLOSURE)
        return sq_throwerror(v, "the object is not a closure");
    FuncProto *fp = f->callee.c->fp();
    fi->funcid = fp;
    fi->name = fp->name.type == OT_STRING ? fp->name.s->data() : "unknown";
    fi->source = fp->source.type == OT_STRING ? fp->source.s->data() : "unknown";
    fi->line = static_cast<SQInteger>(fp->line);
    return SQ_OK;
}

SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams,
                           SQUnsignedInteger *nfreevars) {
    Value &fn = stackValue(v, idx);
    if (fn.type == OT_CLOSURE) {
        *nparams = fn.c->fp()->nparams;
        *nfreevars = static_cast<SQUnsignedInteger>(fn.c->outers.size());
        return SQ_OK;
    }
    if (fn.type == OT_NATIVECLOSURE) {
        *nparams = static_cast<SQUnsignedInteger>(fn.nc->nparamscheck);
        *nfreevars = static_cast<SQUnsignedInteger>(fn.nc->outers.size());
        return SQ_OK;
    }
    return sq_throwerror(v, "the object is not a closure");
}

SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
    Value &fn = stackValue(v, idx);
    if (fn.type == OT_CLOSURE) {
        v->push(Value(fn.c->fp()->name));
        return SQ_OK;
    }
    if (fn.type == OT_NATIVECLOSURE) {
        v->push(Value(fn.nc->name));
        return SQ_OK;
    }
    return sq_throwerror(v, "the target is not a closure");
}

SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) {
    Value &fn = stackValue(v, idx);
    if (fn.type != OT_NATIVECLOSURE)
        return sq_throwerror(v, "the object is not a nativeclosure");
    // Passing a null name clears the stored name instead of interning an empty string.
    fn.nc->name = name ? v->ss->str(name) : Value();
    return SQ_OK;
}

void sq_setdebughook(HSQUIRRELVM v) {
    Value h = stackValue(v, -1);
    // Any other type leaves both hooks and the stack untouched; the value is popped only when it
    // is accepted. Setting a script hook, or null, drops any native hook, so at most one kind of
    // hook is active at a time.
    if (h.type == OT_CLOSURE || h.type == OT_NATIVECLOSURE || h.isNull()) {
        v->debugHook = h;
        v->nativeDebugHook = nullptr;
        v->pop(1);
    }
}

void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) {
    v->nativeDebugHook = hook;
    // The native hook and the script hook replace each other, so installing this one clears the
    // script hook.
    v->debugHook.clear();
}

// ---- extensions

SQRESULT acorn_cmp(HSQUIRRELVM v, SQInteger *result) {
    // Compares the top two values of the current frame without popping either. Errors raised by
    // compare come back as SQ_ERROR through guarded.
    if (v->top - v->base() < 2)
        return sq_throwerror(v, "not enough parameters on the stack");
    Value a = v->at(v->top - 2), b = v->at(v->top - 1);
    return guarded(v, [&] { *result = compare(v, a, b); });
}

SQRESULT acorn_getclosure(HSQUIRRELVM v, SQInteger level) {
    CallFrame *f = frameAt(v, level);
    if (!f)
        return sq_throwerror(v, "no closure at that level");
    v->push(f->callee);
    return SQ_OK;
}

SQRESULT acorn_getclosureinfos(HSQUIRRELVM v, SQInteger idx) {
    Value fn = stackValue(v, idx);
    SharedState *ss = v->ss;
    auto *t = ss->make<Table>();
    Value tv = ref(t);
    if (fn.type == OT_CLOSURE) {
        FuncProto *fp = fn.c->fp();
        t->set(ss->str("native"), Value::boolean(false));
        t->set(ss->str("name"), fp->name);
        t->set(ss->str("src"), fp->source);
        auto *params = ss->make<Array>();
        t->set(ss->str("parameters"), ref(params));
        // a vararg function lists its 'vargv' parameter and then "..."
        size_t named = fp->nparams + (fp->varargs ? 1 : 0);
        // For a function with nparams 2 and varargs, this copies the names of the first three
        // locals and then appends "...". The bound on locals.size() keeps a prototype with fewer
        // locals from being read past its end.
        for (size_t i = 0; i < named && i < fp->locals.size(); ++i)
            params->items.push_back(fp->locals[i].name);
        if (fp->varargs)
            params->items.push_back(ss->str("..."));
        auto *defs = ss->make<Array>();
        t->set(ss->str("defparams"), ref(defs));
        // The default parameter values are copied from the closure, not from the prototype.
        defs->items = fn.c->defaults;
        t->set(ss->str("varargs"), Value(static_cast<SQInteger>(fp->varargs ? 1 : 0)));
    } else if (fn.type == OT_NATIVECLOSURE) {
        NativeClosure *nc = fn.nc;
        t->set(ss->str("native"), Value::boolean(true));
        t->set(ss->str("name"), nc->name);
        t->set(ss->str("paramscheck"), Value(nc->nparamscheck));
        // null when the arguments' types are not checked
        Value typecheck;
        if (!nc->typemask.empty()) {
            auto *tc = ss->make<Array>();
            typecheck = ref(tc);
            for (SQInteger m : nc->typemask)
                tc->items.push_back(Value(m));
        }
        t->set(ss->str("typecheck"), typecheck);
    } else {
        // The table is already allocated at this point but never pushed, so on error the stack is
        // left unchanged.
        return sq_throwerror(v, "the object is not a closure");
    }
    v->push(std::move(tv));
    return SQ_OK;
}

const SQChar *acorn_typename(SQObjectType type) {
    return typeName(type);
}

SQRESULT acorn_getgeneratorstatus(HSQUIRRELVM v, SQInteger idx, const SQChar **status) {
    Value &g = stackValue(v, idx);
    if (g.type != OT_GENERATOR)
        return sq_throwerror(v, "the object is not a generator");
    // Any state other than suspended or running is reported as "dead".
    switch (g.g->state) {
    case GEN_SUSPENDED:
        *status = "suspended";
        break;
    case GEN_RUNNING:
        *status = "running";
        break;
    default:
        *status = "dead";
        break;
    }
    return SQ_OK;
}

SQRESULT acorn_disassemble(HSQUIRRELVM v, SQInteger idx) {
    Value fn = stackValue(v, idx);
    if (fn.type != OT_CLOSURE)
        return sq_throwerror(v, "the object is not a closure");
    // The closure stays on the stack under the pushed text, which is why the shell's listing pops
    // two values after printing.
    v->push(v->ss->str(disassemble(fn.c->fp())));
    return SQ_OK;
}
