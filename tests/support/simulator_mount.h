// Test support: a dumper simulator mounted in-process. The FUSE session runs on a background
// thread, on a mount point in a fresh temporary folder; the destructor stops it, unmounts and
// removes the folders (also when an assertion failed). Tests that mount must carry the ctest
// property RESOURCE_LOCK dumper: the drive scans see every mounted simulator.
//
//   class MyTest : public sim::SimulatorTest {};
//   TEST_F(MyTest, Reads) {
//       sim::ModelConfig config;
//       config.rom = ...;
//       sim::SimulatorMount &dumper = mount(config);   // skips the test without /dev/fuse
//       ... read dumper.file_path(sim::kDumpFileName) ...
//       dumper.with_model([](sim::DeviceModel &m) { EXPECT_EQ(m.commands().size(), 1u); });
//   }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/fuse/drive_host.h"
#include "sim/fuse/shared_model.h"
#include "sim/model/device_model.h"

namespace sim {

// How the mounted dumper restarts (see RestartPlan); by default in place.
struct MountSetup {
    // Folders made in the mount's temporary folder: the dumper is mounted on the first, and on
    // the next after each restart. Their names order the drive letters.
    std::vector<std::string> mount_names = {"dumper"};
    std::chrono::milliseconds away{0};
    std::string stick_label;
    bool stays_away = false;
    // Lets other users in; the folders are then open to them too.
    bool allow_other = false;
    // Files that are no files, and a dumper that stops answering.
    Hostility hostility;
};

class SimulatorMount {
  public:
    // True when FUSE can be used here; otherwise `why` says what is missing.
    static bool fuse_available(std::string *why);

    // Mounts a simulator of `config`; throws std::runtime_error when it cannot.
    explicit SimulatorMount(const ModelConfig &config = {}, const MountSetup &setup = {});
    ~SimulatorMount();

    SimulatorMount(const SimulatorMount &) = delete;
    SimulatorMount &operator=(const SimulatorMount &) = delete;

    // The temporary folder that holds the mount points.
    const std::string &folder() const { return folder_; }
    // Where the dumper is mounted now; empty while it is away.
    std::string mount_point() const { return host_->mount_point(); }
    // mount_point() + "/" + name, e.g. file_path(kDumpFileName).
    std::string file_path(const std::string &name) const;
    // The memory stick of the setup, once it has been plugged in; null before.
    const StickServer *stick() const { return host_->stick(); }

    // Runs f(DeviceModel&) on the live model with its lock held; returns f's result. Do not
    // touch the mount's files inside f: serving them needs the same lock.
    template <typename F> decltype(auto) with_model(F &&f) {
        return model_->with(std::forward<F>(f));
    }

  private:
    std::string folder_;
    std::vector<std::string> made_;
    std::unique_ptr<SharedModel> model_;
    std::unique_ptr<DriveHost> host_;
    std::thread thread_;
};

// A gtest fixture: SetUp skips the test with a clear message when FUSE is missing; mount()
// mounts one simulator for the test (a second call replaces it) and TearDown removes it.
class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    SimulatorMount &mount(const ModelConfig &config = {}, const MountSetup &setup = {});
    SimulatorMount &dumper() { return *mount_; }

  private:
    std::unique_ptr<SimulatorMount> mount_;
};

} // namespace sim
