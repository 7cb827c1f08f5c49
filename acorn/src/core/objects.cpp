// Reference bookkeeping of the object kinds: what each one holds and how it lets go.
#include "state.h"

namespace acorn {

Obj::~Obj() = default;

void FuncProto::clearRefs() {
    consts.clear();
    children.clear();
    outers.clear();
    locals.clear();
}

void FuncProto::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    for (auto &v : consts)
        fn(v, ctx);
    for (auto &v : children)
        fn(v, ctx);
    fn(name, ctx);
    fn(source, ctx);
}

// The thread is checked first: an outer is open on a running frame's stack, or in a suspended
// generator's saved stack, or else closed and holding the value itself.
Value &Outer::get() {
    if (thread)
        return thread->at(index);
    if (gen)
        return gen->stack[static_cast<size_t>(index)];
    return closed;
}

// Only outers that still name this generator are closed; an index past the saved stack closes to
// null, and the list is emptied afterwards.
void Generator::closeOuters() {
    for (auto &o : outers) {
        Outer *ou = o.ou;
        if (ou->gen == this) {
            ou->closed = static_cast<size_t>(ou->index) < stack.size()
                             ? stack[static_cast<size_t>(ou->index)]
                             : Value();
            ou->gen = nullptr;
        }
    }
    outers.clear();
}

void Closure::clearRefs() {
    outers.clear();
    defaults.clear();
    env.clear();
    root.clear();
    owner.clear();
}

void Closure::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    fn(proto, ctx);
    for (auto &v : outers)
        fn(v, ctx);
    for (auto &v : defaults)
        fn(v, ctx);
    fn(env, ctx);
    fn(root, ctx);
    fn(owner, ctx);
}

void NativeClosure::clearRefs() {
    outers.clear();
    env.clear();
}

void NativeClosure::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    for (auto &v : outers)
        fn(v, ctx);
    fn(name, ctx);
    fn(env, ctx);
}

void Class::clearRefs() {
    base.clear();
    members.clear();
    fields.clear();
    methods.clear();
    attributes.clear();
    for (auto &m : meta)
        m.clear();
    constructor.clear();
}

void Class::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    fn(base, ctx);
    fn(members, ctx);
    for (auto &m : fields) {
        fn(m.val, ctx);
        fn(m.attrs, ctx);
    }
    for (auto &m : methods) {
        fn(m.val, ctx);
        fn(m.attrs, ctx);
    }
    fn(attributes, ctx);
    for (auto &m : meta)
        fn(m, ctx);
    fn(constructor, ctx);
}

// The release hook receives the instance's user pointer and a size of 0.
Instance::~Instance() {
    if (hook)
        hook(up, 0);
}

void Instance::clearRefs() {
    fields.clear();
}

void Instance::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    fn(cls, ctx);
    for (auto &v : fields)
        fn(v, ctx);
}

// Outers are closed before the stack is cleared so they keep the values, and the generator can
// never be resumed afterwards.
void Generator::clearRefs() {
    closeOuters();
    stack.clear();
    state = GEN_DEAD;
}

void Generator::visitRefs(void (*fn)(Value &, void *), void *ctx) {
    fn(closure, ctx);
    for (auto &v : stack)
        fn(v, ctx);
    for (auto &v : outers)
        fn(v, ctx);
}

// The buffer is zeroed and rounded up to whole max_align_t blocks plus one; with 16-byte blocks, n
// = 16 gives 2 blocks and n = 0 gives 1.
UserData::UserData(SQUnsignedInteger n)
    : Obj(OT_USERDATA), size(n), mem(new std::max_align_t[n / sizeof(std::max_align_t) + 1]()) {}

UserData::~UserData() {
    if (hook)
        hook(data(), static_cast<SQInteger>(size));
}

} // namespace acorn

// Closing every open outer here lets closures that outlive the thread keep reading their captured
// values instead of pointing into a freed stack.
SQVM::~SQVM() {
    closeOuters(0);
}

// Closes each open outer at or above slot from, copying the slot's value into it; the loop stops
// at the first outer below from, so the open list is kept with higher indices first.
void SQVM::closeOuters(SQInteger from) {
    while (openOuters && openOuters->index >= from) {
        acorn::Outer *o = openOuters;
        o->closed = stack[static_cast<size_t>(o->index)];
        o->thread = nullptr;
        openOuters = o->nextOpen;
        o->nextOpen = nullptr;
        // the open list held a reference
        acorn::Value drop(o, OT_OUTER);
        o->rc--;
    }
}

// Outers are closed before the stack is emptied so that they take the slot values first.
void SQVM::clearRefs() {
    closeOuters(0);
    stack.clear();
    top = 0;
    frames.clear();
    traps.clear();
    roottable.clear();
    lasterror.clear();
    errorHandler.clear();
    debugHook.clear();
}

void SQVM::visitRefs(void (*fn)(acorn::Value &, void *), void *ctx) {
    for (auto &v : stack)
        fn(v, ctx);
    for (auto &f : frames) {
        fn(f.callee, ctx);
        fn(f.generator, ctx);
    }
    fn(roottable, ctx);
    fn(lasterror, ctx);
    fn(errorHandler, ctx);
    fn(debugHook, ctx);
}
