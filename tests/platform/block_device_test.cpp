#include "block_device.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>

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

    // The attributes of a USB device folder below /devices; an empty serial is left out.
    void describe_usb(const std::string &usb_path, const std::string &vendor,
                      const std::string &product, const std::string &serial) {
        const fs::path usb = root / "devices" / usb_path;
        std::ofstream(usb / "idVendor") << vendor << "\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        if (!serial.empty())
            std::ofstream(usb / "serial") << serial << "\n";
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

TEST_F(FakeSysfs, HardwareIdIsTheUsbDeviceAboveTheBlockDevice) {
    const std::string usb = "pci0000:00/0000:00:14.0/usb2/";
    add("8:17", usb + "2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", 1, "sdb1");
    describe_usb(usb + "2-1", "0483", "5720", "ZU0001");
    add("8:32", usb + "2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc", 1);
    describe_usb(usb + "2-2", "0483", "5720", "");
    add("8:0", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", 0, "sda1");

    const std::string sysfs = root.string();
    EXPECT_EQ(block_device_hardware_id(sysfs, 8, 17), "0483:5720:ZU0001");
    EXPECT_EQ(block_device_hardware_id(sysfs, 8, 32), "0483:5720");
    EXPECT_EQ(block_device_hardware_id(sysfs, 8, 0), "");
    EXPECT_EQ(block_device_hardware_id(sysfs, 9, 9), "");
}

// The udev views of labels, in folders of the test's own. Device numbers that no device of
// this machine has keep libblkid from answering in their place.
class LabelViews : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zu-labels-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        sources.by_label = (root / "by-label").string();
        sources.udev_data = (root / "data").string();
        fs::create_directories(sources.by_label);
        fs::create_directories(sources.udev_data);
    }
    void TearDown() override { fs::remove_all(root); }

    // A block device node of this machine, which a by-label link can lead to.
    static std::optional<fs::path> some_block_device() {
        std::error_code error;
        for (const fs::directory_entry &entry : fs::directory_iterator("/dev", error))
            if (entry.is_block_file(error))
                return entry.path();
        return std::nullopt;
    }

    fs::path root;
    LabelSources sources;
};

TEST_F(LabelViews, UdevDatabaseGivesTheLabelWithItsEscapesUndone) {
    std::ofstream(fs::path(sources.udev_data) / "b250:17")
        << "S:disk/by-uuid/1234-ABCD\n"
        << "E:ID_FS_LABEL=My_Stick_\n"
        << "E:ID_FS_LABEL_ENC=My\\x20Stick\\x2f\n"
        << "E:ID_FS_TYPE=vfat\n";
    std::ofstream(fs::path(sources.udev_data) / "b250:18") << "E:ID_FS_TYPE=vfat\n";

    EXPECT_EQ(block_device_label(250, 17, sources), "My Stick/");
    EXPECT_EQ(block_device_label(250, 18, sources), ""); // a volume without a label
    EXPECT_EQ(block_device_label(250, 19, sources), ""); // a device udev does not know
}

TEST_F(LabelViews, ByLabelLinkOfTheDeviceComesFirst) {
    const std::optional<fs::path> device = some_block_device();
    if (!device)
        GTEST_SKIP() << "this machine shows no block device in /dev for a link to lead to";
    struct stat node {};
    ASSERT_EQ(stat(device->c_str(), &node), 0);
    fs::create_symlink(*device, fs::path(sources.by_label) / "FROM\\x20LINKS");
    fs::create_symlink("/dev/null", fs::path(sources.by_label) / "NOT-A-BLOCK-DEVICE");
    fs::create_symlink("/nowhere", fs::path(sources.by_label) / "DANGLING");
    std::ofstream(fs::path(sources.udev_data) / ("b" + std::to_string(major(node.st_rdev)) + ":" +
                                                 std::to_string(minor(node.st_rdev))))
        << "E:ID_FS_LABEL_ENC=FROM-DATABASE\n";

    EXPECT_EQ(block_device_label(major(node.st_rdev), minor(node.st_rdev), sources), "FROM LINKS");
}

} // namespace
