/*
 * Runs the firmware update from a thread object; each perform builds a new FirmwareUpdate paced by
 * the stored wait.
 */
#include "update_thread.h"

#include <utility>

UpdateThread::UpdateThread() = default;

UpdateThread::~UpdateThread() {
    stop_and_wait();
}

void UpdateThread::set_wait(FirmwareUpdate::Wait replacement) {
    pause_for = replacement;
}

DeviceClaim UpdateThread::claim_dumper() {
    return FirmwareUpdate::claim_dumper(*this);
}

void UpdateThread::announce() {
    FirmwareUpdate::announce(*this);
}

OperationResult UpdateThread::perform(DeviceClaim claim) {
    // A null wait makes it poll a clock.
    FirmwareUpdate update(pause_for);
    return update.run(*this, std::move(claim));
}
