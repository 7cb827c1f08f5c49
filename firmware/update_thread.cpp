#include "update_thread.h"

#include "build_settings.h"
#include "device_link.h"
#include "firmware_package.h"

#include <QElapsedTimer>

#include <cstring>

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

QString identity_text(const uint8_t *identity) {
    return QString::fromUtf8(
        reinterpret_cast<const char *>(identity),
        int(strnlen(reinterpret_cast<const char *>(identity), FirmwarePackage::identity_size)));
}

} // namespace

UpdateThread::UpdateThread(QObject *parent) : QThread(parent), pause_for(poll_clock) {}

void UpdateThread::set_wait(Wait replacement) {
    pause_for = replacement;
}

void UpdateThread::fail(const QString &text) {
    emit log(text);
    emit set_progress(1, 1);
    emit error(0);
}

void UpdateThread::run() {
    uint8_t serial[FirmwarePackage::serial_size] = {};
    if (!run_checks(serial))
        return;

    reboot_to_bootloader();

    emit log(tr("Start update firmware."));
    if (!update_init()) {
        // Nothing is erased yet and the image is still plain: stop here like the checks do.
        fail(tr("Update init error."));
        return;
    }

    firmware_package.mask_image(serial);
    const bool written = write_banks();
    firmware_package.mask_image(serial);
    if (!written)
        return;

    emit log(tr("Update firmware successful."));
    emit set_progress(100, 100);
    emit error(1);
}

// Everything before the first command that changes the dumper; false when the run has ended.
bool UpdateThread::run_checks(uint8_t *serial) {
    emit log(tr("Start Update firmware."));
    if (!find_update_device(0, nullptr)) {
        fail(tr("Can not found device Driver."));
        return false;
    }
    emit log(tr("Device: ") + identity_text(device_link.update_identity));

    switch (FirmwarePackage::verdict(device_link.update_identity)) {
    case UpdateVerdict::no_update_needed:
        emit log(tr("Device not need update firmware."));
        emit set_progress(1, 1);
        emit error(1);
        return false;
    case UpdateVerdict::not_supported:
        fail(tr("Device not support."));
        return false;
    case UpdateVerdict::can_be_updated:
        break;
    }

    if (!read_serial(serial, FirmwarePackage::serial_size)) {
        fail(tr("read serial number error."));
        return false;
    }
    if (serial[0] == 0xFF && serial[2] == 0xFF && serial[3] == 0xFF) {
        fail(tr("Serial number error.\nplease contact") + QLatin1Char(' ') +
             QString::fromUtf8(ZU_SUPPORT_ADDRESS));
        return false;
    }

    bool mismatch = false;
    for (int page = 0; page < FirmwarePackage::bootloader_page_count; ++page) {
        const uint32_t checksum = read_page_checksum(bootloader_page_address(page));
        if (checksum != firmware_package.bootloader_checksums[page])
            mismatch = true;
    }
    if (mismatch) {
        fail(tr("Bootloader not support"));
        return false;
    }
    return true;
}

void UpdateThread::reboot_to_bootloader() {
    emit log(tr("Try reboot to bootloader please wait...."));
    set_boot_flag(1);
    reboot_device();
    emit log(tr("System reboot, please wait 5 s...."));
    for (int n = countdown_from; n >= 0; --n) {
        pause_for(countdown_step_ms);
        emit log(tr("System reboot....") + QString::number(n) + tr("s"));
    }
}

// Writes the scrambled image from the top bank down; false when a bank failed its check.
bool UpdateThread::write_banks() {
    emit log(tr("Updating..."));
    erase_page(bank_address(0));
    pause_for(erase_settle_ms);

    int handled = 1;
    for (int bank = FirmwarePackage::bank_count - 1; bank >= 0; --bank) {
        const uint32_t address = bank_address(bank);
        const uint16_t expected = firmware_package.bank_checksums[bank];
        if (read_page_checksum(address) != expected) {
            erase_page(address);
            pause_for(erase_settle_ms);
            write_pages(address,
                        firmware_package.image + std::size_t(bank) * FirmwarePackage::bank_size,
                        FirmwarePackage::bank_size);
            if (read_page_checksum(address) != expected) {
                emit log(tr("Error Write Firmware: ") + QString::number(bank));
                emit log(tr("Upgrade firmware failed!"));
                emit set_progress(1, 1);
                emit error(0);
                return false;
            }
            emit log(tr("Update success for bank: ") + QString::number(bank));
        }
        emit set_progress(handled, FirmwarePackage::bank_count);
        ++handled;
    }

    set_boot_flag(0);
    reboot_device();
    return true;
}
