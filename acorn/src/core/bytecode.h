// Acorn's own compiled form of a closure, as writeclosuretofile saves it and loadfile reads it.
//
// Layout (integers little-endian):
//   header   0xFA 0xFA 'A' 'C' 'R' 'N', u16 version, u8 sizes of char, integer and float
//   function the closure's prototype (below)
//   defaults u32 count, that many values: the closure's default parameter values
//   end      'E' 'N' 'D' '.'
// A prototype is 'P', its name (string or null) and source (string), u32 line, parameter
// count, default count, u8 flags (1 varargs, 2 generator, 4 debug info), u32 stack size, the
// code (u32 count, the words, then one u32 line per word), the constants, the local
// variables (name, slot, first and end pc), the free variables (u8 from a local, u32 index,
// name) and the nested prototypes. A value is a u8 kind (0 null, 1 false, 2 true, 3 integer,
// 4 float, 5 string) and its bytes (u32 length first for a string).
//
// Any other file starting with 0xFA 0xFA is compiled code of another interpreter. Reading
// treats the bytes as untrusted: every count and index is checked, and the code of each
// function is verified (operands, jumps, stack depth and try blocks) before it can run.
#pragma once

#include "state.h"

namespace acorn {

constexpr uint16_t kBytecodeVersion = 1;

// Writes the closure; raises a script error for what cannot be written.
void writeClosure(SQVM *v, const Value &closure, SQWRITEFUNC write, SQUserPointer up);

// Reads a closure (with the VM's current root table); raises a script error for anything
// that is not a complete, valid file of this version.
Value readClosure(SQVM *v, SQREADFUNC read, SQUserPointer up);

// Checks a prototype read from outside and its children: operands, jumps, stack depth, try
// blocks. parentStack and parentOuters bound the free variables it takes from its parent
// (both 0 for the outermost function). Returns an empty string or what is wrong.
std::string verifyProto(const FuncProto *fp, uint32_t parentStack, size_t parentOuters);

} // namespace acorn
