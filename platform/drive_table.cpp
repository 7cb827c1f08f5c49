#include "drive_table.h"

#include "block_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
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

bool mount_is_removable(const MountEntry &mount) {
    if (mount.fs_type == simulator_type)
        return true;
    return mount.major != 0 && block_device_removable("/sys", mount.major, mount.minor);
}

Drive describe(char letter, const MountEntry &mount, bool removable, bool with_label) {
    Drive drive;
    drive.letter = letter;
    drive.mount_point = mount.mount_point;
    drive.mount_id = mount.mount_id;
    drive.removable = removable;
    if (mount.fs_type == simulator_type) {
        drive.label = mount.source;
    } else if (mount.major != 0) {
        drive.hardware_id = block_device_hardware_id("/sys", mount.major, mount.minor);
        if (with_label)
            drive.label = block_device_label(mount.major, mount.minor);
    }
    return drive;
}

const std::vector<Drive> *replacement = nullptr;

std::mutex visible_guard;
std::function<bool(const MountEntry &)> visible_mounts;

// Every device file access goes through the drive table, and building it asks sysfs and every
// mount point, which costs more than a dumper round trip. The kernel flags an open
// /proc/self/mountinfo (POLLPRI) whenever the mount table changes, so the table without labels
// is built again only then; a dumper that is plugged, unplugged or remounted is seen at once.
std::mutex kept_guard;
std::vector<Drive> kept_drives;
bool kept_valid = false;

std::vector<Drive> drives_without_labels() {
    static const int mountinfo = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    std::lock_guard<std::mutex> lock(kept_guard);
    if (mountinfo < 0)
        return machine_drives(false);
    pollfd changes{mountinfo, POLLPRI, 0};
    if (poll(&changes, 1, 0) != 0)
        kept_valid = false; // the table changed, or poll failed: build afresh either way
    if (!kept_valid) {
        kept_drives = machine_drives(false);
        kept_valid = true;
    }
    return kept_drives;
}

} // namespace

std::vector<std::pair<char, MountEntry>>
assign_letters(const std::vector<MountEntry> &mounts,
               const std::function<bool(const MountEntry &)> &removable) {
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

    constexpr size_t letters_from_d = 'Z' - 'D' + 1;
    if (others.size() > letters_from_d) {
        const size_t removables = static_cast<size_t>(
            std::count_if(others.begin(), others.end(),
                          [&](const MountEntry &mount) { return removable(mount); }));
        const size_t room_for_fixed = removables < letters_from_d ? letters_from_d - removables : 0;
        std::vector<MountEntry> kept;
        size_t kept_removables = 0, kept_fixed = 0;
        for (const MountEntry &mount : others)
            if (removable(mount) ? kept_removables++ < letters_from_d
                                 : kept_fixed++ < room_for_fixed)
                kept.push_back(mount);
        others = std::move(kept);
    }

    std::vector<std::pair<char, MountEntry>> lettered;
    if (root)
        lettered.emplace_back('C', *root);
    char letter = 'D';
    for (const MountEntry &mount : others)
        lettered.emplace_back(letter++, mount);
    return lettered;
}

std::vector<Drive> machine_drives(bool with_labels) {
    std::vector<MountEntry> mounts = read_machine_mounts();
    std::function<bool(const MountEntry &)> visible;
    {
        std::lock_guard<std::mutex> lock(visible_guard);
        visible = visible_mounts;
    }
    // Bind mounts of single files (containers do this for /etc/hosts and the like) are no volumes.
    mounts.erase(std::remove_if(mounts.begin(), mounts.end(),
                                [&](const MountEntry &m) {
                                    return (visible && !visible(m)) || !is_directory(m.mount_point);
                                }),
                 mounts.end());
    // Asking sysfs once per mount: the letters and the table both need the answer.
    std::map<uint64_t, bool> removable;
    const auto is_removable = [&removable](const MountEntry &mount) {
        const auto known = removable.find(mount.mount_id);
        if (known != removable.end())
            return known->second;
        return removable[mount.mount_id] = mount_is_removable(mount);
    };
    std::vector<Drive> drives;
    for (const auto &[letter, mount] : assign_letters(mounts, is_removable))
        drives.push_back(describe(letter, mount, is_removable(mount), with_labels));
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

void restrict_drive_table(std::function<bool(const MountEntry &)> visible) {
    {
        std::lock_guard<std::mutex> lock(visible_guard);
        visible_mounts = std::move(visible);
    }
    std::lock_guard<std::mutex> lock(kept_guard);
    kept_valid = false;
}
