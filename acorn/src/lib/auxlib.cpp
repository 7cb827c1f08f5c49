// The standard error reports: the runtime report (error, call stack, locals) and the compiler
// report, both written through the VM's error function.
#include "acorn.h"
#include "acorn_std.h"

namespace {

// Prints the value on top of the stack as one line, "[name] value", and leaves it there for the
// caller to pop. Numbers, bools and strings show their value, strings in quotes. Every other type
// shows only its type name.
void print_local_value(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar *name) {
    switch (sq_gettype(v, -1)) {
    case OT_NULL:
        pf(v, "[%s] NULL\n", name);
        break;
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(v, -1, &i);
        pf(v, "[%s] %d\n", name, static_cast<int>(i));
        break;
    }
    case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(v, -1, &f);
        pf(v, "[%s] %.14g\n", name, static_cast<double>(f));
        break;
    }
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(v, -1, &b);
        pf(v, "[%s] %s\n", name, b ? "true" : "false");
        break;
    }
    case OT_STRING: {
        const SQChar *s = nullptr;
        sq_getstring(v, -1, &s);
        pf(v, "[%s] \"%s\"\n", name, s);
        break;
    }
    case OT_USERPOINTER:
        pf(v, "[%s] USERPOINTER\n", name);
        break;
    case OT_TABLE:
        pf(v, "[%s] TABLE\n", name);
        break;
    case OT_ARRAY:
        pf(v, "[%s] ARRAY\n", name);
        break;
    case OT_CLOSURE:
        pf(v, "[%s] CLOSURE\n", name);
        break;
    case OT_NATIVECLOSURE:
        pf(v, "[%s] NATIVECLOSURE\n", name);
        break;
    case OT_GENERATOR:
        pf(v, "[%s] GENERATOR\n", name);
        break;
    case OT_USERDATA:
        pf(v, "[%s] USERDATA\n", name);
        break;
    case OT_THREAD:
        pf(v, "[%s] THREAD\n", name);
        break;
    case OT_CLASS:
        pf(v, "[%s] CLASS\n", name);
        break;
    case OT_INSTANCE:
        pf(v, "[%s] INSTANCE\n", name);
        break;
    case OT_WEAKREF:
        pf(v, "[%s] WEAKREF\n", name);
        break;
    default:
        pf(v, "[%s] UNKNOWN\n", name);
        break;
    }
}

// The runtime error handler: gets the error value as its argument.
SQInteger print_runtime_error(HSQUIRRELVM v) {
    // Without an error function nothing is printed. The handler returns no value either way.
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return 0;
    const SQChar *message = nullptr;
    // Index 2 is the error value, after the environment at 1. sq_getstring fails on anything but a
    // string, so a thrown integer or table prints as [unknown].
    if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &message)))
        pf(v, "\nAN ERROR HAS OCCURED [%s]\n", message);
    else
        pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
    // The call stack and locals follow the message line.
    sqstd_printcallstack(v);
    return 0;
}

// Called by the compiler with the description, source name and position of a compile error.
void print_compiler_error(HSQUIRRELVM v, const SQChar *desc, const SQChar *source, SQInteger line,
                          SQInteger column) {
    if (SQPRINTFUNCTION pf = sq_geterrorfunc(v))
        pf(v, "%s line = (%d) column = (%d) : error %s\n", source, static_cast<int>(line),
           static_cast<int>(column), desc);
}

} // namespace

// Level 0 is the native that prints (the error handler), so the report starts at level 1.
extern "C" void sqstd_printcallstack(HSQUIRRELVM v) {
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return;
    SQStackInfos si;
    pf(v, "\nCALLSTACK\n");
    // Walks upward until sq_stackinfos fails, which happens past the outermost frame.
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
        pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown",
           si.source ? si.source : "unknown", static_cast<int>(si.line));
    }
    // like the reference, locals of the first ten levels only: this handler and nine frames
    pf(v, "\nLOCALS\n");
    // Only levels 1 through 9 are walked here.
    for (SQInteger level = 1; level < 10 && SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
        for (SQUnsignedInteger seq = 0;; ++seq) {
            // sq_getlocal pushes the local's value and returns its name. A null name ends this
            // frame's locals with nothing pushed.
            const SQChar *name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), seq);
            if (!name)
                break;
            print_local_value(v, pf, name);
            // Pops the value print_local_value left on the stack.
            sq_pop(v, 1);
        }
    }
}

extern "C" void sqstd_seterrorhandlers(HSQUIRRELVM v) {
    sq_setcompilererrorhandler(v, print_compiler_error);
    // The closure is pushed first because sq_seterrorhandler takes the handler from the top of the
    // stack. The name "printerror" is what call stacks show for it.
    sq_newclosure(v, print_runtime_error, 0);
    sq_setnativeclosurename(v, -1, "printerror");
    sq_seterrorhandler(v);
}
