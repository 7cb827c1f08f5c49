// The subcommands of zu-dezedu-cli. Each runs to its end and returns the exit status.
#pragma once

#include "command_line.h"

#include <QString>

enum ExitStatus : int {
    exit_success = 0,
    exit_failure = 1,
    exit_usage = 2,
    exit_no_dumper = 3,
    // As a shell reports a program that Ctrl-C ended: 128 + SIGINT.
    exit_interrupted = 130,
};

// Prints "zu-dezedu-cli: <text>" on stderr and returns exit_usage.
int usage_error(const QString &text);

int run_drives(const CommandLine &command);
int run_info(const CommandLine &command);
int run_dump_rom(const CommandLine &command);
int run_dump_save(const CommandLine &command);
int run_verify(const CommandLine &command);
int run_update_firmware(const CommandLine &command);
