/*
 * Builds demo cartridge images with make_demo_cart and checks them against values worked out here
 * rather than taken from the library. These values are the CRC-32 of the first 8 KiB, a header
 * checksum summed from scratch, header text at fixed offsets, the ROM end field, mirroring and the
 * options that must be refused. The helpers at the top read big-endian values straight out of the
 * image, so each expectation rests on raw bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/demo/demo_cart.h"

namespace {

// Reads four bytes high byte first: bytes 00 4F FF FF at `at` give 0x004FFFFF. Nothing is
// bounds-checked, so at + 3 must lie inside the image.
uint32_t be32(const std::vector<uint8_t> &image, std::size_t at) {
    return uint32_t(image[at]) << 24 | uint32_t(image[at + 1]) << 16 |
           uint32_t(image[at + 2]) << 8 | image[at + 3];
}

uint16_t stored_checksum(const std::vector<uint8_t> &image) {
    return uint16_t(image[sim::kHeaderChecksumOffset] << 8 | image[sim::kHeaderChecksumOffset + 1]);
}

// The header sum computed here from scratch, not with the library's helper.
uint16_t word_sum(const std::vector<uint8_t> &image) {
    // Adds big-endian 16-bit words from 0x200 to the end in 32 bits, then keeps the low 16: words
    // 0xFFFF and 0x0002 give 0x10001, returned as 0x0001. It reads image[at + 1], so the image
    // size must be even.
    uint32_t sum = 0;
    for (std::size_t at = 0x200; at < image.size(); at += 2)
        sum += uint32_t(image[at] << 8 | image[at + 1]);
    return uint16_t(sum);
}

} // namespace

// 0xCBF43926 is the published CRC-32 check value for the nine ASCII digits, so this pins
// crc32_ieee to the standard reflected polynomial with inverted start and end.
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
        // Only the first 8192 bytes take part, and the header checksum below must still match, so
        // the builder has to force the CRC key and keep the word sum valid at the same time.
        EXPECT_EQ(sim::crc32_ieee(image.data(), 8192), c.key) << std::hex << c.key;
        EXPECT_EQ(stored_checksum(image), word_sum(image)) << std::hex << c.key;
        EXPECT_EQ(sim::md_header_checksum(image), word_sum(image));
        EXPECT_EQ(std::string(image.begin() + 0x100, image.begin() + 0x10F), "SEGA MEGA DRIVE");
        EXPECT_EQ(std::string(image.begin() + 0x120, image.begin() + 0x129), "TEST CART");
        // The ROM end field is the last byte address, so the 5 MiB case expects 0x4FFFFF.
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
        // Only the four bytes at kCrcPatchOffset and the word at 0x2000, the first past the
        // 8192-byte CRC span, may differ. The checksum bytes are not among them, so the keyed
        // image must keep the plain image's checksum.
        const bool patched = (i >= sim::kCrcPatchOffset && i < sim::kCrcPatchOffset + 4) ||
                             i == 0x2000 || i == 0x2001;
        if (!patched) {
            ASSERT_EQ(a[i], b[i]) << i;
        }
    }
    // Banks differ from one another, so a mixed-up bank shows in a dump.
    const std::size_t bank = 512u << 10;
    // Compares 1 KiB at offset 1024 of bank 0 with the same place in bank 1, 512 KiB further on.
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 1024, a.begin() + 2048),
              std::vector<uint8_t>(a.begin() + long(bank) + 1024, a.begin() + long(bank) + 2048));
}

TEST(DemoCart, RefusesSizesAndTitlesThatDoNotFit) {
    // Each entry must raise invalid_argument. The last one is a 49-byte title, one more than the
    // 48 bytes between the title fields at 0x120 and 0x150.
    const sim::DemoCartOptions bad[] = {
        {8192, "T", std::nullopt},
        {(1u << 20) + 1, "T", std::nullopt},
        {(128u << 20) + 2, "T", std::nullopt},
        {1u << 20, std::string(49, 'T'), std::nullopt},
    };
    for (const sim::DemoCartOptions &o : bad)
        EXPECT_THROW(sim::make_demo_cart(o), std::invalid_argument) << o.size;
}

TEST(DemoCart, WritesTheHeaderFieldsAsGiven) {
    sim::DemoCartOptions options;
    options.size = 1u << 20;
    options.title = "OVERSEAS";
    options.domestic_title = "\x83\x5C\x83\x6A\x83\x62\x83\x4E"; // Shift-JIS
    options.system_type = "SEGA SSF";
    options.copyright = "(C)T-12 1993.MAR";
    options.serial = "GM T-12046 -01";
    options.regions = "4";
    options.save_ram = sim::DemoSaveRamField{0xB8, 0x200001, 0x20FFFF};
    const std::vector<uint8_t> image = sim::make_demo_cart(options);

    auto text = [&image](std::size_t at, std::size_t length) {
        return std::string(image.begin() + long(at), image.begin() + long(at + length));
    };
    // Text fields are padded with spaces to their full width: "SEGA SSF" becomes 16 bytes.
    EXPECT_EQ(text(0x100, 16), "SEGA SSF        ");
    EXPECT_EQ(text(0x110, 16), "(C)T-12 1993.MAR");
    EXPECT_EQ(text(0x120, 9), "\x83\x5C\x83\x6A\x83\x62\x83\x4E ");
    EXPECT_EQ(text(0x150, 9), "OVERSEAS ");
    EXPECT_EQ(text(0x180, 14), "GM T-12046 -01");
    // The save RAM field is "RA", the type byte given, and a space, followed by the big-endian
    // start and end addresses.
    EXPECT_EQ(text(0x1B0, 4), "RA\xB8 ");
    EXPECT_EQ(be32(image, 0x1B4), 0x200001u);
    EXPECT_EQ(be32(image, 0x1B8), 0x20FFFFu);
    EXPECT_EQ(text(0x1F0, 3), "4  ");
    EXPECT_EQ(stored_checksum(image), word_sum(image));
}

TEST(DemoCart, WrongChecksumAndMirrorKeepTheRomAndItsHeader) {
    sim::DemoCartOptions options;
    options.size = 512u << 10;
    options.crc_key = 0xAC8C113E;
    const std::vector<uint8_t> rom = sim::make_demo_cart(options);

    options.wrong_checksum = true;
    options.mirror_to = 2u << 20;
    // A 512 KiB ROM mirrored to 2 MiB gives four copies, at 0, 0x80000, 0x100000 and 0x180000.
    const std::vector<uint8_t> image = sim::make_demo_cart(options);

    ASSERT_EQ(image.size(), 2u << 20);
    const std::vector<uint8_t> first(image.begin(), image.begin() + long(rom.size()));
    EXPECT_NE(stored_checksum(first), word_sum(first));
    EXPECT_EQ(sim::crc32_ieee(image.data(), 8192), 0xAC8C113Eu);
    // Even when mirrored, the ROM end field keeps the ROM's own end, 0x7FFFF, not the 2 MiB
    // image's end.
    EXPECT_EQ(be32(image, sim::kRomEndOffset), rom.size() - 1);
    for (std::size_t at = rom.size(); at < image.size(); at += rom.size())
        EXPECT_TRUE(std::equal(first.begin(), first.end(), image.begin() + long(at))) << at;
    // Apart from the checksum and the words that keep the key, the ROM is the one without the
    // options.
    for (std::size_t i = 0; i < rom.size(); ++i) {
        // Besides the patch bytes, the two checksum bytes may change here, because wrong_checksum
        // alters the stored value.
        const bool changed =
            (i >= sim::kHeaderChecksumOffset && i < sim::kHeaderChecksumOffset + 2) ||
            (i >= sim::kCrcPatchOffset && i < sim::kCrcPatchOffset + 4) || i == 0x2000 ||
            i == 0x2001;
        if (!changed) {
            ASSERT_EQ(first[i], rom[i]) << i;
        }
    }
}

TEST(DemoCart, RefusesHeaderFieldsAndMirrorsThatDoNotFit) {
    auto options = [] {
        sim::DemoCartOptions o;
        o.size = 1u << 20;
        return o;
    };
    std::vector<sim::DemoCartOptions> bad(6, options());
    bad[0].domestic_title = std::string(49, 'D');
    bad[1].system_type = std::string(17, 'S');
    bad[2].copyright = std::string(17, 'C');
    bad[3].serial = std::string(15, 'G');
    bad[4].regions = "JUEA";
    // 1.5 MiB cannot be filled evenly by copies of a 1 MiB ROM.
    bad[5].mirror_to = (1u << 20) + (512u << 10);
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(sim::make_demo_cart(bad[i]), std::invalid_argument) << i;
}

// A table tells some cartridges apart by checksum and first long word: both can be made, and
// the contents still sum to the checksum.
TEST(DemoCart, ChecksumAndFirstLongCanBeChosen) {
    sim::DemoCartOptions options;
    options.size = 1u << 20;
    options.checksum = 0x168B;
    options.first_long = 0x444E4C44;
    options.crc_key = 0x12345678;
    const std::vector<uint8_t> image = sim::make_demo_cart(options);
    EXPECT_EQ(sim::md_header_checksum(image), 0x168B);
    // The chosen checksum is stored at 0x18E and 0x18F, high byte first.
    EXPECT_EQ(image[0x18E], 0x16);
    EXPECT_EQ(image[0x18F], 0x8B);
    EXPECT_EQ((std::vector<uint8_t>(image.begin(), image.begin() + 4)),
              (std::vector<uint8_t>{0x44, 0x4E, 0x4C, 0x44}));
    // The CRC key still holds over kCrcSpan together with the chosen checksum and first long word.
    EXPECT_EQ(sim::crc32_ieee(image.data(), sim::kCrcSpan), 0x12345678u);
}
