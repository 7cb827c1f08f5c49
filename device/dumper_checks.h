// The checks that keep the link's commands on the dumper that discovery found. Every command
// and every cartridge read passes through them; the dumpers' own files call them, nobody else.
#pragma once

#include "dumper_trace.h"

#include <cstdint>

// Remembers the dumper that discovery has just found at `letter`, showing `identity` (16 bytes)
// and the volume `label` (read from the drive when null).
void trace_found_dumper(DumperTrace &trace, char letter, const uint8_t *identity,
                        const char *label);

// Before a cartridge read: true while `letter` leads to the mount on which find_device found
// the dumper. A dump cannot follow a dumper that went away.
bool driver_mount_in_place(DumperTrace &trace, char letter);

// Before a cartridge command: as driver_mount_in_place, and the drive shows the dumper's
// identity. The kernel may give a new mount the number and the place of one that has gone, so
// only the identity tells that no other drive took the dumper's place.
bool driver_dumper_in_place(DumperTrace &trace, char letter);

// Before a maintenance command: true when `letter` leads to the dumper that find_update_device
// found, on the same mount and with the same identity (or, after a reboot command, the identity
// it is expected back with). Otherwise the dumper is looked for on every drive and `letter`
// moves to where it is now; false when it is not found, or when more than one drive could be it.
bool update_dumper_in_place(DumperTrace &trace, char &letter);

// After a command or read that failed: notes whether the dumper still answers.
void trace_failed_access(DumperTrace &trace);

// After the reboot command: the dumper restarts, when the command went out to it.
void trace_restart(DumperTrace &trace);

// After a reboot command: looks now for the dumper coming back with an identity that begins
// with `identity_start` (any identity when null); `letter` moves to where it is found.
bool find_restarted_dumper(DumperTrace &trace, char &letter, const char *identity_start);
