// The size a ROM dump really has, whatever its header says: what the end of the dump holds
// besides the program. A board that does not decode its upper address lines repeats a smaller
// ROM over the whole window (a mirror); an empty part of the window, or the unused end of a
// chip, reads as one repeated byte (a blank tail). Neither is cut from the dump here: the
// caller reports them and decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace proof {

// No tail shorter than this is named: a program's last bytes may well repeat one value, and a
// short repeat of the start proves no mirror.
inline constexpr std::size_t kMinimumTail = 4096;

// The dump repeats its first `period` bytes from `period` to its end; `period` is a power of
// two, the smallest at which the dump repeats.
struct RomMirror {
    std::size_t period = 0;
};

// Bytes [start, end) all hold `fill`: the end of the dump, or of the part that a mirror
// repeats. At least kMinimumTail bytes.
struct BlankTail {
    uint8_t fill = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct SizeSense {
    std::size_t dump_size = 0;
    std::optional<RomMirror> mirror;
    // In the part that does not repeat. A dump of one byte value only is all blank, not a mirror.
    std::optional<BlankTail> blank;
    // Where the program ends: the blank tail's start, else the mirror's period, else the end.
    std::size_t program_end = 0;
    // The size the ROM probably has. ROM chips are powers of two, but a program may end anywhere
    // inside a blank tail: the smallest power of two that holds the program, at most the part
    // that does not repeat (0 when the dump is all blank). The mirror's period when there is no
    // blank tail; the dump's size when nothing was found.
    std::size_t rom_size = 0;
    // The header checksum of the dump's first rom_size bytes.
    uint16_t checksum = 0;
};

SizeSense sense_rom_size(const uint8_t *data, std::size_t size);

// The checksum as the header defines it: the 16-bit sum of the big-endian words from 0x200 to
// the end of `length` bytes (a last odd byte counts as the high byte of a word); 0 for 0x200
// bytes or fewer.
uint16_t header_checksum(const uint8_t *data, std::size_t length);

} // namespace proof
