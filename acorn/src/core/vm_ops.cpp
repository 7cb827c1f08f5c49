// Arithmetic, comparison, text forms and type names of values.
#include "vm.h"
#include "vm_exec.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace acorn {

// Stores the error in v->lasterror and unwinds by throwing ScriptError. Catchers read the error
// back from lasterror, so it must be set before the throw.
void raise(SQVM *v, const Value &err) {
    v->lasterror = err;
    v->noteError();
    throw ScriptError{};
}

// Interns the message as a script string and raises it; this call never returns.
void raiseMsg(SQVM *v, const std::string &msg) {
    raise(v, v->ss->str(msg));
}

// Script closures, native closures and function prototypes all report "function". A tag outside
// the listed cases falls through to "unknown".
const char *typeName(SQObjectType t) {
    switch (t) {
    case OT_NULL:
        return "null";
    case OT_INTEGER:
        return "integer";
    case OT_FLOAT:
        return "float";
    case OT_BOOL:
        return "bool";
    case OT_STRING:
        return "string";
    case OT_TABLE:
        return "table";
    case OT_ARRAY:
        return "array";
    case OT_USERDATA:
        return "userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
        return "function";
    case OT_GENERATOR:
        return "generator";
    case OT_USERPOINTER:
        return "userpointer";
    case OT_THREAD:
        return "thread";
    case OT_FUNCPROTO:
        return "function";
    case OT_CLASS:
        return "class";
    case OT_INSTANCE:
        return "instance";
    case OT_WEAKREF:
        return "weakref";
    case OT_OUTER:
        return "outer";
    }
    return "unknown";
}

const char *typeName(const Value &v) {
    return typeName(v.type);
}

std::string fmtFloat14(SQFloat f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", static_cast<double>(f));
    return buf;
}

// Short text for error messages. Numbers give their value. A string is cut at its first zero byte
// and then to at most 50 bytes, so a 60-byte string shows its first 50. Every other type gives
// only its type name.
std::string describe(const Value &v) {
    switch (v.type) {
    case OT_INTEGER:
        return std::to_string(v.i);
    case OT_FLOAT:
        return fmtFloat14(v.f);
    case OT_STRING: {
        // C text in the reference: a zero byte ends it
        std::string_view text(v.s->data(), static_cast<size_t>(v.s->len));
        text = text.substr(0, text.find('\0'));
        return std::string(text.substr(0, 50));
    }
    default:
        return typeName(v);
    }
}

// Unlike describe, a string keeps all its bytes, including zero bytes. A float uses plain "%g",
// which gives six significant digits. Types with no text form print their type name and object
// address in hex.
std::string rawToString(const Value &v) {
    char buf[80];
    switch (v.type) {
    case OT_STRING:
        return std::string(v.s->data(), static_cast<size_t>(v.s->len));
    case OT_INTEGER:
        return std::to_string(v.i);
    case OT_FLOAT:
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v.f));
        return buf;
    case OT_BOOL:
        return v.i ? "true" : "false";
    case OT_NULL:
        return "(null : 0x(nil))";
    default:
        std::snprintf(buf, sizeof buf, "(%s : 0x%llx)", typeName(v),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v.raw)));
        return buf;
    }
}

static Value callMeta(SQVM *v, const Value &mm, const Value &self, const Value *args, SQInteger n) {
    return callFunction(v, mm, self, args, n, false);
}

// Only these three types can carry metamethods: an instance through its class's meta array, a
// table or userdata through its delegate.
static bool hasMetaTarget(const Value &a) {
    return a.type == OT_INSTANCE || a.type == OT_TABLE || a.type == OT_USERDATA;
}

// Any operator other than + - * / maps to _modulo, matching the default case of arith.
static MetaMethod arithMeta(int op) {
    switch (op) {
    case '+':
        return MM_ADD;
    case '-':
        return MM_SUB;
    case '*':
        return MM_MUL;
    case '/':
        return MM_DIV;
    default:
        return MM_MODULO;
    }
}

// Decimal digits of u (and a minus sign) at buf; returns the length.
static size_t writeDecimal(char *buf, bool negative, uint32_t u, uint32_t minDigits = 1) {
    // Digits are produced least-significant first and then copied out in reverse. minDigits pads
    // with leading zeros, so u=5 with minDigits=3 writes "005". 16 places hold the 10 digits of
    // any uint32_t.
    char digits[16];
    uint32_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u || n < minDigits);
    size_t len = 0;
    if (negative)
        buf[len++] = '-';
    while (n)
        buf[len++] = digits[--n];
    return len;
}

