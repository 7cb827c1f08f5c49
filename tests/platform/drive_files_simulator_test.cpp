// The dumper's files reached by drive letter on the simulator's drive, which any user who may
// use FUSE can mount: a healthy dumper, and one whose files are something else.
#include "drive_files.h"
#include "file_text.h"
#include "without_waiting.h"

#include "tests/support/simulator_mount.h"
#include "tests/support/visible_drives.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Mounts the simulator through FUSE and limits the drive scans to its mount point, so tests
// address the dumper by drive letter.
class SimulatorDriveFiles : public sim::SimulatorTest {
  protected:
    // Mounts the simulator and keeps the drive scans to it; returns its drive path "X:".
    std::string mount_dumper(const sim::MountSetup &setup = {}) {
        const std::string mount_point = mount(sim::ModelConfig{}, setup).mount_point();
        // From here on, drive scans see only this mount point.
        drives.emplace(std::vector<std::string>{mount_point});
        for (const Drive &drive : drive_table())
            if (drive.mount_point == mount_point)
                return std::string{drive.letter, ':'};
        // The test is marked failed, and the "?:" path keeps the remaining steps from matching any
        // real drive.
        ADD_FAILURE() << "the simulator on " << mount_point << " has no drive letter";
        return "?:";
    }

    // Whether anything the host sent reached the dumper.
    bool dumper_got_blocks() {
        // A block counts whether the model took it as a command or rejected it.
        return dumper().with_model(
            [](sim::DeviceModel &m) { return !m.commands().empty() || !m.rejected().empty(); });
    }

    // Optional, so that the hostile-file loop can drop it before mounting the next case.
    std::optional<VisibleDrives> drives;
};

TEST_F(SimulatorDriveFiles, ADumpersFilesAreReachedByItsLetter) {
    const std::string drive = mount_dumper();

    const std::vector<uint8_t> block(512, 0);
    const DriveFileResult written =
        write_drive_file((drive + "\\CMD.CMD").c_str(), block.data(), block.size());
    EXPECT_TRUE(written.status.ok()) << written.status.text();
    EXPECT_EQ(written.count, 512);
    EXPECT_TRUE(dumper_got_blocks());
    EXPECT_TRUE(look_at_drive_file((drive + "\\DUMP.ROM").c_str()).ok());

    // The read lands one byte into the buffer, and STREQ needs the file itself to hold a
    // terminating NUL within those 1024 bytes.
    std::vector<uint8_t> buffer(1024 + 1);
    const DriveFileResult read =
        read_drive_file((drive + "\\P-DRIVER.DMP").c_str(), buffer.data() + 1, 1024, 32768);
    EXPECT_EQ(read.count, 1024) << read.status.text();
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer.data() + 1), "GEN_PCB02_FW306");
}

// What a drive that is no dumper, or a dumper that went away, gives: nothing to warn of.
TEST_F(SimulatorDriveFiles, NoDriveAndAnUnpluggedDumperAreNoRefusals) {
    const std::string drive = mount_dumper();
    uint32_t letters = 0;
    // One bit per used letter. If C, D and E are taken, the loop below stops at F.
    for (const Drive &d : drive_table())
        letters |= 1u << (d.letter - 'A');
    char free_letter = 'D';
    while (letters & (1u << (free_letter - 'A')))
        ++free_letter;
    std::vector<uint8_t> sector(512);
    const DriveFileResult nowhere = read_drive_file(
        (std::string{free_letter, ':'} + "\\P-DRIVER.DMP").c_str(), sector.data(), 512, 0);
    EXPECT_EQ(nowhere.status.reason, DriveFileReason::no_drive);
    // For a missing drive the status path is just the drive, such as "F:".
    EXPECT_EQ(nowhere.status.path, std::string({free_letter, ':'}));

    // After the unplug, a read reports missing and a write reports failed. All three results count
    // -1, and none counts as a refusal.
    dumper().with_model([](sim::DeviceModel &m) { m.set_present(false); });
    const DriveFileResult gone =
        read_drive_file((drive + "\\P-DRIVER.DMP").c_str(), sector.data(), 512, 0);
    EXPECT_EQ(gone.status.reason, DriveFileReason::missing);
    const DriveFileResult not_taken = write_drive_file((drive + "\\CMD.CMD").c_str(), "B", 1);
    EXPECT_EQ(not_taken.status.reason, DriveFileReason::failed);
    for (const DriveFileResult &result : {nowhere, gone, not_taken}) {
        EXPECT_EQ(result.count, -1);
        EXPECT_FALSE(result.status.refused()) << result.status.text();
    }
}

