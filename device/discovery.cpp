// Finding the dumper: the first removable drive whose identity file can be read at 32768.
#include "device_link.h"
#include "device_protocol.h"

#include "dumper_checks.h"

#include "volume.h"

#include <cstdio>
#include <cstring>

namespace {

using protocol::identity_length;
using protocol::identity_offset;
constexpr uint32_t label_space = 19;

bool drive_present(uint32_t mask, char letter) {
    return (mask >> (letter - 'A')) & 1u;
}

} // namespace

bool find_device(const char *start) {
    device_link.driver_trace = DumperTrace{};
    std::memset(device_link.drive_root, 0, sizeof device_link.drive_root);
    std::strcpy(device_link.drive_root, "A:");
    char first = 'A';
    if (start && start[0] >= 'a' && start[0] <= 'z')
        first = static_cast<char>(start[0] - 'a' + 'A');

    const uint32_t present = present_drive_mask();
    for (char letter = first; letter <= 'Z'; ++letter) {
        if (!drive_present(present, letter))
            continue;
        device_link.drive_root[0] = letter;
        if (!is_removable_drive(device_link.drive_root))
            continue;
        read_volume_label(device_link.drive_root, device_link.volume_label, label_space);
        char path[64];
        std::snprintf(path, sizeof path, "%s\\%s", device_link.drive_root, protocol::identity_file);
        if (read_at_offset(path, device_link.scratch_sector, sizeof device_link.scratch_sector,
                           identity_offset) == 0)
            continue;
        std::memcpy(device_link.firmware_identity, device_link.scratch_sector, identity_length);
        trace_found_dumper(device_link.driver_trace, letter, device_link.firmware_identity,
                           device_link.volume_label);
        return true;
    }
    return false;
}

void copy_volume_label(char *out) {
    if (out)
        std::memcpy(out, device_link.volume_label, sizeof device_link.volume_label);
}

void copy_firmware_identity(uint8_t *out) {
    if (out)
        std::memcpy(out, device_link.firmware_identity, sizeof device_link.firmware_identity);
}

int find_update_device(char letter, const uint8_t *prefix) {
    device_link.update_trace = DumperTrace{};
    if (letter != 0)
        return probe_update_drive(letter, prefix);
    const uint32_t present = present_drive_mask();
    for (char candidate = 'D'; candidate <= 'Z'; ++candidate)
        if (drive_present(present, candidate) && probe_update_drive(candidate, prefix))
            return 1;
    return 0;
}

int probe_update_drive(char letter, const uint8_t *prefix) {
    device_link.update_letter = letter;
    const char root[3] = {letter, ':', 0};
    if (!is_removable_drive(root))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "%c:\\%s", device_link.update_letter, protocol::identity_file);
    if (read_window(path, device_link.update_identity, identity_length, identity_offset) == 0)
        return 0;
    if (prefix && std::memcmp(device_link.update_identity, prefix, 3) != 0)
        return 0;
    trace_found_dumper(device_link.update_trace, letter, device_link.update_identity, nullptr);
    return 1;
}
