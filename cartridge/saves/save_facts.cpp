/*
 * Resolves a cartridge's save from its header fields and the save-boards table, and words the
 * result for people. match_save derives the product code and the declared save once, then walks
 * the table rows in order through row_matches. The first row that matches is turned into SaveFacts
 * by eeprom, parallel or from_header and stamped with that row. With no match, the header's own
 * declaration decides. describe_save and describe_source only read the finished SaveFacts.
 */
#include "save_facts.h"

#include <cstdio>

namespace saves {
namespace {

// A pattern ending in '*' is a prefix test on the text before the star: "T-12*" matches "T-12046"
// and "T-12" but not "T-1". Any other pattern must equal the code exactly.
bool serial_matches(const std::string &pattern, const std::string &code) {
    if (!pattern.empty() && pattern.back() == '*')
        return code.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0 &&
               code.size() >= pattern.size() - 1;
    return pattern == code;
}

// Every field a row gives must hold, and a field left empty or unset places no condition, so a row
// with none of them matches every header. The title may match either header title once both are
// normalized. header_ram_over only passes a header whose declared parallel RAM is strictly larger,
// so an EEPROM, absent or unreadable declaration never passes it.
bool row_matches(const SaveBoardRow &row, const SaveHeaderFields &header, const std::string &code,
                 const DeclaredSave &declared) {
    if (!row.serial.empty() && !serial_matches(row.serial, code))
        return false;
    if (!row.title.empty() && row.title != normalized_title(header.overseas_title) &&
        row.title != normalized_title(header.domestic_title))
        return false;
    if (row.checksum && *row.checksum != header.checksum)
        return false;
    if (row.first_long && *row.first_long != header.first_long)
        return false;
    if (row.header_ram_over &&
        (declared.state != DeclaredSave::State::parallel || declared.bytes <= *row.header_ram_over))
        return false;
    return true;
}

// The byte count comes from the chip table, e.g. 128 for the X24C01; source is left at its default
// for the caller to set.
SaveFacts eeprom(EepromBoard board, EepromChip chip) {
    SaveFacts facts;
    facts.kind = SaveKind::eeprom;
    facts.board = board;
    facts.chip = chip;
    facts.bytes = chip_facts(chip).bytes;
    return facts;
}

// bytes uses the same word rounding as the header's declaration, so a row and a header over the
// same range give the same count.
SaveFacts parallel(SaveKind kind, SaveLane lane, uint32_t start, uint32_t end, bool battery) {
    SaveFacts facts;
    facts.kind = kind;
    facts.lane = lane;
    facts.start = start;
    facts.end = end;
    facts.battery = battery;
    facts.bytes = parallel_save_bytes(lane, start, end);
    return facts;
}

// Turns the header's declaration into facts. A type 0xE8 EEPROM is taken to be the Sega board with
// an X24C01 (128 bytes). An unreadable or absent declaration leaves kind none and differs only in
// the source.
SaveFacts from_header(const DeclaredSave &declared) {
    switch (declared.state) {
    case DeclaredSave::State::parallel: {
        SaveFacts facts =
            parallel(SaveKind::sram, declared.lane, declared.start, declared.end, declared.battery);
        facts.source = SaveSource::header;
        return facts;
    }
    case DeclaredSave::State::eeprom: {
        SaveFacts facts = eeprom(EepromBoard::sega, EepromChip::x24c01);
        facts.source = SaveSource::eeprom_default;
        return facts;
    }
    case DeclaredSave::State::unreadable: {
        SaveFacts facts;
        facts.source = SaveSource::header_unreadable;
        return facts;
    }
    case DeclaredSave::State::absent:
        break;
    }
    return SaveFacts{};
}

// Fixed width with leading zeros and upper-case digits: hex(0x1FFF, 6) gives "0x001FFF".
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace

SaveFacts match_save(const SaveHeaderFields &header, const SaveBoardTable &table) {
    const std::string code = product_code(header.serial_field);
    const DeclaredSave declared = declared_save(header.extra_memory);
    for (const SaveBoardRow &row : table.rows) {
        if (!row_matches(row, header, code, declared))
            continue;
        // A row with from_header set keeps the header's own answer but is still reported as the
        // row, and a row of kind none gives no save. Table sram rows always count as
        // battery-backed and fram rows never do.
        SaveFacts facts;
        if (row.from_header)
            facts = from_header(declared);
        else if (row.kind == SaveKind::eeprom)
            facts = eeprom(row.board, row.chip);
        else if (row.kind != SaveKind::none)
            facts = parallel(row.kind, row.lane, row.start, row.end, row.kind == SaveKind::sram);
        // This overrides any source that from_header set, so the matching row is always named.
        facts.source = SaveSource::table_row;
        facts.row_name = row.name;
        facts.row_file = row.file;
        facts.row_line = row.line;
        return facts;
    }
    // No row matched, so the header alone decides.
    return from_header(declared);
}

// Starts from the kind label, and parallel RAM adds its byte count, lane and range as six hex
// digits, e.g. "FRAM, 65536 bytes on the both bytes at 0x200000-0x20FFFF". sram without a battery
// is reworded, since its kind label says battery RAM.
std::string describe_save(const SaveFacts &facts) {
    const std::string kind(kind_label(facts.kind));
    switch (facts.kind) {
    case SaveKind::none:
        return kind;
    case SaveKind::eeprom:
        return kind + ", " + std::string(board_label(facts.board)) + " board, " +
               chip_facts(facts.chip).name + " (" + std::to_string(facts.bytes) + " bytes)";
    case SaveKind::sram:
    case SaveKind::fram:
        break;
    }
    const std::string what = facts.kind == SaveKind::sram && !facts.battery
                                 ? std::string("save RAM without a battery")
                                 : kind;
    return what + ", " + std::to_string(facts.bytes) + " bytes on the " +
           std::string(lane_label(facts.lane)) + " at " + hex(facts.start, 6) + "-" +
           hex(facts.end, 6);
}

// Only a table row carries a file and line; every other source maps to fixed text.
std::string describe_source(const SaveFacts &facts) {
    switch (facts.source) {
    case SaveSource::table_row:
        return "table row \"" + facts.row_name + "\" (" + facts.row_file + " line " +
               std::to_string(facts.row_line) + ")";
    case SaveSource::header:
        return "header";
    case SaveSource::eeprom_default:
        return "header type 0xE8 that no table row names: assumed";
    case SaveSource::header_unreadable:
        return "header with an unreadable save field";
    case SaveSource::nothing_declared:
        break;
    }
    return "nothing declared";
}

} // namespace saves
