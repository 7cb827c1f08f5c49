// C API: slots of tables, arrays, classes and instances; delegates, iteration, attributes.
#include "api.h"

#include <algorithm>
#include <cmath>

using namespace acorn;

SQRESULT sq_pushroottable(HSQUIRRELVM v) {
    v->push(v->roottable);
    return SQ_OK;
}

void sq_pushregistrytable(HSQUIRRELVM v) {
    v->push(v->ss->registry);
}
void sq_pushconsttable(HSQUIRRELVM v) {
    v->push(v->ss->consttable);
}

SQRESULT sq_setroottable(HSQUIRRELVM v) {
    Value &t = stackValue(v, -1);
    // Null is accepted here, unlike sq_setconsttable, which requires a table. On a type error the
    // value stays on the stack; it is popped only on success.
    if (t.type != OT_TABLE && t.type != OT_NULL)
        return sq_throwerror(v, "invalid type");
    v->roottable = t;
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
    Value &t = stackValue(v, -1);
    if (t.type != OT_TABLE)
        return sq_throwerror(v, "invalid type, expected table");
    v->ss->consttable = t;
    v->pop(1);
    return SQ_OK;
}

// Counts only the values in the current frame, from its base up to the top, not the whole stack.
static bool enough(SQVM *v, SQInteger n) {
    return v->top - v->base() >= n;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    if (!enough(v, 3))
        return sq_throwerror(v, "not enough parameters on the stack");
    // The object is copied before the pops, and idx is resolved while key and value are still on
    // the stack. A negative idx must count them, so -3 names the slot just below the key.
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 2), val = v->at(v->top - 1);
    SQRESULT r = guarded(v, [&] {
        if (obj.type != OT_TABLE && obj.type != OT_CLASS)
            raiseMsg(v, "invalid type");
        newSlot(v, obj, key, val, bstatic != 0);
    });
    // The key and value are popped whether or not the assignment succeeded, so the object stays at
    // its index in both cases.
    v->pop(2);
    return r;
}

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!enough(v, 2))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 1);
    Value old;
    SQRESULT r = guarded(v, [&] {
        if (obj.type != OT_TABLE)
            raiseMsg(v, "delete only works on tables");
        old = deleteSlot(v, obj, key);
    });
    v->pop(1);
    if (SQ_SUCCEEDED(r) && pushval)
        v->push(std::move(old));
    return r;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
    if (!enough(v, 3))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 2), val = v->at(v->top - 1);
    SQRESULT r = guarded(v, [&] { setSlot(v, obj, key, val); });
    v->pop(2);
    return r;
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
    if (!enough(v, 2))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 1);
    Value out;
    bool found = false;
    SQRESULT r = guarded(v, [&] { found = getSlot(v, obj, key, out); });
    // The key is popped before the result is checked. On success the found value takes its place,
    // so the stack height is unchanged; on failure the stack is one value lower.
    v->pop(1);
    if (SQ_FAILED(r))
        return r;
    if (!found) {
        // A missing key is reported as an error naming the key, not as a pushed null. Nothing is
        // pushed in this case.
        v->lasterror = v->ss->str("the index '" + describe(key) + "' does not exist");
        v->noteError();
        return SQ_ERROR;
    }
    v->push(std::move(out));
    return SQ_OK;
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
    if (!enough(v, 2))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 1);
    // an array item by an index in range: what the library's loops over arrays do
    if (obj.type == OT_ARRAY && key.type == OT_INTEGER && key.i >= 0 &&
        static_cast<size_t>(key.i) < obj.a->items.size()) {
        v->at(v->top - 1) = derefWeak(obj.a->items[static_cast<size_t>(key.i)]);
        return SQ_OK;
    }
    Value out;
    bool found = false;
    SQRESULT r = guarded(v, [&] {
        switch (obj.type) {
        case OT_TABLE:
        case OT_CLASS:
        case OT_INSTANCE:
        case OT_ARRAY:
            found = getSlot(v, obj, key, out, GET_RAW);
            break;
        default:
            raiseMsg(v, "rawget works only on array/table/instance and class");
        }
    });
    v->pop(1);
    if (SQ_FAILED(r))
        return r;
    if (!found) {
        v->lasterror = v->ss->str("the index '" + describe(key) + "' does not exist");
        v->noteError();
        return SQ_ERROR;
    }
    v->push(std::move(out));
    return SQ_OK;
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
    if (!enough(v, 3))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    if (obj.type == OT_ARRAY) {
        const Value &key = v->at(v->top - 2);
        if (key.type == OT_INTEGER && key.i >= 0 &&
            static_cast<size_t>(key.i) < obj.a->items.size()) {
            // Fast path for an index in range: the value is moved out of its stack slot, which is
            // popped right after. An index out of range falls through to the raw setSlot path
            // below.
            obj.a->items[static_cast<size_t>(key.i)] = std::move(v->at(v->top - 1));
            v->pop(2);
            return SQ_OK;
        }
    }
    Value key = v->at(v->top - 2), val = v->at(v->top - 1);
    SQRESULT r = guarded(v, [&] {
        switch (obj.type) {
        case OT_TABLE:
            // Null and NaN keys are rejected before a raw table store, since neither can be looked
            // up again. An array index out of range takes the raw setSlot path, and its errors
            // come back through guarded.
            if (key.isNull())
                raiseMsg(v, "null key");
            if (key.type == OT_FLOAT && std::isnan(key.f))
                raiseMsg(v, "NaN cannot be used as index");
            obj.t->set(key, val);
            break;
        case OT_CLASS:
            classRawSet(v, obj.cl, key, val);
            break;
        case OT_INSTANCE:
        case OT_ARRAY:
            setSlot(v, obj, key, val, true);
            break;
        default:
            raiseMsg(v, "rawset works only on array/table/class and instance");
        }
    });
    v->pop(2);
    return r;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    if (!enough(v, 2))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 1);
    Value old;
    SQRESULT r = guarded(v, [&] {
        if (obj.type != OT_TABLE)
            raiseMsg(v, "delete only works on tables");
        // Like sq_deleteslot, but this passes the raw flag to deleteSlot.
        old = deleteSlot(v, obj, key, true);
    });
    v->pop(1);
    if (SQ_SUCCEEDED(r) && pushval)
        v->push(std::move(old));
    return r;
}

