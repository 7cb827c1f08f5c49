// Fuzzes the lexer and compiler: arbitrary bytes as source text, compiled but not run.
#include "acorn.h"
#include "acorn_std.h"
#include "fuzz_quiet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, fuzz_discard_output, fuzz_discard_output);
    sqstd_seterrorhandlers(v);
    sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data), static_cast<SQInteger>(size),
                     "fuzz", SQTrue);
    sq_close(v);
    return 0;
}
