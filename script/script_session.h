// What the host keeps about one script run: the run's description, the bus and the reporter it
// was given, and what the natives have done so far. The natives update it; the host reads it
// when the entry function has returned.
#pragma once

#include "acorn.h"

class CartridgeBus;
class OperationReporter;
struct ScriptRun;

struct ScriptSession {
    const ScriptRun &run;
    CartridgeBus &bus;
    OperationReporter &out;
    // The fill position of the run's buffer.
    int filled = 0;
    // A native has seen the user's cancel: every native call fails from then on, and the
    // interpreter's own output (the error report of the unwinding script) is not shown.
    bool canceled = false;
    // A device read delivered fewer bytes than the script asked for.
    bool readFellShort = false;
};

// The session of the interpreter `v`, kept as its foreign pointer. Null in a coroutine that
// the script made with newthread: such an interpreter has a foreign pointer of its own.
inline ScriptSession *session_of(HSQUIRRELVM v) {
    return static_cast<ScriptSession *>(sq_getforeignptr(v));
}
