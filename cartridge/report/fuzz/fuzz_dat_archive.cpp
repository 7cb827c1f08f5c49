// Fuzzes the DAT archive reader: arbitrary bytes as a DAT or a zip, with a limit of 1 MiB that
// small inputs can unpack past. What it hands back must be within the limit and name a file
// without folders.
#include "cartridge/report/dat_archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr uint64_t limit = 1u << 20;
    const proof::DatArchiveResult result =
        proof::read_dat_archive(data, size, "fuzz/given.zip", limit);
    if (result.ok() &&
        (result.bytes.size() > limit || result.name.find_first_of("/\\") != std::string::npos))
        __builtin_trap();
    return 0;
}
