// How the mounted simulator shows a restart to the machine: in place, on another mount point,
// with a memory stick taking the mount point it left, or not at all.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "mount_table.h"
#include "tests/sim/blocks.h"
#include "tests/support/simulator_mount.h"

using namespace simtest;

namespace {

// What the mount table holds at `mount_point`; nothing when nothing is mounted there.
std::optional<MountEntry> mounted_at(const std::string &mount_point) {
    std::optional<MountEntry> found;
    for (const MountEntry &mount : read_machine_mounts())
        if (mount.mount_point == mount_point)
            found = mount;
    return found;
}

// Sends blocks as the host does: the mailbox created or truncated, one write, closed.
bool send(const std::string &mount_point, const Bytes &blocks) {
    const int fd = open((mount_point + "/CMD.CMD").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, blocks.data(), blocks.size()) == ssize_t(blocks.size());
    return close(fd) == 0 && written;
}

std::string identity_at(const std::string &mount_point) {
    alignas(4096) static char sector[1024];
    const int fd = open((mount_point + "/P-DRIVER.DMP").c_str(), O_RDONLY | O_DIRECT);
    std::string identity;
    if (fd >= 0 && pread(fd, sector, sizeof sector, 32768) == ssize_t(sizeof sector))
        identity = std::string(sector, strnlen(sector, 16));
    if (fd >= 0)
        close(fd);
    return identity;
}

// Waits, a bounded time, for `done`.
bool eventually(const std::function<bool()> &done) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Bytes reboot_into_bootloader() {
    Bytes blocks = set_boot_flag(true);
    const Bytes reboot = maintenance(sim::kCodeRebootDevice);
    blocks.insert(blocks.end(), reboot.begin(), reboot.end());
    return blocks;
}

class Restart : public sim::SimulatorTest {};

TEST_F(Restart, InPlaceByDefault) {
    sim::SimulatorMount &dumper = mount();
    const std::string mount_point = dumper.mount_point();
    const uint64_t before = mounted_at(mount_point).value().mount_id;

    ASSERT_TRUE(send(mount_point, reboot_into_bootloader()));
    EXPECT_EQ(identity_at(mount_point), "BOOT_GEN301");
    EXPECT_EQ(dumper.mount_point(), mount_point);
    EXPECT_EQ(mounted_at(mount_point).value().mount_id, before);
}

TEST_F(Restart, ComesBackOnTheNextMountPointAndStaysOnTheLast) {
    sim::MountSetup setup;
    setup.mount_names = {"a-first", "b-second"};
    sim::SimulatorMount &dumper = mount({}, setup);
    const std::string first = dumper.folder() + "/a-first";
    const std::string second = dumper.folder() + "/b-second";
    EXPECT_EQ(dumper.mount_point(), first);

    ASSERT_TRUE(send(first, reboot_into_bootloader()));
    ASSERT_TRUE(eventually([&] { return dumper.mount_point() == second; }));
    EXPECT_FALSE(mounted_at(first));
    EXPECT_EQ(mounted_at(second).value().fs_type, "fuse.dumper-sim");
    EXPECT_EQ(identity_at(second), "BOOT_GEN301");

    // The kernel may give the new mount the old one's number; a file opened before the restart
    // shows that the drive went away all the same.
    const int opened = open((second + "/P-DRIVER.DMP").c_str(), O_RDONLY | O_DIRECT);
    ASSERT_GE(opened, 0);
    ASSERT_TRUE(send(second, maintenance(sim::kCodeRebootDevice)));
    alignas(4096) static char sector[512];
    EXPECT_TRUE(eventually([&] { return pread(opened, sector, sizeof sector, 0) < 0; }));
    close(opened);
    ASSERT_TRUE(eventually([&] { return identity_at(second) == "BOOT_GEN301"; }));
    EXPECT_EQ(dumper.mount_point(), second);
    dumper.with_model([](sim::DeviceModel &m) { EXPECT_TRUE(m.rejected().empty()); });
}

TEST_F(Restart, AStickTakesTheMountPointWhileTheDumperIsAway) {
    sim::MountSetup setup;
    setup.mount_names = {"a", "b"};
    setup.away = std::chrono::milliseconds(300);
    setup.stick_label = "MY_STICK";
    sim::SimulatorMount &dumper = mount({}, setup);
    const std::string first = dumper.folder() + "/a";

    ASSERT_TRUE(send(first, reboot_into_bootloader()));
    ASSERT_TRUE(eventually([&] { return dumper.stick() != nullptr; }));
    EXPECT_EQ(dumper.mount_point(), ""); // still away
    const std::optional<MountEntry> stick = mounted_at(first);
    ASSERT_TRUE(stick);
    EXPECT_EQ(stick->fs_type, "fuse.dumper-sim");
    EXPECT_EQ(stick->source, "MY_STICK");
    EXPECT_EQ(identity_at(first), "");
    ASSERT_TRUE(send(first, maintenance(sim::kCodeUpdateInit)));
    EXPECT_EQ(dumper.stick()->files().count("CMD.CMD"), 1u) << "the stick keeps what it gets";

    ASSERT_TRUE(eventually([&] { return dumper.mount_point() == dumper.folder() + "/b"; }));
    EXPECT_EQ(identity_at(dumper.mount_point()), "BOOT_GEN301");
    EXPECT_EQ(mounted_at(first).value().source, "MY_STICK");
}

TEST_F(Restart, ADumperThatStaysAwayLeavesOnlyTheStick) {
    sim::MountSetup setup;
    setup.mount_names = {"a"};
    setup.stick_label = "MY_STICK";
    setup.stays_away = true;
    sim::SimulatorMount &dumper = mount({}, setup);
    const std::string first = dumper.mount_point();

    ASSERT_TRUE(send(first, reboot_into_bootloader()));
    ASSERT_TRUE(eventually([&] { return dumper.stick() != nullptr; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dumper.mount_point(), "");
    EXPECT_EQ(mounted_at(first).value().source, "MY_STICK");
}

} // namespace
