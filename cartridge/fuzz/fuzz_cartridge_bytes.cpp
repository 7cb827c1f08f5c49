// Fuzzes what reads cartridge bytes: the header reader, Info's identification from the first
// 8192 bytes, and the report on a dump (header checks, size sense, repeats), without DAT files.
#include "cartridge_header.h"
#include "dump_report.h"
#include "identification.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    read_cartridge_header(data, size);
    CartridgeIdentifier::identify(data, size);
    if (size <= size_t(std::numeric_limits<int32_t>::max()))
        DumpReport::rom(data, int32_t(size), {});
    return 0;
}
