/*
 * Exercises a dumper's cartridge bus through fake drives: writes of address/value pairs and the
 * bus-init command land in CMD.CMD as 512-byte blocks, while reads come from DUMP.ROM on the same
 * drive. The fixture finds the dumper once in SetUp, and every later call goes to that found
 * dumper. CMD.CMD holds only the most recent write, so each test reads it straight after the call
 * under test.
 */
#include "fake_drives.h"

#include <cstring>

namespace {

class CartridgeBus : public DeviceLinkTest {
  protected:
    void SetUp() override {
        DeviceLinkTest::SetUp();
        // Scanning from "c:" reaches E, the only drive, so find_device must succeed or every test
        // stops here.
        drives.add_dumper('E', "GEN_PCB02_FW307");
        dumper = find_device("c:");
        ASSERT_TRUE(dumper);
    }
    std::optional<Dumper> dumper;
};

TEST_F(CartridgeBus, OnePairMakesTheKnownBlock) {
    const int32_t address = 0x10, value = 1;
    // init_bus writes a block of its own first; the bus_write below replaces CMD.CMD, so the file
    // checked holds only the pair's block.
    ASSERT_EQ(dumper->init_bus(), 512u);

    EXPECT_EQ(dumper->bus_write(&address, &value, 1), 512);

    const std::vector<uint8_t> sent = drives.read('E', "CMD.CMD");
    ASSERT_EQ(sent.size(), 512u);
    // After the 0x5A marker and the two command bytes, bytes 3 to 6 carry the address
    // little-endian (0x10 becomes 10 00 00 00), then 01 00, then the value's low 16 bits
    // little-endian.
    const std::vector<uint8_t> head = {0x5A, 0x13, 0x06, 0x10, 0, 0, 0, 0x01, 0x00, 0x01, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), sent.begin()));
    EXPECT_TRUE(std::all_of(sent.begin() + 11, sent.begin() + 510, [](uint8_t b) { return !b; }));
    // The last two bytes hold the block's checksum, high byte first.
    EXPECT_EQ(sent[510], 0x01);
    EXPECT_EQ(sent[511], 0xDA);
}

TEST_F(CartridgeBus, ThreePairsGoOutInOneWrite) {
    // -2 shows the address goes out as its two's-complement bytes FE FF FF FF; 0x12345 shows only
    // the value's low 16 bits are kept, giving 45 23.
    const int32_t addresses[3] = {0x12345678, -2, 0xA130F1};
    const int32_t values[3] = {0x12345, 0xFFFF, 7};

    // One 512-byte block per pair, all three in a single file of 1536 bytes.
    EXPECT_EQ(dumper->bus_write(addresses, values, 3), 1536);

    const std::vector<uint8_t> sent = drives.read('E', "CMD.CMD");
    ASSERT_EQ(sent.size(), 1536u);
    const uint8_t *first = sent.data();
    EXPECT_EQ(std::vector<uint8_t>(first + 3, first + 11),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x45, 0x23}));
    const uint8_t *second = sent.data() + 512;
    EXPECT_EQ(std::vector<uint8_t>(second + 3, second + 11),
              (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF}));
    // The checksum is recomputed here per block rather than given as constants, since the three
    // blocks differ.
    for (int i = 0; i < 3; ++i) {
        const uint8_t *block = sent.data() + 512 * i;
        EXPECT_EQ(block[0], 0x5A);
        const uint16_t crc = block_crc16(block, 512);
        EXPECT_EQ(block[510], crc >> 8) << "block " << i;
        EXPECT_EQ(block[511], crc & 0xFF) << "block " << i;
    }
}

