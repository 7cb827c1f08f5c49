// The base library and default delegates where our behaviour is chosen, not recorded: errors
// instead of crashes, robustness against callbacks that change what they work on.
#include "script_runner.h"

#include <gtest/gtest.h>

namespace {

// One script, the suffix of its test name, and everything it must print.
struct Case {
    const char *name;
    const char *script;
    const char *expected;
};

class BaseLibrary : public ::testing::TestWithParam<Case> {};

// The case must compile and finish without an uncaught error, and its printed text must equal
// expected exactly.
TEST_P(BaseLibrary, PrintsExpectedOutput) {
    const Case &c = GetParam();
    // Scripts print possibly-null values through show(): "" + null is an address form.
    ScriptRun run = run_script(
        std::string("function show(x) { return x == null ? \"null\" : \"\" + x; }\n") + c.script);
    ASSERT_TRUE(run.compiled) << run.err;
    EXPECT_TRUE(run.succeeded) << run.err;
    // Further worked values: both 1e20 and -1e20 become -2147483648, the lowest 32-bit integer,
    // and 2.9 truncates to 2; the filter whose callback clears the array keeps only the first item
    // it saw; the inconsistent sort still sums to 4950, that is 0 + 1 + ... + 99, so no element is
    // lost.
    EXPECT_EQ(run.out, c.expected);
}

// Worked values: array(2, 7) gives 7 + 7 = 14; each compare call that grows the array appends one
// zero, so length 9 counts six calls on three items; "4294967297" is 2^32 + 1, whose low 32 bits
// give 1, and "FFFFFFFF" as 32 bits is -1; "\xe9" as a signed char is -23, which tolower leaves
// alone; find(2) matches 2.0 at index 1 but not the string "2"; find("", 3) is null because the
// start must lie before the end, while find("", 2) gives 2.
const Case cases[] = {
    {"NegativeArraySizeIsAnError", "try { array(-1); } catch (e) print(e);", "negative size"},
    {"NegativeResizeIsAnError", "try { [1].resize(-5); } catch (e) print(e);", "negative size"},
    {"ArrayFillIsOptional",
     "local a = array(2, 7); print(a[0] + a[1] + \" \" + show(array(1)[0]));", "14 null"},
    // the sort works in place: a compare function that removes items stops it, one that adds
    // items leaves them after the sorted ones
    {"SortCompareThatEmptiesTheArray",
     "local a = [3, 1, 2]; try { a.sort(function(x, y) { a.clear(); return x <=> y; }); }"
     "catch (e) print(e + \": \"); print(a.len());",
     "the array was resized while sorting: 0"},
    {"SortCompareThatGrowsTheArray",
     "local a = [3, 1, 2]; a.sort(function(x, y) { a.append(0); return x <=> y; });"
     "print(a[0] + \" \" + a[1] + \" \" + a[2] + \" \" + a.len());",
     "1 2 3 9"},
    {"SortWithInconsistentCompareKeepsEveryElement",
     "local a = []; for (local i = 0; i < 100; i++) a.append(i);"
     "try { a.sort(@(x, y) (x * 7 + y) % 3 - 1); } catch (e) print(e + \": \");"
     "local s = 0; foreach (v in a) s += v; print(s);",
     "inconsistent compare function: 4950"},
    {"SortKeepsWeakReferences",
     "local t = [{n = 2}, {n = 1}]; local a = [t[0].weakref(), t[1].weakref()];"
     "a.sort(@(x, y) x.ref().n <=> y.ref().n); print(typeof a.top() + \" \" + a[0].n + a[1].n);",
     "weakref 12"},
    {"SortErrorLeavesArrayIntact",
     "local a = [3, 1, 2]; try { a.sort(@(x, y) x < y); } catch (e) print(e + \": \");"
     "foreach (v in a) print(v);",
     "numeric value expected as return value of the compare function: 312"},
    {"MapCallbackThatShrinksTheArray",
     "local a = [1, 2, 3, 4]; local m = a.map(function(v) { a.pop(); return v * 10; });"
     "print(m.len() + \" \" + m[0] + \" \" + m[1] + \" \" + show(m[3]));",
     "4 10 20 null"},
    {"FilterAndReduceSeeChangesSafely",
     "local a = [1, 2, 3, 4]; print(a.filter(function(i, v) { a.clear(); return true; }).len());"
     "print(\" \" + [1, 2, 3].reduce(function(x, y) { return x + y; }));",
     "1 6"},
    {"FindUsesEqualityAcrossNumbers", "print([\"2\", 2.0, 2].find(2) + \" \" + [1.5].find(1.5));",
     "1 0"},
    {"StringFindStartOutsideIsNull",
     "print(show(\"abc\".find(\"c\", 5)) + \" \" + show(\"abc\".find(\"a\", -1)) + \" \" + "
     "show(\"abc\".find(\"\", 3)) + \" \" + \"abc\".find(\"\", 2));",
     "null null null 2"},
    {"StringFindStopsAtAZeroByte", "print(show(\"a\\0b\".find(\"b\")) + \" \" + \"a\\0b\".len());",
     "null 3"},
    {"StringToIntegerKeepsTheLowThirtyTwoBits",
     "print(\"4294967297\".tointeger() + \" \" + \"-4294967297\".tointeger() + \" \" + "
     "\"FFFFFFFF\".tointeger(16) + \" \" + \"99999999999999999999\".tointeger());",
     "1 -1 -1 -1"},
    {"StringToIntegerRejectsBadBase", "try { \"10\".tointeger(1); } catch (e) print(e);",
     "cannot convert the string"},
    {"FloatOutOfRangeToInteger",
     "print((1e20).tointeger() + \" \" + (-1e20).tointeger() + \" \" + (2.9).tointeger());",
     "-2147483648 -2147483648 2"},
    {"CaseMappingIsAsciiOnly", "print(\"\\xe9A\".tolower()[0] + \" \" + \"abc\".toupper());",
     "-23 ABC"},
    {"RawDeleteOfMissingKeyIsNull",
     "local t = {a = 1}; print(show(t.rawdelete(\"b\")) + \" \" + t.rawdelete(\"a\") + \" \" + "
     "t.len());",
     "null 1 0"},
    {"GetStackInfosOfCaller",
     "function f(x) { return getstackinfos(1).locals.x; } print(f(7) + \" \" + "
     "show(getstackinfos(99)));",
     "7 null"},
    {"TypeIgnoresTypeofMetamethod",
     "class K { function _typeof() { return \"kk\"; } } print(type(K()) + \" \" + typeof K());",
     "instance kk"},
    {"DebugHookSeesLinesOfDebugCode",
     "enabledebuginfo(true); local f = compilestring(\"local x = 1;\\nx++;\\nreturn x;\");"
     "local lines = 0; setdebughook(function(type, src, line, name) { if (type == 'l') lines++; });"
     "f(); setdebughook(null); print(lines > 0);",
     "true"},
    {"ThreadGetStackInfos",
     "local t = newthread(function() { local inside = 5; suspend(1); });"
     "t.call(); local found = null;"
     "for (local l = 0; l < 3; l++) { local i = t.getstackinfos(l); if (i != null && \"inside\" in "
     "i.locals) found = i.locals.inside; }"
     "print(found);",
     "5"},
};

// The name generator makes each case's name the test name suffix, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BaseLibrary, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// An uncaught throw ends the run, and the whole report, call stack and locals, lands in err.
TEST(BaseLibraryErrors, UncaughtErrorReportNamesTheFunctionAndLocals) {
    ScriptRun run = run_script("function fail(a) { local b = 2.5; throw \"boom\"; }\nfail(\"x\");");
    EXPECT_FALSE(run.succeeded);
    // Frames run innermost first; the locals list the failing frame's b, a and this, then the main
    // chunk's vargv and this, with numbers bare and strings quoted.
    EXPECT_EQ(run.err, "\nAN ERROR HAS OCCURED [boom]\n\nCALLSTACK\n"
                       "*FUNCTION [fail()] test line [1]\n*FUNCTION [main()] test line [2]\n\n"
                       "LOCALS\n[b] 2.5\n[a] \"x\"\n[this] TABLE\n[vargv] ARRAY\n[this] TABLE\n");
}

TEST(BaseLibraryErrors, CompilerReportGoesToTheErrorStream) {
    // columns on the first line count from 0
    ScriptRun run = run_script("local x = ;");
    // A compile error means the script never ran, so only compiled is checked before the message.
    EXPECT_FALSE(run.compiled);
    EXPECT_EQ(run.err, "test line = (1) column = (11) : error expression expected\n");
}

} // namespace
