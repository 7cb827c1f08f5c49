// What the kernel knows about the block device behind a mount.
#pragma once

#include <string>

// True when the device, or the disk it is a partition of, is marked removable or hangs on a USB
// bus. `sysfs` is the sysfs mount point ("/sys"; tests pass a tree of their own).
bool block_device_removable(const std::string &sysfs, unsigned major, unsigned minor);

// The filesystem label of the device; empty when it has none or cannot be probed.
std::string block_device_label(unsigned major, unsigned minor);
