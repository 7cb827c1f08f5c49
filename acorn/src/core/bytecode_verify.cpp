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

    // The effect of the instruction at pc; false for an invalid instruction or operand.
    bool effect(size_t pc, Effect &e) const {
        uint32_t ins = fp_->code[pc];
        uint32_t a = argOf(ins);
        auto jumpTo = [&](int64_t from) {
            e.jumps = true;
            e.target = from + sargOf(ins);
        };
        switch (opOf(ins)) {
        case OP_NOP:
        case OP_LINE:
            return true;
        case OP_LOADNULL:
        case OP_LOADTRUE:
        case OP_LOADFALSE:
        case OP_LOADINT:
        case OP_LOADROOT:
        case OP_NEWTABLE:
        case OP_NEWARRAY:
        case OP_GETBASE:
            e.pushes = 1;
            return true;
        case OP_LOADK:
            e.pushes = 1;
            return constant(a);
        case OP_LOADLOCAL:
            e.pushes = 1;
            return slot(a);
        case OP_STORELOCAL:
            e.pops = e.pushes = 1;
            return slot(a);
        case OP_LOADOUTER:
            e.pushes = 1;
            return outer(a);
        case OP_STOREOUTER:
            e.pops = e.pushes = 1;
            return outer(a);
        case OP_POP:
            e.pops = 1;
            return true;
        case OP_POPN:
            e.pops = static_cast<int>(a);
            return true;
        case OP_DUP:
            e.pops = 1;
            e.pushes = 2;
            return true;
        case OP_DUP2:
            e.pops = 2;
            e.pushes = 4;
            return true;
        case OP_GETGLOBAL:
            e.pushes = 1;
            return constant(a);
        case OP_SETGLOBAL:
            e.pops = e.pushes = 1;
            return constant(a);
        case OP_GET:
        case OP_GETTHIS:
        case OP_DELETE:
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_MOD:
        case OP_BAND:
        case OP_BOR:
        case OP_BXOR:
        case OP_SHL:
        case OP_SHR:
        case OP_USHR:
        case OP_EQ:
        case OP_NE:
        case OP_LT:
        case OP_LE:
        case OP_GT:
        case OP_GE:
        case OP_CMP3:
        case OP_INSTANCEOF:
        case OP_IN:
        case OP_APPEND:
            e.pops = 2;
            e.pushes = 1;
            return true;
        case OP_INCFIELD:
            e.pops = 2;
            e.pushes = 1;
            return a <= 7;
        case OP_GETK:
            e.pops = e.pushes = 1;
            return constant(a);
        case OP_SET:
            e.pops = 3;
            e.pushes = 1;
            return a <= 1;
        case OP_NEWSLOT:
        case OP_TABLESLOT:
            e.pops = 3;
            e.pushes = 1;
            return true;
        case OP_PREPCALL:
            e.pops = e.pushes = 2;
            return a <= 1;
        case OP_CALL:
        case OP_TAILCALL:
            e.pops = static_cast<int>(a) + 1;
            e.pushes = 1;
            return a >= 1;
        case OP_RETURN:
        case OP_THROW:
            e.pops = 1;
            e.falls = false;
            return true;
        case OP_RETURNNULL:
            e.falls = false;
            return true;
        case OP_JMP:
            e.falls = false;
            jumpTo(static_cast<int64_t>(pc) + 1);
            return true;
        case OP_JZ:
        case OP_JNZ:
            e.pops = 1;
            jumpTo(static_cast<int64_t>(pc) + 1);
            return true;
        case OP_AND:
        case OP_OR:
            // the tested value stays on the way to the target
            e.pops = 1;
            e.targetPushes = 1;
            jumpTo(static_cast<int64_t>(pc) + 1);
            return true;
        case OP_NEG:
        case OP_NOT:
        case OP_BNOT:
        case OP_TYPEOF:
        case OP_CLONE:
        case OP_RESUME:
            e.pops = e.pushes = 1;
            return true;
        case OP_CLOSURE:
            if (a >= fp_->children.size())
                return false;
            e.pops = static_cast<int>(fp_->children[a].fp->ndefaults);
            e.pushes = 1;
            return true;
        case OP_CLASS:
            e.pops = static_cast<int>((a & 1) + ((a >> 1) & 1));
            e.pushes = 1;
            return a <= 3;
        case OP_NEWMEMBER:
            e.pops = 4;
            e.pushes = 1;
            return a <= 1;
        case OP_INCLOCAL:
            e.pushes = 1;
            return slot(a >> 2);
        case OP_INCOUTER:
            e.pushes = 1;
            return outer(a >> 2);
        case OP_INCGLOBAL:
            e.pushes = 1;
            e.words = 2;
            return a <= 3 && pc + 1 < fp_->code.size() && constant(fp_->code[pc + 1]);
        case OP_PREPFOREACH:
            return slot(static_cast<uint64_t>(a) + 3);
        case OP_FOREACH:
            e.words = 2;
            if (pc + 1 >= fp_->code.size() || !slot(static_cast<uint64_t>(a) + 3))
                return false;
            e.jumps = true;
            e.target = static_cast<int64_t>(pc) + 2 + fp_->code[pc + 1];
            return true;
        case OP_YIELD:
            e.pops = 1;
            return true;
        case OP_TRY:
            // the error value is on the stack at the handler, and this try block is closed
            e.trapDelta = 1;
            e.targetPushes = 1;
            jumpTo(static_cast<int64_t>(pc) + 1);
            return true;
        case OP_POPTRAP:
            e.trapDelta = -static_cast<int>(a);
            return true;
        case OP_CLOSE:
            return slot(a);
        default:
            return false;
        }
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
