// A dump and a firmware update must not talk to the dumper at the same time, so only one
// operation may hold it. The claim is process-wide and lock-free; it never blocks. The dumper
// that an operation finds is kept in its claim, so that it is used for exactly as long as the
// claim is held.
#pragma once

#include "dumper.h"
#include "update_dumper.h"

#include <optional>

enum class DeviceUser { dump, update };

// Takes the device for `user`. Returns false while the device is held, by the other user or by
// `user` itself (a second operation of the same kind must not start either).
bool claim_device(DeviceUser user);

// Gives the device back; does nothing when `user` does not hold it.
void release_device(DeviceUser user);

// The claim as an operation holds it: taken when made, given back when released, destroyed or
// replaced. It moves with the operation, for instance from the thread that started a worker to
// the worker's run.
class DeviceClaim {
  public:
    // Holds nothing.
    DeviceClaim() = default;
    // Tries to take the device for `user`; held() tells whether it did.
    explicit DeviceClaim(DeviceUser user);
    ~DeviceClaim();

    DeviceClaim(DeviceClaim &&other) noexcept;
    DeviceClaim &operator=(DeviceClaim &&other) noexcept;
    DeviceClaim(const DeviceClaim &) = delete;
    DeviceClaim &operator=(const DeviceClaim &) = delete;

    bool held() const { return held_; }
    // Gives the device back and drops the dumper kept under the claim.
    void release();

    // Keeps the dumper that discovery `found` while the claim is held and returns it; null, with
    // nothing kept, when nothing was found or the claim is not held.
    Dumper *hold(std::optional<Dumper> found);
    UpdateDumper *hold(std::optional<UpdateDumper> found);

  private:
    DeviceUser user_ = DeviceUser::dump;
    bool held_ = false;
    std::optional<Dumper> dumper_;
    std::optional<UpdateDumper> updateDumper_;
};
