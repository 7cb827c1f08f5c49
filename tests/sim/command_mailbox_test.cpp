/*
 * Checks the model's command file. Blocks are written to it and each complete 512-byte block is
 * decoded and logged in commands(); a malformed one goes to rejected() with a reason and its raw
 * bytes, and has no effect. The blocks come from blocks.h, which does not use the model's decoder,
 * so the two sides only agree if the format is right. The tests cover the CRC, refused blocks
 * among good ones, a block split over two writes, partial blocks ended early and the file's size
 * limit.
 */
#include <gtest/gtest.h>

#include "tests/sim/model_access.h"

using namespace simtest;

TEST(Crc16, MatchesTheXmodemCheckValueAndTheHostsKnownBlocks) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x31C3 is the well-known CRC-16/XMODEM check value for "123456789".
    EXPECT_EQ(sim::crc16_xmodem(digits, sizeof digits), 0x31C3);
    // Block endings the host is known to send.
    struct Case {
        uint8_t group, code, high, low;
    } cases[] = {{0x13, 0x01, 0x1A, 0xB6}, {0xF0, 0x0A, 0xB2, 0xE2}, {0xF0, 0xFF, 0x76, 0x5B}};
    for (const Case &c : cases) {
        const Bytes b = sealed(block(c.group, c.code));
        EXPECT_EQ(b[510], c.high) << int(c.code);
        EXPECT_EQ(b[511], c.low) << int(c.code);
    }
    const Bytes w = bus_write(0x10, 1);
    EXPECT_EQ(w[510], 0x01);
    EXPECT_EQ(w[511], 0xDA);
}

TEST(CommandMailbox, DecodesAndLogsEveryBlockOfOneWrite) {
    sim::DeviceModel model({});
    const Bytes blocks =
        join({init_bus(), bus_write(0xA130F3, 0x1234), flash_command(0xE2, 0x08004400)});
    // The write reports every byte as taken.
    EXPECT_EQ(send(model, blocks), sim::IoResult(blocks.size()));
    ASSERT_EQ(model.commands().size(), 3u);
    EXPECT_TRUE(model.rejected().empty());
    // The second command is the bus_write: address, a length of one word and the 16-bit data.
    const sim::LoggedCommand &w = model.commands()[1];
    EXPECT_EQ(w.group, 0x13);
    EXPECT_EQ(w.code, 0x06);
    EXPECT_EQ(w.address, 0xA130F3u);
    EXPECT_EQ(w.length, 1);
    EXPECT_EQ(w.data, 0x1234);
    // raw keeps the block as sent, which begins at byte 512 of the joined write.
    EXPECT_TRUE(std::equal(w.raw.begin(), w.raw.end(), blocks.begin() + 512));
    EXPECT_EQ(model.commands()[2].address, 0x08004400u);
    EXPECT_EQ(model.commands()[2].code, 0xE2);
}

TEST(CommandMailbox, RefusesMalformedBlocksWithoutActingOnThem) {
    struct Case {
        const char *what;
        Bytes raw;
        sim::RejectReason reason;
    };
    // Changes one byte. Resealing recomputes the CRC so only the intended fault remains; without
    // it, every case would fail on the checksum.
    auto with = [](Bytes b, std::size_t at, uint8_t value, bool reseal) {
        b[at] = value;
        if (reseal)
            seal(b);
        return b;
    };
    const std::array<uint8_t, 8> serial{};
    // The refused blocks include a marker other than 0x5A, a changed byte 509 that the CRC covers,
    // and stray parameter bytes. For write_pages they include lengths outside 1..256 and non-zero
    // bytes past the data. Setting bytes 7 and 8 to 1 gives a length of 0x0101 = 257.
    const Case cases[] = {
        {"marker", with(maintenance(0x04), 0, 0x5B, true), sim::RejectReason::BadMarker},
        {"checksum", with(maintenance(0x04), 511, 0x00, false), sim::RejectReason::BadChecksum},
        {"covered byte changed", with(maintenance(0x04), 509, 0x01, false),
         sim::RejectReason::BadChecksum},
        {"unknown bus code", sealed(block(0x13, 0x02)), sim::RejectReason::UnknownCommand},
        {"unknown group", sealed(block(0x77, 0x04)), sim::RejectReason::UnknownCommand},
        {"unknown maintenance code", sealed(block(0xF0, 0x05)), sim::RejectReason::UnknownCommand},
        {"init_bus with a parameter", with(init_bus(), 3, 1, true),
         sim::RejectReason::BadParameters},
        {"bus_write of two words", with(bus_write(0x10, 1), 7, 2, true),
         sim::RejectReason::BadParameters},
        {"bus_write with a second word", with(bus_write(0x10, 1), 11, 7, true),
         sim::RejectReason::BadParameters},
        {"boot flag word 01 00 00 00", sealed(block(0xF0, 0x07, {1, 0, 0, 0})),
         sim::RejectReason::BadParameters},
        {"read_serial with a parameter", with(maintenance(0x04), 100, 1, true),
         sim::RejectReason::BadParameters},
        {"erase_page with a length", with(flash_command(0xE0, 0x08004000), 7, 1, true),
         sim::RejectReason::BadParameters},
        {"write_pages of 0 bytes", with(write_pages(0x08004000, Bytes(4, 0), serial), 7, 0, true),
         sim::RejectReason::BadParameters},
        {"write_pages of 257 bytes",
         with(with(write_pages(0x08004000, Bytes(256, 0), serial), 7, 1, false), 8, 1, true),
         sim::RejectReason::BadParameters},
        {"write_pages byte 9", with(write_pages(0x08004000, Bytes(4, 0), serial), 9, 1, true),
         sim::RejectReason::BadParameters},
        {"write_pages data past its length",
         with(write_pages(0x08004000, Bytes(44, 0), serial), 12 + 44, 1, true),
         sim::RejectReason::BadParameters},
    };
    for (const Case &c : cases) {
        sim::ModelConfig config;
        config.boot_flag = true;
        sim::DeviceModel model(config);
        const auto flash_before = model.flash();
        // The file write itself counts all the bytes even when its block is refused.
        EXPECT_EQ(send(model, c.raw), sim::IoResult(c.raw.size()))
            << c.what; // the write itself goes through
        EXPECT_TRUE(model.commands().empty()) << c.what;
        ASSERT_EQ(model.rejected().size(), 1u) << c.what;
        EXPECT_EQ(model.rejected()[0].reason, c.reason) << c.what;
        EXPECT_EQ(model.rejected()[0].raw, c.raw) << c.what;
        // A refused block leaves the flash as it was and the identity file's first sector still
        // zero.
        EXPECT_TRUE(model.flash() == flash_before) << c.what;
        EXPECT_EQ(read_file(model, sim::DeviceFile::Identity, 0, 512), Bytes(512, 0)) << c.what;
    }
}

