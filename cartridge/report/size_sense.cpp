#include "cartridge/report/size_sense.h"

#include <algorithm>
#include <cstring>

namespace proof {
namespace {

constexpr std::size_t kChecksumStart = 0x200;

// Where the run of bytes equal to the last one begins.
std::size_t run_start(const uint8_t *data, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && data[start - 1] == data[end - 1])
        --start;
    return start;
}

std::size_t largest_power_of_two_below(std::size_t n) {
    std::size_t p = 1;
    while (p * 2 < n)
        p *= 2;
    return p;
}

std::size_t smallest_power_of_two_from(std::size_t n) {
    std::size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// The smallest power-of-two period at which the whole dump repeats its start, with a repeat of
// at least kMinimumTail bytes; 0 when there is none. A dump that repeats at P also repeats at
// 2P, so the search halves the period until the repeat breaks.
std::size_t mirror_period(const uint8_t *data, std::size_t size) {
    std::size_t found = 0;
    for (std::size_t p = largest_power_of_two_below(size); p >= kMinimumTail; p /= 2) {
        if (std::memcmp(data + p, data, size - p) != 0)
            break;
        if (size - p >= kMinimumTail)
            found = p;
    }
    return found;
}

} // namespace

uint16_t header_checksum(const uint8_t *data, std::size_t length) {
    if (!data || length <= kChecksumStart)
        return 0;
    uint32_t sum = 0;
    std::size_t at = kChecksumStart;
    for (; at + 1 < length; at += 2)
        sum += uint32_t(data[at]) << 8 | data[at + 1];
    if (at < length)
        sum += uint32_t(data[at]) << 8;
    return uint16_t(sum);
}

SizeSense sense_rom_size(const uint8_t *data, std::size_t size) {
    SizeSense sense;
    sense.dump_size = size;
    sense.program_end = size;
    sense.rom_size = size;
    if (!data || size == 0)
        return sense;

    const bool all_one_value = run_start(data, size) == 0;
    if (!all_one_value) {
        if (const std::size_t period = mirror_period(data, size))
            sense.mirror = RomMirror{period};
    }
    const std::size_t extent = sense.mirror ? sense.mirror->period : size;
    const std::size_t blank_start = run_start(data, extent);
    if (extent - blank_start >= kMinimumTail)
        sense.blank = BlankTail{data[extent - 1], blank_start, extent};

    if (sense.blank) {
        sense.program_end = sense.blank->start;
        sense.rom_size = sense.program_end == 0
                             ? 0
                             : std::min(smallest_power_of_two_from(sense.program_end), extent);
    } else {
        sense.program_end = extent;
        sense.rom_size = extent;
    }
    sense.checksum = header_checksum(data, sense.rom_size);
    return sense;
}

} // namespace proof
