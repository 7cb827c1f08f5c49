// Test support: the drives that the scans see, chosen by the test.
#pragma once

#include "drive_table.h"

#include <string>
#include <utility>
#include <vector>

// Puts a drive table in place of the machine's for the lifetime of the object, so that the
// scans see only the drives a test chose (simulators of parallel test runs stay out of sight).
class DriveTableGuard {
  public:
    explicit DriveTableGuard(std::vector<Drive> drives = {}) : drives_(std::move(drives)) {
        replace_drive_table(&drives_);
    }
    ~DriveTableGuard() { replace_drive_table(nullptr); }
    DriveTableGuard(const DriveTableGuard &) = delete;
    DriveTableGuard &operator=(const DriveTableGuard &) = delete;

  private:
    std::vector<Drive> drives_;
};

// A removable drive E: at `folder`.
inline Drive removable_drive(const std::string &folder) {
    Drive drive;
    drive.letter = 'E';
    drive.mount_point = folder;
    drive.removable = true;
    drive.label = "ZU-DUMPER";
    return drive;
}
