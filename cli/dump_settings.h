// The values of the dump options, checked against the rows that the window's settings panel
// offers, and "auto": what the Info report picks for the cartridge in the slot.
#pragma once

#include <QString>

#include <optional>
#include <string>

struct InfoOutcome;

// A value given on the command line; `automatic` leaves it to the Info report.
struct SettingChoice {
    bool automatic = true;
    int value = 0;
};

struct SettingParse {
    SettingChoice choice;
    std::string error; // one line; empty when the value is good
};

// The names of the mapper kinds, as the options write them: "a, b, c".
std::string mapper_names();
// A mapper kind's name, or "auto".
SettingParse parse_mapper(const std::string &text);
// A ROM SIZE row in Mbit ("8"), or "auto"; the value is in bytes.
SettingParse parse_rom_size(const std::string &text);
// A RAM SIZE row in K ("32"), or "auto"; the value is in bytes.
SettingParse parse_save_size(const std::string &text);

// The name of the mapper kind of an MMC TYPE value, as the options write it.
QString mapper_name(int mmcType);

// What Info picked, when it identified the cartridge and the value is a row of the settings
// panel; otherwise nothing, and `why` says what is missing.
std::optional<int> rom_size_from_info(const InfoOutcome &info, QString &why);
std::optional<int> mapper_from_info(const InfoOutcome &info, QString &why);
std::optional<int> save_size_from_info(const InfoOutcome &info, QString &why);
