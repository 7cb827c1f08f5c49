// Hostile scripts end in script errors, never in a crash of the host.
#include "vm_fixture.h"

#include <string>

namespace {

// One case: the suffix of its generated test name, the script, and the exact message failure()
// must return.
struct Hostile {
    const char *name;
    std::string src;
    const char *error;
};

class HostileTest : public VmTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileTest, EndsInScriptError) {
    EXPECT_EQ(failure(GetParam().src), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Core, HostileTest,
    ::testing::Values(Hostile{"ScriptRecursion", "function f(n) { return 1 + f(n + 1); } f(0);",
                              "stack overflow"},
                      Hostile{"SuspendThroughNativeCall",
                              "newthread(function() { return [1].map(@(x) suspend(x)); }).call();",
                              "cannot suspend through native calls/metamethods"},
                      Hostile{"HugeArray", "array(1 << 30);", "not enough memory"},
                      Hostile{"NegativeArray", "array(-1);", "negative size"},
                      Hostile{"UnclosedAttributes", "class A </ a = 1", "expected 'IDENTIFIER'"},
                      Hostile{"UnclosedVarargs", "function f(... ", "expected ')'"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST_F(VmTest, OperationLimitStopsRunawayLoops) {
    // The budget holds for every later run until it is set again.
    acorn_setopslimit(v, 100000);
    EXPECT_EQ(failure("while (true) {}"), "operation limit exceeded");
    // The limit error is not swallowed by the catch around each stack overflow, so the endless for
    // loop still ends.
    EXPECT_EQ(failure("function f() { f(); } for (;;) { try { f(); } catch (e) {} }"),
              "operation limit exceeded");
    // Zero lifts the limit; the 200000 iterations below would exceed the old budget of 100000
    // operations.
    acorn_setopslimit(v, 0);
    EXPECT_EQ(output("local n = 0; for (local i = 0; i < 200000; i++) n++; print(n);"), "200000");
}

TEST_F(VmTest, MemoryLimitCapsSingleAllocations) {
    // A cap of one megabyte: 1 << 20 array slots alone take more than that, while array(1000)
    // below fits.
    acorn_setmemorylimit(v, 1 << 20);
    EXPECT_EQ(failure("array(1 << 20);"), "not enough memory");
    // The string doubles each round and fails once its next size passes the cap.
    EXPECT_EQ(failure("local s = \"x\"; while (true) s += s;"), "not enough memory");
    EXPECT_EQ(failure("local a = []; while (true) a.append(a.len());"), "not enough memory");
    EXPECT_EQ(failure("local a = []; while (true) a.push(0);"), "not enough memory");
    EXPECT_EQ(output("print(array(1000).len());"), "1000");
}

TEST_F(VmTest, SurvivesAfterErrorsAndKeepsAConsistentStack) {
    for (int i = 0; i < 3; ++i) {
        failure("function f(n) { return 1 + f(n + 1); } f(0);");
        // Each failed run, even one that ended in a stack overflow, leaves the stack empty.
        EXPECT_EQ(sq_gettop(v), 0);
    }
    EXPECT_EQ(output("print(\"still fine\");"), "still fine");
}

TEST_F(VmTest, ArbitraryBytesNeverCrashTheCompiler) {
    std::string junk;
    unsigned seed = 12345;
    for (int round = 0; round < 300; ++round) {
        junk.clear();
        for (int i = 0; i < 64; ++i) {
            // A fixed seed in a linear congruential generator gives the same 300 scripts of 64
            // bytes on every run.
            seed = seed * 1103515245u + 12345u;
            // The modulus also reaches the literal's terminating zero byte, so zero bytes appear
            // among the punctuation, quotes and digits.
            junk.push_back(
                static_cast<char>("(){}[];,.=+-*/%<>!&|^~?:@\"'#0a1 \n\\"[(seed >> 16) % 35]));
        }
        SQInteger top = sq_gettop(v);
        if (SQ_SUCCEEDED(sq_compilebuffer(v, junk.data(), static_cast<SQInteger>(junk.size()),
                                          "junk", SQFalse))) {
            // Scripts that do compile may loop forever, so they run under a budget of 10000
            // operations that is lifted again afterwards.
            acorn_setopslimit(v, 10000);
            sq_pushroottable(v);
            sq_call(v, 1, SQFalse, SQFalse);
            acorn_setopslimit(v, 0);
        }
        // Drops whatever the round left on the stack, such as the compiled closure.
        sq_settop(v, top);
    }
    EXPECT_EQ(output("print(1);"), "1");
}

// top.y is found only by walking the 200000 delegates down to the last table, where y was set.
TEST_F(VmTest, LongDelegateChainsAreWalkedWithoutRecursion) {
    // built from the bottom up, so each setdelegate only checks a short chain
    EXPECT_EQ(output("local top = { x = \"found\" }; local bottom = top;"
                     "for (local i = 0; i < 200000; i++) { local t = {}; bottom.setdelegate(t); "
                     "bottom = t; }"
                     "bottom.y <- \"deep\"; print(top.y);"),
              "deep");
}
