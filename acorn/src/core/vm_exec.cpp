// The interpreter loop.
#include "vm_exec.h"

#include "opcodes.h"

#include <iterator>
#include <new>
#include <stdexcept>

namespace acorn {

// Returns the Outer for stack slot idx, so that every closure capturing the same local shares one
// cell. The open list is sorted by descending index: with 12 then 7 on the list, a request for 9
// is inserted between them.
Outer *findOuter(SQVM *v, SQInteger idx) {
    Outer **pp = &v->openOuters;
    while (*pp && (*pp)->index > idx)
        pp = &(*pp)->nextOpen;
    if (*pp && (*pp)->index == idx)
        return *pp;
    auto *o = v->ss->make<Outer>();
    o->thread = v;
    o->index = idx;
    // The new Outer's count is raised for the list's reference, which it keeps until it is closed
    // or moved into a generator.
    o->rc++; // held by the open list
    o->nextOpen = *pp;
    *pp = o;
    return o;
}

namespace {

enum RunResult { RUN_RETURNED, RUN_SUSPENDED };

// Calls the debug hook ('l' line, 'c' call, 'r' return) for code compiled with debug info.
void debugEvent(SQVM *v, int type, FuncProto *fp, SQInteger line) {
    // The flag stops a hook from firing events of its own. A native hook takes precedence over a
    // script one.
    if (v->inDebugHook || (v->debugHook.isNull() && !v->nativeDebugHook))
        return;
    const char *src = fp->source.type == OT_STRING ? fp->source.s->data() : nullptr;
    const char *name = fp->name.type == OT_STRING ? fp->name.s->data() : nullptr;
    v->inDebugHook = true;
    SQInteger top = v->top;
    try {
        if (v->nativeDebugHook) {
            v->nativeDebugHook(v, type, src, line, name);
        } else {
            // The event type is passed as its character code, together with the source, the line
            // and the function name.
            Value args[4] = {Value(static_cast<SQInteger>(type)), fp->source, Value(line),
                             fp->name};
            callFunction(v, v->debugHook, v->roottable, args, 4, false);
        }
    } catch (ScriptError &) {
        // The flag is reset before the error is rethrown, so later events still reach the hook.
        v->inDebugHook = false;
        throw;
    }
    if (v->top > top)
        v->pop(v->top - top);
    v->inDebugHook = false;
}

// Pops the frames above keepFrames after an error, closing their free variables.
void unwindTo(SQVM *v, size_t keepFrames) {
    // Each popped frame closes its free variables. A generator whose frame is unwound becomes
    // dead, and its saved state is dropped.
    while (v->frames.size() > keepFrames) {
        CallFrame &f = v->frames.back();
        v->closeOuters(f.base);
        if (f.generator.type == OT_GENERATOR) {
            Generator *g = f.generator.g;
            g->state = GEN_DEAD;
            g->stack.clear();
            g->traps.clear();
        }
        v->frames.pop_back();
    }
    // Traps record frame indexes, so those at or above keepFrames belong to frames that were just
    // removed.
    while (!v->traps.empty() && v->traps.back().frame >= keepFrames)
        v->traps.pop_back();
}

// Leaves the top frame with a result; returns true if it was the boundary frame of this run.
// The checks before each step are cheap tests of what most returns do not have (free
// variables, try blocks, a generator).
bool leaveFrame(SQVM *v, Value &&result) {
    // The frame's base and boundary are copied first, because f refers into frames and is invalid
    // after pop_back.
    CallFrame &f = v->frames.back();
    SQInteger base = f.base;
    bool boundary = f.boundary;
    // A constructor returns its 'this' slot, whatever the return statement gave.
    if (f.ctor)
        result = v->at(base);
    if (v->openOuters && v->openOuters->index >= base)
        v->closeOuters(base);
    auto fi = v->frames.size() - 1;
    while (!v->traps.empty() && v->traps.back().frame >= fi)
        v->traps.pop_back();
    if (f.generator.type == OT_GENERATOR) {
        Generator *g = f.generator.g;
        g->state = GEN_DEAD;
    }
    v->frames.pop_back();
    // The frame's slots, including 'this', are cleared from the top down, and the result takes the
    // callee slot at base - 1.
    for (SQInteger i = v->top; i > base;)
        v->stack[static_cast<size_t>(--i)].clear();
    v->top = base;
    v->at(base - 1) = std::move(result);
    return boundary;
}

// Moves the top frame's state into its generator: traps and free variables become relative to the
// base, and the slots are moved out. The yielded value then takes the callee slot, where the
// resume placed the closure.
void yieldFrame(SQVM *v, uint32_t pc, Value value) {
    CallFrame &f = v->frames.back();
    Generator *g = f.generator.g;
    SQInteger base = f.base;
    auto fi = static_cast<uint32_t>(v->frames.size() - 1);
    g->traps.clear();
    while (!v->traps.empty() && v->traps.back().frame >= fi) {
        Trap t = v->traps.back();
        v->traps.pop_back();
        // Traps are popped from the back and each is inserted at the front, so the saved list
        // keeps its original order.
        g->traps.insert(g->traps.begin(), Trap{0, t.top - base, t.target});
    }
    // free variables of the frame move with it into the generator
    while (v->openOuters && v->openOuters->index >= base) {
        Outer *o = v->openOuters;
        v->openOuters = o->nextOpen;
        o->nextOpen = nullptr;
        o->thread = nullptr;
        o->gen = g;
        o->index -= base;
        Value held;
        held.type = OT_OUTER;
        held.raw = o; // adopts the open list's reference
        g->outers.push_back(std::move(held));
    }
    // The pc passed in already points past the YIELD, so the next resume continues with the
    // instruction after it.
    g->stack.assign(std::make_move_iterator(v->stack.begin() + base),
                    std::make_move_iterator(v->stack.begin() + v->top));
    g->pc = pc;
    g->state = GEN_SUSPENDED;
    v->frames.pop_back();
    v->top = base; // the slots were moved out
    v->at(base - 1) = std::move(value);
}

// Checks only the kind of the container; generators pass here, but FOREACH runs them itself.
void prepForeach(SQVM *v, const Value &c) {
    switch (c.type) {
    case OT_ARRAY:
    case OT_TABLE:
    case OT_STRING:
    case OT_CLASS:
    case OT_INSTANCE:
    case OT_GENERATOR:
        return;
    default:
        raiseMsg(v, std::string("cannot iterate ") + typeName(c));
    }
}

// One step of foreach; false when the loop is over.
bool foreachStep(SQVM *v, SQInteger slot) {
    // The hidden slots are the container, key, value and iterator state; the state is null before
    // the first step. Arrays compare their index with the current size on each step, so items
    // appended during the loop are visited and a shrink stops it.
    if (v->at(slot).type == OT_ARRAY) {
        // no script code runs here, so the array needs no reference of its own
        const std::vector<Value> &items = v->at(slot).a->items;
        const Value &iter = v->at(slot + 3);
        SQInteger i = iter.isNull() ? 0 : iter.i;
        if (i < 0 || static_cast<size_t>(i) >= items.size())
            return false;
        v->at(slot + 2) = derefWeak(items[static_cast<size_t>(i)]);
        v->at(slot + 1) = Value(i);
        v->at(slot + 3) = Value(i + 1);
        return true;
    }
    // The strong copy keeps the container alive while the key and value slots are overwritten.
    Value c = v->at(slot);
    Value &iter = v->at(slot + 3);
    switch (c.type) {
    case OT_TABLE: {
        // The state is the node index after the previous hit, so each call continues the search
        // from there. A negative result ends the loop.
        int64_t i = c.t->next(iter.isNull() ? 0 : iter.i);
        if (i < 0)
            return false;
        auto &n = c.t->nodes[static_cast<size_t>(i)];
        v->at(slot + 1) = n.key;
        v->at(slot + 2) = derefWeak(n.val);
        v->at(slot + 3) = Value(static_cast<SQInteger>(i + 1));
        return true;
    }
    case OT_STRING: {
        SQInteger i = iter.isNull() ? 0 : iter.i;
        if (i < 0 || i >= c.s->len)
            return false;
        v->at(slot + 1) = Value(i);
        // Characters come out as signed byte values, so a byte 0xE9 gives -23.
        v->at(slot + 2) = Value(static_cast<SQInteger>(static_cast<signed char>(c.s->data()[i])));
        v->at(slot + 3) = Value(i + 1);
        return true;
    }
    case OT_CLASS: {
        Table *m = c.cl->members.t;
        int64_t i = m->next(iter.isNull() ? 0 : iter.i);
        if (i < 0)
            return false;
        auto &n = m->nodes[static_cast<size_t>(i)];
        Value key = n.key, val;
        // The value is the resolved member, read through classGet rather than from the members
        // table, which holds indexes.
        classGet(c.cl, key, val);
        v->at(slot + 1) = key;
        v->at(slot + 2) = val;
        v->at(slot + 3) = Value(static_cast<SQInteger>(i + 1));
        return true;
    }
    case OT_INSTANCE: {
        Value mm = getMetaMethod(v, c, MM_NEXTI);
        if (!mm.isNull()) {
            Value prev = iter;
            // _nexti receives the previous key, null on the first step, and returns the next key
            // or null to stop. The key itself serves as the iteration state.
            Value key = callFunction(v, mm, c, &prev, 1, false);
            if (key.isNull())
                return false;
            v->at(slot + 1) = key;
            v->at(slot + 3) = key;
            // the value is read back by key; any failure to read it is the iterator's fault
            Value val;
            bool found = false;
            try {
                found = getSlot(v, c, key, val);
            } catch (ScriptError &) {
            }
            if (!found)
                raiseMsg(v, "_nexti returned an invalid idx");
            v->at(slot + 2) = val;
            return true;
        }
        // An instance without _nexti cannot be iterated.
        raiseMsg(v, "_nexti failed");
    }
    default:
        // A generator that reaches this point also ends here, since FOREACH is the only path that
        // runs generators.
        raiseMsg(v, std::string("cannot iterate ") + typeName(c));
    }
}

// Whether a call with nargs arguments (with 'this') succeeds in binding them; a tail call that
// would fail is made as a plain call so that the error report still shows the calling frame.
bool argsFit(const FuncProto *fp, SQInteger nargs) {
    // The same rules as prepareArgs: with nparams 3 and ndefaults 1, only 2 or 3 arguments fit.
    auto np = static_cast<SQInteger>(fp->nparams);
    if (fp->varargs)
        return nargs >= np;
    return nargs <= np && nargs >= np - static_cast<SQInteger>(fp->ndefaults);
}

// Pushes an integer into the slot above the top, which may still hold an old value.
inline void pushInt(SQVM *v, uint32_t bits) {
    // Slots above the top may still hold a reference, which is released before its payload is
    // overwritten.
    Value &d = v->stack[static_cast<size_t>(v->top++)];
    if (d.isRef())
        d.release();
    d.type = OT_INTEGER;
    d.raw = Value::payload(bits);
}

Value incremented(SQVM *v, const Value &x, bool dec) {
    // Integer steps wrap at 32 bits, with adding 0xffffffff meaning minus one: 0x7fffffff + 1
    // gives -2147483648. Other types go through arith, which may call metamethods.
    if (x.type == OT_INTEGER)
        return Value(static_cast<SQInteger>(static_cast<uint32_t>(x.i) + (dec ? 0xffffffffu : 1u)));
    return arith(v, dec ? '-' : '+', x, Value(SQInteger(1)));
}

// Dispatch: with GCC and clang each handler jumps straight to the next one through a table of
// label addresses made from ACORN_OPCODES (one indirect jump per handler predicts better than
// the one shared by a switch); other compilers go back to the switch.
#if defined(__GNUC__)
#define ACORN_COMPUTED_GOTO 1
// the handler's label in the dispatch table
#define OPLABEL(name) op_##name:
// The next word is fetched without a bounds check, so the code must end in a return or a jump.
// Handlers that end in break instead return to the for loop's fetch and switch in both modes.
#define NEXT()                                                                                     \
    do {                                                                                           \
        ins = code[pc++];                                                                          \
        goto *kLabels[opOf(ins)];                                                                  \
    } while (0)
#else
// Without label addresses, NEXT leaves the switch and the for loop fetches the next instruction.
#define ACORN_COMPUTED_GOTO 0
#define OPLABEL(name)
#define NEXT() break
#endif

// A fused instruction that cannot run its whole sequence runs the first instruction of it.
#define RUN_AS(name)                                                                               \
    do {                                                                                           \
        ins = (ins & ~0xffu) | OP_##name;                                                          \
        goto dispatch;                                                                             \
    } while (0)

// The integer operations of the fused instructions, on the 32-bit patterns x and y.
#define INT_BINOPS(Y)                                                                              \
    Y(ADD, x + y)                                                                                  \
    Y(SUB, x - y)                                                                                  \
    Y(MUL, x *y)                                                                                   \
    Y(BAND, x &y)                                                                                  \
    Y(BOR, x | y)                                                                                  \
    Y(BXOR, x ^ y)                                                                                 \
    Y(SHL, x << (y & 31))                                                                          \
    Y(SHR, static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31)))                             \
    Y(USHR, x >> (y & 31))
