/*
 * Checks saving a dump. replace_file_durably writes the bytes under a hidden temporary name, which
 * temporary_name makes from the target, a process id and a count, then renames it over the target.
 * check_save_target looks at a target before any dump is read. Each test works in its own folder
 * below the build folder, which TearDown deletes. The tests check the bytes, the permission bits,
 * links followed to their targets, the leftovers of ended runs removed and those of live ones
 * kept, failures that keep the old file, and each problem the check can name.
 */
#include "file_text.h"
#include "save_file.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes text's bytes over path; true when the file was replaced.
bool save(const fs::path &path, const std::string &text) {
    return replace_file_durably(path.string(), reinterpret_cast<const uint8_t *>(text.data()),
                                text.size());
}

// Sorted, so that lists compare without regard to directory order.
std::vector<std::string> names_in(const fs::path &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links. 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
// type.
mode_t permissions_of(const fs::path &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A process id that no process has: that of a child that has ended.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Reaping the child frees its id, so no process has it until the system hands it out again.
    waitpid(child, nullptr, 0);
    return child;
}

class SaveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Below the build folder, on a real filesystem rather than a tmpfs.
        std::string pattern = (fs::current_path() / "zu-save-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Canonical, so that the paths built here contain no links.
        folder = fs::canonical(pattern);
    }
    void TearDown() override {
        // A test may leave the folder without owner rights; giving them back lets remove_all enter
        // and delete it.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(SaveFile, NewFileGetsTheBytesAndNothingElseIsLeft) {
    ASSERT_TRUE(save(folder / "game.md", "ROM BYTES"));
    EXPECT_EQ(contents(folder / "game.md"), "ROM BYTES");
    // Only the target is there: no temporary is left next to it.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"game.md"});

    // umask can only be read by setting it, so it is set to 0 and then put back. With a mask of
    // 022, the expected bits are 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions_of(folder / "game.md"), 0666 & ~mask);
}

TEST_F(SaveFile, ReplacedFileKeepsItsPermissionBits) {
    put(folder / "game.srm", "old save");
    fs::permissions(folder / "game.srm", static_cast<fs::perms>(0640));

    ASSERT_TRUE(save(folder / "game.srm", "new"));
    EXPECT_EQ(contents(folder / "game.srm"), "new");
    // The new file takes over 0640 rather than getting 0666 less the umask.
    EXPECT_EQ(permissions_of(folder / "game.srm"), 0640u);
}

TEST_F(SaveFile, SymbolicLinkIsFollowedAndStaysALink) {
    fs::create_directory(folder / "dumps");
    put(folder / "dumps" / "real.md", "old");
    fs::permissions(folder / "dumps" / "real.md", static_cast<fs::perms>(0604));
    // Link targets are relative to the link's folder: link-to-link.md leads through latest.md to
    // dumps/real.md, and dangling.md leads to dumps/new.md, which does not exist yet.
    fs::create_symlink("dumps/real.md", folder / "latest.md");
    fs::create_symlink("latest.md", folder / "link-to-link.md");
    fs::create_symlink("dumps/new.md", folder / "dangling.md");

    ASSERT_TRUE(save(folder / "link-to-link.md", "first"));
    ASSERT_TRUE(save(folder / "dangling.md", "second"));

    EXPECT_TRUE(fs::is_symlink(folder / "latest.md"));
    EXPECT_TRUE(fs::is_symlink(folder / "link-to-link.md"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.md"));
    // The bytes went to the end of the chain, each link is still a link, and real.md kept 0604.
    EXPECT_EQ(contents(folder / "dumps" / "real.md"), "first");
    EXPECT_EQ(permissions_of(folder / "dumps" / "real.md"), 0604u);
    EXPECT_EQ(contents(folder / "dumps" / "new.md"), "second");
    // Nothing but the two targets is left in dumps.
    EXPECT_EQ(names_in(folder / "dumps"), (std::vector<std::string>{"new.md", "real.md"}));
}

TEST_F(SaveFile, TemporaryNameIsHiddenAndNeverEndsLikeADump) {
    const std::string name = temporary_name("game.md", 1234, 0);
    EXPECT_EQ(name.front(), '.');
    // Not ending in .md keeps a temporary from being taken for a dump.
    EXPECT_NE(name.substr(name.size() - 3), ".md");
    // The name changes with the count and with the process id, so two saves of one target never
    // share a temporary.
    EXPECT_NE(name, temporary_name("game.md", 1234, 1));
    EXPECT_NE(name, temporary_name("game.md", 1235, 0));
}

TEST_F(SaveFile, LeftOversOfEndedRunsGoAndThoseOfLiveOnesStay) {
    const std::string dead = temporary_name("game.md", ended_process(), 0);
    // getppid gives the test process's parent, which is alive while the test runs.
    const std::string alive = temporary_name("game.md", getppid(), 0);
    // An ended run's temporary for another target stays: only the temporaries of the file being
    // saved are cleared.
    const std::string other_target = temporary_name("other.md", ended_process(), 0);
    put(folder / dead, "half a dump");
    put(folder / alive, "being written");
    put(folder / other_target, "another file's");

    ASSERT_TRUE(save(folder / "game.md", "whole dump"));

    std::vector<std::string> expected = {alive, other_target, "game.md"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder), expected);
}

TEST_F(SaveFile, FailedSaveLeavesTheOldFileAndNoTemporary) {
    // A folder in the target's place cannot be renamed over.
    fs::create_directories(folder / "game.md" / "inside");

    // A file cannot replace a folder that has something in it, so the save fails; the folder and
    // its contents stay and no temporary is left.
    EXPECT_FALSE(save(folder / "game.md", "new"));
    EXPECT_TRUE(fs::is_directory(folder / "game.md" / "inside"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"game.md"});
    // A target in a folder that does not exist fails as well.
    EXPECT_FALSE(save(folder / "no such folder" / "game.md", "new"));
}

// ---------------------------------------------------------------------------------------------

struct CheckCase {
    const char *name;
    const char *target; // below the test folder
    // The bytes the dump will need.
    uint64_t size;
    SaveProblem problem;
};

// The SaveFile fixture with a case parameter, so each case gets its own folder.
class SaveCheckCases : public SaveFile, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(SaveCheckCases, FindsTheProblemBeforeTheDump) {
    fs::create_directory(folder / "a folder.md");
    // loop-a and loop-b point at each other, so resolving either one never ends.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    fs::create_symlink("missing/game.md", folder / "link-into-nowhere.md");
    fs::create_symlink("a folder.md", folder / "link-to-folder.md");

    const SaveCheck check =
        check_save_target((folder / GetParam().target).string(), GetParam().size);
    EXPECT_EQ(check.problem, GetParam().problem);
}

// 4 << 20 is 4 MiB, which the build folder's disk is expected to hold; 1 << 62 bytes is more than
// any disk holds, so that case can only end in no_space.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveCheckCases,
    ::testing::Values(
        CheckCase{"Writable", "game.md", 4 << 20, SaveProblem::none},
        CheckCase{"MissingFolder", "missing/game.md", 1, SaveProblem::no_folder},
        CheckCase{"FileAsFolder", "game.md/x.md", 1, SaveProblem::no_folder},
        CheckCase{"Folder", "a folder.md", 1, SaveProblem::is_a_folder},
        CheckCase{"LinkToFolder", "link-to-folder.md", 1, SaveProblem::is_a_folder},
        CheckCase{"LinkLoop", "loop-a", 1, SaveProblem::link_loop},
        CheckCase{"LinkIntoMissingFolder", "link-into-nowhere.md", 1, SaveProblem::no_folder},
        CheckCase{"MoreThanAnyDisk", "game.md", uint64_t(1) << 62, SaveProblem::no_space}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SaveFile, CheckNamesTheFolderAndItsFreeSpace) {
    fs::create_directory(folder / "dumps");
    fs::create_symlink("dumps/game.md", folder / "game.md");

    const SaveCheck check = check_save_target((folder / "game.md").string(), 1);
    EXPECT_EQ(check.problem, SaveProblem::none);
    // The folder named is that of the link's target, dumps, not that of the link.
    EXPECT_EQ(check.folder, (folder / "dumps").string());
    EXPECT_GT(check.free_bytes, 0u);
}

// Root may write into any folder whose mode forbids it; only a read-only filesystem stops it.
TEST_F(SaveFile, ReadOnlyFolderIsNotWritable) {
    const fs::path read_only = folder / "read-only";
    fs::create_directory(read_only);
    bool mounted = false;
    // The mode bits stop only a normal user, so for root a read-only tmpfs of 64 KiB is mounted
    // over the folder instead.
    if (geteuid() == 0) {
        if (mount("zu-read-only", read_only.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            GTEST_SKIP() << "root here cannot mount a read-only filesystem to try";
        mounted = true;
    } else {
        fs::permissions(read_only, static_cast<fs::perms>(0555));
    }

    const SaveCheck check = check_save_target((read_only / "game.md").string(), 1);
    const bool saved = save(read_only / "game.md", "new");
    // Undone before the expectations, so that TearDown can delete the folder whatever they find.
    if (mounted)
        umount(read_only.c_str());
    else
        fs::permissions(read_only, fs::perms::owner_all);

    EXPECT_EQ(check.problem, SaveProblem::folder_not_writable);
    EXPECT_FALSE(saved);
}

} // namespace
