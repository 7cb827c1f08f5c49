// The fields of a cartridge header that tell about the save, taken raw from the image: the
// serial field, the checksum, the first long word, the titles and the extra-memory block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "save_kinds.h"

namespace saves {

// Bytes of an image that hold every field below.
inline constexpr std::size_t kSaveHeaderSpan = 0x1BC;

struct SaveHeaderFields {
    std::string serial_field;               // the 14 bytes at 0x180, "GM T-12046 -00"
    uint16_t checksum = 0;                  // 0x18E, big-endian
    uint32_t first_long = 0;                // 0x000, big-endian
    std::string domestic_title;             // the 48 bytes at 0x120
    std::string overseas_title;             // the 48 bytes at 0x150
    std::array<uint8_t, 12> extra_memory{}; // 0x1B0: "RA", type, 0x20, start, end
};

// The fields of an image, or nothing when it is shorter than kSaveHeaderSpan.
std::optional<SaveHeaderFields> save_header_fields(const uint8_t *image, std::size_t length);

// The product code of a serial field as the save-boards table writes it: without the product
// type ("GM ") before it and the revision ("-00") after it, trailing spaces dropped and a leading
// space kept ("GM  T-12046-00" gives " T-12046", "GM T-26013 -00" gives "T-26013").
std::string product_code(std::string_view serial_field);

// A title compared the way the table's titles are: ASCII letters in upper case, zero bytes as
// spaces, runs of spaces as one, none at either end.
std::string normalized_title(std::string_view title);

// What the extra-memory block declares.
struct DeclaredSave {
    enum class State {
        absent,     // no "RA"
        parallel,   // parallel RAM with a type and a range that make sense
        eeprom,     // type byte 0xE8: a serial EEPROM
        unreadable, // "RA" with an unknown type byte or an impossible range
    };
    State state = State::absent;
    uint8_t type = 0;
    bool battery = false;
    SaveLane lane = SaveLane::odd;
    uint32_t start = 0;
    uint32_t end = 0;   // inclusive
    uint32_t bytes = 0; // what a save dump reads: one byte per bus word on one lane, two on both
};

DeclaredSave declared_save(const std::array<uint8_t, 12> &extra_memory);

// Bytes of parallel RAM on `lane` over start..end (inclusive).
uint32_t parallel_save_bytes(SaveLane lane, uint32_t start, uint32_t end);

} // namespace saves
