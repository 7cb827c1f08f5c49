// The default delegates: one registration function per family of types, and the natives that
// several families share (rawget, weakref, tostring, ...). Each native takes `this` at index 1.
#ifndef ACORN_LIB_DELEGATES_H
#define ACORN_LIB_DELEGATES_H

#include "acorn.h"

#include <cstddef>

namespace acornlib {

void register_scalar_delegates(HSQUIRRELVM v); // integer, float, bool, string
void register_table_delegate(HSQUIRRELVM v);
void register_array_delegate(HSQUIRRELVM v);
void register_callable_delegates(HSQUIRRELVM v); // closure, generator, thread
void register_object_delegates(HSQUIRRELVM v);   // class, instance, weakref

// Pushes the default delegate of `type`, fills it and pops it again.
void fill_delegate(HSQUIRRELVM v, SQObjectType type, const SQRegFunction *functions, size_t count);

template <size_t N>
void fill_delegate(HSQUIRRELVM v, SQObjectType type, const SQRegFunction (&functions)[N]) {
    fill_delegate(v, type, functions, N);
}

SQInteger obj_weakref(HSQUIRRELVM v);
SQInteger obj_tostring(HSQUIRRELVM v);
SQInteger obj_rawget(HSQUIRRELVM v);
SQInteger obj_rawset(HSQUIRRELVM v);
SQInteger obj_rawin(HSQUIRRELVM v);
SQInteger obj_len(HSQUIRRELVM v);
SQInteger obj_clear(HSQUIRRELVM v);

// array.sort([compare]), in array_sort.cpp.
SQInteger array_sort(HSQUIRRELVM v);

// Shared index arithmetic of string.slice and array.slice: negative indices count from the
// end. Throws "wrong indexes" or "slice out of range" and returns false when they do not fit.
bool slice_bounds(HSQUIRRELVM v, SQInteger length, SQInteger *start, SQInteger *end);

} // namespace acornlib

#endif
