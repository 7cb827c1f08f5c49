// The firmware update: rewrites the dumper's application firmware with the carried package. Its
// stages, in order: the checks that only read from the dumper (identity, version rule, serial,
// bootloader), the reboot into the bootloader with its countdown, the bank writes from the top
// bank down with a checksum check after each, and the reboot into the new firmware. Lines and
// progress go to the reporter; once started, an update is not cancelled. What the run found out
// stays in result() until the next run.
#pragma once

#include "operation_job.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class DeviceClaim;
class UpdateDumper;

struct UpdateResult {
    // The identity of the dumper the run found, as it first showed it; empty when none was found.
    QString identityBefore;
    // The identity the dumper showed when the run last found it, and the drive letter it was
    // found at then: with the new firmware after a successful update, in its bootloader after a
    // failed bank. Nothing, and letter 0, when it did not come back from a restart in time, or
    // was never found.
    std::optional<QString> identityAfter;
    char letterAfter = 0;
};

class FirmwareUpdate final : public OperationJob {
    Q_DECLARE_TR_FUNCTIONS(FirmwareUpdate)

  public:
    // Blocks the calling thread for the given milliseconds.
    using Wait = void (*)(int milliseconds);

    // `wait` paces the reboot countdown and the settling after an erase; the default polls a
    // clock, as the dumper needs that time.
    explicit FirmwareUpdate(Wait wait = nullptr);
    ~FirmwareUpdate() override;

    // Takes the dumper for an update; reports why not when a cartridge operation holds it.
    bool take_dumper(OperationReporter &out) override;
    // "Starting update firmware , pelase wait...".
    void announce(OperationReporter &out) override;
    OperationResult run(OperationReporter &out) override;

    const UpdateResult &result() const { return outcome; }

    // The identity of the dumper that an update would talk to now, nothing when there is none.
    // Sends nothing.
    static std::optional<QString> dumper_identity();
    // The firmware that the update installs, as the dumper names itself once it runs it.
    static QString carried_firmware();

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
    OperationResult finish(OperationResult result);

    Wait pause_for;
    // The dumper, from take_dumper() or the run's own claim until the run ends.
    std::unique_ptr<DeviceClaim> claim;
    UpdateDumper *dumper = nullptr;
    OperationReporter *reporter = nullptr;
    UpdateResult outcome;
};
