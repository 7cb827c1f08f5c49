/*
 * Checks the exact blocks the update-mode link sends to a simulated dumper, which plug_in mounts
 * as the only drive. Each command is a 512-byte block made of 0x5A, 0xF0 and a command code, then
 * parameters, zeros up to byte 509 and two checksum bytes. The model logs every block it receives,
 * and sent() also checks that none was rejected. write_pages splits its data into 256-byte chunks,
 * one block each, and delivers them in a single write to the command file. A separate fixture
 * shows that when the command file cannot be created, no answer is read from a stale identity
 * file.
 */
#include "discovery.h"
#include "simulated_dumper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class MaintenanceCommands : public SimulatedDumperTest {
  protected:
    void SetUp() override {
        SimulatedDumperTest::SetUp();
        // When the base fixture skips the test, nothing is mounted and the link is never looked
        // up.
        if (IsSkipped())
            return;
        plug_in();
        link = find_update_device(0, nullptr);
        ASSERT_TRUE(link);
    }

    // Returns the logged commands in the order they arrived. It also expects the dumper to have
    // rejected none of them.
    std::vector<sim::LoggedCommand> sent() {
        return dumper().with_model([](sim::DeviceModel &model) {
            EXPECT_TRUE(model.rejected().empty());
            return model.commands();
        });
    }

    std::optional<UpdateDumper> link;
};

struct SingleBlockCase {
    const char *name;
    std::function<uint32_t(UpdateDumper &)> send;
    Bytes head;                 // the block's first bytes; the rest up to byte 509 is zero
    std::array<uint8_t, 2> crc; // bytes 510 and 511, where a fixed value is known
    bool crc_known;
};

class SingleBlockCommands : public MaintenanceCommands,
                            public ::testing::WithParamInterface<SingleBlockCase> {};

TEST_P(SingleBlockCommands, SendOneBlockWithTheirParameters) {
    EXPECT_EQ(GetParam().send(*link), 512u);
    const std::vector<sim::LoggedCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    const auto &raw = commands[0].raw;
    const Bytes &head = GetParam().head;
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + head.size()), head);
    // Every byte from the end of the head up to byte 509 must be zero.
    EXPECT_EQ(Bytes(raw.begin() + head.size(), raw.begin() + 510), Bytes(510 - head.size(), 0));
    if (GetParam().crc_known) {
        EXPECT_EQ(raw[510], GetParam().crc[0]);
        EXPECT_EQ(raw[511], GetParam().crc[1]);
    }
}

// The address 0x08004000 appears as 00 40 00 08, low byte first, from byte 3 onward. Only
// update_init and reboot_device, which carry no parameters, have a fixed checksum to compare.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SingleBlockCommands,
    ::testing::Values(SingleBlockCase{"set_boot_flag_1",
                                      [](UpdateDumper &d) { return d.set_boot_flag(1); },
                                      {0x5A, 0xF0, 0x07, 0x00, 0x01, 0x00, 0x00},
                                      {},
                                      false},
                      SingleBlockCase{"set_boot_flag_0",
                                      [](UpdateDumper &d) { return d.set_boot_flag(0); },
                                      {0x5A, 0xF0, 0x07},
                                      {},
                                      false},
                      SingleBlockCase{"erase_page",
                                      [](UpdateDumper &d) { return d.erase_page(0x08004000); },
                                      {0x5A, 0xF0, 0xE0, 0x00, 0x40, 0x00, 0x08},
                                      {},
                                      false},
                      SingleBlockCase{"update_init",
                                      [](UpdateDumper &d) { return d.update_init(); },
                                      {0x5A, 0xF0, 0x0A},
                                      {0xB2, 0xE2},
                                      true},
                      SingleBlockCase{"reboot_device",
                                      [](UpdateDumper &d) { return d.reboot_device(); },
                                      {0x5A, 0xF0, 0xFF},
                                      {0x76, 0x5B},
                                      true}),
    [](const ::testing::TestParamInfo<SingleBlockCase> &info) {
        return std::string(info.param.name);
    });

// Byte i is (i * 7 + 1) mod 256, so byte 0 is 1 and byte 2 is 15.
Bytes pattern(std::size_t length) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = uint8_t(i * 7 + 1);
    return data;
}

struct WritePagesCase {
    uint32_t length;
    std::vector<uint32_t> addresses;
    std::vector<uint16_t> lengths;
};

class WritePages : public MaintenanceCommands,
                   public ::testing::WithParamInterface<WritePagesCase> {};