#define INT_COMPARES(Y)                                                                            \
    Y(LT, <)                                                                                       \
    Y(LE, <=)                                                                                      \
    Y(GT, >)                                                                                       \
    Y(GE, >=)                                                                                      \
    Y(EQ, ==)                                                                                      \
    Y(NE, !=)

// These index the stack vector on each use, with no bounds check, so they stay correct after
// ensure reallocates it.
#define S(i) (v->stack[static_cast<size_t>(i)])
#define TOP() S(v->top - 1)
#define PUSH(x) (S(v->top++) = (x))
// The pc is stored in the frame before anything that can raise or run script code, so that error
// reports, debug hooks and re-entry at newframe see the current instruction.
#define SAVEPC() (v->frames[fi].pc = pc)

// Runs frames until the boundary frame returns or yields, or until a native suspends the thread.
// After any change of frame, control goes back to newframe, which reloads the cached closure,
// code, constants, base and pc, because those locals would otherwise describe the old frame.
RunResult run(SQVM *v) {
    SharedState *ss = v->ss;
    uint32_t ins;
newframe:
    size_t fi = v->frames.size() - 1;
    Closure *cl = v->frames[fi].callee.c;
    FuncProto *fp = cl->fp();
    const uint32_t *code = fp->code.data();
    const Value *consts = fp->consts.data();
    SQInteger base = v->frames[fi].base;
    uint32_t pc = v->frames[fi].pc;
    // The call event fires only for a frame starting at pc 0, not when control comes back to a
    // caller or a generator resumes midway.
    if (fp->debugInfo && pc == 0)
        debugEvent(v, 'c', fp, static_cast<SQInteger>(fp->line));
#if ACORN_COMPUTED_GOTO
#define ACORN_OP_LABEL(name, operand, word, pops, pushes, flow) &&op_##name,
#define ACORN_FUSED_LABEL(name, length, op0, op1, op2, op3) &&op_##name,
    // The table is built from the same opcode lists as the enum, so label order matches opcode
    // numbers exactly.
    static const void *const kLabels[OP_COUNT] = {ACORN_OPCODES(ACORN_OP_LABEL)
                                                      ACORN_FUSED_OPCODES(ACORN_FUSED_LABEL)};
#undef ACORN_FUSED_LABEL
#undef ACORN_OP_LABEL
    // a frame's first instruction is dispatched like every other one
    NEXT();
#endif
    for (;;) {
        ins = code[pc++];
    dispatch:
        switch (opOf(ins)) {
        case OP_NOP:
            OPLABEL(NOP);
            NEXT();
        case OP_LOADNULL:
            OPLABEL(LOADNULL);
            // The slot above the top is cleared in place, which also releases any value still left
            // there.
            S(v->top++).clear();
            NEXT();
        case OP_LOADTRUE:
            OPLABEL(LOADTRUE);
            PUSH(Value::boolean(true));
            NEXT();
        case OP_LOADFALSE:
            OPLABEL(LOADFALSE);
            PUSH(Value::boolean(false));
            NEXT();
        case OP_LOADINT:
            OPLABEL(LOADINT);
            PUSH(Value(static_cast<SQInteger>(sargOf(ins))));
            NEXT();
        case OP_LOADK:
            OPLABEL(LOADK);
            PUSH(consts[argOf(ins)]);
            NEXT();
        case OP_LOADLOCAL:
            OPLABEL(LOADLOCAL);
            {
                SQInteger t = v->top++;
                S(t) = S(base + argOf(ins));
                NEXT();
            }
        case OP_STORELOCAL:
            OPLABEL(STORELOCAL);
            // The value stays on the stack as the result of the assignment expression.
            S(base + argOf(ins)) = TOP();
            NEXT();
        case OP_LOADOUTER:
            OPLABEL(LOADOUTER);
            {
                // read before the push, which assigns into the stack
                const Value &val = cl->outers[argOf(ins)].ou->get();
                S(v->top) = val;
                ++v->top;
                NEXT();
            }
        case OP_STOREOUTER:
            OPLABEL(STOREOUTER);
            // The value stays on the stack as the result of the assignment.
            cl->outers[argOf(ins)].ou->get() = TOP();
            NEXT();
        case OP_POP:
            OPLABEL(POP);
            S(--v->top).clear();
            NEXT();
        case OP_POPN:
            OPLABEL(POPN);
            v->pop(argOf(ins));
            NEXT();
        case OP_DUP:
            OPLABEL(DUP);
            {
                SQInteger t = v->top++;
                // The slot index is taken before the increment, so S(t - 1) is the old top.
                S(t) = S(t - 1);
                NEXT();
            }
        case OP_DUP2:
            OPLABEL(DUP2);
            {
                // Copies the top pair, so [a, b] becomes [a, b, a, b].
                SQInteger t = v->top;
                S(t) = S(t - 2);
                S(t + 1) = S(t - 1);
                v->top += 2;
                NEXT();
            }
        case OP_LOADROOT:
            OPLABEL(LOADROOT);
            // A closure whose root is not a table uses the thread's root table.
            PUSH(cl->root.type == OT_TABLE ? cl->root : v->roottable);
            NEXT();
        case OP_GETGLOBAL:
            OPLABEL(GETGLOBAL);
            {
                // The value of a members entry is index << 1 | isMethod: 7 is method 3 and 6 is
                // field 3. Methods live on the class, and fields on each instance.
                const Value &key = consts[argOf(ins)];
                {
                    // fast paths: a field or method of an instance 'this', an own slot of a table
                    const Value &self = S(base);
                    Value *p = nullptr;
                    // (the pushes assign a temporary: it is gone before the jump to the next
                    // handler, which runs no destructors)
                    if (self.type == OT_INSTANCE) {
                        if ((p = self.in->klass()->members.t->find(key))) {
                            auto idx = static_cast<size_t>(p->i >> 1);
                            PUSH(derefWeak((p->i & 1) ? self.in->klass()->methods[idx].val
                                                      : self.in->fields[idx]));
                            NEXT();
                        }
                    } else if (self.type == OT_TABLE && (p = self.t->find(key))) {
                        PUSH(derefWeak(*p));
                        NEXT();
                    }
                }
                SAVEPC();
                // The slow path copies 'this' because getOrRaise may run script code that moves
                // the stack. The lookup falls back to the closure's root table.
                Value self = S(base);
                Value out = getOrRaise(v, self, key, GET_ROOT_FALLBACK);
                PUSH(std::move(out));
                break;
            }
        case OP_SETGLOBAL:
            OPLABEL(SETGLOBAL);
            {
                const Value &key = consts[argOf(ins)];
                {
                    Value &self = S(base);
                    Value *p = nullptr;
                    if (self.type == OT_INSTANCE) {
                        p = self.in->klass()->members.t->find(key);
                        // Only fields are written in place. A method name, like a table key not
                        // yet present, goes through setSlot, which decides what to do.
                        if (p && !(p->i & 1)) {
                            self.in->fields[static_cast<size_t>(p->i >> 1)] = TOP();
                            NEXT();
                        }
                    } else if (self.type == OT_TABLE && (p = self.t->find(key))) {
                        *p = TOP();
                        NEXT();
                    }
                }
                SAVEPC();
                // The value stays on the stack as the result of the assignment.
                Value val = TOP();
                Value self = S(base);
                setSlot(v, self, key, val, SET_ROOT_FALLBACK);
                break;
            }
        case OP_GET:
            OPLABEL(GET);
        case OP_GETTHIS:
            OPLABEL(GETTHIS);
            {
                Value &obj = S(v->top - 2);
                const Value &key = S(v->top - 1);
                // Only in-range non-negative indexes of items that are not weak references use
                // this path; negative indexes and weak items go to getOrRaise.
                if (obj.type == OT_ARRAY && key.type == OT_INTEGER && key.i >= 0 &&
                    static_cast<size_t>(key.i) < obj.a->items.size() &&
                    obj.a->items[static_cast<size_t>(key.i)].type != OT_WEAKREF) {
                    // the copy is taken before the array (held by obj until then) may go
                    obj = obj.a->items[static_cast<size_t>(key.i)];
                    --v->top; // an integer key holds no reference
                    NEXT();
                }
                if (obj.type == OT_TABLE) {
                    if (Value *p = obj.t->find(key)) {
                        obj = derefWeak(*p);
                        S(--v->top).clear();
                        NEXT();
                    }
                } else if (obj.type == OT_CLASS) {
                    // a member of a class, as 'base.f' reads it
                    if (Value *p = obj.cl->members.t->find(key)) {
                        // Uses the same index << 1 | isMethod encoding as instances, but class
                        // fields are stored with their attributes, hence .val.
                        auto idx = static_cast<size_t>(p->i >> 1);
                        obj = derefWeak((p->i & 1) ? obj.cl->methods[idx].val
                                                   : obj.cl->fields[idx].val);
                        S(--v->top).clear();
                        NEXT();
                    }
                }
                SAVEPC();
                Value o = obj, k = key;
                // GETTHIS differs only here: a missing name may fall back to the root table.
                Value r = getOrRaise(v, o, k, opOf(ins) == OP_GETTHIS ? GET_ROOT_FALLBACK : 0);
                S(v->top - 2) = std::move(r);
                S(--v->top).clear();
                break;
            }
        case OP_GETK:
            OPLABEL(GETK);
            {
                SAVEPC();
                Value o = TOP();
                // The key is a constant, and the object on top is replaced by the result.
                TOP() = getOrRaise(v, o, consts[argOf(ins)]);
                break;
            }
        case OP_SET:
            OPLABEL(SET);
            {
                Value &objSlot = S(v->top - 3);
                const Value &keySlot = S(v->top - 2);
                // Only in-range writes use this path; any other index goes through setSlot.
                if (objSlot.type == OT_ARRAY && keySlot.type == OT_INTEGER && keySlot.i >= 0 &&
                    static_cast<size_t>(keySlot.i) < objSlot.a->items.size()) {
                    // the value is both stored and the result, which takes obj's slot
                    objSlot.a->items[static_cast<size_t>(keySlot.i)] = S(v->top - 1);
                    objSlot = std::move(S(v->top - 1));
                    v->top -= 2; // the moved-from value and the integer key hold nothing
                    NEXT();
                }
            }
            {
                SAVEPC();
                Value val = S(v->top - 1), key = S(v->top - 2), obj = S(v->top - 3);
                // A nonzero operand allows the root-table fallback. The value is pushed back as
                // the expression's result.
                setSlot(v, obj, key, val, argOf(ins) ? SET_ROOT_FALLBACK : 0);
                v->pop(3);
                PUSH(std::move(val));
                break;
            }
        case OP_NEWSLOT:
            OPLABEL(NEWSLOT);
            {
                SAVEPC();
                Value val = S(v->top - 1), key = S(v->top - 2), obj = S(v->top - 3);
                // Like SET, but creating the slot; the stored value is the result.
                newSlot(v, obj, key, val);
                v->pop(3);
                PUSH(std::move(val));
                break;
            }
        case OP_DELETE:
            OPLABEL(DELETE);
            {
                SAVEPC();
                Value key = S(v->top - 1), obj = S(v->top - 2);
                // The result is whatever deleteSlot returns for the removed slot.
                Value r = deleteSlot(v, obj, key);
                v->pop(2);
                PUSH(std::move(r));
                break;
            }
        case OP_PREPCALL:
            OPLABEL(PREPCALL);
            {
                // fast paths as for GETGLOBAL: a member of an instance's class, an own slot of
                // a table (the key's slot takes the function, then the two swap)
                Value &objSlot = S(v->top - 2);
                Value &keySlot = S(v->top - 1);
                const Value *fn = nullptr;
                if (objSlot.type == OT_INSTANCE) {
                    if (const Value *p = objSlot.in->klass()->members.t->find(keySlot)) {
                        auto idx = static_cast<size_t>(p->i >> 1);
                        fn = (p->i & 1) ? &objSlot.in->klass()->methods[idx].val
                                        : &objSlot.in->fields[idx];
                    }
                } else if (objSlot.type == OT_TABLE) {
                    fn = objSlot.t->find(keySlot);
                }
                // The function is copied into the key slot and the two slots then swap, turning
                // [obj, key] into [fn, obj], so obj becomes 'this' for the CALL that follows.
                // Weakly held functions go to getOrRaise.
                if (fn && fn->type != OT_WEAKREF) {
                    keySlot = *fn;
                    keySlot.swap(objSlot);
                    NEXT();
                }
            }
            {
                SAVEPC();
                Value key = S(v->top - 1), obj = S(v->top - 2);
                Value fn = getOrRaise(v, obj, key, argOf(ins) ? GET_ROOT_FALLBACK : 0);
                S(v->top - 2) = std::move(fn);
                S(v->top - 1) = std::move(obj);
                break;
            }
        case OP_CALL:
            OPLABEL(CALL);
        case OP_TAILCALL:
            OPLABEL(TAILCALL);
            {
                SAVEPC();
                // The count includes 'this', so the callee sits nargs + 1 slots below the top.
                // Every call is charged against the operation budget.
                auto nargs = static_cast<SQInteger>(argOf(ins));
                SQInteger calleeIdx = v->top - nargs - 1;
                checkBudget(v);
                const Value &callee = S(calleeIdx);
                // A generator, a generator frame or a constructor frame cannot be replaced,
                // because each of them needs its own frame to finish.
                if (opOf(ins) == OP_TAILCALL && callee.type == OT_CLOSURE &&
                    !callee.c->fp()->isGenerator && v->frames[fi].generator.isNull() &&
                    !v->frames[fi].ctor && argsFit(callee.c->fp(), nargs)) {
                    // replace this frame: move callee and arguments down
                    bool boundary = v->frames[fi].boundary;
                    // The current frame's locals are about to be overwritten, so they are closed
                    // first. For example, with base 10, calleeIdx 15 and nargs 2, slots 15 to 17
                    // move to 9 to 11 and the top becomes 12.
                    v->closeOuters(base);
                    SQInteger dst = base - 1;
                    for (SQInteger i = 0; i <= nargs; ++i)
                        S(dst + i) = std::move(S(calleeIdx + i));
                    v->pop(v->top - (dst + nargs + 1));
                    v->frames.pop_back();
                    enterClosure(v, dst, nargs, boundary, false);
                    goto newframe;
                }
                if (callee.type == OT_CLOSURE) {
                    // the common call (exact arguments, no vargv, no bound environment, room on
                    // the stack) pushes its frame here; enterClosure does everything else
                    Closure *target = callee.c;
                    const FuncProto *tfp = target->fp();
                    // These conditions mirror the checks in enterClosure, so a change to one must
                    // be matched in the other. The frame's other fields keep their defaults: pc 0,
                    // no boundary, not a constructor.
                    if (nargs == static_cast<SQInteger>(tfp->nparams) && !tfp->varargs &&
                        !tfp->isGenerator && target->env.isNull() &&
                        v->frames.size() < kMaxFrames &&
                        calleeIdx + static_cast<SQInteger>(tfp->maxstack) <= kMaxStackSlots) {
                        v->ensure(static_cast<SQInteger>(tfp->maxstack) + nargs + 8);
                        CallFrame &f = v->frames.emplace_back();
                        f.callee = S(calleeIdx);
                        f.base = calleeIdx + 1;
                        goto newframe;
                    }
                    // A false result means a generator object was created in the callee slot, so
                    // the caller simply continues.
                    if (enterClosure(v, calleeIdx, nargs, false, false))
                        goto newframe;
                    NEXT();
                }
                // Natives run to completion in here. A true result means a script constructor
                // frame was pushed.
                if (callOther(v, calleeIdx, nargs, false, true))
                    goto newframe;
                // The native asked to suspend the thread. The frames stay as they are, and the
                // callee slot is recorded so that wakeupThread can store the wakeup value there.
                if (v->state == RunState::Suspending) {
                    v->state = RunState::Suspended;
                    v->suspendSlot = calleeIdx;
                    return RUN_SUSPENDED;
                }
                NEXT();
            }
        case OP_RETURN:
            OPLABEL(RETURN);
            {
                // The return event reports the line of the RETURN itself, at pc - 1.
                if (fp->debugInfo) {
                    SAVEPC();
                    debugEvent(v, 'r', fp, static_cast<SQInteger>(fp->lines[pc - 1]));
                }
                Value r = std::move(S(--v->top));
                // If the frame was the boundary of this run, run returns; otherwise the caller
                // continues with the result in its callee slot.
                if (leaveFrame(v, std::move(r)))
                    return RUN_RETURNED;
                goto newframe;
            }
        case OP_RETURNNULL:
            OPLABEL(RETURNNULL);
            if (fp->debugInfo) {
                SAVEPC();
                debugEvent(v, 'r', fp, static_cast<SQInteger>(fp->lines[pc - 1]));
            }
            if (leaveFrame(v, Value()))
                return RUN_RETURNED;
            goto newframe;
        case OP_JMP:
            OPLABEL(JMP);
            // Only backward jumps are charged against the budget, so any loop eventually hits the
            // operation limit. The offset is relative to the instruction after the jump.
            if (sargOf(ins) < 0) {
                SAVEPC();
                checkBudget(v);
            }
            pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins));
            NEXT();
        case OP_JZ:
            OPLABEL(JZ);
            {
                // The condition is popped and the jump is taken when it is false.
                bool f = isFalse(TOP());
                S(--v->top).clear();
                if (f)
                    pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins));
                NEXT();
            }
        case OP_JNZ:
            OPLABEL(JNZ);
            {
                bool f = isFalse(TOP());
                S(--v->top).clear();
                // Only a taken jump is charged against the budget.
                if (!f) {
                    SAVEPC();
                    checkBudget(v);
                    pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins));
                }
                NEXT();
            }
        case OP_AND:
            OPLABEL(AND);
            // Short-circuit: when jumping, the operand stays as the result; otherwise it is popped
            // and the right side is evaluated.
            if (isFalse(TOP()))
                pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins));
            else
                S(--v->top).clear();
            NEXT();
        case OP_OR:
            OPLABEL(OR);
            if (!isFalse(TOP()))
                pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins));
            else
                S(--v->top).clear();
            NEXT();
        case OP_ADD:
            OPLABEL(ADD);
        case OP_SUB:
            OPLABEL(SUB);
        case OP_MUL:
            OPLABEL(MUL);
            {
                Value &a = S(v->top - 2);
                const Value &b = S(v->top - 1);
                // Integers wrap at 32 bits: 0x7fffffff + 1 gives -2147483648. Everything else goes
                // to arith with copies of the operands, because metamethods may move the stack.
                if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
                    auto x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
                    uint32_t r = opOf(ins) == OP_ADD ? x + y : opOf(ins) == OP_SUB ? x - y : x * y;
                    a.i = static_cast<SQInteger>(r);
                    --v->top;
                    NEXT();
                }
                SAVEPC();
                Value x = a, y = b;
                Value r = arith(v,
                                opOf(ins) == OP_ADD   ? '+'
                                : opOf(ins) == OP_SUB ? '-'
                                                      : '*',
                                x, y);
                S(v->top - 2) = std::move(r);
                S(--v->top).clear();
                break;
            }
        case OP_DIV:
            OPLABEL(DIV);
        case OP_MOD:
            OPLABEL(MOD);
            {
                Value &a = S(v->top - 2);
                const Value &b = S(v->top - 1);
                // Only positive divisors use this path, which truncates toward zero (-7 / 2 is -3
                // and -7 % 2 is -1); zero and negative divisors go through arith.
                if (a.type == OT_INTEGER && b.type == OT_INTEGER && b.i > 0) {
                    a.i = opOf(ins) == OP_DIV ? a.i / b.i : a.i % b.i;
                    --v->top;
                    NEXT();
                }
                SAVEPC();
                Value x = S(v->top - 2), y = S(v->top - 1);
                Value r = arith(v, opOf(ins) == OP_DIV ? '/' : '%', x, y);
                S(v->top - 2) = std::move(r);
                S(--v->top).clear();
                break;
            }
        case OP_BAND:
            OPLABEL(BAND);
        case OP_BOR:
            OPLABEL(BOR);
        case OP_BXOR:
            OPLABEL(BXOR);
        case OP_SHL:
            OPLABEL(SHL);
        case OP_SHR:
            OPLABEL(SHR);
        case OP_USHR:
            OPLABEL(USHR);
            {
                Value &a = S(v->top - 2);
                const Value &b = S(v->top - 1);
                // Shift counts use the low 5 bits, so 1 << 33 gives 2. SHR shifts the signed value
                // (-8 >> 1 is -4), while USHR shifts the unsigned pattern.
                if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
                    auto x = static_cast<uint32_t>(a.i), y = static_cast<uint32_t>(b.i);
                    uint32_t r;
                    switch (opOf(ins)) {
                    case OP_BAND:
                        r = x & y;
                        break;
                    case OP_BOR:
                        r = x | y;
                        break;
                    case OP_BXOR:
                        r = x ^ y;
                        break;
                    case OP_SHL:
                        r = x << (y & 31);
                        break;
                    case OP_SHR:
                        r = static_cast<uint32_t>(a.i >> (y & 31));
                        break;
                    default:
                        r = x >> (y & 31);
                        break;
                    }
                    a.i = static_cast<SQInteger>(r);
                    --v->top;
                    NEXT();
                }
                SAVEPC();
                // The table is indexed by the opcode minus OP_BAND, so the six opcodes must stay
                // consecutive and in this order.
                static const char ops[] = {'&', '|', '^', 'l', 'r', 'u'};
                Value x = S(v->top - 2), y = S(v->top - 1);
                Value r = bitwise(v, ops[opOf(ins) - OP_BAND], x, y);
                S(v->top - 2) = std::move(r);
                S(--v->top).clear();
                break;
            }
        case OP_EQ:
            OPLABEL(EQ);
        case OP_NE:
            OPLABEL(NE);
            {
                // equals takes no thread and runs no script code, so this path needs no SAVEPC.
                bool e = equals(S(v->top - 2), S(v->top - 1));
                S(v->top - 2) = Value::boolean(opOf(ins) == OP_EQ ? e : !e);
                S(--v->top).clear();
                NEXT();
            }
        case OP_LT:
            OPLABEL(LT);
        case OP_LE:
            OPLABEL(LE);
        case OP_GT:
            OPLABEL(GT);
        case OP_GE:
            OPLABEL(GE);
        case OP_CMP3:
            OPLABEL(CMP3);
            {
                const Value &a = S(v->top - 2), &b = S(v->top - 1);
                SQInteger c;
                // Non-integers go through compare, which may call _cmp. CMP3 pushes the comparison
                // result itself rather than a boolean.
                if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
                    c = a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
                } else {
                    SAVEPC();
                    Value x = a, y = b;
                    c = compare(v, x, y);
                }
                Value &r = S(v->top - 2);
                switch (opOf(ins)) {
                case OP_LT:
                    r = Value::boolean(c < 0);
                    break;
                case OP_LE:
                    r = Value::boolean(c <= 0);
                    break;
                case OP_GT:
                    r = Value::boolean(c > 0);
                    break;
                case OP_GE:
                    r = Value::boolean(c >= 0);
                    break;
                default:
                    r = Value(c);
                    break;
                }
                S(--v->top).clear();
                NEXT();
            }
        case OP_NEG:
            OPLABEL(NEG);
            {
                SAVEPC();
                Value x = TOP();
                TOP() = negate(v, x);
                break;
            }
        case OP_NOT:
            OPLABEL(NOT);
            TOP() = Value::boolean(isFalse(TOP()));
            NEXT();
        case OP_BNOT:
            OPLABEL(BNOT);
            {
                // Only integers can be complemented, and any other type raises.
                if (TOP().type != OT_INTEGER) {
                    SAVEPC();
                    raiseMsg(v, std::string("attempt to perform a bitwise op on a ") +
                                    typeName(TOP()));
                }
                TOP().i = ~TOP().i;
                NEXT();
            }
        case OP_TYPEOF:
            OPLABEL(TYPEOF);
            {
                SAVEPC();
                Value x = TOP();
                TOP() = typeOf(v, x);
                break;
            }
        case OP_INSTANCEOF:
            OPLABEL(INSTANCEOF);
            {
                SAVEPC();
                Value cls = S(v->top - 1), obj = S(v->top - 2);
                // The right operand must be a class, while the left may be any value.
                if (cls.type != OT_CLASS)
                    raiseMsg(v, std::string("cannot apply instanceof between a ") + typeName(cls) +
                                    " and a " + typeName(obj));
                S(v->top - 2) = Value::boolean(instanceOf(obj, cls));
                S(--v->top).clear();
                break;
            }
        case OP_IN:
            OPLABEL(IN);
            {
                SAVEPC();
                // The object is on top and the key is below it, the reverse of GET.
                Value obj = S(v->top - 1), key = S(v->top - 2);
                bool r = hasKey(v, obj, key);
                S(v->top - 2) = Value::boolean(r);
                S(--v->top).clear();
                break;
            }
        case OP_CLONE:
            OPLABEL(CLONE);
            {
                SAVEPC();
                Value x = TOP();
                TOP() = cloneValue(v, x);
                break;
            }
        case OP_NEWTABLE:
            OPLABEL(NEWTABLE);
            PUSH(ref(ss->make<Table>()));
            NEXT();
        case OP_NEWARRAY:
            OPLABEL(NEWARRAY);
            PUSH(ref(ss->make<Array>()));
            NEXT();
        case OP_APPEND:
            OPLABEL(APPEND);
            {
                // code read from a file is verified, but not the kinds of the values it makes
                if (S(v->top - 2).type != OT_ARRAY) {
                    SAVEPC();
                    raiseMsg(v, "invalid instruction");
                }
                Value val = std::move(S(--v->top));
                // The memory budget is checked for the array's new size before the push.
                if (!allowAllocation(ss, (TOP().a->items.size() + 1) * sizeof(Value),
                                     kMaxContainerItems * sizeof(Value)))
                    raiseMsg(v, "not enough memory");
                TOP().a->items.push_back(std::move(val));
                break;
            }
        case OP_TABLESLOT:
            OPLABEL(TABLESLOT);
            {
                SAVEPC();
                Value val = S(v->top - 1), key = S(v->top - 2);
                // Table literal slots are set directly, so no metamethod runs, and the table stays
                // on the stack for the next slot.
                if (S(v->top - 3).type != OT_TABLE)
                    raiseMsg(v, "invalid instruction");
                if (key.isNull())
                    raiseMsg(v, "null cannot be used as index");
                S(v->top - 3).t->set(key, val);
                v->pop(2);
                break;
            }
        case OP_CLOSURE:
            OPLABEL(CLOSURE);
            {
                FuncProto *child = fp->children[argOf(ins)].fp;
                // The new closure's root is the thread's root table at creation time, not the
                // running closure's root.
                Closure *c = makeClosure(v, child, v->roottable);
                Value cv = ref(c);
                for (auto &oi : child->outers) {
                    // A captured local of this frame shares one Outer through findOuter; any other
                    // free variable is inherited from the running closure.
                    if (oi.fromLocal)
                        c->outers.push_back(ref(findOuter(v, base + oi.index)));
                    else
                        c->outers.push_back(cl->outers[oi.index]);
                }
                auto nd = static_cast<SQInteger>(child->ndefaults);
                // The defaults are the last ndefaults values on the stack, kept in order and then
                // popped.
                for (SQInteger i = v->top - nd; i < v->top; ++i)
                    c->defaults.push_back(S(i));
                v->pop(nd);
                PUSH(std::move(cv));
                break;
            }
        case OP_CLASS:
            OPLABEL(CLASS);
            {
                SAVEPC();
                Value attrs, basecls;
                // Bit 2 means that attributes are on top, and bit 1 that a base class is below
                // them; they are popped in that order.
                if (argOf(ins) & 2)
                    attrs = std::move(S(--v->top));
                if (argOf(ins) & 1)
                    basecls = std::move(S(--v->top));
                Value c = newClass(v, basecls, attrs);
                PUSH(std::move(c));
                break;
            }
        case OP_NEWMEMBER:
            OPLABEL(NEWMEMBER);
            {
                SAVEPC();
                Value val = S(v->top - 1), key = S(v->top - 2), attrs = S(v->top - 3);
                Value cls = S(v->top - 4);
                if (cls.type != OT_CLASS)
                    raiseMsg(v, "invalid instruction");
                // The stack goes from [class, attrs, key, val] to [class], so the class stays for
                // the next member. Bit 1 of the operand marks a static member.
                v->pop(3);
                classNewMember(v, cls.cl, key, val, attrs, argOf(ins) & 1, false);
                break;
            }
        case OP_INCLOCAL:
            OPLABEL(INCLOCAL);
            {
                // The operand is slot << 2 | postfix << 1 | decrement: 15 means slot 3, decrement,
                // push the old value.
                uint32_t a = argOf(ins);
                SQInteger slot = base + (a >> 2);
                if (S(slot).type == OT_INTEGER) {
                    SQInteger oldi = S(slot).i;
                    SQInteger newi = static_cast<SQInteger>(static_cast<uint32_t>(oldi) +
                                                            ((a & 1) ? 0xffffffffu : 1u));
                    S(slot).i = newi;
                    Value &dst = S(v->top++);
                    // The pushed slot may hold a stale reference, so it is cleared first.
                    dst.clear();
                    dst.type = OT_INTEGER;
                    dst.i = (a & 2) ? oldi : newi;
                    NEXT();
                }
                Value old = S(slot);
                // Only non-integers can raise or run script code here, so only they need the saved
                // pc.
                if (old.type != OT_INTEGER)
                    SAVEPC();
                Value nv = incremented(v, old, a & 1);
                S(slot) = nv;
                PUSH((a & 2) ? std::move(old) : std::move(nv));
                break;
            }
        case OP_INCOUTER:
            OPLABEL(INCOUTER);
            {
                SAVEPC();
                uint32_t a = argOf(ins);
                // Uses the same operand encoding as INCLOCAL, with an index into the closure's
                // free variables.
                Value old = cl->outers[a >> 2].ou->get();
                Value nv = incremented(v, old, a & 1);
                cl->outers[a >> 2].ou->get() = nv;
                PUSH((a & 2) ? std::move(old) : std::move(nv));
                break;
            }
        case OP_INCFIELD:
            OPLABEL(INCFIELD);
            {
                SAVEPC();
                uint32_t a = argOf(ins);
                Value key = S(v->top - 1), obj = S(v->top - 2);
                // Bit 4 selects the root-table fallback. Reading and writing separately means both
                // _get and _set may run. The stack goes from [obj, key] to [result].
                Value old = getOrRaise(v, obj, key, (a & 4) ? GET_ROOT_FALLBACK : 0);
                Value nv = incremented(v, old, a & 1);
                setSlot(v, obj, key, nv, (a & 4) ? SET_ROOT_FALLBACK : 0);
                v->pop(2);
                PUSH((a & 2) ? std::move(old) : std::move(nv));
                break;
            }
        case OP_INCGLOBAL:
            OPLABEL(INCGLOBAL);
            {
                SAVEPC();
                uint32_t a = argOf(ins);
                // The key's constant index is the next code word, which this consumes.
                const Value &key = consts[code[pc++]];
                Value self = S(base);
                Value old = getOrRaise(v, self, key, GET_ROOT_FALLBACK);
                Value nv = incremented(v, old, a & 1);
                setSlot(v, self, key, nv, SET_ROOT_FALLBACK);
                PUSH((a & 2) ? std::move(old) : std::move(nv));
                break;
            }
        case OP_PREPFOREACH:
            OPLABEL(PREPFOREACH);
            SAVEPC();
            prepForeach(v, S(base + argOf(ins)));
            NEXT();
        case OP_FOREACH:
            OPLABEL(FOREACH);
            {
                SAVEPC();
                // Each iteration is charged against the budget. The exit offset is the next code
                // word, relative to the instruction after it.
                checkBudget(v);
                SQInteger slot = base + argOf(ins);
                uint32_t exitOff = code[pc++];
                v->frames[fi].pc = pc;
                if (S(slot).type == OT_GENERATOR) {
                    // The generator runs as a frame of this loop: this instruction resumes it and
                    // runs again once it yields or returns, finding its value above the loop's
                    // four hidden slots.
                    Generator *g = S(slot).g;
                    // When the top is slot + 5, the generator has just yielded or returned its
                    // value into slot + 4. If it is now dead, that value was its return value,
                    // which is dropped, and the loop exits.
                    if (v->top == slot + 5) {
                        Value r = std::move(S(--v->top));
                        if (g->state == GEN_DEAD)
                            pc += exitOff;
                        else
                            S(slot + 2) = std::move(r);
                        break;
                    }
                    if (g->state == GEN_DEAD) {
                        pc += exitOff;
                        NEXT();
                    }
                    if (g->state == GEN_RUNNING)
                        raiseMsg(v, "cannot iterate generator");
                    // the index is counted before the resume, so a report from inside shows it
                    const Value &last = S(slot + 3);
                    // Generators count their own keys: 0 on the first step, then one more each
                    // time.
                    Value n(last.type == OT_INTEGER ? last.i + 1 : SQInteger(0));
                    S(slot + 1) = n;
                    S(slot + 3) = n;
                    // The saved pc goes back two words, to this FOREACH and its operand, so the
                    // instruction runs again once the generator yields or returns.
                    v->frames[fi].pc = pc - 2;
                    pushGeneratorFrame(v, g, v->top, false);
                    goto newframe;
                }
                if (!foreachStep(v, slot))
                    pc += exitOff;
                NEXT();
            }
        case OP_YIELD:
            OPLABEL(YIELD);
            {
                SAVEPC();
                // Only a frame that a generator resume pushed can yield.
                if (v->frames[fi].generator.isNull())
                    raiseMsg(v, "yield outside a generator");
                Value val = std::move(S(--v->top));
                bool boundary = v->frames[fi].boundary;
                yieldFrame(v, pc, std::move(val));
                // A generator resumed by resumeGenerator ends the run here. One resumed by FOREACH
                // or RESUME hands control back to the resuming frame.
                if (boundary)
                    return RUN_RETURNED;
                goto newframe;
            }
        case OP_RESUME:
            OPLABEL(RESUME);
            {
                SAVEPC();
                Value g = TOP();
                if (g.type != OT_GENERATOR)
                    raiseMsg(v, std::string("trying to resume a '") + typeName(g) +
                                    "',only genenerator can be resumed");
                // the generator runs as a frame of this loop; its value replaces it on the stack
                pushGeneratorFrame(v, g.g, v->top - 1, false);
                goto newframe;
            }
        case OP_TRY:
            OPLABEL(TRY);
            // A trap records its frame, the stack top to restore and the catch target; execute
            // uses all three when an error arrives.
            v->traps.push_back(Trap{static_cast<uint32_t>(fi), v->top,
                                    static_cast<uint32_t>(static_cast<int32_t>(pc) + sargOf(ins))});
            NEXT();
        case OP_POPTRAP:
            OPLABEL(POPTRAP);
            // Pops up to n traps from the end, without checking which frame they belong to.
            for (uint32_t n = argOf(ins); n > 0 && !v->traps.empty(); --n)
                v->traps.pop_back();
            NEXT();
        case OP_THROW:
            OPLABEL(THROW);
            {
                SAVEPC();
                Value err = std::move(S(--v->top));
                raise(v, err);
            }
        case OP_CLOSE:
            OPLABEL(CLOSE);
            // Free variables at or above the given local are closed, when a block's locals go out
            // of scope.
            v->closeOuters(base + argOf(ins));
            NEXT();
        case OP_GETBASE:
            OPLABEL(GETBASE);
            {
                Value b;
                // The owning class is held weakly. If it is gone or not a class, null is pushed.
                if (cl->owner.type == OT_WEAKREF) {
                    Value c = cl->owner.w->get();
                    if (c.type == OT_CLASS)
                        b = c.cl->base;
                }
                PUSH(std::move(b));
                break;
            }
        case OP_LINE:
            OPLABEL(LINE);
            SAVEPC();
            // The operand is the line number reported to the hook.
            debugEvent(v, 'l', fp, static_cast<SQInteger>(argOf(ins)));
            NEXT();

            // ---- fused instructions (see ACORN_FUSED_OPCODES)
