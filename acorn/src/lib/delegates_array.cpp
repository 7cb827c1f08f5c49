// Default delegate of arrays (sort lives in array_sort.cpp).
#include "delegates.h"
#include "libutil.h"

namespace acornlib {

namespace {

// The value argument is copied to the top because sq_arrayappend takes it from there; append and
// push share this function, and returning 0 gives the script null.
SQInteger array_append(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_arrayappend(v, 1)))
        return SQ_ERROR;
    return 0;
}

// Pushes element i of the array at index 1; false (and nothing pushed) when it no longer exists,
// which can happen when a callback shrinks the array.
bool push_element(HSQUIRRELVM v, SQInteger i) {
    if (i >= sq_getsize(v, 1))
        return false;
    sq_pushinteger(v, i);
    return SQ_SUCCEEDED(sq_rawget(v, 1));
}

// Stores the value on top of the stack at element i of the array at `array_idx` and pops it.
void store_element(HSQUIRRELVM v, SQInteger array_idx, SQInteger i) {
    // When a callback has shrunk the array below i, the value is dropped instead of stored, but
    // the pop below still runs, so the stack stays balanced either way.
    if (i < sq_getsize(v, array_idx)) {
        sq_pushinteger(v, i);
        // The value sits under the key; this copy gives rawset the key/value pair it consumes, and
        // the original is popped after.
        sq_push(v, -2);
        sq_rawset(v, array_idx);
    }
    sq_pop(v, 1);
}

// The count is read once, so a.extend(a) on [1,2] reads elements 0 and 1 only and gives [1,2,1,2]
// instead of growing forever; a failed read stops the copy early.
SQInteger array_extend(HSQUIRRELVM v) {
    SQInteger count = sq_getsize(v, 2);
    for (SQInteger i = 0; i < count; ++i) {
        sq_pushinteger(v, i);
        if (SQ_FAILED(sq_rawget(v, 2)))
            break;
        sq_arrayappend(v, 1);
    }
    return 0;
}

// The empty check comes first so the script sees "empty array"; sq_arraypop with SQTrue leaves the
// removed value on top, which is returned.
SQInteger array_pop(HSQUIRRELVM v) {
    if (sq_getsize(v, 1) == 0)
        return sq_throwerror(v, "empty array");
    if (SQ_FAILED(sq_arraypop(v, 1, SQTrue)))
        return SQ_ERROR;
    return 1;
}

// pop() and top() give the item as stored (a weak reference stays one), other reads its target
SQInteger array_top(HSQUIRRELVM v) {
    const SQInteger size = sq_getsize(v, 1);
    if (size == 0)
        return sq_throwerror(v, "top() on a empty array");
    if (SQ_FAILED(acorn_arrayitem(v, 1, size - 1)))
        return SQ_ERROR;
    return 1;
}

// The end position is allowed, so on a size 3 array indices 0 to 3 are valid and 3 appends.
SQInteger array_insert(HSQUIRRELVM v) {
    SQInteger at = get_int(v, 2);
    if (at < 0 || at > sq_getsize(v, 1))
        return sq_throwerror(v, "index out of range");
    sq_push(v, 3);
    if (SQ_FAILED(sq_arrayinsert(v, 1, at)))
        return SQ_ERROR;
    return 0;
}

// The range check guarantees the element exists, so push_element always pushes it here; it stays
// on the stack under the removal and is returned.
SQInteger array_remove(HSQUIRRELVM v) {
    SQInteger at = get_int(v, 2);
    if (at < 0 || at >= sq_getsize(v, 1))
        return sq_throwerror(v, "idx out of range");
    push_element(v, at);
    if (SQ_FAILED(sq_arrayremove(v, 1, at)))
        return SQ_ERROR;
    return 1;
}

// Only slots from the old size up get the fill value: [1].resize(3, 0) fills indices 1 and 2,
// while shrinking leaves the loop empty; each pass pushes a fresh copy because store_element pops
// it.
SQInteger array_resize(HSQUIRRELVM v) {
    SQInteger size = get_int(v, 2);
    if (size < 0)
        return sq_throwerror(v, "negative size");
    SQInteger old = sq_getsize(v, 1);
    if (SQ_FAILED(sq_arrayresize(v, 1, size)))
        return SQ_ERROR;
    if (sq_gettop(v) >= 3 && sq_gettype(v, 3) != OT_NULL) {
        for (SQInteger i = old; i < size; ++i) {
            sq_push(v, 3);
            store_element(v, 1, i);
        }
    }
    return 0;
}

SQInteger array_reverse(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_arrayreverse(v, 1)))
        return SQ_ERROR;
    return 0;
}

// slice_bounds has already turned negative indices into positions, so the result is sized exactly
// end - start; [10,20,30,40].slice(1,3) gives a size 2 array holding 20 and 30.
SQInteger array_slice(HSQUIRRELVM v) {
    SQInteger start = 0, end = 0;
    if (!slice_bounds(v, sq_getsize(v, 1), &start, &end))
        return SQ_ERROR;
    sq_newarray(v, end - start);
    SQInteger result = sq_gettop(v);
    for (SQInteger i = start; i < end; ++i) {
        if (!push_element(v, i))
            break;
        store_element(v, result, i - start);
    }
    return 1;
}

