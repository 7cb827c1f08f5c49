/*
 * Checks the CRC-32 helpers: buffer_crc32 against fixed expected values, crc32_sliced against
 * buffer_crc32 over many lengths and start offsets, and head_with_crc32 by hashing the 8192-byte
 * head it builds and getting the chosen key back.
 */
#include "crc32.h"
#include "crc_forge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CrcCase {
    const char *name;
    std::vector<uint8_t> data;
    // Only the first `length` bytes of data are hashed; the cases below show that a length of 0 or
    // less gives 0 whatever the bytes are.
    int32_t length;
    uint32_t crc;
};

std::vector<uint8_t> bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

class BufferCrc32 : public ::testing::TestWithParam<CrcCase> {};

TEST_P(BufferCrc32, MatchesIeeeCrc) {
    const CrcCase &c = GetParam();
    EXPECT_EQ(buffer_crc32(c.data.data(), c.length), c.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferCrc32,
    ::testing::Values(CrcCase{"check_value", bytes("123456789"), 9, 0xCBF43926u},
                      CrcCase{"only_leading_bytes", bytes("123456789abc"), 9, 0xCBF43926u},
                      CrcCase{"zero_head", std::vector<uint8_t>(8192, 0x00), 8192, 0xD8F49994u},
                      CrcCase{"erased_head", std::vector<uint8_t>(8192, 0xFF), 8192, 0xB4293435u},
                      CrcCase{"length_zero", bytes("123456789"), 0, 0u},
                      CrcCase{"length_negative", bytes("123456789"), -5, 0u}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BufferCrc32, NullDataGivesZero) {
    EXPECT_EQ(buffer_crc32(nullptr, 9), 0u);
}

TEST(Crc32Sliced, AgreesWithTheTableFunctionOnEveryLengthAndAlignment) {
    std::vector<uint8_t> data(4096 + 16);
    uint32_t state = 1;
    for (uint8_t &byte : data) {
        // A linear congruential step seeded with 1, so the bytes are the same on every run; bits
        // 16 to 23 of the state become each byte.
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    // Offsets 0 to 7 move the start off any 8-byte boundary, and the lengths sit just below, on
    // and just above multiples of 8 and 16.
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 4096})
            EXPECT_EQ(crc32_sliced(data.data() + offset, length),
                      buffer_crc32(data.data() + offset, int32_t(length)))
                << offset << " " << length;
    EXPECT_EQ(crc32_sliced(bytes("123456789").data(), 9), 0xCBF43926u);
    EXPECT_EQ(crc32_sliced(nullptr, 9), 0u);
}

TEST(CrcForge, HeadCarriesTheChosenKey) {
    for (uint32_t key : {0x9EFC4EA0u, 0x00000000u, 0xFFFFFFFFu, 0x0647AFCDu})
        EXPECT_EQ(buffer_crc32(head_with_crc32(key).data(), 8192), key);
}

} // namespace
