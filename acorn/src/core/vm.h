// The interpreter: running code, calls, errors, and the operations on values that both the
// bytecode and the C API use.
#pragma once

#include "cstack.h"
#include "state.h"

#include <string>

namespace acorn {

// Thrown inside the core when a script error is raised; the error value is in v->lasterror.
struct ScriptError {};

[[noreturn]] void raise(SQVM *v, const Value &err);
[[noreturn]] void raiseMsg(SQVM *v, const std::string &msg);

const char *typeName(SQObjectType t);
const char *typeName(const Value &v);
inline bool isFalse(const Value &v) {
    switch (v.type) {
    case OT_NULL:
        return true;
    case OT_INTEGER:
    case OT_BOOL:
        return v.i == 0;
    case OT_FLOAT:
        return v.f == 0.0f;
    default:
        return false;
    }
}
// "%.14g" of a float, the way messages quote numbers
std::string fmtFloat14(SQFloat f);
// a value as error messages quote it: numbers and strings by value, others by type name
std::string describe(const Value &v);
// the text form without metamethods
std::string rawToString(const Value &v);

// ---- operations (may call metamethods, may raise)
Value arith(SQVM *v, int op, const Value &a, const Value &b); // op: '+', '-', '*', '/', '%'
Value bitwise(SQVM *v, int op, const Value &a, const Value &b);
Value negate(SQVM *v, const Value &a);
bool equals(const Value &a, const Value &b);
SQInteger compare(SQVM *v, const Value &a, const Value &b); // <0, 0, >0 (_cmp's own integer)
Value toString(SQVM *v, const Value &a);                    // uses _tostring
Value typeOf(SQVM *v, const Value &a);                      // uses _typeof
bool instanceOf(const Value &inst, const Value &cls);
Value cloneValue(SQVM *v, const Value &a);

// ---- slots
// GET_ROOT_FALLBACK: a name used inside a function falls back to the running closure's root
// table (after _get and the default methods)
enum GetFlags { GET_RAW = 1, GET_ROOT_FALLBACK = 4 };
bool getSlot(SQVM *v, const Value &obj, const Value &key, Value &out, int flags = 0);
Value getOrRaise(SQVM *v, const Value &obj, const Value &key, int flags = 0);
enum SetFlags { SET_RAW = 1, SET_ROOT_FALLBACK = 4 };
void setSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, int flags = 0);
void newSlot(SQVM *v, const Value &obj, const Value &key, const Value &val, bool isStatic = false,
             bool raw = false);
Value deleteSlot(SQVM *v, const Value &obj, const Value &key, bool raw = false);
bool hasKey(SQVM *v, const Value &obj, const Value &key); // the 'in' operator
[[noreturn]] void raiseMissing(SQVM *v, const Value &key);
Value delegateOf(SharedState *ss, const Value &v); // default delegate table for a value

// ---- classes
Value newClass(SQVM *v, const Value &base, const Value &attrs);
void classNewMember(SQVM *v, Class *c, const Value &key, const Value &val, const Value &attrs,
                    bool isStatic, bool raw);
// table.rawset / class.rawset on a class: a change the class refuses is dropped
void classRawSet(SQVM *v, Class *c, const Value &key, const Value &val);
Value createInstance(SQVM *v, Class *c);
bool classGet(Class *c, const Value &key, Value &out);
Value getMetaMethod(SQVM *v, const Value &obj, MetaMethod mm);

// ---- calls
// One nested run on the C stack: a native, a metamethod, call(), a generator resume, a thread
// run, the error handler. Limited both by count and by the C stack that is left.
class NativeRun {
  public:
    explicit NativeRun(SharedState *ss) : ss_(ss) { ++ss_->nativeRuns; }
    ~NativeRun() { --ss_->nativeRuns; }
    NativeRun(const NativeRun &) = delete;
    NativeRun &operator=(const NativeRun &) = delete;

    // Whether another nested run would exceed the limits ("stack overflow").
    static bool exhausted(const SharedState *ss) {
        return ss->nativeRuns > kMaxNativeRuns || cstackExhausted();
    }

  private:
    SharedState *ss_;
};

// Calls the value at stack[calleeIdx] with the nargs values after it (the first is 'this').
// The result replaces the callee; the stack top becomes calleeIdx + 1.
void callValue(SQVM *v, SQInteger calleeIdx, SQInteger nargs, bool raiseerror);
// Convenience for natives and the core: calls fn with this and args, returns the result.
Value callFunction(SQVM *v, const Value &fn, const Value &self, const Value *args, SQInteger nargs,
                   bool raiseerror = false);
// Calls the error handler of v (if any) with err.
void callErrorHandler(SQVM *v, const Value &err);

// generators and threads
Value resumeGenerator(SQVM *v, Generator *g);
SQRESULT wakeupThread(SQVM *v, bool hasValue, bool raiseerror, bool throwError);

Closure *makeClosure(SQVM *v, FuncProto *fp, const Value &root);

} // namespace acorn
