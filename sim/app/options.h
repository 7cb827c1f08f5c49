// The command line of dumper-sim.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/fuse/hostility.h"
#include "sim/model/device_model.h"

namespace sim {

struct SimOptions {
    ModelConfig config;
    std::string mount_point;
    // How a restart looks to the machine (see sim::RestartPlan): the mount points the dumper
    // comes back on, the time it is away, the stick plugged in meanwhile, or no return.
    std::vector<std::string> restart_mount_points;
    std::chrono::milliseconds restart_time{0};
    std::string stick_label;
    bool stays_away = false;
    // Lets other users in (FUSE allow_other).
    bool allow_other = false;
    // The save: what it is, in one line for the start-up message; where its contents go on exit
    // (empty: nowhere); problems of the save-boards tables, which do not stop the simulator.
    std::string save_board;
    std::string save_out;
    std::vector<std::string> table_problems;
    // Files that are no files, and a dumper that stops answering.
    Hostility hostility;
    bool help = false;
};

// The text of --help.
extern const char kSimUsage[];

// Parses the arguments (without the program name) and reads the files they name. Throws
// std::invalid_argument with a message for the user.
SimOptions parse_options(const std::vector<std::string> &args);

} // namespace sim
