/*
 * Holds the fixed tables behind the save vocabulary: the facts of each EEPROM chip, plus the
 * kinds, lanes and boards. Each entry pairs a value with the key the table and command lines use
 * and a label for people. Lookups by value scan their table and fall back to its first entry for a
 * value not listed. Lookups by key ignore case and give nothing when no key matches.
 */
#include "save_kinds.h"

#include <array>
#include <cctype>

namespace saves {
namespace {

// Sizes follow the addressing. An 8-bit word address reaches 256 bytes, so the 24C04, 24C08 and
// 24C16 need 1, 2 and 3 device-byte bits (2048 = 256 × 8 for the 24C16). The X24C01's 128 bytes
// fit its 7-bit address, and the 24C65's 8192 bytes need two address bytes.
constexpr std::array<ChipFacts, 8> kChips = {{
    {EepromChip::x24c01, "X24C01", 128, 4, ChipAddressing::in_first_byte, 0},
    {EepromChip::x24c02, "X24C02", 256, 4, ChipAddressing::one_byte, 0},
    {EepromChip::c24c01, "24C01", 128, 8, ChipAddressing::one_byte, 0},
    {EepromChip::c24c02, "24C02", 256, 8, ChipAddressing::one_byte, 0},
    {EepromChip::c24c04, "24C04", 512, 16, ChipAddressing::one_byte, 1},
    {EepromChip::c24c08, "24C08", 1024, 16, ChipAddressing::one_byte, 2},
    {EepromChip::c24c16, "24C16", 2048, 16, ChipAddressing::one_byte, 3},
    {EepromChip::c24c65, "24C65", 8192, 64, ChipAddressing::two_bytes, 0},
}};

template <typename T> struct Named {
    T value;
    std::string_view key;
    std::string_view label;
};

constexpr std::array<Named<SaveKind>, 4> kKinds = {{
    {SaveKind::none, "none", "no save"},
    {SaveKind::sram, "sram", "battery RAM"},
    {SaveKind::fram, "fram", "FRAM"},
    {SaveKind::eeprom, "eeprom", "serial EEPROM"},
}};

constexpr std::array<Named<SaveLane>, 3> kLanes = {{
    {SaveLane::odd, "odd", "odd bytes"},
    {SaveLane::even, "even", "even bytes"},
    {SaveLane::both, "both", "both bytes"},
}};

constexpr std::array<Named<EepromBoard>, 5> kBoards = {{
    {EepromBoard::sega, "sega", "Sega"},
    {EepromBoard::electronic_arts, "ea", "Electronic Arts"},
    {EepromBoard::acclaim_16m, "acclaim-16m", "Acclaim 16 Mbit"},
    {EepromBoard::acclaim_32m, "acclaim-32m", "Acclaim 32 Mbit"},
    {EepromBoard::codemasters, "codemasters", "Codemasters"},
}};

// Each char is cast to unsigned char before tolower, because a negative char is outside tolower's
// range. Strings of different length never match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Falling back to the first entry makes an unlisted value read as none, odd or sega.
template <typename T, std::size_t N>
const Named<T> &entry(const std::array<Named<T>, N> &table, T value) {
    for (const Named<T> &e : table)
        if (e.value == value)
            return e;
    return table[0];
}

template <typename T, std::size_t N>
std::optional<T> lookup(const std::array<Named<T>, N> &table, std::string_view key) {
    for (const Named<T> &e : table)
        if (same_ignoring_case(e.key, key))
            return e.value;
    return std::nullopt;
}

} // namespace

// A linear scan; a chip not in the table gets the X24C01 facts.
const ChipFacts &chip_facts(EepromChip chip) {
    for (const ChipFacts &facts : kChips)
        if (facts.chip == chip)
            return facts;
    return kChips[0];
}

std::string_view kind_key(SaveKind kind) {
    return entry(kKinds, kind).key;
}

std::string_view lane_key(SaveLane lane) {
    return entry(kLanes, lane).key;
}

std::string_view board_key(EepromBoard board) {
    return entry(kBoards, board).key;
}

std::string_view board_label(EepromBoard board) {
    return entry(kBoards, board).label;
}

std::string_view kind_label(SaveKind kind) {
    return entry(kKinds, kind).label;
}

std::string_view lane_label(SaveLane lane) {
    return entry(kLanes, lane).label;
}

std::optional<SaveKind> kind_from_key(std::string_view key) {
    return lookup(kKinds, key);
}

std::optional<SaveLane> lane_from_key(std::string_view key) {
    return lookup(kLanes, key);
}

std::optional<EepromBoard> board_from_key(std::string_view key) {
    return lookup(kBoards, key);
}

// Matches the name as the chip is marked, so "x24c01" and "24c01" name different chips.
std::optional<EepromChip> chip_from_name(std::string_view name) {
    for (const ChipFacts &facts : kChips)
        if (same_ignoring_case(facts.name, name))
            return facts.chip;
    return std::nullopt;
}

} // namespace saves
