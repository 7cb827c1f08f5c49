#include "firmware_update.h"

#include "build_settings.h"
#include "device_claim.h"
#include "device_protocol.h"
#include "discovery.h"
#include "firmware_package.h"

#include <QElapsedTimer>

#include <utility>

namespace {

// The dumper needs its time after a reboot and after an erase; it is only polled meanwhile.
void poll_clock(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
    }
}

constexpr int countdown_step_ms = 1000;
constexpr int erase_settle_ms = 100;
constexpr int countdown_from = 4;
// A USB drive that restarts is back within seconds, but a desktop's automounter may take its
// time to mount it again; the dumper is looked for this long after the countdown.
constexpr int return_look_ms = 250;
constexpr int return_looks = 80;

// A dump talks to the dumper too; both at once would garble what it is told.
DeviceClaim claim_dumper_for_update(OperationReporter &out) {
    DeviceClaim claim(DeviceUser::update);
    if (!claim.held())
        out.report_line(FirmwareUpdate::tr("The dumper is busy with another operation."));
    return claim;
}

} // namespace

FirmwareUpdate::FirmwareUpdate(Wait wait)
    : pause_for(wait ? wait : poll_clock), claim(std::make_unique<DeviceClaim>()) {}

FirmwareUpdate::~FirmwareUpdate() = default;

bool FirmwareUpdate::take_dumper(OperationReporter &out) {
    *claim = claim_dumper_for_update(out);
    return claim->held();
}

void FirmwareUpdate::announce(OperationReporter &out) {
    out.report_line(tr("Starting update firmware , pelase wait..."));
}

std::optional<QString> FirmwareUpdate::dumper_identity() {
    const std::optional<UpdateDumper> found = find_update_dumper();
    if (!found)
        return std::nullopt;
    return QString::fromStdString(found->identity());
}

QString FirmwareUpdate::carried_firmware() {
    return QString::fromLatin1(FirmwarePackage::firmware_id);
}

OperationResult FirmwareUpdate::fail(const QString &text) {
    reporter->report_line(text);
    return fail_after_lines();
}

OperationResult FirmwareUpdate::fail_after_lines() {
    if (dumper && dumper->stopped_answering())
        reporter->report_line(stopped_answering_line());
    reporter->report_progress(1, 1);
    return finish(OperationResult::failure);
}

OperationResult FirmwareUpdate::finish(OperationResult result) {
    dumper = nullptr;
    claim->release();
    return result;
}

OperationResult FirmwareUpdate::run(OperationReporter &out) {
    reporter = &out;
    outcome = UpdateResult{};
    dumper = nullptr;
    if (!claim->held())
        *claim = claim_dumper_for_update(out);
    if (!claim->held()) {
        out.report_progress(1, 1);
        return finish(OperationResult::failure);
    }

    uint8_t serial[FirmwarePackage::serial_size] = {};
    switch (run_checks(serial)) {
    case Checks::failed:
        return OperationResult::failure;
    case Checks::no_update_needed:
        out.report_progress(1, 1);
        return finish(OperationResult::success);
    case Checks::passed:
        break;
    }

    reboot_to_bootloader();
    // When it is not back, the link sends nothing, and update_init fails.
    await_dumper(FirmwarePackage::bootloader_id);

    out.report_line(tr("Start update firmware."));
    if (!dumper->update_init()) {
        // Nothing is erased yet and the image is still plain: stop here like the checks do.
        return fail(tr("Update init error."));
    }

    firmware_package.mask_image(serial);
    const bool written = write_banks();
    firmware_package.mask_image(serial);
    if (!written)
        return fail_after_lines();

    // Every bank was checked as written; the dumper only has to start the new firmware.
    if (!await_dumper(FirmwarePackage::firmware_id))
        out.report_line(tr("The dumper has not come back with the new firmware yet; if it does "
                           "not, unplug it and plug it in again."));
    out.report_line(tr("Update firmware successful."));
    out.report_progress(100, 100);
    return finish(OperationResult::success);
}

