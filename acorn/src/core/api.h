// Helpers shared by the C API files.
#pragma once

#include "vm.h"
#include "vm_exec.h"

#include <new>
#include <stdexcept>

namespace acorn {

// Runs f, turning script errors and allocation failures into SQ_ERROR with the error kept
// as the VM's last error.
template <class F> SQRESULT guarded(SQVM *v, F &&f) {
    try {
        f();
        return SQ_OK;
    } catch (ScriptError &) {
        return SQ_ERROR;
    } catch (std::bad_alloc &) {
        v->lasterror = v->ss->str("not enough memory");
        v->noteError();
        return SQ_ERROR;
    } catch (std::length_error &) {
        v->lasterror = v->ss->str("not enough memory");
        v->noteError();
        return SQ_ERROR;
    }
}

// Absolute stack position of an API index (negative: from the top), or -1 when invalid.
inline SQInteger stackPos(SQVM *v, SQInteger idx) {
    SQInteger p = idx < 0 ? v->top + idx : v->base() + idx - 1;
    if (p < v->base() || p >= v->top)
        return -1;
    return p;
}

// A shared null, cleared on each use, for invalid API indices.
Value &invalidStackValue();

// The value at an API index; a shared null for invalid indices. Inline: every API call that
// reads an argument goes through it.
inline Value &stackValue(SQVM *v, SQInteger idx) {
    SQInteger p = stackPos(v, idx);
    return p < 0 ? invalidStackValue() : v->at(p);
}

} // namespace acorn
