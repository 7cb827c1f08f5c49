/*
 * Keeps the DumperTrace of a found dumper in step with the drive table, so that commands and reads
 * go only to the mount and identity on which it was found. trace_found_dumper records letter,
 * mount, label, hardware id and identity; the in-place checks compare the current table and
 * identity file with that record before each access, and trace_failed_access rechecks after one
 * fails. For the update drive, follow_update_dumper and look_again let the dumper reappear on
 * another letter or mount, above all across a restart marked by trace_restart or
 * find_restarted_dumper, and adopt rewrites the record and the caller's letter. Each check leaves
 * its verdict in stopped_answering.
 */
#include "dumper_checks.h"

#include "device_link.h"
#include "device_protocol.h"

#include "drive_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Identity = std::array<uint8_t, protocol::identity_length>;

// The update-mode scan starts here; A: to C: are never a dumper's.
constexpr char first_dumper_letter = 'D';

char upper(char letter) {
    // The cast to unsigned char keeps toupper away from negative char values, for which it is
    // undefined.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

std::optional<Drive> drive_at(char letter) {
    // The first table drive with that letter, compared in upper case; nothing when no drive has
    // it.
    for (const Drive &drive : drive_table())
        if (drive.letter == upper(letter))
            return drive;
    return std::nullopt;
}

bool same_mount(const DumperTrace &trace, const Drive &drive) {
    // Mount id and mount point must both match; the same letter on another mount counts as another
    // drive.
    return drive.mount_id == trace.mount_id && drive.mount_point == trace.mount_point;
}

// The identity the drive shows now; nothing when its identity file cannot be read.
std::optional<Identity> identity_at(char letter) {
    char path[32];
    std::snprintf(path, sizeof path, "%c:\\%s", letter, protocol::identity_file);
    Identity identity{};
    // Reads the 16 bytes at offset 32768 of the identity file.
    if (read_window(path, identity.data(), identity.size(), protocol::identity_offset) == 0)
        return std::nullopt;
    return identity;
}

bool expected_identity(const DumperTrace &trace, const Identity &identity) {
    // Outside a restart the identity must equal the recorded one byte for byte; during one only
    // its start must match awaited_identity, and an empty awaited identity matches any.
    if (!trace.restarting)
        return identity == trace.identity;
    const std::string &start = trace.awaited_identity;
    return start.size() <= identity.size() &&
           std::memcmp(identity.data(), start.data(), start.size()) == 0;
}

// A mark that one side does not show cannot tell two drives apart.
bool same_mark(const std::string &known, const std::string &shown) {
    // Empty on either side matches anything; two shown marks must be equal.
    return known.empty() || shown.empty() || known == shown;
}

void adopt(DumperTrace &trace, char &letter, const Drive &drive, const Identity &identity) {
    trace.letter = drive.letter;
    trace.mount_id = drive.mount_id;
    trace.mount_point = drive.mount_point;
    // An empty label or hardware id keeps the one known before, so a drive showing fewer marks
    // loses none.
    if (!drive.label.empty())
        trace.label = drive.label;
    if (!drive.hardware_id.empty())
        trace.hardware_id = drive.hardware_id;
    trace.identity = identity;
    // Adopting a drive ends the restart and clears the stopped flag.
    trace.restarting = false;
    trace.awaited_identity.clear();
    trace.stopped_answering = false;
    // The caller's letter is rewritten only when it differs, compared in upper case.
    if (upper(letter) != drive.letter)
        letter = drive.letter;
}

struct Candidate {
    Drive drive;
    Identity identity;
};

// Looks on every removable drive for the dumper of `trace`. Its old mount wins; otherwise the
// one drive whose label and USB identity match. After a restart the dumper may show other marks
// (its bootloader is another program), so a single drive with the awaited identity is taken too.
bool look_again(DumperTrace &trace, char &letter) {
    std::vector<Candidate> candidates;
    // Labels are read here since same_mark compares them.
    for (const Drive &drive : drive_table(true)) {
        // Only removable drives from D: on are considered.
        if (!drive.removable || drive.letter < first_dumper_letter)
            continue;
        const std::optional<Identity> identity = identity_at(drive.letter);
        if (!identity || !expected_identity(trace, *identity))
            continue;
        // A drive still on the old mount is taken at once and ends the scan.
        if (same_mount(trace, drive)) {
            adopt(trace, letter, drive, *identity);
            return true;
        }
        candidates.push_back({drive, *identity});
    }
    std::vector<const Candidate *> alike;
    for (const Candidate &candidate : candidates)
        if (same_mark(trace.label, candidate.drive.label) &&
            same_mark(trace.hardware_id, candidate.drive.hardware_id))
            alike.push_back(&candidate);
    const Candidate *chosen = nullptr;
    // Exactly one candidate with matching marks is taken; two alike drives are ambiguous and
    // neither is chosen.
    if (alike.size() == 1)
        chosen = alike.front();
    else if (alike.empty() && candidates.size() == 1 && trace.restarting)
        chosen = &candidates.front();
    if (!chosen) {
        // No choice leaves the record untouched and marks the dumper as stopped.
        trace.stopped_answering = true;
        return false;
    }
    adopt(trace, letter, chosen->drive, chosen->identity);
    return true;
}

// The dumper of `trace` where `letter` leads, or wherever it is now.
bool follow_update_dumper(DumperTrace &trace, char &letter) {
    const std::optional<Drive> drive = drive_at(letter);
    // The drive at `letter` is still on the recorded mount with the expected identity; during a
    // restart it is adopted so the new identity is recorded.
    if (drive && same_mount(trace, *drive)) {
        const std::optional<Identity> identity = identity_at(drive->letter);
        if (identity && expected_identity(trace, *identity)) {
            if (trace.restarting)
                adopt(trace, letter, *drive, *identity);
            trace.stopped_answering = false;
            return true;
        }
    }
    return look_again(trace, letter);
}

} // namespace

