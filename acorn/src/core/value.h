// Tagged values and the header shared by every reference-counted object.
#pragma once

#include "acorn.h"
#include "limits.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace acorn {

struct Obj;
struct String;
struct Table;
struct Array;
struct Closure;
struct NativeClosure;
struct FuncProto;
struct Outer;
struct Class;
struct Instance;
struct Generator;
struct WeakRef;
struct UserData;
struct SharedState;

// A strong reference to any value; layout-compatible with SQObject so the C API can hand out
// its handles without conversion.
struct Value {
    SQObjectType type;
    union {
        SQInteger i;
        SQFloat f;
        SQUserPointer up;
        Obj *o;
        String *s;
        Table *t;
        Array *a;
        Closure *c;
        NativeClosure *nc;
        FuncProto *fp;
        Class *cl;
        Instance *in;
        Generator *g;
        WeakRef *w;
        UserData *ud;
        SQVM *th;
        Outer *ou;
        void *raw;
    };

    // Scalars fill the whole payload in one store: writing 4 bytes into a zeroed 8-byte payload
    // and then copying all 8 stalls the CPU's store forwarding on the hot path.
    Value() : type(OT_NULL), raw(nullptr) {}
    explicit Value(SQInteger v) : type(OT_INTEGER), raw(payload(static_cast<uint32_t>(v))) {}
    explicit Value(SQFloat v) : type(OT_FLOAT), raw(nullptr) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw = payload(bits);
    }
    static Value boolean(bool b) {
        Value r;
        r.type = OT_BOOL;
        r.raw = payload(b ? 1u : 0u);
        return r;
    }
    static void *payload(uint32_t bits) {
        return reinterpret_cast<void *>(static_cast<uintptr_t>(bits));
    }
    static Value userpointer(SQUserPointer p) {
        Value r;
        r.type = OT_USERPOINTER;
        r.up = p;
        return r;
    }
    Value(Obj *obj, SQObjectType t); // takes a new reference
    Value(const Value &other) : type(other.type), raw(other.raw) { addref(); }
    Value(Value &&other) noexcept : type(other.type), raw(other.raw) {
        other.type = OT_NULL;
        other.raw = nullptr;
    }
    Value &operator=(const Value &other) {
        other.addref();
        Value old(std::move(*this));
        type = other.type;
        raw = other.raw;
        return *this;
    }
    Value &operator=(Value &&other) noexcept {
        if (this != &other) {
            Value old(std::move(*this));
            type = other.type;
            raw = other.raw;
            other.type = OT_NULL;
            other.raw = nullptr;
        }
        return *this;
    }
    ~Value() { release(); }

    void swap(Value &other) noexcept {
        std::swap(type, other.type);
        std::swap(raw, other.raw);
    }
    void clear() {
        if (type & SQOBJECT_REF_COUNTED) {
            release();
        } else {
            type = OT_NULL;
            raw = nullptr;
        }
    }
    bool isNull() const { return type == OT_NULL; }
    bool isRef() const { return (type & SQOBJECT_REF_COUNTED) != 0; }
    bool isNumeric() const { return (type & SQOBJECT_NUMERIC) != 0; }
    inline void addref() const;
    inline void release();

    // Same kind and same payload: what tables use to tell keys apart (1 and 1.0 differ).
    bool rawEquals(const Value &o2) const {
        if (type != o2.type)
            return false;
        if (type == OT_FLOAT)
            return f == o2.f;
        if (type == OT_INTEGER || type == OT_BOOL)
            return i == o2.i;
        return raw == o2.raw;
    }
};

static_assert(sizeof(Value) == sizeof(SQObject), "Value must match SQObject");

// Every heap object starts with this header. Objects that can hold references (everything but
// strings) are also linked into the shared state's list so the cycle collector can find them.
struct Obj {
    uint32_t rc = 0;
    SQObjectType otype;
    Obj *gcprev = nullptr;
    Obj *gcnext = nullptr;
    WeakRef *weak = nullptr;
    int64_t gcrefs = 0;

    explicit Obj(SQObjectType t) : otype(t) {}
    virtual ~Obj();
    Obj(const Obj &) = delete;
    Obj &operator=(const Obj &) = delete;

    // Calls fn on every reference this object holds (for the cycle collector).
    virtual void visitRefs(void (*fn)(Value &, void *), void *ctx) {
        (void)fn;
        (void)ctx;
    }
    // Drops every reference this object holds, to break a cycle.
    virtual void clearRefs() {}
};

void destroyObject(Obj *o);

inline Value::Value(Obj *obj, SQObjectType t) : type(t), raw(obj) {
    obj->rc++;
}

inline void Value::addref() const {
    if (type & SQOBJECT_REF_COUNTED)
        o->rc++;
}

inline void Value::release() {
    if (type & SQOBJECT_REF_COUNTED) {
        Obj *obj = o;
        type = OT_NULL;
        raw = nullptr;
        if (--obj->rc == 0)
            destroyObject(obj);
    }
}

// Float to integer truncation; NaN and out-of-range values give the minimum integer.
inline SQInteger floatToInt(SQFloat f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<SQInteger>(f);
}

// A keep-alive pointer to an object of a known kind.
template <class T> Value ref(T *obj) {
    return Value(obj, obj->otype);
}

} // namespace acorn
