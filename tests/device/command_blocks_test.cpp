/*
 * Checks how command blocks go out: each 512-byte block gets 0x5A in its first byte and a
 * block_crc16 checksum in its last two, high byte first, and the whole buffer is written to
 * CMD.CMD in one go. The same stamping holds for the driver-mode send_blocks and the update-mode
 * send_update_blocks, and lengths that are not whole blocks are refused.
 */
#include "fake_drives.h"

#include <cstring>

namespace {

// A known block: name labels the test, group and code fill bytes 1 and 2, update_mode picks which
// sender to use, and crc_high/crc_low are the expected last two bytes.
struct BlockVector {
    const char *name;
    uint8_t group;
    uint8_t code;
    bool update_mode;
    uint8_t crc_high;
    uint8_t crc_low;
};

class CommandBlockVectors : public DeviceLinkTest,
                            public ::testing::WithParamInterface<BlockVector> {};

TEST_P(CommandBlockVectors, StampedBlockGoesOutWhole) {
    const BlockVector &v = GetParam();
    drives.add_dumper('E', "GEN_PCB02_FW306");
    std::optional<Dumper> dumper = find_device("c:");
    // Both finders find the same drive E, so either sender writes the same CMD.CMD.
    std::optional<UpdateDumper> update = find_update_device(0, nullptr);
    ASSERT_TRUE(dumper);
    ASSERT_TRUE(update);

    uint8_t block[512] = {};
    block[0] = 0x11; // the writer puts the marker there, whatever the builder left
    block[1] = v.group;
    block[2] = v.code;
    const uint32_t written =
        v.update_mode ? update->send_update_blocks(block, 512) : dumper->send_blocks(block, 512);

    EXPECT_EQ(written, 512u);
    const std::vector<uint8_t> sent = drives.read('E', "CMD.CMD");
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(sent[0], 0x5A);
    EXPECT_EQ(sent[1], v.group);
    EXPECT_EQ(sent[2], v.code);
    // Bytes 3 to 509 stay zero; ASSERT stops at the first stray byte rather than flooding the log.
    for (size_t i = 3; i < 510; ++i)
        ASSERT_EQ(sent[i], 0) << "byte " << i;
    EXPECT_EQ(sent[510], v.crc_high);
    EXPECT_EQ(sent[511], v.crc_low);
}

// The update_init and reboot blocks differ only in the code byte, which alone changes their
// checksums.
INSTANTIATE_TEST_SUITE_P(KnownBlocks, CommandBlockVectors,
                         ::testing::Values(BlockVector{"init_bus", 0x13, 0x01, false, 0x1A, 0xB6},
                                           BlockVector{"update_init", 0xF0, 0x0A, true, 0xB2, 0xE2},
                                           BlockVector{"reboot", 0xF0, 0xFF, true, 0x76, 0x5B}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BlockCrc16, CheckValueCoversAllButTheLastTwoBytes) {
    const char text[] = "123456789??";
    EXPECT_EQ(block_crc16(reinterpret_cast<const uint8_t *>(text), 11), 0x31C3);
}

using SendBlocks = DeviceLinkTest;

TEST_F(SendBlocks, TwoBlocksAreStampedSeparatelyAndWrittenAtOnce) {
    drives.add_dumper('D', "GEN_PCB02_FW306");
    std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    uint8_t blocks[1024] = {};
    blocks[1] = 0x13;
    blocks[2] = 0x01;
    // The second block carries the same group and code as the update_init vector.
    blocks[512 + 1] = 0xF0;
    blocks[512 + 2] = 0x0A;

    EXPECT_EQ(dumper->send_blocks(blocks, 1024), 1024u);

    const std::vector<uint8_t> sent = drives.read('D', "CMD.CMD");
    ASSERT_EQ(sent.size(), 1024u);
    EXPECT_EQ(sent[0], 0x5A);
    EXPECT_EQ(sent[512], 0x5A);
    EXPECT_EQ(sent[510], 0x1A);
    EXPECT_EQ(sent[511], 0xB6);
    // Its checksum matches the single-block vector, so each block is summed on its own and not as
    // part of the whole buffer.
    EXPECT_EQ(sent[1022], 0xB2);
    EXPECT_EQ(sent[1023], 0xE2);
}

TEST_F(SendBlocks, ExistingCommandFileIsReplaced) {
    drives.add_dumper('D', "GEN_PCB02_FW306");
    // A longer stale file of 4096 bytes is put in place first.
    drives.write('D', "CMD.CMD", std::vector<uint8_t>(4096, 0xEE));
    std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    uint8_t block[512] = {};

    EXPECT_EQ(dumper->send_blocks(block, 512), 512u);
    // The file is cut to the new 512 bytes, not overwritten in place.
    EXPECT_EQ(drives.read('D', "CMD.CMD").size(), 512u);
}

// A length that is no whole number of blocks would have the checksum stamped past the end of
// the caller's buffer; nothing is sent.
TEST_F(SendBlocks, PartialBlockIsRefused) {
    drives.add_dumper('D', "GEN_PCB02_FW306");
    std::optional<Dumper> dumper = find_device("c:");
    std::optional<UpdateDumper> update = find_update_device(0, nullptr);
    ASSERT_TRUE(dumper);
    ASSERT_TRUE(update);
    std::vector<uint8_t> blocks(700, 0);

    // 700 is one block plus 188 bytes, so both senders return 0 and write nothing; a zero length
    // is refused too.
    EXPECT_EQ(dumper->send_blocks(blocks.data(), 700), 0u);
    EXPECT_EQ(update->send_update_blocks(blocks.data(), 700), 0u);
    EXPECT_EQ(update->send_update_blocks(blocks.data(), 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(drives.path('D', "CMD.CMD")));
}

TEST_F(SendBlocks, UnwritableCommandFileGivesZero) {
    drives.add_dumper('D', "GEN_PCB02_FW306");
    // A folder in the command file's place makes the write fail, which gives 0.
    std::filesystem::create_directory(drives.path('D', "CMD.CMD"));
    std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    uint8_t block[512] = {};

    EXPECT_EQ(dumper->send_blocks(block, 512), 0u);
}

} // namespace
