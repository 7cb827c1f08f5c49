// What the kernel knows about the block device behind a mount.
#pragma once

#include <string>

// True when the device, or the disk it is a partition of, is marked removable or hangs on a USB
// bus. `sysfs` is the sysfs mount point ("/sys"; tests pass a tree of their own).
bool block_device_removable(const std::string &sysfs, unsigned major, unsigned minor);

// The USB device the block device belongs to, as "vendor:product:serial" (the serial left out
// when the device has none); empty when it hangs on no USB bus. Two dumpers of the same make
// differ in their serial, when they report one.
std::string block_device_hardware_id(const std::string &sysfs, unsigned major, unsigned minor);

// Where a volume label can be looked up without reading the device, which only root and the
// disk group may do. udev keeps both for every desktop user.
struct LabelSources {
    std::string by_label = "/dev/disk/by-label"; // links named after the label, to the device
    std::string udev_data = "/run/udev/data";    // one file per device, "b<major>:<minor>"
};

// The filesystem label of the device; empty when it has none or it cannot be found. Asks the
// two udev views first and probes the device itself (libblkid) only when they do not know it.
std::string block_device_label(unsigned major, unsigned minor,
                               const LabelSources &sources = LabelSources{});
