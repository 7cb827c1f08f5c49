#include "block_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A small sysfs tree: /dev/block/MAJ:MIN links into /devices the way the kernel lays it out.
class FakeSysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zu-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "dev/block");
    }
    void TearDown() override { fs::remove_all(root); }

    // `disk_path` is the disk's folder below /devices; a partition gets its own subfolder.
    void add(const std::string &numbers, const std::string &disk_path, int removable,
             const std::string &partition = "") {
        const fs::path disk = root / "devices" / disk_path;
        fs::create_directories(disk);
        std::ofstream(disk / "removable") << removable << "\n";
        fs::path device = disk;
        if (!partition.empty()) {
            device = disk / partition;
            fs::create_directories(device);
            std::ofstream(device / "partition") << "1\n";
        }
        fs::create_directory_symlink(device, root / "dev/block" / numbers);
    }

    fs::path root;
};

TEST_F(FakeSysfs, RemovableWhenFlaggedOrOnUsb) {
    add("8:0", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", 0, "sda1");
    add("8:16", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", 0,
        "sdb1");
    add("8:32", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdc", 1, "sdc1");
    add("179:0", "platform/mmc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0", 1);
    add("254:0", "pci0000:00/0000:00:05.0/virtio2/block/vda", 0);

    const std::string sysfs = root.string();
    EXPECT_FALSE(block_device_removable(sysfs, 8, 0));
    EXPECT_TRUE(block_device_removable(sysfs, 8, 16));  // USB stick reporting removable 0
    EXPECT_TRUE(block_device_removable(sysfs, 8, 32));  // the disk's flag covers its partition
    EXPECT_TRUE(block_device_removable(sysfs, 179, 0)); // whole card, no partition
    EXPECT_FALSE(block_device_removable(sysfs, 254, 0));
    EXPECT_FALSE(block_device_removable(sysfs, 9, 9)); // not in sysfs
}

} // namespace
