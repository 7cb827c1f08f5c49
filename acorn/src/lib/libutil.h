// Helpers shared by the library files: registration of native functions and small value tests.
#ifndef ACORN_LIB_LIBUTIL_H
#define ACORN_LIB_LIBUTIL_H

#include "acorn.h"

#include <cstddef>

namespace acornlib {

// Whether registered natives carry their names (getinfos() and reports show them).
enum class Naming { named, unnamed };

// Adds each function as a native closure to the table or class on top of the stack.
void register_functions(HSQUIRRELVM v, const SQRegFunction *functions, size_t count,
                        Naming naming = Naming::named);

template <size_t N>
void register_functions(HSQUIRRELVM v, const SQRegFunction (&functions)[N],
                        Naming naming = Naming::named) {
    register_functions(v, functions, N, naming);
}

// Fills the default delegate of every type (integer ... weakref).
void register_default_delegates(HSQUIRRELVM v);

// Integer value of an integer, float or bool on the stack (floats truncate toward zero).
SQInteger get_int(HSQUIRRELVM v, SQInteger idx);

// The `==` operator: numbers by value across integer and float (two floats by their bits, so
// 0.0 and -0.0 differ), strings by content, everything else by identity.
bool values_equal(HSQUIRRELVM v, SQInteger a, SQInteger b);

// Pushes on `v` the table getstackinfos() returns for call-stack `level` of `of` (func, src,
// line, locals), or null when the level does not exist. Returns 1 (one value pushed).
SQInteger push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM of, SQInteger level);

} // namespace acornlib

#endif
