// Default delegates of integers, floats, bools and strings.
#include "delegates.h"
#include "libutil.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace acornlib {

namespace {

SQInteger number_tofloat(HSQUIRRELVM v) {
    if (sq_gettype(v, 1) == OT_FLOAT) {
        sq_push(v, 1);
    } else {
        sq_pushfloat(v, static_cast<SQFloat>(get_int(v, 1)));
    }
    return 1;
}

SQInteger number_tointeger(HSQUIRRELVM v) {
    sq_pushinteger(v, get_int(v, 1));
    return 1;
}

SQInteger number_tochar(HSQUIRRELVM v) {
    const SQChar c = static_cast<SQChar>(get_int(v, 1));
    sq_pushstring(v, &c, 1);
    return 1;
}

const SQRegFunction number_functions[] = {
    {"tofloat", number_tofloat, 1, nullptr}, {"tointeger", number_tointeger, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr},  {"tochar", number_tochar, 1, nullptr},
    {"weakref", obj_weakref, 1, nullptr},
};

std::string_view string_at(HSQUIRRELVM v, SQInteger idx) {
    const SQChar *s = nullptr;
    if (SQ_FAILED(sq_getstring(v, idx, &s)))
        return {};
    return std::string_view(s, static_cast<size_t>(sq_getsize(v, idx)));
}

SQInteger string_tointeger(HSQUIRRELVM v) {
    const SQChar *s = nullptr;
    sq_getstring(v, 1, &s);
    SQInteger base = sq_gettop(v) >= 2 ? get_int(v, 2) : 10;
    if (base < 2 || base > 36)
        return sq_throwerror(v, "cannot convert the string");
    char *end = nullptr;
    long long value = std::strtoll(s, &end, static_cast<int>(base));
    if (end == s)
        return sq_throwerror(v, "cannot convert the string");
    // Out-of-range text wraps like the integer arithmetic does.
    sq_pushinteger(
        v, static_cast<SQInteger>(static_cast<uint32_t>(static_cast<unsigned long long>(value))));
    return 1;
}

SQInteger string_tofloat(HSQUIRRELVM v) {
    const SQChar *s = nullptr;
    sq_getstring(v, 1, &s);
    char *end = nullptr;
    double value = std::strtod(s, &end);
    if (end == s)
        return sq_throwerror(v, "cannot convert the string");
    sq_pushfloat(v, static_cast<SQFloat>(value));
    return 1;
}

SQInteger string_tostring(HSQUIRRELVM v) {
    sq_push(v, 1);
    return 1;
}

SQInteger string_slice(HSQUIRRELVM v) {
    std::string_view s = string_at(v, 1);
    SQInteger start = 0, end = 0;
    if (!slice_bounds(v, static_cast<SQInteger>(s.size()), &start, &end))
        return SQ_ERROR;
    sq_pushstring(v, s.data() + start, end - start);
    return 1;
}

SQInteger string_find(HSQUIRRELVM v) {
    std::string_view s = string_at(v, 1);
    std::string_view needle = string_at(v, 2);
    SQInteger start = sq_gettop(v) >= 3 ? get_int(v, 3) : 0;
    if (start < 0 || static_cast<size_t>(start) > s.size()) {
        sq_pushnull(v);
        return 1;
    }
    size_t at = s.find(needle, static_cast<size_t>(start));
    if (at == std::string_view::npos)
        sq_pushnull(v);
    else
        sq_pushinteger(v, static_cast<SQInteger>(at));
    return 1;
}

// ASCII case mapping only: strings are bytes, the locale must not change scripts' results.
SQInteger change_case(HSQUIRRELVM v, bool upper) {
    std::string s(string_at(v, 1));
    for (char &c : s) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    sq_pushstring(v, s.data(), static_cast<SQInteger>(s.size()));
    return 1;
}

SQInteger string_tolower(HSQUIRRELVM v) {
    return change_case(v, false);
}

SQInteger string_toupper(HSQUIRRELVM v) {
    return change_case(v, true);
}

const SQRegFunction string_functions[] = {
    {"len", obj_len, 1, "s"},
    {"tointeger", string_tointeger, -1, "sn"},
    {"tofloat", string_tofloat, 1, "s"},
    {"tostring", string_tostring, 1, "s"},
    {"slice", string_slice, -2, "snn"},
    {"find", string_find, -2, "ssn"},
    {"tolower", string_tolower, 1, "s"},
    {"toupper", string_toupper, 1, "s"},
    {"weakref", obj_weakref, 1, nullptr},
};

} // namespace

void register_scalar_delegates(HSQUIRRELVM v) {
    fill_delegate(v, OT_INTEGER, number_functions);
    fill_delegate(v, OT_FLOAT, number_functions);
    fill_delegate(v, OT_BOOL, number_functions);
    fill_delegate(v, OT_STRING, string_functions);
}

} // namespace acornlib
