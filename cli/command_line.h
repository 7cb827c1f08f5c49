// The command line of zu-dezedu-cli: which subcommand, its file argument and its options. The
// table of subcommands and their options is the one statement of what each accepts; --help and
// the parser both read it. Parsing knows nothing of the dumper, so a wrong command line is told
// before anything is asked of a device.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct Option {
    const char *name;       // "--json"
    const char *value_name; // "MBIT" for an option that takes a value, null for a switch
    const char *help;
};

struct Subcommand {
    const char *name;
    const char *argument; // "FILE" when the subcommand takes one, null otherwise
    const char *summary;
    std::vector<Option> options;
    const char *details; // what --help says beyond the options, including the exit status
};

// Every subcommand, in the order --help lists them.
const std::vector<Subcommand> &subcommands();
const Subcommand *find_subcommand(const std::string &name);

struct CommandLine {
    enum class Action { run, help, version };
    Action action = Action::run;
    // The subcommand to run, or whose help to show (empty: the overview).
    std::string subcommand;
    std::string file;
    std::map<std::string, std::string> values; // options with a value, by name
    std::set<std::string> switches;            // switches given, by name

    bool has(const std::string &option) const { return switches.count(option) != 0; }
    // The option's value, or `fallback` when it was not given.
    std::string value(const std::string &option, const std::string &fallback) const;
};

struct ParsedCommandLine {
    CommandLine command;
    std::string error; // one line saying what is wrong; empty when the line is good
};

// `arguments` excludes the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string> &arguments);
