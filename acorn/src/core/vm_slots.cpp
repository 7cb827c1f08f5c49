// Reading, writing, creating and deleting slots of every kind of value, with delegation and
// the _get/_set/_newslot/_delslot metamethods.
#include "vm.h"

#include <cmath>

namespace acorn {

Value makeWeakRef(SharedState *ss, const Value &target);

void raiseMissing(SQVM *v, const Value &key) {
    raiseMsg(v, "the index '" + describe(key) + "' does not exist");
}

Value delegateOf(SharedState *ss, const Value &v) {
    switch (v.type) {
    case OT_TABLE:
        return ss->delegates[DEL_TABLE];
    case OT_ARRAY:
        return ss->delegates[DEL_ARRAY];
    case OT_STRING:
        return ss->delegates[DEL_STRING];
    case OT_INTEGER:
        return ss->delegates[DEL_INTEGER];
    case OT_FLOAT:
        return ss->delegates[DEL_FLOAT];
    case OT_BOOL:
        return ss->delegates[DEL_BOOL];
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        return ss->delegates[DEL_CLOSURE];
    case OT_GENERATOR:
        return ss->delegates[DEL_GENERATOR];
    case OT_THREAD:
        return ss->delegates[DEL_THREAD];
    case OT_CLASS:
        return ss->delegates[DEL_CLASS];
    case OT_INSTANCE:
        return ss->delegates[DEL_INSTANCE];
    case OT_WEAKREF:
        return ss->delegates[DEL_WEAKREF];
    default:
        return Value();
    }
}

// raw lookup through a chain of delegate tables
static bool chainGet(Table *t, const Value &key, Value &out) {
    while (t) {
        if (Value *p = t->find(key)) {
            out = derefWeak(*p);
            return true;
        }
        t = t->delegate.type == OT_TABLE ? t->delegate.t : nullptr;
    }
    return false;
}

// A metamethod of a table or userdata is an own slot of its direct delegate; one further down
// the chain does not count.
static Value delegateMeta(SQVM *v, const Value &delegate, MetaMethod mm) {
    if (delegate.type != OT_TABLE || !delegate.t->metaKeys)
        return Value();
    Value *p = delegate.t->find(v->ss->metaNames[mm]);
    return p ? derefWeak(*p) : Value();
}

static const Value &delegateOfObject(const Value &obj) {
    static const Value none;
    switch (obj.type) {
    case OT_TABLE:
        return obj.t->delegate;
    case OT_USERDATA:
        return obj.ud->delegate;
    default:
        return none;
    }
}

Value getMetaMethod(SQVM *v, const Value &obj, MetaMethod mm) {
    if (obj.type == OT_INSTANCE)
        return obj.in->klass()->meta[mm];
    return delegateMeta(v, delegateOfObject(obj), mm);
}

// The root table a name falls back to: that of the running closure.
static const Value &frameRoot(SQVM *v) {
    if (!v->frames.empty()) {
        const Value &callee = v->frames.back().callee;
        if (callee.type == OT_CLOSURE && callee.c->root.type == OT_TABLE)
            return callee.c->root;
    }
    return v->roottable;
}

bool classGet(Class *c, const Value &key, Value &out) {
    Value *p = c->members.t->find(key);
    if (!p)
        return false;
    SQInteger code = p->i;
    auto idx = static_cast<size_t>(code >> 1);
    out = (code & 1) ? c->methods[idx].val : c->fields[idx].val;
    return true;
}

// Calls _get (one argument, the key) or _set (key and value; its result is ignored); false
// when it signals "not found" with 'throw null'.
static bool callAccessor(SQVM *v, const Value &obj, const Value &mm, const Value *args,
                         SQInteger nargs, Value *out) {
    try {
        Value r = callFunction(v, mm, obj, args, nargs, false);
        if (out)
            *out = std::move(r);
        return true;
    } catch (ScriptError &) {
        if (v->lasterror.isNull())
            return false;
        throw;
    }
}

// Calls the accessor metamethod mm (_get or _set) of each delegate of obj's chain from the
// deepest up, with 'this' set to the object whose delegate holds it, until one answers.
static bool chainAccessor(SQVM *v, const Value &obj, MetaMethod mm, const Value *args,
                          SQInteger nargs, Value *out) {
    std::vector<Value> chain{obj};
    for (Value d = delegateOfObject(obj); d.type == OT_TABLE; d = d.t->delegate)
        chain.push_back(d);
    for (size_t i = chain.size() - 1; i-- > 0;) {
        Value m = delegateMeta(v, chain[i + 1], mm);
        if (!m.isNull() && callAccessor(v, chain[i], m, args, nargs, out))
            return true;
    }
    return false;
}

static bool defaultGet(SQVM *v, const Value &obj, const Value &key, Value &out);

// Lookup past the own slots of a table or userdata with a delegate, in the reference's order:
// the own slots down the chain, the default methods, then the _get metamethods from the deepest
// delegate up, each run with 'this' set to the object whose delegate holds it.
static bool delegatedGet(SQVM *v, const Value &obj, const Value &key, Value &out) {
    // a loop, not recursion: delegate chains can be long
    const Value &first = delegateOfObject(obj);
    if (first.type != OT_TABLE)
        return false;
    if (chainGet(first.t, key, out))
        return true;
    if (defaultGet(v, first, key, out))
        return true;
    return chainAccessor(v, obj, MM_GET, &key, 1, &out);
}

static bool indexOf(const Value &key, SQInteger &idx) {
    if (key.type == OT_INTEGER) {
        idx = key.i;
        return true;
    }
    if (key.type == OT_FLOAT) {
        idx = floatToInt(key.f);
        return true;
    }
    return false;
}

static bool defaultGet(SQVM *v, const Value &obj, const Value &key, Value &out) {
    Value d = delegateOf(v->ss, obj);
    if (d.type != OT_TABLE)
        return false;
    return chainGet(d.t, key, out);
}

bool getSlot(SQVM *v, const Value &obj, const Value &key, Value &out, int flags) {
    bool raw = (flags & GET_RAW) != 0;
    bool found = false;
    switch (obj.type) {
    case OT_TABLE: {
        Table *t = obj.t;
        if (Value *p = t->find(key)) {
            out = derefWeak(*p);
            return true;
        }
        if (!raw && delegatedGet(v, obj, key, out))
            return true;
        break;
    }
    case OT_ARRAY: {
        SQInteger idx;
        if (indexOf(key, idx)) {
            auto &items = obj.a->items;
            if (idx >= 0 && static_cast<size_t>(idx) < items.size()) {
                out = derefWeak(items[static_cast<size_t>(idx)]);
                return true;
            }
            return false;
        }
        break;
    }
    case OT_STRING: {
        SQInteger idx;
        if (indexOf(key, idx)) {
            SQInteger len = obj.s->len;
            if (idx < 0)
                idx += len;
            if (idx >= 0 && idx < len) {
                out = Value(static_cast<SQInteger>(static_cast<signed char>(obj.s->data()[idx])));
                return true;
            }
            return false;
        }
        break;
    }
    case OT_INSTANCE: {
        Instance *in = obj.in;
        if (Value *p = in->klass()->members.t->find(key)) {
            SQInteger code = p->i;
            auto idx = static_cast<size_t>(code >> 1);
            out = derefWeak((code & 1) ? in->klass()->methods[idx].val : in->fields[idx]);
            return true;
        }
        if (!raw) {
            Value mm = in->klass()->meta[MM_GET];
            if (!mm.isNull() && callAccessor(v, obj, mm, &key, 1, &out))
                return true;
        }
        break;
    }
    case OT_CLASS:
        if (classGet(obj.cl, key, out)) {
            out = derefWeak(out);
            return true;
        }
        break;
    case OT_USERDATA:
        if (!raw && delegatedGet(v, obj, key, out))
            return true;
        break;
    default:
        break;
    }
    if (!found && !raw)
        found = defaultGet(v, obj, key, out);
    if (!found && (flags & GET_ROOT_FALLBACK)) {
        Value root = frameRoot(v);
        if (root.type == OT_TABLE)
            found = getSlot(v, root, key, out);
    }
    return found;
}

Value getOrRaise(SQVM *v, const Value &obj, const Value &key, int flags) {
    Value out;
    if (!getSlot(v, obj, key, out, flags))
        raiseMissing(v, key);
    return out;
}

// Assignment past the own slots of a table or userdata with a delegate: an existing slot down
// the chain takes the value, else the _set metamethods from the deepest delegate up, each run
// with 'this' set to the object whose delegate holds it.
static bool delegatedSet(SQVM *v, const Value &obj, const Value &key, const Value &val) {
    for (Value d = delegateOfObject(obj); d.type == OT_TABLE; d = d.t->delegate) {
        if (Value *p = d.t->find(key)) {
            *p = val;
            return true;
        }
    }
    Value args[2] = {key, val};
    return chainAccessor(v, obj, MM_SET, args, 2, nullptr);
}

// a set that the key's owner accepts; false when no one has the key
static bool trySet(SQVM *v, const Value &obj, const Value &key, const Value &val, bool raw) {
    switch (obj.type) {
    case OT_TABLE: {
        Table *t = obj.t;
        if (Value *p = t->find(key)) {
            *p = val;
            return true;
        }
        if (raw)
            return false;
        // the reference drops an assignment to the null key without a word
        if (key.isNull())
            return true;
        return delegatedSet(v, obj, key, val);
    }
    case OT_ARRAY: {
        SQInteger idx;
        if (!indexOf(key, idx))
            raiseMsg(v, std::string("indexing array with ") + typeName(key));
        auto &items = obj.a->items;
        if (idx < 0 || static_cast<size_t>(idx) >= items.size())
            return false;
        items[static_cast<size_t>(idx)] = val;
        return true;
    }
    case OT_INSTANCE: {
        // a field takes the value; a method or an unknown key goes to _set
        Instance *in = obj.in;
        Value *p = in->klass()->members.t->find(key);
        if (p && !(p->i & 1)) {
            in->fields[static_cast<size_t>(p->i >> 1)] = val;
            return true;
        }
        if (raw)
            return false;
        Value mm = in->klass()->meta[MM_SET];
        Value args[2] = {key, val};
        return !mm.isNull() && callAccessor(v, obj, mm, args, 2, nullptr);
    }
    case OT_CLASS:
        raiseMsg(v, "trying to set 'class'");
    case OT_USERDATA:
        return !raw && delegatedSet(v, obj, key, val);
    default:
        raiseMsg(v, std::string("trying to set '") + typeName(obj) + "'");
    }
}

void setSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, int flags) {
    if (trySet(v, obj, key, val, (flags & SET_RAW) != 0))
        return;
    // a name used inside a function may be an existing slot of the root table
    if (flags & SET_ROOT_FALLBACK) {
        Value root = frameRoot(v);
        if (root.type == OT_TABLE) {
            if (Value *p = root.t->find(key)) {
                *p = val;
                return;
            }
        }
    }
    raiseMissing(v, key);
}

void newSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool isStatic,
             bool raw) {
    switch (obj.type) {
    case OT_TABLE: {
        if (key.isNull())
            raiseMsg(v, "null cannot be used as index");
        Table *t = obj.t;
        if (!raw) {
            // _newslot is looked for first: without one the key need not be looked up twice
            Value mm = getMetaMethod(v, obj, MM_NEWSLOT);
            if (!mm.isNull() && !t->find(key)) {
                Value args[2] = {key, val};
                callFunction(v, mm, obj, args, 2, false);
                return;
            }
        }
        if (key.type == OT_FLOAT && std::isnan(key.f))
            raiseMsg(v, "NaN cannot be used as index");
        t->set(key, val);
        return;
    }
    case OT_CLASS:
        classNewMember(v, obj.cl, key, val, Value(), isStatic, raw);
        return;
    case OT_INSTANCE: {
        Value mm = raw ? Value() : obj.in->klass()->meta[MM_NEWSLOT];
        if (mm.isNull())
            raiseMsg(v, "class instances do not support the new slot operator");
        Value args[2] = {key, val};
        callFunction(v, mm, obj, args, 2, false);
        return;
    }
    default:
        raiseMsg(v, std::string("indexing ") + typeName(obj) + " with " + typeName(key));
    }
}

