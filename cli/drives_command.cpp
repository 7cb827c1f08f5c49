// drives: the drive letters as the device link sees them, and which drive is the dumper.
#include "commands.h"
#include "plain_text.h"

#include "firmware_package.h"

#include "device_link.h"
#include "drive_table.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("DrivesCommand", text);
}

QString identity_text(const uint8_t *identity) {
    const auto *text = reinterpret_cast<const char *>(identity);
    return QString::fromUtf8(text, int(strnlen(text, FirmwarePackage::identity_size)));
}

void print_line(const QString &line) {
    std::printf("%s\n", without_controls(line).toUtf8().constData());
}

} // namespace

int run_drives(const CommandLine &) {
    const std::vector<Drive> drives = drive_table(true);

    // The dumper as Info and the dumps find it (from C:), and the drive that a firmware update
    // would talk to (from D:, any identity, so also a dumper in its bootloader).
    const bool dumper_found = find_device("c:");
    const char dumper_letter = dumper_found ? device_link.drive_root[0] : 0;
    const QString dumper_label = QString::fromUtf8(device_link.volume_label);
    const QString dumper_firmware = identity_text(device_link.firmware_identity);
    const char update_letter = find_update_device(0, nullptr) ? device_link.update_letter : 0;

    print_line(QStringLiteral("%1  %2  %3  %4  %5")
                   .arg(tr("Drive"), -5)
                   .arg(tr("Type"), -9)
                   .arg(tr("Label"), -16)
                   .arg(tr("Dumper"), -34)
                   .arg(tr("Mount point")));
    for (const Drive &drive : drives) {
        QString role;
        if (drive.removable && probe_update_drive(drive.letter, nullptr)) {
            const QString identity = identity_text(device_link.update_identity);
            QStringList marks;
            if (drive.letter == dumper_letter)
                marks << tr("dumper");
            if (identity.startsWith(QLatin1String(FirmwarePackage::bootloader_id)))
                marks << tr("bootloader");
            if (drive.letter == update_letter)
                marks << tr("update");
            role = (marks.isEmpty() ? tr("identity") : marks.join(QLatin1Char(','))) +
                   QStringLiteral(" (") + identity + QLatin1Char(')');
        }
        print_line(QStringLiteral("%1  %2  %3  %4  %5")
                       .arg(QStringLiteral("%1:").arg(QLatin1Char(drive.letter)), -5)
                       .arg(drive.removable ? tr("removable") : tr("fixed"), -9)
                       .arg(QString::fromStdString(drive.label), -16)
                       .arg(role, -34)
                       .arg(QString::fromStdString(drive.mount_point)));
    }

    if (dumper_found)
        print_line(tr("The dumper is %1: (label %2, firmware %3).")
                       .arg(QLatin1Char(dumper_letter))
                       .arg(dumper_label, dumper_firmware));
    else
        print_line(tr("No dumper was found."));
    if (update_letter && update_letter != dumper_letter)
        print_line(tr("A firmware update would talk to %1:.").arg(QLatin1Char(update_letter)));
    return exit_success;
}
