// dump-rom and dump-save: a dump as the window's Dump and Read RAM buttons run it, with the
// settings given as options or, for "auto", as the Info report picks them.
#include "commands.h"
#include "dump_settings.h"
#include "interrupt.h"
#include "json_report.h"
#include "terminal_reporter.h"

#include "dump_operation.h"
#include "info_report.h"
#include "mapper_script.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <optional>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("DumpCommand", text);
}

// Holds what dump-rom and dump-save differ in: the operation code, how --size is parsed, how
// "auto" takes the size from Info, and the JSON field name. One `run_dump` serves both.
struct DumpKind {
    const char *command;
    int operation;
    SettingParse (*parse_size)(const std::string &);
    std::optional<int> (*size_from_info)(const InfoOutcome &, QString &);
    const char *size_field;
};

const DumpKind rom_dump = {"dump-rom", op_read_rom, parse_rom_size, rom_size_from_info, "rom_size"};
const DumpKind save_dump = {"dump-save", op_read_ram, parse_save_size, save_size_from_info,
                            "save_size"};

// The size and the mapper that the dump uses, and the Info report that told them, if it ran.
struct Settings {
    int size = 0;
    int mapper = linear_mapper.value;
    std::optional<InfoOutcome> info;
    // Any value other than exit_success keeps the dump from starting, and `run_dump` returns it.
    int status = exit_success; // otherwise the dump does not start
};

Settings settle(const DumpKind &kind, const SettingChoice &size, const SettingChoice &mapper,
                TerminalReporter &out) {
    Settings settings;
    settings.size = size.value;
    settings.mapper = mapper.value;
    // When both values are given, no Info report runs and the device is not asked anything here.
    if (!size.automatic && !mapper.automatic)
        return settings;
    settings.info = InfoReport::run(out);
    const InfoOutcome &info = *settings.info;
    // A not_identified cartridge still goes on: the `size_from_info` and `mapper_from_info` calls
    // below turn it into a usage message. Any other stage that is not identified counts as a
    // failure.
    if (info.stage == InfoOutcome::Stage::no_dumper) {
        settings.status = exit_no_dumper;
        return settings;
    }
    if (info.stage != InfoOutcome::Stage::identified &&
        info.stage != InfoOutcome::Stage::not_identified) {
        settings.status = exit_failure;
        return settings;
    }
    QString why;
    if (size.automatic) {
        const std::optional<int> picked = kind.size_from_info(info, why);
        if (picked)
            settings.size = *picked;
    }
    // The mapper is asked only when the size gave no reason to stop, so `why` carries just the
    // first problem.
    if (mapper.automatic && why.isEmpty()) {
        const std::optional<int> picked = mapper_from_info(info, why);
        if (picked)
            settings.mapper = *picked;
    }
    // Nothing tells the value: it is the user's to give, as on the command line.
    if (!why.isEmpty())
        settings.status = usage_error(why);
    return settings;
}

int run_dump(const DumpKind &kind, const CommandLine &command) {
    // Both options are parsed before anything touches the device, so a bad value exits with 2
    // before any Info report runs.
    const SettingParse size = kind.parse_size(command.value("--size", "auto"));
    if (!size.error.empty())
        return usage_error(QString::fromStdString(size.error));
    const SettingParse mapper = parse_mapper(command.value("--mapper", "auto"));
    if (!mapper.error.empty())
        return usage_error(QString::fromStdString(mapper.error));

    const bool json = command.has("--json");
    // With --json the console lines go to stderr, leaving stdout to the single JSON object printed
    // at the end.
    TerminalReporter out(json ? TerminalReporter::Lines::to_stderr
                              : TerminalReporter::Lines::to_stdout,
                         ProgressUnit::bytes, true);
    // Set before `settle`, so a Ctrl-C during the Info report is noticed below and turns an
    // otherwise good outcome into 130.
    catch_interrupt();
    const QString target = QString::fromLocal8Bit(command.file.c_str());
    // The result collects fields as the steps pass, and it is printed even when a step fails.
    QJsonObject result{{QStringLiteral("file"), target}};

    const Settings settings = settle(kind, size.choice, mapper.choice, out);
    if (settings.info)
        result.insert(QStringLiteral("info"), info_json(*settings.info));
    int status = settings.status;
    if (status == exit_success && interrupt_requested())
        status = exit_interrupted;
    if (status == exit_success) {
        result.insert(QStringLiteral("mapper"), mapper_name(settings.mapper));
        result.insert(QLatin1String(kind.size_field), settings.size);
        const QString script = MapperScript::path(settings.mapper);
        if (!MapperScript::present(script, out)) {
            status = exit_failure;
        } else {
            DumpRequest request;
            request.operation = kind.operation;
            request.scriptPath = script;
            request.targetPath = target;
            // Only the size field that matches the operation is set; the other stays 0.
            request.romSize = kind.operation == op_read_rom ? settings.size : 0;
            request.savSize = kind.operation == op_read_ram ? settings.size : 0;
            request.readTwice = command.has("--read-twice");
            request.mmcType = settings.mapper;
            DumpOperation dump(request);
            dump.announce(out);
            // The bar shows from the start: the first progress comes after the first piece.
            out.report_progress(0, settings.size);
            const OperationResult outcome = dump.run(out);
            out.finish_progress();
            out.report_line(outcome == OperationResult::success ? tr(">Success!")
                                                                : tr(">Operation failure."));
            out.report_rule();
            const DumpResult &dumped = dump.result();
            // When both values were given, the dump itself is the first contact with the device,
            // so a missing dumper can appear here as 3. An interrupt is checked only after that,
            // and anything else is 1.
            status = outcome == OperationResult::success            ? exit_success
                     : dumped.stage == DumpResult::Stage::no_dumper ? exit_no_dumper
                     : interrupt_requested()                        ? exit_interrupted
                                                                    : exit_failure;
            // The device fields are written only when the dump reached a dumper.
            if (dumped.dumper_found())
                result.insert(QStringLiteral("device"),
                              device_json(dumped.volumeLabel, dumped.firmwareIdentity));
            result.insert(QStringLiteral("bytes_read"), dumped.bytesRead);
            if (dumped.romReport)
                result.insert(QStringLiteral("report"), rom_report_json(*dumped.romReport));
            else if (dumped.saveReport)
                result.insert(QStringLiteral("report"), save_report_json(*dumped.saveReport));
        }
    }
    // Runs on every path, including the ones where `settle` or the script check stopped the dump
    // before a bar was drawn.
    out.finish_progress();
    if (json)
        print_json(result, QLatin1String(kind.command), status, out.lines());
    return status;
}

} // namespace

int run_dump_rom(const CommandLine &command) {
    return run_dump(rom_dump, command);
}

int run_dump_save(const CommandLine &command) {
    return run_dump(save_dump, command);
}
