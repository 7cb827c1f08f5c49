// Serves the simulated dumper's drive and shows its restarts the way a machine sees a USB drive
// restart: after a reboot command the drive goes away and comes back, maybe on another mount
// point, maybe after another drive was plugged in meanwhile. The device model lives on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/fuse/fuse_server.h"
#include "sim/fuse/shared_model.h"
#include "sim/fuse/stick_server.h"

namespace sim {

struct RestartPlan {
    // The dumper is mounted on the first at the start and on the next one after each restart;
    // it stays on the last. With one mount point and nothing else asked for, the dumper
    // restarts in place and its mount stays.
    std::vector<std::string> mount_points;
    // How long the drive is gone during a restart.
    std::chrono::milliseconds away{0};
    // When not empty: while the dumper is away after its first restart, a memory stick with this
    // label is plugged in on the mount point the dumper left, and stays there.
    std::string stick_label;
    // The dumper does not come back after its first restart.
    bool stays_away = false;

    // Whether a restart unmounts the drive at all.
    bool replugs() const;
};

class DriveHost {
  public:
    // Mounts the dumper on the plan's first mount point. Throws std::invalid_argument for a plan
    // without a mount point, or one that plugs the stick where the dumper comes back, and
    // std::runtime_error when the mount fails. `model` must outlive the host.
    DriveHost(SharedModel &model, RestartPlan plan, ServeOptions options = {});
    // Stops serving and unmounts what is mounted.
    ~DriveHost();

    DriveHost(const DriveHost &) = delete;
    DriveHost &operator=(const DriveHost &) = delete;

    // Serves on the calling thread until stop(), playing every restart by the plan. Returns 0,
    // or a negative errno when serving failed.
    int run();
    // Makes run() return. Async-signal-safe.
    void stop();

    // Called on the serving thread with a line for each change of the drives: the dumper went
    // away, came back, the stick was plugged in. Set before run().
    void on_change(std::function<void(const std::string &)> report);

    // Where the dumper is mounted now; empty while it is away.
    std::string mount_point() const;
    // The stick, once it has been plugged in; null before.
    const StickServer *stick() const;

  private:
    // True when stop() came within `wait` (forever when negative).
    bool stopped_within(std::chrono::milliseconds wait) const;
    void plug_stick(const std::string &mount_point);
    void tell(const std::string &line) const;

    SharedModel &model_;
    RestartPlan plan_;
    ServeOptions options_;
    std::function<void(const std::string &)> report_;
    int stop_fd_ = -1;
    mutable std::mutex mutex_;
    std::unique_ptr<FuseServer> dumper_;
    std::string mount_point_;
    std::unique_ptr<StickServer> stick_;
    std::thread stick_thread_;
};

} // namespace sim
