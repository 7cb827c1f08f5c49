// Serves a SharedModel as a FUSE file system: the three device files in the root, every file
// with direct_io (no page cache, each read reaches the model). Mounted with subtype
// "dumper-sim" and fsname = the model's volume label, so /proc/self/mountinfo shows the
// filesystem type "fuse.dumper-sim" and the label as the mount source; the platform layer takes
// such mounts for removable drives.
#pragma once

#include <memory>
#include <string>

#include "sim/fuse/shared_model.h"

namespace sim {

inline constexpr const char kFuseSubtype[] = "dumper-sim";
inline constexpr const char kMountType[] = "fuse.dumper-sim";

class FuseServer {
  public:
    // Mounts on `mount_point` (an existing empty folder). Throws std::runtime_error when the
    // mount fails. `model` must outlive the server.
    FuseServer(SharedModel &model, const std::string &mount_point);
    // Stops serving (when still running) and unmounts.
    ~FuseServer();

    FuseServer(const FuseServer &) = delete;
    FuseServer &operator=(const FuseServer &) = delete;

    // Serves requests on the calling thread until stop() or until the file system is
    // unmounted from outside. Returns 0, or a negative errno when serving failed.
    int run();
    // Makes run() return. Async-signal-safe: a signal handler may call it.
    void stop();

    const std::string &mount_point() const;

    // What the request handlers share; defined in the implementation.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace sim
