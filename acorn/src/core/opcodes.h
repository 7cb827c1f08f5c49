// Bytecode of the stack machine. Each instruction is one 32-bit word: the opcode in the low
// 8 bits and an argument in the high 24 bits; jumps take a signed offset from the next word.
//
// ACORN_OPCODES is the one description of the instruction set: the enum, the compiler's stack
// depth, the verifier of compiled files, the interpreter's dispatch table and the disassembler
// are all made from it. Columns:
//   name     OP_<name>
//   operand  what the argument is (Operand below)
//   word     what a second instruction word holds (Word below)
//   pops     values taken from the stack (a fixed count or a Count rule)
//   pushes   values left on the stack after the fall-through path
//   flow     where control goes next (Flow below)
#pragma once

#include <cstdint>

namespace acorn {

enum class Operand : uint8_t {
    None,     // unused
    SInt,     // signed integer
    Const,    // constant index
    Slot,     // local slot
    Outer,    // free variable index
    Count,    // a count (values, try blocks)
    Args,     // argument count including 'this' (at least 1)
    Child,    // index of a nested function prototype
    Flags1,   // flag bits, at most 1
    Flags3,   // flag bits, at most 3
    Flags7,   // flag bits, at most 7
    IncSlot,  // slot << 2 | postfix << 1 | decrement
    IncOuter, // free variable << 2 | postfix << 1 | decrement
    Jump,     // signed offset from the next word
    Loop,     // first of the four hidden slots of a foreach
    Line,     // a source line
};

enum class Word : uint8_t {
    None,
    Const, // a constant index
    Exit,  // an unsigned forward offset from the word after it
};

// Stack counts that depend on the argument (or, for closures, on the nested function).
enum Count : int8_t {
    kPopsArg = -1,      // the argument
    kPopsCall = -2,     // the argument plus the callee
    kPopsDefaults = -3, // the default values of the nested function
    kPopsClass = -4,    // the base class (bit 0) and the attributes (bit 1)
};

enum class Flow : uint8_t {
    Next,    // the next instruction
    Goto,    // the jump target only
    Branch,  // the next instruction or the jump target, with the same stack
    Keep,    // the next instruction, or the jump target keeping the popped value
    Try,     // opens a try block; its handler (the jump target) gets the error pushed
    Untrap,  // closes as many try blocks as the argument
    End,     // leaves the function
    Foreach, // the next instruction or the loop's exit (the second word)
};

// clang-format off
#define ACORN_OPCODES(X)                                                                       \
    X(NOP,         None,     None,  0, 0, Next)                                                \
    X(LOADNULL,    None,     None,  0, 1, Next)                                                \
    X(LOADTRUE,    None,     None,  0, 1, Next)                                                \
    X(LOADFALSE,   None,     None,  0, 1, Next)                                                \
    X(LOADINT,     SInt,     None,  0, 1, Next)                                                \
    X(LOADK,       Const,    None,  0, 1, Next)                                                \
    X(LOADLOCAL,   Slot,     None,  0, 1, Next)                                                \
    X(STORELOCAL,  Slot,     None,  1, 1, Next)  /* slot = top (value stays) */                \
    X(LOADOUTER,   Outer,    None,  0, 1, Next)                                                \
    X(STOREOUTER,  Outer,    None,  1, 1, Next)                                                \
    X(POP,         None,     None,  1, 0, Next)                                                \
    X(POPN,        Count,    None,  kPopsArg, 0, Next)                                         \
    X(DUP,         None,     None,  1, 2, Next)                                                \
    X(DUP2,        None,     None,  2, 4, Next)                                                \
    X(LOADROOT,    None,     None,  0, 1, Next)                                                \
    X(GETGLOBAL,   Const,    None,  0, 1, Next)  /* this[name], else the root table */         \
    X(SETGLOBAL,   Const,    None,  1, 1, Next)  /* value stays */                             \
    X(GET,         None,     None,  2, 1, Next)  /* obj key -> value */                        \
    X(GETTHIS,     None,     None,  2, 1, Next)  /* falling back to the root table */          \
    X(GETK,        Const,    None,  1, 1, Next)  /* obj -> obj[constant] */                    \
    X(SET,         Flags1,   None,  3, 1, Next)  /* obj key value -> value; 1: this.x */       \
    X(NEWSLOT,     None,     None,  3, 1, Next)  /* obj key value -> value */                  \
    X(DELETE,      None,     None,  2, 1, Next)  /* obj key -> removed value */                \
    X(PREPCALL,    Flags1,   None,  2, 2, Next)  /* obj key -> function obj */                 \
    X(CALL,        Args,     None,  kPopsCall, 1, Next) /* callee this args... -> result */    \
    X(TAILCALL,    Args,     None,  kPopsCall, 1, Next)                                        \
    X(RETURN,      None,     None,  1, 0, End)                                                 \
    X(RETURNNULL,  None,     None,  0, 0, End)                                                 \
    X(JMP,         Jump,     None,  0, 0, Goto)                                                \
    X(JZ,          Jump,     None,  1, 0, Branch)                                              \
    X(JNZ,         Jump,     None,  1, 0, Branch)                                              \
    X(AND,         Jump,     None,  1, 0, Keep)  /* falsy: keep and jump, else pop */          \
    X(OR,          Jump,     None,  1, 0, Keep)  /* truthy: keep and jump, else pop */         \
    X(ADD,         None,     None,  2, 1, Next)                                                \
    X(SUB,         None,     None,  2, 1, Next)                                                \
    X(MUL,         None,     None,  2, 1, Next)                                                \
    X(DIV,         None,     None,  2, 1, Next)                                                \
    X(MOD,         None,     None,  2, 1, Next)                                                \
    X(BAND,        None,     None,  2, 1, Next)                                                \
    X(BOR,         None,     None,  2, 1, Next)                                                \
    X(BXOR,        None,     None,  2, 1, Next)                                                \
    X(SHL,         None,     None,  2, 1, Next)                                                \
    X(SHR,         None,     None,  2, 1, Next)                                                \
    X(USHR,        None,     None,  2, 1, Next)                                                \
    X(EQ,          None,     None,  2, 1, Next)                                                \
    X(NE,          None,     None,  2, 1, Next)                                                \
    X(LT,          None,     None,  2, 1, Next)                                                \
    X(LE,          None,     None,  2, 1, Next)                                                \
    X(GT,          None,     None,  2, 1, Next)                                                \
    X(GE,          None,     None,  2, 1, Next)                                                \
    X(CMP3,        None,     None,  2, 1, Next)                                                \
    X(NEG,         None,     None,  1, 1, Next)                                                \
    X(NOT,         None,     None,  1, 1, Next)                                                \
    X(BNOT,        None,     None,  1, 1, Next)                                                \
    X(TYPEOF,      None,     None,  1, 1, Next)                                                \
    X(INSTANCEOF,  None,     None,  2, 1, Next)  /* obj class -> bool */                       \
    X(IN,          None,     None,  2, 1, Next)  /* key obj -> bool */                         \
    X(CLONE,       None,     None,  1, 1, Next)                                                \
    X(NEWTABLE,    None,     None,  0, 1, Next)                                                \
    X(NEWARRAY,    None,     None,  0, 1, Next)                                                \
    X(APPEND,      None,     None,  2, 1, Next)  /* arr value -> arr */                        \
    X(TABLESLOT,   None,     None,  3, 1, Next)  /* table key value -> table */                \
    X(CLOSURE,     Child,    None,  kPopsDefaults, 1, Next) /* defaults... -> closure */       \
    X(CLASS,       Flags3,   None,  kPopsClass, 1, Next) /* [base] [attrs] -> class */         \
    X(NEWMEMBER,   Flags1,   None,  4, 1, Next)  /* class key value attrs -> class; static */  \
    X(INCLOCAL,    IncSlot,  None,  0, 1, Next)                                                \
    X(INCOUTER,    IncOuter, None,  0, 1, Next)                                                \
    X(INCFIELD,    Flags7,   None,  2, 1, Next)  /* obj key -> value; 4: this.x */             \
    X(INCGLOBAL,   Flags3,   Const, 0, 1, Next)                                                \
    X(FOREACH,     Loop,     Exit,  0, 0, Foreach)                                             \
    X(PREPFOREACH, Loop,     None,  0, 0, Next)  /* the container is in the first slot */      \
    X(YIELD,       None,     None,  1, 0, Next)                                                \
    X(RESUME,      None,     None,  1, 1, Next)                                                \
    X(TRY,         Jump,     None,  0, 0, Try)                                                 \
    X(POPTRAP,     Count,    None,  0, 0, Untrap)                                              \
    X(THROW,       None,     None,  1, 0, End)                                                 \
    X(CLOSE,       Slot,     None,  0, 0, Next)  /* close free variables from this slot up */  \
    X(GETBASE,     None,     None,  0, 1, Next)                                                \
    X(LINE,        Line,     None,  0, 0, Next)  /* debug info: a statement starts */

// Fused instructions: the interpreter's shortcuts for common sequences. A fused instruction
// replaces only the opcode of the first word of its sequence and means exactly that sequence:
// its handler reads the operands from the words in place, runs the whole sequence at once when
// the values allow (integers, an array item) and skips it, and otherwise runs the first
// instruction alone. The other words stay as they were, so a jump into the middle of the
// sequence still runs the right code. `fuseCode` (fuse.cpp) rewrites finished code with this
// table, first matching row first; the compiled form holds only the plain sequences.
// Columns: name, length, the sequence (unused places NOP).
#define ACORN_FUSED_OPCODES(F)                                                                 \
    F(LI_LT_JZ,       4, LOADLOCAL,  LOADINT,   LT,   JZ)                                      \
    F(LI_LE_JZ,       4, LOADLOCAL,  LOADINT,   LE,   JZ)                                      \
    F(LI_GT_JZ,       4, LOADLOCAL,  LOADINT,   GT,   JZ)                                      \
    F(LI_GE_JZ,       4, LOADLOCAL,  LOADINT,   GE,   JZ)                                      \
    F(LI_EQ_JZ,       4, LOADLOCAL,  LOADINT,   EQ,   JZ)                                      \
    F(LI_NE_JZ,       4, LOADLOCAL,  LOADINT,   NE,   JZ)                                      \
    F(LL_LT_JZ,       4, LOADLOCAL,  LOADLOCAL, LT,   JZ)                                      \
    F(LL_LE_JZ,       4, LOADLOCAL,  LOADLOCAL, LE,   JZ)                                      \
    F(LL_GT_JZ,       4, LOADLOCAL,  LOADLOCAL, GT,   JZ)                                      \
    F(LL_GE_JZ,       4, LOADLOCAL,  LOADLOCAL, GE,   JZ)                                      \
    F(LL_EQ_JZ,       4, LOADLOCAL,  LOADLOCAL, EQ,   JZ)                                      \
    F(LL_NE_JZ,       4, LOADLOCAL,  LOADLOCAL, NE,   JZ)                                      \
    F(LI_ADD,         3, LOADLOCAL,  LOADINT,   ADD,  NOP)                                     \
    F(LI_SUB,         3, LOADLOCAL,  LOADINT,   SUB,  NOP)                                     \
    F(LI_MUL,         3, LOADLOCAL,  LOADINT,   MUL,  NOP)                                     \
    F(LI_BAND,        3, LOADLOCAL,  LOADINT,   BAND, NOP)                                     \
    F(LI_BOR,         3, LOADLOCAL,  LOADINT,   BOR,  NOP)                                     \
    F(LI_BXOR,        3, LOADLOCAL,  LOADINT,   BXOR, NOP)                                     \
    F(LI_SHL,         3, LOADLOCAL,  LOADINT,   SHL,  NOP)                                     \
    F(LI_SHR,         3, LOADLOCAL,  LOADINT,   SHR,  NOP)                                     \
    F(LI_USHR,        3, LOADLOCAL,  LOADINT,   USHR, NOP)                                     \
    F(LL_ADD,         3, LOADLOCAL,  LOADLOCAL, ADD,  NOP)                                     \
    F(LL_SUB,         3, LOADLOCAL,  LOADLOCAL, SUB,  NOP)                                     \
    F(LL_MUL,         3, LOADLOCAL,  LOADLOCAL, MUL,  NOP)                                     \
    F(LL_BAND,        3, LOADLOCAL,  LOADLOCAL, BAND, NOP)                                     \
    F(LL_BOR,         3, LOADLOCAL,  LOADLOCAL, BOR,  NOP)                                     \
    F(LL_BXOR,        3, LOADLOCAL,  LOADLOCAL, BXOR, NOP)                                     \
    F(LL_SHL,         3, LOADLOCAL,  LOADLOCAL, SHL,  NOP)                                     \
    F(LL_SHR,         3, LOADLOCAL,  LOADLOCAL, SHR,  NOP)                                     \
    F(LL_USHR,        3, LOADLOCAL,  LOADLOCAL, USHR, NOP)                                     \
    F(LL_GET,         3, LOADLOCAL,  LOADLOCAL, GET,  NOP)                                     \
    F(I_ADD,          2, LOADINT,    ADD,       NOP,  NOP)                                     \
    F(I_SUB,          2, LOADINT,    SUB,       NOP,  NOP)                                     \
    F(I_MUL,          2, LOADINT,    MUL,       NOP,  NOP)                                     \
    F(I_BAND,         2, LOADINT,    BAND,      NOP,  NOP)                                     \
    F(I_BOR,          2, LOADINT,    BOR,       NOP,  NOP)                                     \
    F(I_BXOR,         2, LOADINT,    BXOR,      NOP,  NOP)                                     \
    F(I_SHL,          2, LOADINT,    SHL,       NOP,  NOP)                                     \
    F(I_SHR,          2, LOADINT,    SHR,       NOP,  NOP)                                     \
    F(I_USHR,         2, LOADINT,    USHR,      NOP,  NOP)                                     \
    F(SETLOCAL_POP,   2, STORELOCAL, POP,       NOP,  NOP)                                     \
    F(INCLOCAL_POP,   2, INCLOCAL,   POP,       NOP,  NOP)
// clang-format on

enum OpCode : uint8_t {
#define ACORN_OP_ENUM(name, operand, word, pops, pushes, flow) OP_##name,
    ACORN_OPCODES(ACORN_OP_ENUM)
#undef ACORN_OP_ENUM
        OP_PLAIN_COUNT, // the instructions of the compiled form end here
    OP_FUSED_BEFORE = OP_PLAIN_COUNT - 1,
#define ACORN_FUSED_ENUM(name, length, op0, op1, op2, op3) OP_##name,
    ACORN_FUSED_OPCODES(ACORN_FUSED_ENUM)
#undef ACORN_FUSED_ENUM
        OP_COUNT
};

// The sequence a fused instruction stands for.
struct FusedInfo {
    int length;
    OpCode ops[4];
};
extern const FusedInfo kFusedInfo[OP_COUNT - OP_PLAIN_COUNT];

struct OpInfo {
    const char *name;
    Operand operand;
    Word word;
    int8_t pops; // a count, or a Count rule
    int8_t pushes;
    Flow flow;
    OpCode first; // a fused instruction: the first of its sequence; else the instruction itself
};

extern const OpInfo kOpInfo[OP_COUNT];

inline const OpInfo &opInfo(uint8_t op) {
    return kOpInfo[op];
}

struct FuncProto;

// The values the instruction takes from the stack (its Count rule applied) and the values it
// leaves; false for an argument outside what its rule allows (a child index out of range).
bool stackEffect(uint32_t ins, const FuncProto *fp, int *pops, int *pushes);

// A word with a fused instruction turned back into the first of its sequence.
inline uint32_t unfused(uint32_t ins) {
    return (ins & ~0xffu) | opInfo(static_cast<uint8_t>(ins & 0xff)).first;
}

inline uint32_t makeOp(OpCode op, uint32_t arg = 0) {
    return static_cast<uint32_t>(op) | (arg << 8);
}
inline OpCode opOf(uint32_t ins) {
    return static_cast<OpCode>(ins & 0xff);
}
inline uint32_t argOf(uint32_t ins) {
    return ins >> 8;
}
inline int32_t sargOf(uint32_t ins) {
    return static_cast<int32_t>(ins) >> 8;
}

} // namespace acorn
