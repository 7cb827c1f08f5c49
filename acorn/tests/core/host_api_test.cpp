// The calls the dumper's script host makes: registering natives, passing user pointers and
// integers, calling script functions, and the error conventions of natives.
#include "vm_fixture.h"

namespace {

// Host state reached through the native's free variable; reads counts the calls.
struct Device {
    int reads = 0;
};

// read(addr): counts calls on the Device passed as a user-pointer free variable and
// returns addr * 2.
SQInteger nativeRead(HSQUIRRELVM v) {
    SQUserPointer p = nullptr;
    SQInteger addr = 0;
    // A free variable is pushed after the arguments, so it sits at -1 while the address is at 2,
    // just after 'this'.
    if (SQ_FAILED(sq_getuserpointer(v, -1, &p)))
        return sq_throwerror(v, "no device");
    if (SQ_FAILED(sq_getinteger(v, 2, &addr)))
        return sq_throwerror(v, "address expected");
    static_cast<Device *>(p)->reads++;
    sq_pushinteger(v, addr * 2);
    return 1;
}

SQInteger nativeFails(HSQUIRRELVM v) {
    return sq_throwerror(v, "cartridge not inserted");
}

// Returns SQ_ERROR without setting any message.
SQInteger nativeFailsSilently(HSQUIRRELVM) {
    return SQ_ERROR;
}

// Raises its error first, then calls its argument (which runs natives of its own) before it fails.
SQInteger nativeFailsAfterCallback(HSQUIRRELVM v) {
    // The error is set before the callback runs; the test expects the callback's output first and
    // then this message.
    sq_throwerror(v, "cartridge not inserted");
    sq_push(v, 2);
    sq_pushroottable(v);
    // Calls the argument with the root table as 'this' and keeps no result; raiseerror is off.
    sq_call(v, 1, SQFalse, SQFalse);
    return SQ_ERROR;
}

SQInteger nativeArgCount(HSQUIRRELVM v) {
    // The top counts 'this' plus the arguments: argc() gives 1 and argc(1, 2, 3) gives 4.
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

// Sets root[name] to a native closure; with freeVar, that pointer becomes its one free variable.
// The root table is popped at the end, so the stack is left as it was found.
void registerNative(HSQUIRRELVM v, const char *name, SQFUNCTION f, void *freeVar = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (freeVar) {
        sq_pushuserpointer(v, freeVar);
        sq_newclosure(v, f, 1);
    } else {
        sq_newclosure(v, f, 0);
    }
    // ASSERT_TRUE in a void function returns from registerNative when the slot cannot be made.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    sq_pop(v, 1);
}

} // namespace

TEST_F(VmTest, NativeWithUserPointerFreeVariableIsCalledFromScript) {
    Device dev;
    registerNative(v, "read", nativeRead, &dev);
    // read(21) + read(1) is 42 + 2, and the device counted both calls.
    EXPECT_EQ(output("print(read(21) + read(1));"), "44");
    EXPECT_EQ(dev.reads, 2);
}

TEST_F(VmTest, NativeErrorsReachTheScriptAsCatchableStrings) {
    registerNative(v, "fails", nativeFails);
    registerNative(v, "silent", nativeFailsSilently);
    EXPECT_EQ(output("try { fails(); } catch (e) print(e);"), "cartridge not inserted");
    // a negative result without a message still raises an error
    EXPECT_EQ(output("try { silent(); print(\"no\"); } catch (e) print(typeof e);"), "string");
    // The same message comes back from failure() when nothing catches it.
    EXPECT_EQ(failure("fails();"), "cartridge not inserted");
    // natives run in between do not lose the error of the one that raised it
    registerNative(v, "failsAfter", nativeFailsAfterCallback);
    EXPECT_EQ(output("try { failsAfter(@() print(\"x\")); } catch (e) print(e);"),
              "xcartridge not inserted");
}

TEST_F(VmTest, NativeSeesThisAndArgumentsOnItsStack) {
    registerNative(v, "argc", nativeArgCount);
    EXPECT_EQ(output("print(argc() + \" \" + argc(1, 2, 3));"), "1 4");
}

TEST_F(VmTest, HostCallsScriptFunctionAndReadsIntegerResult) {
    ASSERT_TRUE(run("function checksum(a, b) { return (a * 31 + b) & 0xffff; }"));
    // top is recorded so the stack can be checked and restored after the call.
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "checksum", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    ASSERT_EQ(sq_gettype(v, -1), OT_CLOSURE);
    // The root table is 'this', so the call passes 3 parameters for the two declared arguments.
    sq_pushroottable(v);
    sq_pushinteger(v, 1000);
    sq_pushinteger(v, 7);
    // With retval the result is pushed: (1000 * 31 + 7) & 0xffff is 31007.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse)));
    SQInteger result = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &result)));
    EXPECT_EQ(result, (1000 * 31 + 7) & 0xffff);
    // the closure stays below the result; the parameters are gone
    EXPECT_EQ(sq_gettop(v), top + 3);
    EXPECT_EQ(sq_gettype(v, -2), OT_CLOSURE);
    sq_settop(v, top);
    EXPECT_EQ(sq_gettop(v), top);
}