Value deleteSlot(SQVM *v, const Value &obj, const Value &key, bool raw) {
    switch (obj.type) {
    case OT_TABLE: {
        if (!raw) {
            Value mm = getMetaMethod(v, obj, MM_DELSLOT);
            if (!mm.isNull())
                return callFunction(v, mm, obj, &key, 1, false);
        }
        Value *p = obj.t->find(key);
        if (!p) {
            if (raw)
                return Value();
            raiseMissing(v, key);
        }
        Value old = *p;
        obj.t->remove(key);
        return old;
    }
    case OT_INSTANCE: {
        Value mm = raw ? Value() : obj.in->klass()->meta[MM_DELSLOT];
        if (mm.isNull())
            raiseMsg(v, "cannot delete a slot from instance");
        return callFunction(v, mm, obj, &key, 1, false);
    }
    case OT_USERDATA: {
        Value mm = raw ? Value() : getMetaMethod(v, obj, MM_DELSLOT);
        if (mm.isNull())
            raiseMsg(v, "cannot delete a slot from userdata");
        return callFunction(v, mm, obj, &key, 1, false);
    }
    default:
        raiseMsg(v, std::string("attempt to delete a slot from a ") + typeName(obj));
    }
}

// 'in' is a raw lookup: own slots, class members, indices in range; no delegates, no _get
bool hasKey(SQVM *v, const Value &obj, const Value &key) {
    Value out;
    return getSlot(v, obj, key, out, GET_RAW);
}

