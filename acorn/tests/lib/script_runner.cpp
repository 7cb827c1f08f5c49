/*
 * Sets up VMs whose print and error output lands in strings the caller owns. open_capturing_vm
 * stores a heap Capture as the VM's shared foreign pointer and installs two print callbacks that
 * read it back. close_capturing_vm frees the Capture after sq_close, and run_script wraps that
 * pair around a single compile and call.
 */
#include "script_runner.h"

#include "acorn_std.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

struct Capture {
    std::string *out;
    std::string *err;
};

// Formats in two passes. A dry vsnprintf on a copy measures the length, since a va_list can be
// walked only once. The real pass then fills a buffer one byte larger, for the terminator. Empty
// or failed formatting appends nothing.
void append(std::string *to, const SQChar *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return;
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    to->append(buffer.data(), static_cast<size_t>(n));
}

void capture_out(HSQUIRRELVM v, const SQChar *format, ...) {
    va_list args;
    va_start(args, format);
    append(static_cast<Capture *>(sq_getsharedforeignptr(v))->out, format, args);
    va_end(args);
}

void capture_err(HSQUIRRELVM v, const SQChar *format, ...) {
    va_list args;
    va_start(args, format);
    append(static_cast<Capture *>(sq_getsharedforeignptr(v))->err, format, args);
    va_end(args);
}

} // namespace

HSQUIRRELVM open_capturing_vm(std::string *out, std::string *err) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setsharedforeignptr(v, new Capture{out, err});
    sq_setprintfunc(v, capture_out, capture_err);
    sqstd_seterrorhandlers(v);
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sq_pop(v, 1);
    return v;
}

void close_capturing_vm(HSQUIRRELVM v) {
    // The pointer is fetched before sq_close, while the VM that holds it still exists.
    Capture *capture = static_cast<Capture *>(sq_getsharedforeignptr(v));
    sq_close(v);
    delete capture;
}

ScriptRun run_script(const std::string &source) {
    ScriptRun run;
    HSQUIRRELVM v = open_capturing_vm(&run.out, &run.err);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()),
                                      "test", SQTrue))) {
        run.compiled = true;
        sq_pushroottable(v);
        run.succeeded = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        sq_pop(v, 1);
    }
    close_capturing_vm(v);
    return run;
}