static SQRESULT newMember(SQVM *v, SQInteger idx, SQBool bstatic, bool raw) {
    // Needs four values: the target plus key, value and attributes on top. All three are popped
    // whether or not the member was added.
    if (!enough(v, 4))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value obj = stackValue(v, idx);
    Value key = v->at(v->top - 3), val = v->at(v->top - 2), attrs = v->at(v->top - 1);
    SQRESULT r = guarded(v, [&] {
        if (obj.type != OT_CLASS)
            raiseMsg(v, "new member only works with classes");
        classNewMember(v, obj.cl, key, val, attrs, bstatic != 0, raw);
    });
    v->pop(3);
    return r;
}

SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    return newMember(v, idx, bstatic, false);
}
SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
    return newMember(v, idx, bstatic, true);
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY || !enough(v, 1))
        return sq_throwerror(v, "the object is not an array");
    // The new size in bytes, (size + 1) times sizeof(Value), is checked against the memory limit,
    // and against a cap of kMaxContainerItems items, before push_back can throw. Both a non-array
    // and a frame with nothing to append fail with the same message.
    if (!allowAllocation(v->ss, (arr.a->items.size() + 1) * sizeof(Value),
                         kMaxContainerItems * sizeof(Value)))
        return sq_throwerror(v, "not enough memory");
    arr.a->items.push_back(v->at(v->top - 1));
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY)
        return sq_throwerror(v, "the object is not an array");
    if (arr.a->items.empty())
        return sq_throwerror(v, "empty array");
    Value last = std::move(arr.a->items.back());
    arr.a->items.pop_back();
    // the item as stored: a weak reference stays one (unlike a get)
    if (pushval)
        v->push(std::move(last));
    return SQ_OK;
}

