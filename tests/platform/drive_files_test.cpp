// The dumper's files on a drive whose file system can hold anything: a folder below the build
// folder, mounted onto itself (a bind mount) so that it is the root of a mount as a drive is.
// Only root can mount; the tests are skipped otherwise (the simulator tests show the same
// refusals on a drive that a normal user mounts).
#include "drive_files.h"
#include "file_text.h"
#include "mount_table.h"
#include "without_waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Finds the number that the machine's mount table gives the mount whose mount point is exactly
// this path, taking the first match. It returns 0 when nothing matches, which SetUp treats as a
// failure, so the path has to be written the way the table writes it.
uint64_t mount_id_of(const fs::path &mount_point) {
    for (const MountEntry &mount : read_machine_mounts())
        if (mount.mount_point == mount_point.string())
            return mount.mount_id;
    return 0;
}

// Everything that is done to the files of a folder: opened, changed, made. Runs from
// construction on.
class FolderWatch {
  public:
    // The descriptor is non-blocking so that touched() can read until no event is left instead of
    // waiting. Only the folder itself is watched, not the folders below it.
    explicit FolderWatch(const fs::path &folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, folder.c_str(),
                          IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_TO);
    }
    ~FolderWatch() { close(fd_); }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // The names of the files that something was done to so far.
    std::vector<std::string> touched() const {
        std::vector<std::string> names;
        // Aligned for inotify_event so that the records can be read in place.
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        // Each read drains whatever events are queued. With IN_NONBLOCK, read returns -1 once the
        // queue is empty, which ends the loop, so a second call reports only events that came
        // after the first.
        while ((length = read(fd_, buffer, sizeof buffer)) > 0)
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // An event without a name concerns the watched folder itself.
                names.push_back(event->len ? event->name : "(the folder)");
                // Records vary in length: each is the fixed header followed by len bytes of name,
                // so the next one starts sizeof(inotify_event) + len further on.
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

  private:
    int fd_;
};

class DriveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can mount a folder onto itself";
        // Below the build folder, on a real filesystem rather than a tmpfs.
        std::string pattern = (fs::current_path() / "zu-drive-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in pattern in place and makes the folder with rights for its
        // owner only.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Canonical, so that root's string matches the mount point as the mount table lists it,
        // which mount_id_of compares exactly.
        folder = fs::canonical(pattern);
        root = folder / "drive";
        outside = folder / "outside";
        fs::create_directory(root);
        fs::create_directory(outside);
        // Binding root onto itself makes it the root of a mount of its own, as a drive's folder
        // is. The flag below lets TearDown undo the mount only when it was made.
        if (mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
        mounted = true;
        drive.letter = 'E';
        drive.mount_point = root.string();
        drive.removable = true;
        // The drive carries the number the table lists now; 0 would mean the lookup missed.
        drive.mount_id = mount_id_of(root);
        ASSERT_NE(drive.mount_id, 0u);
        // The file that the tests' links point at. Its text is checked to be unchanged after every
        // refused access.
        put(outside / "bashrc", "the user's own file\n");
    }
    void TearDown() override {
        // MNT_DETACH unmounts even while something still uses the mount, so remove_all below can
        // delete the folder. When SetUp was skipped before mkdtemp, folder stays empty and nothing
        // is removed.
        if (mounted)
            umount2(root.c_str(), MNT_DETACH);
        if (!folder.empty())
            fs::remove_all(folder);
    }

    DriveFileResult write(const std::string &name, const std::string &text) const {
        return write_drive_file(drive, name, text.data(), text.size());
    }
    // Asks for as many bytes as the buffer holds.
    DriveFileResult read(const std::string &name, std::vector<uint8_t> &buffer,
                         int64_t offset = 0) const {
        return read_drive_file(drive, name, buffer.data(), buffer.size(), offset);
    }

    fs::path folder, root, outside;
    Drive drive;
    bool mounted = false;
};

