/*
 * Runs match_save on header fields against the built-in table, checking which row a serial, title,
 * checksum or first long picks and what an RA block says when no row matches. Each case is turned
 * into header bytes by savetest and read back into fields, so it goes through the same header
 * reading as a real image. Separate tests cover product_code, which reduces a serial field to its
 * code, and the text that describe_save and describe_source give for a result.
 */
#include <gtest/gtest.h>

#include "cartridge/saves/save_board_files.h"
#include "cartridge/saves/save_facts.h"
#include "tests/cartridge/saves/header_bytes.h"

using saves::EepromBoard;
using saves::EepromChip;
using saves::SaveKind;
using saves::SaveLane;
using saves::SaveSource;
using savetest::Header;

namespace {

// Builds a header with this serial; the default ra_type of -1 writes no RA block, so start and end
// then go unused.
Header with(std::string serial, int ra_type = -1, uint32_t start = 0, uint32_t end = 0) {
    Header h;
    h.serial = std::move(serial);
    h.ra_type = ra_type;
    h.start = start;
    h.end = end;
    return h;
}

} // namespace

TEST(SaveFacts, BuiltInTableReadsWithoutProblems) {
    // The table is returned by reference and must parse with no problems, since every match below
    // relies on its rows.
    const saves::SaveBoardTable &table = saves::built_in_save_boards();
    EXPECT_TRUE(table.problems.empty());
    EXPECT_FALSE(table.rows.empty());
}

