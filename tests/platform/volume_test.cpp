/*
 * Checks the layer that maps drive letters onto mount points. The ChosenDrives fixture installs a
 * fixed table with replace_drive_table and clears it again in TearDown, so its tests see only
 * letters C, E and X. Against that table it checks path translation, the present-drive mask,
 * removability and labels. The MachineDrives and MachineFiles tests use no replaced table: they
 * read the running machine's drives, then write real files durably and read them back uncached
 * through C: paths.
 */
#include "drive_table.h"
#include "file_io.h"
#include "volume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ChosenDrives : public ::testing::Test {
  protected:
    void SetUp() override { replace_drive_table(&table); }
    void TearDown() override { replace_drive_table(nullptr); }
    // Each Drive holds a letter, a mount point, a removable flag and a label. X's mount point ends
    // in a slash, and native_path must not double it: X:\DUMP.ROM becomes /media/dumper/DUMP.ROM.
    std::vector<Drive> table = {{'C', "/", false, "ROOT"},
                                {'E', "/media/stick", true, "STICK"},
                                {'X', "/media/dumper/", true, "PELKO DUMP"}};
};

struct PathCase {
    const char *path;
    const char *native;
};

class NativePath : public ChosenDrives, public ::testing::WithParamInterface<PathCase> {};

TEST_P(NativePath, DriveLetterBecomesMountPoint) {
    EXPECT_EQ(native_path(GetParam().path), GetParam().native);
}

// The letter may be either case and either separator is accepted. A bare "E:" gives the mount
// point with no trailing slash. An unknown letter gives an empty string, and a path with no drive
// letter passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, NativePath,
                         ::testing::Values(PathCase{"E:\\CMD.CMD", "/media/stick/CMD.CMD"},
                                           PathCase{"e:\\CMD.CMD", "/media/stick/CMD.CMD"},
                                           PathCase{"X:\\DUMP.ROM", "/media/dumper/DUMP.ROM"},
                                           PathCase{"C:\\tmp\\a\\b.md", "/tmp/a/b.md"},
                                           PathCase{"C:/tmp/b.md", "/tmp/b.md"},
                                           PathCase{"E:", "/media/stick"},
                                           PathCase{"D:\\CMD.CMD", ""}, // no such drive
                                           PathCase{"/home/user/game.md", "/home/user/game.md"},
                                           PathCase{"game.md", "game.md"}));

TEST_F(ChosenDrives, MaskTypeAndLabelFollowTheTable) {
    // Bit n stands for letter 'A' + n, so C, E and X set bits 2, 4 and 23.
    EXPECT_EQ(present_drive_mask(), (1u << 2) | (1u << 4) | (1u << 23));
    EXPECT_FALSE(is_removable_drive("C:"));
    EXPECT_TRUE(is_removable_drive("e:"));
    EXPECT_TRUE(is_removable_drive("X:\\"));
    EXPECT_FALSE(is_removable_drive("D:"));
    EXPECT_FALSE(is_removable_drive(""));
    // An empty root or a null root reports "not removable" instead of failing.
    EXPECT_FALSE(is_removable_drive(nullptr));

    // With a 6-byte buffer, "PELKO DUMP" is cut to five characters plus the terminator, which
    // gives "PELKO".
    char label[6];
    EXPECT_TRUE(read_volume_label("X:", label, sizeof label));
    EXPECT_STREQ(label, "PELKO");
    // An unknown drive returns false and still leaves an empty string in the buffer.
    EXPECT_FALSE(read_volume_label("D:", label, sizeof label));
    EXPECT_STREQ(label, "");
}

// The layer as it runs on this machine, without a replaced table.
TEST(MachineDrives, RootFilesystemIsFixedDriveC) {
    const std::vector<Drive> drives = machine_drives(true);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().letter, 'C');
    EXPECT_EQ(drives.front().mount_point, "/");
    EXPECT_FALSE(drives.front().removable);
    EXPECT_TRUE(present_drive_mask() & (1u << 2));
    EXPECT_FALSE(is_removable_drive("C:"));
    // Pseudo filesystems such as /proc must not show up as drives.
    for (const Drive &drive : drives)
        EXPECT_NE(drive.mount_point, "/proc");
}

class MachineFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Below the build folder, on a real filesystem rather than a tmpfs.
        std::string pattern = (fs::current_path() / "zu-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The folder is made canonical so that, once the C: prefix is added, drive_path names the
        // same file as folder / "FILE.BIN".
        folder = fs::canonical(pattern);
        // C is mounted at "/", so the absolute folder path becomes a C: path with backslashes. For
        // example, /b/zu-files-ab12cd becomes C:\b\zu-files-ab12cd\FILE.BIN.
        drive_path = "C:" + folder.string() + "\\FILE.BIN";
        for (char &c : drive_path)
            if (c == '/')
                c = '\\';
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    std::string drive_path;
};

TEST_F(MachineFiles, WrittenFileReadsBackUncachedIntoUnalignedBuffer) {
    std::vector<uint8_t> data(8192);
    // The values are uint8_t, so the pattern runs 0..255 and wraps; the byte at offset k is k %
    // 256.
    std::iota(data.begin(), data.end(), 0);

    ASSERT_EQ(write_durably(drive_path.c_str(), data.data(), data.size()), 8192);
    std::ifstream check(folder / "FILE.BIN", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(check), {}), data);

    std::vector<uint8_t> buffer(4096 + 3);
    uint8_t *unaligned = buffer.data() + 3;
    // Offset 1024 and length 4096 are whole sectors, while the buffer sits 3 bytes past the
    // vector's start.
    ASSERT_EQ(read_uncached(drive_path.c_str(), unaligned, 4096, 1024), 4096);
    EXPECT_TRUE(std::equal(unaligned, unaligned + 4096, data.begin() + 1024));

    // Only an uncached read refuses a position inside a sector.
    EXPECT_EQ(read_uncached(drive_path.c_str(), unaligned, 512, 100), -1);
    // A read that starts exactly at the end of the 8192-byte file returns 0, not -1.
    EXPECT_EQ(read_uncached(drive_path.c_str(), unaligned, 512, 8192), 0);
}

TEST_F(MachineFiles, WriteReplacesAndFailsWhereNoFileCanBe) {
    const std::vector<uint8_t> longer(3000, 1), shorter(10, 2);
    ASSERT_EQ(write_durably(drive_path.c_str(), longer.data(), longer.size()), 3000);
    ASSERT_EQ(write_durably(drive_path.c_str(), shorter.data(), shorter.size()), 10);
    // The second write replaces the file instead of overwriting its first bytes, so the size drops
    // from 3000 to 10.
    EXPECT_EQ(fs::file_size(folder / "FILE.BIN"), 10u);

    // No file can exist below a regular file, so both the write and the uncached read there return
    // -1.
    const std::string inside_file = (folder / "FILE.BIN" / "X").string();
    EXPECT_EQ(write_durably(inside_file.c_str(), shorter.data(), shorter.size()), -1);
    uint8_t buffer[512];
    EXPECT_EQ(read_uncached(inside_file.c_str(), buffer, 512, 0), -1);
}

} // namespace
