// The layer against a real FUSE mount of the dumper simulator.
#include "drive_table.h"
#include "file_io.h"
#include "volume.h"

#include "tests/support/simulator_mount.h"

#include <algorithm>
#include <vector>

namespace {

class SimulatorDrive : public sim::SimulatorTest {};

TEST_F(SimulatorDrive, MountIsRemovableDriveWithItsLabel) {
    sim::ModelConfig config;
    config.label = "PELKO_DUMP1";
    // The label is set in the simulator's config, and the test then expects to see it through the
    // drive layer.
    const std::string mount_point = mount(config).mount_point();

    // The simulator's drive is found by its mount point, because its letter is not fixed. Only D
    // or later is required, since C is the root filesystem.
    const std::vector<Drive> drives = machine_drives(true);
    const auto found = std::find_if(drives.begin(), drives.end(),
                                    [&](const Drive &d) { return d.mount_point == mount_point; });
    ASSERT_NE(found, drives.end());
    EXPECT_GE(found->letter, 'D');
    EXPECT_TRUE(found->removable);
    EXPECT_EQ(found->label, "PELKO_DUMP1");

    // Builds a NUL-terminated root such as "E:" from the letter that was found.
    const char root[3] = {found->letter, ':', 0};
    EXPECT_TRUE(is_removable_drive(root));
    char label[19];
    EXPECT_TRUE(read_volume_label(root, label, sizeof label));
    EXPECT_STREQ(label, "PELKO_DUMP1");
    // The drive letter and backslash path become the mount point plus a forward-slash path.
    EXPECT_EQ(native_path((std::string(root) + "\\P-DRIVER.DMP").c_str()),
              mount_point + "/P-DRIVER.DMP");
}

// The table the file calls use is kept between calls; a dumper plugged in or pulled out after
// it was built must still be seen at once.
TEST_F(SimulatorDrive, TableFollowsMountsAndUnmounts) {
    const auto has_drive_at = [](const std::string &mount_point) {
        const std::vector<Drive> drives = drive_table();
        return std::any_of(drives.begin(), drives.end(),
                           [&](const Drive &d) { return d.mount_point == mount_point; });
    };
    // Builds the kept table before the mount, so the later lookups must notice a drive that the
    // table did not have.
    drive_table();
    std::string mount_point;
    {
        // The mount lives only in this scope; destroying plugged unmounts it before the final
        // check.
        sim::SimulatorMount plugged(sim::ModelConfig{});
        mount_point = plugged.mount_point();
        EXPECT_TRUE(has_drive_at(mount_point));
        EXPECT_TRUE(has_drive_at(mount_point)); // again, from the kept table
    }
    EXPECT_FALSE(has_drive_at(mount_point));
}

TEST_F(SimulatorDrive, ReadsGoToTheDeviceInWholeSectors) {
    const std::string mount_point = mount(sim::ModelConfig{}).mount_point();
    const std::string identity_file = mount_point + "/P-DRIVER.DMP";
    // One extra byte lets the read target start at buffer.data() + 1, an address off any sector
    // alignment.
    std::vector<uint8_t> buffer(1024 + 1);

    // 32768 is a whole number of sectors, and the identity text lies at that offset of
    // P-DRIVER.DMP.
    ASSERT_EQ(read_uncached(identity_file.c_str(), buffer.data() + 1, 1024, 32768), 1024);
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer.data() + 1), "GEN_PCB02_FW306");
    // An offset of 32768 + 100 falls inside a sector, so the uncached read is refused with -1.
    EXPECT_EQ(read_uncached(identity_file.c_str(), buffer.data(), 1024, 32768 + 100), -1);
}

} // namespace