TEST_F(DriveFolder, RegularFilesAreReadUncachedAndReplacedWhole) {
    std::vector<uint8_t> data(8192);
    // The bytes count up and wrap at 256, so the byte at offset n is n % 256, and the read at 1024
    // must start with 0, 1, 2 and so on.
    std::iota(data.begin(), data.end(), 0);
    {
        std::ofstream file(root / "P-DRIVER.DMP", std::ios::binary);
        file.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    }
    std::vector<uint8_t> buffer(4096 + 3);
    // The bytes land 3 bytes into the buffer, so the destination is not aligned the way the
    // vector's storage is. The read of 4096 bytes at offset 1024, both multiples of 512, must
    // still succeed.
    const DriveFileResult got =
        read_drive_file(drive, "P-DRIVER.DMP", buffer.data() + 3, 4096, 1024);
    EXPECT_TRUE(got.status.ok()) << got.status.text();
    ASSERT_EQ(got.count, 4096);
    EXPECT_TRUE(std::equal(buffer.begin() + 3, buffer.end(), data.begin() + 1024));
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(read("P-DRIVER.DMP", sector, 8192).count, 0); // the end of the file
    // The device serves whole sectors only; the cache is not asked instead.
    const DriveFileResult inside_sector = read("P-DRIVER.DMP", sector, 100);
    EXPECT_EQ(inside_sector.status.reason, DriveFileReason::failed);
    EXPECT_EQ(inside_sector.status.error, EINVAL);

    // CMD.CMD is made when it is not there, and replaced whole when it is.
    const DriveFileResult first = write("CMD.CMD", std::string(3000, 'a'));
    EXPECT_TRUE(first.status.ok()) << first.status.text();
    EXPECT_EQ(first.count, 3000);
    // The 5-byte write leaves no 'a' behind from the 3000-byte file: the file is made anew or cut
    // to length, not overwritten in place.
    EXPECT_EQ(write("CMD.CMD", "short").count, 5);
    EXPECT_EQ(contents(root / "CMD.CMD"), "short");
}

TEST_F(DriveFolder, AMissingFileIsNeitherAlarmNorMadeByReading) {
    std::vector<uint8_t> sector(512);
    const DriveFileResult got = read("DUMP.ROM", sector);
    EXPECT_EQ(got.count, -1);
    EXPECT_EQ(got.status.reason, DriveFileReason::missing);
    // A missing file has a reason of its own but is not a refusal, unlike the shapes below.
    EXPECT_FALSE(got.status.refused());
    // The reported path is the full path below the mount point, not the bare name.
    EXPECT_EQ(got.status.path, (root / "DUMP.ROM").string());
    EXPECT_FALSE(fs::exists(root / "DUMP.ROM"));
    EXPECT_EQ(look_at_drive_file(drive, "DUMP.ROM").reason, DriveFileReason::missing);
}

// What a drive may hold under a dumper's name, and what it is taken for.
struct Shape {
    const char *what;
    // Makes the thing at file; outside is the folder that a link may point into.
    std::function<void(const fs::path &file, const fs::path &outside)> make;
    DriveFileReason reason;
};

// Binding a Unix socket to a path creates a socket file there, and closing the descriptor leaves
// that file in place. The address is zeroed first, so the copy, at most one byte short of
// sun_path, stays terminated.
void make_socket(const fs::path &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << path;
    close(fd);
}

