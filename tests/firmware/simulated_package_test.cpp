// The package carried for the simulated dumper must be what the simulator reports: otherwise an
// update against it would stop at the bootloader check or fail every bank.
#include "firmware_package.h"
#include "sim/model/device_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(SimulatedPackage, BankChecksumsAreTheSimulatorsChecksumsOfTheImage) {
    for (int bank = 0; bank < FirmwarePackage::bank_count; ++bank)
        EXPECT_EQ(firmware_package.bank_checksums[bank],
                  sim::page_checksum(firmware_package.image + bank * FirmwarePackage::bank_size))
            << "bank " << bank;
}

TEST(SimulatedPackage, BootloaderChecksumsAreThoseOfTheSimulatorsStandardBootloader) {
    const std::vector<uint8_t> bootloader = sim::bootloader_image(sim::BootloaderVariant::Standard);
    for (int page = 0; page < FirmwarePackage::bootloader_page_count; ++page)
        EXPECT_EQ(firmware_package.bootloader_checksums[page],
                  sim::page_checksum(bootloader.data() + page * sim::kPageSize))
            << "page " << page;
}

TEST(SimulatedPackage, ImageNamesTheCarriedFirmwareWhereTheSimulatorBootsItsIdentityFrom) {
    uint8_t expected[sim::kIdentityLength] = {};
    std::memcpy(expected, FirmwarePackage::firmware_id, sizeof FirmwarePackage::firmware_id - 1);
    EXPECT_EQ(std::memcmp(firmware_package.image + sim::kApplicationIdentityOffset, expected,
                          sizeof expected),
              0);
}

} // namespace
