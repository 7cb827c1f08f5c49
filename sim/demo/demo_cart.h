// Synthetic Mega Drive cartridge images: a valid header and deterministic contents, no game
// data. With a key, four bytes at kCrcPatchOffset are set so that the CRC-32 of the first 8192
// bytes equals the key (the catalogue identifies cartridges by that CRC); the header checksum
// is computed after that, so it stays valid.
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

struct DemoCartOptions {
    std::size_t size = 4u << 20;             // bytes; at least 8192 and even
    std::string title = "ZU DEMO CARTRIDGE"; // at most 48 characters
    std::optional<uint32_t> crc_key;         // CRC-32 of the first 8192 bytes to force
};

// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320, init and final XOR 0xFFFFFFFF).
uint32_t crc32_ieee(const uint8_t *data, std::size_t length);

// 16-bit sum of the big-endian words from 0x200 to the end of the image.
uint16_t md_header_checksum(const std::vector<uint8_t> &image);

// Throws std::invalid_argument for sizes or titles that do not fit.
std::vector<uint8_t> make_demo_cart(const DemoCartOptions &options);

} // namespace sim