// "%g" of a float. One that has at most six significant digits and prints without an exponent
// is written directly: its decimal form is exact, so there is nothing to round (a float times
// a power of ten up to 10^6 is exact in a double). Anything else goes through snprintf.
static size_t floatText(SQFloat f, char *buf) {
    const double d = static_cast<double>(f);
    const double a = d < 0 ? -d : d;
    // Below 1e-4 or from 1e6 up, "%g" would use an exponent, so those values skip the direct path.
    if (a >= 1e-4 && a < 1e6) {
        double scaled = a;
        uint32_t k = 0, pow10 = 1;
        // Scales by ten until the value is whole, at most six times. For 0.0625 this gives 0.625,
        // 6.25, 62.5, then 625, with k=4 and pow10=10000.
        while (k < 6 && scaled != std::floor(scaled)) {
            scaled *= 10;
            pow10 *= 10;
            k++;
        }
        // A value that never becomes whole, or needs more than six digits, falls back to snprintf.
        // For 0.0625 the whole part is 625/10000=0 and the fraction is 625 padded to k=4 digits
        // ("0625"), giving "0.0625".
        if (scaled == std::floor(scaled) && scaled < 1e6) {
            const auto digits = static_cast<uint32_t>(scaled);
            size_t len = writeDecimal(buf, d < 0, digits / pow10);
            if (k) {
                buf[len++] = '.';
                len += writeDecimal(buf + len, false, digits % pow10, k);
            }
            return len;
        }
    }
    // A failed snprintf yields length 0.
    int n = std::snprintf(buf, 32, "%g", d);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The text of an integer or float, as rawToString gives it, written into buf (at least 32
// bytes); 0 for other values. Concatenation and tostring use it so that a number's text is
// never interned on its own.
static size_t numberText(const Value &a, char *buf) {
    if (a.type == OT_INTEGER) {
        const bool negative = a.i < 0;
        // The negation is done in unsigned arithmetic so the most negative 32-bit value still
        // works: 0x80000000 negates to 2147483648 and is written after a minus sign.
        const auto u = static_cast<uint32_t>(a.i);
        return writeDecimal(buf, negative, negative ? 0u - u : u);
    }
    if (a.type == OT_FLOAT)
        return floatText(a.f, buf);
    return 0;
}

// One operand of a concatenation as bytes; keep holds a converted string alive.
static void concatPart(SQVM *v, const Value &a, Value &keep, char *buf, const char **text,
                       size_t *len) {
    // A number is written into the caller's stack buffer without creating a string. Any other
    // non-string goes through toString, which may run _tostring, and keep holds that result so the
    // pointer stays valid until the copy.
    if (a.type != OT_STRING) {
        if ((*len = numberText(a, buf)) != 0) {
            *text = buf;
            return;
        }
        keep = toString(v, a);
    }
    const Value &s = a.type == OT_STRING ? a : keep;
    *text = s.s->data();
    *len = static_cast<size_t>(s.s->len);
}

static Value concat(SQVM *v, const Value &a, const Value &b) {
    char abuf[32], bbuf[32];
    Value keepA, keepB;
    const char *ta = nullptr, *tb = nullptr;
    size_t la = 0, lb = 0;
    concatPart(v, a, keepA, abuf, &ta, &la);
    concatPart(v, b, keepB, bbuf, &tb, &lb);
    // The combined length is checked against the allocation limit before any memory is taken. Too
    // large a result raises "not enough memory".
    if (!allowAllocation(v->ss, la + lb, kMaxStringBytes))
        raiseMsg(v, "not enough memory");
    // The copy is charged to the operation budget, one operation per kBudgetBytesPerOperation
    // bytes.
    chargeBudget(v, la + lb);
    StringTable &strings = v->ss->strings;
    // The string is allocated at full size, filled with both parts, and then interned; the value
    // returned is whatever intern hands back.
    String *r = strings.allocate(la + lb);
    std::memcpy(r->data(), ta, la);
    std::memcpy(r->data() + la, tb, lb);
    return ref(strings.intern(r));
}

Value arith(SQVM *v, int op, const Value &a, const Value &b) {
    // Integer operations wrap in 32-bit unsigned arithmetic, so 2147483647 + 1 gives -2147483648
    // instead of undefined overflow.
    if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
        auto x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
        switch (op) {
        case '+':
            return Value(static_cast<SQInteger>(x + y));
        case '-':
            return Value(static_cast<SQInteger>(x - y));
        case '*':
            return Value(static_cast<SQInteger>(x * y));
        case '/':
            if (b.i == 0)
                raiseMsg(v, "division by zero");
            // Dividing by -1 is done as an unsigned negation. This keeps the most negative value
            // divided by -1 from trapping; it yields itself.
            if (b.i == -1)
                return Value(static_cast<SQInteger>(0u - x));
            return Value(a.i / b.i);
        default:
            if (b.i == 0)
                raiseMsg(v, "division by zero");
            // Any value modulo -1 is 0, and this path avoids the same trap in the % operator.
            if (b.i == -1)
                return Value(SQInteger(0));
            return Value(a.i % b.i);
        }
    }
    // Mixed or float operands are computed as floats. Division or modulo by zero here follows IEEE
    // rules and raises nothing.
    if (a.isNumeric() && b.isNumeric()) {
        SQFloat x = a.type == OT_INTEGER ? static_cast<SQFloat>(a.i) : a.f;
        SQFloat y = b.type == OT_INTEGER ? static_cast<SQFloat>(b.i) : b.f;
        switch (op) {
        case '+':
            return Value(x + y);
        case '-':
            return Value(x - y);
        case '*':
            return Value(x * y);
        case '/':
            return Value(x / y);
        default:
            return Value(std::fmod(x, y));
        }
    }
    // '+' with a string on either side concatenates, converting the other operand to text.
    if (op == '+' && (a.type == OT_STRING || b.type == OT_STRING))
        return concat(v, a, b);
    // Only the left operand's metamethod is consulted, so 1 + instance raises even if the instance
    // defines _add.
    if (hasMetaTarget(a)) {
        Value mm = getMetaMethod(v, a, arithMeta(op));
        if (!mm.isNull())
            return callMeta(v, mm, a, &b, 1);
    }
    char c = static_cast<char>(op);
    raiseMsg(v, std::string("arith op ") + c + " on between '" + typeName(a) + "' and '" +
                    typeName(b) + "'");
}

Value bitwise(SQVM *v, int op, const Value &a, const Value &b) {
    if (a.type != OT_INTEGER || b.type != OT_INTEGER)
        raiseMsg(v,
                 std::string("bitwise op between '") + typeName(a) + "' and '" + typeName(b) + "'");
    // Both operands must be integers. 'l' shifts left, 'r' shifts the signed value right
    // (arithmetic), and any other operator shifts the unsigned value right. The count is masked to
    // 0..31, so a shift by 33 acts as a shift by 1.
    auto x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
    switch (op) {
    case '&':
        return Value(static_cast<SQInteger>(x & y));
    case '|':
        return Value(static_cast<SQInteger>(x | y));
    case '^':
        return Value(static_cast<SQInteger>(x ^ y));
    case 'l':
        return Value(static_cast<SQInteger>(x << (y & 31)));
    case 'r':
        return Value(static_cast<SQInteger>(a.i >> (y & 31)));
    default:
        return Value(static_cast<SQInteger>(x >> (y & 31)));
    }
}

Value negate(SQVM *v, const Value &a) {
    // Negation in unsigned arithmetic maps the most negative integer to itself instead of
    // overflowing.
    if (a.type == OT_INTEGER)
        return Value(static_cast<SQInteger>(0u - static_cast<uint32_t>(a.i)));
    if (a.type == OT_FLOAT)
        return Value(-a.f);
    if (hasMetaTarget(a)) {
        Value mm = getMetaMethod(v, a, MM_UNM);
        if (!mm.isNull())
            return callMeta(v, mm, a, nullptr, 0);
    }
    raiseMsg(v, std::string("attempt to negate a ") + typeName(a));
}

// Two floats are the same value when their bits are: 0.0 and -0.0 differ, a NaN equals itself.
static bool sameFloat(SQFloat x, SQFloat y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Same-typed floats compare by bits, integers and bools by value, and everything else by identity
// of the referenced object. An integer and a float compare numerically, so 1 == 1.0. Any other mix
// of types is unequal, so null differs from false.
bool equals(const Value &a, const Value &b) {
    if (a.type == b.type) {
        if (a.type == OT_FLOAT)
            return sameFloat(a.f, b.f);
        if (a.type == OT_INTEGER || a.type == OT_BOOL)
            return a.i == b.i;
        return a.raw == b.raw;
    }
    if (a.type == OT_INTEGER && b.type == OT_FLOAT)
        return static_cast<SQFloat>(a.i) == b.f;
    if (a.type == OT_FLOAT && b.type == OT_INTEGER)
        return a.f == static_cast<SQFloat>(b.i);
    return false;
}

[[noreturn]] static void badCompare(SQVM *v, const Value &a, const Value &b) {
    raiseMsg(v, "comparison between '" + describe(a) + "' and '" + describe(b) + "'");
}

// Returns -1, 0 or 1, except that a _cmp result is passed through unchanged.
SQInteger compare(SQVM *v, const Value &a, const Value &b) {
    if (a.type == OT_INTEGER && b.type == OT_INTEGER)
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.type == OT_FLOAT && b.type == OT_FLOAT) {
        // as the reference orders them: different bits that are not 'less' count as 'greater',
        // so 0.0 and -0.0 are each greater than the other
        if (sameFloat(a.f, b.f))
            return 0;
        return a.f < b.f ? -1 : 1;
    }
    // Mixed integer and float operands compare as floats. A NaN on either side is neither equal
    // nor less, so it yields 1.
    if (a.isNumeric() && b.isNumeric()) {
        SQFloat x = a.type == OT_INTEGER ? static_cast<SQFloat>(a.i) : a.f;
        SQFloat y = b.type == OT_INTEGER ? static_cast<SQFloat>(b.i) : b.f;
        return x == y ? 0 : x < y ? -1 : 1;
    }
    // null sorts below every other value and equals only null.
    if (a.type == OT_NULL || b.type == OT_NULL) {
        if (a.type == b.type)
            return 0;
        return a.type == OT_NULL ? -1 : 1;
    }
    if (a.type != b.type)
        badCompare(v, a, b);
    switch (a.type) {
    // Strings compare byte by byte over the shorter length, and a prefix is less than the longer
    // string: "ab" < "abc".
    case OT_STRING: {
        size_t la = static_cast<size_t>(a.s->len), lb = static_cast<size_t>(b.s->len);
        int c = std::memcmp(a.s->data(), b.s->data(), la < lb ? la : lb);
        if (c == 0)
            c = la < lb ? -1 : la > lb ? 1 : 0;
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case OT_BOOL:
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    case OT_INSTANCE:
    case OT_TABLE:
    case OT_USERDATA: {
        Value mm = getMetaMethod(v, a, MM_CMP);
        if (mm.isNull())
            break;
        // its integer is the result of <=> as it is; the other operators use its sign
        Value r = callMeta(v, mm, a, &b, 1);
        if (r.type != OT_INTEGER)
            raiseMsg(v, "_cmp must return an integer");
        return r.i;
    }
    default:
        break;
    }
    // With no _cmp, the same object compares equal to itself; different objects raise.
    if (a.raw == b.raw)
        return 0;
    badCompare(v, a, b);
}

Value toString(SQVM *v, const Value &a) {
    if (a.type == OT_STRING)
        return a;
    if (hasMetaTarget(a)) {
        Value mm = getMetaMethod(v, a, MM_TOSTRING);
        if (!mm.isNull()) {
            // A _tostring that returns a non-string is ignored, and the default text is used
            // instead.
            Value r = callMeta(v, mm, a, nullptr, 0);
            if (r.type == OT_STRING)
                return r;
        }
    }
    char buf[32];
    // Numbers get the same text as rawToString via numberText; other values use rawToString.
    if (size_t n = numberText(a, buf))
        return v->ss->str(buf, n);
    return v->ss->str(rawToString(a));
}

// The result of _typeof is returned as it is, whatever its type.
Value typeOf(SQVM *v, const Value &a) {
    if (hasMetaTarget(a)) {
        Value mm = getMetaMethod(v, a, MM_TYPEOF);
        if (!mm.isNull())
            return callMeta(v, mm, a, nullptr, 0);
    }
    return v->ss->str(typeName(a));
}

bool instanceOf(const Value &inst, const Value &cls) {
    if (inst.type != OT_INSTANCE || cls.type != OT_CLASS)
        return false;
    // Walks from the instance's class through each base. The walk stops at the first base that is
    // not a class.
    for (Class *c = inst.in->klass(); c; c = c->base.type == OT_CLASS ? c->base.cl : nullptr)
        if (c == cls.cl)
            return true;
    return false;
}

// Copies are shallow: contained values are shared with the original, not cloned.
Value cloneValue(SQVM *v, const Value &a) {
    SharedState *ss = v->ss;
    switch (a.type) {
    case OT_TABLE: {
        auto *t = ss->make<Table>();
        Value r = ref(t);
        t->copySlots(*a.t);
        t->delegate = a.t->delegate;
        // _cloned is looked up on the new table, which already shares the original's delegate. It
        // runs with the copy as 'this' and the original as its one argument.
        Value mm = getMetaMethod(v, r, MM_CLONED);
        if (!mm.isNull())
            callMeta(v, mm, r, &a, 1);
        return r;
    }
    case OT_ARRAY: {
        auto *arr = ss->make<Array>();
        Value r = ref(arr);
        arr->items = a.a->items;
        return r;
    }
    case OT_INSTANCE: {
        auto *in = ss->make<Instance>();
        Value r = ref(in);
        in->cls = a.in->cls;
        in->fields = a.in->fields;
        in->up = a.in->up;
        Value mm = getMetaMethod(v, r, MM_CLONED);
        if (!mm.isNull())
            callMeta(v, mm, r, &a, 1);
        return r;
    }
    // Only tables, arrays and instances can be cloned; any other type raises.
    default:
        raiseMsg(v, std::string("cloning a ") + typeName(a));
    }
}

} // namespace acorn