SQRESULT acorn_arrayitem(HSQUIRRELVM v, SQInteger idx, SQInteger pos) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY)
        return sq_throwerror(v, "the object is not an array");
    if (pos < 0 || static_cast<size_t>(pos) >= arr.a->items.size())
        return sq_throwerror(v, "index out of range");
    // Pushes the stored item as is, so a weak reference is not resolved the way sq_rawget resolves
    // it. The array stays at its index.
    v->push(arr.a->items[static_cast<size_t>(pos)]);
    return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY)
        return sq_throwerror(v, "the object is not an array");
    if (newsize < 0)
        return sq_throwerror(v, "negative size");
    // The byte check runs before resize. guarded still catches any allocation failure or
    // length_error that resize throws. New slots hold default Values, and shrinking drops the
    // items at the end.
    if (!allowAllocation(v->ss, static_cast<size_t>(newsize) * sizeof(Value),
                         kMaxContainerItems * sizeof(Value)))
        return sq_throwerror(v, "not enough memory");
    return guarded(v, [&] { arr.a->items.resize(static_cast<size_t>(newsize)); });
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY)
        return sq_throwerror(v, "the object is not an array");
    std::reverse(arr.a->items.begin(), arr.a->items.end());
    return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY)
        return sq_throwerror(v, "the object is not an array");
    auto &items = arr.a->items;
    if (itemidx < 0 || static_cast<size_t>(itemidx) >= items.size())
        return sq_throwerror(v, "index out of range");
    // The items after itemidx move down by one. Nothing is pushed or popped.
    items.erase(items.begin() + itemidx);
    return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
    Value arr = stackValue(v, idx);
    if (arr.type != OT_ARRAY || !enough(v, 1))
        return sq_throwerror(v, "the object is not an array");
    auto &items = arr.a->items;
    // destpos may equal the size, which appends at the end, so for 3 items the valid positions are
    // 0 through 3. The size cap is checked before insert, and the inserted value is popped
    // afterwards.
    if (destpos < 0 || static_cast<size_t>(destpos) > items.size())
        return sq_throwerror(v, "index out of range");
    if (items.size() >= kMaxContainerItems)
        return sq_throwerror(v, "not enough memory");
    items.insert(items.begin() + destpos, v->at(v->top - 1));
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    Value d = stackValue(v, -1);
    if (d.type != OT_TABLE && d.type != OT_NULL)
        return sq_throwerror(v, "invalid type");
    if (obj.type == OT_TABLE) {
        // Follows the delegate chain that starts at d. If obj appears anywhere on it, the new link
        // would close a loop. For example, when a already delegates to b, setting b's delegate to
        // a is refused. A null d skips the walk and clears the delegate.
        for (Table *cur = d.type == OT_TABLE ? d.t : nullptr; cur;
             cur = cur->delegate.type == OT_TABLE ? cur->delegate.t : nullptr)
            if (cur == obj.t)
                return sq_throwerror(v, "delagate cycle");
        obj.t->delegate = d;
    } else if (obj.type == OT_USERDATA) {
        // Userdata delegates are stored without the cycle walk.
        obj.ud->delegate = d;
    } else {
        return sq_throwerror(v, "wrong type");
    }
    // The delegate is popped only on success; every error path leaves it on the stack.
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
    Value &obj = stackValue(v, idx);
    if (obj.type == OT_TABLE) {
        v->push(Value(obj.t->delegate));
        return SQ_OK;
    }
    if (obj.type == OT_USERDATA) {
        v->push(Value(obj.ud->delegate));
        return SQ_OK;
    }
    return sq_throwerror(v, "wrong type");
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    Value r;
    // The clone is pushed only on success, so a failed clone leaves the stack unchanged.
    SQRESULT res = guarded(v, [&] { r = cloneValue(v, obj); });
    if (SQ_SUCCEEDED(res))
        v->push(std::move(r));
    return res;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
    Value fn = stackValue(v, idx);
    // With no value on the frame, this returns SQ_ERROR without setting an error message.
    if (!enough(v, 1))
        return SQ_ERROR;
    Value val = v->at(v->top - 1);
    if (fn.type == OT_CLOSURE && nval < fn.c->outers.size()) {
        fn.c->outers[nval].ou->get() = val;
    } else if (fn.type == OT_NATIVECLOSURE && nval < fn.nc->outers.size()) {
        fn.nc->outers[nval] = val;
    } else {
        return sq_throwerror(v, "invalid free var index");
    }
    v->pop(1);
    return SQ_OK;
}

SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    Value iter = stackValue(v, -1);
    // A null iterator starts the walk at 0, an integer resumes at that position, and any other
    // type or a negative number is an error. The iterator slot at -1 is overwritten with the next
    // position, and key and value are pushed above it.
    SQInteger pos = iter.isNull() ? 0 : iter.type == OT_INTEGER ? iter.i : -1;
    if (pos < 0)
        return sq_throwerror(v, "invalid iterator");
    switch (obj.type) {
    case OT_ARRAY:
        if (static_cast<size_t>(pos) >= obj.a->items.size())
            return SQ_ERROR;
        v->at(v->top - 1) = Value(pos + 1);
        v->push(Value(pos));
        v->push(derefWeak(obj.a->items[static_cast<size_t>(pos)]));
        return SQ_OK;
    case OT_TABLE:
    case OT_CLASS: {
        Table *t = obj.type == OT_TABLE ? obj.t : obj.cl->members.t;
        // next() returns the node index of the next live entry at or after pos, or a negative
        // number when none is left. The iterator becomes that index plus 1, so the following call
        // resumes past it.
        int64_t i = t->next(pos);
        if (i < 0)
            return SQ_ERROR;
        Value key = t->nodes[static_cast<size_t>(i)].key, val;
        if (obj.type == OT_TABLE)
            val = derefWeak(t->nodes[static_cast<size_t>(i)].val);
        else
            classGet(obj.cl, key, val);
        v->at(v->top - 1) = Value(static_cast<SQInteger>(i + 1));
        v->push(key);
        v->push(val);
        return SQ_OK;
    }
    case OT_STRING:
        if (pos >= obj.s->len)
            return SQ_ERROR;
        v->at(v->top - 1) = Value(pos + 1);
        v->push(Value(pos));
        // Each byte is read as a signed char, so a byte of 0xE9 is pushed as -23, not as 233.
        v->push(Value(static_cast<SQInteger>(static_cast<signed char>(obj.s->data()[pos]))));
        return SQ_OK;
    case OT_INSTANCE: {
        // An instance is walked over its class's member names, and each value is read raw from the
        // instance.
        Table *t = obj.in->klass()->members.t;
        int64_t i = t->next(pos);
        if (i < 0)
            return SQ_ERROR;
        Value key = t->nodes[static_cast<size_t>(i)].key, val;
        getSlot(v, obj, key, val, GET_RAW);
        v->at(v->top - 1) = Value(static_cast<SQInteger>(i + 1));
        v->push(key);
        v->push(val);
        return SQ_OK;
    }
    default:
        return sq_throwerror(v, "cannot iterate");
    }
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
    Value &w = stackValue(v, idx);
    if (w.type != OT_WEAKREF)
        return sq_throwerror(v, "the object must be a weakref");
    v->push(w.w->get());
    return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    if (obj.type == OT_TABLE)
        obj.t->clearAll();
    else if (obj.type == OT_ARRAY)
        obj.a->items.clear();
    else
        return sq_throwerror(v, "clear only works on table and array");
    return SQ_OK;
}

// ---- attributes and member handles

