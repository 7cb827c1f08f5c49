// The drives as the device link sees them, and which of them is the dumper: for the
// command-line tool's list of drives. A survey reads identity files and labels; it sends
// nothing.
#pragma once

#include <QString>

#include <optional>
#include <vector>

struct SurveyedDrive {
    char letter = 0;
    QString mountPoint;
    bool removable = false;
    QString label;
    // What the identity file of a removable drive shows, when it can be read.
    std::optional<QString> identity;
    // The dumper that Info and the dumps talk to (found from C:).
    bool dumper = false;
    // A dumper running its bootloader.
    bool bootloader = false;
    // The drive that a firmware update would talk to (found from D:, with any identity).
    bool update = false;
};

struct DriveSurvey {
    // Every drive, in letter order.
    std::vector<SurveyedDrive> drives;
    // The dumper of Info and the dumps, when there is one: its letter, label and firmware.
    std::optional<char> dumperLetter;
    QString dumperLabel;
    QString dumperFirmware;
    // The drive of a firmware update, when there is one.
    std::optional<char> updateLetter;
};

DriveSurvey survey_drives();
