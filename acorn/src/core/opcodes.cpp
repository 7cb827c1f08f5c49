// The instruction tables made from ACORN_OPCODES and ACORN_FUSED_OPCODES, and the stack effect
// that the compiler and the verifier both take from them.
#include "opcodes.h"

#include "objects.h"

namespace acorn {

namespace {

constexpr OpInfo kPlainInfo[OP_PLAIN_COUNT] = {
#define ACORN_OP_INFO(name, operand, word, pops, pushes, flow)                                     \
    {#name, Operand::operand, Word::word, pops, pushes, Flow::flow, OP_##name},
    ACORN_OPCODES(ACORN_OP_INFO)
#undef ACORN_OP_INFO
};

// A fused instruction has the operand, stack effect and flow of the first instruction of its
// sequence: that is what it runs when it cannot run the whole sequence.
constexpr OpInfo fusedInfo(const char *name, OpCode first) {
    const OpInfo &f = kPlainInfo[first];
    return {name, f.operand, f.word, f.pops, f.pushes, f.flow, first};
}

} // namespace

const OpInfo kOpInfo[OP_COUNT] = {
#define ACORN_OP_INFO(name, operand, word, pops, pushes, flow) kPlainInfo[OP_##name],
    ACORN_OPCODES(ACORN_OP_INFO)
#undef ACORN_OP_INFO
#define ACORN_FUSED_INFO(name, length, op0, op1, op2, op3) fusedInfo(#name, OP_##op0),
        ACORN_FUSED_OPCODES(ACORN_FUSED_INFO)
#undef ACORN_FUSED_INFO
};

const FusedInfo kFusedInfo[OP_COUNT - OP_PLAIN_COUNT] = {
#define ACORN_FUSED_SEQUENCE(name, length, op0, op1, op2, op3)                                     \
    {length, {OP_##op0, OP_##op1, OP_##op2, OP_##op3}},
    ACORN_FUSED_OPCODES(ACORN_FUSED_SEQUENCE)
#undef ACORN_FUSED_SEQUENCE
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
