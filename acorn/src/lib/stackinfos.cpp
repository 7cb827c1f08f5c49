// getstackinfos(): one call-stack level as a table, for scripts that inspect their callers.
#include "libutil.h"

namespace acornlib {

namespace {

// Stores key = value in the table just below the two pushed strings; rawset pops both.
void set_string(HSQUIRRELVM v, const SQChar *key, const SQChar *value) {
    sq_pushstring(v, key, -1);
    sq_pushstring(v, value, -1);
    sq_rawset(v, -3);
}

} // namespace

SQInteger push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM of, SQInteger level) {
    SQStackInfos si;
    // A negative level, or one sq_stackinfos cannot supply, gives null instead of a table.
    if (level < 0 || SQ_FAILED(sq_stackinfos(of, level, &si))) {
        sq_pushnull(v);
        return 1;
    }
    sq_newtable(v);
    set_string(v, "func", si.funcname ? si.funcname : "unknown");
    set_string(v, "src", si.source ? si.source : "unknown");
    sq_pushstring(v, "line", -1);
    sq_pushinteger(v, si.line);
    sq_rawset(v, -3);
    sq_pushstring(v, "locals", -1);
    sq_newtable(v);
    // sq_getlocal pushes local number seq of that level onto of's stack and returns its name, or
    // null once past the last local.
    for (SQUnsignedInteger seq = 0;; ++seq) {
        const SQChar *name = sq_getlocal(of, static_cast<SQUnsignedInteger>(level), seq);
        if (!name)
            break;
        // From another VM the value is moved onto v and popped from of, so both stacks stay
        // balanced.
        if (of != v) {
            sq_move(v, of, -1);
            sq_pop(of, 1);
        }
        sq_pushstring(v, name, -1);
        // The stack now holds the locals table at -4, the value, the name and a copy of the value,
        // so the rawset hits the locals table and only the original value is left to pop.
        sq_push(v, -2);
        sq_rawset(v, -4);
        sq_pop(v, 1);
    }
    // Sets "locals" in the outer table, leaving only that table pushed.
    sq_rawset(v, -3);
    return 1;
}

} // namespace acornlib
