// C API: the stack, creating values, reading values and handles.
#include "api.h"

#include <cstdio>

namespace acorn {

// Each thread gets its own Value, and it is cleared on every call, so anything a previous caller
// wrote into it is gone. References returned earlier on the same thread see the cleared value too.
Value &invalidStackValue() {
    static thread_local Value dummy;
    dummy.clear();
    return dummy;
}

// Builds one bit set per parameter. Letters joined by '|' are OR'd into one entry, and a letter
// followed by anything other than '|', space or the end closes its entry at once. For example "n|o
// s" gives two entries, INTEGER|FLOAT|NULL and STRING, while "is" also gives two, INTEGER and
// STRING. On an unknown letter, ok becomes false and the entries parsed so far are returned.
static std::vector<SQInteger> parseTypemask(const char *mask, bool &ok) {
    std::vector<SQInteger> out;
    ok = true;
    SQInteger cur = 0;
    bool any = false;
    for (const char *p = mask; *p; ++p) {
        switch (*p) {
        case ' ':
            // A space closes an entry only if a letter was added since the last one, so repeated
            // spaces create no empty entries.
            if (any)
                out.push_back(cur);
            cur = 0;
            any = false;
            continue;
        // '|' only joins the letters around it; it adds no bits and does not close the entry.
        case '|':
            continue;
        case 'o':
            cur |= _RT_NULL;
            break;
        case 'i':
            cur |= _RT_INTEGER;
            break;
        case 'f':
            cur |= _RT_FLOAT;
            break;
        case 'n':
            cur |= _RT_INTEGER | _RT_FLOAT;
            break;
        case 's':
            cur |= _RT_STRING;
            break;
        case 't':
            cur |= _RT_TABLE;
            break;
        case 'a':
            cur |= _RT_ARRAY;
            break;
        case 'u':
            cur |= _RT_USERDATA;
            break;
        case 'c':
            cur |= _RT_CLOSURE | _RT_NATIVECLOSURE;
            break;
        case 'b':
            cur |= _RT_BOOL;
            break;
        case 'g':
            cur |= _RT_GENERATOR;
            break;
        case 'p':
            cur |= _RT_USERPOINTER;
            break;
        case 'v':
            cur |= _RT_THREAD;
            break;
        case 'x':
            cur |= _RT_INSTANCE;
            break;
        case 'y':
            cur |= _RT_CLASS;
            break;
        case 'r':
            cur |= _RT_WEAKREF;
            break;
        case '.':
            // '.' overwrites instead of OR-ing, so the entry becomes -1 (every bit set), and later
            // '|' letters cannot change it.
            cur = -1;
            break;
        default:
            ok = false;
            return out;
        }
        any = true;
        // Look-ahead: a letter with no '|' or space after it is its own entry. When the next
        // character is '|', a space or the end, the entry stays open for the code that follows.
        if (p[1] != '|' && p[1] != 0 && p[1] != ' ') {
            out.push_back(cur);
            cur = 0;
            any = false;
        }
    }
    // The last entry is never pushed inside the loop, because its next character is the
    // terminator, so it is flushed here. This also covers a mask ending in '|'.
    if (any)
        out.push_back(cur);
    return out;
}

// A value for a handle, without taking a reference.
static Value borrowHandle(const SQObject &o) {
    // Only the type and pointer are copied, with no count change; a caller that keeps the Value
    // calls addref on it, as sq_pushobject does.
    Value v;
    v.type = o._type;
    v.raw = o._unVal.pRef;
    return v;
}

} // namespace acorn

using namespace acorn;

void sq_push(HSQUIRRELVM v, SQInteger idx) {
    // The slot is copied into a fresh Value first, so push works from its own copy rather than
    // from a reference into the stack it is growing.
    v->push(Value(stackValue(v, idx)));
}

void sq_pop(HSQUIRRELVM v, SQInteger n) {
    // Clamped to the slots above the frame base. Asking to pop 5 with 3 slots present pops 3, so a
    // pop never reaches below base.
    SQInteger avail = v->top - v->base();
    v->pop(n < avail ? n : avail);
}

void sq_poptop(HSQUIRRELVM v) {
    sq_pop(v, 1);
}