#define LOCAL_INT_OP(name, expr)                                                                   \
    case OP_LI_##name:                                                                             \
        OPLABEL(LI_##name);                                                                        \
        {                                                                                          \
            const Value &a = S(base + argOf(ins));                                                 \
            if (a.type != OT_INTEGER)                                                              \
                RUN_AS(LOADLOCAL);                                                                 \
            const auto x = static_cast<uint32_t>(a.i);                                             \
            const auto y = static_cast<uint32_t>(sargOf(code[pc]));                                \
            pushInt(v, expr);                                                                      \
            pc += 2;                                                                               \
            NEXT();                                                                                \
        }
            // Fused sequences compute local op constant (LI_), local op local (LL_) or top op
            // constant (I_) on 32-bit patterns. Any operand that is not an integer makes RUN_AS
            // run only the first instruction, and the remaining words then run as ordinary
            // instructions. The compare-and-jump forms take their offset from the third word and
            // jump when the comparison fails.
            INT_BINOPS(LOCAL_INT_OP)
#undef LOCAL_INT_OP
#define LOCAL_LOCAL_OP(name, expr)                                                                 \
    case OP_LL_##name:                                                                             \
        OPLABEL(LL_##name);                                                                        \
        {                                                                                          \
            const Value &a = S(base + argOf(ins));                                                 \
            const Value &b = S(base + argOf(code[pc]));                                            \
            if (a.type != OT_INTEGER || b.type != OT_INTEGER)                                      \
                RUN_AS(LOADLOCAL);                                                                 \
            const auto x = static_cast<uint32_t>(a.i);                                             \
            const auto y = static_cast<uint32_t>(b.i);                                             \
            pushInt(v, expr);                                                                      \
            pc += 2;                                                                               \
            NEXT();                                                                                \
        }
            INT_BINOPS(LOCAL_LOCAL_OP)
#undef LOCAL_LOCAL_OP
#define INT_OP(name, expr)                                                                         \
    case OP_I_##name:                                                                              \
        OPLABEL(I_##name);                                                                         \
        {                                                                                          \
            Value &a = TOP();                                                                      \
            if (a.type != OT_INTEGER)                                                              \
                RUN_AS(LOADINT);                                                                   \
            const auto x = static_cast<uint32_t>(a.i);                                             \
            const auto y = static_cast<uint32_t>(sargOf(ins));                                     \
            a.raw = Value::payload(expr);                                                          \
            pc += 1;                                                                               \
            NEXT();                                                                                \
        }
            INT_BINOPS(INT_OP)
#undef INT_OP
#define LOCAL_INT_JUMP(name, cmp)                                                                  \
    case OP_LI_##name##_JZ:                                                                        \
        OPLABEL(LI_##name##_JZ);                                                                   \
        {                                                                                          \
            const Value &a = S(base + argOf(ins));                                                 \
            if (a.type != OT_INTEGER)                                                              \
                RUN_AS(LOADLOCAL);                                                                 \
            const bool holds = a.i cmp static_cast<SQInteger>(sargOf(code[pc]));                   \
            const int32_t off = sargOf(code[pc + 2]);                                              \
            pc += 3;                                                                               \
            if (!holds)                                                                            \
                pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + off);                        \
            NEXT();                                                                                \
        }
            INT_COMPARES(LOCAL_INT_JUMP)
#undef LOCAL_INT_JUMP
#define LOCAL_LOCAL_JUMP(name, cmp)                                                                \
    case OP_LL_##name##_JZ:                                                                        \
        OPLABEL(LL_##name##_JZ);                                                                   \
        {                                                                                          \
            const Value &a = S(base + argOf(ins));                                                 \
            const Value &b = S(base + argOf(code[pc]));                                            \
            if (a.type != OT_INTEGER || b.type != OT_INTEGER)                                      \
                RUN_AS(LOADLOCAL);                                                                 \
            const bool holds = a.i cmp b.i;                                                        \
            const int32_t off = sargOf(code[pc + 2]);                                              \
            pc += 3;                                                                               \
            if (!holds)                                                                            \
                pc = static_cast<uint32_t>(static_cast<int32_t>(pc) + off);                        \
            NEXT();                                                                                \
        }
            INT_COMPARES(LOCAL_LOCAL_JUMP)
#undef LOCAL_LOCAL_JUMP
        case OP_LL_GET:
            // Indexes a local array with a local integer. Anything other than an in-range item
            // that is not a weak reference runs just the first LOADLOCAL. The pc += 2 skips the
            // second load and the GET.
            OPLABEL(LL_GET);
            {
                const Value &a = S(base + argOf(ins));
                const Value &b = S(base + argOf(code[pc]));
                if (a.type != OT_ARRAY || b.type != OT_INTEGER || b.i < 0 ||
                    static_cast<size_t>(b.i) >= a.a->items.size())
                    RUN_AS(LOADLOCAL);
                const Value &item = a.a->items[static_cast<size_t>(b.i)];
                if (item.type == OT_WEAKREF)
                    RUN_AS(LOADLOCAL);
                S(v->top) = item;
                ++v->top;
                pc += 2;
                NEXT();
            }
        case OP_SETLOCAL_POP:
            OPLABEL(SETLOCAL_POP);
            {
                Value &dst = S(base + argOf(ins));
                Value &src = S(--v->top);
                // When the local is the top slot itself, store-then-pop leaves it empty, so it is
                // simply cleared.
                if (&dst != &src)
                    dst = std::move(src);
                else
                    src.clear();
                pc += 1;
                NEXT();
            }
        case OP_INCLOCAL_POP:
            OPLABEL(INCLOCAL_POP);
            {
                // Steps the local without pushing anything. A non-integer runs the full INCLOCAL,
                // and the POP that follows it removes its push.
                Value &x = S(base + (argOf(ins) >> 2));
                if (x.type != OT_INTEGER)
                    RUN_AS(INCLOCAL);
                x.raw = Value::payload(static_cast<uint32_t>(x.i) +
                                       ((argOf(ins) & 1) ? 0xffffffffu : 1u));
                pc += 1;
                NEXT();
            }
        default:
            SAVEPC();
            // An opcode with no handler raises a script error.
            raiseMsg(v, "invalid instruction");
        }
    }
}

} // namespace

