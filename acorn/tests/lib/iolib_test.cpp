// The io library through the C API and from scripts: loaders, bytecode refusal, file objects.
#include "script_runner.h"

#include "acorn_std.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Each test gets its own scratch folder under /tmp, removed in TearDown, and a VM opened with out_
// and err_.
class IoLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so pattern then holds the created
        // folder's name.
        char pattern[] = "/tmp/acorn-iolib-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        v_ = open_capturing_vm(&out_, &err_);
    }
    void TearDown() override {
        close_capturing_vm(v_);
        // The path is single-quoted for the shell; TearDown fails if the folder cannot be removed.
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    void write_file(const char *name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string last_error() {
        const SQChar *s = "";
        sq_getlasterror(v_);
        sq_getstring(v_, -1, &s);
        std::string text = s;
        sq_pop(v_, 1);
        return text;
    }
    // Runs a script with `dir` as a global holding the scratch folder.
    bool run(const std::string &source) {
        sq_pushroottable(v_);
        sq_pushstring(v_, "dir", -1);
        sq_pushstring(v_, dir_.c_str(), -1);
        // The root table sits at -3 below key and value; dir is set before every script.
        sq_newslot(v_, -3, SQFalse);
        sq_pop(v_, 1);
        // Compile errors are raised through the VM's error handler, and nothing is pushed on
        // failure.
        if (SQ_FAILED(sq_compilebuffer(v_, source.data(), static_cast<SQInteger>(source.size()),
                                       "io", SQTrue)))
            return false;
        sq_pushroottable(v_);
        bool ok = SQ_SUCCEEDED(sq_call(v_, 1, SQFalse, SQTrue));
        // A call without a return value leaves the closure, which is popped here.
        sq_pop(v_, 1);
        return ok;
    }

    std::string dir_;
    std::string out_, err_;
    HSQUIRRELVM v_ = nullptr;
};

TEST_F(IoLibrary, AnotherInterpretersCompiledCodeIsRefusedWithAnError) {
    // Starts like compiled code with the two 0xFA bytes but carries another tag.
    write_file("compiled.cnut", std::string("\xFA\xFA\x01\x02garbage", 11));
    const SQInteger top = sq_gettop(v_);
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v_, path("compiled.cnut").c_str(), SQTrue)));
    EXPECT_EQ(last_error(), "compiled code of another interpreter is not supported");
    // The refused load leaves nothing on the stack.
    EXPECT_EQ(sq_gettop(v_), top);
}

TEST_F(IoLibrary, SavedFunctionLoadsWithLoadfileAndDofile) {
    ASSERT_TRUE(run("writeclosuretofile(dir + \"/f.cnut\", function(x = 20) { return x + 1; });"
                    "print(loadfile(dir + \"/f.cnut\")() + \" \" + dofile(dir + \"/f.cnut\"));"))
        << err_;
    // x defaults to 20 in the saved function, so each loader's call gives 21.
    EXPECT_EQ(out_, "21 21");
}

// One encoded file, the name suffix of its test, and its bytes.
struct EncodedSource {
    const char *name;
    std::string bytes;
    const char *result; // what the loaded script returns, or the loader's error
};

class Encodings : public IoLibrary, public ::testing::WithParamInterface<EncodedSource> {};

// A byte-order mark is read and skipped; UTF-16 text is read as UTF-8; a broken mark is refused.
TEST_P(Encodings, LoadsOrRefusesTheFile) {
    write_file("script.nut", GetParam().bytes);
    std::string got;
    // The script's return value is kept on the stack and errors are not printed.
    if (SQ_SUCCEEDED(sqstd_dofile(v_, path("script.nut").c_str(), SQTrue, SQFalse))) {
        const SQChar *s = "";
        sq_getstring(v_, -1, &s);
        got = s;
        sq_pop(v_, 1);
    } else {
        got = "error: " + last_error();
    }
    EXPECT_EQ(got, GetParam().result);
}

// In the little-endian case the code unit 0xE9 comes out as the two UTF-8 bytes C3 A9; the
// two-byte file is too short for a three-byte mark and fails with an io error, while two mark
// bytes followed by text are refused as an encoding the loader does not recognize.
INSTANTIATE_TEST_SUITE_P(
    Files, Encodings,
    ::testing::Values(
        EncodedSource{"Utf8Mark", "\xEF\xBB\xBFreturn \"line \" + __LINE__;", "line 1"},
        EncodedSource{"Utf16LittleEndian",
                      std::string("\xFF\xFEr\0e\0t\0u\0r\0n\0 \0\"\0\xE9\0\"\0", 22), "\xC3\xA9"},
        EncodedSource{"Utf16BigEndian", std::string("\xFE\xFF\0r\0e\0t\0u\0r\0n\0 \0\"\0x\0\"", 22),
                      "x"},
        EncodedSource{"HalfAMark", "\xEF\xBBreturn 1;", "error: Unrecognozed ecoding"},
        EncodedSource{"OnlyTwoBytesOfAMark", "\xEF\xBB", "error: io error"}),
    [](const auto &info) { return info.param.name; });

TEST_F(IoLibrary, MissingFileCannotBeOpened) {
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(v_, path("absent.nut").c_str(), SQFalse)));
    EXPECT_EQ(last_error(), "cannot open the file");
}

