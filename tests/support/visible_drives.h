// Keeps a test's drive scans to the machine's drives that it names, so that a simulator that
// someone else has mounted on this machine cannot answer in place of the test's own.
#pragma once

#include "drive_table.h"

#include <algorithm>
#include <string>
#include <vector>

class VisibleDrives {
  public:
    // The root filesystem and the mounts at `mount_points`, with their real letters, types
    // and labels.
    explicit VisibleDrives(const std::vector<std::string> &mount_points) {
        for (const Drive &drive : machine_drives(true))
            if (drive.mount_point == "/" || std::find(mount_points.begin(), mount_points.end(),
                                                      drive.mount_point) != mount_points.end())
                table_.push_back(drive);
        replace_drive_table(&table_);
    }
    ~VisibleDrives() { replace_drive_table(nullptr); }
    VisibleDrives(const VisibleDrives &) = delete;
    VisibleDrives &operator=(const VisibleDrives &) = delete;

    size_t size() const { return table_.size(); }

  private:
    std::vector<Drive> table_;
};
