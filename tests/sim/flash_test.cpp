/*
 * Tests the model's flash maintenance path: the 16-bit page checksum, the maintenance and 0xE2
 * commands whose answers are read back from the identity file, erasing and writing 1 KiB pages
 * from the bootloader, and reboots that choose between the bootloader and the application. The
 * helpers send a command and then read back the answer, or copy a page straight out of the model's
 * flash. In these tests the first 0x4000 bytes of flash, the bootloader's area, stay unchanged,
 * and the application banks follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/model_access.h"

using namespace simtest;

namespace {

// Bank 0 starts 0x4000 bytes into the flash, just after the bootloader area that the later
// protection test finds unchanged.
constexpr uint32_t kBank0 = 0x08004000;

// Sends 0xE2 for the page holding `address`, then reads the answer from the identity file: a
// little-endian checksum in bytes 0 and 1 followed by zeros; bytes 0x00, 0xFE give 0xFE00.
uint16_t answered_checksum(sim::DeviceModel &model, uint32_t address) {
    send(model, flash_command(0xE2, address));
    const Bytes answer = read_file(model, sim::DeviceFile::Identity, 0, 1024);
    EXPECT_TRUE(std::all_of(answer.begin() + 2, answer.end(), [](uint8_t b) { return b == 0; }));
    return uint16_t(answer[0] | answer[1] << 8);
}

// Copies kPageSize bytes straight from the model's flash, taking `address` as a page start.
Bytes flash_page(const sim::DeviceModel &model, uint32_t address) {
    const auto at = model.flash().begin() + long(address - sim::kFlashBase);
    return Bytes(at, at + sim::kPageSize);
}

// Setting the boot flag makes the model start in the bootloader, where erase and write take
// effect.
sim::DeviceModel in_bootloader(const std::array<uint8_t, 8> &serial = {1, 2, 3, 4, 5, 6, 7, 8}) {
    sim::ModelConfig config;
    config.serial = serial;
    config.boot_flag = true;
    return sim::DeviceModel(config);
}

// Fills a page with i * 3 + 1 truncated to 8 bits, then zeroes 16 bytes at 0x200 and copies the
// identity there, where a reboot looks for it.
Bytes firmware_bank(const std::string &identity) {
    Bytes bank(sim::kPageSize);
    for (std::size_t i = 0; i < bank.size(); ++i)
        bank[i] = uint8_t(i * 3 + 1);
    std::fill_n(bank.begin() + 0x200, 16, 0);
    std::copy(identity.begin(), identity.end(), bank.begin() + 0x200);
    return bank;
}

} // namespace

// The checksum adds 512 little-endian words modulo 65536: bytes 0x01, 0x00 give word 1 and a sum
// of 512, while bytes 0x00, 0x01 give 0x0100 * 512 = 0x20000, which wraps to 0.
TEST(PageChecksum, SumsLittleEndianWords) {
    struct Case {
        uint8_t even, odd;
        uint16_t sum;
    } cases[] = {{0xFF, 0xFF, 0xFE00},
                 {0x01, 0x00, 512},
                 {0x00, 0x01, 0},
                 {0x34, 0x12, uint16_t(0x1234 * 512)}};
    for (const Case &c : cases) {
        Bytes page(1024);
        for (std::size_t i = 0; i < page.size(); i += 2) {
            page[i] = c.even;
            page[i + 1] = c.odd;
        }
        EXPECT_EQ(sim::page_checksum(page.data()), c.sum);
    }
    // Only byte 1023 is set, so word 511 is 0x8000 and the sum is 0x8000.
    Bytes one(1024, 0);
    one[1023] = 0x80; // the last word's high byte counts
    EXPECT_EQ(sim::page_checksum(one.data()), 0x8000);
}

TEST(Maintenance, AnswersSerialAndChecksumAtOffset0) {
    sim::ModelConfig config;
    config.serial = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    sim::DeviceModel model(config);
    // The answer to maintenance 0x04 is the 8-byte serial followed by zeros across the 2048 bytes
    // read.
    send(model, maintenance(0x04));
    const Bytes answer = read_file(model, sim::DeviceFile::Identity, 0, 2048);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 8),
              Bytes(config.serial.begin(), config.serial.end()));
    EXPECT_TRUE(std::all_of(answer.begin() + 8, answer.end(), [](uint8_t b) { return b == 0; }));

    // The first four 1 KiB pages hold the standard bootloader image, so their checksums must match
    // its pages.
    for (unsigned k = 0; k < 4; ++k) {
        const uint32_t page = sim::kFlashBase + k * 0x400;
        EXPECT_EQ(answered_checksum(model, page),
                  sim::page_checksum(
                      sim::bootloader_image(sim::BootloaderVariant::Standard).data() + k * 1024));
    }
    // A page is named by any address inside it; off the flash the answer is 0.
    EXPECT_EQ(answered_checksum(model, kBank0 + 0x3FF),
              sim::page_checksum(flash_page(model, kBank0).data()));
    // 0x0800A400 is the first address past the flash: 0x4000 bootloader bytes plus the 25600-byte
    // (0x6400) application area.
    EXPECT_EQ(answered_checksum(model, 0x0800A400), 0);
    // The answer stays until the next answer.
    send(model, init_bus());
    // init_bus produces its own answer, so the earlier checksum is gone and the first 512 bytes
    // read as zero.
    EXPECT_EQ(read_file(model, sim::DeviceFile::Identity, 0, 512), Bytes(512, 0));
}

TEST(Maintenance, BootloaderVariantsDifferOnEveryComparedPage) {
    const Bytes standard = sim::bootloader_image(sim::BootloaderVariant::Standard);
    const Bytes alternative = sim::bootloader_image(sim::BootloaderVariant::Alternative);
    ASSERT_EQ(standard.size(), 4096u);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_NE(sim::page_checksum(standard.data() + k * 1024),
                  sim::page_checksum(alternative.data() + k * 1024))
            << k;
    sim::ModelConfig config;
    config.bootloader = sim::BootloaderVariant::Alternative;
    sim::DeviceModel model(config);
    EXPECT_EQ(answered_checksum(model, sim::kFlashBase), sim::page_checksum(alternative.data()));
}

TEST(Maintenance, BootloaderFromAFileReplacesThePattern) {
    sim::ModelConfig config;
    // The 1500-byte file fills page 0 and 476 bytes of page 1; the rest of page 1 stays 0xFF.
    config.bootloader_file = Bytes(1500, 0x00);
    sim::DeviceModel model(config);
    Bytes page1(1024, 0x00);
    std::fill(page1.begin() + 476, page1.end(), 0xFF); // the file ends inside page 1
    EXPECT_EQ(flash_page(model, sim::kFlashBase), Bytes(1024, 0));
    EXPECT_EQ(flash_page(model, sim::kFlashBase + 0x400), page1);
}

TEST(Maintenance, EraseAndWriteStoreUnscrambledBytes) {
    sim::DeviceModel model = in_bootloader();
    const Bytes bank = firmware_bank("GEN_PCB02_FW307");
    const uint32_t bank5 = kBank0 + 5 * 0x400;
    send(model, flash_command(0xE0, bank5 + 0x123)); // any address of the page
    EXPECT_EQ(flash_page(model, bank5), Bytes(1024, 0xFF));
    EXPECT_EQ(answered_checksum(model, bank5), 0xFE00);
    send(model, write_pages(bank5, bank, model.serial()));
    EXPECT_EQ(flash_page(model, bank5), bank);
    EXPECT_EQ(answered_checksum(model, bank5), sim::page_checksum(bank.data()));
}

// Two different serials go into write_pages, yet both pages store the same bytes, so their
// checksums match each other and the plain bank.
TEST(Maintenance, TheChecksumOfAWrittenBankDoesNotDependOnTheSerial) {
    const Bytes bank = firmware_bank("X");
    uint16_t sums[2];
    const std::array<uint8_t, 8> serials[2] = {{1, 2, 3, 4, 5, 6, 7, 8},
                                               {0xF0, 0x0F, 0xAA, 0x55, 0, 0xFF, 0x12, 0x34}};
    for (int i = 0; i < 2; ++i) {
        sim::DeviceModel model = in_bootloader(serials[i]);
        send(model, flash_command(0xE0, kBank0 + 0x400));
        send(model, write_pages(kBank0 + 0x400, bank, serials[i]));
        sums[i] = answered_checksum(model, kBank0 + 0x400);
    }
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[0], sim::page_checksum(bank.data()));
}

TEST(Maintenance, AWriteWithoutEraseOnlyClearsBits) {
    sim::DeviceModel model = in_bootloader();
    const uint32_t bank3 = kBank0 + 3 * 0x400;
    const Bytes before = flash_page(model, bank3);
    const Bytes bank = firmware_bank("GEN_PCB02_FW307");
    send(model, write_pages(bank3, bank, model.serial()));
    const Bytes after = flash_page(model, bank3);
    // Without an erase, each stored byte is the AND of old and new, so bits can only go from 1 to
    // 0.
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], uint8_t(before[i] & bank[i])) << i;
    // The old page has some 0 bits where the bank has 1s, so the result cannot equal the bank.
    EXPECT_NE(after, bank);
}

TEST(Maintenance, TheApplicationNeverTouchesTheFlashAndTheBootloaderIsProtected) {
    sim::DeviceModel app({});
    ASSERT_FALSE(app.in_bootloader());
    const auto flash = app.flash();
    send(app, flash_command(0xE0, kBank0));
    send(app, write_pages(kBank0, Bytes(1024, 0), app.serial()));
    EXPECT_TRUE(app.flash() == flash);
    EXPECT_EQ(app.commands().size(), 5u); // logged all the same

    sim::DeviceModel boot = in_bootloader();
    const auto boot_flash = boot.flash();
    send(boot, flash_command(0xE0, sim::kFlashBase));
    send(boot, flash_command(0xE0, 0x08003C00));
    // Of the 512 bytes from 0x08003F00, the first 0x100 fall in the bootloader and are dropped,
    // and the last 0x100 reach bank 0 at flash offsets 0x4000 to 0x40FF.
    send(boot, write_pages(0x08003F00, Bytes(512, 0), boot.serial())); // straddles into bank 0
    for (std::size_t i = 0; i < 0x4000; ++i)
        ASSERT_EQ(boot.flash()[i], boot_flash[i]) << i;
    for (std::size_t i = 0x4000; i < 0x4100; ++i)
        ASSERT_EQ(boot.flash()[i], 0) << i; // bank 0's part is
}

// The boot flag only takes effect at the reboot sent as maintenance 0xFF; the identity area at
// offset 32768 holds the running identity, padded with zeros to 16 bytes.
TEST(Maintenance, RebootFollowsTheBootFlagAndBank0) {
    sim::DeviceModel model({});
    EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW306");
    send(model, set_boot_flag(true));
    EXPECT_TRUE(model.boot_flag());
    EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW306"); // nothing changes before the reboot
    send(model, maintenance(0xFF));
    EXPECT_TRUE(model.in_bootloader());
    EXPECT_EQ(model.identity_text(), "BOOT_GEN301");
    const Bytes id_area = read_file(model, sim::DeviceFile::Identity, 32768, 1024);
    EXPECT_EQ(std::string(id_area.begin(), id_area.begin() + 16),
              std::string("BOOT_GEN301\0\0\0\0\0", 16));

    // Bank 0 erased: the flag cleared cannot start an application.
    send(model, flash_command(0xE0, kBank0));
    // With bank 0 erased, the cleared flag still leads to the bootloader, so a reboot needs a
    // valid bank 0 to reach the application.
    send(model, set_boot_flag(false));
    send(model, maintenance(0xFF));
    EXPECT_TRUE(model.in_bootloader());
    EXPECT_EQ(model.identity_text(), "BOOT_GEN301");

    // A new bank 0 carries the new identity at 0x200.
    send(model, write_pages(kBank0, firmware_bank("GEN_PCB02_FW307"), model.serial()));
    send(model, maintenance(0xFF));
    EXPECT_FALSE(model.in_bootloader());
    EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW307");
}

// The synthetic application is 25600 bytes with its identity zero-padded at 0x200, and it fills
// the flash from 0x4000 to the end.
TEST(Maintenance, TheSyntheticApplicationCarriesTheConfiguredIdentity) {
    const Bytes image = sim::synthetic_application_image("GEN_PCB02_FW300");
    ASSERT_EQ(image.size(), 25600u);
    EXPECT_EQ(std::string(image.begin() + 0x200, image.begin() + 0x210),
              std::string("GEN_PCB02_FW300\0", 16));
    sim::ModelConfig config;
    config.identity = "GEN_PCB02_FW300";
    sim::DeviceModel model(config);
    EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW300");
    const Bytes flash(model.flash().begin() + 0x4000, model.flash().end());
    EXPECT_EQ(flash, image);
    sim::ModelConfig booting;
    booting.boot_flag = true;
    EXPECT_EQ(sim::DeviceModel(booting).identity_text(), "BOOT_GEN301");
}
