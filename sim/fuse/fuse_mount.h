// One FUSE file system of the simulator mounted on a folder: the session, its mount and the
// loop that serves it. Used by the servers in this folder only; it brings the libfuse headers.
#pragma once

#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>

#include <functional>
#include <string>

namespace sim {

class FuseMount {
  public:
    // Mounts with the volume label as fsname and the simulator's subtype, so that the mount
    // shows as filesystem type "fuse.dumper-sim" with the label as its source. Throws
    // std::runtime_error when the mount fails. `userdata` is what fuse_req_userdata gives the
    // handlers of `ops`.
    FuseMount(const fuse_lowlevel_ops &ops, void *userdata, const std::string &mount_point,
              const std::string &label, bool allow_other);
    // Unmounts.
    ~FuseMount();

    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    // Serves requests on the calling thread until stop(), until `stop_fd` (when not -1) becomes
    // readable, until the file system is unmounted from outside, or until `after_request`
    // returns false. `after_request` is also called every `tick_ms` milliseconds without a
    // request, when that is not negative. Returns 0 for the first two, a negative errno when
    // serving failed, and 1 when `after_request` ended it.
    int run(int stop_fd, const std::function<bool()> &after_request, int tick_ms = -1);
    // Makes run() return. Async-signal-safe.
    void stop();

    const std::string &mount_point() const { return mount_point_; }

  private:
    std::string mount_point_;
    fuse_session *session_ = nullptr;
    int stop_fd_ = -1;
};

} // namespace sim
