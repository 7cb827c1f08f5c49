/*
 * Registers arrays of native functions into the table or class on top of the Squirrel stack, and
 * reads stack values for the language's equality. get_int and number_of convert values to one
 * kind. values_equal checks float pairs first, then mixed numbers, then other values of the same
 * type by kind.
 */
#include "libutil.h"

#include <cstdint>
#include <cstring>

namespace acornlib {

void register_functions(HSQUIRRELVM v, const SQRegFunction *functions, size_t count,
                        Naming naming) {
    // Each pass pushes the name and a closure with no free variables; sq_newslot at -3 pops both,
    // so the target stays on top for the next entry.
    for (size_t i = 0; i < count; ++i) {
        const SQRegFunction &f = functions[i];
        sq_pushstring(v, f.name, -1);
        sq_newclosure(v, f.f, 0);
        // An entry with count 0 and no mask gets no parameter check.
        if (f.nparamscheck != 0 || f.typemask != nullptr)
            sq_setparamscheck(v, f.nparamscheck, f.typemask);
        if (naming == Naming::named)
            sq_setnativeclosurename(v, -1, f.name);
        sq_newslot(v, -3, SQFalse);
    }
}

SQInteger get_int(HSQUIRRELVM v, SQInteger idx) {
    // The API already converts floats (truncating, out of range to the minimum) and bools.
    SQInteger i = 0;
    sq_getinteger(v, idx, &i);
    return i;
}

namespace {

// Integers go through get_int and become SQFloat; any other value is read with sq_getfloat,
// starting from 0.
SQFloat number_of(HSQUIRRELVM v, SQInteger idx) {
    if (sq_gettype(v, idx) == OT_INTEGER)
        return static_cast<SQFloat>(get_int(v, idx));
    SQFloat f = 0;
    sq_getfloat(v, idx, &f);
    return f;
}

} // namespace

bool values_equal(HSQUIRRELVM v, SQInteger a, SQInteger b) {
    SQObjectType ta = sq_gettype(v, a), tb = sq_gettype(v, b);
    if (ta == OT_FLOAT && tb == OT_FLOAT) {
        // the same value means the same bits: 0.0 and -0.0 differ
        SQFloat fa = number_of(v, a), fb = number_of(v, b);
        return std::memcmp(&fa, &fb, sizeof fa) == 0;
    }
    // Mixed numbers compare as floats, so 1 == 1.0 holds. With single-precision floats, the
    // integer 16777217 rounds to 16777216.0 and equals that float.
    if ((ta & SQOBJECT_NUMERIC) && (tb & SQOBJECT_NUMERIC)) {
        if (ta == OT_INTEGER && tb == OT_INTEGER)
            return get_int(v, a) == get_int(v, b);
        return number_of(v, a) == number_of(v, b);
    }
    if (ta != tb)
        return false;
    switch (ta) {
    case OT_NULL:
        return true;
    case OT_BOOL:
        // Bools compare through get_int as 0 or 1.
        return get_int(v, a) == get_int(v, b);
    case OT_STRING: {
        const SQChar *sa = nullptr, *sb = nullptr;
        sq_getstring(v, a, &sa);
        sq_getstring(v, b, &sb);
        // Lengths are compared first and then all la bytes, so strings with embedded zero bytes
        // compare in full.
        SQInteger la = sq_getsize(v, a), lb = sq_getsize(v, b);
        return la == lb && std::memcmp(sa, sb, static_cast<size_t>(la)) == 0;
    }
    default: {
        HSQOBJECT oa, ob;
        sq_getstackobj(v, a, &oa);
        sq_getstackobj(v, b, &ob);
        // Other types compare by the shared reference pointer, so two distinct empty tables
        // differ.
        return oa._unVal.pRef == ob._unVal.pRef;
    }
    }
}

} // namespace acornlib
