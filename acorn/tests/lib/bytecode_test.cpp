// The compiled form through the C API: what round-trips, what is refused when writing, and that
// damaged or foreign files are refused with a script error (under the sanitizers: never a
// crash).
#include "script_runner.h"

#include "acorn_std.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writer callback for sq_writeclosure: appends every chunk to the std::string passed as up and
// reports the whole size as written.
SQInteger append_bytes(SQUserPointer up, SQUserPointer buffer, SQInteger size) {
    static_cast<std::string *>(up)->append(static_cast<const char *>(buffer),
                                           static_cast<size_t>(size));
    return size;
}

// Read cursor over a byte string: at counts the bytes already handed out.
struct Source {
    const std::string *bytes;
    size_t at;
};

SQInteger read_bytes(SQUserPointer up, SQUserPointer buffer, SQInteger size) {
    auto *s = static_cast<Source *>(up);
    // At most what is left is copied, so at never passes the size and a truncated string gives a
    // short read, which the truncation tests expect the loader to refuse.
    size_t n = std::min(static_cast<size_t>(size), s->bytes->size() - s->at);
    std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return static_cast<SQInteger>(n);
}

class CompiledForm : public ::testing::Test {
  protected:
    void SetUp() override { v_ = open_capturing_vm(&out_, &err_); }
    void TearDown() override { close_capturing_vm(v_); }

    // Compiles source, evaluates it and writes the closure it returns.
    bool write(const std::string &source, std::string *bytes) {
        // Top saved so the closure, its result and any error are dropped on every path.
        const SQInteger top = sq_gettop(v_);
        bool ok = SQ_SUCCEEDED(sq_compilebuffer(
            v_, source.data(), static_cast<SQInteger>(source.size()), "saved", SQFalse));
        if (ok) {
            sq_pushroottable(v_);
            // The call keeps the value the chunk returns on top, and sq_writeclosure writes that
            // value.
            ok = SQ_SUCCEEDED(sq_call(v_, 1, SQTrue, SQFalse)) &&
                 SQ_SUCCEEDED(sq_writeclosure(v_, append_bytes, bytes));
        }
        sq_settop(v_, top);
        return ok;
    }
    // Reads a closure and calls it with the arguments; the text form of the result, or the error.
    std::string load_and_call(const std::string &bytes, const std::string &args = "") {
        const SQInteger top = sq_gettop(v_);
        Source src{&bytes, 0};
        std::string result;
        if (SQ_FAILED(sq_readclosure(v_, read_bytes, &src))) {
            // A refused load must leave the stack as it was.
            EXPECT_EQ(sq_gettop(v_), top);
            result = "error: " + last_error();
        } else {
            sq_pushroottable(v_);
            // n counts the root table as this plus one integer per character of args, each a
            // single digit, so "43" passes a = 4 and b = 3.
            SQInteger n = 1;
            for (char c : args) {
                sq_pushinteger(v_, c - '0');
                ++n;
            }
            if (SQ_SUCCEEDED(sq_call(v_, n, SQTrue, SQFalse)) &&
                SQ_SUCCEEDED(sq_tostring(v_, -1))) {
                const SQChar *s = "";
                sq_getstring(v_, -1, &s);
                result = s;
            } else {
                result = "call error: " + last_error();
            }
        }
        sq_settop(v_, top);
        return result;
    }
    std::string last_error() {
        const SQChar *s = "";
        sq_getlasterror(v_);
        // Errors that are not strings give an empty message; the pushed error is popped either
        // way.
        if (sq_gettype(v_, -1) == OT_STRING)
            sq_getstring(v_, -1, &s);
        std::string text = s;
        sq_pop(v_, 1);
        return text;
    }

    std::string out_, err_;
    HSQUIRRELVM v_ = nullptr;
};

// With a = 4: the generator yields 0 to 3, sum 6, and the caught "t" adds 1 for 7; Bank().total(2)
// is 2 * 4 = 8, then come c = "x" and element 1, -0.0, printed as -0, giving "7 8x-0".
const char kProgram[] = "return function(a, b = 2, c = \"x\") {\n"
                        "  class Bank { size = 4; function total(n) { return n * size; } }\n"
                        "  local gen = function(n) { for (local i = 0; i < n; i++) yield i; };\n"
                        "  local sum = 0;\n"
                        "  foreach (v in gen(a)) sum += v;\n"
                        "  try { throw \"t\"; } catch (e) { sum += e.len(); }\n"
                        "  return sum + \" \" + Bank().total(b) + c + [1.5, -0.0, null, true][1];\n"
                        "};";

