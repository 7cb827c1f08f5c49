// Bytecode of the stack machine. Each instruction is one 32-bit word: the opcode in the low
// 8 bits and an argument in the high 24 bits; jumps take a signed offset from the next word.
#pragma once

#include <cstdint>

namespace acorn {

enum OpCode : uint8_t {
    OP_NOP,
    OP_LOADNULL,
    OP_LOADTRUE,
    OP_LOADFALSE,
    OP_LOADINT,    // signed argument
    OP_LOADK,      // constant
    OP_LOADLOCAL,  // slot
    OP_STORELOCAL, // slot = top (value stays)
    OP_LOADOUTER,
    OP_STOREOUTER,
    OP_POP,
    OP_POPN,
    OP_DUP,
    OP_DUP2,
    OP_LOADROOT,
    OP_GETGLOBAL, // constant name: this[name], else the root table
    OP_SETGLOBAL, // constant name: value stays
    OP_GET,       // obj key -> value
    OP_GETTHIS,   // obj key -> value, falling back to the root table
    OP_GETK,      // obj -> obj[constant]
    OP_SET,       // obj key value -> value; argument 1: this.x, falling back to the root table
    OP_NEWSLOT,   // obj key value -> value
    OP_DELETE,    // obj key -> removed value
    OP_PREPCALL,  // obj key -> function obj
    OP_CALL,      // callee this args... -> result; argument: count including this
    OP_TAILCALL,
    OP_RETURN,
    OP_RETURNNULL,
    OP_JMP,
    OP_JZ,  // pops
    OP_JNZ, // pops
    OP_AND, // falsy: keep and jump, else pop
    OP_OR,  // truthy: keep and jump, else pop
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_BAND,
    OP_BOR,
    OP_BXOR,
    OP_SHL,
    OP_SHR,
    OP_USHR,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_CMP3,
    OP_NEG,
    OP_NOT,
    OP_BNOT,
    OP_TYPEOF,
    OP_INSTANCEOF, // obj class -> bool
    OP_IN,         // key obj -> bool
    OP_CLONE,
    OP_NEWTABLE,
    OP_NEWARRAY,
    OP_APPEND,    // arr value -> arr
    OP_TABLESLOT, // table key value -> table
    OP_CLOSURE,   // defaults... -> closure; argument: child index
    OP_CLASS,     // [base] [attrs] -> class; argument: bit 0 has base, bit 1 has attributes
    OP_NEWMEMBER, // class key value attrs -> class; argument: 1 for static
    OP_INCLOCAL,  // argument: slot << 2 | postfix << 1 | decrement
    OP_INCOUTER,
    OP_INCFIELD,    // obj key -> value; argument: postfix << 1 | decrement, 4 for this.x
    OP_INCGLOBAL,   // next word: constant
    OP_FOREACH,     // argument: first hidden slot; next word: exit offset
    OP_PREPFOREACH, // argument: first hidden slot (container in it)
    OP_YIELD,
    OP_RESUME,
    OP_TRY,     // next word: catch offset
    OP_POPTRAP, // argument: count
    OP_THROW,
    OP_CLOSE, // close free variables from this slot up
    OP_GETBASE,
    OP_LINE, // debug info: a new source line starts (argument: the line)
    OP_COUNT
};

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
