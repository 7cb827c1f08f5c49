/*
 * Fills the VM's per-type default delegates with native methods and holds the generic methods
 * several delegates share (weak reference, text form, raw get, set and membership, length, clear)
 * plus the slice bounds helper. register_default_delegates hands each group of types to its own
 * registrar, and those use fill_delegate to push a delegate, register into it and pop it again.
 * Every method takes its receiver at stack index 1 and its arguments from index 2.
 */
#include "delegates.h"
#include "libutil.h"

namespace acornlib {

void fill_delegate(HSQUIRRELVM v, SQObjectType type, const SQRegFunction *functions, size_t count) {
    // When the delegate cannot be pushed, nothing is registered and the stack is left as it was.
    if (SQ_FAILED(sq_getdefaultdelegate(v, type)))
        return;
    register_functions(v, functions, count);
    sq_pop(v, 1);
}

void register_default_delegates(HSQUIRRELVM v) {
    register_scalar_delegates(v);
    register_table_delegate(v);
    register_array_delegate(v);
    register_callable_delegates(v);
    register_object_delegates(v);
}

SQInteger obj_weakref(HSQUIRRELVM v) {
    // Values that are not reference counted are their own weak reference.
    if (ISREFCOUNTED(sq_gettype(v, 1)))
        sq_weakref(v, 1);
    else
        sq_push(v, 1);
    return 1;
}

SQInteger obj_tostring(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_tostring(v, 1)))
        return SQ_ERROR;
    return 1;
}

// sq_rawget replaces the pushed key with the value found, so that value is the result.
SQInteger obj_rawget(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_rawget(v, 1)))
        return sq_throwerror(v, "the index doesn't exist");
    return 1;
}

SQInteger obj_rawset(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_push(v, 3);
    if (SQ_FAILED(sq_rawset(v, 1)))
        return SQ_ERROR;
    return 0;
}

// A failed lookup leaves an error set; resetting it lets a missing key answer false instead of
// failing.
SQInteger obj_rawin(HSQUIRRELVM v) {
    sq_push(v, 2);
    bool found = SQ_SUCCEEDED(sq_rawget(v, 1));
    if (found)
        sq_pop(v, 1);
    else
        sq_reseterror(v);
    sq_pushbool(v, found ? SQTrue : SQFalse);
    return 1;
}

SQInteger obj_len(HSQUIRRELVM v) {
    sq_pushinteger(v, sq_getsize(v, 1));
    return 1;
}

SQInteger obj_clear(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_clear(v, 1)))
        return SQ_ERROR;
    return 0;
}

// Negative indexes count from the end. For length 5, slice(-2) gives 3 to 5 and slice(1, -1) gives
// 1 to 4. An equal start and end gives an empty range.
bool slice_bounds(HSQUIRRELVM v, SQInteger length, SQInteger *start, SQInteger *end) {
    SQInteger s = sq_gettop(v) >= 2 ? get_int(v, 2) : 0;
    SQInteger e = sq_gettop(v) >= 3 ? get_int(v, 3) : length;
    if (s < 0)
        s += length;
    if (e < 0)
        e += length;
    if (s > e) {
        sq_throwerror(v, "wrong indexes");
        return false;
    }
    if (s < 0 || e > length) {
        sq_throwerror(v, "slice out of range");
        return false;
    }
    *start = s;
    *end = e;
    return true;
}

} // namespace acornlib
