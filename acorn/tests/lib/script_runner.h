// Runs script text in a fresh VM with the base and io libraries, capturing what it prints.
#ifndef ACORN_TESTS_SCRIPT_RUNNER_H
#define ACORN_TESTS_SCRIPT_RUNNER_H

#include "acorn.h"

#include <string>

struct ScriptRun {
    bool compiled = false;
    bool succeeded = false; // compiled and ran without an uncaught error
    std::string out;        // print()
    std::string err;        // error(), reports
};

ScriptRun run_script(const std::string &source);

// A VM set up like the shell's, printing into `out` and `err`; close it with close_capturing_vm.
HSQUIRRELVM open_capturing_vm(std::string *out, std::string *err);
void close_capturing_vm(HSQUIRRELVM v);

#endif