TEST_F(IoLibrary, DofileRunsWithThisAndReturnsTheValue) {
    write_file("script.nut", "return this.start + 1;");
    sq_newtable(v_);
    sq_pushstring(v_, "start", -1);
    sq_pushinteger(v_, 41);
    sq_newslot(v_, -3, SQFalse);
    const SQInteger top = sq_gettop(v_);
    // The file is loaded and called with the table below it as this, so it returns 41 + 1 = 42.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v_, path("script.nut").c_str(), SQTrue, SQTrue)));
    SQInteger result = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v_, -1, &result)));
    EXPECT_EQ(result, 42);
    // Only the result is added; the loaded closure does not stay on the stack.
    EXPECT_EQ(sq_gettop(v_), top + 1);
    // Pops the result and the table.
    sq_pop(v_, 2);
}

TEST_F(IoLibrary, WriteclosuretofileFailsWithoutLeavingAFile) {
    ASSERT_TRUE(
        run("local n = 1;"
            "try { writeclosuretofile(dir + \"/out.cnut\", @() n); print(\"written\"); }"
            "catch (e) print(\"refused\");"))
        << err_;
    EXPECT_EQ(out_, "refused");
    // The refused closure captures the local n, and no file is left behind.
    EXPECT_FALSE(std::ifstream(path("out.cnut")).good());
}

TEST_F(IoLibrary, SeekReportsFailureAndEosIsTheExactEnd) {
    ASSERT_TRUE(run("local f = file(dir + \"/pos.bin\", \"wb+\");"
                    "f.writen(1, 'b'); f.writen(2, 'b');"
                    "local r = f.seek(-5) + \" \" + f.tell() + \" \" + f.seek(1) + \" \" + f.eos();"
                    "f.readn('b'); r += \" \" + f.eos() + \" \" + f.seek(5) + \" \" + f.eos();"
                    "f.close(); f.close(); print(r);"))
        << err_;
    // seek(-5) fails with -1, tell is 2 after two bytes, seek(1) succeeds with 0, eos is null at 1
    // of 2 and 1 at exactly 2, and after seek(5) past the end eos is null again; a second close()
    // raises no error.
    EXPECT_EQ(out_, "-1 2 0 (null : 0x(nil)) 1 0 (null : 0x(nil))");
}

// As in the reference, a write that the file's mode refuses is lost without an error.
TEST_F(IoLibrary, WritingToAFileOpenedForReadingIsLost) {
    write_file("ro.bin", "abc");
    ASSERT_TRUE(run("local f = file(dir + \"/ro.bin\", \"rb\");"
                    "local r = f.writen(0x7a, 'b'); print((r == null) + \" \" + f.tell() + \" \");"
                    "print(f.readn('b'));"))
        << err_;
    // The refused write returns null and leaves the position at 0, so the next read gives 97, the
    // byte a.
    EXPECT_EQ(out_, "true 0 97");
    std::ifstream in(path("ro.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
}

TEST_F(IoLibrary, ReadingAndWritingMayAlternateWithoutSeeking) {
    ASSERT_TRUE(
        run("local f = file(dir + \"/mix.tmp\", \"wb+\");"
            "foreach (b in [1, 2, 3]) f.writen(b, 'b');"
            "f.seek(0); local first = f.readn('b'); f.writen(9, 'b'); local third = f.readn('b');"
            "f.seek(0); local s = first + \" \" + third + \":\";"
            "while (!f.eos()) s += \" \" + f.readn('b');"
            "f.close(); print(s);"))
        << err_;
    // After reading 1, the write puts 9 over the 2 at position 1 and the next read gets 3 at
    // position 2, so the file holds 1 9 3.
    EXPECT_EQ(out_, "1 3: 1 9 3");
}

TEST_F(IoLibrary, ConstructorCalledAgainClosesTheFirstStream) {
    ASSERT_TRUE(
        run("local f = file(dir + \"/a.tmp\", \"wb\"); f.writen(65, 'b');"
            "f.constructor(dir + \"/b.tmp\", \"wb+\"); f.writen(66, 'b'); f.writen(67, 'b');"
            "print(f.len()); f.close();"))
        << err_;
    // Only B and C went to b.tmp, and a.tmp holds just the A written before the second constructor
    // call.
    EXPECT_EQ(out_, "2");
    std::ifstream first(path("a.tmp"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "A");
}

TEST_F(IoLibrary, CreatedFileObjectWrapsTheHostStream) {
    FILE *fp = std::fopen(path("host.tmp").c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    // The file object is pushed on the stack and gives back the same FILE pointer.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_createfile(v_, fp, SQFalse)));
    SQFILE back = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getfile(v_, -1, &back)));
    EXPECT_EQ(back, fp);
    sq_pushroottable(v_);
    sq_pushstring(v_, "host", -1);
    // Copies the file object, now at -3 under the root table and key, as the slot's value.
    sq_push(v_, -3);
    sq_newslot(v_, -3, SQFalse);
    // Pops the root table and the file object.
    sq_pop(v_, 2);
    ASSERT_TRUE(run("host.writen(0x41424344, 'i'); host.flush(); print(typeof host);")) << err_;
    EXPECT_EQ(out_, "file");
    // not owned: the stream is still ours to use and close
    EXPECT_EQ(std::fseek(fp, 0, SEEK_SET), 0);
    char bytes[4] = {};
    EXPECT_EQ(std::fread(bytes, 1, 4, fp), 4u);
    // writen with 'i' stores the integer's bytes lowest first on a little-endian host, so the
    // bytes read back are D, C, B, A.
    EXPECT_EQ(std::string(bytes, 4), "DCBA");
    std::fclose(fp);
}

TEST_F(IoLibrary, FileObjectRejectsSomethingElseAsStream) {
    sq_newtable(v_);
    SQFILE f = nullptr;
    // A table is not a file object, so no stream is returned.
    EXPECT_TRUE(SQ_FAILED(sqstd_getfile(v_, -1, &f)));
    sq_pop(v_, 1);
}

} // namespace