// ---- classes

static int metaIndex(SharedState *ss, const Value &key) {
    if (key.type != OT_STRING)
        return -1;
    for (int i = 0; i < MM_COUNT; ++i)
        if (ss->metaNames[i].raw == key.raw)
            return i;
    return -1;
}

Value newClass(SQVM *v, const Value &base, const Value &attrs) {
    SharedState *ss = v->ss;
    if (!base.isNull() && base.type != OT_CLASS)
        raiseMsg(v, std::string("trying to inherit from a ") + typeName(base));
    auto *c = ss->make<Class>();
    Value cv = ref(c);
    auto *members = ss->make<Table>();
    c->members = ref(members);
    if (base.type == OT_CLASS) {
        Class *b = base.cl;
        c->base = base;
        members->copySlots(*b->members.t);
        c->fields = b->fields;
        c->methods = b->methods;
        for (int i = 0; i < MM_COUNT; ++i)
            c->meta[i] = b->meta[i];
        c->constructor = b->constructor;
        c->udsize = b->udsize;
    }
    c->attributes = attrs;
    if (base.type == OT_CLASS && !base.cl->meta[MM_INHERITED].isNull())
        callFunction(v, base.cl->meta[MM_INHERITED], cv, &attrs, 1, false);
    return cv;
}

// Adds or replaces a member. Once a class has instances only functions and statics may be added
// or replaced (a field's default may still be replaced, by anything); false when refused.
// Functions named like metamethods become metamethods and not members.
static bool classSetMember(SQVM *v, Class *c, const Value &key, const Value &val,
                           const Value &attrs, bool isStatic) {
    SharedState *ss = v->ss;
    bool isFunction = val.type == OT_CLOSURE || val.type == OT_NATIVECLOSURE;
    bool isMethod = isStatic || isFunction;
    if (c->locked && !isMethod)
        return false;
    Value *p = c->members.t->find(key);
    if (p && !(p->i & 1)) {
        ClassMember &m = c->fields[static_cast<size_t>(p->i >> 1)];
        m.val = val;
        if (!attrs.isNull())
            m.attrs = attrs;
        return true;
    }
    if (val.type == OT_CLOSURE && val.c->owner.isNull())
        val.c->owner = makeWeakRef(ss, ref(c));
    if (isMethod) {
        int mm = isFunction ? metaIndex(ss, key) : -1;
        if (mm >= 0) {
            c->meta[mm] = val;
            return true;
        }
        if (p) {
            ClassMember &m = c->methods[static_cast<size_t>(p->i >> 1)];
            m.val = val;
            if (!attrs.isNull())
                m.attrs = attrs;
        } else {
            c->methods.push_back(ClassMember{val, attrs});
            c->members.t->set(key,
                              Value(static_cast<SQInteger>(((c->methods.size() - 1) << 1) | 1)));
        }
        if (key.raw == ss->ctorName.raw)
            c->constructor = val;
        return true;
    }
    c->fields.push_back(ClassMember{val, attrs});
    c->members.t->set(key, Value(static_cast<SQInteger>((c->fields.size() - 1) << 1)));
    return true;
}

void classNewMember(SQVM *v, Class *c, const Value &key, const Value &val, const Value &attrs,
                    bool isStatic, bool raw) {
    if (!raw && !c->meta[MM_NEWMEMBER].isNull()) {
        Value args[4] = {key, val, attrs, Value::boolean(isStatic)};
        callFunction(v, c->meta[MM_NEWMEMBER], ref(c), args, 4, false);
        return;
    }
    if (key.isNull())
        raiseMsg(v, "null cannot be used as index");
    if (!classSetMember(v, c, key, val, attrs, isStatic))
        raiseMsg(v, "trying to modify a class that has already been instantiated");
}

void classRawSet(SQVM *v, Class *c, const Value &key, const Value &val) {
    if (key.isNull())
        raiseMsg(v, "null key");
    // like the reference, a refused change is silently dropped
    classSetMember(v, c, key, val, Value(), false);
}

Value createInstance(SQVM *v, Class *c) {
    auto *in = v->ss->make<Instance>();
    Value r = ref(in);
    in->cls = ref(c);
    in->fields.reserve(c->fields.size());
    for (auto &f : c->fields)
        in->fields.push_back(f.val);
    if (c->udsize > 0) {
        in->udata.reset(
            new std::max_align_t[static_cast<size_t>(c->udsize) / sizeof(std::max_align_t) + 1]());
        in->up = in->udata.get();
    }
    c->locked = true;
    return r;
}

} // namespace acorn
