/*
 * Lists every drive from the drive table and marks which rows are the cartridge dumper, the update
 * drive, and a dumper in its bootloader. Both dumpers are looked for once, before the loop. A row
 * is marked only when its removable drive shows a readable identity, even if its letter matches
 * one of them.
 */
#include "drive_survey.h"

#include "discovery.h"
#include "firmware_package.h"

#include "drive_table.h"

DriveSurvey survey_drives() {
    DriveSurvey survey;
    if (const std::optional<Dumper> dumper = find_cartridge_dumper()) {
        // The root path starts with the drive letter, and each row's letter is compared with it.
        survey.dumperLetter = dumper->drive_root().front();
        survey.dumperLabel = QString::fromStdString(dumper->volume_label());
        survey.dumperFirmware = QString::fromStdString(dumper->firmware_identity());
    }
    if (const std::optional<UpdateDumper> update = find_update_dumper())
        survey.updateLetter = update->update_letter();

    for (const Drive &drive : drive_table(true)) {
        SurveyedDrive row;
        row.letter = drive.letter;
        row.mountPoint = QString::fromStdString(drive.mount_point);
        row.removable = drive.removable;
        row.label = QString::fromStdString(drive.label);
        if (drive.removable) {
            if (const std::optional<UpdateDumper> shown = probe_update_drive(drive.letter, nullptr))
                row.identity = QString::fromStdString(shown->identity());
        }
        if (row.identity) {
            row.dumper = survey.dumperLetter == drive.letter;
            row.bootloader =
                row.identity->startsWith(QLatin1String(FirmwarePackage::bootloader_id));
            row.update = survey.updateLetter == drive.letter;
        }
        survey.drives.push_back(row);
    }
    return survey;
}