// Runs frames from entryFrame up until the run's boundary frame leaves. An error is caught here
// and sent to the innermost trap belonging to this run; with no such trap, the error goes to the
// error handler if raiseerror is set, the run's frames and stack are removed, and the error is
// rethrown.
void execute(SQVM *v, size_t entryFrame, bool raiseerror, bool startWithError) {
    SharedState *ss = v->ss;
    // The check comes before this run's own counter is taken. Frames already pushed for the run
    // are unwound, since they would never be run.
    if (NativeRun::exhausted(ss)) {
        unwindTo(v, entryFrame);
        raiseMsg(v, "stack overflow");
    }
    NativeRun nativeRun(ss);
    // The depth counts the nested runs on this thread, and only the outermost run marks the thread
    // as running.
    v->runDepth++;
    if (v->runDepth == 1)
        v->state = RunState::Running;
    bool pendingError = startWithError;
    for (;;) {
        try {
            // A thread woken with an error throws it at the resume point, where the frames' traps
            // can catch it.
            if (pendingError) {
                pendingError = false;
                throw ScriptError{};
            }
            RunResult r;
            try {
                // Allocation failures and vector length errors become script errors, which the
                // outer catch below then handles.
                r = run(v);
            } catch (std::bad_alloc &) {
                raiseMsg(v, "not enough memory");
            } catch (std::length_error &) {
                raiseMsg(v, "not enough memory");
            }
            v->runDepth--;
            // A suspended run leaves the Suspended state that CALL set.
            if (r != RUN_SUSPENDED && v->runDepth == 0)
                v->state = RunState::Idle;
            return;
        } catch (ScriptError &) {
            Value err = v->lasterror;
            // Only traps of frames that belong to this run and still exist are used; those of
            // outer runs are left for their own execute.
            if (!v->traps.empty() && v->traps.back().frame >= entryFrame &&
                v->traps.back().frame < v->frames.size()) {
                // With notifyAll set, the handler also hears about errors that a trap catches.
                if (ss->notifyAll)
                    callErrorHandler(v, err);
                Trap t = v->traps.back();
                v->traps.pop_back();
                // The frames above the trap's frame are unwound, its pc moves to the catch target,
                // the stack returns to its height at TRY, and the error is pushed as the catch
                // value. The loop then calls run again, which reloads from the top frame.
                unwindTo(v, t.frame + 1);
                v->frames[t.frame].pc = t.target;
                v->pop(v->top - t.top);
                v->push(err);
                continue;
            }
            if (raiseerror)
                callErrorHandler(v, err);
            // The stack is cut back to the entry frame's callee slot, where the call began, or
            // kept at the current top if no frame of this run remains.
            SQInteger calleeIdx =
                v->frames.size() > entryFrame ? v->frames[entryFrame].base - 1 : v->top;
            unwindTo(v, entryFrame);
            if (v->top > calleeIdx)
                v->pop(v->top - calleeIdx);
            v->runDepth--;
            if (v->runDepth == 0)
                v->state = RunState::Idle;
            // lasterror is set again so that the caller finds this run's error, whatever the
            // handler and unwinding did meanwhile.
            v->lasterror = err;
            v->noteError();
            throw;
        }
    }
}

} // namespace acorn
