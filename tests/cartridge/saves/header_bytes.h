// Cartridge header bytes with the fields that tell about the save, for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/saves/save_header_fields.h"

namespace savetest {

// Fields that header_image writes into a 0x200-byte image; ra_type stays -1 for no "RA" block, and
// start and end are written only when it is 0 or more.
struct Header {
    std::string serial = "GM 00000000-00";
    std::string title = "ZU DEMO";
    uint16_t checksum = 0x1234;
    uint32_t first_long = 0x00FFFE00;
    // "RA" block: empty = none.
    int ra_type = -1;
    uint32_t start = 0;
    uint32_t end = 0;
};

// Writes big-endian, highest byte first, so 0x00FFFE00 at `at` becomes 00 FF FE 00; the image must
// have four bytes of room there.
inline void put_be32(std::vector<uint8_t> &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// Bytes not set stay spaces. Nothing is bounds-checked: the serial must fit the 14 bytes before
// the checksum at 0x18E, and a title over 0x30 bytes runs into its next copy.
inline std::vector<uint8_t> header_image(const Header &h) {
    std::vector<uint8_t> image(0x200, ' ');
    put_be32(image, 0, h.first_long);
    std::memcpy(image.data() + 0x120, h.title.data(), h.title.size());
    std::memcpy(image.data() + 0x150, h.title.data(), h.title.size());
    std::memcpy(image.data() + 0x180, h.serial.data(), h.serial.size());
    image[0x18E] = uint8_t(h.checksum >> 8);
    image[0x18F] = uint8_t(h.checksum);
    if (h.ra_type >= 0) {
        image[0x1B0] = 'R';
        image[0x1B1] = 'A';
        image[0x1B2] = uint8_t(h.ra_type);
        image[0x1B3] = 0x20;
        put_be32(image, 0x1B4, h.start);
        put_be32(image, 0x1B8, h.end);
    }
    return image;
}

inline saves::SaveHeaderFields fields(const Header &h) {
    const std::vector<uint8_t> image = header_image(h);
    return *saves::save_header_fields(image.data(), image.size());
}

} // namespace savetest