TEST_F(SimulatorDriveFiles, HostileFilesAreRefusedAndNothingReachesTheirTargets) {
    const fs::path outside = fs::path(::testing::TempDir()) / "zu-hostile-target";
    struct HostileCase {
        const char *name;
        sim::HostileFile file;
        DriveFileReason reason;
    };
    const HostileCase cases[] = {
        {sim::kCommandFileName,
         {sim::HostileShape::Link, outside.string()},
         DriveFileReason::symbolic_link},
        {sim::kIdentityFileName,
         {sim::HostileShape::Link, "/dev/null"},
         DriveFileReason::symbolic_link},
        {sim::kIdentityFileName, {sim::HostileShape::Fifo, {}}, DriveFileReason::fifo},
        {sim::kDumpFileName, {sim::HostileShape::Directory, {}}, DriveFileReason::directory},
        {sim::kCommandFileName, {sim::HostileShape::Device, {}}, DriveFileReason::device_file},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The target is rewritten each round, so a write through any case's file would show up in
        // the check below.
        put(outside, "the user's own file\n");
        sim::MountSetup setup;
        // Each case replaces one of the dumper's named files with a link, FIFO, folder or device
        // node.
        setup.hostility.files[c.name] = c.file;
        const std::string path = mount_dumper(setup) + "\\" + c.name;
        // Refusals are expected to name the file's native path inside the simulator folder, not
        // the drive path.
        const std::string native = dumper().file_path(c.name);
        EXPECT_EQ(look_at_drive_file(path.c_str()).reason, c.reason);

        std::vector<uint8_t> sector(512);
        const DriveFileResult read = without_waiting<DriveFileResult>(
            native, [&] { return read_drive_file(path.c_str(), sector.data(), sector.size(), 0); });
        const DriveFileResult written = without_waiting<DriveFileResult>(
            native, [&] { return write_drive_file(path.c_str(), "BLOCK", 5); });
        for (const DriveFileResult &result : {read, written}) {
            EXPECT_EQ(result.count, -1);
            EXPECT_EQ(result.status.reason, c.reason);
            EXPECT_EQ(result.status.path, native);
        }
        EXPECT_EQ(contents(outside), "the user's own file\n");
        EXPECT_FALSE(dumper_got_blocks());
        // Dropping the drive limit lets the next round's mount set a new one.
        drives.reset();
    }
    fs::remove(outside);
}

TEST_F(SimulatorDriveFiles, ALinkInPlaceOfTheDrivesRootIsRefused) {
    const std::string mount_point = mount().mount_point();
    const fs::path link = fs::path(dumper().folder()) / "link-to-dumper";
    fs::create_symlink(mount_point, link);
    // Drive E points at a link to the mount point rather than at the mount point itself.
    const std::vector<Drive> table = {{'C', "/", false, "ROOT"}, {'E', link.string(), true, "D"}};
    replace_drive_table(&table);
    const DriveFileResult written = write_drive_file("E:\\CMD.CMD", "BLOCK", 5);
    // The real drive table is put back at once, before any check can end the test.
    replace_drive_table(nullptr);
    fs::remove(link);

    // The write is refused as not_mount_root and names the link's path, so no block reaches the
    // dumper.
    EXPECT_EQ(written.status.reason, DriveFileReason::not_mount_root);
    EXPECT_EQ(written.status.path, link.string());
    EXPECT_FALSE(dumper_got_blocks());
}

} // namespace
