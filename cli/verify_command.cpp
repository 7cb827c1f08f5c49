// verify: the report that follows every ROM dump, on a file that is already there; no dumper.
#include "commands.h"
#include "json_report.h"
#include "terminal_reporter.h"

#include "dat_library.h"
#include "dump_report.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <limits>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("VerifyCommand", text);
}

} // namespace

int run_verify(const CommandLine &command) {
    const bool json = command.has("--json");
    TerminalReporter out(json ? TerminalReporter::Lines::to_stderr
                              : TerminalReporter::Lines::to_stdout,
                         ProgressUnit::bytes, false);
    // The path is decoded from the local 8-bit encoding, as the shell passed it.
    const QString path = QString::fromLocal8Bit(command.file.c_str());
    QJsonObject result{{QStringLiteral("file"), path}};

    QFile file(path);
    QString problem;
    QByteArray bytes;
    // The checks stop at the first problem; the third one stores readAll's bytes in `bytes`
    // through its assignment.
    if (!file.open(QIODevice::ReadOnly))
        problem = tr("Cannot read %1: %2").arg(path, file.errorString());
    // The report's sizes are ints, like the dump buffer's.
    else if (file.size() > std::numeric_limits<int32_t>::max())
        problem = tr("%1 is too large for a cartridge dump (%2 bytes).").arg(path).arg(file.size());
    else if ((bytes = file.readAll()).size() != file.size())
        problem = tr("Cannot read %1: %2").arg(path, file.errorString());
    else if (bytes.isEmpty())
        problem = tr("%1 is empty.").arg(path);

    int status = exit_success;
    if (!problem.isEmpty()) {
        out.report_line(problem);
        status = exit_failure;
    } else {
        // The DAT folders are derived from the executable's directory, not from the working
        // directory.
        const RomReport report =
            DumpReport::rom(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size(),
                            dat_folders(QCoreApplication::applicationDirPath()));
        // Every report line is printed as it stands; the JSON result carries the same report
        // through rom_report_json.
        for (const QString &line : report.lines)
            out.report_line(line);
        result.insert(QStringLiteral("report"), rom_report_json(report));
    }
    if (json)
        print_json(result, QStringLiteral("verify"), status, out.lines());
    return status;
}
