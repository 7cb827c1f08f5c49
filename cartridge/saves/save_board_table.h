// The save-boards table: cartridges whose header does not tell their save right, and the serial
// EEPROM cartridges with their board and chip: the reader of its UTF-8 text of tab-separated rows,
// whose format is described at the top of save_boards.tsv. Where the tables come from is
// save_board_files.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "save_kinds.h"

namespace saves {

struct SaveBoardRow {
    // What the row matches: the product code (a trailing '*' matches every code that starts
    // with what comes before it) and/or the title; the header checksum and the first long word
    // where given; and, where given, only a header that declares parallel RAM of more bytes.
    std::string name;
    std::string serial;
    std::string title; // normalized_title() form
    std::optional<uint16_t> checksum;
    std::optional<uint32_t> first_long;
    std::optional<uint32_t> header_ram_over;
    // What the save really is. `from_header`: what the header declares.
    bool from_header = false;
    SaveKind kind = SaveKind::none;
    SaveLane lane = SaveLane::odd; // sram, fram
    uint32_t start = 0;
    uint32_t end = 0;
    EepromBoard board = EepromBoard::sega; // eeprom
    EepromChip chip = EepromChip::x24c01;
    // Where the row stands.
    std::string file;
    unsigned line = 0;
};

struct TableProblem {
    std::string file;
    unsigned line = 0; // 0: the file as a whole
    std::string message;
};

struct SaveBoardTable {
    std::vector<SaveBoardRow> rows; // in matching order: the first row that matches wins
    std::vector<TableProblem> problems;
};

// Reads the rows of `text` (the contents of `file`) on to the end of `table`. A row that cannot
// be read is left out and reported with its line; the other rows are kept.
void read_save_boards(std::string_view text, const std::string &file, SaveBoardTable &table);

} // namespace saves
