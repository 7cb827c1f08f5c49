// The command line of dumper-sim.
#pragma once

#include <string>
#include <vector>

#include "sim/model/device_model.h"

namespace sim {

struct SimOptions {
    ModelConfig config;
    std::string mount_point;
    bool help = false;
};

// The text of --help.
extern const char kSimUsage[];

// Parses the arguments (without the program name) and reads the files they name. Throws
// std::invalid_argument with a message for the user.
SimOptions parse_options(const std::vector<std::string> &args);

} // namespace sim
