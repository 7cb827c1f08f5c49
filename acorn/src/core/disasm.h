// A readable listing of compiled code, made from the instruction table: one line per
// instruction with its operand decoded (constants quoted, jump targets as addresses), nested
// functions after their parent.
#pragma once

#include <string>

namespace acorn {

struct FuncProto;

std::string disassemble(const FuncProto *fp);

} // namespace acorn
