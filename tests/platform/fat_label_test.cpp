// A real labelled FAT volume: an image made with mkfs.vfat and attached to a loop device. Only
// root can do that, and only where loop devices and dosfstools are there.
#include "block_device.h"
#include "drive_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs a shell command; its first output line, or nothing when it failed.
std::optional<std::string> run(const std::string &command) {
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0)
        return std::nullopt;
    std::string text = got ? line : "";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

class FatVolume : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can attach a loop device and mount it";
        if (!run("command -v mkfs.vfat"))
            GTEST_SKIP() << "mkfs.vfat is not installed (Debian package dosfstools)";
        std::string pattern = (fs::temp_directory_path() / "zu-fat-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        image = folder / "volume.img";
        mount_point = folder / "mnt";
        fs::create_directory(mount_point);
        std::ofstream(image, std::ios::binary).seekp((2 << 20) - 1).put(0);
        ASSERT_TRUE(run("mkfs.vfat -n 'ZU FAT' " + image.string()));
        const auto device = run("losetup --find --show " + image.string());
        if (!device)
            GTEST_SKIP() << "no loop device can be attached here";
        loop = *device;
    }

    // Mounts the volume; false when the kernel cannot mount FAT.
    bool mount_volume() {
        mounted = run("mount -t vfat " + loop + " " + mount_point.string()).has_value();
        return mounted;
    }

    void TearDown() override {
        if (mounted)
            run("umount " + mount_point.string());
        if (!loop.empty())
            run("losetup --detach " + loop);
        if (!folder.empty())
            fs::remove_all(folder);
    }

    fs::path folder, image, mount_point;
    std::string loop;
    bool mounted = false;
};

TEST_F(FatVolume, DriveTableShowsItsLabel) {
    if (!mount_volume())
        GTEST_SKIP() << "this kernel cannot mount a FAT volume (vfat)";
    restrict_drive_table([this](const MountEntry &m) {
        return m.mount_point == "/" || m.mount_point == mount_point.string();
    });
    const std::vector<Drive> drives = machine_drives(true);
    restrict_drive_table({});

    const auto found = std::find_if(drives.begin(), drives.end(), [this](const Drive &d) {
        return d.mount_point == mount_point.string();
    });
    ASSERT_NE(found, drives.end());
    EXPECT_EQ(found->letter, 'D');
    EXPECT_EQ(found->label, "ZU FAT");
}

// What a desktop user's udev shows is taken before the device is probed; the label is that of
// the device, mounted or not.
TEST_F(FatVolume, UdevLinkIsAskedBeforeTheDevice) {
    struct stat node {};
    ASSERT_EQ(stat(loop.c_str(), &node), 0);
    LabelSources sources;
    sources.by_label = (folder / "by-label").string();
    sources.udev_data = (folder / "no-data").string();
    fs::create_directory(sources.by_label);
    fs::create_symlink(loop, fs::path(sources.by_label) / "AS\\x20UDEV\\x20SAYS");

    EXPECT_EQ(block_device_label(major(node.st_rdev), minor(node.st_rdev), sources),
              "AS UDEV SAYS");
    fs::remove_all(sources.by_label);
    EXPECT_EQ(block_device_label(major(node.st_rdev), minor(node.st_rdev), sources), "ZU FAT");
}

} // namespace
