// What --help and --version print.
#pragma once

#include <QString>

#include <string>

// The overview of all subcommands when `subcommand` is empty, else that subcommand's help.
QString help_text(const std::string &subcommand);
QString version_text();
