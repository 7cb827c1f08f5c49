// Test helper: runs one ROM dump in a process of its own, as whoever starts it, so that a test
// running as root can run it as a normal user. Prints the console lines; exits with 0 when the
// dump succeeded, 1 when it failed, 2 for a wrong command line and 3 when the simulator could
// not be mounted.
#include "drive_table.h"
#include "dump_operation.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/simulator_mount.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

const char usage[] =
    "usage: dump_once (--mount FOLDER | --simulate) --size BYTES --script FILE OUT\n"
    "  --mount FOLDER  dump from the dumper mounted on FOLDER; no other drive is seen\n"
    "  --simulate      mount a simulated dumper with a demo cartridge of BYTES first\n";

// Prints the dump's lines as they come.
class PrintingReporter final : public OperationReporter {
  public:
    void report_line(const QString &text) override {
        std::printf("%s\n", text.toLocal8Bit().constData());
    }
    void report_rule() override {}
    void report_progress(int, int) override {}
    bool cancel_requested() const override { return false; }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    std::string mount_point, script, output;
    bool simulate = false;
    int size = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--mount" && has_value)
            mount_point = argv[++i];
        else if (arg == "--simulate")
            simulate = true;
        else if (arg == "--size" && has_value)
            size = std::atoi(argv[++i]);
        else if (arg == "--script" && has_value)
            script = argv[++i];
        else if (output.empty() && arg[0] != '-')
            output = arg;
        else
            size = 0; // anything else is a mistake
    }
    if (simulate == !mount_point.empty() || size <= 0 || script.empty() || output.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    std::unique_ptr<sim::SimulatorMount> simulated;
    if (simulate) {
        sim::DemoCartOptions cart;
        cart.size = static_cast<std::size_t>(size);
        sim::ModelConfig config;
        config.rom = sim::make_demo_cart(cart);
        try {
            simulated = std::make_unique<sim::SimulatorMount>(config);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "dump_once: %s\n", e.what());
            return 3;
        }
        mount_point = simulated->mount_point();
    }
    restrict_drive_table([&mount_point](const MountEntry &mount) {
        return mount.mount_point == "/" || mount.mount_point == mount_point;
    });

    DumpRequest request;
    request.scriptPath = QString::fromLocal8Bit(script.c_str());
    request.targetPath = QString::fromLocal8Bit(output.c_str());
    request.operation = op_read_rom;
    request.romSize = size;
    DumpOperation dump(request);
    PrintingReporter out;
    return dump.run(out) == OperationResult::success ? 0 : 1;
}
