// Fusing common instruction sequences (see opcodes.h): only the opcode of a sequence's first
// word changes, so code size, jump targets and lines stay as they are.
#include "fuse.h"

#include "objects.h"
#include "opcodes.h"

namespace acorn {

namespace {

// The plain instruction a word holds (unused words of code read from a file may hold anything).
OpCode plainOf(uint32_t w) {
    return opOf(w) < OP_COUNT ? opInfo(opOf(w)).first : OP_COUNT;
}

// The first fused instruction whose sequence starts at pc, else the plain instruction there.
OpCode fusedAt(const std::vector<uint32_t> &code, size_t pc) {
    for (int f = 0; f < OP_COUNT - OP_PLAIN_COUNT; ++f) {
        const FusedInfo &seq = kFusedInfo[f];
        if (pc + static_cast<size_t>(seq.length) > code.size())
            continue;
        bool match = true;
        for (int i = 0; i < seq.length && match; ++i)
            match = plainOf(code[pc + static_cast<size_t>(i)]) == seq.ops[i];
        if (match)
            return static_cast<OpCode>(OP_PLAIN_COUNT + f);
    }
    return plainOf(code[pc]);
}

} // namespace

void fuseCode(FuncProto *fp) {
    std::vector<uint32_t> &code = fp->code;
    for (size_t pc = 0; pc < code.size(); ++pc) {
        const OpCode op = fusedAt(code, pc);
        if (op == OP_COUNT)
            continue;
        code[pc] = (code[pc] & ~0xffu) | op;
        // the second word of an instruction is data, never the start of a sequence
        if (opInfo(op).word != Word::None)
            ++pc;
    }
}

} // namespace acorn
