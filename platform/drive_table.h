// Drive letters for the machine's mounts, so the device link keeps its letter order and its
// "X:\NAME" paths. C: is the root filesystem; the other real mounts take D: onwards, ordered by
// mount point; A: and B: stay free as they do on the dumper's home platform. When there are
// more mounts than the 23 letters D: to Z:, removable drives are served first, so that a
// dumper always has a letter.
#pragma once

#include "mount_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Drive {
    char letter = 0; // 'A' to 'Z'
    std::string mount_point;
    bool removable = false;
    std::string label;
    uint64_t mount_id = 0;     // see MountEntry; 0 in tables that tests make
    std::string hardware_id{}; // see block_device_hardware_id; empty when unknown
};

// Which mounts get which letters. Pseudo filesystems are left out; a mount point listed twice
// keeps its last mount, the one that paths reach. When the letters do not reach, the mounts
// that `removable` names keep theirs and the other mounts that come last in mount point order
// go without; the mounts that have letters keep their order.
std::vector<std::pair<char, MountEntry>>
assign_letters(const std::vector<MountEntry> &mounts,
               const std::function<bool(const MountEntry &)> &removable);

// The drives of this machine, in letter order. Labels are read only when asked for: that
// probes every block device, which every file access through a drive path need not pay.
std::vector<Drive> machine_drives(bool with_labels);

// The table the volume calls use: the machine's, unless a test has put its own in place.
std::vector<Drive> drive_table(bool with_labels = false);

// Test seam: a table of chosen folders, types and labels stands in for the machine's mounts
// while `table` is not null. The caller keeps the table alive until it passes null again.
void replace_drive_table(const std::vector<Drive> *table);

// Test seam: only the machine's mounts that `visible` accepts are given letters, so a test sees
// its own mounts come and go and no one else's. An empty function shows every mount again.
void restrict_drive_table(std::function<bool(const MountEntry &)> visible);
