/*
 * Holds the table of subcommands and checks an argument list against it. `subcommands()` builds
 * the table once, inside a function-local static, and returns that same table for the rest of the
 * run. `find_subcommand` and the parser look names up in it, so a subcommand or option missing
 * from the table is refused as unknown. `parse_command_line` first handles the forms that need no
 * subcommand (--help, -h, --version, help), then walks the remaining arguments one by one. It
 * stops at the first problem and returns a one-line error, so at most one problem is ever
 * reported.
 */
#include "command_line.h"

#include "dump_settings.h"

#include <algorithm>

namespace {

// Shared by every subcommand that reports in JSON; each options vector holds its own copy of it.
const Option json_option = {
    "--json", nullptr,
    "print one JSON object with the result and the report on stdout at the end;\n"
    "the console lines then go to stderr"};

} // namespace

const std::vector<Subcommand> &subcommands() {
    // These are static because the table keeps only the `c_str()` pointers of the help strings: a
    // local string would leave those pointers dangling. They are declared before `table`, so they
    // are built first.
    static const std::string rom_mapper_help =
        mapper_names() + " or auto (the default: as Info picks it)";
    static const std::string save_mapper_help = mapper_names() +
                                                " or auto (the default: as Info picks it);\n"
                                                "the mapper script also maps the save RAM in";
    // A function-local static is built on the first call, and C++ makes that first build
    // thread-safe. Every later call gets the same vector.
    static const std::vector<Subcommand> table = {
        {"drives",
         nullptr,
         "list the drives, their labels, and which one is the dumper",
         {},
         "Lists every drive letter with its mount point, label and type, and marks the dumper\n"
         "and the drive the firmware update would talk to (also a dumper in its bootloader).\n"
         "Exit status: 0, also when no dumper was found (a line says so)."},
        {"info",
         nullptr,
         "show the dumper and the cartridge in it (the Info report)",
         {json_option},
         "Prints the Info report: the dumper's label and firmware, and the cartridge named by\n"
         "the game catalogue or by its own header, with the settings a dump would use.\n"
         "Exit status: 0 when the cartridge was identified, 1 when it was not or the report\n"
         "failed, 3 when no dumper was found."},
        {"dump-rom",
         "FILE",
         "dump the cartridge ROM to FILE",
         {{"--mapper", "TYPE", rom_mapper_help.c_str()},
          {"--size", "MBIT",
           "the ROM size in Mbit: 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32\n"
           "or 40, or auto (the default: the size Info picks from the catalogue\n"
           "or the cartridge header)"},
          {"--read-twice", nullptr,
           "read the ROM twice and compare; ranges that differ are read again,\n"
           "and the dump fails, naming them, if they never read the same twice"},
          json_option},
         "With auto, the Info report runs first and its lines are printed; when it cannot tell\n"
         "the value, nothing is dumped: give it. FILE is written only once the dump is complete.\n"
         "Ctrl-C stops the dump; no file is written then.\n"
         "Exit status: 0 success, 1 the dump failed, 2 a wrong command line or a value that\n"
         "auto cannot tell, 3 no dumper found, 130 stopped with Ctrl-C."},
        {"dump-save",
         "FILE",
         "dump the cartridge save RAM to FILE",
         {{"--mapper", "TYPE", save_mapper_help.c_str()},
          {"--size", "K",
           "the save size in K: 16, 32, 64 or 128, or auto (the default: the size Info\n"
           "picks from the cartridge header)"},
          json_option},
         "With auto, the Info report runs first and its lines are printed; when it cannot tell\n"
         "a value, nothing is dumped: give it. Ctrl-C stops the dump; no file is written then.\n"
         "Exit status: 0 success, 1 the dump failed, 2 a wrong command line or a value that\n"
         "auto cannot tell, 3 no dumper found, 130 stopped with Ctrl-C."},
        {"verify",
         "FILE",
         "report on a dump file: hashes, header checksum, size, database match",
         {json_option},
         "Runs the report that follows every dump on FILE, with no dumper: size, CRC-32, MD5,\n"
         "SHA-1, the header checksum, the header's size against the file's, and the DAT match.\n"
         "Exit status: 0 when the report was made (a header checksum that does not add up is\n"
         "only a warning), 1 when the file cannot be read or is empty."},
        {"update-firmware",
         nullptr,
         "install the firmware that this program carries on the dumper",
         {{"--yes", nullptr, "do not ask before starting"}, json_option},
         "Asks \"y/N\" on the terminal before it starts, unless --yes is given; without a\n"
         "terminal on stdin, --yes is needed. Once started, the update is not stopped by Ctrl-C.\n"
         "Exit status: 0 success (also when the dumper needs no update), 1 the update failed,\n"
         "2 a wrong command line or not confirmed, 3 no dumper found."},
    };
    // The reference, and the pointers that `find_subcommand` hands out into it, stay valid until
    // the program ends.
    return table;
}