void trace_found_dumper(DumperTrace &trace, char letter, const uint8_t *identity,
                        const char *label) {
    // The reset means a letter missing from the table leaves found false, and every later check
    // fails.
    trace = DumperTrace{};
    // Labels are read only when asked for: that probes every drive.
    for (const Drive &drive : drive_table(label == nullptr)) {
        if (drive.letter != upper(letter))
            continue;
        trace.found = true;
        trace.letter = drive.letter;
        trace.mount_id = drive.mount_id;
        trace.mount_point = drive.mount_point;
        // A label passed in wins over the table's.
        trace.label = label ? label : drive.label;
        trace.hardware_id = drive.hardware_id;
        std::memcpy(trace.identity.data(), identity, trace.identity.size());
    }
}

bool driver_mount_in_place(DumperTrace &trace, char letter) {
    if (!trace.found)
        return false;
    const std::optional<Drive> drive = drive_at(letter);
    // Only the mount is checked, not the identity file; the letter and the mount must both be
    // unchanged.
    trace.stopped_answering = !drive || drive->letter != trace.letter || !same_mount(trace, *drive);
    return !trace.stopped_answering;
}

bool driver_dumper_in_place(DumperTrace &trace, char letter) {
    if (!driver_mount_in_place(trace, letter))
        return false;
    const std::optional<Identity> identity = identity_at(trace.letter);
    // Also reads the identity file; a different or unreadable identity counts as stopped.
    trace.stopped_answering = !identity || *identity != trace.identity;
    return !trace.stopped_answering;
}

bool update_dumper_in_place(DumperTrace &trace, char &letter) {
    // Records whether this command found its dumper; trace_restart marks a restart only when it
    // did.
    trace.command_went_out = trace.found && follow_update_dumper(trace, letter);
    return trace.command_went_out;
}

void trace_failed_access(DumperTrace &trace) {
    if (!trace.found)
        return;
    const std::optional<Drive> drive = drive_at(trace.letter);
    // After a failed access the dumper counts as stopped when its mount changed or its identity
    // file no longer reads; a readable file keeps it answering.
    trace.stopped_answering =
        !drive || !same_mount(trace, *drive) || !identity_at(trace.letter).has_value();
}

void trace_restart(DumperTrace &trace) {
    if (!trace.command_went_out)
        return;
    trace.restarting = true;
    // The cleared awaited identity matches any identity until the dumper is found again.
    trace.awaited_identity.clear();
}

bool find_restarted_dumper(DumperTrace &trace, char &letter, const char *identity_start) {
    if (!trace.found)
        return false;
    trace.restarting = true;
    // Null accepts any identity during the restart.
    trace.awaited_identity = identity_start ? identity_start : "";
    return follow_update_dumper(trace, letter);
}
