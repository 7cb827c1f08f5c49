// The base library: the global functions and values every script sees.
#include "acorn.h"
#include "acorn_std.h"
#include "libutil.h"

using acornlib::get_int;

namespace {

// Writes the text form of argument 2 through the VM's print or error function, without a newline.
SQInteger write_text(HSQUIRRELVM v, SQPRINTFUNCTION out) {
    // sq_tostring pushes the text form of the argument, and sq_getstring reads it from the top.
    const SQChar *text = nullptr;
    if (SQ_FAILED(sq_tostring(v, 2)) || SQ_FAILED(sq_getstring(v, -1, &text)))
        return SQ_ERROR;
    // With no function set, the text is still converted but dropped, and the call still succeeds.
    if (out)
        out(v, "%s", text);
    return 0;
}

SQInteger base_print(HSQUIRRELVM v) {
    return write_text(v, sq_getprintfunc(v));
}

SQInteger base_error(HSQUIRRELVM v) {
    return write_text(v, sq_geterrorfunc(v));
}

// Stack on entry: environment, size, and an optional fill value.
SQInteger base_array(HSQUIRRELVM v) {
    SQInteger size = get_int(v, 2);
    if (size < 0)
        return sq_throwerror(v, "negative size");
    sq_newarray(v, 0);
    if (SQ_FAILED(sq_arrayresize(v, -1, size)))
        return SQ_ERROR;
    // The new array sits above the arguments. With a fill, array(3, 0) gives a top of 4, while
    // array(3) gives 3. A fill of null leaves the resized slots as they are.
    if (sq_gettop(v) >= 4 && sq_gettype(v, 3) != OT_NULL) {
        for (SQInteger i = 0; i < size; ++i) {
            sq_pushinteger(v, i);
            sq_push(v, 3);
            // After the key and value are pushed, -3 is the new array.
            sq_rawset(v, -3);
        }
    }
    return 1;
}

SQInteger base_type(HSQUIRRELVM v) {
    sq_pushstring(v, acorn_typename(sq_gettype(v, 2)), -1);
    return 1;
}

SQInteger base_assert(HSQUIRRELVM v) {
    SQBool ok = SQFalse;
    // Goes by truthiness, so 0, null and false all fail the assertion.
    sq_tobool(v, 2, &ok);
    if (!ok)
        return sq_throwerror(v, "assertion failed");
    return 0;
}

SQInteger base_compilestring(HSQUIRRELVM v) {
    const SQChar *source = nullptr;
    const SQChar *name = "unnamedbuffer";
    sq_getstring(v, 2, &source);
    if (sq_gettop(v) >= 3)
        sq_getstring(v, 3, &name);
    // The source length comes from sq_getsize on the string argument. On success the compiled
    // closure is on top and is returned.
    if (SQ_FAILED(sq_compilebuffer(v, source, sq_getsize(v, 2), name, SQFalse)))
        return SQ_ERROR;
    return 1;
}

SQInteger base_newthread(HSQUIRRELVM v) {
    // sq_newthread pushes the thread on v, starting with a stack of 1024 slots. sq_move then
    // copies the closure argument onto the thread's stack so it starts with its function.
    HSQUIRRELVM thread = sq_newthread(v, 1024);
    if (!thread)
        return sq_throwerror(v, "cannot create the thread");
    sq_move(thread, v, 2);
    return 1;
}

SQInteger base_suspend(HSQUIRRELVM v) {
    return sq_suspendvm(v);
}

SQInteger base_getroottable(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_pushroottable(v)))
        return SQ_ERROR;
    return 1;
}

// The current root is pushed before the new one. sq_setroottable takes the new table from the top,
// which leaves the old root on top as the result.
SQInteger base_setroottable(HSQUIRRELVM v) {
    SQObjectType t = sq_gettype(v, 2);
    if (t != OT_TABLE && t != OT_NULL)
        return sq_throwerror(v, "ivalid type");
    if (SQ_FAILED(sq_pushroottable(v)))
        return SQ_ERROR;
    sq_push(v, 2);
    if (SQ_FAILED(sq_setroottable(v)))
        return SQ_ERROR;
    return 1;
}

