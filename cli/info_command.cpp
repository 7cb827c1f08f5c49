// info: the Info report, as the window's Info button shows it.
#include "commands.h"
#include "json_report.h"
#include "terminal_reporter.h"

#include "info_report.h"

// When --json is given, the console lines go to stderr, so stdout carries only the JSON. The
// operation is not cancellable and counts progress in bytes. Status: success once identified,
// exit_no_dumper for no dumper, and exit_failure for every other stage.
int run_info(const CommandLine &command) {
    const bool json = command.has("--json");
    TerminalReporter out(json ? TerminalReporter::Lines::to_stderr
                              : TerminalReporter::Lines::to_stdout,
                         ProgressUnit::bytes, false);
    const InfoOutcome info = InfoReport::run(out);
    const int status = info.identified()                             ? exit_success
                       : info.stage == InfoOutcome::Stage::no_dumper ? exit_no_dumper
                                                                     : exit_failure;
    if (json)
        print_json(info_json(info), QStringLiteral("info"), status, out.lines());
    return status;
}