// Each non-regular thing a dumper's name may turn out to be, with the reason the drive functions
// must give for it. Three are symbolic links whose targets differ: an existing file of the user's,
// a name that does not exist, and a device.
const Shape shapes[] = {
    {"a link to a file of the user's",
     [](const fs::path &file, const fs::path &outside) {
         fs::create_symlink(outside / "bashrc", file);
     },
     DriveFileReason::symbolic_link},
    {"a link to a file that is not there yet",
     [](const fs::path &file, const fs::path &outside) {
         fs::create_symlink(outside / "new", file);
     },
     DriveFileReason::symbolic_link},
    {"a link to a device",
     [](const fs::path &file, const fs::path &) { fs::create_symlink("/dev/null", file); },
     DriveFileReason::symbolic_link},
    {"a FIFO",
     [](const fs::path &file, const fs::path &) { ASSERT_EQ(mkfifo(file.c_str(), 0666), 0); },
     DriveFileReason::fifo},
    {"a folder", [](const fs::path &file, const fs::path &) { fs::create_directory(file); },
     DriveFileReason::directory},
    {"a device node",
     [](const fs::path &file, const fs::path &) {
         ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     DriveFileReason::device_file},
    {"a socket", [](const fs::path &file, const fs::path &) { make_socket(file); },
     DriveFileReason::socket},
};

// Describes a directory entry without following it: its file-type bits as a number, plus the
// target for a link, or "nothing" when lstat fails. Taken before and after the calls, it shows
// whether the entry was replaced or changed.
std::string shape_of(const fs::path &path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "nothing";
    std::string shape = std::to_string(info.st_mode & S_IFMT);
    if (S_ISLNK(info.st_mode))
        shape += " to " + fs::read_symlink(path).string();
    return shape;
}

TEST_F(DriveFolder, WhatIsNoRegularFileIsRefusedUntouched) {
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.what);
        const fs::path file = root / "CMD.CMD";
        shape.make(file, outside);
        const std::string made = shape_of(file);
        // Watching starts after the shape is made, so only what the calls under test do in outside
        // is seen. Opening bashrc through a link would show up as IN_OPEN.
        const FolderWatch watch(outside);

        // Filled with 0xEE so that any byte the read writes shows up.
        std::vector<uint8_t> buffer(512, 0xEE);
        const DriveFileResult read = without_waiting<DriveFileResult>(
            file, [&] { return read_drive_file(drive, "CMD.CMD", buffer.data(), 512, 0); });
        const DriveFileResult written = without_waiting<DriveFileResult>(
            file, [&] { return write_drive_file(drive, "CMD.CMD", "BLOCK", 5); });

        EXPECT_EQ(look_at_drive_file(drive, "CMD.CMD").reason, shape.reason);
        for (const DriveFileResult &result : {read, written}) {
            EXPECT_EQ(result.count, -1);
            EXPECT_EQ(result.status.reason, shape.reason);
            EXPECT_TRUE(result.status.refused());
            EXPECT_EQ(result.status.path, file.string());
            // rfind with position 0 matches only at the start, so this checks that the text begins
            // with the path followed by " is a".
            EXPECT_EQ(result.status.text().rfind(file.string() + " is a", 0), 0u)
                << result.status.text();
        }
        EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0xEE));
        EXPECT_EQ(shape_of(file), made);
        EXPECT_TRUE(watch.touched().empty());
        EXPECT_EQ(contents(outside / "bashrc"), "the user's own file\n");
        // Writing through the dangling link would have made outside/new.
        EXPECT_FALSE(fs::exists(outside / "new"));
        // remove_all on a link removes the link, not its target, and it also clears the folder
        // shape, so the next shape can be made under the same name.
        fs::remove_all(file);
    }
}