// Every kind of row of the facts, and what a header alone says.
TEST(SaveFacts, HeadersMatchTheirRowOrTellTheirOwnSave) {
    // The last three headers share military's serial and each differs in one field: tt96 only in
    // its checksum and other_long only in its first long. The two that keep the first long match
    // rows of their own and other_long matches none, so a row for this serial also needs the
    // checksum and first long to agree.
    Header sonic2 = with("GM 00001051-00");
    sonic2.title = "SONIC THE             HEDGEHOG 2";
    Header military = with("GM 00000000-00");
    military.checksum = 0x168B;
    military.first_long = 0x444E4C44;
    Header tt96 = military;
    tt96.checksum = 0x165E;
    Header other_long = military;
    other_long.first_long = 0x00FFFE00;

    // Lane and start are compared only for sram and board and chip only for eeprom, so the {}
    // placeholders elsewhere are never checked. A matching row wins over the RA block: a row gives
    // eeprom though the block declares RAM, and a serial with a leading space matches a different
    // row than the same code without it.
    struct Case {
        const char *what;
        Header header;
        SaveKind kind;
        uint32_t bytes;
        SaveSource source;
        SaveLane lane;
        uint32_t start;
        EepromBoard board;
        EepromChip chip;
        const char *row;
    } cases[] = {
        {"Psy-O-Blade, wrong addresses",
         with("GM T-26013 -00", 0xF8, 0x200001, 0x20FFFF),
         SaveKind::sram,
         8192,
         SaveSource::table_row,
         SaveLane::odd,
         0x200001,
         {},
         {},
         "Psy-O-Blade"},
        {"PGA Tour Golf, nothing declared",
         with("GM T-50086 -00"),
         SaveKind::sram,
         8192,
         SaveSource::table_row,
         SaveLane::odd,
         0x200001,
         {},
         {},
         "PGA Tour Golf"},
        {"Winter Challenge, serial padded at the end",
         with("GM ACLD007-00"),
         SaveKind::sram,
         2048,
         SaveSource::table_row,
         SaveLane::odd,
         0x200001,
         {},
         {},
         "Winter Challenge"},
        {"Bill Walsh, parallel RAM declared",
         with("GM T-50606 -00", 0xF8, 0x200001, 0x203FFF),
         SaveKind::eeprom,
         128,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::electronic_arts,
         EepromChip::x24c01,
         "Bill Walsh College Football"},
        {"Pugsy",
         with("GM T-113016-00"),
         SaveKind::none,
         0,
         SaveSource::table_row,
         {},
         0,
         {},
         {},
         "Pugsy"},
        {"Sonic 2 by its title",
         sonic2,
         SaveKind::none,
         0,
         SaveSource::table_row,
         {},
         0,
         {},
         {},
         "Sonic the Hedgehog 2"},
        {"Wily Wars",
         with("GM  T-12046-00", 0xE8),
         SaveKind::eeprom,
         128,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::sega,
         EepromChip::x24c01,
         "Mega Man: The Wily Wars"},
        {"Wily Wars declaring 2 bytes of RAM",
         with("GM  T-12046-00", 0xF8, 0x200001, 0x200003),
         SaveKind::eeprom,
         128,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::sega,
         EepromChip::x24c01,
         "Mega Man: The Wily Wars"},
        {"Wily Wars SRAM hack",
         with("GM  T-12046-00", 0xF8, 0x200001, 0x203FFF),
         SaveKind::sram,
         8192,
         SaveSource::table_row,
         SaveLane::odd,
         0x200001,
         {},
         {},
         "SRAM hack of a leading-space serial"},
        {"Wily Wars without its leading space is another cartridge",
         with("GM T-12046 -00", 0xF8, 0x200001, 0x203FFF),
         SaveKind::sram,
         8192,
         SaveSource::header,
         SaveLane::odd,
         0x200001,
         {},
         {},
         ""},
        {"NBA Jam (U/E)",
         with("GM T-081326-00"),
         SaveKind::eeprom,
         256,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::acclaim_16m,
         EepromChip::x24c02,
         "NBA Jam (U/E)"},
        {"NBA Jam TE",
         with("GM T-81406 -00"),
         SaveKind::eeprom,
         512,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::acclaim_32m,
         EepromChip::c24c04,
         "NBA Jam Tournament Edition"},
        {"College Slam",
         with("GM T-81576 -00"),
         SaveKind::eeprom,
         8192,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::acclaim_32m,
         EepromChip::c24c65,
         "College Slam"},
        {"Micro Machines Military",
         military,
         SaveKind::eeprom,
         1024,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::codemasters,
         EepromChip::c24c08,
         "Micro Machines Military"},
        {"Micro Machines TT96",
         tt96,
         SaveKind::eeprom,
         2048,
         SaveSource::table_row,
         {},
         0,
         EepromBoard::codemasters,
         EepromChip::c24c16,
         "Micro Machines Turbo Tournament 96"},
        {"serial 00000000 with another first long",
         other_long,
         SaveKind::none,
         0,
         SaveSource::nothing_declared,
         {},
         0,
         {},
         {},
         ""},
        {"unknown EEPROM",
         with("GM T-99999 -00", 0xE8),
         SaveKind::eeprom,
         128,
         SaveSource::eeprom_default,
         {},
         0,
         EepromBoard::sega,
         EepromChip::x24c01,
         ""},
        {"32 KiB odd",
         with("GM T-99999 -00", 0xF8, 0x200001, 0x20FFFF),
         SaveKind::sram,
         32768,
         SaveSource::header,
         SaveLane::odd,
         0x200001,
         {},
         {},
         ""},
        {"8 KiB even",
         with("GM T-99999 -00", 0xF0, 0x200000, 0x203FFE),
         SaveKind::sram,
         8192,
         SaveSource::header,
         SaveLane::even,
         0x200000,
         {},
         {},
         ""},
        {"64 KiB 16-bit",
         with("GM T-99999 -00", 0xE0, 0x200000, 0x20FFFF),
         SaveKind::sram,
         65536,
         SaveSource::header,
         SaveLane::both,
         0x200000,
         {},
         {},
         ""},
        {"unknown type byte",
         with("GM T-99999 -00", 0x12, 0x200001, 0x203FFF),
         SaveKind::none,
         0,
         SaveSource::header_unreadable,
         {},
         0,
         {},
         {},
         ""},
        {"range past 4 MiB",
         with("GM T-99999 -00", 0xF8, 0x200001, 0x400000),
         SaveKind::none,
         0,
         SaveSource::header_unreadable,
         {},
         0,
         {},
         {},
         ""},
        {"nothing",
         with("GM T-99999 -00"),
         SaveKind::none,
         0,
         SaveSource::nothing_declared,
         {},
         0,
         {},
         {},
         ""},
    };
    // With no row, the size follows the RA range and lane: odd bytes 0x200001 to 0x20FFFF give
    // (0x20FFFF - 0x200001) / 2 + 1 = 32768, even bytes 0x200000 to 0x203FFE give 8192, and both
    // lanes over 0x200000 to 0x20FFFF give 65536. An unknown type byte or an end at 0x400000 makes
    // the header unreadable.
    for (const Case &c : cases) {
        const saves::SaveFacts facts =
            saves::match_save(savetest::fields(c.header), saves::built_in_save_boards());
        EXPECT_EQ(facts.kind, c.kind) << c.what;
        EXPECT_EQ(facts.bytes, c.bytes) << c.what;
        EXPECT_EQ(facts.source, c.source) << c.what;
        EXPECT_EQ(facts.row_name, c.row) << c.what;
        if (c.kind == SaveKind::sram) {
            EXPECT_EQ(facts.lane, c.lane) << c.what;
            EXPECT_EQ(facts.start, c.start) << c.what;
        }
        if (c.kind == SaveKind::eeprom) {
            EXPECT_EQ(facts.board, c.board) << c.what;
            EXPECT_EQ(facts.chip, c.chip) << c.what;
        }
    }
}