// Everything before the first command that changes the dumper.
FirmwareUpdate::Checks FirmwareUpdate::run_checks(uint8_t *serial) {
    reporter->report_line(tr("Start Update firmware."));
    dumper = claim->hold(find_update_dumper());
    if (!dumper) {
        fail(tr("Can not found device Driver."));
        return Checks::failed;
    }
    outcome.identityBefore = QString::fromStdString(dumper->identity());
    outcome.identityAfter = outcome.identityBefore;
    outcome.letterAfter = dumper->update_letter();
    reporter->report_line(tr("Device: ") + outcome.identityBefore);

    switch (FirmwarePackage::verdict(dumper->record().update_identity)) {
    case UpdateVerdict::no_update_needed:
        reporter->report_line(tr("Device not need update firmware."));
        return Checks::no_update_needed;
    case UpdateVerdict::not_supported:
        fail(tr("Device not support."));
        return Checks::failed;
    case UpdateVerdict::can_be_updated:
        break;
    }

    if (!dumper->read_serial(serial, FirmwarePackage::serial_size)) {
        fail(tr("read serial number error."));
        return Checks::failed;
    }
    if (serial[0] == 0xFF && serial[2] == 0xFF && serial[3] == 0xFF) {
        fail(tr("Serial number error.\nplease contact") + QLatin1Char(' ') +
             QString::fromUtf8(ZU_SUPPORT_ADDRESS));
        return Checks::failed;
    }

    bool mismatch = false;
    for (int page = 0; page < FirmwarePackage::bootloader_page_count; ++page) {
        const uint32_t checksum =
            dumper->read_page_checksum(protocol::bootloader_page_address(page));
        if (checksum != firmware_package.bootloader_checksums[page])
            mismatch = true;
    }
    if (mismatch) {
        fail(tr("Bootloader not support"));
        return Checks::failed;
    }
    return Checks::passed;
}

void FirmwareUpdate::reboot_to_bootloader() {
    reporter->report_line(tr("Try reboot to bootloader please wait...."));
    dumper->set_boot_flag(1);
    dumper->reboot_device();
    reporter->report_line(tr("System reboot, please wait 5 s...."));
    for (int n = countdown_from; n >= 0; --n) {
        pause_for(countdown_step_ms);
        reporter->report_line(tr("System reboot....") + QString::number(n) + tr("s"));
    }
}

bool FirmwareUpdate::await_dumper(const char *identity) {
    // Until it is back, nobody knows where the dumper is and what it shows.
    outcome.identityAfter.reset();
    outcome.letterAfter = 0;
    for (int look = 0; look < return_looks; ++look) {
        if (dumper->find_restarted_device(identity)) {
            outcome.identityAfter = QString::fromStdString(dumper->identity());
            outcome.letterAfter = dumper->update_letter();
            return true;
        }
        if (look == 0)
            reporter->report_line(tr("Waiting for the dumper to come back from its restart..."));
        pause_for(return_look_ms);
    }
    return false;
}

// Writes the scrambled image from the top bank down; false when a bank failed its check.
bool FirmwareUpdate::write_banks() {
    reporter->report_line(tr("Updating..."));
    dumper->erase_page(protocol::bank_address(0));
    pause_for(erase_settle_ms);

    int handled = 1;
    for (int bank = FirmwarePackage::bank_count - 1; bank >= 0; --bank) {
        const uint32_t address = protocol::bank_address(bank);
        const uint16_t expected = firmware_package.bank_checksums[bank];
        if (dumper->read_page_checksum(address) != expected) {
            dumper->erase_page(address);
            pause_for(erase_settle_ms);
            dumper->write_pages(
                address, firmware_package.image + std::size_t(bank) * FirmwarePackage::bank_size,
                FirmwarePackage::bank_size);
            if (dumper->read_page_checksum(address) != expected) {
                reporter->report_line(tr("Error Write Firmware: ") + QString::number(bank));
                reporter->report_line(tr("Upgrade firmware failed!"));
                return false;
            }
            reporter->report_line(tr("Update success for bank: ") + QString::number(bank));
        }
        reporter->report_progress(handled, FirmwarePackage::bank_count);
        ++handled;
    }

    dumper->set_boot_flag(0);
    dumper->reboot_device();
    return true;
}
