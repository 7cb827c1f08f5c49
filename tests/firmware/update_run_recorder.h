// Runs the firmware update on a worker thread to its end and keeps what it emitted after the
// announcement of the launch, in order, one text per emission: "log <line>", "progress
// <ile>/<max>" and "error <err>".
#pragma once

#include "firmware_update.h"
#include "operation_thread.h"

#include <chrono>
#include <string>
#include <vector>

struct RecordedEmission {
    std::string text;
    std::chrono::steady_clock::time_point when;
};

class UpdateRunRecorder {
  public:
    // Without real waits the run skips the reboot countdown and the settling after erases.
    explicit UpdateRunRecorder(bool real_waits = false);
    // The run waits with `wait` instead.
    explicit UpdateRunRecorder(FirmwareUpdate::Wait wait);

    // Launches the update, waits until it has returned and gives what it emitted.
    std::vector<std::string> run();

    const std::vector<RecordedEmission> &emissions() const { return emissions_; }
    // What the last run found out.
    const UpdateResult &result() const { return result_; }

  private:
    FirmwareUpdate::Wait wait_;
    OperationThread thread_;
    std::vector<RecordedEmission> emissions_;
    UpdateResult result_;
};
