// update-firmware: the firmware update of the window's Update page, after a question.
#include "commands.h"
#include "interrupt.h"
#include "json_report.h"
#include "plain_text.h"
#include "terminal_reporter.h"

#include "firmware_update.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("UpdateCommand", text);
}

// The update's pauses sleep rather than poll a clock; nothing else runs in this process.
void sleep_for(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Asks on the terminal; true for an answer that starts with y or Y.
bool confirmed(const QString &identity) {
    // The identity and the carried firmware name pass through without_controls before printing;
    // the question goes to stderr and is flushed so it shows before fgets waits.
    std::fprintf(stderr, "%s",
                 without_controls(tr("Update the firmware of the dumper (%1) with %2? [y/N] ")
                                      .arg(identity, FirmwareUpdate::carried_firmware()))
                     .toUtf8()
                     .constData());
    std::fflush(stderr);
    char answer[64] = {};
    // End of input or a read error counts as no. Only the first byte is looked at, so "y", "yes"
    // and "Yes" confirm and an empty line declines.
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

} // namespace

int run_update_firmware(const CommandLine &command) {
    const bool yes = command.has("--yes");
    // Without --yes the question needs a terminal on stdin; piped input would answer it unseen, so
    // the command stops with a usage error.
    if (!yes && isatty(STDIN_FILENO) != 1)
        return usage_error(tr("update-firmware asks before it starts, and stdin is no terminal: "
                              "pass --yes to update without asking."));

    const bool json = command.has("--json");
    // With --json the report lines go to stderr rather than stdout; they are still collected for
    // print_json.
    TerminalReporter out(json ? TerminalReporter::Lines::to_stderr
                              : TerminalReporter::Lines::to_stdout,
                         ProgressUnit::steps, false);
    QJsonObject result;
    int status = exit_success;
    // The identity before the update; without one nothing is asked or started and the status is
    // exit_no_dumper.
    const std::optional<QString> before = FirmwareUpdate::dumper_identity();
    if (!before) {
        out.report_line(FirmwareUpdate::tr("Can not found device Driver."));
        status = exit_no_dumper;
    } else {
        result.insert(QStringLiteral("firmware_before"), *before);
        if (!yes && !confirmed(*before)) {
            out.report_line(tr("The firmware update was not started."));
            // Declining exits with exit_usage, not exit_failure, and "firmware_after" stays out of
            // the result.
            status = exit_usage;
        } else {
            catch_interrupt();
            FirmwareUpdate update(sleep_for);
            update.announce(out);
            // announce and run write to the same reporter; run's outcome alone decides between
            // exit_success and exit_failure.
            const OperationResult outcome = update.run(out);
            out.finish_progress();
            out.report_line(outcome == OperationResult::success ? tr(">Success!")
                                                                : tr(">Operation failure."));
            out.report_rule();
            status = outcome == OperationResult::success ? exit_success : exit_failure;
            // As the dumper named itself when the update last found it.
            const std::optional<QString> &after = update.result().identityAfter;
            // JSON null when the update never saw the dumper again.
            result.insert(QStringLiteral("firmware_after"),
                          after ? QJsonValue(*after) : QJsonValue(QJsonValue::Null));
        }
    }
    if (json)
        print_json(result, QStringLiteral("update-firmware"), status, out.lines());
    return status;
}
