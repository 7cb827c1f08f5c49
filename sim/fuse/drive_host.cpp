/*
 * Plays a RestartPlan around a FuseServer. run() serves the dumper until it returns kRestarted,
 * then drops that server, plugs a StickServer into the vacated mount point on a thread of its own
 * if asked, waits out the away time, marks the model present and mounts a new FuseServer on the
 * next mount point. The eventfd that stop() writes is never read, so once written it stays
 * readable and ends every server and wait that polls it. mutex_ guards dumper_, mount_point_ and
 * stick_ so other threads can read them while run() swaps them.
 */
#include "sim/fuse/drive_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace sim {

bool RestartPlan::replugs() const {
    // Any of these makes FuseServer hand restarts back to run(); without them it restarts in
    // place.
    return mount_points.size() > 1 || away.count() > 0 || !stick_label.empty() || stays_away;
}

DriveHost::DriveHost(SharedModel &model, RestartPlan plan, ServeOptions options)
    : model_(model), plan_(std::move(plan)), options_(options) {
    if (plan_.mount_points.empty())
        throw std::invalid_argument("no mount point given");
    // With one mount point, the dumper's next index min(restarts, 0) is that same folder, which
    // the stick now holds.
    if (!plan_.stick_label.empty() && !plan_.stays_away && plan_.mount_points.size() < 2)
        throw std::invalid_argument(
            "the stick takes the mount point the dumper leaves: the dumper needs another one to "
            "come back to");
    options_.hand_over_restarts = plan_.replugs();
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0)
        throw std::runtime_error("cannot make an event descriptor");
    try {
        dumper_ = std::make_unique<FuseServer>(model_, plan_.mount_points.front(), options_);
    } catch (...) {
        // The destructor does not run for a throwing constructor, so the eventfd is closed here.
        close(stop_fd_);
        throw;
    }
    mount_point_ = plan_.mount_points.front();
}

DriveHost::~DriveHost() {
    // The stick thread serves until stop_fd_ is readable, so stop() must come before the join.
    stop();
    if (stick_thread_.joinable())
        stick_thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    dumper_.reset();
    stick_.reset();
    close(stop_fd_);
}

void DriveHost::on_change(std::function<void(const std::string &)> report) {
    report_ = std::move(report);
}

int DriveHost::run() {
    size_t restarts = 0;
    try {
        while (true) {
            const int result = dumper_->run(stop_fd_);
            if (result != kRestarted)
                return result;
            ++restarts;
            const std::string left = mount_point_;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                dumper_.reset(); // the drive goes away
                mount_point_.clear();
            }
            tell("restarting: the dumper left " + left);
            // !stick_ limits the stick to the first restart.
            if (!plan_.stick_label.empty() && !stick_)
                plug_stick(left);
            if (plan_.stays_away) {
                stopped_within(std::chrono::milliseconds(-1));
                return 0;
            }
            // stopped_within returns true when stop() was already called, so the dumper is not
            // remounted.
            if (stopped_within(plan_.away))
                return 0;
            // With {a, b}: restart 1 picks index 1 = b, and restart 2 picks min(2, 1) = 1, so b
            // again.
            const std::string &next =
                plan_.mount_points[std::min(restarts, plan_.mount_points.size() - 1)];
            // The restarting server marked the drive unplugged; without this the new mount would
            // show no files.
            model_.with([](DeviceModel &m) { m.set_present(true); });
            // Built outside the lock; if the mount throws, run() returns -EIO with dumper_ null
            // and mount_point_ empty.
            auto back = std::make_unique<FuseServer>(model_, next, options_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                dumper_ = std::move(back);
                mount_point_ = next;
            }
            tell("the dumper is back on " + next);
        }
    } catch (const std::runtime_error &e) {
        tell(e.what());
        return -EIO;
    }
}

void DriveHost::tell(const std::string &line) const {
    if (report_)
        report_(line);
}

void DriveHost::plug_stick(const std::string &mount_point) {
    auto stick = std::make_unique<StickServer>(mount_point, plan_.stick_label, options_);
    StickServer *served = stick.get();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stick_ = std::move(stick);
    }
    // The raw pointer stays valid because stick_ is reset only in the destructor, after the join.
    stick_thread_ = std::thread([this, served] { served->run(stop_fd_); });
    tell("a memory stick " + plan_.stick_label + " was plugged in on " + mount_point);
}

bool DriveHost::stopped_within(std::chrono::milliseconds wait) const {
    pollfd stop{stop_fd_, POLLIN, 0};
    const int timeout = wait.count() < 0 ? -1 : int(wait.count());
    while (true) {
        const int ready = poll(&stop, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // Any result but a timeout counts as stopped, including a poll error other than EINTR.
        return ready != 0;
    }
}

void DriveHost::stop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_fd_, &one, sizeof one);
}

std::string DriveHost::mount_point() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mount_point_;
}

const StickServer *DriveHost::stick() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stick_.get();
}

} // namespace sim
