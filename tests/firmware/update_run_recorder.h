// Runs an UpdateThread to its end and keeps what it emitted, in order, one text per emission:
// "log <line>", "progress <ile>/<max>" and "error <err>".
#pragma once

#include "update_thread.h"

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

    // Starts the thread, waits until it has returned and gives what it emitted.
    std::vector<std::string> run();

    const std::vector<RecordedEmission> &emissions() const { return emissions_; }

  private:
    UpdateThread thread_;
    std::vector<RecordedEmission> emissions_;
};
