// Source text to a main closure's prototype.
#pragma once

#include "lexer.h"
#include "state.h"

namespace acorn {

struct CompileFailure {
    std::string message;
    SQInteger line;
    SQInteger column;
};

// Compiles a whole source into the prototype of its main function (a vararg function named
// "main"). Throws CompileFailure.
Value compileSource(SQVM *v, SQLEXREADFUNC read, SQUserPointer up, const char *sourcename);

} // namespace acorn
