// The language as scripts see it, including where Acorn deliberately differs from the
// reference interpreter (which crashes or returns garbage there).
#include "vm_fixture.h"

namespace {

// One script case: name becomes the test name, src is run, and expected is the exact printed text.
struct Case {
    const char *name;
    const char *src;
    const char *expected;
};

// Worked outputs: 1 << 33 shifts by 33 % 32 = 1 and gives 2, -8 >> 33 gives -4, and -1 >>> 36 is
// 0xFFFFFFFF >>> 4 = 268435455. In the foreach case, the first walk prints 1, switches to [9, 8,
// 7, 6] and goes on at index 1 with 8, 7 and 6. The second walk prints 1, then y and z of the
// array swap() stored. The third ignores the store to d and prints 1 and 2, giving 18761yz12.
const Case kCases[] = {
    // The interpreter runs common sequences of locals and small integers as one instruction;
    // these cases take the paths where the values are of other kinds.
    {"arithmetic on locals of other kinds",
     "local a = 1.5; local s = \"x\"; local i = 2;"
     "print((a + 1) + \" \" + (s + 1) + \" \" + (i * a) + \" \" + (a + i) + \" \" + (i << 1));",
     "2.5 x1 3 3.5 4"},
    {"comparisons of locals of other kinds",
     "local f = 0.5, t = \"a\", u = \"b\", m = 1.0, i = 2, r = \"\";"
     "if (f < 1) r += \"a\"; if (u > t) r += \"b\"; if (f == 0) r += \"x\"; else r += \"c\";"
     "if (m == 1) r += \"d\"; if (i >= m) r += \"e\"; print(r);",
     "abcde"},
    {"a jump into the middle of a common sequence",
     "local c = true, x = 10, y = 20; print(((c ? x : y) + 1) + \" \" + ((!c ? x : y) + 1));",
     "11 21"},
    {"array items read through locals",
     "local arr = [1, 2], k = 5, z = 0, tb = {}; local wa = [tb.weakref()];"
     "try { print(arr[k]); } catch (e) print(e + \" \" + typeof wa[z]);",
     "the index '5' does not exist table"},
    {"statement increments and stores of other kinds",
     "local g = 1.5; g++; local h = 0; h = g; local big = 2147483647; big++;"
     "print(g + \" \" + h + \" \" + big);",
     "2.5 2.5 -2147483648"},
    {"integers wrap at 32 bits", "print((2147483647 + 1) + \" \" + (-2147483647 - 1 - 1));",
     "-2147483648 2147483647"},
    {"min divided by minus one wraps",
     "local m = -2147483647 - 1; print((m / -1) + \" \" + (m % -1));", "-2147483648 0"},
    {"integer modulo by zero raises", "try { print(5 % 0); } catch (e) print(e);",
     "division by zero"},
    {"shift counts are taken modulo 32",
     "print((1 << 33) + \" \" + (-8 >> 33) + \" \" + (-1 >>> 36));", "2 -4 268435455"},
    {"floats are single precision", "print((0.1 + 0.2 == 0.3) + \" \" + 16777217.0);",
     "true 1.67772e+07"},
    {"closures share captured variables",
     "local fs = []; for (local i = 0; i < 3; i++) { local j = i; fs.append(@() j * 10); }"
     "local n = 0; local inc = function() { n++; }; inc(); inc();"
     "print(fs[0]() + fs[2]() + \" \" + n);",
     "20 2"},
    {"default parameters are evaluated once",
     "local k = 1; function f(a, b = k * 2) { return a + b; } k = 5;"
     "print(f(1) + \" \" + f(1, 1));",
     "3 2"},
    // the loop copies the variable again only when the body may change it: check that every
    // way to change it is seen (a store before continue, a closure) and that other stores
    // leave the walk alone
    {"a foreach over a local variable walks what the variable holds",
     "local a = [1, 2, 3], s = \"\";"
     "foreach (v in a) { s += v; if (v == 1) { a = [9, 8, 7, 6]; continue; } }"
     "local b = [1, 2]; local swap = function() { b = [\"x\", \"y\", \"z\"]; };"
     "foreach (v in b) { s += v; swap(); }"
     "local c = [1, 2], d = c; foreach (v in c) { s += v; d = [5, 5, 5]; } print(s);",
     "18761yz12"},
    {"varargs", "function f(a, ...) { return a + vargv.len(); } print(f(1, 2, 3));", "3"},
    {"generators",
     "function g(n) { for (local i = 0; i < n; i++) yield i * i; return -1; }"
     "local s = \"\"; foreach (x in g(4)) s += x + \",\"; local h = g(1); resume h; print(s + "
     "resume h);",
     "0,1,4,9,-1"},
    {"closures inside a generator share its variables across yields",
     "function g() { local n = 0; local inc = function() { n++; }; while (true) { inc(); yield n; "
     "} }"
     "local it = g(); local a = resume it; local b = resume it; local c = resume it; print(a + \" "
     "\" + b + \" \" + c);",
     "1 2 3"},
    {"classes, inheritance and base calls",
     "class A { v = 1; constructor(x) { v = x; } function get() { return v; } }"
     "class B extends A { constructor(x) { base.constructor(x * 2); } function get() { return "
     "base.get() + 1; } }"
     "local b = B(5); print(b.get() + \" \" + (b instanceof A));",
     "11 true"},
    {"metamethods",
     "class V { x = 0; constructor(a) { x = a; } function _add(o) { return V(x + o.x); }"
     " function _tostring() { return \"V\" + x; } function _cmp(o) { return x <=> o.x; } }"
     "print((V(1) + V(2)) + \" \" + (V(1) < V(2)));",
     "V3 true"},
    {"tables keep every key through strided keys, deletes while iterating and regrowth",
     "local t = {}; local n = 0;"
     "for (local i = 0; i < 3000; i++) t[i * 65536] <- i;"
     "for (local i = 0; i < 3000; i += 2) delete t[i * 65536];"
     "foreach (k, v in t) { if (v % 3 == 0) delete t[k]; n += v; }"
     "for (local i = -500; i < 0; i++) t[i] <- i;"
     "local s = 0; foreach (k, v in t) s += v;"
     "print(t.len() + \" \" + n + \" \" + s + \" \" + (4 * 65536 in t) + \" \" + (5 * 65536 in "
     "t));",
     "1500 2250000 1374750 false true"},
    {"strings built in different ways are one string",
     "local a = \"\"; for (local i = 0; i < 300; i++) a += i % 10;"
     "local b = \"\"; for (local j = 0; j < 30; j++) b += \"0123456789\";"
     "local t = {}; t[a] <- 1; t[b] <- 2; t[a.slice(0, 299) + \"9\"] <- 3;"
     "print((a == b) + \" \" + t.len() + \" \" + t[b] + \" \" + (a.slice(1) == b.slice(1)));",
     "true 1 3 true"},
    {"floats print like %g",
     "print(0.25 + \" \" + (-12.5) + \" \" + 0.00001 + \" \" + 0.0001 + \" \" + 123456.0 + \" \" +"
     " 1234567.0 + \" \" + 0.1 + \" \" + (-0.0) + \" \" + 123456.5 + \" \" + 0.000244140625 +"
     " \" \" + (1.0 / 3) + \" \" + 99999.75 + \" \" + (-7.0).tostring());",
     "0.25 -12.5 1e-05 0.0001 123456 1.23457e+06 0.1 -0 123456 0.000244141 0.333333 99999.8 -7"},
    {"metamethods added to a delegate later and kept by clones",
     "local d = { x = 1 }; local t = {}.setdelegate(d); local log = \"\";"
     "log += t.x; t.n <- 2; delete t.n;"
     "d._get <- function(k) { return \"got \" + k; };"
     "log += \" \" + t.y;"
     "local d2 = clone d; d2._newslot <- function(k, v) { this.rawset(k, v * 10); };"
     "local u = {}.setdelegate(d2); u.z <- 4;"
     "local c = clone d2; local w = {}.setdelegate(c); w.q <- 5;"
     "log += \" \" + u.z + \" \" + u.w + \" \" + w.q;"
     "print(log);",
     "1 got y 40 got w 50"},
    {"delegation",
     "local d = { function hi() { return \"hi \" + name; } }; local t = { name = \"t\" "
     "}.setdelegate(d);"
     "print(t.hi());",
     "hi t"},
    {"exceptions unwind nested calls",
     "function f(n) { if (n == 0) throw { code = 7 }; return f(n - 1); }"
     "try { f(50); } catch (e) print(e.code);",
     "7"},
    {"threads suspend and wake up",
     "local t = newthread(function(a) { local b = suspend(a + 1); return b * 2; });"
     "local x = t.call(1); local y = t.wakeup(10); print(x + \" \" + y);",
     "2 20"},
    {"switch falls through",
     "local s = \"\"; switch (2) { case 1: s += \"1\"; case 2: s += \"2\"; case 3: s += \"3\"; "
     "break; default: s += \"d\"; }"
     "print(s);",
     "23"},
    {"enums and constants are compile-time", "enum E { a, b = 10, c } const K = 3; print(E.c + K);",
     "4"},
    {"tail calls do not grow the stack",
     "function loop(n) { if (n == 0) return \"done\"; return loop(n - 1); } print(loop(1000000));",
     "done"},
    {"string indexing and foreach",
     "local s = \"\"; foreach (i, c in \"AB\") s += i + \":\" + c + \" \"; print(s + \"ab\"[-1]);",
     "0:65 1:66 98"},
};

// Each Case runs in its own VmTest fixture, supplied as the test parameter.
class LanguageTest : public VmTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LanguageTest, PrintsExpectedOutput) {
    // Compares what output() returns for the source with the expected text as a whole.
    EXPECT_EQ(output(GetParam().src), GetParam().expected);
}