// The expected codes show the rule: an optional "GM " prefix is dropped together with the "-00" or
// "-01" ending and any trailing spaces or NUL bytes, while a space right after "GM " stays part of
// the code.
TEST(SaveFacts, ProductCodesKeepALeadingSpaceAndDropTypeAndRevision) {
    using namespace std::string_literals;
    // The last field is a std::string literal so that its NUL bytes stay in the field; a plain
    // literal would end at the first NUL.
    const struct {
        std::string field;
        const char *code;
    } cases[] = {
        {"GM T-26013 -00", "T-26013"},      {"GM  T-12046-00", " T-12046"},
        {"GM T-081326-00", "T-081326"},     {"GM MK-1215 -01", "MK-1215"},
        {"GM ACLD007-00 ", "ACLD007"},      {"GM 00001211-00", "00001211"},
        {"T-50606       ", "T-50606"},      {"GM T-50606    ", "T-50606"},
        {"GM T-1\0\0\0\0\0\0\0\0"s, "T-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saves::product_code(c.field), c.code) << c.field;
}

// Only the start of the source text is fixed, since rfind from position 0 finds the row name only
// at the very start and the text after "(" may vary. The second header matches no row, so both of
// its descriptions come from its RA block alone.
TEST(SaveFacts, DescriptionsNameBoardChipLanesAndSource) {
    const saves::SaveFacts wily = saves::match_save(savetest::fields(with("GM  T-12046-00", 0xE8)),
                                                    saves::built_in_save_boards());
    EXPECT_EQ(saves::describe_save(wily), "serial EEPROM, Sega board, X24C01 (128 bytes)");
    EXPECT_EQ(saves::describe_source(wily).rfind("table row \"Mega Man: The Wily Wars\" (", 0), 0u);
    const saves::SaveFacts header =
        saves::match_save(savetest::fields(with("GM T-99999 -00", 0xB8, 0x200001, 0x203FFF)),
                          saves::built_in_save_boards());
    EXPECT_EQ(saves::describe_save(header),
              "save RAM without a battery, 8192 bytes on the odd bytes at 0x200001-0x203FFF");
    EXPECT_EQ(saves::describe_source(header), "header");
}
