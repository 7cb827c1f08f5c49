// Verification of code read from a file: the interpreter loop trusts its code (operand indices,
// jump targets, stack depth), so code that the compiler did not produce in this process is
// checked against the same rules before it runs.
#include "bytecode.h"

#include "opcodes.h"

namespace acorn {

namespace {

// What an instruction does to the stack and where control goes next.
struct Effect {
    int pops = 0;
    int pushes = 0;
    bool falls = true;    // continues with the next instruction
    bool jumps = false;   // also goes to target
    int64_t target = 0;   // jump target
    int words = 1;        // instruction words (a second word holds data)
    int trapDelta = 0;    // try blocks opened (+1) or closed (-n) on the way to the next word
    int targetPushes = 0; // values pushed on the way to the target instead of 'pushes'
    int targetTraps = 0;  // try blocks changed on the way to the target
};

struct State {
    int64_t depth = -1; // -1: not reached yet
    int64_t traps = 0;
};

class Verifier {
  public:
    Verifier(const FuncProto *fp, uint32_t parentStack, size_t parentOuters)
        : fp_(fp), parentStack_(parentStack), parentOuters_(parentOuters) {}

    std::string run() {
        std::string err = header();
        if (!err.empty())
            return err;
        err = code();
        if (!err.empty())
            return err;
        for (const Value &c : fp_->children) {
            err = verifyProto(c.fp, fp_->maxstack, fp_->outers.size());
            if (!err.empty())
                return err;
        }
        return std::string();
    }

  private:
    std::string header() {
        const FuncProto *fp = fp_;
        if (fp->nparams < 1 || fp->ndefaults >= fp->nparams)
            return "bad parameter counts";
        if (fp->varargs && fp->ndefaults > 0)
            return "bad parameter counts";
        if (static_cast<uint64_t>(fp->nparams) + (fp->varargs ? 1 : 0) > fp->maxstack)
            return "the stack is smaller than the parameters";
        if (fp->code.empty() || fp->lines.size() != fp->code.size())
            return "a function without code";
        for (const LocalInfo &l : fp->locals)
            if (l.reg >= fp->maxstack || l.startpc > l.endpc || l.endpc > fp->code.size())
                return "a local variable out of range";
        for (const OuterInfo &o : fp->outers)
            if (o.fromLocal ? o.index >= parentStack_ : o.index >= parentOuters_)
                return "a free variable out of range";
        for (const Value &c : fp->consts)
            if (c.type != OT_NULL && c.type != OT_BOOL && c.type != OT_INTEGER &&
                c.type != OT_FLOAT && c.type != OT_STRING)
                return "a constant of the wrong kind";
        return std::string();
    }

    bool slot(uint64_t s) const { return s < fp_->maxstack; }
    bool constant(uint64_t k) const { return k < fp_->consts.size(); }
    bool outer(uint64_t o) const { return o < fp_->outers.size(); }

    bool operandOk(Operand kind, uint32_t a) const {
        switch (kind) {
        case Operand::Const:
            return constant(a);
        case Operand::Slot:
            return slot(a);
        case Operand::Outer:
            return outer(a);
        case Operand::Args:
            return a >= 1;
        case Operand::Flags1:
            return a <= 1;
        case Operand::Flags3:
            return a <= 3;
        case Operand::Flags7:
            return a <= 7;
        case Operand::IncSlot:
            return slot(a >> 2);
        case Operand::IncOuter:
            return outer(a >> 2);
        case Operand::Loop:
            return slot(static_cast<uint64_t>(a) + 3);
        case Operand::None:
        case Operand::SInt:
        case Operand::Count:
        case Operand::Child: // checked with the stack effect
        case Operand::Jump:
        case Operand::Line:
            return true;
        }
        return false;
    }

