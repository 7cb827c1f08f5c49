// What the link knows of the dumper that discovery found, apart from the drive letter it had
// then. Letters are dealt afresh from the mount table, so while the dumper is away (unplugged,
// or restarting after a reboot command) its letter can come to lead to another drive, and the
// dumper can come back under another letter.
#pragma once

#include "device_protocol.h"

#include <array>
#include <cstdint>
#include <string>

struct DumperTrace {
    bool found = false; // discovery found the dumper; the fields below describe it
    char letter = 0;    // upper case
    uint64_t mount_id = 0;
    std::string mount_point;
    // What tells this dumper from another, where the drive shows it.
    std::string label;
    std::string hardware_id;
    std::array<uint8_t, protocol::identity_length> identity{};
    // A reboot command was sent: the dumper is to be found again, with an identity that begins
    // with `awaited_identity` (any identity while it is empty).
    bool restarting = false;
    std::string awaited_identity;
    // The last look at the dumper found it gone from the mount table, or its files failing.
    bool stopped_answering = false;
    // The last maintenance command passed the checks and went to the dumper, even if writing
    // it then failed: a dumper that restarts at once may fail the end of that write.
    bool command_went_out = false;
};