const Subcommand *find_subcommand(const std::string &name) {
    // Exact, case-sensitive match on the name, so "Info" is not "info".
    for (const Subcommand &entry : subcommands())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

std::string CommandLine::value(const std::string &option, const std::string &fallback) const {
    const auto found = values.find(option);
    // The fallback is used only when the option is absent. A value given empty, as in "--size=",
    // comes back as the empty string.
    return found == values.end() ? fallback : found->second;
}

namespace {

const Option *find_option(const Subcommand &entry, const std::string &name) {
    const auto found = std::find_if(entry.options.begin(), entry.options.end(),
                                    [&name](const Option &o) { return name == o.name; });
    // The result points into `entry.options`, which lives in the static table.
    return found == entry.options.end() ? nullptr : &*found;
}

ParsedCommandLine failure(std::string error) {
    // Only `error` is filled; the command keeps its defaults (run, no subcommand), so callers must
    // look at `error` first.
    ParsedCommandLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

ParsedCommandLine help_for(const std::string &name) {
    ParsedCommandLine parsed;
    // An empty subcommand name means the overview help rather than one subcommand's help.
    parsed.command.action = CommandLine::Action::help;
    parsed.command.subcommand = name;
    return parsed;
}

} // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string> &arguments) {
    if (arguments.empty())
        return failure("no subcommand given; see --help");
    const std::string &first = arguments[0];
    // Help is recognised here only as the first argument; after a subcommand the loop below
    // handles it.
    if (first == "--help" || first == "-h")
        return help_for("");
    if (first == "--version") {
        ParsedCommandLine parsed;
        parsed.command.action = CommandLine::Action::version;
        return parsed;
    }
    if (first == "help") {
        // Takes "help" alone or "help NAME": "help dump-rom" shows that subcommand's help, "help
        // dump-rom x" is refused, and so is "help bogus".
        if (arguments.size() > 2)
            return failure("help takes one subcommand at most");
        if (arguments.size() == 2 && !find_subcommand(arguments[1]))
            return failure("unknown subcommand '" + arguments[1] + "'; see --help");
        return help_for(arguments.size() == 2 ? arguments[1] : "");
    }
    const Subcommand *entry = find_subcommand(first);
    if (!entry) {
        // A leading '-' gets its own message, because the user probably put an option before the
        // subcommand: "--json info" reports unknown option '--json'.
        if (!first.empty() && first[0] == '-')
            return failure("unknown option '" + first + "'; give a subcommand first, see --help");
        return failure("unknown subcommand '" + first + "'; see --help");
    }

    ParsedCommandLine parsed;
    CommandLine &command = parsed.command;
    command.subcommand = entry->name;
    // Set by "--". From then on every argument is positional, even "-h" or "--json".
    bool options_end = false;
    bool has_file = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        // Help wins only over the arguments after it. An earlier bad argument has already returned
        // an error: "dump-rom --bogus --help" fails on --bogus.
        if (!options_end && (arg == "--help" || arg == "-h"))
            return help_for(entry->name);
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        // An argument counts as positional after "--", when it does not start with '-', or when it
        // is a lone "-", which is too short to be an option and so is taken as a file name.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            if (!entry->argument)
                return failure(std::string(entry->name) + " takes no argument, not '" + arg + "'");
            // Only one file is accepted; a second positional argument is refused, naming it.
            if (has_file)
                return failure(std::string(entry->name) + " takes one " + entry->argument +
                               ", not also '" + arg + "'");
            command.file = arg;
            has_file = true;
            continue;
        }
        // The name ends at the first '=': "--size=8" gives name "--size" and value "8". Without
        // '=', `substr` with npos keeps the whole argument as the name.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option *option = find_option(*entry, name);
        if (!option)
            return failure(std::string(entry->name) + ": unknown option '" + name + "'");
        if (!option->value_name) {
            if (equals != std::string::npos)
                return failure(std::string(entry->name) + ": " + name + " takes no value");
            // A switch given twice is simply inserted into the set again, with no error.
            command.switches.insert(name);
            continue;
        }
        std::string value;
        // Without '=', the next argument is taken as the value whatever it looks like, and `i`
        // moves past it: "--size --json" gives --size the value "--json".
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return failure(std::string(entry->name) + ": " + name + " needs a value (" +
                           option->value_name + ")");
        // A valued option given twice is refused, unlike a switch, so "--size 8 --size 16" fails.
        if (command.values.count(name))
            return failure(std::string(entry->name) + ": " + name + " is given twice");
        command.values[name] = value;
    }
    // The file is checked only after the loop, so it may come before, between or after the
    // options.
    if (entry->argument && !has_file)
        return failure(std::string(entry->name) + " needs a " + entry->argument + "; see " +
                       entry->name + " --help");
    return parsed;
}