SQInteger base_getconsttable(HSQUIRRELVM v) {
    sq_pushconsttable(v);
    return 1;
}

// As with setroottable, the previous const table is what is returned.
SQInteger base_setconsttable(HSQUIRRELVM v) {
    SQObjectType t = sq_gettype(v, 2);
    if (t != OT_TABLE && t != OT_NULL)
        return sq_throwerror(v, "ivalid type");
    sq_pushconsttable(v);
    sq_push(v, 2);
    if (SQ_FAILED(sq_setconsttable(v)))
        return SQ_ERROR;
    return 1;
}

SQInteger base_seterrorhandler(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_seterrorhandler(v);
    return 0;
}

SQInteger base_setdebughook(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_setdebughook(v);
    return 0;
}

SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
    // Any non-null argument enables debug info, so enabledebuginfo(false) turns it on.
    sq_enabledebuginfo(v, sq_gettype(v, 2) != OT_NULL ? SQTrue : SQFalse);
    return 0;
}

SQInteger base_collectgarbage(HSQUIRRELVM v) {
    sq_pushinteger(v, sq_collectgarbage(v));
    return 1;
}

SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_resurrectunreachable(v)))
        return SQ_ERROR;
    return 1;
}

SQInteger base_callee(HSQUIRRELVM v) {
    if (SQ_FAILED(acorn_getclosure(v, 1)))
        return sq_throwerror(v, "no closure in the calls stack");
    return 1;
}

// The reference's base library has this no-op too; scripts may test for it or call it.
SQInteger base_dummy(HSQUIRRELVM) {
    return 0;
}

SQInteger base_getstackinfos(HSQUIRRELVM v) {
    return acornlib::push_stackinfos(v, v, get_int(v, 2));
}

// The parameter count includes the environment, and a negative count means at least that many. In
// the type masks, "." is any type, "n" a number, "s" a string and "c" a closure. So compilestring
// takes a source and an optional name, both strings.
const SQRegFunction base_functions[] = {
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
    {"setdebughook", base_setdebughook, 2, nullptr},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"collectgarbage", base_collectgarbage, 0, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
    {"callee", base_callee, 0, nullptr},
    {"dummy", base_dummy, 0, nullptr},
};

// Expects the value on top and the root table below it. The value is copied above the name so that
// sq_newslot at -4 reaches the root table. The final pop removes the original value.
void set_value(HSQUIRRELVM v, const SQChar *name) {
    sq_pushstring(v, name, -1);
    sq_push(v, -2);
    sq_newslot(v, -4, SQFalse);
    sq_pop(v, 1);
}

} // namespace

extern "C" SQRESULT sq_base_register(HSQUIRRELVM v) {
    // The saved top is restored after the values are set, which drops the pushed root table before
    // the delegates are registered.
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_pushroottable(v)))
        return SQ_ERROR;
    acornlib::register_functions(v, base_functions);
    sq_pushstring(v, SQUIRREL_VERSION, -1);
    set_value(v, "_version_");
    sq_pushinteger(v, SQUIRREL_VERSION_NUMBER);
    set_value(v, "_versionnumber_");
    // The sizes are in bytes, as sizeof gives them.
    sq_pushinteger(v, static_cast<SQInteger>(sizeof(SQChar)));
    set_value(v, "_charsize_");
    sq_pushinteger(v, static_cast<SQInteger>(sizeof(SQInteger)));
    set_value(v, "_intsize_");
    sq_pushinteger(v, static_cast<SQInteger>(sizeof(SQFloat)));
    set_value(v, "_floatsize_");
    sq_settop(v, top);
    acornlib::register_default_delegates(v);
    return SQ_OK;
}
