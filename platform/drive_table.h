// Drive letters for the machine's mounts, so the device link keeps its letter order and its
// "X:\NAME" paths. C: is the root filesystem; the other real mounts take D: onwards, ordered by
// mount point; A: and B: stay free as they do on the dumper's home platform.
#pragma once

#include "mount_table.h"

#include <string>
#include <utility>
#include <vector>

struct Drive {
    char letter = 0; // 'A' to 'Z'
    std::string mount_point;
    bool removable = false;
    std::string label;
};

// Which mounts get which letters. Pseudo filesystems are left out; a mount point listed twice
// keeps its last mount, the one that paths reach.
std::vector<std::pair<char, MountEntry>> assign_letters(const std::vector<MountEntry> &mounts);

// The drives of this machine, in letter order. Labels are read only when asked for: that
// probes every block device, which every file access through a drive path need not pay.
std::vector<Drive> machine_drives(bool with_labels);

// The table the volume calls use: the machine's, unless a test has put its own in place.
std::vector<Drive> drive_table(bool with_labels = false);

// Test seam: a table of chosen folders, types and labels stands in for the machine's mounts
// while `table` is not null. The caller keeps the table alive until it passes null again.
void replace_drive_table(const std::vector<Drive> *table);
