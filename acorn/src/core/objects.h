// The heap object kinds: strings, tables, arrays, functions, classes, instances, generators,
// weak references and userdata.
#pragma once

#include "value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace acorn {

// Interned, immutable byte strings; equal strings are the same object.
struct String : Obj {
    SharedState *ss;
    String *hnext = nullptr;
    uint32_t hash;
    SQInteger len;
    bool metaName = false; // the name of a metamethod ("_get", ...): see Table::metaKeys
    String(SharedState *s, uint32_t h, SQInteger n) : Obj(OT_STRING), ss(s), hash(h), len(n) {}
    char *data() { return reinterpret_cast<char *>(this + 1); }
    const char *data() const { return reinterpret_cast<const char *>(this + 1); }
};

inline uint32_t mixHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline uint32_t hashValue(const Value &v) {
    switch (v.type) {
    case OT_INTEGER:
    case OT_BOOL:
        return mixHash(static_cast<uint32_t>(v.i));
    case OT_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, &v.f, sizeof bits);
        return mixHash(bits ^ 0x9e3779b9U);
    }
    case OT_STRING:
        return v.s->hash;
    default: {
        auto p = reinterpret_cast<uintptr_t>(v.raw);
        return mixHash(static_cast<uint32_t>(p >> 3) ^ static_cast<uint32_t>(p >> 35));
    }
    }
}

// Hash table with open addressing; removed slots become tombstones so that iteration by slot
// index stays valid while a loop deletes entries.
struct Table : Obj {
    struct Node {
        Value key; // null: free; null with a non-null payload: a tombstone
        Value val;
        bool isTomb() const { return key.type == OT_NULL && key.raw != nullptr; }
    };
    // The slots a key may occupy, in order. Integer keys start at their own value, so that
    // consecutive keys fill consecutive slots without collisions, and then jump with their upper
    // bits mixed in, so that keys sharing their low bits do not pile up. Other keys are hashed
    // well and probe linearly, which keeps a collision within the cache line.
    class Probe {
      public:
        Probe(const Value &key, size_t mask)
            : mask_(mask),
              perturb_(key.type == OT_INTEGER ? static_cast<uint32_t>(key.i) : hashValue(key)),
              slot_(perturb_ & mask), scatter_(key.type == OT_INTEGER) {}
        size_t slot() const { return slot_; }
        void next() {
            if (scatter_) {
                perturb_ >>= 5;
                slot_ = (slot_ * 5 + 1 + perturb_) & mask_;
            } else {
                slot_ = (slot_ + 1) & mask_;
            }
        }

      private:
        size_t mask_;
        uint32_t perturb_;
        size_t slot_;
        bool scatter_;
    };
    std::vector<Node> nodes;
    uint32_t count = 0;
    uint32_t used = 0; // live slots and tombstones
    // Whether a metamethod name was ever a key: a table without one can be skipped when a
    // metamethod is looked for (every newslot, delete and miss through a delegate looks).
    bool metaKeys = false;
    Value delegate;

    explicit Table(uint32_t capacity = 0);
    Value *find(const Value &key) {
        if (nodes.empty())
            return nullptr;
        if (key.isRef())
            return findObject(key);
        for (Probe p(key, nodes.size() - 1);; p.next()) {
            Node &n = nodes[p.slot()];
            if (n.key.type == OT_NULL) {
                if (!n.isTomb())
                    return nullptr;
            } else if (n.key.rawEquals(key)) {
                return &n.val;
            }
        }
    }
    // find() for strings and other objects, which are equal only when they are the same
    // object: one compare per slot.
    Value *findObject(const Value &key) {
        for (Probe p(key, nodes.size() - 1);; p.next()) {
            Node &n = nodes[p.slot()];
            if (n.key.raw == key.raw && n.key.type == key.type)
                return &n.val;
            if (n.key.type == OT_NULL && n.key.raw == nullptr)
                return nullptr;
        }
    }
    bool get(const Value &key, Value &out) {
        Value *p = find(key);
        if (!p)
            return false;
        out = *p;
        return true;
    }
    void set(const Value &key, const Value &val); // inserts or replaces
    void copySlots(const Table &from);            // the slots of another table, for clones
    bool remove(const Value &key);
    // Next live slot at or after idx; returns -1 at the end.
    int64_t next(int64_t idx) const {
        for (auto n = static_cast<size_t>(idx); n < nodes.size(); ++n)
            if (!nodes[n].key.isNull())
                return static_cast<int64_t>(n);
        return -1;
    }
    void clearAll();
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;

  private:
    void grow();
    void clearTombs();
};

struct Array : Obj {
    std::vector<Value> items;
    Array() : Obj(OT_ARRAY) {}
    void clearRefs() override { std::vector<Value>().swap(items); }
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override {
        for (auto &v : items)
            fn(v, ctx);
    }
};

struct LocalInfo {
    Value name;
    uint32_t reg;
    uint32_t startpc;
    uint32_t endpc;
};

struct OuterInfo {
    bool fromLocal; // a register of the enclosing function, else one of its outers
    uint32_t index;
    Value name;
};

