// The stream behind a script `file` object, shared by the file class and the loaders.
#ifndef ACORN_LIB_IOFILE_H
#define ACORN_LIB_IOFILE_H

#include "acorn.h"

#include <cstdio>

namespace acornlib {

struct FileStream {
    FILE *fp = nullptr;
    bool owns = false;
    // C streams need a positioning call between a write and a following read (and back).
    enum class LastOp { none, read, write } last = LastOp::none;
};

// Registers the `file` class in the table on top of the stack and in the registry.
void register_file_class(HSQUIRRELVM v);

} // namespace acornlib

#endif
