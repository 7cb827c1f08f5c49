/*
 * Keeps one process-wide atomic holder code, 0 for free or the user's value plus one, and takes or
 * gives it back by compare-and-swap, so neither call ever blocks. DeviceClaim makes its claim when
 * constructed and gives it back on release, destruction or move-assignment, dropping any dumper it
 * keeps first. Moves hand over the held flag and both dumpers and leave the source holding
 * nothing.
 */
#include "device_claim.h"

#include <atomic>
#include <utility>

namespace {

// No holder, or the DeviceUser value plus one.
constexpr int free_device = 0;

int holder_code(DeviceUser user) {
    // Plus one keeps each user's code apart from free_device's 0: dump becomes 1 and update 2.
    return static_cast<int>(user) + 1;
}

std::atomic<int> holder{free_device};

} // namespace

bool claim_device(DeviceUser user) {
    int expected = free_device;
    // Succeeds only while the holder is free, so a second claim by the same user fails as well.
    return holder.compare_exchange_strong(expected, holder_code(user));
}

void release_device(DeviceUser user) {
    int expected = holder_code(user);
    // Only `user`'s own code is swapped back to free, so one user cannot give back the other's
    // claim.
    holder.compare_exchange_strong(expected, free_device);
}

DeviceClaim::DeviceClaim(DeviceUser user) : user_(user), held_(claim_device(user)) {}

DeviceClaim::~DeviceClaim() {
    release();
}

DeviceClaim::DeviceClaim(DeviceClaim &&other) noexcept
    : user_(other.user_), held_(std::exchange(other.held_, false)),
      dumper_(std::move(other.dumper_)), updateDumper_(std::move(other.updateDumper_)) {
    // A moved-from optional may still hold a value, so the source is reset to keep nothing.
    other.dumper_.reset();
    other.updateDumper_.reset();
}

DeviceClaim &DeviceClaim::operator=(DeviceClaim &&other) noexcept {
    if (this != &other) {
        release();
        user_ = other.user_;
        held_ = std::exchange(other.held_, false);
        dumper_ = std::move(other.dumper_);
        updateDumper_ = std::move(other.updateDumper_);
        other.dumper_.reset();
        other.updateDumper_.reset();
    }
    return *this;
}

void DeviceClaim::release() {
    dumper_.reset();
    updateDumper_.reset();
    // A second release finds held_ false and gives nothing back.
    if (held_)
        release_device(user_);
    held_ = false;
}

Dumper *DeviceClaim::hold(std::optional<Dumper> found) {
    dumper_.reset();
    // A dumper is kept only under a held claim; any earlier one was dropped above.
    if (held_ && found)
        dumper_ = std::move(found);
    return dumper_ ? &*dumper_ : nullptr;
}

UpdateDumper *DeviceClaim::hold(std::optional<UpdateDumper> found) {
    updateDumper_.reset();
    if (held_ && found)
        updateDumper_ = std::move(found);
    return updateDumper_ ? &*updateDumper_ : nullptr;
}
