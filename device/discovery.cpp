// Finding the dumper: the first removable drive whose identity file can be read at 32768.
#include "discovery.h"

#include "device_protocol.h"
#include "dumper_checks.h"

#include "volume.h"

#include <cstdio>
#include <cstring>

namespace {

using protocol::identity_length;
using protocol::identity_offset;
// One less than the 20-byte volume_label field.
constexpr uint32_t label_space = 19;

bool drive_present(uint32_t mask, char letter) {
    // Bit 0 of the mask stands for A:, so C: tests (mask >> 2) & 1.
    return (mask >> (letter - 'A')) & 1u;
}

} // namespace

std::optional<Dumper> find_device(const char *start) {
    DeviceLink link{};
    // Only byte 0 of "A:" changes as the scan moves through the letters.
    std::strcpy(link.drive_root, "A:");
    char first = 'A';
    // Only a lower-case first letter moves the start; null, or "C:" in upper case, scans from A:.
    if (start && start[0] >= 'a' && start[0] <= 'z')
        first = static_cast<char>(start[0] - 'a' + 'A');

    const uint32_t present = present_drive_mask();
    for (char letter = first; letter <= 'Z'; ++letter) {
        if (!drive_present(present, letter))
            continue;
        link.drive_root[0] = letter;
        if (!is_removable_drive(link.drive_root))
            continue;
        read_volume_label(link.drive_root, link.volume_label, label_space);
        char path[64];
        std::snprintf(path, sizeof path, "%s\\%s", link.drive_root, protocol::identity_file);
        // A drive whose identity file cannot be read at 32768 is not the dumper, and the scan goes
        // on.
        if (read_at_offset(path, link.scratch_sector, sizeof link.scratch_sector,
                           identity_offset) == 0)
            continue;
        // The first 16 bytes read become the firmware identity that the trace checks on later
        // accesses.
        std::memcpy(link.firmware_identity, link.scratch_sector, identity_length);
        trace_found_dumper(link.trace, letter, link.firmware_identity, link.volume_label);
        return Dumper(link);
    }
    return std::nullopt;
}

std::optional<UpdateDumper> find_update_device(char letter, const uint8_t *prefix) {
    // A given letter is probed alone, even below D: or when the mask does not show it.
    if (letter != 0)
        return probe_update_drive(letter, prefix);
    const uint32_t present = present_drive_mask();
    // The scan starts at D: and returns the first drive that passes the probe.
    for (char candidate = 'D'; candidate <= 'Z'; ++candidate) {
        if (!drive_present(present, candidate))
            continue;
        if (std::optional<UpdateDumper> found = probe_update_drive(candidate, prefix))
            return found;
    }
    return std::nullopt;
}

std::optional<UpdateDumper> probe_update_drive(char letter, const uint8_t *prefix) {
    UpdateLink link{};
    link.update_letter = letter;
    const char root[3] = {letter, ':', 0};
    if (!is_removable_drive(root))
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "%c:\\%s", link.update_letter, protocol::identity_file);
    if (read_window(path, link.update_identity, identity_length, identity_offset) == 0)
        return std::nullopt;
    // Only the first three identity bytes are compared with `prefix`; null accepts any identity.
    if (prefix && std::memcmp(link.update_identity, prefix, 3) != 0)
        return std::nullopt;
    // The null label makes trace_found_dumper read labels from the drive table.
    trace_found_dumper(link.trace, letter, link.update_identity, nullptr);
    return UpdateDumper(link);
}

std::optional<Dumper> find_cartridge_dumper() {
    return find_device("c:");
}

std::optional<UpdateDumper> find_update_dumper() {
    return find_update_device(0, nullptr);
}
