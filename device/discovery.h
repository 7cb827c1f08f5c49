// Finding the dumper: the first removable drive whose identity file can be read at 32768. The
// scans return the dumper they found as a value, and nothing when there is none.
#pragma once

#include "dumper.h"
#include "update_dumper.h"

#include <cstdint>
#include <optional>

// From the letter that `start` names in lower case ("c:" starts at C:), else from A:.
std::optional<Dumper> find_device(const char *start);
// `letter` 0 scans from D:; any other letter is probed alone. With `prefix`, the identity's
// first three bytes must equal it.
std::optional<UpdateDumper> find_update_device(char letter, const uint8_t *prefix);
std::optional<UpdateDumper> probe_update_drive(char letter, const uint8_t *prefix);

// The scans as the operations make them: the cartridge operations (Info, dumps) from C:, the
// firmware update from D: with any identity.
std::optional<Dumper> find_cartridge_dumper();
std::optional<UpdateDumper> find_update_dumper();
