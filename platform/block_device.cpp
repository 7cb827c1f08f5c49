#include "block_device.h"

#include <blkid.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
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

// The first line of a sysfs attribute, empty when there is none.
std::string attribute_text(const std::string &path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

// The device's folder below /devices in `sysfs`; empty when sysfs does not know the numbers.
std::string device_folder(const std::string &sysfs, unsigned major, unsigned minor) {
    return canonical(sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
}

// udev writes every byte of a name that is not plain ASCII text or one of a few signs as \xNN.
std::string undo_udev_escapes(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The by-label folder holds one link per labelled volume, named after the label.
std::string label_from_links(const std::string &folder, dev_t device) {
    std::unique_ptr<DIR, void (*)(DIR *)> links(opendir(folder.c_str()),
                                                [](DIR *open) { closedir(open); });
    if (!links)
        return {};
    while (const dirent *entry = readdir(links.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat target {};
        if (stat((folder + "/" + name).c_str(), &target) == 0 && S_ISBLK(target.st_mode) &&
            target.st_rdev == device)
            return undo_udev_escapes(name);
    }
    return {};
}

std::string label_from_udev_data(const std::string &folder, unsigned major, unsigned minor) {
    std::ifstream record(folder + "/b" + std::to_string(major) + ":" + std::to_string(minor));
    const std::string key = "E:ID_FS_LABEL_ENC=";
    std::string line;
    while (std::getline(record, line))
        if (line.compare(0, key.size(), key) == 0)
            return undo_udev_escapes(line.substr(key.size()));
    return {};
}

std::string label_from_blkid(unsigned major, unsigned minor) {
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

} // namespace

bool block_device_removable(const std::string &sysfs, unsigned major, unsigned minor) {
    const std::string device = device_folder(sysfs, major, minor);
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

std::string block_device_hardware_id(const std::string &sysfs, unsigned major, unsigned minor) {
    std::string folder = device_folder(sysfs, major, minor);
    const size_t devices = folder.find("/devices/");
    if (devices == std::string::npos)
        return {};
    // The USB device is the nearest folder above the block device that names a vendor.
    while (folder.size() > devices + 9) {
        const std::string vendor = attribute_text(folder + "/idVendor");
        if (!vendor.empty()) {
            std::string id = vendor + ":" + attribute_text(folder + "/idProduct");
            const std::string serial = attribute_text(folder + "/serial");
            if (!serial.empty())
                id += ":" + serial;
            return id;
        }
        folder.erase(folder.rfind('/'));
    }
    return {};
}

std::string block_device_label(unsigned major, unsigned minor, const LabelSources &sources) {
    std::string label = label_from_links(sources.by_label, makedev(major, minor));
    if (label.empty())
        label = label_from_udev_data(sources.udev_data, major, minor);
    if (label.empty())
        label = label_from_blkid(major, minor);
    return label;
}
