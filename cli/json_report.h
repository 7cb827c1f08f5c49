// The JSON result of a subcommand: the facts of its report as fields, so that scripts need not
// read the console lines (which the object carries too, as "lines").
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

struct InfoOutcome;
struct RomReport;
struct SaveReport;

// The dumper, as its drive shows it.
QJsonObject device_json(const QString &label, const QString &firmware);
// Everything the Info report learnt: the stage it came to, the dumper, the cartridge (the
// catalogue row and every header field) and the settings it picks.
QJsonObject info_json(const InfoOutcome &info);
// The report on a ROM image: hashes, header checksum verdict, DAT match.
QJsonObject rom_report_json(const RomReport &report);
// The report on a save image: size and CRC-32.
QJsonObject save_report_json(const SaveReport &report);

// Prints `result` on stdout with "command", the exit "status", the "result" in words
// (success, failure, usage_error, no_dumper, interrupted) and the "lines" added.
void print_json(QJsonObject result, const QString &command, int exitStatus,
                const QStringList &lines);
