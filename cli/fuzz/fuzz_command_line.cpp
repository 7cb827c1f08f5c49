// Fuzzes the command line of zu-dezedu-cli: the arguments (separated by NUL bytes in the input)
// through the parser, and the values of the dump options through their checks, as main() and
// the dump commands hand them on.
#include "command_line.h"
#include "dump_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += char(data[i]);
    }
    const ParsedCommandLine parsed = parse_command_line(arguments);
    if (!parsed.error.empty())
        return 0;
    const CommandLine &command = parsed.command;
    parse_mapper(command.value("--mapper", "auto"));
    parse_rom_size(command.value("--size", "auto"));
    parse_save_size(command.value("--size", "auto"));
    return 0;
}
