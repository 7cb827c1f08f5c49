// What holds a cartridge's save, in the terms of its board: parallel RAM on byte lanes of the
// 16-bit bus, or a serial EEPROM on one of the board families, and the facts of each EEPROM chip.
// Plain C++: the program, its tools and the simulator share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace saves {

enum class SaveKind { none, sram, fram, eeprom };
// The byte lanes parallel save RAM sits on: odd bytes (D7-D0), even bytes (D15-D8), or both.
enum class SaveLane { odd, even, both };
enum class EepromBoard { sega, electronic_arts, acclaim_16m, acclaim_32m, codemasters };
enum class EepromChip { x24c01, x24c02, c24c01, c24c02, c24c04, c24c08, c24c16, c24c65 };

// How a chip learns the word address after START.
enum class ChipAddressing {
    in_first_byte, // X24C01: the first byte is the 7-bit word address and R/W, no device byte
    one_byte,      // device byte (1010 A2 A1 A0 R/W), then an 8-bit word address
    two_bytes,     // device byte, then a 16-bit word address, high byte first
};

struct ChipFacts {
    EepromChip chip;
    const char *name; // as the chip is marked, e.g. "X24C01", "24C65"
    uint32_t bytes;
    uint32_t page; // bytes of a page write; longer writes wrap inside the page
    ChipAddressing addressing;
    // Device-byte bits A0, A1, A2 that carry word-address bits 8, 9, 10 (24C04: 1, 24C16: 3);
    // the others must match the chip's select pins, which the boards tie to 0.
    unsigned block_bits;
};

const ChipFacts &chip_facts(EepromChip chip);

// Names as the save-boards table and the command lines write them ("sram", "odd", "ea",
// "24C08"); the board's name for people ("Electronic Arts"). Reading ignores case.
std::string_view kind_key(SaveKind kind);
std::string_view lane_key(SaveLane lane);
std::string_view board_key(EepromBoard board);
std::string_view board_label(EepromBoard board);
std::string_view kind_label(SaveKind kind);
std::string_view lane_label(SaveLane lane);
std::optional<SaveKind> kind_from_key(std::string_view key);
std::optional<SaveLane> lane_from_key(std::string_view key);
std::optional<EepromBoard> board_from_key(std::string_view key);
std::optional<EepromChip> chip_from_name(std::string_view name);

} // namespace saves
