// A plain memory stick served through FUSE: one writable folder of files kept in memory,
// mounted like the simulated dumper (filesystem type "fuse.dumper-sim", the label as mount
// source), so that the program takes it for a removable drive. It stands in for another drive
// that takes the dumper's letter while the dumper is away, and for a folder whose syncs can be
// watched: it keeps every file written to it and logs what was done, in order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/fuse/fuse_server.h"

namespace sim {

// Holds at most this much, like a small stick; more is refused with ENOSPC.
inline constexpr uint64_t kStickCapacity = 64u << 20;

class StickServer {
  public:
    // Mounts on `mount_point` (an existing empty folder). Throws std::runtime_error when the
    // mount fails.
    StickServer(const std::string &mount_point, const std::string &label,
                ServeOptions options = {});
    ~StickServer();

    StickServer(const StickServer &) = delete;
    StickServer &operator=(const StickServer &) = delete;

    // As FuseServer::run (restarts do not happen here).
    int run(int stop_fd = -1);
    void stop();

    const std::string &mount_point() const;

    // The files in the stick's folder and their contents.
    std::map<std::string, std::vector<uint8_t>> files() const;
    // What was done, in order: "create NAME", "write NAME", "fsync NAME", "rename OLD NEW",
    // "unlink NAME", "fsyncdir".
    std::vector<std::string> events() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace sim
