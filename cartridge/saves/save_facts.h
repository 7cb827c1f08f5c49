// What a cartridge's save really is, from its header fields and the save-boards table: the
// answer that Info reports, the save commands use and the simulator builds its board from.
#pragma once

#include <cstdint>
#include <string>

#include "save_board_table.h"
#include "save_header_fields.h"
#include "save_kinds.h"

namespace saves {

enum class SaveSource {
    table_row,         // a row of the save-boards table matched
    header,            // the header's extra-memory block declares parallel RAM
    eeprom_default,    // the header declares a serial EEPROM that no row names: Sega board, X24C01
    header_unreadable, // the header has "RA" with an unknown type or an impossible range
    nothing_declared,  // no "RA" in the header and no row
};

struct SaveFacts {
    SaveKind kind = SaveKind::none;
    uint32_t bytes = 0; // what a save dump reads
    // Parallel RAM (sram, fram): lanes and bus addresses (inclusive); battery as the header
    // says, always for a table row.
    SaveLane lane = SaveLane::odd;
    uint32_t start = 0;
    uint32_t end = 0;
    bool battery = false;
    // Serial EEPROM.
    EepromBoard board = EepromBoard::sega;
    EepromChip chip = EepromChip::x24c01;
    SaveSource source = SaveSource::nothing_declared;
    // The row that gave the answer (source table_row).
    std::string row_name;
    std::string row_file;
    unsigned row_line = 0;
};

// The first row of `table` that matches, else what the header declares.
SaveFacts match_save(const SaveHeaderFields &header, const SaveBoardTable &table);

// One line for people: "serial EEPROM, Sega board, X24C01 (128 bytes)", "battery RAM, 8192 bytes
// on the odd bytes at 0x200001-0x203FFF", "no save".
std::string describe_save(const SaveFacts &facts);
// Where the answer came from: "table row \"Psy-O-Blade\" (save_boards.tsv line 12)", "header",
// "header type 0xE8 with no table row: assumed", ...
std::string describe_source(const SaveFacts &facts);

} // namespace saves
