// Fuzzes the size sense: dumps of arbitrary bytes, and of the shapes it looks for. The first
// three bytes choose the shape: byte 0 (low bits) raw, a blank tail, a mirror or both; byte 1
// the fill; byte 2 the size as a power of two (4 KiB to 64 KiB); the rest is the program. What
// the sense says must hold of the dump.
#include "cartridge/report/size_sense.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds)
        __builtin_trap();
}

std::vector<uint8_t> shaped(const uint8_t *data, std::size_t size) {
    if (size < 4)
        return std::vector<uint8_t>(data, data + size);
    const unsigned shape = data[0] & 3;
    const uint8_t fill = data[1];
    const std::size_t total = std::size_t(1) << std::clamp<unsigned>(data[2], 12, 16);
    std::vector<uint8_t> dump(data + 3, data + size);
    if (shape == 0)
        return dump;
    if (shape & 1) {
        std::size_t chip = 1;
        while (chip < dump.size())
            chip *= 2;
        dump.resize(shape == 1 ? std::max(total, dump.size()) : chip, fill);
    }
    if ((shape & 2) && !dump.empty()) {
        // In whole copies: a loop over bytes here would spend the fuzzer's time on itself.
        const std::size_t period = dump.size();
        dump.resize(std::max(total, period));
        for (std::size_t at = period; at < dump.size(); at += period)
            std::memcpy(dump.data() + at, dump.data(), std::min(period, dump.size() - at));
    }
    return dump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> dump = shaped(data, size);
    const uint8_t *bytes = dump.data();
    const proof::SizeSense sense = proof::sense_rom_size(bytes, dump.size());
    check(sense.dump_size == dump.size());
    check(sense.rom_size <= dump.size() && sense.program_end <= dump.size());
    std::size_t extent = dump.size();
    if (sense.mirror) {
        const std::size_t period = sense.mirror->period;
        check(period > 0 && (period & (period - 1)) == 0);
        check(dump.size() - period >= proof::kMinimumTail);
        check(std::memcmp(bytes + period, bytes, dump.size() - period) == 0);
        extent = period;
    }
    if (sense.blank) {
        const proof::BlankTail &blank = *sense.blank;
        check(blank.end == extent && blank.end - blank.start >= proof::kMinimumTail);
        // One value throughout: every byte equals the next one.
        check(bytes[blank.start] == blank.fill &&
              std::memcmp(bytes + blank.start, bytes + blank.start + 1,
                          blank.end - blank.start - 1) == 0);
        check(blank.start == 0 || bytes[blank.start - 1] != blank.fill);
        check(sense.program_end == blank.start);
        check(sense.rom_size <= extent && (sense.rom_size >= blank.start));
    } else {
        check(sense.rom_size == extent && sense.program_end == extent);
    }
    check(sense.checksum == proof::header_checksum(bytes, sense.rom_size));
    return 0;
}
