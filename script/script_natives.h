// The two functions that mapper scripts call to drive the cartridge bus.
#pragma once

#include "acorn.h"

struct ScriptSession;

// The worker handle `d` that the entry function is given and cpu_read checks.
SQUserPointer worker_handle(ScriptSession &session);

// cpu_read(d, address, length): appends `length` bytes read at `address` to the dump buffer.
// A read that falls short is no error for the script; the first one of a dump is named on the
// console, and the dump fails when the script is done.
SQInteger cpu_read(HSQUIRRELVM v);

// cpu_write(d, address, value, ...): up to ten bus writes, in order. Raises "cpu_write: the
// dumper did not take the bus write" when they could not be sent.
SQInteger cpu_write(HSQUIRRELVM v);
