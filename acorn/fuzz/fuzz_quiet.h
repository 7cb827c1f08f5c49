// Output functions for the fuzz targets: scripts may print, but nothing reaches the terminal.
#ifndef ACORN_FUZZ_QUIET_H
#define ACORN_FUZZ_QUIET_H

#include "acorn.h"

inline void fuzz_discard_output(HSQUIRRELVM, const SQChar *, ...) {}

#endif
