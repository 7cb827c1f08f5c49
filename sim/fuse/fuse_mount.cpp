/*
 * Wraps one libfuse low-level session. The constructor creates the session, mounts it and makes a
 * private eventfd; each failing step undoes the earlier ones before throwing. run() polls the
 * session fd and the stop descriptors, then reads and dispatches one request at a time on the
 * calling thread. It calls after_request after each request and at each idle tick. The destructor
 * unmounts, destroys the session and closes the eventfd.
 */
#include "sim/fuse/fuse_mount.h"

#include "sim/fuse/fuse_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace sim {

FuseMount::FuseMount(const fuse_lowlevel_ops &ops, void *userdata, const std::string &mount_point,
                     const std::string &label, bool allow_other)
    : mount_point_(mount_point) {
    std::string options = "fsname=" + label + ",subtype=" + kFuseSubtype;
    if (allow_other)
        options += ",allow_other";
    // fuse_session_new parses these as a command line, so the first entry serves as the program
    // name and the mount options follow -o.
    std::vector<char *> argv = {const_cast<char *>("dumper-sim"), const_cast<char *>("-o"),
                                const_cast<char *>(options.c_str())};
    fuse_args args = FUSE_ARGS_INIT(int(argv.size()), argv.data());
    session_ = fuse_session_new(&args, &ops, sizeof ops, userdata);
    fuse_opt_free_args(&args);
    if (!session_)
        throw std::runtime_error("cannot start a FUSE session");
    if (fuse_session_mount(session_, mount_point.c_str()) != 0) {
        fuse_session_destroy(session_);
        throw std::runtime_error("cannot mount on " + mount_point);
    }
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) {
        fuse_session_unmount(session_);
        fuse_session_destroy(session_);
        throw std::runtime_error("cannot make an event descriptor");
    }
}

FuseMount::~FuseMount() {
    fuse_session_unmount(session_);
    fuse_session_destroy(session_);
    close(stop_fd_);
}

int FuseMount::run(int stop_fd, const std::function<bool()> &after_request, int tick_ms) {
    pollfd fds[3] = {
        {fuse_session_fd(session_), POLLIN, 0}, {stop_fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    // With stop_fd at -1, the third entry is left out of the poll.
    const nfds_t watched = stop_fd >= 0 ? 3 : 2;
    fuse_buf buf{};
    int result = 0;
    while (!fuse_session_exited(session_)) {
        const int ready = poll(fds, watched, tick_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result = -errno;
            break;
        }
        // A timeout happens only when tick_ms is not negative; otherwise poll blocks.
        if (ready == 0) {
            if (after_request && !after_request()) {
                result = 1;
                break;
            }
            continue;
        }
        // Stop is checked before reading. The eventfds are never drained, so they stay readable
        // after a stop.
        if (fds[1].revents || (watched == 3 && fds[2].revents))
            break;
        const int n = fuse_session_receive_buf(session_, &buf);
        if (n == -EINTR || n == -EAGAIN)
            continue;
        // libfuse reports a negative errno, or 0 when the file system was unmounted from outside;
        // both end the loop with that value.
        if (n <= 0) { // 0: unmounted from outside
            result = n;
            break;
        }
        fuse_session_process_buf(session_, &buf);
        if (after_request && !after_request()) {
            result = 1;
            break;
        }
    }
    // libfuse allocates buf.mem on the first receive and reuses it across requests, so it is freed
    // once here.
    std::free(buf.mem);
    return result;
}

void FuseMount::stop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_fd_, &one, sizeof one);
}

} // namespace sim
