// Default delegates of integers, floats, bools and strings.
#include "delegates.h"
#include "libutil.h"

#include <cstdint>
#include <cstdlib>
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
    {"tofloat", number_tofloat, 1, "n|b"}, {"tointeger", number_tointeger, 1, "n|b"},
    {"tostring", obj_tostring, 1, "."},    {"tochar", number_tochar, 1, "n|b"},
    {"weakref", obj_weakref, 1, nullptr},
};

std::string_view string_at(HSQUIRRELVM v, SQInteger idx) {
    const SQChar *s = nullptr;
    if (SQ_FAILED(sq_getstring(v, idx, &s)))
        return {};
    return std::string_view(s, static_cast<size_t>(sq_getsize(v, idx)));
}

// Strings become numbers the way the reference reads them: text with a '.', or an 'e' or 'E'
// where the base leaves them no digit (bases up to 13), is a float whatever the caller asked
// for; anything else is an integer in the base. Leading blanks and a sign are accepted,
// trailing text is ignored, and text without a single digit is refused. Integers are read
// into 64 bits (saturating there) and keep their low 32 bits, so hex masks such as "FFFFFFFF"
// come out as the same bits.
bool string_to_number(const SQChar *s, SQInteger base, SQInteger *i, SQFloat *f, bool *isFloat) {
    bool eIsDigit = base > 13;
    *isFloat = false;
    for (const SQChar *p = s; *p; ++p) {
        if (*p == '.' || (!eIsDigit && (*p == 'e' || *p == 'E'))) {
            *isFloat = true;
            break;
        }
    }
    char *end = nullptr;
    if (*isFloat) {
        double d = std::strtod(s, &end);
        if (end == s)
            return false;
        *f = static_cast<SQFloat>(d);
        return true;
    }
    long long n = std::strtoll(s, &end, static_cast<int>(base));
    if (end == s)
        return false;
    *i = static_cast<SQInteger>(static_cast<std::uint32_t>(n));
    return true;
}

SQInteger convert_string(HSQUIRRELVM v, bool wantFloat) {
    const SQChar *s = nullptr;
    sq_getstring(v, 1, &s);
    SQInteger base = !wantFloat && sq_gettop(v) >= 2 ? get_int(v, 2) : 10;
    if (base < 2 || base > 36)
        return sq_throwerror(v, "cannot convert the string");
    SQInteger i = 0;
    SQFloat f = 0;
    bool isFloat = false;
    if (!string_to_number(s, base, &i, &f, &isFloat))
        return sq_throwerror(v, "cannot convert the string");
    if (wantFloat)
        sq_pushfloat(v, isFloat ? f : static_cast<SQFloat>(i));
    else if (isFloat) {
        // the API's conversion truncates and takes out-of-range values to the minimum
        sq_pushfloat(v, f);
        sq_getinteger(v, -1, &i);
        sq_poptop(v);
        sq_pushinteger(v, i);
    } else
        sq_pushinteger(v, i);
    return 1;
}

SQInteger string_tointeger(HSQUIRRELVM v) {
    return convert_string(v, false);
}

SQInteger string_tofloat(HSQUIRRELVM v) {
    return convert_string(v, true);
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

// The search works on the text up to its first zero byte, and only from a start inside the
// string; anything else finds nothing.
SQInteger string_find(HSQUIRRELVM v) {
    std::string_view s = string_at(v, 1);
    std::string_view needle = string_at(v, 2);
    SQInteger start = sq_gettop(v) >= 3 ? get_int(v, 3) : 0;
    const auto size = static_cast<SQInteger>(s.size());
    s = s.substr(0, s.find('\0'));
    needle = needle.substr(0, needle.find('\0'));
    size_t at = std::string_view::npos;
    if (start >= 0 && start < size && static_cast<size_t>(start) <= s.size())
        at = s.find(needle, static_cast<size_t>(start));
    if (at == std::string_view::npos)
        sq_pushnull(v);
    else
        sq_pushinteger(v, static_cast<SQInteger>(at));
    return 1;
}

// ASCII case mapping only: strings are bytes, the locale must not change scripts' results.
// Only the range [start, end) changes, read like slice()'s.
SQInteger change_case(HSQUIRRELVM v, bool upper) {
    std::string_view s = string_at(v, 1);
    SQInteger start = 0, end = 0;
    if (!slice_bounds(v, static_cast<SQInteger>(s.size()), &start, &end))
        return SQ_ERROR;
    // the shared scratch pad instead of a heap copy per call
    SQChar *text = sq_getscratchpad(v, static_cast<SQInteger>(s.size()));
    s.copy(text, s.size());
    const char from = upper ? 'a' : 'A';
    const int shift = upper ? 'A' - 'a' : 'a' - 'A';
    for (SQInteger i = start; i < end; ++i) {
        char &c = text[i];
        if (c >= from && c <= from + 25)
            c = static_cast<char>(c + shift);
    }
    sq_pushstring(v, text, static_cast<SQInteger>(s.size()));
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
    {"tostring", string_tostring, 1, "."},
    {"slice", string_slice, -1, "snn"},
    {"find", string_find, -2, "ssn"},
    {"tolower", string_tolower, -1, "snn"},
    {"toupper", string_toupper, -1, "snn"},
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
