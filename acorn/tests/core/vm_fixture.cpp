/*
 * Gives each VmTest a fresh VM whose print and error output both append to the fixture's printed
 * string, and runs scripts as main chunks that restore the stack top afterwards and keep the last
 * error message for failure().
 */
#include "vm_fixture.h"

#include <cstdarg>
#include <cstdio>

namespace {

void capture(HSQUIRRELVM v, const SQChar *fmt, ...) {
    auto *out = static_cast<std::string *>(sq_getforeignptr(v));
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length even when it truncates, so a 5000-character message keeps
    // only its first 4095 characters; a result of zero or below appends nothing.
    if (out && n > 0)
        out->append(buf,
                    static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

} // namespace

void VmTest::SetUp() {
    v = sq_open(1024);
    sq_setforeignptr(v, &printed);
    sq_setprintfunc(v, capture, capture);
}

void VmTest::TearDown() {
    sq_close(v);
}

bool VmTest::run(const std::string &src) {
    SQInteger top = sq_gettop(v);
    error_.clear();
    bool ok = SQ_SUCCEEDED(
        sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), "test", SQFalse));
    if (ok) {
        sq_pushroottable(v);
        ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    }
    if (!ok) {
        sq_getlasterror(v);
        const SQChar *msg = nullptr;
        if (SQ_SUCCEEDED(sq_tostring(v, -1)) && SQ_SUCCEEDED(sq_getstring(v, -1, &msg)))
            error_ = msg;
    }
    // Restoring the top on both paths keeps closures and error values from piling up between runs.
    sq_settop(v, top);
    return ok;
}

std::string VmTest::output(const std::string &src) {
    printed.clear();
    EXPECT_TRUE(run(src)) << src << "\n-> " << error_;
    return printed;
}

std::string VmTest::failure(const std::string &src) {
    printed.clear();
    EXPECT_FALSE(run(src)) << src;
    return error_;
}
