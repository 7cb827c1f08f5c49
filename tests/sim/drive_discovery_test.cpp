// The device link finds and drives the mounted simulator through the real platform layer.
#include <cstring>
#include <string>
#include <vector>

#include "discovery.h"
#include "drive_table.h"
#include "mount_table.h"
#include "sim/demo/demo_cart.h"
#include "sim/fuse/fuse_server.h"
#include "tests/sim/model_access.h"
#include "tests/support/simulator_mount.h"

using namespace simtest;

namespace {

// Returns the mount point of the drive with that letter in the current drive table, or an empty
// string if no drive has that letter.
std::string mount_of_letter(char letter) {
    for (const Drive &d : drive_table())
        if (d.letter == letter)
            return d.mount_point;
    return {};
}

// The machine's drives as the platform layer describes them, less the simulators that other
// test programs running at the same time may have mounted.
class DriveDiscovery : public sim::SimulatorTest {
  protected:
    // Mounts a simulator, then builds the drive list from machine_drives(true) without other
    // programs' simulators. It installs the list through the address of drives_, and TearDown
    // hands nullptr back before the base class tears the mount down.
    sim::SimulatorMount &plug_in(const sim::ModelConfig &config = {}) {
        sim::SimulatorMount &dumper = mount(config);
        // Cleared so that a second plug_in in the same test does not keep stale drives.
        drives_.clear();
        for (const Drive &d : machine_drives(true))
            if (!is_other_simulator(d.mount_point, dumper.mount_point()))
                drives_.push_back(d);
        replace_drive_table(&drives_);
        return dumper;
    }

    void TearDown() override {
        replace_drive_table(nullptr);
        sim::SimulatorTest::TearDown();
    }

  private:
    // A drive counts as another simulator only if a mount entry at its point has the simulator's
    // filesystem type and is not our own mount. Drives with no mount entry are kept.
    static bool is_other_simulator(const std::string &mount_point, const std::string &ours) {
        for (const MountEntry &m : read_machine_mounts())
            if (m.mount_point == mount_point && m.fs_type == sim::kMountType && mount_point != ours)
                return true;
        return false;
    }

    std::vector<Drive> drives_;
};

} // namespace

TEST_F(DriveDiscovery, DriverModeFindsTheDumperAndReadsTheCartridge) {
    sim::DemoCartOptions cart;
    cart.size = 5u << 20;
    cart.crc_key = 0x9EFC4EA0;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(cart);
    config.label = "SIM_LABEL";
    sim::SimulatorMount &dumper = plug_in(config);

    std::optional<Dumper> found = find_device("c:");
    ASSERT_TRUE(found);
    EXPECT_EQ(mount_of_letter(found->drive_root()[0]), dumper.mount_point());
    EXPECT_EQ(found->volume_label(), "SIM_LABEL");
    EXPECT_EQ(found->firmware_identity(), "GEN_PCB02_FW306");

    // The link expects 512 from init_bus.
    ASSERT_EQ(found->init_bus(), 512u);
    Bytes head(8192);
    // Reads the whole first 8 KiB and checks both the bytes and the CRC key from the image. A
    // 100-byte read follows, to show that a read need not fill a sector.
    ASSERT_EQ(found->bus_read(0, head.data(), 8192), 8192);
    EXPECT_EQ(head, Bytes(config.rom.begin(), config.rom.begin() + 8192));
    EXPECT_EQ(sim::crc32_ieee(head.data(), head.size()), 0x9EFC4EA0u);
    Bytes small(100);
    ASSERT_EQ(found->bus_read(0, small.data(), 100), 100);
    EXPECT_EQ(small, Bytes(config.rom.begin(), config.rom.begin() + 100));

    // Window 7 switched to bank 9, the last of a 40 Mbit cartridge.
    const int32_t address = 0xA130FF;
    const int32_t value = 9;
    ASSERT_EQ(found->bus_write(&address, &value, 1), 512);
    Bytes tail(4096);
    ASSERT_EQ(found->bus_read(0x380000, tail.data(), 4096), 4096);
    EXPECT_EQ(tail,
              Bytes(config.rom.begin() + 9 * 0x80000, config.rom.begin() + 9 * 0x80000 + 4096));

    dumper.with_model([](sim::DeviceModel &m) {
        // Only the bus init and the bank write appear in the log, so the reads add no commands.
        ASSERT_EQ(m.commands().size(), 2u);
        EXPECT_EQ(m.commands()[0].code, sim::kCodeInitBus);
        EXPECT_EQ(m.commands()[1].address, 0xA130FFu);
        EXPECT_EQ(m.commands()[1].data, 9);
        EXPECT_TRUE(m.rejected().empty());
    });
}

TEST_F(DriveDiscovery, UpdateModeFindsTheDumperAndItsBootloader) {
    sim::SimulatorMount &dumper = plug_in();
    std::optional<UpdateDumper> found = find_update_device(0, nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(mount_of_letter(found->update_letter()), dumper.mount_point());
    EXPECT_EQ(found->identity(), "GEN_PCB02_FW306");

    uint8_t serial[8] = {};
    ASSERT_EQ(found->read_serial(serial, 8), 1);
    const auto expected = dumper.with_model([](sim::DeviceModel &m) { return m.serial(); });
    EXPECT_EQ(Bytes(serial, serial + 8), Bytes(expected.begin(), expected.end()));
    const Bytes boot = sim::bootloader_image(sim::BootloaderVariant::Standard);
    // The first four 1 KiB flash pages, at kFlashBase + k × 0x400, must match the standard
    // bootloader image page by page.
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(found->read_page_checksum(sim::kFlashBase + k * 0x400),
                  sim::page_checksum(boot.data() + k * 1024))
            << k;

    EXPECT_EQ(found->set_boot_flag(1), 512u);
    EXPECT_EQ(found->reboot_device(), 512u);
    // Rediscovering at the same letter after the boot flag and reboot must now report the
    // bootloader identity.
    const std::optional<UpdateDumper> restarted =
        find_update_device(found->update_letter(), nullptr);
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->identity(), "BOOT_GEN301");
    dumper.with_model([](sim::DeviceModel &m) { EXPECT_TRUE(m.rejected().empty()); });
}

TEST_F(DriveDiscovery, AnUnpluggedDumperIsNotFound) {
    sim::SimulatorMount &dumper = plug_in();
    // With the model marked absent, neither driver mode nor update mode may find a device.
    dumper.with_model([](sim::DeviceModel &m) { m.set_present(false); });
    EXPECT_FALSE(find_device("c:"));
    EXPECT_FALSE(find_update_device(0, nullptr));
}
