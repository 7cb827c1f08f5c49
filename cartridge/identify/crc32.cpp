/*
 * Computes the reflected CRC-32 with polynomial 0xEDB88320, starting at 0xFFFFFFFF and inverting
 * the result, from lookup tables built at compile time. buffer_crc32 takes one byte per table
 * lookup. crc32_sliced takes eight bytes per step through eight tables derived from the first one,
 * then finishes the remaining bytes one at a time, so both functions give the same value for the
 * same bytes.
 */
#include "crc32.h"

#include <array>

namespace {

using Table = std::array<uint32_t, 256>;

constexpr Table make_crc32_table() {
    Table table{};
    // Entry n is the register after byte n has been shifted through its eight bits.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[byte] = crc;
    }
    return table;
}

constexpr Table crc32_table = make_crc32_table();

// Table k gives the register's contribution of a byte followed by k zero bytes.
constexpr std::array<Table, 8> make_sliced_tables() {
    std::array<Table, 8> tables{};
    tables[0] = crc32_table;
    // Table k shifts one more zero byte through each entry of table k - 1.
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t n = 0; n < 256; ++n)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ crc32_table[tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr std::array<Table, 8> sliced_tables = make_sliced_tables();

// Reads little-endian whatever the host byte order, so the first byte lands in the register's low
// byte, which the reflected CRC consumes first.
uint32_t le32(const uint8_t *at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

uint32_t buffer_crc32(const uint8_t *data, int32_t length) {
    // The CRC-32 of no bytes is also 0 (0xFFFFFFFF inverted), so returning 0 here agrees with it.
    if (!data || length <= 0)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ data[i]) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

uint32_t crc32_sliced(const uint8_t *data, std::size_t length) {
    if (!data || length == 0)
        return 0;
    const auto &t = sliced_tables;
    uint32_t crc = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        // Only the first four bytes meet the 32-bit register. The next four enter untouched.
        const uint32_t low = le32(data + i) ^ crc;
        const uint32_t high = le32(data + i + 4);
        // A byte at offset j still has 7 - j bytes after it in the step, so offset 0 uses t[7] and
        // offset 7 uses t[0].
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    // Finishes the 0 to 7 bytes that do not fill a whole step, with the same single-table update
    // as buffer_crc32.
    for (; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ data[i]) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}
