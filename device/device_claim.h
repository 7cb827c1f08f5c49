// A dump and a firmware update share the one device link, so only one operation may talk to the
// dumper at a time. The claim is process-wide and lock-free; it never blocks.
#pragma once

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
    void release();

  private:
    DeviceUser user_ = DeviceUser::dump;
    bool held_ = false;
};