TEST(CommandMailbox, GoodBlocksAroundABadOneStillRun) {
    sim::DeviceModel model({});
    Bytes bad = maintenance(0x04);
    // Flipping one CRC bit refuses only the middle block. The last block still runs and maps the
    // save.
    bad[511] ^= 1;
    send(model, join({init_bus(), bad, bus_write(0xA130F1, 1)}));
    ASSERT_EQ(model.commands().size(), 2u);
    EXPECT_EQ(model.rejected().size(), 1u);
    EXPECT_TRUE(model.save_mapped());
}

TEST(CommandMailbox, ABlockSplitOverTwoWritesRunsOnceComplete) {
    sim::DeviceModel model({});
    const Bytes b = join({bus_write(0xA130F1, 1), init_bus()});
    // Truncating first starts an empty file, so the write at offset 0 begins a new block.
    model.truncate_command_file();
    // 200 bytes are less than a block, so nothing is decoded until the rest arrives.
    model.write_command_file(0, b.data(), 200);
    EXPECT_TRUE(model.commands().empty());
    model.write_command_file(200, b.data() + 200, b.size() - 200);
    // Both blocks are complete, so closing leaves nothing to refuse.
    model.close_command_file();
    EXPECT_EQ(model.commands().size(), 2u);
    EXPECT_TRUE(model.rejected().empty());
    EXPECT_EQ(model.file_size(sim::DeviceFile::Command), b.size());
    // The file reads back exactly the 1024 bytes that were written.
    EXPECT_EQ(read_file(model, sim::DeviceFile::Command, 0, 1024), b);
}

TEST(CommandMailbox, AnIncompleteBlockIsRefusedOnCloseTruncateOrAJump) {
    const Bytes b = init_bus();
    struct Case {
        const char *what;
        void (*finish)(sim::DeviceModel &, const Bytes &);
    } cases[] = {
        {"close", [](sim::DeviceModel &m, const Bytes &) { m.close_command_file(); }},
        {"truncate", [](sim::DeviceModel &m, const Bytes &) { m.truncate_command_file(); }},
        {"write elsewhere", [](sim::DeviceModel &m,
                               const Bytes &x) { m.write_command_file(4096, x.data(), x.size()); }},
    };
    for (const Case &c : cases) {
        sim::DeviceModel model({});
        model.truncate_command_file();
        // Leaves 300 of the block's 512 bytes pending. Closing, truncating or writing at 4096
        // instead of 300 refuses them as ShortBlock, with those 300 bytes as raw.
        model.write_command_file(0, b.data(), 300);
        c.finish(model, b);
        ASSERT_EQ(model.rejected().size(), 1u) << c.what;
        EXPECT_EQ(model.rejected()[0].reason, sim::RejectReason::ShortBlock) << c.what;
        EXPECT_EQ(model.rejected()[0].raw, Bytes(b.begin(), b.begin() + 300)) << c.what;
    }
}

TEST(CommandMailbox, TruncationEmptiesTheFileAndHugeWritesAreRefused) {
    sim::DeviceModel model({});
    send(model, join({init_bus(), init_bus()}));
    // Two blocks make 1024 bytes.
    EXPECT_EQ(model.file_size(sim::DeviceFile::Command), 1024u);
    model.truncate_command_file();
    EXPECT_EQ(model.file_size(sim::DeviceFile::Command), 0u);
    const uint8_t byte = 0;
    // A write that starts at kCommandFileLimit is refused with -EFBIG.
    EXPECT_EQ(model.write_command_file(sim::kCommandFileLimit, &byte, 1), -EFBIG);
}
