#include "block_device.h"

#include <blkid.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

bool exists(const std::string &path) {
    return std::ifstream(path).good();
}

bool attribute_is_one(const std::string &path) {
    std::ifstream file(path);
    int value = 0;
    return (file >> value) && value == 1;
}

std::string canonical(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

bool block_device_removable(const std::string &sysfs, unsigned major, unsigned minor) {
    std::string device =
        canonical(sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
    if (device.empty())
        return false;
    // A partition carries no removable flag of its own; its disk is the folder above it.
    const std::string disk =
        exists(device + "/partition") ? device.substr(0, device.rfind('/')) : device;
    if (attribute_is_one(disk + "/removable"))
        return true;
    const size_t devices = disk.find("/devices/");
    return devices != std::string::npos && disk.find("/usb", devices) != std::string::npos;
}

std::string block_device_label(unsigned major, unsigned minor) {
    std::unique_ptr<char, decltype(&std::free)> name(blkid_devno_to_devname(makedev(major, minor)),
                                                     &std::free);
    if (!name)
        return {};
    std::string label;
    // Probing reads the superblock as it is now; users without read access to the device get
    // what blkid's cache remembers instead.
    if (blkid_probe probe = blkid_new_probe_from_filename(name.get())) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
        const char *value = nullptr;
        if (blkid_do_safeprobe(probe) == 0 &&
            blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value)
            label = value;
        blkid_free_probe(probe);
        return label;
    }
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) != 0)
        return {};
    if (char *value = blkid_get_tag_value(cache, "LABEL", name.get())) {
        label = value;
        std::free(value);
    }
    blkid_put_cache(cache);
    return label;
}
