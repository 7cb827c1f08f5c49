// Test support for the firmware tests: a mounted dumper simulator that the update-mode scan
// finds as removable drive E:, and nothing else.
#pragma once

#include "tests/support/drive_table_guard.h"
#include "tests/support/simulator_mount.h"

#include <memory>
#include <string>
#include <vector>

class SimulatedDumperTest : public sim::SimulatorTest {
  protected:
    // Mounts the simulator and makes it the only drive the scans see.
    sim::SimulatorMount &plug_in(const sim::ModelConfig &config = {}) {
        sim::SimulatorMount &mounted = mount(config);
        drives_.reset();
        drives_ = std::make_unique<DriveTableGuard>(
            std::vector<Drive>{removable_drive(mounted.mount_point())});
        return mounted;
    }

    void TearDown() override {
        drives_.reset();
        sim::SimulatorTest::TearDown();
    }

  private:
    std::unique_ptr<DriveTableGuard> drives_;
};
