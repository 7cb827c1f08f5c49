// Code generation for the compiler: the state of each function being compiled, emitting
// instructions with their stack effect, jump patching, the constant pool, scopes of locals and
// the resolution of free variables.
#include "codegen.h"

#include "fuse.h"

#include <cstring>

namespace acorn {

void CodeGen::adjust(int delta) {
    fs_->depth += delta;
    if (fs_->depth > static_cast<int>(fp()->maxstack))
        fp()->maxstack = static_cast<uint32_t>(fs_->depth);
}

size_t CodeGen::emitRaw(uint32_t word) {
    fp()->code.push_back(word);
    fp()->lines.push_back(static_cast<uint32_t>(fs_->line));
    return fp()->code.size() - 1;
}

size_t CodeGen::emit(OpCode op, uint32_t arg) {
    const uint32_t ins = makeOp(op, arg);
    int pops = 0, pushes = 0;
    // the depth of the fall-through path; where paths meet the parser sets it
    stackEffect(ins, fp(), &pops, &pushes);
    adjust(pushes - pops);
    return emitRaw(ins);
}

size_t CodeGen::emitJump(OpCode op) {
    size_t at = emit(op);
    return at;
}

// Jumps are emitted before their target is known (forward jumps of if, loops, break, the
// handlers of try) and patched once it is: the offset counts from the word after the jump, in
// the instruction's 24 signed bits.
void CodeGen::patchTo(size_t at, size_t target) {
    int32_t off = static_cast<int32_t>(target) - static_cast<int32_t>(at) - 1;
    if (off >= (1 << 23) || off < -(1 << 23))
        Lexer::error("function too big");
    uint32_t &w = fp()->code[at];
    w = (w & 0xff) | (static_cast<uint32_t>(off) << 8);
}

void CodeGen::emitJumpBack(OpCode op, size_t target) {
    size_t at = emit(op);
    patchTo(at, target);
}

void CodeGen::emitPop(int n) {
    if (n == 1)
        emit(OP_POP);
    else if (n > 1)
        emit(OP_POPN, static_cast<uint32_t>(n));
}

// Integers that fit the 24-bit argument are immediates; larger ones go to the constant pool.
void CodeGen::emitInt(SQInteger n) {
    if (n >= -(1 << 23) && n < (1 << 23))
        emit(OP_LOADINT, static_cast<uint32_t>(n) & 0xffffff);
    else
        emit(OP_LOADK, constant(Value(n)));
}

// The constant pool holds each value once, told apart by type and bits: 1 and 1.0 are two
// constants, and so are 0.0 and -0.0; strings are interned, so their address is their identity.
uint32_t CodeGen::constant(const Value &val) {
    uint64_t bits = 0;
    if (val.type == OT_FLOAT)
        std::memcpy(&bits, &val.f, sizeof val.f);
    else if (val.type == OT_INTEGER || val.type == OT_BOOL)
        bits = static_cast<uint32_t>(val.i);
    else
        bits = reinterpret_cast<uintptr_t>(val.raw);
    auto key = std::make_pair(static_cast<int>(val.type), bits);
    auto it = fs_->constIndex.find(key);
    if (it != fs_->constIndex.end())
        return it->second;
    auto idx = static_cast<uint32_t>(fp()->consts.size());
    if (idx >= (1u << 23))
        Lexer::error("too many constants");
    fp()->consts.push_back(val);
    fs_->constIndex[key] = idx;
    return idx;
}

void CodeGen::loadValue(const Value &val) {
    switch (val.type) {
    case OT_NULL:
        emit(OP_LOADNULL);
        break;
    case OT_BOOL:
        emit(val.i ? OP_LOADTRUE : OP_LOADFALSE);
        break;
    case OT_INTEGER:
        emitInt(val.i);
        break;
    default:
        emit(OP_LOADK, constant(val));
        break;
    }
}

void CodeGen::openFunction(FuncState &fs, const Value &name, SQInteger line) {
    fs.parent = fs_;
    fs.line = line;
    auto *p = ss_->make<FuncProto>();
    fs.protoV = ref(p);
    fs.fp = p;
    p->name = name;
    p->source = source_;
    p->line = static_cast<uint32_t>(line);
    p->debugInfo = ss_->debugInfo;
    fs_ = &fs;
}

Value CodeGen::closeFunction() {
    FuncState *fs = fs_;
    auto end = static_cast<uint32_t>(pc());
    for (auto &l : fs->locals)
        if (l.debugIndex >= 0)
            fs->fp->locals[static_cast<size_t>(l.debugIndex)].endpc = end;
    fs->fp->maxstack += 4;
    fuseCode(fs->fp);
    fs_ = fs->parent;
    return fs->protoV;
}

uint32_t CodeGen::declareLocal(const std::string &name, bool hidden) {
    auto slot = static_cast<uint32_t>(fs_->depth - 1);
    int dbg = -1;
    if (!hidden) {
        dbg = static_cast<int>(fp()->locals.size());
        fp()->locals.push_back(LocalInfo{ss_->str(name), slot, static_cast<uint32_t>(pc()), 0});
    }
    fs_->locals.push_back(LocalVar{name, slot, false, dbg});
    return slot;
}

// Leaving a scope pops its locals; when a nested function captured one of them, CLOSE first
// moves the captured values out of the stack into their outers, so closures keep them after
// the slots are reused.
void CodeGen::scopeEnd(size_t start, bool emitCode) {
    size_t n = fs_->locals.size() - start;
    if (n == 0)
        return;
    bool captured = false;
    for (size_t i = start; i < fs_->locals.size(); ++i)
        captured |= fs_->locals[i].captured;
    auto end = static_cast<uint32_t>(pc());
    for (size_t i = start; i < fs_->locals.size(); ++i) {
        int d = fs_->locals[i].debugIndex;
        if (d >= 0)
            fp()->locals[static_cast<size_t>(d)].endpc = end;
    }
    if (emitCode) {
        if (captured)
            emit(OP_CLOSE, fs_->locals[start].slot);
        emitPop(static_cast<int>(n));
    } else {
        adjust(-static_cast<int>(n));
    }
    fs_->locals.resize(start);
}

int CodeGen::findLocal(FuncState *fs, const std::string &name) {
    for (size_t i = fs->locals.size(); i-- > 0;)
        if (fs->locals[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const LocalVar *CodeGen::localAt(uint32_t slot) const {
    for (size_t i = fs_->locals.size(); i-- > 0;)
        if (fs_->locals[i].slot == slot)
            return &fs_->locals[i];
    return nullptr;
}

void CodeGen::noteStore(uint32_t slot) {
    if (slot >= fs_->slotStores.size())
        fs_->slotStores.resize(slot + 1);
    fs_->slotStores[slot]++;
}

uint32_t CodeGen::storesTo(uint32_t slot) const {
    return slot < fs_->slotStores.size() ? fs_->slotStores[slot] : 0;
}

// A free variable of fs: a local of its parent (marked captured, so the parent's scope closes
// it) or, recursively, a free variable of its parent, so a variable two functions out is
// passed down through every function between. Each function lists its free variables in the
// order it first uses them, which is also the order reports show them in.
int CodeGen::findOuter(FuncState *fs, const std::string &name) {
    auto &outs = fs->fp->outers;
    for (size_t i = 0; i < outs.size(); ++i)
        if (std::string(outs[i].name.s->data(), static_cast<size_t>(outs[i].name.s->len)) == name)
            return static_cast<int>(i);
    if (!fs->parent)
        return -1;
    int l = findLocal(fs->parent, name);
    if (l >= 0) {
        fs->parent->locals[static_cast<size_t>(l)].captured = true;
        outs.push_back(
            OuterInfo{true, fs->parent->locals[static_cast<size_t>(l)].slot, ss_->str(name)});
        return static_cast<int>(outs.size() - 1);
    }
    int o = findOuter(fs->parent, name);
    if (o < 0)
        return -1;
    outs.push_back(OuterInfo{false, static_cast<uint32_t>(o), ss_->str(name)});
    return static_cast<int>(outs.size() - 1);
}

Loop &CodeGen::pushLoop(bool isSwitch) {
    Loop l;
    l.breakDepth = fs_->depth;
    l.continueDepth = fs_->depth;
    l.trapDepth = fs_->trapDepth;
    l.isSwitch = isSwitch;
    fs_->loops.push_back(l);
    return fs_->loops.back();
}

void CodeGen::popLoop(size_t breakTarget, size_t continueTarget) {
    Loop l = fs_->loops.back();
    fs_->loops.pop_back();
    for (size_t b : l.breaks)
        patchTo(b, breakTarget);
    for (size_t c : l.continues)
        patchTo(c, continueTarget);
}

} // namespace acorn
