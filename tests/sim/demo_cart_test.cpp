#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/demo/demo_cart.h"

namespace {

uint32_t be32(const std::vector<uint8_t> &image, std::size_t at) {
    return uint32_t(image[at]) << 24 | uint32_t(image[at + 1]) << 16 |
           uint32_t(image[at + 2]) << 8 | image[at + 3];
}

uint16_t stored_checksum(const std::vector<uint8_t> &image) {
    return uint16_t(image[sim::kHeaderChecksumOffset] << 8 | image[sim::kHeaderChecksumOffset + 1]);
}

// The header sum computed here from scratch, not with the library's helper.
uint16_t word_sum(const std::vector<uint8_t> &image) {
    uint32_t sum = 0;
    for (std::size_t at = 0x200; at < image.size(); at += 2)
        sum += uint32_t(image[at] << 8 | image[at + 1]);
    return uint16_t(sum);
}

} // namespace

TEST(Crc32, MatchesTheIeeeCheckValue) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(sim::crc32_ieee(digits, sizeof digits), 0xCBF43926u);
}

TEST(DemoCart, ForcesTheCrcOfTheFirst8KiBAndKeepsTheHeaderValid) {
    struct Case {
        std::size_t size;
        uint32_t key;
    } cases[] = {
        {5u << 20, 0x9EFC4EA0},  {4u << 20, 0xD41B8E89}, {512u << 10, 0xAC8C113E},
        {16u << 10, 0x00000000}, {1u << 20, 0xFFFFFFFF}, {2u << 20, 0x12345678},
    };
    for (const Case &c : cases) {
        sim::DemoCartOptions options;
        options.size = c.size;
        options.title = "TEST CART";
        options.crc_key = c.key;
        const std::vector<uint8_t> image = sim::make_demo_cart(options);
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(sim::crc32_ieee(image.data(), 8192), c.key) << std::hex << c.key;
        EXPECT_EQ(stored_checksum(image), word_sum(image)) << std::hex << c.key;
        EXPECT_EQ(sim::md_header_checksum(image), word_sum(image));
        EXPECT_EQ(std::string(image.begin() + 0x100, image.begin() + 0x10F), "SEGA MEGA DRIVE");
        EXPECT_EQ(std::string(image.begin() + 0x120, image.begin() + 0x129), "TEST CART");
        EXPECT_EQ(be32(image, sim::kRomEndOffset), c.size - 1);
    }
}

TEST(DemoCart, WithoutAKeyTheImageIsTheSameApartFromThePatchedWords) {
    sim::DemoCartOptions plain;
    plain.size = 1u << 20;
    sim::DemoCartOptions keyed = plain;
    keyed.crc_key = 0x9EFC4EA0;
    const std::vector<uint8_t> a = sim::make_demo_cart(plain);
    const std::vector<uint8_t> b = sim::make_demo_cart(keyed);
    EXPECT_EQ(stored_checksum(a), word_sum(a));
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool patched = (i >= sim::kCrcPatchOffset && i < sim::kCrcPatchOffset + 4) ||
                             i == 0x2000 || i == 0x2001;
        if (!patched) {
            ASSERT_EQ(a[i], b[i]) << i;
        }
    }
    // Banks differ from one another, so a mixed-up bank shows in a dump.
    const std::size_t bank = 512u << 10;
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 1024, a.begin() + 2048),
              std::vector<uint8_t>(a.begin() + long(bank) + 1024, a.begin() + long(bank) + 2048));
}

TEST(DemoCart, RefusesSizesAndTitlesThatDoNotFit) {
    const sim::DemoCartOptions bad[] = {
        {8192, "T", std::nullopt},
        {(1u << 20) + 1, "T", std::nullopt},
        {(128u << 20) + 2, "T", std::nullopt},
        {1u << 20, std::string(49, 'T'), std::nullopt},
    };
    for (const sim::DemoCartOptions &o : bad)
        EXPECT_THROW(sim::make_demo_cart(o), std::invalid_argument) << o.size;
}
