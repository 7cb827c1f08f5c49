// Fuzzes the reader of compiled code. Input starting with 0xFA 0xFA is read as a compiled file
// (untrusted bytes: it must load or fail with a script error, never crash); any other input is
// compiled as a script, written in the compiled form and read back, so the reader also sees
// every kind of valid code. Whatever loads is run with an operation budget and a memory bound.
#include "acorn.h"
#include "acorn_std.h"
#include "fuzz_quiet.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at;
};

SQInteger read_input(SQUserPointer up, SQUserPointer buffer, SQInteger n) {
    auto *in = static_cast<Input *>(up);
    size_t count = n < 0 ? 0 : static_cast<size_t>(n);
    if (count > in->size - in->at)
        count = in->size - in->at;
    std::memcpy(buffer, in->data + in->at, count);
    in->at += count;
    return static_cast<SQInteger>(count);
}

SQInteger write_output(SQUserPointer up, SQUserPointer buffer, SQInteger n) {
    static_cast<std::string *>(up)->append(static_cast<const char *>(buffer),
                                           static_cast<size_t>(n));
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, fuzz_discard_output, fuzz_discard_output);
    sqstd_seterrorhandlers(v);
    acorn_setopslimit(v, 200000);
    acorn_setmemorylimit(v, 64u * 1024u * 1024u);
    std::string compiled;
    Input in{data, size, 0};
    if (size < 2 || data[0] != 0xFA || data[1] != 0xFA) {
        if (SQ_FAILED(sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data),
                                       static_cast<SQInteger>(size), "fuzz", SQFalse)) ||
            SQ_FAILED(sq_writeclosure(v, write_output, &compiled))) {
            sq_close(v);
            return 0;
        }
        sq_poptop(v);
        in = Input{reinterpret_cast<const uint8_t *>(compiled.data()), compiled.size(), 0};
    }
    if (SQ_SUCCEEDED(sq_readclosure(v, read_input, &in))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQTrue);
    }
    sq_close(v);
    return 0;
}
