// The instruction table made from ACORN_OPCODES, and the stack effect that the compiler and the
// verifier both take from it.
#include "opcodes.h"

#include "objects.h"

namespace acorn {

const OpInfo kOpInfo[OP_COUNT] = {
#define ACORN_OP_INFO(name, operand, word, pops, pushes, flow)                                     \
    {#name, Operand::operand, Word::word, pops, pushes, Flow::flow},
    ACORN_OPCODES(ACORN_OP_INFO)
#undef ACORN_OP_INFO
};

bool stackEffect(uint32_t ins, const FuncProto *fp, int *pops, int *pushes) {
    const OpInfo &info = opInfo(opOf(ins));
    const uint32_t a = argOf(ins);
    *pushes = info.pushes;
    switch (info.pops) {
    case kPopsArg:
        *pops = static_cast<int>(a);
        return true;
    case kPopsCall:
        *pops = static_cast<int>(a) + 1;
        return true;
    case kPopsDefaults:
        if (a >= fp->children.size())
            return false;
        *pops = static_cast<int>(fp->children[a].fp->ndefaults);
        return true;
    case kPopsClass:
        *pops = static_cast<int>((a & 1) + ((a >> 1) & 1));
        return true;
    default:
        *pops = info.pops;
        return true;
    }
}

} // namespace acorn
