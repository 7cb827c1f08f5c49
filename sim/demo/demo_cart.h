// Synthetic Mega Drive cartridge images: a header and deterministic contents, no game data.
// With a key, four bytes at kCrcPatchOffset are set so that the CRC-32 of the first 8192
// bytes equals the key (the catalogue identifies cartridges by that CRC); the header checksum
// is computed after that, so it stays valid. The header's fields can be set one by one, so that
// every kind of cartridge a dumper meets can be made: a known game, one that only its header
// names, one with a wrong checksum, one whose ROM is mirrored over a larger address range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::size_t kCrcSpan = 8192;
inline constexpr std::size_t kCrcPatchOffset = 0x1FFC; // last four bytes of the CRC span
inline constexpr std::size_t kHeaderChecksumOffset = 0x18E;
inline constexpr std::size_t kRomEndOffset = 0x1A4;

// The extra-memory field of the header: "RA", the type byte, 0x20, start and end address.
struct DemoSaveRamField {
    uint8_t type = 0xF8; // battery-backed, odd bytes
    uint32_t start = 0x200001;
    uint32_t end = 0x203FFF; // inclusive
};

// Text fields are written as they stand (raw bytes, padded with spaces) and must fit their
// field: a Japanese domestic title is given in Shift-JIS.
struct DemoCartOptions {
    std::size_t size = 4u << 20;                 // bytes; at least 16 KiB and even
    std::string title = "ZU DEMO CARTRIDGE";     // both titles, at most 48 bytes
    std::optional<uint32_t> crc_key;             // CRC-32 of the first 8192 bytes to force
    std::optional<std::string> domestic_title{}; // instead of `title` at 0x120
    std::string system_type = "SEGA MEGA DRIVE"; // 16 bytes
    std::string copyright = "(C)ZU   2026.DEC";  // maker and date, 16 bytes
    std::string serial = "GM 00000000-00";       // type, serial and revision, 14 bytes
    std::string regions = "JUE";                 // 3 bytes
    std::optional<DemoSaveRamField> save_ram{};  // none: the field is blank
    bool wrong_checksum = false;                 // store a checksum that the contents do not sum to
    // A header checksum to store, the contents made to sum to it (as cartridges that a table
    // tells apart by their checksum have it).
    std::optional<uint16_t> checksum{};
    // The first long word (the initial stack pointer) instead of 0x00FFFE00.
    std::optional<uint32_t> first_long{};
    // Above `size`: the image repeats its `size` bytes up to this many, as a cartridge that does
    // not decode its upper address lines shows them; the header still gives `size`. A multiple
    // of `size`, at most 128 MiB.
    std::size_t mirror_to = 0;
    // Another filler: images of different seeds differ wherever the header leaves the filler.
    uint32_t seed = 0;
    // Filler only, without header and checksum, as an extra ROM that no console boots from; the
    // header's fields (and a key) are then not written.
    bool header = true;
};

// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320, init and final XOR 0xFFFFFFFF).
uint32_t crc32_ieee(const uint8_t *data, std::size_t length);

// 16-bit sum of the big-endian words from 0x200 to the end of the image.
uint16_t md_header_checksum(const std::vector<uint8_t> &image);

// Throws std::invalid_argument for sizes or fields that do not fit.
std::vector<uint8_t> make_demo_cart(const DemoCartOptions &options);

} // namespace sim
