// The update worker: runs the firmware update on its own thread and reports its lines, progress
// and result through its signals. One object, made by the Update page, serves every update.
#pragma once

#include "firmware_update.h"
#include "operation_thread.h"

class UpdateThread final : public OperationThread {
    Q_OBJECT

  public:
    UpdateThread();
    ~UpdateThread() override;

    // Lets tests shorten the reboot countdown and the settling time after an erase.
    void set_wait(FirmwareUpdate::Wait replacement);

  protected:
    DeviceClaim claim_dumper() override;
    void announce() override;
    OperationResult perform(DeviceClaim claim) override;

  private:
    FirmwareUpdate::Wait pause_for = nullptr;
};
