// The header that every Mega Drive / Genesis cartridge carries at 0x100: what the cartridge says
// about itself. Cartridge bytes are outside input (a dirty contact, a blank slot, a home-made
// board), so every field is checked on its own and left unknown when it does not make sense.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// How many leading bytes of a cartridge the header reader looks at.
constexpr std::size_t cartridge_header_span = 0x200;

// The extra-memory field at 0x1B0: save RAM, as "RA", a type byte, 0x20, start and end address.
struct SaveRamField {
    enum class State {
        absent,     // the field does not start with "RA": no save RAM declared
        present,    // a type and a range that make sense
        unreadable, // "RA" with an unknown type byte or an impossible range
    };
    // Which byte lanes of the 16-bit bus the save RAM sits on.
    enum class Lanes { both, even, odd };

    State state = State::absent;
    uint8_t type = 0;
    bool battery = false;
    Lanes lanes = Lanes::odd;
    uint32_t start = 0;
    uint32_t end = 0; // inclusive

    // Bytes that a save dump reads: the dumper takes one byte per 16-bit word of the range.
    uint32_t dump_size() const;
};

// Regions as flags, from the letters "JUE" or the single hex digit of newer cartridges.
enum RegionFlag : uint8_t {
    region_japan = 1,
    region_asia = 2,
    region_americas = 4,
    region_europe = 8,
};

struct CartridgeHeader {
    // The system type starts with "SEGA" (after leading spaces). Nothing else is filled in
    // when it does not: the bytes are then no Mega Drive header.
    bool valid = false;
    QString system_type;           // trimmed, e.g. "SEGA MEGA DRIVE"
    bool extended_banking = false; // "SEGA SSF": the Sega mapper's bank switching
    // From the copyright field, "(C)SEGA 1994.JAN": the maker as written, the year (four
    // digits) and the month ("JAN" .. "DEC"); each empty when not readable.
    QString maker;
    QString year;
    QString month;
    // Trimmed, runs of spaces collapsed; Shift-JIS decoded when not ASCII; empty when the field
    // is blank or holds bytes that are no text.
    QString domestic_title;
    QString overseas_title;
    // From "GM 00001009-00": the product type, the serial and the two-digit revision; each empty
    // when not readable.
    QString product_type;
    QString serial;
    QString revision;
    uint16_t checksum = 0; // as stored at 0x18E
    // ROM end address + 1 from the address field; 0 when the addresses make no sense.
    uint32_t rom_size = 0;
    SaveRamField save_ram;
    QString region_code; // as written, trimmed; empty when it is no text
    uint8_t regions = 0; // RegionFlag bits; 0 when the code is unknown
};

// Reads the header from the first `length` bytes of a cartridge (at least
// cartridge_header_span for a valid header).
CartridgeHeader read_cartridge_header(const uint8_t *data, std::size_t length);

// The checksum as the header defines it: the 16-bit sum of the big-endian words from 0x200 to
// the end of `length` bytes (a last odd byte counts as the high byte of a word). 0 for images of
// 0x200 bytes or fewer.
uint16_t rom_checksum(const uint8_t *data, std::size_t length);
