// The listing of compiled code (see disasm.h).
#include "disasm.h"

#include "objects.h"
#include "opcodes.h"
#include "vm.h"

#include <cstdio>

namespace acorn {

namespace {

// Formats up to two integers into a 64-byte buffer, so longer text is cut short; a format that
// uses only one integer ignores the second.
std::string format(const char *fmt, long long a, long long b = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A constant index past the table prints "?", and string constants are quoted so they stand apart
// from names and numbers.
std::string constantText(const FuncProto *fp, uint64_t k) {
    if (k >= fp->consts.size())
        return "?";
    const Value &c = fp->consts[k];
    if (c.type == OT_STRING)
        return "\"" + rawToString(c) + "\"";
    return rawToString(c);
}

// The operand of the instruction at pc, decoded by its kind.
std::string operandText(const FuncProto *fp, size_t pc) {
    const uint32_t ins = fp->code[pc];
    const OpInfo &info = opInfo(opOf(ins));
    const uint32_t a = argOf(ins);
    // The address after the whole instruction: two-word instructions take pc and pc+1. Jumps count
    // from here, so a two-word jump at pc 10 with offset -3 targets 12 - 3 = 9.
    const auto next = static_cast<long long>(pc) + (info.word != Word::None ? 2 : 1);
    std::string text;
    switch (info.operand) {
    case Operand::None:
        break;
    case Operand::SInt:
        text = format("%lld", sargOf(ins));
        break;
    case Operand::Const:
        text = format("k%lld ", a) + constantText(fp, a);
        break;
    case Operand::Slot:
    case Operand::Loop:
        text = format("s%lld", a);
        break;
    case Operand::Outer:
        text = format("o%lld", a);
        break;
    case Operand::Count:
    case Operand::Args:
    case Operand::Line:
        text = format("%lld", a);
        break;
    case Operand::Child:
        text = format("f%lld", a);
        break;
    case Operand::Flags1:
    case Operand::Flags3:
    case Operand::Flags7:
        text = format("#%lld", a);
        break;
    case Operand::IncSlot:
        // The slot sits above the low two bits, which hold a small number: a = 13 prints "s3 #1".
        text = format("s%lld #%lld", a >> 2, a & 3);
        break;
    case Operand::IncOuter:
        text = format("o%lld #%lld", a >> 2, a & 3);
        break;
    case Operand::Jump:
        text = format("-> %lld", next + sargOf(ins));
        break;
    }
    // The check keeps a two-word instruction cut short at the end of the code from reading past
    // it. A non-constant word is an unsigned exit offset from next.
    if (info.word != Word::None && pc + 1 < fp->code.size()) {
        const uint32_t w = fp->code[pc + 1];
        if (!text.empty())
            text += ' ';
        text += info.word == Word::Const ? format("k%lld ", w) + constantText(fp, w)
                                         : format("exit -> %lld", next + w);
    }
    return text;
}

void list(const FuncProto *fp, const std::string &path, std::string &out) {
    out += "function " + path + " " +
           (fp->name.type == OT_STRING ? rawToString(fp->name) : std::string("(anonymous)")) +
           format(": %lld params, stack %lld\n", fp->nparams, fp->maxstack);
    for (size_t pc = 0; pc < fp->code.size(); ++pc) {
        const uint32_t ins = fp->code[pc];
        // Unknown opcodes print "?" with no operand, and their following word is not skipped.
        const char *name = opOf(ins) < OP_COUNT ? opInfo(opOf(ins)).name : "?";
        std::string line = format("%5lld  line %-5lld ", static_cast<long long>(pc),
                                  pc < fp->lines.size() ? fp->lines[pc] : 0);
        line += name;
        if (opOf(ins) < OP_COUNT) {
            std::string operand = operandText(fp, pc);
            if (!operand.empty())
                line += std::string(line.size() < 34 ? 34 - line.size() : 1, ' ') + operand;
            if (opInfo(opOf(ins)).word != Word::None)
                ++pc;
        }
        out += line + "\n";
    }
    // Children follow their parent, numbered by position in the path: "f.0", then "f.0.1".
    for (size_t i = 0; i < fp->children.size(); ++i)
        list(fp->children[i].fp, path + "." + std::to_string(i), out);
}

} // namespace

std::string disassemble(const FuncProto *fp) {
    std::string out;
    list(fp, "f", out);
    return out;
}

} // namespace acorn