// Compiled function body.
struct FuncProto : Obj {
    std::vector<uint32_t> code;
    std::vector<uint32_t> lines;
    std::vector<Value> consts;
    std::vector<Value> children; // nested function prototypes
    std::vector<OuterInfo> outers;
    std::vector<LocalInfo> locals;
    Value name;
    Value source;
    uint32_t nparams = 1; // including 'this'
    uint32_t ndefaults = 0;
    bool varargs = false;
    bool isGenerator = false;
    bool debugInfo = false; // compiled with line events for the debug hook
    uint32_t maxstack = 0;
    uint32_t line = 0;

    FuncProto() : Obj(OT_FUNCPROTO) {}
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

// A free variable: while the owning frame runs it names a stack slot, while that frame is a
// suspended generator it names a slot of the generator's saved stack, afterwards it holds the
// value itself.
struct Outer : Obj {
    SQVM *thread = nullptr;
    Generator *gen = nullptr;
    SQInteger index = 0;
    Value closed;
    Outer *nextOpen = nullptr;
    Outer() : Obj(OT_OUTER) {}
    Value &get();
    void clearRefs() override { closed.clear(); }
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override { fn(closed, ctx); }
};

struct Closure : Obj {
    Value proto;
    std::vector<Value> outers;
    std::vector<Value> defaults;
    Value env;   // weak reference to a bound 'this', or null
    Value root;  // the root table the closure was created under
    Value owner; // weak reference to the class the closure is a method of ('base' starts there)
    Closure() : Obj(OT_CLOSURE) {}
    FuncProto *fp() const { return proto.fp; }
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

struct NativeClosure : Obj {
    SQFUNCTION fn = nullptr;
    std::vector<Value> outers;
    SQInteger nparamscheck = 0;
    std::vector<SQInteger> typemask;
    Value name;
    Value env;
    NativeClosure() : Obj(OT_NATIVECLOSURE) {}
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

enum MetaMethod {
    MM_ADD,
    MM_SUB,
    MM_MUL,
    MM_DIV,
    MM_UNM,
    MM_MODULO,
    MM_SET,
    MM_GET,
    MM_TYPEOF,
    MM_NEXTI,
    MM_CMP,
    MM_CALL,
    MM_CLONED,
    MM_NEWSLOT,
    MM_DELSLOT,
    MM_TOSTRING,
    MM_NEWMEMBER,
    MM_INHERITED,
    MM_COUNT
};

struct ClassMember {
    Value val;
    Value attrs;
};

struct Class : Obj {
    Value base;
    Value members; // table: name -> integer (index << 1 | isMethod)
    std::vector<ClassMember> fields;
    std::vector<ClassMember> methods; // functions and statics
    Value attributes;
    Value meta[MM_COUNT];
    Value constructor;
    bool locked = false;
    SQInteger udsize = 0;
    SQUserPointer typetag = nullptr;
    Class() : Obj(OT_CLASS) {}
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

struct Instance : Obj {
    Value cls;
    std::vector<Value> fields;
    SQUserPointer up = nullptr;
    SQRELEASEHOOK hook = nullptr;
    std::unique_ptr<std::max_align_t[]> udata;
    Instance() : Obj(OT_INSTANCE) {}
    ~Instance() override;
    Class *klass() const { return cls.cl; }
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

struct Trap {
    uint32_t frame;  // index of the frame that installed it
    SQInteger top;   // stack height to restore
    uint32_t target; // pc of the catch block
};

enum GeneratorState { GEN_SUSPENDED, GEN_RUNNING, GEN_DEAD };

struct Generator : Obj {
    Value closure;
    GeneratorState state = GEN_SUSPENDED;
    std::vector<Value> stack; // the frame's slots while suspended
    uint32_t pc = 0;
    std::vector<Trap> traps;   // frame-relative: frame 0, top relative to base
    std::vector<Value> outers; // free variables naming slots of 'stack'
    Generator() : Obj(OT_GENERATOR) {}
    ~Generator() override { closeOuters(); }
    void closeOuters();
    void clearRefs() override;
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override;
};

// One weak reference object per target; the target clears it when it dies.
struct WeakRef : Obj {
    Obj *target = nullptr;
    SQObjectType ttype = OT_NULL;
    WeakRef() : Obj(OT_WEAKREF) {}
    ~WeakRef() override {
        if (target)
            target->weak = nullptr;
    }
    Value get() const { return target ? Value(target, ttype) : Value(); }
};

struct UserData : Obj {
    SQUnsignedInteger size;
    SQUserPointer typetag = nullptr;
    SQRELEASEHOOK hook = nullptr;
    Value delegate;
    std::unique_ptr<std::max_align_t[]> mem;
    explicit UserData(SQUnsignedInteger n);
    ~UserData() override;
    void *data() { return mem.get(); }
    void clearRefs() override { delegate.clear(); }
    void visitRefs(void (*fn)(Value &, void *), void *ctx) override { fn(delegate, ctx); }
};

// Reads through weak references stored in containers.
inline Value derefWeak(const Value &v) {
    return v.type == OT_WEAKREF ? v.w->get() : v;
}

} // namespace acorn
