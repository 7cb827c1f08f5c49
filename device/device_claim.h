// A dump and a firmware update share the one device link, so only one worker may talk to the
// dumper at a time. The claim is process-wide and lock-free; it never blocks.
#pragma once

enum class DeviceUser { dump, update };

// Takes the device for `user`. Returns false while the device is held, by the other user or by
// `user` itself (a second worker of the same kind must not start either).
bool claim_device(DeviceUser user);

// Gives the device back; does nothing when `user` does not hold it.
void release_device(DeviceUser user);
