// The firmware update: rewrites the dumper's application firmware with the carried package. Its
// stages, in order: the checks that only read from the dumper (identity, version rule, serial,
// bootloader), the reboot into the bootloader with its countdown, the bank writes from the top
// bank down with a checksum check after each, and the reboot into the new firmware. Lines and
// progress go to the reporter; once started, an update is not cancelled.
#pragma once

#include "device_claim.h"
#include "operation_reporter.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>

class FirmwareUpdate {
    Q_DECLARE_TR_FUNCTIONS(FirmwareUpdate)

  public:
    // Blocks the calling thread for the given milliseconds.
    using Wait = void (*)(int milliseconds);

    // `wait` paces the reboot countdown and the settling after an erase; the default polls a
    // clock, as the dumper needs that time.
    explicit FirmwareUpdate(Wait wait = nullptr);

    // Takes the dumper for an update; reports why not when a cartridge operation holds it.
    static DeviceClaim claim_dumper(OperationReporter &out);

    // The line that tells that an update has started.
    static void announce(OperationReporter &out);

    // Runs the update to its end on the calling thread. Uses `claim` when the caller has taken
    // the dumper already, and takes it itself otherwise.
    OperationResult run(OperationReporter &out, DeviceClaim claim = DeviceClaim());

  private:
    enum class Checks { passed, no_update_needed, failed };

    Checks run_checks(uint8_t *serial);
    void reboot_to_bootloader();
    // After a reboot command: looks for the dumper until it is back with an identity that
    // begins with `identity`; false when it did not come back in time.
    bool await_dumper(const char *identity);
    bool write_banks();
    // Ends the run with a failure: `text`, the closing line when the dumper stopped answering,
    // and the closing progress step.
    OperationResult fail(const QString &text);
    OperationResult fail_after_lines();

    Wait pause_for;
    OperationReporter *reporter = nullptr;
};