TEST_P(WritePages, SendsAllChunksInOneFile) {
    const Bytes data = pattern(GetParam().length);
    const uint32_t blocks = uint32_t(GetParam().addresses.size());
    // The return value is 512 for each block, so 4 blocks give 2048.
    EXPECT_EQ(link->write_pages(0x08004000, data.data(), GetParam().length), blocks * 512);

    const std::vector<sim::LoggedCommand> commands = sent();
    ASSERT_EQ(commands.size(), blocks);
    for (uint32_t k = 0; k < blocks; ++k) {
        const auto &raw = commands[k].raw;
        const uint16_t length = GetParam().lengths[k];
        // Each block holds code 0xE4, the chunk's address, a little-endian 16-bit length at bytes
        // 7–8 and three zero bytes. Chunk k's data follows from byte 12, taken from offset k *
        // 256. The remaining bytes up to 509 are 498 minus the length of zeros.
        EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 3), (Bytes{0x5A, 0xF0, 0xE4}));
        EXPECT_EQ(commands[k].address, GetParam().addresses[k]);
        EXPECT_EQ(Bytes(raw.begin() + 7, raw.begin() + 12),
                  (Bytes{uint8_t(length), uint8_t(length >> 8), 0, 0, 0}));
        EXPECT_EQ(Bytes(raw.begin() + 12, raw.begin() + 12 + length),
                  Bytes(data.begin() + k * 256, data.begin() + k * 256 + length));
        EXPECT_EQ(Bytes(raw.begin() + 12 + length, raw.begin() + 510), Bytes(498 - length, 0));
    }
    // One write of all blocks: the mailbox holds them all, not just the last one.
    dumper().with_model([blocks](sim::DeviceModel &model) {
        EXPECT_EQ(model.file_size(sim::DeviceFile::Command), blocks * 512u);
    });
}

// 1024 bytes make four full chunks at addresses 0x100 apart. 300 bytes make one full chunk and a
// last chunk of 44.
INSTANTIATE_TEST_SUITE_P(
    Lengths, WritePages,
    ::testing::Values(WritePagesCase{1024,
                                     {0x08004000, 0x08004100, 0x08004200, 0x08004300},
                                     {256, 256, 256, 256}},
                      WritePagesCase{300, {0x08004000, 0x08004100}, {256, 44}}));

class PageChecksumAnswer : public MaintenanceCommands,
                           public ::testing::WithParamInterface<uint16_t> {};

// A page of zeros with one word makes the dumper answer that word, low byte first.
TEST_P(PageChecksumAnswer, IsReadLowByteFirstWithoutHigherBits) {
    const uint16_t sum = GetParam();
    dumper().with_model([sum](sim::DeviceModel &model) {
        // The page is cleared and one 16-bit word is stored low byte first. The dumper's checksum
        // of that page then equals the word.
        uint8_t *page = model.flash().data() + (0x08004000 - sim::kFlashBase);
        std::fill(page, page + sim::kPageSize, 0);
        page[0] = uint8_t(sum);
        page[1] = uint8_t(sum >> 8);
    });
    // 0xFFFF must come back as 65535 and not sign-extended, and 0x8001 also has its top bit set.
    EXPECT_EQ(link->read_page_checksum(0x08004000), uint32_t(sum));
    const std::vector<sim::LoggedCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    // The request is code 0xE2 followed by the page address, low byte first.
    EXPECT_EQ(Bytes(commands[0].raw.begin(), commands[0].raw.begin() + 7),
              (Bytes{0x5A, 0xF0, 0xE2, 0x00, 0x40, 0x00, 0x08}));
}

INSTANTIATE_TEST_SUITE_P(Sums, PageChecksumAnswer, ::testing::Values(0x1234, 0xFFFF, 0x8001));

TEST_F(MaintenanceCommands, ReadSerialGivesTheDumpersSerial) {
    std::array<uint8_t, 8> serial{};
    // A successful read returns 1 and the simulator's default serial.
    EXPECT_EQ(link->read_serial(serial.data(), 8), 1);
    EXPECT_EQ(serial, sim::ModelConfig{}.serial);
    EXPECT_EQ(sent().at(0).code, sim::kCodeReadSerial);
}

TEST_F(MaintenanceCommands, ReadPageChecksumOfAnUnpluggedDumperIsZero) {
    // After the model goes absent, the checksum read yields 0.
    dumper().with_model([](sim::DeviceModel &model) { model.set_present(false); });
    EXPECT_EQ(link->read_page_checksum(0x08004000), 0u);
}

// A drive whose mailbox cannot be created: CMD.CMD is a folder. Its identity file holds an
// old answer, which must not be taken for the answer to a command that never went out.
class WithoutMailbox : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(folder);
        // With a folder named CMD.CMD in the way, no command file can be written.
        std::filesystem::create_directories(folder / "CMD.CMD");
        std::ofstream(folder / "P-DRIVER.DMP", std::ios::binary)
            << std::string(32768, '\x55') << "GEN_PCB02_FW306" << std::string(32768 - 15, '\0');
        // This folder becomes the only removable drive that the scan sees.
        drives =
            std::make_unique<DriveTableGuard>(std::vector<Drive>{removable_drive(folder.string())});
        link = find_update_device(0, nullptr);
        ASSERT_TRUE(link);
    }
    void TearDown() override {
        drives.reset();
        std::filesystem::remove_all(folder);
    }

    // The process id in the name keeps test processes that run at the same time from sharing one
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zu-fw-mailbox-" + std::to_string(::getpid()));
    std::unique_ptr<DriveTableGuard> drives;
    std::optional<UpdateDumper> link;
};

TEST_F(WithoutMailbox, ReadSerialReadsNothing) {
    std::array<uint8_t, 8> buffer;
    buffer.fill(0xAA);
    // The call returns 0 and leaves every byte of the buffer at 0xAA.
    EXPECT_EQ(link->read_serial(buffer.data(), 8), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST_F(WithoutMailbox, ReadPageChecksumIgnoresTheOldAnswer) {
    EXPECT_EQ(link->read_page_checksum(0x08004000), 0u);
}

} // namespace