void sq_remove(HSQUIRRELVM v, SQInteger idx) {
    // An index that stackPos cannot resolve gives a negative position, and then nothing is
    // removed.
    SQInteger p = stackPos(v, idx);
    if (p < 0)
        return;
    // Each slot above p moves down by one, then the duplicated top is popped. For [a, b, c] with b
    // removed: c moves into b's slot, giving [a, c].
    for (SQInteger i = p; i + 1 < v->top; ++i)
        v->at(i) = std::move(v->at(i + 1));
    v->pop(1);
}

SQInteger sq_gettop(HSQUIRRELVM v) {
    return v->top - v->base();
}

// newtop counts from the frame base, and negative values become 0. Growing pads with nulls: with
// base 10, top 12 and newtop 5, the target is 15, so three nulls are pushed.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
    if (newtop < 0)
        newtop = 0;
    SQInteger target = v->base() + newtop;
    if (target < v->top) {
        v->pop(v->top - target);
    } else {
        while (v->top < target)
            v->push(Value());
    }
}

// Negative sizes and sizes above kMaxReserveSlots fail with an error; any other size is passed to
// ensure.
SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
    if (nsize < 0 || nsize > kMaxReserveSlots)
        return sq_throwerror(v, "stack overflow");
    v->ensure(nsize);
    return SQ_OK;
}

// Compares the two topmost values and leaves both on the stack. With fewer than two slots, or when
// compare fails, the result is 0, the same value an equal comparison gives.
SQInteger sq_cmp(HSQUIRRELVM v) {
    SQInteger r = 0;
    if (v->top - v->base() < 2)
        return 0;
    // Copies are used so the comparison inside guarded works on values of its own rather than on
    // stack slots.
    Value a = v->at(v->top - 2), b = v->at(v->top - 1);
    if (SQ_FAILED(guarded(v, [&] { r = compare(v, a, b); })))
        return 0;
    return r;
}

// Copies the value from src's stack onto dest's stack; nothing is popped from src.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {
    dest->push(Value(stackValue(src, idx)));
}

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
    // When allowAllocation refuses the size, checked against kMaxStringBytes, nothing is pushed
    // and nullptr is returned; otherwise the new userdata is pushed and its payload is returned.
    if (!allowAllocation(v->ss, size, kMaxStringBytes))
        return nullptr;
    auto *ud = v->ss->make<UserData>(size);
    v->push(ref(ud));
    return ud->data();
}

void sq_newtable(HSQUIRRELVM v) {
    v->push(ref(v->ss->make<Table>()));
}

void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity) {
    // Capacities below 0 or above 1 << 20 (1048576) fall back to 0 instead of failing.
    if (initialcapacity < 0 || initialcapacity > (1 << 20))
        initialcapacity = 0;
    v->push(ref(v->ss->make<Table>(static_cast<uint32_t>(initialcapacity))));
}

void sq_newarray(HSQUIRRELVM v, SQInteger size) {
    auto *a = v->ss->make<Array>();
    Value av = ref(a);
    // The array is pushed in every case. A size of 0 or less, or one above kMaxContainerItems,
    // leaves it empty instead of failing; otherwise the new items are default Values.
    if (size > 0 && static_cast<size_t>(size) <= kMaxContainerItems)
        a->items.resize(static_cast<size_t>(size));
    v->push(std::move(av));
}

void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
    auto *nc = v->ss->make<NativeClosure>();
    Value cv = ref(nc);
    nc->fn = func;
    // The outers are the top nfreevars values, clamped to the frame size and taken bottom first;
    // they are then popped and replaced by the closure. With [x, y, z] and nfreevars 2, the outers
    // are [y, z] and the stack becomes [x, closure].
    auto n = static_cast<SQInteger>(nfreevars);
    if (n > v->top - v->base())
        n = v->top - v->base();
    for (SQInteger i = v->top - n; i < v->top; ++i)
        nc->outers.push_back(v->at(i));
    v->pop(n);
    v->push(std::move(cv));
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) {
    // The native closure must be on top, and it stays there.
    Value &o = stackValue(v, -1);
    if (o.type != OT_NATIVECLOSURE)
        return sq_throwerror(v, "native closure expected");
    NativeClosure *nc = o.nc;
    nc->nparamscheck = nparamscheck;
    // Cleared first, so passing a null mask removes any earlier mask.
    nc->typemask.clear();
    if (typemask) {
        bool ok;
        nc->typemask = parseTypemask(typemask, ok);
        // When this returns, nparamscheck has already been stored and typemask holds the entries
        // parsed before the bad letter.
        if (!ok)
            return sq_throwerror(v, "invalid typemask");
        // SQ_MATCHTYPEMASKSTRING makes the count equal to the number of entries; for example, "t|a
        // s" sets it to 2.
        if (nparamscheck == SQ_MATCHTYPEMASKSTRING)
            nc->nparamscheck = static_cast<SQInteger>(nc->typemask.size());
    }
    return SQ_OK;
}

