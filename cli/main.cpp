// zu-dezedu-cli: the dumper's operations from a terminal or a script, on the same engine as the
// window program.
#include "command_line.h"
#include "commands.h"
#include "help_text.h"
#include "plain_text.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

// The message goes to stderr behind the program name, with control characters shown as '?';
// returning exit_usage lets callers return its result directly.
int usage_error(const QString &text) {
    std::fprintf(stderr, "zu-dezedu-cli: %s\n", without_controls(text).toUtf8().constData());
    return exit_usage;
}

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // argv[0] is left out: the parser sees only the arguments after the program name.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(arguments);
    if (!parsed.error.empty())
        return usage_error(QString::fromStdString(parsed.error));
    const CommandLine &command = parsed.command;
    switch (command.action) {
    case CommandLine::Action::help:
        std::fputs(help_text(command.subcommand).toUtf8().constData(), stdout);
        return exit_success;
    case CommandLine::Action::version:
        std::fputs(version_text().toUtf8().constData(), stdout);
        return exit_success;
    case CommandLine::Action::run:
        break;
    }
    using Runner = int (*)(const CommandLine &);
    // Each subcommand name maps to the function that runs it and gives its exit status.
    const std::pair<const char *, Runner> runners[] = {
        {"drives", run_drives},     {"info", run_info},
        {"dump-rom", run_dump_rom}, {"dump-save", run_dump_save},
        {"verify", run_verify},     {"update-firmware", run_update_firmware},
    };
    // A name that parsed but has no runner here ends as a usage error.
    for (const auto &[name, run] : runners)
        if (command.subcommand == name)
            return run(command);
    return usage_error(QStringLiteral("unknown subcommand"));
}
