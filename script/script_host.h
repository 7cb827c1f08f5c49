// Runs one mapper script for one dump: a fresh interpreter with cpu_read and cpu_write, the
// script file, then its entry function. Reads and writes go to `bus`; console lines, progress
// and the question whether to stop go through `out`.
#pragma once

#include "script_run.h"

class CartridgeBus;
class OperationReporter;

// Every reason for a result that is not ok has been reported through `out`.
ScriptOutcome run_script(const ScriptRun &run, CartridgeBus &bus, OperationReporter &out);
