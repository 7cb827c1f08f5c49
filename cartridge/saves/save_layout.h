// The layouts a save file comes in, and the conversions between them. Reads of a cartridge give
// the save bytes one after another ("raw"). Emulators also keep saves of single-lane RAM
// "byte-doubled": one byte per 16-bit bus word, the data byte where the bus has it and a filler
// (0xFF or 0x00) in the other; and some pad a save with 0xFF up to a round size (64 KiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "save_facts.h"

namespace saves {

// Which byte of a bus word holds a save byte, for saves that can be byte-doubled at all.
enum class Doubling {
    none,      // the save fills both bytes of a word (16-bit RAM) or has no bus lane (EEPROM)
    odd_byte,  // odd-lane RAM: the second byte of each pair, the bus's D7-D0
    even_byte, // even-lane RAM: the first byte of each pair, D15-D8
};

Doubling doubling_of(const SaveFacts &facts);

struct SaveLayout {
    bool doubled = false;
    // Doubled: whether the data is in the second byte of each pair, and the other byte.
    bool data_second = true;
    uint8_t filler = 0xFF;
    // 0: no padding; else the size of the file, 0xFF after the save.
    std::size_t padded_to = 0;
};

// "raw", "byte-doubled (data in the odd bytes, 0xFF between)", "raw, padded with 0xFF to 65536
// bytes".
std::string describe_layout(const SaveLayout &layout);

struct SaveFileReading {
    // The raw save, when the file holds one of `save_bytes`; else why not.
    std::optional<std::vector<uint8_t>> save;
    SaveLayout layout;
    std::string refusal;
};

// Finds the layout of a save file meant for a save of `save_bytes`. Raw wins at the save's
// size; at twice the size, byte-doubled where every filler byte is the same 0xFF or 0x00 (the
// data on the bus's byte first, the other order when only that one has a uniform filler);
// beyond, either of them followed by nothing but 0xFF. Any other size is refused: smaller than
// the save, or larger with data past it.
SaveFileReading read_save_file(const uint8_t *data, std::size_t length, std::size_t save_bytes,
                               Doubling doubling);

// The same without knowing the save's size (converting a file on its own): byte-doubled when
// the whole file is, else raw; padding cannot be told from data then and is kept.
SaveFileReading read_save_file_of_any_size(const uint8_t *data, std::size_t length,
                                           Doubling doubling);

// The file of a raw save in `layout` (data_second is taken from `doubling`). Throws
// std::invalid_argument when the save cannot be doubled or the padding is smaller than the file.
std::vector<uint8_t> write_save_file(const std::vector<uint8_t> &save, const SaveLayout &layout,
                                     Doubling doubling);

} // namespace saves
