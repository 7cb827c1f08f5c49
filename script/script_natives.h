// The two functions that mapper scripts call to drive the cartridge bus.
#pragma once

#include "acorn.h"

// cpu_read(d, address, length): appends `length` bytes read at `address` to the dump buffer.
SQInteger cpu_read(HSQUIRRELVM v);

// cpu_write(d, address, value, ...): up to ten bus writes, in order.
SQInteger cpu_write(HSQUIRRELVM v);