    // The effect of the instruction at pc; false for an invalid instruction or operand.
    bool effect(size_t pc, Effect &e) const {
        const uint32_t ins = fp_->code[pc];
        // fused instructions are the interpreter's own; the compiled form holds the sequences
        if (opOf(ins) >= OP_PLAIN_COUNT)
            return false;
        const OpInfo &info = opInfo(opOf(ins));
        const uint32_t a = argOf(ins);
        if (!operandOk(info.operand, a) || !stackEffect(ins, fp_, &e.pops, &e.pushes))
            return false;
        if (info.word != Word::None) {
            e.words = 2;
            if (pc + 1 >= fp_->code.size())
                return false;
            if (info.word == Word::Const && !constant(fp_->code[pc + 1]))
                return false;
        }
        const int64_t next = static_cast<int64_t>(pc) + e.words;
        switch (info.flow) {
        case Flow::Next:
            return true;
        case Flow::Goto:
            e.falls = false;
            e.jumps = true;
            e.target = next + sargOf(ins);
            return true;
        case Flow::Branch:
            e.jumps = true;
            e.target = next + sargOf(ins);
            return true;
        case Flow::Keep:
            // the tested value stays on the way to the target
            e.jumps = true;
            e.target = next + sargOf(ins);
            e.targetPushes = 1;
            return true;
        case Flow::Try:
            // the error value is on the stack at the handler, and this try block is closed
            e.trapDelta = 1;
            e.jumps = true;
            e.target = next + sargOf(ins);
            e.targetPushes = 1;
            return true;
        case Flow::Untrap:
            e.trapDelta = -static_cast<int>(a);
            return true;
        case Flow::End:
            e.falls = false;
            return true;
        case Flow::Foreach:
            e.jumps = true;
            e.target = next + fp_->code[pc + 1];
            return true;
        }
        return false;
    }

    std::string code() {
        const size_t n = fp_->code.size();
        std::vector<State> states(n);
        std::vector<bool> data(n, false); // second words of two-word instructions
        std::vector<size_t> work;
        auto reach = [&](int64_t pc, int64_t depth, int64_t traps) -> bool {
            if (pc < 0 || static_cast<size_t>(pc) >= n || data[static_cast<size_t>(pc)])
                return false;
            State &s = states[static_cast<size_t>(pc)];
            if (s.depth < 0) {
                s.depth = depth;
                s.traps = traps;
                work.push_back(static_cast<size_t>(pc));
                return true;
            }
            return s.depth == depth && s.traps == traps;
        };
        reach(0, static_cast<int64_t>(fp_->nparams) + (fp_->varargs ? 1 : 0), 0);
        while (!work.empty()) {
            size_t pc = work.back();
            work.pop_back();
            State s = states[pc];
            Effect e;
            if (!effect(pc, e))
                return "an invalid instruction at " + std::to_string(pc);
            if (e.words == 2) {
                if (states[pc + 1].depth >= 0)
                    return "a jump into an instruction at " + std::to_string(pc + 1);
                data[pc + 1] = true;
            }
            if (s.depth < e.pops)
                return "the stack runs empty at " + std::to_string(pc);
            int64_t after = s.depth - e.pops + e.pushes;
            if (after > fp_->maxstack || s.depth > fp_->maxstack)
                return "the stack overflows at " + std::to_string(pc);
            if (opOf(fp_->code[pc]) == OP_FOREACH &&
                s.depth != static_cast<int64_t>(argOf(fp_->code[pc])) + 4)
                return "a loop with the wrong stack at " + std::to_string(pc);
            int64_t traps = s.traps + e.trapDelta;
            if (traps < 0)
                return "a try block closed twice at " + std::to_string(pc);
            if (e.falls && !reach(static_cast<int64_t>(pc) + e.words, after, traps))
                return "inconsistent code after " + std::to_string(pc);
            if (e.jumps) {
                int64_t targetDepth =
                    s.depth - e.pops + (e.targetPushes ? e.targetPushes : e.pushes);
                if (targetDepth > fp_->maxstack ||
                    !reach(e.target, targetDepth, s.traps + e.targetTraps))
                    return "a bad jump at " + std::to_string(pc);
            }
        }
        return std::string();
    }

    const FuncProto *fp_;
    uint32_t parentStack_;
    size_t parentOuters_;
};

} // namespace

std::string verifyProto(const FuncProto *fp, uint32_t parentStack, size_t parentOuters) {
    return Verifier(fp, parentStack, parentOuters).run();
}

} // namespace acorn
