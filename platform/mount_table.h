// The machine's mounts as /proc/self/mountinfo lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the part of the filesystem that is mounted ("/" for all of it)
    std::string mount_point; // octal escapes undone
    std::string fs_type;
    std::string source; // octal escapes undone
    // The kernel's number for this mount. A device that is unmounted and mounted again, even on
    // the same mount point, gets a new one.
    uint64_t mount_id = 0;
};

// Parses the text of a mountinfo file; lines that do not have the mountinfo layout are skipped.
std::vector<MountEntry> parse_mountinfo(const std::string &text);

// The mounts of this process; empty when mountinfo cannot be read.
std::vector<MountEntry> read_machine_mounts();
