// A mounted dumper simulator, a worker thread, the dump it is to run and a folder for scripts and
// output files.
#pragma once

#include "dump_run.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/private_data_home.h"
#include "tests/support/simulator_mount.h"
#include "tests/support/visible_drives.h"

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A simulator set-up with a demo cartridge of `size` bytes and, when `save_size` is not 0, a save
// RAM of that size.
inline sim::ModelConfig demo_cartridge(int size, int save_size = 0) {
    sim::DemoCartOptions options;
    options.size = static_cast<std::size_t>(size);
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.save_size = static_cast<std::size_t>(save_size);
    return config;
}

// A mapper script that reads the cartridge in 16 KiB pieces, so that progress and the natives'
// checks come in many steps.
inline constexpr char plain_reader[] = "function cpu_dump(d, size, length) {\n"
                                       "    for (local done = 0; done < size; done += 16384)\n"
                                       "        cpu_read(d, done, 16384);\n"
                                       "}\n";

class DumpTest : public sim::SimulatorTest {
  protected:
    // Mounts the simulator and lets the scans see it and the root filesystem only.
    sim::SimulatorMount &mount(const sim::ModelConfig &config = {},
                               const sim::MountSetup &setup = {}) {
        sim::SimulatorMount &mounted = sim::SimulatorTest::mount(config, setup);
        visible.reset();
        visible = std::make_unique<VisibleDrives>(std::vector<std::string>{mounted.mount_point()});
        return mounted;
    }

    // (address, data word) of every bus write the dumper carried out, in order.
    using BusWrites = std::vector<std::pair<uint32_t, uint16_t>>;

    QString target() const { return folder.filePath(QStringLiteral("out.bin")); }

    QString script(const QByteArray &text) {
        return write_text_file(folder, QStringLiteral("test.nut"), text);
    }

    void configure(const QString &scriptPath, int operation, int romSize, int savSize = 0) {
        request = {operation, scriptPath, target(), romSize, savSize};
    }

    DumpRecord run_dump(const std::function<void(int, int)> &on_progress = {}) {
        return ::run_dump(thread, request, on_progress);
    }

    BusWrites bus_writes() {
        return dumper().with_model([](sim::DeviceModel &model) {
            BusWrites writes;
            for (const sim::LoggedCommand &command : model.commands())
                if (command.group == sim::kGroupBus && command.code == sim::kCodeBusWrite)
                    writes.emplace_back(command.address, command.data);
            return writes;
        });
    }

    void unplug() {
        dumper().with_model([](sim::DeviceModel &model) { model.set_present(false); });
    }

    QTemporaryDir folder;
    // The dump reports look for DAT files here only.
    PrivateDataHome dataHome;
    // Until a test mounts, the scans see the root filesystem only.
    std::unique_ptr<VisibleDrives> visible =
        std::make_unique<VisibleDrives>(std::vector<std::string>{});
    OperationThread thread;
    DumpRequest request;
};

inline QByteArray bytes_of(const std::vector<uint8_t> &data) {
    return QByteArray(reinterpret_cast<const char *>(data.data()), static_cast<int>(data.size()));
}