static ClassMember *findMember(Class *c, const Value &key) {
    Value *p = c->members.t->find(key);
    if (!p)
        return nullptr;
    // Member table entries are integers packing a slot number with a flag in the low bit: 1
    // selects methods and 0 selects fields. So 5 maps to methods[2], and 4 maps to fields[2].
    auto i = static_cast<size_t>(p->i >> 1);
    return (p->i & 1) ? &c->methods[i] : &c->fields[i];
}

SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    if (obj.type != OT_CLASS)
        return sq_throwerror(v, "setattributes only works on classes");
    if (!enough(v, 2))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value key = v->at(v->top - 2), val = v->at(v->top - 1);
    Value old;
    // A null key addresses the attributes of the class itself rather than those of one member.
    if (key.isNull()) {
        old = obj.cl->attributes;
        obj.cl->attributes = val;
    } else {
        ClassMember *m = findMember(obj.cl, key);
        if (!m)
            return sq_throwerror(v, "wrong index");
        old = m->attrs;
        m->attrs = val;
    }
    v->pop(2);
    // The previous attributes replace the key and value that were popped, so the net stack change
    // is minus one.
    v->push(std::move(old));
    return SQ_OK;
}

SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
    Value obj = stackValue(v, idx);
    if (obj.type != OT_CLASS)
        return sq_throwerror(v, "getattributes only works on classes");
    if (!enough(v, 1))
        return sq_throwerror(v, "not enough parameters on the stack");
    Value key = v->at(v->top - 1);
    Value r;
    if (key.isNull()) {
        r = obj.cl->attributes;
    } else {
        // An unknown member is an error, and the key stays on the stack in that case.
        ClassMember *m = findMember(obj.cl, key);
        if (!m)
            return sq_throwerror(v, "wrong index");
        r = m->attrs;
    }
    v->pop(1);
    v->push(std::move(r));
    return SQ_OK;
}

SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE *handle) {
    Value obj = stackValue(v, idx);
    if (obj.type != OT_CLASS)
        return sq_throwerror(v, "wrong type");
    Value key = stackValue(v, -1);
    Value *p = obj.cl->members.t->find(key);
    if (!p)
        return sq_throwerror(v, "wrong index");
    // The handle keeps the members table entry unpacked, the low-bit flag and the slot number, so
    // later accesses skip the key lookup.
    handle->_static = (p->i & 1) ? SQTrue : SQFalse;
    handle->_index = p->i >> 1;
    v->pop(1);
    return SQ_OK;
}

static Value *memberByHandle(SQVM *v, const Value &obj, const HSQMEMBERHANDLE *h) {
    auto i = static_cast<size_t>(h->_index);
    // For an instance, a field handle reads that instance's own field slot, while a method-flagged
    // handle reads the class's method slot. For a class, both read the class's own members. An
    // index out of range or any other object type gives null.
    if (obj.type == OT_INSTANCE) {
        Class *c = obj.in->klass();
        if (h->_static)
            return i < c->methods.size() ? &c->methods[i].val : nullptr;
        return i < obj.in->fields.size() ? &obj.in->fields[i] : nullptr;
    }
    if (obj.type == OT_CLASS) {
        Class *c = obj.cl;
        if (h->_static)
            return i < c->methods.size() ? &c->methods[i].val : nullptr;
        return i < c->fields.size() ? &c->fields[i].val : nullptr;
    }
    (void)v;
    return nullptr;
}

SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
    Value obj = stackValue(v, idx);
    Value *p = memberByHandle(v, obj, handle);
    // A stale handle or an object of the wrong type gives the same "wrong type" error, and nothing
    // is pushed.
    if (!p)
        return sq_throwerror(v, "wrong type");
    v->push(Value(*p));
    return SQ_OK;
}

SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
    Value obj = stackValue(v, idx);
    Value *p = memberByHandle(v, obj, handle);
    // The value written is the one on top of the stack. It is popped only on success.
    if (!p || !enough(v, 1))
        return sq_throwerror(v, "wrong type");
    *p = v->at(v->top - 1);
    v->pop(1);
    return SQ_OK;
}
