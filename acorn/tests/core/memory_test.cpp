// Reference counting, weak references, cycle collection and handles.
#include "vm_fixture.h"

// t holds the only strong reference, so setting it to null frees the table at once and ref()
// yields null without any collector run.
TEST_F(VmTest, WeakReferenceClearsWhenTheLastStrongReferenceGoes) {
    EXPECT_EQ(output("local t = { a = 1 }; local w = t.weakref(); local before = w.ref() != null;"
                     "t = null; print(before + \" \" + (w.ref() == null));"),
              "true true");
}

// a and b point at each other, so neither count reaches zero when make returns and the weak
// reference still sees a; only collectgarbage frees them, and its count must cover at least these
// two tables.
TEST_F(VmTest, CyclesAreFreedOnlyByTheCollector) {
    EXPECT_EQ(
        output(
            "function make() { local a = {}, b = { peer = a }; a.peer <- b; return a.weakref(); }"
            "local w = make(); local alive = w.ref() != null; local n = collectgarbage();"
            "print(alive + \" \" + (w.ref() == null) + \" \" + (n >= 2));"),
        "true true true");
}

TEST_F(VmTest, CollectorKeepsWhatTheStackAndHandlesHold) {
    // held reaches itself, so it lives only through the root table slot and its own cycle.
    ASSERT_TRUE(run("held <- {}; held.me <- held;"));
    sq_newtable(v);
    HSQOBJECT handle;
    sq_getstackobj(v, -1, &handle);
    // The added reference is the only thing that keeps the new table alive once it is popped
    // below.
    sq_addref(v, &handle);
    sq_pop(v, 1);
    sq_collectgarbage(v);
    EXPECT_EQ(output("print(held.me == held);"), "true");
    // One, the single sq_addref above; the collector run did not take it away.
    EXPECT_EQ(sq_getrefcount(v, &handle), 1u);
    sq_pushobject(v, handle);
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    sq_pop(v, 1);
    // Dropping the last host reference frees the table, which sq_release reports as true.
    EXPECT_TRUE(sq_release(v, &handle));
}

TEST_F(VmTest, CloseFreesCyclesClosuresThreadsAndSuspendedGenerators) {
    // everything left here must be freed by sq_close (the sanitizer build checks for leaks)
    EXPECT_TRUE(run("local t = {}; t.self <- t; function f() { return t; } t.f <- f;"
                    "class K { me = null; constructor() { me = this; } } keep <- K();"
                    "function g() { yield 1; yield 2; } gen <- g(); resume gen;"
                    "th <- newthread(function() { suspend(1); }); th.call();"
                    "local arr = [1]; arr.append(arr); root_arr <- arr;"));
}

// A host that never releases its handles: sq_close (in TearDown) still frees everything, and
// never an object that another one still points at (the sanitizer build checks).
TEST_F(VmTest, CloseFreesWhatLeakedHandlesHold) {
    ASSERT_TRUE(run("class K { function f() { return 1; } } function g() { yield 1; }"
                    "fn <- function() { return 2; }; inst <- K(); gen <- g();"));
    for (const char *name : {"fn", "inst", "gen", "K"}) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << name;
        HSQOBJECT leaked;
        sq_getstackobj(v, -1, &leaked);
        sq_addref(v, &leaked);
        sq_pop(v, 2);
    }
}

TEST_F(VmTest, ReleaseHookRunsWhenUserdataIsFreed) {
    // Static because the hook is a capture-less lambda turned into a plain function pointer; reset
    // so each run starts at zero.
    static int released = 0;
    released = 0;
    SQUserPointer p = sq_newuserdata(v, 16);
    ASSERT_NE(p, nullptr);
    sq_setreleasehook(v, -1, [](SQUserPointer, SQInteger size) -> SQInteger {
        released += static_cast<int>(size);
        return 0;
    });
    // Popping drops the last reference, so the hook runs here with the 16-byte size, before
    // sq_close.
    sq_pop(v, 1);
    EXPECT_EQ(released, 16);
}
