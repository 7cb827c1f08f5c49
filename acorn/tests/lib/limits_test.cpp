// The bounds the fuzz targets rely on: an operation budget and a memory limit turn endless
// loops and huge allocations into script errors that the script or the host sees.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

struct Limited {
    const char *name;
    SQInteger ops;
    size_t bytes;
    const char *script;
    const char *expected;
};

class Limits : public ::testing::TestWithParam<Limited> {};

TEST_P(Limits, EndAsScriptErrors) {
    const Limited &c = GetParam();
    std::string out, err;
    HSQUIRRELVM v = open_capturing_vm(&out, &err);
    acorn_setopslimit(v, c.ops);
    acorn_setmemorylimit(v, c.bytes);
    const std::string source = c.script;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(
        v, source.data(), static_cast<SQInteger>(source.size()), "limits", SQFalse)));
    sq_pushroottable(v);
    // what the script printed, or the error that ended it
    const bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    std::string result = out;
    if (!ok) {
        const SQChar *message = "";
        sq_getlasterror(v);
        sq_getstring(v, -1, &message);
        result += std::string("error: ") + message;
    }
    close_capturing_vm(v);
    EXPECT_EQ(result, c.expected);
}

const Limited cases[] = {
    // the budget is the host's bound: a script cannot catch it and go on
    {"EndlessLoop", 100000, 0, "try { while (true) {} } catch (e) print(e);",
     "error: operation limit exceeded"},
    {"EndlessRecursionThroughSort", 100000, 0,
     "function f(a, b) { [2, 1].sort(f); return 0; } try { f(1, 2); } catch (e) print(e);",
     "stack overflow"},
    // each step copies the whole string: the budget counts the bytes copied, not only the steps
    {"StringGrownStepByStep", 100000, 64 << 20,
     "local s = \"\"; for (local i = 0; i < 40000; i++) s += \"x\"; print(s.len());",
     "error: operation limit exceeded"},
    {"HugeArray", 0, 1 << 20, "try { array(10000000, 1); } catch (e) print(e);",
     "not enough memory"},
    {"GrowingString", 0, 1 << 20,
     "local s = \"x\"; try { while (true) s += s; } catch (e) print(e);", "not enough memory"},
    {"NoLimitByDefault", 0, 0, "local n = 0; for (local i = 0; i < 300000; i++) n++; print(n);",
     "300000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Limits, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Limited> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// Past the budget, the catch blocks that unwind a deep recursion each concatenate: only steps
// (calls, jumps) raise again, so the unwinding ends with each level's own value.
TEST(Limits, CatchBlocksUnwindPastTheBudget) {
    std::string out, err;
    HSQUIRRELVM v = open_capturing_vm(&out, &err);
    acorn_setopslimit(v, 5000);
    const std::string source =
        "function level(n) { try { return level(n + 1); } catch (e) { return n + \" \" + e; } }\n"
        "return level(0);";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(
        v, source.data(), static_cast<SQInteger>(source.size()), "unwind", SQFalse)));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
    const SQChar *result = "";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &result)));
    EXPECT_STREQ(result, "4999 operation limit exceeded");
    close_capturing_vm(v);
}

} // namespace
