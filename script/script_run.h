// What one run of a mapper script is asked to do: which file, which entry function with which
// size, and where the bytes that cpu_read delivers go.
#pragma once

#include <QString>

#include <cstdint>

// The operation codes of a dump; the host refuses any other.
inline constexpr int op_read_rom = 0;
inline constexpr int op_read_ram = 2;

struct ScriptRun {
    // op_read_rom or op_read_ram: which start and finish lines the console gets.
    int operation = op_read_rom;
    QString scriptPath;
    // The function of the script's root table that the run calls, with the worker handle and
    // `size` twice.
    QString entry;
    int size = 0;
    // The dump buffer: cpu_read appends to it from its start, and never past `size` bytes.
    uint8_t *buffer = nullptr;
};

struct ScriptOutcome {
    // The entry function ran to its end, no read fell short and the user did not cancel.
    bool ok = false;
    // The fill position when the run ended: the bytes cpu_read delivered.
    int filled = 0;
    // A read delivered fewer bytes than the script asked for.
    bool readFellShort = false;
    bool canceled = false;
};
