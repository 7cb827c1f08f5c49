// Default delegate of tables.
#include "delegates.h"

namespace acornlib {

namespace {

// A missing key is not an error: the probe's error is reset and null returned; otherwise the
// probed value is popped, the key pushed again, and the deletion's pushed old value is returned.
SQInteger table_rawdelete(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_rawget(v, 1))) {
        sq_reseterror(v);
        return 0;
    }
    sq_pop(v, 1);
    sq_push(v, 2);
    if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue)))
        return SQ_ERROR;
    return 1;
}

// Returning the table itself lets calls chain; the typemask also admits null.
SQInteger table_setdelegate(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_setdelegate(v, 1)))
        return SQ_ERROR;
    sq_push(v, 1);
    return 1;
}

SQInteger table_getdelegate(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getdelegate(v, 1)))
        return SQ_ERROR;
    return 1;
}

const SQRegFunction table_functions[] = {
    {"len", obj_len, 1, "t"},
    {"rawget", obj_rawget, 2, "t"},
    {"rawset", obj_rawset, 3, "t"},
    {"rawdelete", table_rawdelete, 2, "t"},
    {"rawin", obj_rawin, 2, "t"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
    {"clear", obj_clear, 1, "."},
    {"setdelegate", table_setdelegate, 2, ".t|o"},
    {"getdelegate", table_getdelegate, 1, "."},
};

} // namespace

void register_table_delegate(HSQUIRRELVM v) {
    fill_delegate(v, OT_TABLE, table_functions);
}

} // namespace acornlib
