// The state shared by all threads of one VM, and the thread (SQVM) itself.
#pragma once

#include "objects.h"

#include <string>
#include <vector>

namespace acorn {

// Intern table for strings.
struct StringTable {
    std::vector<String *> buckets;
    size_t count = 0;
    SharedState *ss = nullptr;
    String *intern(const char *s, size_t len);
    // Building a string in place, without a copy: allocate() gives an unlinked string of len
    // bytes to fill, intern(fresh) then returns the equal string already interned (freeing
    // fresh) or links fresh.
    String *allocate(size_t len);
    String *intern(String *fresh);
    void remove(String *s);

  private:
    void discard(String *fresh);
    String *find(const char *s, size_t len, uint32_t h) const;
    void link(String *str);
};

// Head of the circular list of collectable objects.
struct GcHead : Obj {
    GcHead() : Obj(OT_NULL) {
        gcprev = this;
        gcnext = this;
    }
};

enum DelegateKind {
    DEL_TABLE,
    DEL_ARRAY,
    DEL_STRING,
    DEL_INTEGER,
    DEL_FLOAT,
    DEL_BOOL,
    DEL_CLOSURE,
    DEL_GENERATOR,
    DEL_THREAD,
    DEL_CLASS,
    DEL_INSTANCE,
    DEL_WEAKREF,
    DEL_COUNT
};

struct SharedState {
    GcHead gclist;
    StringTable strings;
    Value registry;
    Value consttable;
    Value delegates[DEL_COUNT];
    Value metaNames[MM_COUNT];
    Value ctorName;
    SQPRINTFUNCTION printfn = nullptr;
    SQPRINTFUNCTION errorfn = nullptr;
    SQCOMPILERERROR compilerErrorHandler = nullptr;
    bool debugInfo = false;
    bool notifyAll = false;
    int nativeRuns = 0; // nested runs on the C stack, across all threads
    SQUserPointer foreign = nullptr;
    SQRELEASEHOOK releaseHook = nullptr;
    uint64_t opsLimit = 0; // 0: no budget
    uint64_t opsCount = 0;
    size_t memoryLimit = 0; // 0: only the built-in caps on single allocations
    std::vector<char> scratch;
    SQVM *mainThread = nullptr;

    SharedState() { strings.ss = this; }
    Value str(const char *s, size_t len) { return ref(strings.intern(s, len)); }
    Value str(const char *s) { return str(s, std::strlen(s)); }
    Value str(const std::string &s) { return str(s.data(), s.size()); }

    template <class T, class... A> T *make(A &&...args) {
        T *o = new T(std::forward<A>(args)...);
        track(o);
        return o;
    }
    void track(Obj *o) {
        o->gcnext = &gclist;
        o->gcprev = gclist.gcprev;
        gclist.gcprev->gcnext = o;
        gclist.gcprev = o;
    }
};

// Whether one allocation of this size is allowed (hard cap and the host's limit).
inline bool allowAllocation(const SharedState *ss, size_t bytes, size_t cap) {
    return bytes <= cap && (ss->memoryLimit == 0 || bytes <= ss->memoryLimit);
}

struct CallFrame {
    Value callee;    // the closure or native closure running in this frame
    SQInteger base;  // stack index of 'this'
    uint32_t pc = 0; // next instruction (script frames)
    bool native = false;
    bool boundary = false; // returning from this frame leaves the current run of the interpreter
    bool ctor = false;     // a constructor call: the frame returns its 'this'
    // Native frames: called straight from the loop of the thread's outermost run, so the native
    // may suspend the thread.
    bool suspendable = false;
    // Native frames: an error was raised since the native started; one that returns a negative
    // value without one raises "unknown error".
    bool errorRaised = false;
    Value generator; // the generator this frame runs, if any
};

// What a thread is doing (sq_getvmstate reports Suspending as running). Transitions:
//   Idle       -> Running     its outermost run starts (a host call, thread.call())
//   Running    -> Suspending  sq_suspendvm in a suspendable native frame
//   Suspending -> Suspended   the outermost run's loop sees it and returns to its caller
//   Suspended  -> Running     sq_wakeupvm
//   Running    -> Idle        the outermost run returns, or an error leaves it
// Nested runs (natives calling back into scripts) leave the state as it is.
enum class RunState : uint8_t { Idle, Running, Suspending, Suspended };

} // namespace acorn

// The thread object: its own stack and frames, sharing everything else.
struct SQVM : acorn::Obj {
    acorn::SharedState *ss;
    std::vector<acorn::Value> stack;
    SQInteger top = 0;
    std::vector<acorn::CallFrame> frames;
    std::vector<acorn::Trap> traps;
    acorn::Outer *openOuters = nullptr;
    acorn::Value roottable;
    acorn::Value lasterror;
    acorn::Value errorHandler;
    acorn::Value debugHook;
    SQDEBUGHOOK nativeDebugHook = nullptr;
    bool inDebugHook = false;
    SQUserPointer foreign = nullptr;
    SQRELEASEHOOK releaseHook = nullptr;
    acorn::RunState state = acorn::RunState::Idle;
    SQInteger suspendSlot = -1; // where the value of a wakeup goes
    int runDepth = 0;           // nested interpreter runs on this thread

    explicit SQVM(acorn::SharedState *s) : Obj(OT_THREAD), ss(s) {}
    ~SQVM() override;
    SQInteger base() const { return frames.empty() ? 0 : frames.back().base; }
    void ensure(SQInteger n) {
        if (static_cast<size_t>(top + n) > stack.size())
            stack.resize(static_cast<size_t>(top + n) * 2 + 16);
    }
    void push(const acorn::Value &v) {
        ensure(1);
        stack[static_cast<size_t>(top++)] = v;
    }
    void push(acorn::Value &&v) {
        ensure(1);
        stack[static_cast<size_t>(top++)] = std::move(v);
    }
    void pop(SQInteger n = 1) {
        while (n-- > 0 && top > 0)
            stack[static_cast<size_t>(--top)].clear();
    }
    acorn::Value &at(SQInteger i) { return stack[static_cast<size_t>(i)]; }
    // Records that lasterror was just raised, for the running native (CallFrame::errorRaised).
    void noteError() {
        if (!frames.empty())
            frames.back().errorRaised = true;
    }
    void closeOuters(SQInteger from);
    void clearRefs() override;
    void visitRefs(void (*fn)(acorn::Value &, void *), void *ctx) override;
};
