// Rewrites finished code with the fused instructions of ACORN_FUSED_OPCODES (see opcodes.h).
#pragma once

namespace acorn {

struct FuncProto;

// Fuses the code of fp (not of its nested functions). Running it again changes nothing.
void fuseCode(FuncProto *fp);

} // namespace acorn