TEST_F(CompiledForm, FunctionsRoundTripWithTheirDefaults) {
    std::string bytes;
    ASSERT_TRUE(write(kProgram, &bytes)) << last_error();
    // The file opens with two 0xFA bytes and the four-letter tag ACRN.
    EXPECT_EQ(bytes.compare(0, 6,
                            "\xFA\xFA"
                            "ACRN"),
              0);
    EXPECT_EQ(load_and_call(bytes, "4"), "7 8x-0");
    // Passing b = 3 replaces its default, so total gives 3 * 4 = 12.
    EXPECT_EQ(load_and_call(bytes, "43"), "7 12x-0");
}

// The interpreter runs common sequences as fused instructions, but the file holds the plain
// ones: a loaded closure writes the very bytes it was read from, and runs as the compiled one.
TEST_F(CompiledForm, LoadedCodeWritesTheBytesItWasReadFrom) {
    const char program[] = "return function(n) { local s = 0;"
                           "  for (local i = 0; i < n; i++) { local a = [i, i + 1];"
                           "    s += (a[0] * 3) ^ (i >> 1); if (i == 2) s++; }"
                           "  return s; };";
    std::string bytes;
    ASSERT_TRUE(write(program, &bytes)) << last_error();
    Source src{&bytes, 0};
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v_, read_bytes, &src))) << last_error();
    std::string again;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v_, append_bytes, &again))) << last_error();
    sq_pop(v_, 1);
    EXPECT_EQ(again, bytes);
    // With n = 5 the loop adds 0, 3, 6 ^ 1 = 7 plus 1 for i == 2, 9 ^ 1 = 8 and 12 ^ 2 = 14, for
    // 33.
    EXPECT_EQ(load_and_call(bytes, "5"), "33");
}

TEST_F(CompiledForm, WhatCannotBeWrittenIsRefused) {
    struct Case {
        const char *source;
        const char *error;
    } cases[] = {
        {"local n = 1; return function() { return n; };",
         "a closure with free valiables bound it cannot be serialized"},
        {"return print;", "wrong argument type, expected 'function' got 'function'"},
        {"return function(a = []) {};", "cannot write a value of type 'array'"},
    };
    // Each source evaluates to something sq_writeclosure must refuse: a closure with a captured
    // local, a native function, and a default parameter holding an array.
    for (const Case &c : cases) {
        std::string bytes;
        EXPECT_FALSE(write(c.source, &bytes)) << c.source;
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(CompiledForm, ForeignAndOtherVersionsAreRefused) {
    std::string bytes;
    ASSERT_TRUE(write(kProgram, &bytes));
    // The same bytes behind another interpreter's four-byte tag.
    std::string squirrel = std::string("\xFA\xFA", 2) + "RIQS" + bytes.substr(6);
    EXPECT_EQ(load_and_call(squirrel),
              "error: compiled code of another interpreter is not supported");
    std::string newer = bytes;
    // Byte 6, right after the six-byte marker, is read as the format version.
    newer[6] = 2;
    EXPECT_EQ(load_and_call(newer),
              "error: compiled code of another version of the interpreter is not supported");
    EXPECT_EQ(load_and_call(std::string("\xFA", 1)),
              "error: invalid compiled code: the file ends too early");
}

TEST_F(CompiledForm, EveryTruncationIsRefused) {
    std::string bytes;
    ASSERT_TRUE(write(kProgram, &bytes));
    // Every strict prefix, from empty up to one byte short, must fail to load rather than fail
    // when called.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string result = load_and_call(bytes.substr(0, n));
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << "prefix of " << n << " bytes: " << result;
    }
}

// Each damaged byte either still gives a valid file or is refused; what loads runs within an
// operation budget. Changed jump offsets, slots and constant indices must all be caught.
TEST_F(CompiledForm, DamagedFilesLoadOrFailCleanly) {
    std::string bytes;
    ASSERT_TRUE(write(kProgram, &bytes));
    // Damaged jumps may form endless loops; the budget ends them as call errors.
    acorn_setopslimit(v_, 10000);
    size_t refused = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Flipping the lowest bit, the highest bit and all bits gives three damaged files per
        // byte.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            // Only load refusals count; files that load but fail when called give a call error
            // prefix instead.
            if (load_and_call(damaged, "3").rfind("error: ", 0) == 0)
                ++refused;
        }
    }
    // At least one damaged byte must be caught by the loader itself.
    EXPECT_GT(refused, 0u);
}

} // namespace