TEST_F(DriveFolder, OnlyTheRootOfTheDrivesMountIsItsRoot) {
    // inner lies inside the drive but is no mount of its own; link-to-drive reaches the drive's
    // root from outside it.
    fs::create_directory(root / "inner");
    fs::create_symlink(root, folder / "link-to-drive");
    struct RootCase {
        const char *what;
        std::string mount_point;
        uint64_t mount_id;
        DriveFileReason reason;
    };
    // Only the link case and the other-mount case carry a nonzero number. The link reaches the
    // right mount by another path, and the right path is paired with a number that does not match,
    // so neither a right path nor a right number is enough alone.
    const RootCase cases[] = {
        {"a folder inside the drive", (root / "inner").string(), 0,
         DriveFileReason::not_mount_root},
        {"a folder that is no mount", outside.string(), 0, DriveFileReason::not_mount_root},
        {"a link to the drive's root", (folder / "link-to-drive").string(), drive.mount_id,
         DriveFileReason::not_mount_root},
        {"the root of another mount than the drive's", root.string(), drive.mount_id + 1,
         DriveFileReason::not_mount_root},
        {"a mount point that is gone", (folder / "gone").string(), 0, DriveFileReason::missing},
    };
    for (const RootCase &c : cases) {
        SCOPED_TRACE(c.what);
        Drive elsewhere = drive;
        elsewhere.mount_point = c.mount_point;
        elsewhere.mount_id = c.mount_id;
        // Each case copies the real drive and changes only where it is said to be mounted.
        const DriveFileResult written = write_drive_file(elsewhere, "CMD.CMD", "BLOCK", 5);
        EXPECT_EQ(written.count, -1);
        EXPECT_EQ(written.status.reason, c.reason);
        EXPECT_EQ(written.status.path, c.mount_point);
        // The write must land neither at the given path nor, through the link, in the drive's real
        // root.
        EXPECT_FALSE(fs::exists(fs::path(c.mount_point) / "CMD.CMD"));
        EXPECT_FALSE(fs::exists(root / "CMD.CMD"));
    }
    // A drive without its mount's number (0, as in tables that tests make) is checked to be the
    // root of a mount all the same.
    drive.mount_id = 0;
    EXPECT_EQ(write("CMD.CMD", "BLOCK").count, 5);
}

// A normal user, here nobody, who owns the drive as a desktop user owns the drives that the
// system mounts for them.
TEST_F(DriveFolder, ANormalUserGetsTheSameAnswers) {
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "there is no user nobody";
    // mkdtemp made the test folder for its owner only; execute rights for others let nobody pass
    // through it into root.
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    // nobody owns the drive's root, so it may make CMD.CMD there. bashrc is nobody's too, so the
    // link DUMP.ROM points at a file of the same user.
    ASSERT_EQ(chown(root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown((outside / "bashrc").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::create_symlink(outside / "bashrc", root / "DUMP.ROM");

    // The child gives up root for good and reports through its exit code, since gtest expectations
    // made in a child would not reach the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups, then group, then user: once the user id is dropped, setgid would no longer be
        // allowed.
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
            setuid(nobody->pw_uid) != 0)
            _exit(100);
        // 101 means nobody cannot enter root, as when a folder above the build folder shuts others
        // out; the parent then skips.
        if (access(root.c_str(), X_OK) != 0)
            _exit(101);
        std::vector<uint8_t> sector(512);
        // Each answer that is not the expected one sets its own bit.
        int wrong = 0;
        if (write_drive_file(drive, "CMD.CMD", "BLOCK", 5).count != 5)
            wrong |= 1;
        if (read_drive_file(drive, "DUMP.ROM", sector.data(), 512, 0).status.reason !=
            DriveFileReason::symbolic_link)
            wrong |= 2;
        if (write_drive_file(drive, "DUMP.ROM", "BLOCK", 5).status.reason !=
            DriveFileReason::symbolic_link)
            wrong |= 4;
        // _exit ends the child without running exit handlers or flushing stdio buffers it shares
        // with the parent. 0 means every answer was right; 6, for example, means both DUMP.ROM
        // answers were wrong.
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only 101 is a skip; 100, from failing to drop root, fails the check below.
    if (WEXITSTATUS(status) == 101)
        GTEST_SKIP() << "nobody cannot reach " << root;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(root / "CMD.CMD"), "BLOCK");
    struct stat made {};
    ASSERT_EQ(stat((root / "CMD.CMD").c_str(), &made), 0);
    // The file was made by nobody itself, not by root.
    EXPECT_EQ(made.st_uid, nobody->pw_uid);
    EXPECT_EQ(contents(outside / "bashrc"), "the user's own file\n");
}

} // namespace
