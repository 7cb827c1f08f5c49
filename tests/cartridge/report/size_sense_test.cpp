// The size sense on dumps of each shape: a program in a blank tail (the homebrew whose header
// claims 1 MiB for 128 KiB), a mirrored ROM, a clean ROM, and the cases where a tail must not
// be named.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cartridge/report/size_sense.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr std::size_t KiB = 1024;

// Program bytes without long runs of one value; the last one is no fill value.
Bytes program(std::size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t &b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 11);
    }
    out.back() = 0x5A;
    return out;
}

Bytes padded(Bytes bytes, std::size_t size, uint8_t fill) {
    bytes.resize(size, fill);
    return bytes;
}

Bytes repeated_to(const Bytes &bytes, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = bytes[i % bytes.size()];
    return out;
}

// The header checksum, summed here word by word over the first `end` bytes.
uint16_t word_sum(const Bytes &bytes, std::size_t end) {
    uint16_t sum = 0;
    for (std::size_t at = 0x200; at < end; at += 2)
        sum = uint16_t(sum + (bytes[at] << 8 | (at + 1 < end ? bytes[at + 1] : 0)));
    return sum;
}

struct Expected {
    std::optional<std::size_t> mirror_period;
    std::optional<uint8_t> fill;
    std::size_t blank_start = 0; // with a fill
    std::size_t program_end = 0;
    std::size_t rom_size = 0;
};

} // namespace

TEST(SizeSense, NamesTheTailAndTheSizeOfEachShape) {
    const Bytes small_rom = padded(program(24 * KiB, 6), 32 * KiB, 0xFF);
    const struct {
        const char *what;
        Bytes dump;
        Expected expected;
    } cases[] = {
        {"a 128 KiB program in a 1 MiB dump of 0xFF tail",
         padded(program(128 * KiB, 1), 1024 * KiB, 0xFF),
         {std::nullopt, 0xFF, 128 * KiB, 128 * KiB, 128 * KiB}},
        {"a program that ends inside its chip, 0xFF after it",
         padded(program(100 * KiB + 3, 2), 1024 * KiB, 0xFF),
         {std::nullopt, 0xFF, 100 * KiB + 3, 100 * KiB + 3, 128 * KiB}},
        {"a tail of 0x00",
         padded(program(200 * KiB, 3), 512 * KiB, 0x00),
         {std::nullopt, 0x00, 200 * KiB, 200 * KiB, 256 * KiB}},
        {"a tail of any other value",
         padded(program(40 * KiB, 4), 64 * KiB, 0x4E),
         {std::nullopt, 0x4E, 40 * KiB, 40 * KiB, 64 * KiB}},
        {"a 512 KiB ROM mirrored to 2 MiB",
         repeated_to(program(512 * KiB, 5), 2048 * KiB),
         {512 * KiB, std::nullopt, 0, 512 * KiB, 512 * KiB}},
        {"a 24 KiB program in a 32 KiB chip mirrored to 128 KiB",
         repeated_to(small_rom, 128 * KiB),
         {32 * KiB, 0xFF, 24 * KiB, 24 * KiB, 32 * KiB}},
        {"a 1 MiB ROM mirrored in a dump of 2.5 MiB",
         repeated_to(program(1024 * KiB, 7), 2560 * KiB),
         {1024 * KiB, std::nullopt, 0, 1024 * KiB, 1024 * KiB}},
        {"a clean ROM",
         program(1024 * KiB, 8),
         {std::nullopt, std::nullopt, 0, 1024 * KiB, 1024 * KiB}},
        {"a clean ROM of an odd size",
         program(128 * KiB + 1, 9),
         {std::nullopt, std::nullopt, 0, 128 * KiB + 1, 128 * KiB + 1}},
        // Chips are powers of two: a repeat at another period is no mirror.
        {"a 48 KiB pattern repeated to 192 KiB",
         repeated_to(program(48 * KiB, 10), 192 * KiB),
         {std::nullopt, std::nullopt, 0, 192 * KiB, 192 * KiB}},
        {"an empty slot, all 0xFF", Bytes(1024 * KiB, 0xFF), {std::nullopt, 0xFF, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const proof::SizeSense sense = proof::sense_rom_size(c.dump.data(), c.dump.size());
        const Expected &e = c.expected;
        EXPECT_EQ(sense.dump_size, c.dump.size()) << c.what;
        EXPECT_EQ(sense.mirror.has_value(), e.mirror_period.has_value()) << c.what;
        if (sense.mirror && e.mirror_period) {
            EXPECT_EQ(sense.mirror->period, *e.mirror_period) << c.what;
        }
        ASSERT_EQ(sense.blank.has_value(), e.fill.has_value()) << c.what;
        if (sense.blank) {
            EXPECT_EQ(sense.blank->fill, *e.fill) << c.what;
            EXPECT_EQ(sense.blank->start, e.blank_start) << c.what;
            EXPECT_EQ(sense.blank->end, e.mirror_period.value_or(c.dump.size())) << c.what;
        }
        EXPECT_EQ(sense.program_end, e.program_end) << c.what;
        EXPECT_EQ(sense.rom_size, e.rom_size) << c.what;
        EXPECT_EQ(sense.checksum, word_sum(c.dump, e.rom_size)) << c.what;
    }
}

// A ROM whose last bytes happen to repeat one value keeps its size; only from kMinimumTail bytes
// on is the run a blank tail, and even then the chip that holds the program is the whole dump.
TEST(SizeSense, AShortRunAtTheEndIsNoBlankTail) {
    for (const std::size_t run : {std::size_t(2), std::size_t(300), proof::kMinimumTail - 1}) {
        Bytes rom = program(512 * KiB, 11);
        std::fill(rom.end() - long(run), rom.end(), 0xFF);
        const proof::SizeSense sense = proof::sense_rom_size(rom.data(), rom.size());
        EXPECT_FALSE(sense.blank) << run;
        EXPECT_EQ(sense.rom_size, rom.size()) << run;
    }
    Bytes rom = program(512 * KiB, 11);
    std::fill(rom.end() - long(proof::kMinimumTail), rom.end(), 0xFF);
    const proof::SizeSense sense = proof::sense_rom_size(rom.data(), rom.size());
    ASSERT_TRUE(sense.blank);
    EXPECT_EQ(sense.blank->start, rom.size() - proof::kMinimumTail);
    EXPECT_EQ(sense.rom_size, rom.size());
}

// A dump that repeats only a few bytes of its start at its end is no mirror either.
TEST(SizeSense, AShortRepeatOfTheStartIsNoMirror) {
    Bytes dump = program(64 * KiB, 12);
    dump.insert(dump.end(), dump.begin(), dump.begin() + 100);
    const proof::SizeSense sense = proof::sense_rom_size(dump.data(), dump.size());
    EXPECT_FALSE(sense.mirror);
    EXPECT_EQ(sense.rom_size, dump.size());
}

TEST(HeaderChecksum, SumsBigEndianWordsFrom0x200WithALastOddByteAsHigh) {
    Bytes bytes(0x200, 0x77);
    EXPECT_EQ(proof::header_checksum(bytes.data(), bytes.size()), 0);
    bytes.insert(bytes.end(), {0x12, 0x34, 0xF0, 0x00, 0x56});
    EXPECT_EQ(proof::header_checksum(bytes.data(), 0x202), 0x1234);
    EXPECT_EQ(proof::header_checksum(bytes.data(), 0x204), uint16_t(0x1234 + 0xF000));
    EXPECT_EQ(proof::header_checksum(bytes.data(), bytes.size()),
              uint16_t(0x1234 + 0xF000 + 0x5600));
}