TEST_F(CartridgeBus, WriteWithoutPairsSendsNothing) {
    const int32_t address = 0, value = 0;
    // A count of zero or below, or a null address array, returns 0 before anything touches the
    // drive, so no CMD.CMD appears.
    EXPECT_EQ(dumper->bus_write(&address, &value, 0), 0);
    EXPECT_EQ(dumper->bus_write(&address, &value, -1), 0);
    EXPECT_EQ(dumper->bus_write(nullptr, &value, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(drives.path('E', "CMD.CMD")));
}

// The bus operations belong to the dumper found, whatever became of the bus-init command.
TEST_F(CartridgeBus, ReadsAndWritesStillGoOutWhenInitCannotBeWritten) {
    // A folder named CMD.CMD makes the command file impossible to write, so init_bus fails and
    // returns 0.
    std::filesystem::create_directory(drives.path('E', "CMD.CMD"));
    drives.write('E', "DUMP.ROM", position_pattern(8192));

    EXPECT_EQ(dumper->init_bus(), 0u);
    std::vector<uint8_t> head(1024);
    // Reads come from DUMP.ROM and do not depend on CMD.CMD.
    EXPECT_EQ(dumper->bus_read(0, head.data(), 1024), 1024);
    // With the folder gone the write succeeds, so the failed init left the dumper usable.
    std::filesystem::remove(drives.path('E', "CMD.CMD"));
    const int32_t address = 0xA130F1, value = 1;
    EXPECT_EQ(dumper->bus_write(&address, &value, 1), 512);
}

TEST_F(CartridgeBus, InitSendsBusInitBlock) {
    EXPECT_EQ(dumper->init_bus(), 512u);
    const std::vector<uint8_t> sent = drives.read('E', "CMD.CMD");
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(sent[1], 0x13);
    EXPECT_EQ(sent[2], 0x01);
    EXPECT_EQ(sent[510], 0x1A);
    EXPECT_EQ(sent[511], 0xB6);
}

// One bus_read case: the offset and length asked for and the byte count expected back.
struct ReadCase {
    int32_t offset;
    uint32_t length;
    int32_t result;
};

class BusRead : public CartridgeBus, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(BusRead, DeliversCartridgeBytes) {
    const ReadCase &c = GetParam();
    const std::vector<uint8_t> rom = position_pattern(16384);
    drives.write('E', "DUMP.ROM", rom);
    // One byte past the requested length is preset to 0xCC so an overrun shows.
    std::vector<uint8_t> buffer(c.length + 1, 0xCC);

    EXPECT_EQ(dumper->bus_read(c.offset, buffer.data(), c.length), c.result);

    // Only the returned count is compared against the ROM; on a zero result only the sentinel is
    // checked.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.result, rom.begin() + c.offset));
    EXPECT_EQ(buffer[c.length], 0xCC) << "wrote past the requested length";
}

// The window is 16384 bytes: at 15872 only 512 remain, so 1000 asked gives 512; at 15360, 2048
// asked gives 1024; at 16384 nothing remains. Offset 100, no multiple of 512, gives 0 whatever the
// length.
INSTANTIATE_TEST_SUITE_P(Cases, BusRead,
                         ::testing::Values(ReadCase{0, 8192, 8192}, ReadCase{0, 100, 100},
                                           ReadCase{1024, 1, 1}, ReadCase{15872, 1000, 512},
                                           ReadCase{15360, 2048, 1024}, ReadCase{16384, 100, 0},
                                           ReadCase{100, 100, 0}, ReadCase{100, 2048, 0}),
                         [](const auto &info) {
                             // Test names come out as e.g. "length8192_at0"; each case has a
                             // distinct pair so the names stay unique.
                             return "length" + std::to_string(info.param.length) + "_at" +
                                    std::to_string(info.param.offset);
                         });

TEST_F(CartridgeBus, ShortReadLandsAWholeKilobyteInScratchSector) {
    const std::vector<uint8_t> rom = position_pattern(8192);
    drives.write('E', "DUMP.ROM", rom);
    uint8_t buffer[100];

    // A 100-byte read still fetches a whole 1024-byte stretch into the record's scratch sector and
    // hands back just the first 100.
    EXPECT_EQ(dumper->bus_read(0, buffer, 100), 100);
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 1024, dumper->record().scratch_sector));
}

TEST_F(CartridgeBus, ShortReadWithoutWindowFileGivesZero) {
    uint8_t buffer[100];
    // Without DUMP.ROM on the drive a read returns 0, and a null buffer also returns 0.
    EXPECT_EQ(dumper->bus_read(0, buffer, 100), 0);
    EXPECT_EQ(dumper->bus_read(0, nullptr, 100), 0);
}

} // namespace
