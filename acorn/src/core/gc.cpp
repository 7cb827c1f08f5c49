// Freeing objects: reference counting frees at once; the cycle collector finds groups of
// objects that only reference each other.
#include "gc.h"

#include <new>

namespace acorn {

static void freeObject(Obj *o) {
    if (o->otype == OT_STRING) {
        auto *s = static_cast<String *>(o);
        s->ss->strings.remove(s);
        s->~String();
        ::operator delete(s);
    } else {
        delete o;
    }
}

void destroyObject(Obj *o) {
    // A string references nothing, so freeing it cannot cascade: no queue needed.
    if (o->otype == OT_STRING && !o->weak) {
        freeObject(o);
        return;
    }
    // Freeing one object releases others; a queue instead of recursion keeps long chains
    // (a linked list of a million tables) off the C stack.
    static thread_local Obj *pending = nullptr;
    static thread_local bool busy = false;
    if (o->gcprev) {
        o->gcprev->gcnext = o->gcnext;
        o->gcnext->gcprev = o->gcprev;
        o->gcprev = nullptr;
    }
    o->gcnext = pending;
    pending = o;
    if (busy)
        return;
    busy = true;
    while (pending) {
        Obj *x = pending;
        pending = x->gcnext;
        x->gcnext = nullptr;
        if (x->weak) {
            x->weak->target = nullptr;
            x->weak = nullptr;
        }
        freeObject(x);
    }
    busy = false;
}

static void decRef(Value &v, void *) {
    if (v.isRef() && v.type != OT_STRING)
        v.o->gcrefs--;
}

static void countRef(Value &v, void *) {
    if (v.isRef() && v.type != OT_STRING)
        v.o->gcrefs++;
}

static void markRef(Value &v, void *ctx) {
    if (v.isRef() && v.type != OT_STRING && v.o->gcrefs != -1) {
        v.o->gcrefs = -1;
        static_cast<std::vector<Obj *> *>(ctx)->push_back(v.o);
    }
}

std::vector<Value> findUnreachable(SharedState *ss) {
    Obj *head = &ss->gclist;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        o->gcrefs = o->rc;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        o->visitRefs(decRef, nullptr);
    std::vector<Obj *> work;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        if (o->gcrefs > 0)
            work.push_back(o);
    for (Obj *o : work)
        o->gcrefs = -1;
    while (!work.empty()) {
        Obj *o = work.back();
        work.pop_back();
        o->visitRefs(markRef, &work);
    }
    std::vector<Value> dead;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        if (o->gcrefs != -1)
            dead.emplace_back(o, o->otype);
    return dead;
}

SQInteger collectCycles(SharedState *ss) {
    std::vector<Value> dead = findUnreachable(ss);
    for (auto &v : dead)
        v.o->clearRefs();
    auto n = static_cast<SQInteger>(dead.size());
    dead.clear();
    return n;
}

void freeEverything(SharedState *ss) {
    Obj *head = &ss->gclist;
    std::vector<Value> all;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        all.emplace_back(o, o->otype);
    for (auto &v : all)
        v.o->clearRefs();
    all.clear();
    // Whatever is left is held from outside (leaked handles) and by the references clearRefs
    // keeps (a closure's prototype, an instance's class, a generator's closure). Drop the
    // outside holds and free what no other object references: freeing then follows those
    // references, so no object is freed while another still points at it.
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        o->gcrefs = 0;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext)
        o->visitRefs(countRef, nullptr);
    std::vector<Obj *> unreferenced;
    for (Obj *o = head->gcnext; o != head; o = o->gcnext) {
        o->rc = static_cast<uint32_t>(o->gcrefs);
        if (o->rc == 0)
            unreferenced.push_back(o);
    }
    for (Obj *o : unreferenced)
        destroyObject(o);
    // A cycle among the kept references would be left; free it anyway.
    while (head->gcnext != head) {
        Obj *o = head->gcnext;
        o->rc = 0;
        destroyObject(o);
    }
}

} // namespace acorn
