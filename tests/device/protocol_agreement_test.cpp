// The host's protocol header and the simulator's own copy of the same facts must agree: each side
// is written from the same description, and a difference is a fault in one of them.
#include "device_protocol.h"

#include "sim/model/block_check.h"
#include "sim/model/device_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Each check pairs one host constant with the simulator constant of the same meaning. Two host
// values are cast so that both sides compare as the same type.
TEST(ProtocolAgreement, FileNamesAndIdentityRecord) {
    EXPECT_STREQ(protocol::command_file, sim::kCommandFileName);
    EXPECT_STREQ(protocol::dump_file, sim::kDumpFileName);
    EXPECT_STREQ(protocol::identity_file, sim::kIdentityFileName);
    EXPECT_EQ(protocol::read_sector_size, sim::kReadAlignment);
    EXPECT_EQ(uint64_t(protocol::identity_offset), sim::kIdentityOffset);
    EXPECT_EQ(protocol::identity_length, sim::kIdentityLength);
}

TEST(ProtocolAgreement, CommandGroupsAndCodes) {
    EXPECT_EQ(protocol::block_size, sim::kBlockSize);
    EXPECT_EQ(protocol::bus_group, sim::kGroupBus);
    EXPECT_EQ(protocol::code_bus_init, sim::kCodeInitBus);
    EXPECT_EQ(protocol::code_bus_write, sim::kCodeBusWrite);
    EXPECT_EQ(protocol::maintenance_group, sim::kGroupMaintenance);
    EXPECT_EQ(protocol::code_read_serial, sim::kCodeReadSerial);
    EXPECT_EQ(protocol::code_set_boot_flag, sim::kCodeSetBootFlag);
    EXPECT_EQ(protocol::code_update_init, sim::kCodeUpdateInit);
    EXPECT_EQ(protocol::code_erase_page, sim::kCodeErasePage);
    EXPECT_EQ(protocol::code_read_page_checksum, sim::kCodeReadPageChecksum);
    EXPECT_EQ(protocol::code_write_pages, sim::kCodeWritePages);
    EXPECT_EQ(protocol::code_reboot, sim::kCodeRebootDevice);
}

TEST(ProtocolAgreement, FlashMap) {
    EXPECT_EQ(protocol::flash_base, sim::kFlashBase);
    EXPECT_EQ(protocol::flash_page_size, sim::kPageSize);
    EXPECT_EQ(unsigned(protocol::bootloader_page_count), sim::kBootloaderPages);
    EXPECT_EQ(protocol::application_base, sim::kApplicationBase);
    EXPECT_EQ(unsigned(protocol::bank_count), sim::kApplicationBanks);
    // The address of bank number bank_count is the one just past the last bank, so it must land
    // exactly on the simulator's flash end.
    EXPECT_EQ(protocol::bank_address(protocol::bank_count), sim::kFlashEnd);
}

// Blocks the host stamps pass the simulator's check, and their fields decode to what was put in.
TEST(ProtocolAgreement, StampedBlocksDecodeOnTheDevice) {
    // The seed is fixed, so every run stamps the same 200 blocks and any failure repeats.
    std::mt19937 random(20260516);
    for (int round = 0; round < 200; ++round) {
        uint8_t block[protocol::block_size] = {};
        const uint32_t address = random();
        // The count ranges from 1 to write_chunk_size and is never zero.
        const uint16_t count = uint16_t(1 + random() % protocol::write_chunk_size);
        block[0] = protocol::block_marker;
        block[1] = protocol::maintenance_group;
        block[2] = protocol::code_write_pages;
        protocol::put_le32(block + protocol::parameter_offset, address);
        protocol::put_le16(block + protocol::write_length_offset, count);
        for (uint16_t i = 0; i < count; ++i)
            block[protocol::write_data_offset + i] = uint8_t(random());
        // The CRC covers every byte before checksum_offset. It is stored high byte first, unlike
        // the little-endian address and length fields.
        const uint16_t crc = protocol::crc16_xmodem(block, protocol::checksum_offset);
        block[protocol::checksum_offset] = uint8_t(crc >> 8);
        block[protocol::checksum_offset + 1] = uint8_t(crc);

        // Both CRC implementations must give the same value over the same bytes.
        EXPECT_EQ(sim::crc16_xmodem(block, protocol::checksum_offset), crc);
        const sim::BlockCheck check = sim::check_block(block);
        // The message dereferences fault only when the assertion fails, which is exactly when a
        // fault is present.
        ASSERT_FALSE(check.fault.has_value()) << sim::reject_reason_name(*check.fault);
        EXPECT_EQ(check.command.address, address);
        EXPECT_EQ(check.command.length, count);
        EXPECT_EQ(protocol::get_le16(block + protocol::write_length_offset), count);
    }
}

} // namespace
