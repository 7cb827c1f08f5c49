#include "drive_table.h"

#include "block_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// Our dumper simulator mounts itself through FUSE under this type; its mount source is the
// volume label.
const char *const simulator_type = "fuse.dumper-sim";

// Filesystems that are no volumes a user would plug in or keep files on. overlay is skipped
// too: outside the root filesystem it only appears as layers of containers.
bool is_pseudo_filesystem(const std::string &type) {
    static const std::set<std::string> pseudo = {
        "proc",        "sysfs",      "cgroup",      "cgroup2",  "devpts",
        "tmpfs",       "devtmpfs",   "mqueue",      "debugfs",  "tracefs",
        "securityfs",  "pstore",     "bpf",         "autofs",   "fusectl",
        "configfs",    "hugetlbfs",  "binfmt_misc", "overlay",  "nsfs",
        "efivarfs",    "rpc_pipefs", "ramfs",       "squashfs", "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.lxcfs"};
    return pseudo.count(type) != 0;
}

bool is_directory(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Drive describe(char letter, const MountEntry &mount, bool with_label) {
    Drive drive;
    drive.letter = letter;
    drive.mount_point = mount.mount_point;
    if (mount.fs_type == simulator_type) {
        drive.removable = true;
        drive.label = mount.source;
    } else if (mount.major != 0) {
        drive.removable = block_device_removable("/sys", mount.major, mount.minor);
        if (with_label)
            drive.label = block_device_label(mount.major, mount.minor);
    }
    return drive;
}

const std::vector<Drive> *replacement = nullptr;

// Every device file access goes through the drive table, and building it asks sysfs and every
// mount point, which costs more than a dumper round trip. The kernel flags an open
// /proc/self/mountinfo (POLLPRI) whenever the mount table changes, so the table without labels
// is built again only then; a dumper that is plugged, unplugged or remounted is seen at once.
std::vector<Drive> drives_without_labels() {
    static std::mutex guard;
    static const int mountinfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    static std::vector<Drive> cached;
    static bool valid = false;
    std::lock_guard<std::mutex> lock(guard);
    if (mountinfo < 0)
        return machine_drives(false);
    pollfd changes{mountinfo, POLLPRI, 0};
    if (poll(&changes, 1, 0) != 0)
        valid = false; // the table changed, or poll failed: build afresh either way
    if (!valid) {
        cached = machine_drives(false);
        valid = true;
    }
    return cached;
}

} // namespace

std::vector<std::pair<char, MountEntry>> assign_letters(const std::vector<MountEntry> &mounts) {
    std::vector<MountEntry> others;
    const MountEntry *root = nullptr;
    for (const MountEntry &mount : mounts) {
        if (mount.mount_point == "/") {
            root = &mount;
            continue;
        }
        if (is_pseudo_filesystem(mount.fs_type))
            continue;
        auto same = std::find_if(others.begin(), others.end(), [&](const MountEntry &other) {
            return other.mount_point == mount.mount_point;
        });
        if (same != others.end())
            others.erase(same);
        others.push_back(mount);
    }
    std::stable_sort(others.begin(), others.end(), [](const MountEntry &a, const MountEntry &b) {
        return a.mount_point < b.mount_point;
    });

    std::vector<std::pair<char, MountEntry>> lettered;
    if (root)
        lettered.emplace_back('C', *root);
    char letter = 'D';
    for (const MountEntry &mount : others) {
        if (letter > 'Z')
            break;
        lettered.emplace_back(letter++, mount);
    }
    return lettered;
}

std::vector<Drive> machine_drives(bool with_labels) {
    std::vector<MountEntry> mounts = read_machine_mounts();
    // Bind mounts of single files (containers do this for /etc/hosts and the like) are no volumes.
    mounts.erase(std::remove_if(mounts.begin(), mounts.end(),
                                [](const MountEntry &m) { return !is_directory(m.mount_point); }),
                 mounts.end());
    std::vector<Drive> drives;
    for (const auto &[letter, mount] : assign_letters(mounts))
        drives.push_back(describe(letter, mount, with_labels));
    return drives;
}

std::vector<Drive> drive_table(bool with_labels) {
    if (replacement)
        return *replacement;
    return with_labels ? machine_drives(true) : drives_without_labels();
}

void replace_drive_table(const std::vector<Drive> *table) {
    replacement = table;
}