TEST_F(VmTest, FailedCallLeavesTheClosureAndTheErrorMessage) {
    ASSERT_TRUE(run("function boom() { throw \"bad mapper\"; }"));
    sq_pushroottable(v);
    sq_pushstring(v, "boom", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
    // What remains is the root table and the closure; the 'this' parameter is gone.
    EXPECT_EQ(sq_gettop(v), 2);
    // Pushes the last error, here the thrown string.
    sq_getlasterror(v);
    const SQChar *msg = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &msg)));
    EXPECT_STREQ(msg, "bad mapper");
}

TEST_F(VmTest, GetOfMissingSlotFailsWithoutPushing) {
    sq_pushroottable(v);
    sq_pushstring(v, "nothing_here", -1);
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    // The failed lookup consumes the key and pushes nothing, leaving only the root table.
    EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(VmTest, ForeignPointerBelongsToTheVm) {
    int marker = 0;
    sq_setforeignptr(v, &marker);
    EXPECT_EQ(sq_getforeignptr(v), &marker);
    // Sets the pointer back to &printed so the VM holds no pointer to the local marker after the
    // test.
    sq_setforeignptr(v, &printed);
}

TEST_F(VmTest, ValuesRoundTripThroughTheStack) {
    int dummy = 0;
    // The minimum 32-bit integer, written as -2147483647 - 1 because 2147483648 does not fit an
    // int literal.
    sq_pushinteger(v, -2147483647 - 1);
    sq_pushuserpointer(v, &dummy);
    // Length 5 keeps the embedded zero byte, which sq_getsize then reports.
    sq_pushstring(v, "ab\0cd", 5);
    sq_pushfloat(v, 0.5f);
    SQInteger i = 0;
    SQUserPointer p = nullptr;
    const SQChar *s = nullptr;
    SQFloat f = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 1, &i)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserpointer(v, 2, &p)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, 3, &s)));
    // Index -1 is the float, the fourth and last value.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, -1, &f)));
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_EQ(p, &dummy);
    EXPECT_EQ(sq_getsize(v, 3), 5);
    EXPECT_EQ(f, 0.5f);
    // An integer slot does not read as a user pointer.
    EXPECT_TRUE(SQ_FAILED(sq_getuserpointer(v, 1, &p)));
    EXPECT_EQ(sq_gettype(v, 99), OT_NULL); // an invalid index reads as null, never crashes
    sq_pop(v, 4);
    EXPECT_EQ(sq_gettop(v), 0);
}

TEST_F(VmTest, CompileErrorReportsLineAndColumnToTheHandler) {
    // Static because the handler is a captureless lambda turned into a plain function pointer,
    // which can reach only static storage.
    static std::string report;
    sq_setcompilererrorhandler(v, [](HSQUIRRELVM, const SQChar *desc, const SQChar *src,
                                     SQInteger line, SQInteger column) {
        report = std::string(src) + ":" + std::to_string(line) + ":" + std::to_string(column) +
                 " " + desc;
    });
    const char *src = "local a = 1;\nlocal b = a + * 2;\n";
    EXPECT_TRUE(SQ_FAILED(
        sq_compilebuffer(v, src, static_cast<SQInteger>(strlen(src)), "map.nut", SQTrue)));
    EXPECT_EQ(report, "map.nut:2:16 expression expected");
}

