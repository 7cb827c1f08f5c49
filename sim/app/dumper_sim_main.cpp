// dumper-sim: serves a simulated dumper on a mount point until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "sim/app/options.h"
#include "sim/fuse/drive_host.h"
#include "sim/fuse/shared_model.h"

namespace {

// The server that on_signal stops; it is set only while server.run() is in progress, so a signal
// before or after that does nothing.
sim::DriveHost *running_server = nullptr;

// Asks the running server to stop, which makes its run() return.
void on_signal(int) {
    if (running_server)
        running_server->stop();
}

// A signal that the parent set to be ignored stays ignored: a script that started us in the
// background stops us itself, after the program it runs has seen its Ctrl-C.
void install_signal_handlers() {
    // One handler serves all three signals, and no further signals are blocked while it runs.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        // Queries the current disposition without changing it, so the handler is installed only
        // over signals the parent left active.
        sigaction(signal_number, nullptr, &inherited);
        if (inherited.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// Prints the counts of taken and refused command blocks; the refused ones are grouped by reason
// name, and std::map prints each reason once, in sorted order of its name, with its count.
void print_summary(sim::SharedModel &model) {
    model.with([](sim::DeviceModel &m) {
        std::map<std::string, std::size_t> refused;
        for (const sim::RejectedBlock &r : m.rejected())
            ++refused[sim::reject_reason_name(r.reason)];
        std::cerr << "dumper-sim: " << m.commands_taken() << " command blocks taken, "
                  << m.rejected().size() << " refused";
        for (const auto &[reason, count] : refused)
            std::cerr << ", " << count << " " << reason;
        std::cerr << "; identity now " << m.identity_text() << "\n";
    });
}

// Copies the save RAM out of the model and then writes it to `path`, replacing any earlier
// contents; a failure is reported on stderr and returns false.
bool write_save(sim::SharedModel &model, const std::string &path) {
    std::vector<uint8_t> save;
    model.with([&](sim::DeviceModel &m) { save = m.save_ram(); });
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(save.data()), std::streamsize(save.size()));
    file.close();
    // Checked after close, so a failure to open, write or flush the stream all end here, since the
    // stream's fail state stays set.
    if (!file) {
        std::cerr << "dumper-sim: cannot write the save to " << path << "\n";
        return false;
    }
    std::cerr << "dumper-sim: save written to " << path << " (" << save.size() << " bytes)\n";
    return true;
}

} // namespace

// Exit codes: 2 for options that do not parse, 0 for --help or a run that ends cleanly, 1 when
// serving fails, the save cannot be written, or setup throws.
int main(int argc, char **argv) {
    sim::SimOptions options;
    try {
        // argv[0] is the program name and is skipped.
        options = sim::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        std::cerr << "dumper-sim: " << e.what() << "\n\n" << sim::kSimUsage;
        return 2;
    }
    if (options.help) {
        std::cout << sim::kSimUsage;
        return 0;
    }
    try {
        // Any exception from building the model, the server or writing the summary is caught below
        // and ends with exit code 1.
        sim::SharedModel model(options.config);
        sim::RestartPlan plan;
        // The positional mount point comes first in the plan, then each --restart-at folder in the
        // order given.
        plan.mount_points.push_back(options.mount_point);
        plan.mount_points.insert(plan.mount_points.end(), options.restart_mount_points.begin(),
                                 options.restart_mount_points.end());
        plan.away = options.restart_time;
        plan.stick_label = options.stick_label;
        plan.stays_away = options.stays_away;
        sim::ServeOptions serve;
        serve.allow_other = options.allow_other;
        serve.hostility = options.hostility;
        sim::DriveHost server(model, plan, serve);
        server.on_change(
            [](const std::string &line) { std::cerr << "dumper-sim: " << line << "\n"; });
        // Set before the handlers are installed, so any signal that reaches on_signal finds the
        // server.
        running_server = &server;
        install_signal_handlers();
        for (const std::string &problem : options.table_problems)
            std::cerr << "dumper-sim: save-boards table: " << problem << "\n";
        model.with([&](sim::DeviceModel &m) {
            std::cerr << "dumper-sim: serving " << m.label() << " on " << options.mount_point
                      << " (identity " << m.identity_text() << ", cartridge "
                      << options.config.rom.size() << " bytes"
                      << (m.lock_on()
                              ? " with a lock-on, top cartridge " +
                                    std::to_string(options.config.top_cart.size()) + " bytes"
                              : std::string())
                      << ", save: " << options.save_board << "); stop with Ctrl-C\n";
        });
        const int result = server.run();
        // Cleared as soon as run() returns, so a late signal no longer reaches a server that is
        // about to be destroyed.
        running_server = nullptr;
        print_summary(model);
        // The save is written even when serving failed; if writing it also fails, that returns 1
        // before the serving error is printed.
        if (!options.save_out.empty() && !write_save(model, options.save_out))
            return 1;
        if (result < 0) {
            // run() reports a failure as a negated errno, hence -result for strerror.
            std::cerr << "dumper-sim: serving failed: " << std::strerror(-result) << "\n";
            return 1;
        }
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "dumper-sim: " << e.what() << "\n";
        return 1;
    }
}