// Test names may hold only letters, digits and underscores, so "min divided by minus one wraps"
// becomes min_divided_by_minus_one_wraps.
INSTANTIATE_TEST_SUITE_P(Core, LanguageTest, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string n;
    for (const char *p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

} // namespace

// Each message quotes the values involved: the missing key, both compared operands, or the two
// type names for arithmetic on null.
TEST_F(VmTest, RuntimeErrorMessagesQuoteValues) {
    EXPECT_EQ(failure("local t = {}; t.missing;"), "the index 'missing' does not exist");
    EXPECT_EQ(failure("1 < \"a\";"), "comparison between '1' and 'a'");
    EXPECT_EQ(failure("local x = null; x + 1;"), "arith op + on between 'null' and 'integer'");
    // 1.5 + 1 is the float 2.5, which is quoted as the missing index.
    EXPECT_EQ(failure("local a = [1]; a[1.5 + 1];"), "the index '2.5' does not exist");
    // @(a) a declares one parameter, so calling it with none fails.
    EXPECT_EQ(failure("local f = @(a) a; f();"), "wrong number of parameters");
    // Plain assignment to an undeclared global fails like a missing index.
    EXPECT_EQ(failure("undefined_global = 1;"), "the index 'undefined_global' does not exist");
}

TEST_F(VmTest, FloatToIntegerOutOfRangeGivesMinimum) {
    // 1e20 and -1e20 are both out of range and give the minimum integer, while 2.9 truncates
    // toward zero to 2.
    EXPECT_EQ(
        output(
            "print((1e20).tointeger() + \" \" + (-1e20).tointeger() + \" \" + (2.9).tointeger());"),
        "-2147483648 -2147483648 2");
}