// Pushes the callback (argument 1) and the array as its `this`; the arguments follow.
void push_callback(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_push(v, 1);
}

// Calls the callback pushed by push_callback with its `nargs` arguments; leaves the result on
// top and removes the callback. Errors are not reported here: they go back to the script.
bool call_callback(HSQUIRRELVM v, SQInteger nargs) {
    // The count adds one for the `this` pushed by push_callback; after the call the closure sits
    // just under the result, which is why -2 is removed.
    if (SQ_FAILED(sq_call(v, nargs + 1, SQTrue, SQFalse)))
        return false;
    sq_remove(v, -2);
    return true;
}

// The size is captured once, so elements a callback appends are not mapped, and slots past a
// shrink keep whatever the new array was created with; the two pops remove the callback and `this`
// when the element is gone.
SQInteger array_map(HSQUIRRELVM v) {
    SQInteger size = sq_getsize(v, 1);
    sq_newarray(v, size);
    SQInteger result = sq_gettop(v);
    for (SQInteger i = 0; i < size; ++i) {
        push_callback(v);
        if (!push_element(v, i)) {
            sq_pop(v, 2);
            break;
        }
        if (!call_callback(v, 1))
            return SQ_ERROR;
        store_element(v, result, i);
    }
    sq_settop(v, result);
    return 1;
}

// Unlike map, the size is reread each pass and results are written back into the array itself.
SQInteger array_apply(HSQUIRRELVM v) {
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        push_callback(v);
        if (!push_element(v, i)) {
            sq_pop(v, 2);
            break;
        }
        if (!call_callback(v, 1))
            return SQ_ERROR;
        store_element(v, 1, i);
    }
    return 0;
}

// An empty array returns null and a single element returns itself; for [1,2,3] with a sum
// callback, 1 and 2 give 3, the old accumulator is removed so 3 slides into its slot, then 3 and 3
// give 6.
SQInteger array_reduce(HSQUIRRELVM v) {
    if (!push_element(v, 0))
        return 0;
    SQInteger acc = sq_gettop(v);
    for (SQInteger i = 1; i < sq_getsize(v, 1); ++i) {
        push_callback(v);
        sq_push(v, acc);
        if (!push_element(v, i)) {
            // Pops the callback, `this` and the accumulator copy, leaving the accumulator as the
            // result.
            sq_pop(v, 3);
            break;
        }
        if (!call_callback(v, 2))
            return SQ_ERROR;
        sq_remove(v, acc);
    }
    return 1;
}

// The callback gets (index, value), not the value alone; the element stays below the callback so
// that after the truth value is popped it is on top, to be appended or dropped.
SQInteger array_filter(HSQUIRRELVM v) {
    sq_newarray(v, 0);
    SQInteger result = sq_gettop(v);
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        if (!push_element(v, i))
            break;
        SQInteger value = sq_gettop(v);
        push_callback(v);
        sq_pushinteger(v, i);
        sq_push(v, value);
        if (!call_callback(v, 2))
            return SQ_ERROR;
        SQBool keep = SQFalse;
        sq_tobool(v, -1, &keep);
        sq_pop(v, 1);
        if (keep)
            sq_arrayappend(v, result);
        else
            sq_pop(v, 1);
    }
    sq_settop(v, result);
    return 1;
}

SQInteger array_find(HSQUIRRELVM v) {
    for (SQInteger i = 0; i < sq_getsize(v, 1); ++i) {
        if (!push_element(v, i))
            break;
        bool same = values_equal(v, -1, 2);
        sq_pop(v, 1);
        if (same) {
            sq_pushinteger(v, i);
            return 1;
        }
    }
    return 0;
}

// A negative parameter count means at least that many arguments, `this` included.
const SQRegFunction array_functions[] = {
    {"len", obj_len, 1, "a"},
    {"append", array_append, 2, "a"},
    {"push", array_append, 2, "a"},
    {"extend", array_extend, 2, "aa"},
    {"pop", array_pop, 1, "a"},
    {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"},
    {"remove", array_remove, 2, "an"},
    {"resize", array_resize, -2, "an"},
    {"sort", array_sort, -1, "ac"},
    {"reverse", array_reverse, 1, "a"},
    {"slice", array_slice, -1, "ann"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
    {"clear", obj_clear, 1, "."},
    {"map", array_map, 2, "ac"},
    {"apply", array_apply, 2, "ac"},
    {"reduce", array_reduce, 2, "ac"},
    {"filter", array_filter, 2, "ac"},
    {"find", array_find, 2, "a."},
};

} // namespace

void register_array_delegate(HSQUIRRELVM v) {
    fill_delegate(v, OT_ARRAY, array_functions);
}

} // namespace acornlib
