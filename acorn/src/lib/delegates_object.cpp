// Default delegates of classes, instances and weak references.
#include "delegates.h"

namespace acornlib {

namespace {

SQInteger class_instance(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_createinstance(v, 1)))
        return SQ_ERROR;
    return 1;
}

// The key argument is pushed for sq_getattributes; any failure is reported as "wrong index"
// instead of the API's message.
SQInteger class_getattributes(HSQUIRRELVM v) {
    sq_push(v, 2);
    if (SQ_FAILED(sq_getattributes(v, 1)))
        return sq_throwerror(v, "wrong index");
    return 1;
}

// Key and value are pushed in that order; failure again becomes "wrong index", and success returns
// what the call leaves on top.
SQInteger class_setattributes(HSQUIRRELVM v) {
    sq_push(v, 2);
    sq_push(v, 3);
    if (SQ_FAILED(sq_setattributes(v, 1)))
        return sq_throwerror(v, "wrong index");
    return 1;
}

// newmember(key, value, [attributes], [static]): pushes key, value, attributes, then adds.
SQInteger add_member(HSQUIRRELVM v, bool raw) {
    // Arguments are key, value, optional attributes (null when absent) and an optional static
    // flag; raw picks sq_rawnewmember over sq_newmember, and 0 returns null.
    const SQInteger top = sq_gettop(v);
    SQBool is_static = SQFalse;
    if (top >= 5)
        sq_tobool(v, 5, &is_static);
    sq_push(v, 2);
    sq_push(v, 3);
    if (top >= 4)
        sq_push(v, 4);
    else
        sq_pushnull(v);
    SQRESULT r = raw ? sq_rawnewmember(v, 1, is_static) : sq_newmember(v, 1, is_static);
    return SQ_FAILED(r) ? SQ_ERROR : 0;
}

SQInteger class_newmember(HSQUIRRELVM v) {
    return add_member(v, false);
}
SQInteger class_rawnewmember(HSQUIRRELVM v) {
    return add_member(v, true);
}

SQInteger class_getbase(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getbase(v, 1)))
        return SQ_ERROR;
    return 1;
}

const SQRegFunction class_functions[] = {
    {"instance", class_instance, 1, "y"},
    {"getattributes", class_getattributes, 2, "y."},
    {"setattributes", class_setattributes, 3, "y.."},
    {"rawin", obj_rawin, 2, "y"},
    {"rawget", obj_rawget, 2, "y"},
    {"rawset", obj_rawset, 3, "y"},
    {"newmember", class_newmember, -3, "y"},
    {"rawnewmember", class_rawnewmember, -3, "y"},
    {"getbase", class_getbase, 1, "y"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
};

SQInteger instance_getclass(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getclass(v, 1)))
        return SQ_ERROR;
    return 1;
}

const SQRegFunction instance_functions[] = {
    {"getclass", instance_getclass, 1, "x"}, {"rawin", obj_rawin, 2, "x"},
    {"rawget", obj_rawget, 2, "x"},          {"rawset", obj_rawset, 3, "x"},
    {"weakref", obj_weakref, 1, nullptr},    {"tostring", obj_tostring, 1, "."},
};

// A reference whose value cannot be fetched yields null instead of an error.
SQInteger weakref_ref(HSQUIRRELVM v) {
    if (SQ_FAILED(sq_getweakrefval(v, 1)))
        sq_pushnull(v);
    return 1;
}

const SQRegFunction weakref_functions[] = {
    {"ref", weakref_ref, 1, "r"},
    {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, "."},
};

} // namespace

void register_object_delegates(HSQUIRRELVM v) {
    fill_delegate(v, OT_CLASS, class_functions);
    fill_delegate(v, OT_INSTANCE, instance_functions);
    fill_delegate(v, OT_WEAKREF, weakref_functions);
}

} // namespace acornlib
