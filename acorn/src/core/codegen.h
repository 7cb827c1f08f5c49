// Code generation for the compiler (the parser is in compiler.cpp): each function being compiled
// has a FuncState; CodeGen emits into the innermost one.
#pragma once

#include "lexer.h"
#include "opcodes.h"
#include "state.h"

#include <map>
#include <string>
#include <vector>

namespace acorn {

struct LocalVar {
    std::string name;
    uint32_t slot;
    bool captured;
    int debugIndex; // -1 for hidden slots
};

struct Loop {
    std::vector<size_t> breaks;
    std::vector<size_t> continues;
    int breakDepth;
    int continueDepth;
    int trapDepth;
    bool isSwitch;
};

struct FuncState {
    FuncState *parent = nullptr;
    Value protoV;
    FuncProto *fp = nullptr;
    std::vector<LocalVar> locals;
    int depth = 0;
    std::vector<Loop> loops;
    int trapDepth = 0;
    std::map<std::pair<int, uint64_t>, uint32_t> constIndex;
    std::vector<uint32_t> slotStores; // assignments compiled so far into each local slot
    // Line of the statement being compiled: every instruction is recorded with the line where
    // its statement starts, as the reference reports errors.
    SQInteger line = 1;
};

class CodeGen {
  protected:
    CodeGen(SharedState *ss, const Value &source) : ss_(ss), source_(source) {}

    // ---- code emission
    FuncProto *fp() { return fs_->fp; }
    size_t pc() { return fp()->code.size(); }
    void adjust(int delta); // the stack depth changes by delta
    size_t emitRaw(uint32_t word);
    size_t emit(OpCode op, uint32_t arg = 0); // keeps the stack depth in step
    size_t emitJump(OpCode op);               // to be patched
    void patchTo(size_t at, size_t target);
    void patchHere(size_t at) { patchTo(at, pc()); }
    void emitJumpBack(OpCode op, size_t target);
    void emitPop(int n);
    void emitInt(SQInteger n);
    uint32_t constant(const Value &val);
    uint32_t strConst(const std::string &s) { return constant(ss_->str(s)); }
    void loadValue(const Value &val);

    // ---- functions and scopes
    void openFunction(FuncState &fs, const Value &name, SQInteger line);
    Value closeFunction(); // the prototype
    // The local's value is the top of the stack (already counted in the depth).
    uint32_t declareLocal(const std::string &name, bool hidden = false);
    size_t scopeStart() const { return fs_->locals.size(); }
    void scopeEnd(size_t start, bool emitCode = true);
    int findLocal(FuncState *fs, const std::string &name);
    const LocalVar *localAt(uint32_t slot) const; // the live local in a slot, if any
    void noteStore(uint32_t slot);
    uint32_t storesTo(uint32_t slot) const;
    int findOuter(FuncState *fs, const std::string &name); // adds free variables on the way
    Loop &pushLoop(bool isSwitch);
    void popLoop(size_t breakTarget, size_t continueTarget);

    SharedState *ss_;
    Value source_;
    FuncState *fs_ = nullptr;
};

} // namespace acorn
