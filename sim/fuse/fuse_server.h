// Serves a SharedModel as a FUSE file system: the three device files in the root, every file
// with direct_io (no page cache, each read reaches the model), unless ServeOptions::hostility
// makes some of them something else. Mounted with subtype
// "dumper-sim" and fsname = the model's volume label, so /proc/self/mountinfo shows the
// filesystem type "fuse.dumper-sim" and the label as the mount source; the platform layer takes
// such mounts for removable drives.
#pragma once

#include <memory>
#include <string>

#include "sim/fuse/hostility.h"
#include "sim/fuse/shared_model.h"

namespace sim {

inline constexpr const char kFuseSubtype[] = "dumper-sim";
inline constexpr const char kMountType[] = "fuse.dumper-sim";

// What run() returns when the dumper restarted and the server hands restarts over.
inline constexpr int kRestarted = 1;

struct ServeOptions {
    // Lets other users than the one who mounted in: the simulator mounted by root stands in for
    // a dumper that the system mounted, which the program uses as a normal user.
    bool allow_other = false;
    // run() returns kRestarted after a reboot command, once the host has closed CMD.CMD, so
    // that the owner can show the restart as the drive going away and coming back. From the
    // command on, the drive answers as if unplugged; the owner plugs the model in again.
    bool hand_over_restarts = false;
    // Files that are no files, and a dumper that stops answering.
    Hostility hostility;
};

class FuseServer {
  public:
    // Mounts on `mount_point` (an existing empty folder). Throws std::runtime_error when the
    // mount fails. `model` must outlive the server.
    FuseServer(SharedModel &model, const std::string &mount_point, ServeOptions options = {});
    // Stops serving (when still running) and unmounts.
    ~FuseServer();

    FuseServer(const FuseServer &) = delete;
    FuseServer &operator=(const FuseServer &) = delete;

    // Serves requests on the calling thread until stop(), until `stop_fd` (when not -1) becomes
    // readable or until the file system is unmounted from outside. Returns 0, kRestarted, or a
    // negative errno when serving failed.
    int run(int stop_fd = -1);
    // Makes run() return. Async-signal-safe: a signal handler may call it.
    void stop();

    const std::string &mount_point() const;

    // What the request handlers share; defined in the implementation.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace sim
