// Runs one mapper script for one dump: a fresh interpreter with cpu_read and cpu_write, the
// script file, then its cpu_dump (ROM) or save_dump (save RAM) entry function.
#pragma once

class ScriptWorker;

// True when the entry function ran to its end, no device read fell short and the user did not
// cancel. Every reason for a false result has been reported through the worker's log.
bool run_script(ScriptWorker &worker);
