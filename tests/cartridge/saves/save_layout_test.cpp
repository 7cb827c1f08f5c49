/*
 * Tests reading and writing save files through saves::read_save_file, read_save_file_of_any_size
 * and write_save_file. The layouts covered are raw, byte-doubled with a 0x00 or 0xFF filler in
 * either byte lane, and either of those padded with 0xFF past the save. Local helpers build each
 * layout from one sample save, so every case can compare the save read back with the original
 * bytes and check the exact describe_layout text. Refusals are checked by a substring of the
 * refusal message. Writes are checked by reading the written file back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "cartridge/saves/save_layout.h"

using saves::Doubling;
using Bytes = std::vector<uint8_t>;

namespace {

// A save whose bytes differ from their neighbours and hold both 0x00 and 0xFF.
Bytes sample_save(std::size_t size) {
    Bytes save(size);
    for (std::size_t i = 0; i < size; ++i)
        save[i] = uint8_t(i * 37 + (i >> 8));
    return save;
}

// Turns each save byte b into a pair, (filler, b) when data_second and (b, filler) otherwise, so
// the file is twice as long; data_second puts the data at odd offsets, which the expected texts
// call the odd bytes.
Bytes doubled(const Bytes &save, bool data_second, uint8_t filler) {
    Bytes file;
    for (uint8_t b : save) {
        file.push_back(data_second ? filler : b);
        file.push_back(data_second ? b : filler);
    }
    return file;
}

Bytes padded(Bytes file, std::size_t size) {
    // Growing with 0xFF stands for blank space past the save; every case passes a size at least
    // the file's own, so nothing is cut.
    file.resize(size, 0xFF);
    return file;
}

} // namespace

// Each case pairs a file, the Doubling of the cartridge RAM and the expected layout text. The text
// reports the lane the file really uses, not the Doubling passed: the even-lane file read with
// odd_byte still reads as data in the even bytes.
TEST(SaveLayout, FindsTheLayoutAndGivesTheRawSave) {
    const Bytes save = sample_save(8192);
    const struct {
        const char *what;
        Bytes file;
        Doubling doubling;
        const char *layout;
    } cases[] = {
        {"raw", save, Doubling::odd_byte, "raw"},
        {"raw of 16-bit RAM", save, Doubling::none, "raw"},
        {"doubled, 0xFF filler", doubled(save, true, 0xFF), Doubling::odd_byte,
         "byte-doubled (data in the odd bytes, 0xFF between)"},
        {"doubled, 0x00 filler", doubled(save, true, 0x00), Doubling::odd_byte,
         "byte-doubled (data in the odd bytes, 0x00 between)"},
        {"doubled in the other order", doubled(save, false, 0xFF), Doubling::odd_byte,
         "byte-doubled (data in the even bytes, 0xFF between)"},
        {"doubled even lane", doubled(save, false, 0x00), Doubling::even_byte,
         "byte-doubled (data in the even bytes, 0x00 between)"},
        {"raw padded to 64 KiB", padded(save, 65536), Doubling::odd_byte,
         "raw, padded with 0xFF to 65536 bytes"},
        {"doubled padded to 64 KiB", padded(doubled(save, true, 0xFF), 65536), Doubling::odd_byte,
         "byte-doubled (data in the odd bytes, 0xFF between), padded with 0xFF to 65536 bytes"},
        {"raw padded to twice the size", padded(save, 16384), Doubling::odd_byte,
         "raw, padded with 0xFF to 16384 bytes"},
        {"16-bit RAM padded", padded(save, 65536), Doubling::none,
         "raw, padded with 0xFF to 65536 bytes"},
    };
    for (const auto &c : cases) {
        const saves::SaveFileReading reading =
            saves::read_save_file(c.file.data(), c.file.size(), save.size(), c.doubling);
        // ASSERT_TRUE ends the whole test at the first refused case and prints its refusal, so
        // later cases are not tried after such a failure.
        ASSERT_TRUE(reading.save) << c.what << ": " << reading.refusal;
        EXPECT_EQ(*reading.save, save) << c.what;
        EXPECT_EQ(saves::describe_layout(reading.layout), c.layout) << c.what;
    }
}

// A doubled save whose upper half is blank also reads as raw padded with 0xFF; doubled wins,
// as the filler says.
TEST(SaveLayout, DoubledWinsOverRawPaddedWhenBothFit) {
    // The save is all 0xFF except its first 1024 sample bytes, so the 16384-byte doubled file is
    // 0xFF from offset 2048 on. Read raw, its first 8192 bytes plus 0xFF padding also make a valid
    // file, so both layouts fit and doubled must be chosen.
    Bytes save(8192, 0xFF);
    const Bytes head = sample_save(1024);
    std::copy(head.begin(), head.end(), save.begin());
    const Bytes file = doubled(save, true, 0xFF);
    const saves::SaveFileReading reading =
        saves::read_save_file(file.data(), file.size(), save.size(), Doubling::odd_byte);
    ASSERT_TRUE(reading.save);
    EXPECT_TRUE(reading.layout.doubled);
    EXPECT_EQ(*reading.save, save);
}

TEST(SaveLayout, RefusesFilesNoLayoutTurnsIntoTheSave) {
    const Bytes save = sample_save(8192);
    Bytes data_past = padded(save, 65536);
    // 40000 is 0x9C40, the offset the refusal must quote, far inside the 0xFF padding.
    data_past[40000] = 0x12;
    Bytes mixed_filler = doubled(save, true, 0xFF);
    // Offset 100 is even, a filler slot in this odd-lane file, so the file then holds both 0x00
    // and 0xFF as filler.
    mixed_filler[100] = 0x00;
    const struct {
        const char *what;
        Bytes file;
        Doubling doubling;
        const char *reason_part;
    } cases[] = {
        {"empty", {}, Doubling::odd_byte, "0 bytes, not a size that makes a save of 8192 bytes"},
        {"smaller", Bytes(save.begin(), save.begin() + 4096), Doubling::odd_byte,
         "4096 bytes, not a size that makes a save of 8192 bytes (16384 byte-doubled)"},
        {"data in the padding", data_past, Doubling::odd_byte,
         "larger than the save: it has 65536 bytes, with data at 0x9C40"},
        {"doubled with two fillers", mixed_filler, Doubling::odd_byte, "larger than the save"},
        {"doubled 16-bit RAM", doubled(save, true, 0xFF), Doubling::none, "larger than the save"},
        {"one byte too many", padded(save, 8193), Doubling::none, nullptr},
    };
    // A null reason_part marks the one case that must be accepted; every other case must be
    // refused with a message containing its text.
    for (const auto &c : cases) {
        const saves::SaveFileReading reading =
            saves::read_save_file(c.file.data(), c.file.size(), save.size(), c.doubling);
        if (!c.reason_part) { // 0xFF past the save is padding, whatever the size
            EXPECT_TRUE(reading.save) << c.what;
            continue;
        }
        EXPECT_FALSE(reading.save) << c.what;
        EXPECT_NE(reading.refusal.find(c.reason_part), std::string::npos)
            << c.what << ": " << reading.refusal;
    }
    // An expected save size of 0 is refused even when the file has bytes.
    EXPECT_FALSE(saves::read_save_file(save.data(), save.size(), 0, Doubling::none).save);
}

// Doubling 2048 bytes gives 4096, and padded_to sets the whole file size, so even the doubled 4096
// bytes end up at 65536 when padded.
TEST(SaveLayout, WritesEachLayoutAndReadsItBack) {
    const Bytes save = sample_save(2048);
    const struct {
        bool doubled;
        uint8_t filler;
        std::size_t pad;
        Doubling doubling;
        std::size_t size;
    } cases[] = {
        {false, 0xFF, 0, Doubling::odd_byte, 2048},
        {false, 0xFF, 65536, Doubling::odd_byte, 65536},
        {true, 0xFF, 0, Doubling::odd_byte, 4096},
        {true, 0x00, 0, Doubling::even_byte, 4096},
        {true, 0x00, 65536, Doubling::odd_byte, 65536},
    };
    for (const auto &c : cases) {
        saves::SaveLayout layout;
        layout.doubled = c.doubled;
        layout.filler = c.filler;
        layout.padded_to = c.pad;
        const Bytes file = saves::write_save_file(save, layout, c.doubling);
        EXPECT_EQ(file.size(), c.size);
        if (c.doubled) {
            // With odd_byte the filler comes first, at offset 0; with even_byte the data comes
            // first and the filler sits at offset 1.
            EXPECT_EQ(file[c.doubling == Doubling::odd_byte ? 0 : 1], c.filler);
        }
        const saves::SaveFileReading back =
            saves::read_save_file(file.data(), file.size(), save.size(), c.doubling);
        ASSERT_TRUE(back.save) << back.refusal;
        EXPECT_EQ(*back.save, save);
        EXPECT_EQ(back.layout.doubled, c.doubled);
        // padded_to reads back as the size written, and as 0 when the write added no padding.
        EXPECT_EQ(back.layout.padded_to, c.pad);
    }
}

// Writing throws std::invalid_argument for a doubled layout on 16-bit RAM (Doubling::none) and for
// a padded_to of 8 below the 16-byte save.
TEST(SaveLayout, RefusesToWriteWhatCannotBe) {
    saves::SaveLayout doubled_layout;
    doubled_layout.doubled = true;
    EXPECT_THROW(saves::write_save_file(Bytes(16, 1), doubled_layout, Doubling::none),
                 std::invalid_argument);
    saves::SaveLayout short_pad;
    short_pad.padded_to = 8;
    EXPECT_THROW(saves::write_save_file(Bytes(16, 1), short_pad, Doubling::none),
                 std::invalid_argument);
}

// With no expected size, only the doubled 1024 bytes are halved back to the 512-byte save. A raw
// file, an all-0xFF file that could pass for doubled, and a 511-byte file come back unchanged, and
// a null, empty file is refused.
TEST(SaveLayout, WithoutASizeADoubledFileHalvesAndOthersStay) {
    const Bytes save = sample_save(512);
    const struct {
        const char *what;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"doubled", doubled(save, true, 0x00), save},
        {"raw", save, save},
        {"blank", Bytes(1024, 0xFF), Bytes(1024, 0xFF)},
        {"odd length", Bytes(save.begin(), save.begin() + 511),
         Bytes(save.begin(), save.begin() + 511)},
    };
    for (const auto &c : cases) {
        const saves::SaveFileReading reading =
            saves::read_save_file_of_any_size(c.file.data(), c.file.size(), Doubling::odd_byte);
        ASSERT_TRUE(reading.save) << c.what;
        EXPECT_EQ(*reading.save, c.expected) << c.what;
    }
    EXPECT_FALSE(saves::read_save_file_of_any_size(nullptr, 0, Doubling::odd_byte).save);
}