TEST_F(VmTest, CompiledCodeIsNotCompiledAgain) {
    // Starts with the two 0xFA bytes that mark compiled code; sizeof - 1 drops the terminating
    // zero.
    const char bytes[] = "\xFA\xFA\x01\x02garbage";
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bytes, sizeof bytes - 1, "blob", SQFalse)));
    sq_getlasterror(v);
    const SQChar *msg = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &msg)));
    EXPECT_STREQ(msg, "compiled code cannot be compiled again");
}

TEST_F(VmTest, NativeDebugHookSeesLinesCallsAndReturnsOfDebugCode) {
    static std::string events;
    events.clear();
    sq_enabledebuginfo(v, SQTrue);
    const char *src = "function g() {\n  return 1;\n}\ng();\n";
    // Compiled with debug info on; the closure is left on top and is called below with the root
    // table as 'this'.
    ASSERT_TRUE(SQ_SUCCEEDED(
        sq_compilebuffer(v, src, static_cast<SQInteger>(strlen(src)), "dbg", SQFalse)));
    sq_setnativedebughook(
        v, [](HSQUIRRELVM, SQInteger type, const SQChar *, SQInteger line, const SQChar *fn) {
            // Each event is the type letter, the line and the function name, or ? when there is
            // none.
            events += static_cast<char>(type) + std::to_string(line) + (fn ? fn : "?") + " ";
        });
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse)));
    EXPECT_EQ(events, "c1main l1main l4main c1g l2g r2g r4main ");
    // code compiled without debug info produces no events
    events.clear();
    sq_enabledebuginfo(v, SQFalse);
    EXPECT_EQ(output("local a = 1;"), "");
    EXPECT_EQ(events, "");
    // Removed so later code in this VM runs without the hook.
    sq_setnativedebughook(v, nullptr);
}

TEST_F(VmTest, ErrorHandlerRunsOnceForEveryErrorLeavingARaisingCall) {
    static int reports = 0;
    static std::string last;
    reports = 0;
    // The handler receives the error at index 2, after 'this', counts each report and keeps the
    // last message; sq_seterrorhandler takes the closure from the top.
    sq_newclosure(
        v,
        [](HSQUIRRELVM vm) -> SQInteger {
            const SQChar *msg = nullptr;
            if (SQ_SUCCEEDED(sq_getstring(vm, 2, &msg)))
                last = msg;
            reports++;
            return 0;
        },
        0);
    sq_seterrorhandler(v);
    ASSERT_TRUE(run("function dump(d, size) { if (size < 0) throw \"bad size\"; return d; }"));
    struct Call {
        SQInteger nargs; // arguments after 'this'
        SQInteger size;
        const char *error;
    };
    const Call calls[] = {
        {3, 1, "wrong number of parameters"}, // the script declared two parameters
        {2, -1, "bad size"},
    };
    for (const Call &c : calls) {
        reports = 0;
        sq_pushroottable(v);
        sq_pushstring(v, "dump", -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        sq_pushroottable(v);
        for (SQInteger i = 0; i < c.nargs; ++i)
            sq_pushinteger(v, c.size);
        // nargs + 1 counts 'this', and raiseerror SQTrue hands the error to the handler.
        EXPECT_TRUE(SQ_FAILED(sq_call(v, c.nargs + 1, SQTrue, SQTrue)));
        EXPECT_EQ(reports, 1) << c.error;
        EXPECT_EQ(last, c.error);
        // Clears whatever the failed call left before the next case.
        sq_settop(v, 0);
    }
    // without raiseerror the handler stays silent
    reports = 0;
    sq_pushroottable(v);
    sq_pushstring(v, "dump", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    sq_pushroottable(v);
    // With only 'this' passed, the call fails on the parameter count, but raiseerror is SQFalse.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
    EXPECT_EQ(reports, 0);
    sq_settop(v, 0);
}
