// Fuzzes compile-and-run: arbitrary bytes as a script, run with an operation budget and a
// memory bound so that endless loops and huge allocations end as script errors. The io
// library is left out on purpose: fuzzed scripts must not create files.
#include "acorn.h"
#include "acorn_std.h"
#include "fuzz_quiet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, fuzz_discard_output, fuzz_discard_output);
    sqstd_seterrorhandlers(v);
    acorn_setopslimit(v, 200000);
    acorn_setmemorylimit(v, 64u * 1024u * 1024u);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data),
                                      static_cast<SQInteger>(size), "fuzz", SQTrue))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQTrue);
    }
    sq_close(v);
    return 0;
}
