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

Value getMetaMethod(SQVM *v, const Value &obj, MetaMethod mm) {
    switch (obj.type) {
    case OT_INSTANCE:
        return obj.in->klass()->meta[mm];
    case OT_TABLE:
        if (obj.t->delegate.type == OT_TABLE) {
            Value out;
            if (chainGet(obj.t->delegate.t, v->ss->metaNames[mm], out))
                return out;
        }
        return Value();
    case OT_USERDATA:
        if (obj.ud->delegate.type == OT_TABLE) {
            Value out;
            if (chainGet(obj.ud->delegate.t, v->ss->metaNames[mm], out))
                return out;
        }
        return Value();
    default:
        return Value();
    }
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

// calls _get; false when it signals "not found" with 'throw null'
static bool metaGet(SQVM *v, const Value &obj, const Value &mm, const Value &key, Value &out) {
    try {
        out = callFunction(v, mm, obj, &key, 1, false);
        return true;
    } catch (ScriptError &) {
        if (v->lasterror.isNull())
            return false;
        throw;
    }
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
        if (!raw && t->delegate.type == OT_TABLE) {
            // a loop, not recursion: delegate chains can be long
            if (chainGet(t->delegate.t, key, out))
                return true;
            Value mm = getMetaMethod(v, obj, MM_GET);
            if (!mm.isNull() && metaGet(v, obj, mm, key, out))
                return true;
        }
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
            if (!mm.isNull() && metaGet(v, obj, mm, key, out))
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
        if (obj.ud->delegate.type == OT_TABLE && !raw) {
            if (getSlot(v, obj.ud->delegate, key, out, flags | GET_NO_DEFAULT))
                return true;
            Value mm = getMetaMethod(v, obj, MM_GET);
            if (!mm.isNull() && metaGet(v, obj, mm, key, out))
                return true;
        }
        break;
    default:
        break;
    }
    if (!found && !(flags & GET_NO_DEFAULT) && !raw)
        found = defaultGet(v, obj, key, out);
    if (!found && (flags & GET_ROOT_FALLBACK) && v->roottable.type == OT_TABLE)
        found = getSlot(v, v->roottable, key, out, GET_NO_DEFAULT);
    return found;
}

Value getOrRaise(SQVM *v, const Value &obj, const Value &key, int flags) {
    Value out;
    if (!getSlot(v, obj, key, out, flags))
        raiseMissing(v, key);
    return out;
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
        while (t->delegate.type == OT_TABLE) {
            t = t->delegate.t;
            if (Value *p = t->find(key)) {
                *p = val;
                return true;
            }
        }
        Value mm = getMetaMethod(v, obj, MM_SET);
        if (mm.isNull())
            return false;
        Value args[2] = {key, val};
        try {
            callFunction(v, mm, obj, args, 2, false);
        } catch (ScriptError &) {
            if (v->lasterror.isNull())
                return false;
            throw;
        }
        return true;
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
        Instance *in = obj.in;
        if (Value *p = in->klass()->members.t->find(key)) {
            if (!(p->i & 1)) {
                in->fields[static_cast<size_t>(p->i >> 1)] = val;
                return true;
            }
            return false;
        }
        if (raw)
            return false;
        Value mm = in->klass()->meta[MM_SET];
        if (mm.isNull())
            return false;
        Value args[2] = {key, val};
        try {
            callFunction(v, mm, obj, args, 2, false);
        } catch (ScriptError &) {
            if (v->lasterror.isNull())
                return false;
            throw;
        }
        return true;
    }
    case OT_CLASS:
        raiseMsg(v, "trying to set 'class'");
    case OT_USERDATA:
        if (obj.ud->delegate.type == OT_TABLE && !raw) {
            Value mm = getMetaMethod(v, obj, MM_SET);
            if (mm.isNull())
                return false;
            Value args[2] = {key, val};
            callFunction(v, mm, obj, args, 2, false);
            return true;
        }
        return false;
    default:
        raiseMsg(v, std::string("trying to set '") + typeName(obj) + "'");
    }
}

void setSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool raw) {
    if (!trySet(v, obj, key, val, raw))
        raiseMissing(v, key);
}

void newSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool isStatic,
             bool raw) {
    switch (obj.type) {
    case OT_TABLE: {
        if (key.isNull())
            raiseMsg(v, "null cannot be used as index");
        Table *t = obj.t;
        if (!raw && !t->find(key)) {
            Value mm = getMetaMethod(v, obj, MM_NEWSLOT);
            if (!mm.isNull()) {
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
    case OT_INSTANCE:
        raiseMsg(v, "class instances do not support the new slot operator");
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
    case OT_INSTANCE:
        raiseMsg(v, "cannot delete a slot from instance");
    case OT_CLASS:
        raiseMsg(v, "cannot delete a slot from class");
    default:
        raiseMsg(v, std::string("attempt to delete a slot from a ") + typeName(obj));
    }
}

bool hasKey(SQVM *v, const Value &obj, const Value &key) {
    Value out;
    switch (obj.type) {
    case OT_TABLE:
        return obj.t->find(key) != nullptr;
    case OT_CLASS:
        return obj.cl->members.t->find(key) != nullptr;
    case OT_INSTANCE:
        if (obj.in->klass()->members.t->find(key))
            return true;
        return getSlot(v, obj, key, out, GET_NO_DEFAULT);
    case OT_ARRAY:
    case OT_STRING:
        return getSlot(v, obj, key, out, GET_NO_DEFAULT);
    case OT_USERDATA:
        return getSlot(v, obj, key, out, GET_NO_DEFAULT);
    default:
        return false;
    }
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
        members->nodes = b->members.t->nodes;
        members->count = b->members.t->count;
        members->used = b->members.t->used;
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

void classNewMember(SQVM *v, Class *c, const Value &key, const Value &val, const Value &attrs,
                    bool isStatic, bool raw) {
    SharedState *ss = v->ss;
    if (!raw && !c->meta[MM_NEWMEMBER].isNull()) {
        Value args[4] = {key, val, attrs, Value::boolean(isStatic)};
        callFunction(v, c->meta[MM_NEWMEMBER], ref(c), args, 4, false);
        return;
    }
    if (key.isNull())
        raiseMsg(v, "null cannot be used as index");
    bool isMethod = isStatic || val.type == OT_CLOSURE || val.type == OT_NATIVECLOSURE;
    Value *p = c->members.t->find(key);
    if (c->locked && !(isMethod && !isStatic))
        raiseMsg(v, "trying to modify a class that has already been instantiated");
    if (val.type == OT_CLOSURE && val.c->owner.isNull())
        val.c->owner = makeWeakRef(ss, ref(c));
    if (p && ((p->i & 1) != 0) == isMethod) {
        auto idx = static_cast<size_t>(p->i >> 1);
        ClassMember &m = isMethod ? c->methods[idx] : c->fields[idx];
        m.val = val;
        if (!attrs.isNull())
            m.attrs = attrs;
    } else {
        std::vector<ClassMember> &list = isMethod ? c->methods : c->fields;
        list.push_back(ClassMember{val, attrs});
        auto code = static_cast<SQInteger>(((list.size() - 1) << 1) | (isMethod ? 1 : 0));
        c->members.t->set(key, Value(code));
    }
    if (isMethod) {
        int mm = metaIndex(ss, key);
        if (mm >= 0)
            c->meta[mm] = val;
        if (key.raw == ss->ctorName.raw)
            c->constructor = val;
    }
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