// Builds a copy of the closure at idx that carries the environment from the top of the stack. The
// original closure is left unchanged, and the environment is replaced on the stack by the copy.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
    Value fn = stackValue(v, idx);
    Value env = stackValue(v, -1);
    if (fn.type != OT_CLOSURE && fn.type != OT_NATIVECLOSURE)
        return sq_throwerror(v, "the target is not a closure");
    if (env.type != OT_TABLE && env.type != OT_CLASS && env.type != OT_INSTANCE)
        return sq_throwerror(v, "invalid environment");
    // The copy holds the environment only through a weak reference.
    Value weak = makeWeakRef(v->ss, env);
    Value r;
    if (fn.type == OT_CLOSURE) {
        // The script copy shares the prototype and root of the original; outers, defaults and
        // owner are copied from it.
        Closure *c = makeClosure(v, fn.c->fp(), fn.c->root);
        r = ref(c);
        c->outers = fn.c->outers;
        c->defaults = fn.c->defaults;
        c->owner = fn.c->owner;
        c->env = weak;
    } else {
        auto *nc = v->ss->make<NativeClosure>();
        r = ref(nc);
        nc->fn = fn.nc->fn;
        nc->outers = fn.nc->outers;
        nc->nparamscheck = fn.nc->nparamscheck;
        nc->typemask = fn.nc->typemask;
        nc->name = fn.nc->name;
        nc->env = weak;
    }
    // The environment is popped and the new closure takes its place, so the stack height does not
    // change.
    v->pop(1);
    v->push(std::move(r));
    return SQ_OK;
}

SQRESULT sq_setclosureroot(HSQUIRRELVM v, SQInteger idx) {
    Value fn = stackValue(v, idx);
    Value root = stackValue(v, -1);
    if (fn.type != OT_CLOSURE)
        return sq_throwerror(v, "the target is not a closure");
    if (root.type != OT_TABLE)
        return sq_throwerror(v, "invalid type");
    // The root is changed on the closure object itself, so every holder of this closure sees the
    // new root. Only the table is popped.
    fn.c->root = root;
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_getclosureroot(HSQUIRRELVM v, SQInteger idx) {
    Value fn = stackValue(v, idx);
    if (fn.type != OT_CLOSURE)
        return sq_throwerror(v, "the target is not a closure");
    // When the closure has no table root, the VM's root table is pushed instead.
    v->push(fn.c->root.type == OT_TABLE ? fn.c->root : v->roottable);
    return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {
    // A null pointer pushes null, not a string.
    if (!s) {
        v->push(Value());
        return;
    }
    // A negative len means the length is measured with strlen, so s must then be NUL-terminated. A
    // non-negative len is used as given.
    size_t n = len < 0 ? std::strlen(s) : static_cast<size_t>(len);
    v->push(v->ss->str(s, n));
}

void sq_pushfloat(HSQUIRRELVM v, SQFloat f) {
    v->push(Value(f));
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) {
    v->push(Value(n));
}
void sq_pushbool(HSQUIRRELVM v, SQBool b) {
    v->push(Value::boolean(b != 0));
}
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) {
    v->push(Value::userpointer(p));
}
void sq_pushnull(HSQUIRRELVM v) {
    v->push(Value());
}
void sq_pushthread(HSQUIRRELVM v, HSQUIRRELVM thread) {
    v->push(ref(thread));
}

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) {
    return stackValue(v, idx).type;
}

SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
    Value x = stackValue(v, idx);
    Value r;
    // Nothing is pushed when typeOf fails; the failure result is returned.
    SQRESULT res = guarded(v, [&] { r = typeOf(v, x); });
    if (SQ_SUCCEEDED(res))
        v->push(std::move(r));
    return res;
}

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
    Value &x = stackValue(v, idx);
    switch (x.type) {
    case OT_STRING:
        return x.s->len;
    case OT_TABLE:
        return static_cast<SQInteger>(x.t->count);
    case OT_ARRAY:
        return static_cast<SQInteger>(x.a->items.size());
    case OT_USERDATA:
        return static_cast<SQInteger>(x.ud->size);
    case OT_INSTANCE:
        // Instances report the udsize of their class.
        return x.in->klass()->udsize;
    case OT_CLASS:
        return x.cl->udsize;
    default:
        return sq_throwerror(v, "type not supported");
    }
}

SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) {
    return hashValue(stackValue(v, idx));
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_CLASS)
        return sq_throwerror(v, "the object is not a class");
    // Pushes whatever the class holds as its base, so a class without a base still pushes a value.
    v->push(Value(x.cl->base));
    return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v) {
    // The class is on top and the instance just below it; neither is popped. With fewer than two
    // slots the result is false and no error is set.
    if (v->top - v->base() < 2)
        return SQFalse;
    Value inst = v->at(v->top - 2), cls = v->at(v->top - 1);
    if (cls.type != OT_CLASS) {
        sq_throwerror(v, "invalid param type");
        return SQFalse;
    }
    return instanceOf(inst, cls) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
    Value x = stackValue(v, idx);
    Value r;
    // Same pattern as sq_typeof: the result is pushed only on success.
    SQRESULT res = guarded(v, [&] { r = toString(v, x); });
    if (SQ_SUCCEEDED(res))
        v->push(std::move(r));
    return res;
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
    *b = isFalse(stackValue(v, idx)) ? SQFalse : SQTrue;
}

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
    Value &x = stackValue(v, idx);
    // A wrong type returns SQ_ERROR without setting lasterror. The pointer refers into the
    // string's own storage, so it is usable only while that string lives.
    if (x.type != OT_STRING)
        return SQ_ERROR;
    *c = x.s->data();
    return SQ_OK;
}

SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
    Value &x = stackValue(v, idx);
    // Bools are read from the same integer field. Floats go through floatToInt. Other types leave
    // *i unchanged and return SQ_ERROR.
    if (x.type == OT_INTEGER || x.type == OT_BOOL) {
        *i = x.i;
        return SQ_OK;
    }
    if (x.type == OT_FLOAT) {
        *i = floatToInt(x.f);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
    Value &x = stackValue(v, idx);
    if (x.type == OT_FLOAT) {
        *f = x.f;
        return SQ_OK;
    }
    // Integers are converted, but bools are rejected here, unlike in sq_getinteger.
    if (x.type == OT_INTEGER) {
        *f = static_cast<SQFloat>(x.i);
        return SQ_OK;
    }
    return SQ_ERROR;
}

SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
    Value &x = stackValue(v, idx);
    // Only real bools are accepted; integers are not treated as truth values here.
    if (x.type != OT_BOOL)
        return SQ_ERROR;
    *b = x.i ? SQTrue : SQFalse;
    return SQ_OK;
}

SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_THREAD)
        return SQ_ERROR;
    *thread = x.th;
    return SQ_OK;
}

SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_USERPOINTER)
        return SQ_ERROR;
    *p = x.up;
    return SQ_OK;
}

SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_USERDATA)
        return SQ_ERROR;
    *p = x.ud->data();
    // The typetag output is optional; the payload pointer is always written on success.
    if (typetag)
        *typetag = x.ud->typetag;
    return SQ_OK;
}

SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
    Value &x = stackValue(v, idx);
    // Only userdata and classes carry a settable tag; instances get theirs from their class.
    if (x.type == OT_USERDATA)
        x.ud->typetag = typetag;
    else if (x.type == OT_CLASS)
        x.cl->typetag = typetag;
    else
        return SQ_ERROR;
    return SQ_OK;
}

SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) {
    const SQObject &x0 = *o;
    Value x = borrowHandle(x0);
    x.addref();
    // Instances report the tag of their class.
    switch (x.type) {
    case OT_USERDATA:
        *typetag = x.ud->typetag;
        return SQ_OK;
    case OT_CLASS:
        *typetag = x.cl->typetag;
        return SQ_OK;
    case OT_INSTANCE:
        *typetag = x.in->klass()->typetag;
        return SQ_OK;
    default:
        return SQ_ERROR;
    }
}

SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
    HSQOBJECT o;
    // Goes through a raw handle, so the stack and handle paths share one type switch.
    sq_getstackobj(v, idx, &o);
    return sq_getobjtypetag(&o, typetag);
}

void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
    Value &x = stackValue(v, idx);
    // Types other than userdata and instance are ignored without an error.
    if (x.type == OT_USERDATA)
        x.ud->hook = hook;
    else if (x.type == OT_INSTANCE)
        x.in->hook = hook;
}

SQRELEASEHOOK sq_getreleasehook(HSQUIRRELVM v, SQInteger idx) {
    Value &x = stackValue(v, idx);
    if (x.type == OT_USERDATA)
        return x.ud->hook;
    if (x.type == OT_INSTANCE)
        return x.in->hook;
    return nullptr;
}

SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
    // The pad lives in the shared state, so every thread of the VM uses the same buffer, and a
    // later call may move it.
    auto &pad = v->ss->scratch;
    size_t need = minsize > 0 ? static_cast<size_t>(minsize) : 0;
    // The pad grows only when it is smaller than need + 1, and it grows to need + 1 + need / 2:
    // minsize 100 on a 50-byte pad gives 151 bytes. It never shrinks.
    if (pad.size() < need + 1)
        pad.resize(need + 1 + need / 2);
    // A zero or negative minsize on a pad that is still empty gives 16 bytes, so data() always
    // points at a real buffer.
    if (pad.empty())
        pad.resize(16);
    return pad.data();
}

SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_INSTANCE)
        return sq_throwerror(v, "the object is not a class instance");
    x.in->up = p;
    return SQ_OK;
}

SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_INSTANCE)
        return sq_throwerror(v, "the object is not a class instance");
    // A null typetag skips the check.
    if (typetag) {
        bool match = false;
        // Walks the class and its base chain, stopping at a base that is not a class. A tag
        // matching at any level is accepted.
        for (Class *c = x.in->klass(); c; c = c->base.type == OT_CLASS ? c->base.cl : nullptr)
            if (c->typetag == typetag)
                match = true;
        if (!match)
            return sq_throwerror(v, "invalid type tag");
    }
    *p = x.in->up;
    return SQ_OK;
}

SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_CLASS)
        return sq_throwerror(v, "the object is not a class");
    if (x.cl->locked)
        return sq_throwerror(v, "the class is locked");
    // Sizes must lie in 0..1 << 24 (16777216), and locked classes cannot change.
    if (udsize < 0 || udsize > (1 << 24))
        return sq_throwerror(v, "invalid size");
    x.cl->udsize = udsize;
    return SQ_OK;
}

SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
    Value base;
    if (hasbase) {
        base = stackValue(v, -1);
        if (base.type != OT_CLASS)
            return sq_throwerror(v, "invalid base type");
    }
    Value c;
    SQRESULT r = guarded(v, [&] { c = newClass(v, base, Value()); });
    if (SQ_FAILED(r))
        return r;
    // The base is popped only after newClass succeeds, so on failure the stack is untouched.
    if (hasbase)
        v->pop(1);
    v->push(std::move(c));
    return SQ_OK;
}

SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_CLASS)
        return sq_throwerror(v, "the object is not a class");
    // The class is copied into c because x is a reference into the stack that push is about to
    // grow.
    Value c = x;
    v->push(createInstance(v, c.cl));
    return SQ_OK;
}

SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
    Value &x = stackValue(v, idx);
    if (x.type != OT_INSTANCE)
        return sq_throwerror(v, "the object is not a class instance");
    v->push(Value(x.in->cls));
    return SQ_OK;
}

void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
    v->push(makeWeakRef(v->ss, stackValue(v, idx)));
}

SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
    SharedState *ss = v->ss;
    DelegateKind k;
    switch (t) {
    case OT_TABLE:
        k = DEL_TABLE;
        break;
    case OT_ARRAY:
        k = DEL_ARRAY;
        break;
    case OT_STRING:
        k = DEL_STRING;
        break;
    case OT_INTEGER:
        k = DEL_INTEGER;
        break;
    case OT_FLOAT:
        k = DEL_FLOAT;
        break;
    case OT_BOOL:
        k = DEL_BOOL;
        break;
    case OT_CLOSURE:
    // Script closures and native closures share one delegate slot.
    case OT_NATIVECLOSURE:
        k = DEL_CLOSURE;
        break;
    case OT_GENERATOR:
        k = DEL_GENERATOR;
        break;
    case OT_THREAD:
        k = DEL_THREAD;
        break;
    case OT_CLASS:
        k = DEL_CLASS;
        break;
    case OT_INSTANCE:
        k = DEL_INSTANCE;
        break;
    case OT_WEAKREF:
        k = DEL_WEAKREF;
        break;
    default:
        return sq_throwerror(v, "the type doesn't have a default delegate");
    }
    v->push(ss->delegates[k]);
    return SQ_OK;
}

// ---- raw object handles

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
    // The handle copies the type and pointer without adding a reference. It stays valid only while
    // something else holds the object, or after sq_addref.
    Value &x = stackValue(v, idx);
    po->_type = x.type;
    po->_unVal.pRef = x.raw;
    return SQ_OK;
}

void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) {
    Value x = borrowHandle(obj);
    // The pushed value takes its own reference, so the handle keeps its own reference, if it had
    // one.
    x.addref();
    v->push(std::move(x));
}

void sq_addref(HSQUIRRELVM, HSQOBJECT *po) {
    // Types without a count are ignored.
    if (ISREFCOUNTED(po->_type))
        static_cast<Obj *>(po->_unVal.pRef)->rc++;
}

SQBool sq_release(HSQUIRRELVM, HSQOBJECT *po) {
    // Values without a count always report as released.
    if (!ISREFCOUNTED(po->_type))
        return SQTrue;
    Obj *o = static_cast<Obj *>(po->_unVal.pRef);
    // The handle is cleared only when the count was 1 before this release; otherwise it still
    // names the object, and the result is false.
    bool last = o->rc == 1;
    Value drop;
    drop.type = po->_type;
    drop.raw = o; // adopts the reference being released
    if (last) {
        po->_type = OT_NULL;
        po->_unVal.pRef = nullptr;
    }
    return last ? SQTrue : SQFalse;
}

SQUnsignedInteger sq_getrefcount(HSQUIRRELVM, HSQOBJECT *po) {
    // Types without a count report 0.
    if (!ISREFCOUNTED(po->_type))
        return 0;
    return static_cast<Obj *>(po->_unVal.pRef)->rc;
}

void sq_resetobject(HSQOBJECT *po) {
    po->_type = OT_NULL;
    po->_unVal.pRef = nullptr;
}

const SQChar *sq_objtostring(const HSQOBJECT *o) {
    // Non-string handles give nullptr.
    if (o->_type != OT_STRING)
        return nullptr;
    return static_cast<String *>(o->_unVal.pRef)->data();
}

SQBool sq_objtobool(const HSQOBJECT *o) {
    switch (o->_type) {
    // Null is false, integers and bools are true when nonzero, floats when not 0.0f, and every
    // other type is true.
    case OT_NULL:
        return SQFalse;
    case OT_INTEGER:
    case OT_BOOL:
        return o->_unVal.nInteger ? SQTrue : SQFalse;
    case OT_FLOAT:
        return o->_unVal.fFloat != 0.0f ? SQTrue : SQFalse;
    default:
        return SQTrue;
    }
}

SQInteger sq_objtointeger(const HSQOBJECT *o) {
    // Non-numeric handles give 0.
    if (o->_type == OT_INTEGER || o->_type == OT_BOOL)
        return o->_unVal.nInteger;
    if (o->_type == OT_FLOAT)
        return floatToInt(o->_unVal.fFloat);
    return 0;
}

SQFloat sq_objtofloat(const HSQOBJECT *o) {
    // Bools give 0 here, unlike in sq_objtointeger.
    if (o->_type == OT_FLOAT)
        return o->_unVal.fFloat;
    if (o->_type == OT_INTEGER)
        return static_cast<SQFloat>(o->_unVal.nInteger);
    return 0;
}

SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) {
    return o->_type == OT_USERPOINTER ? o->_unVal.pUserPointer : nullptr;
}
