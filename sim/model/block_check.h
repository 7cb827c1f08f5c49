// Checking and decoding one command block as the dumper receives it.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/model/device_model.h"

namespace sim {

struct BlockCheck {
    std::optional<RejectReason> fault; // set when the block must be refused
    LoggedCommand command;             // decoded fields and raw bytes, also of a refused block
};

// `block` holds 512 bytes.
BlockCheck check_block(const uint8_t *block);

} // namespace sim
