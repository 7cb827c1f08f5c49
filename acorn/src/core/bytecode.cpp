// Writing and reading Acorn's compiled form of a closure (the layout is in bytecode.h).
#include "bytecode.h"

#include "fuse.h"
#include "opcodes.h"
#include "vm.h"

#include <cstring>

namespace acorn {

namespace {

// The first two bytes alone mark a file as compiled code; readClosure checks them before the other
// four so it can tell another interpreter's compiled code from a file that is not compiled code at
// all.
const unsigned char kMagic[6] = {0xFA, 0xFA, 'A', 'C', 'R', 'N'};
const unsigned char kEnd[4] = {'E', 'N', 'D', '.'};

// A kind tag comes before every value in the stream; Reader::value rejects any tag other than
// these six.
enum ValueKind : uint8_t { V_NULL, V_FALSE, V_TRUE, V_INTEGER, V_FLOAT, V_STRING };
// These bits share the prototype's single flags byte; the reader rejects a byte with any other bit
// set, for example 8.
enum ProtoFlags : uint8_t { F_VARARGS = 1, F_GENERATOR = 2, F_DEBUGINFO = 4 };

// Every multi-byte integer goes out to the caller's write callback low byte first, so u16(0x0102)
// writes 02 then 01.
class Writer {
  public:
    Writer(SQVM *v, SQWRITEFUNC write, SQUserPointer up) : v_(v), write_(write), up_(up) {}

    // A zero-length piece, such as the text of an empty string, never reaches the callback;
    // otherwise the callback must report exactly n bytes written or the write fails with "io
    // error".
    void bytes(const void *p, size_t n) {
        if (n == 0)
            return;
        if (write_(up_, const_cast<void *>(p), static_cast<SQInteger>(n)) !=
            static_cast<SQInteger>(n))
            raiseMsg(v_, "io error");
    }
    void u8(uint8_t b) { bytes(&b, 1); }
    void u16(uint16_t x) {
        unsigned char b[2] = {static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t x) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<unsigned char>(x >> (8 * i));
        bytes(b, 4);
    }
    // Only null, booleans, integers, floats and strings can be written; any other type raises an
    // error naming it. Integers and floats go out as four bytes after their tag, a string as its
    // length and then its raw bytes.
    void value(const Value &val) {
        switch (val.type) {
        case OT_NULL:
            u8(V_NULL);
            break;
        case OT_BOOL:
            u8(val.i ? V_TRUE : V_FALSE);
            break;
        case OT_INTEGER:
            u8(V_INTEGER);
            u32(static_cast<uint32_t>(val.i));
            break;
        case OT_FLOAT: {
            uint32_t bits;
            std::memcpy(&bits, &val.f, sizeof bits);
            u8(V_FLOAT);
            u32(bits);
            break;
        }
        case OT_STRING:
            u8(V_STRING);
            u32(static_cast<uint32_t>(val.s->len));
            bytes(val.s->data(), static_cast<size_t>(val.s->len));
            break;
        default:
            raiseMsg(v_, std::string("cannot write a value of type '") + typeName(val) + "'");
        }
    }
    // Fields go out in exactly the order Reader::proto reads them back; the nested prototypes come
    // last, written recursively and depth first.
    void proto(const FuncProto *fp) {
        u8('P');
        value(fp->name);
        value(fp->source);
        u32(fp->line);
        u32(fp->nparams);
        u32(fp->ndefaults);
        u8(static_cast<uint8_t>((fp->varargs ? F_VARARGS : 0) |
                                (fp->isGenerator ? F_GENERATOR : 0) |
                                (fp->debugInfo ? F_DEBUGINFO : 0)));
        u32(fp->maxstack);
        u32(static_cast<uint32_t>(fp->code.size()));
        // the plain sequences: fused instructions are the running interpreter's own
        for (size_t pc = 0; pc < fp->code.size(); ++pc) {
            u32(unfused(fp->code[pc]));
            // The data word of a two-word instruction is copied unchanged and the loop steps past
            // it, so only instruction words pass through unfused.
            if (opInfo(opOf(fp->code[pc])).word != Word::None && pc + 1 < fp->code.size())
                u32(fp->code[++pc]);
        }
        // One line entry per code word, data words included, because the reader reads as many line
        // entries as it read code words.
        for (uint32_t l : fp->lines)
            u32(l);
        u32(static_cast<uint32_t>(fp->consts.size()));
        for (const Value &c : fp->consts)
            value(c);
        u32(static_cast<uint32_t>(fp->locals.size()));
        for (const LocalInfo &l : fp->locals) {
            value(l.name);
            u32(l.reg);
            u32(l.startpc);
            u32(l.endpc);
        }
        u32(static_cast<uint32_t>(fp->outers.size()));
        for (const OuterInfo &o : fp->outers) {
            u8(o.fromLocal ? 1 : 0);
            u32(o.index);
            value(o.name);
        }
        u32(static_cast<uint32_t>(fp->children.size()));
        for (const Value &c : fp->children)
            proto(c.fp);
    }

  private:
    SQVM *v_;
    SQWRITEFUNC write_;
    SQUserPointer up_;
};

// Thrown while reading; turned into one script error.
// Verified code gets the fused instructions that the compiler would have given it.
void fuseTree(FuncProto *fp) {
    fuseCode(fp);
    for (Value &c : fp->children)
        fuseTree(c.fp);
}

struct Invalid {
    std::string what;
};

// Throws Invalid on anything malformed; it checks counts, tags, flags and nesting as it reads,
// while the code words themselves are checked later by verifyProto.
class Reader {
  public:
    Reader(SQVM *v, SQREADFUNC read, SQUserPointer up) : v_(v), read_(read), up_(up) {}

    // The callback may deliver fewer bytes than asked for, so this loops; a result of zero, a
    // negative result or more than was requested all count as a truncated file.
    void bytes(void *p, size_t n) {
        auto *out = static_cast<unsigned char *>(p);
        while (n > 0) {
            SQInteger got = read_(up_, out, static_cast<SQInteger>(n));
            if (got <= 0 || static_cast<size_t>(got) > n)
                throw Invalid{"the file ends too early"};
            out += got;
            n -= static_cast<size_t>(got);
        }
    }
    uint8_t u8() {
        uint8_t b;
        bytes(&b, 1);
        return b;
    }
    uint16_t u16() {
        unsigned char b[2];
        bytes(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        unsigned char b[4];
        bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    // Every count passes through here before a loop uses it, so a huge forged count is rejected at
    // max instead of driving the reads.
    uint32_t count(uint32_t max, const char *what) {
        uint32_t n = u32();
        if (n > max)
            throw Invalid{std::string("too many ") + what};
        return n;
    }
    Value value() {
        switch (u8()) {
        case V_NULL:
            return Value();
        case V_FALSE:
            return Value::boolean(false);
        case V_TRUE:
            return Value::boolean(true);
        case V_INTEGER:
            return Value(static_cast<SQInteger>(u32()));
        case V_FLOAT: {
            uint32_t bits = u32();
            SQFloat f;
            std::memcpy(&f, &bits, sizeof f);
            return Value(f);
        }
        case V_STRING: {
            uint32_t n = count(static_cast<uint32_t>(kMaxStringBytes), "bytes in a string");
            // read in pieces: the length is only believed as far as the bytes are there
            std::string s;
            char chunk[4096];
            while (s.size() < n) {
                // For example, n = 10000 is read as 4096, 4096 and then 1808 bytes.
                size_t part = std::min(sizeof chunk, n - s.size());
                bytes(chunk, part);
                s.append(chunk, part);
            }
            // The text goes through the VM's string table rather than into a fresh string value.
            return v_->ss->str(s);
        }
        default:
            throw Invalid{"unknown kind of value"};
        }
    }
    // Only a prototype's name may be null; sources and the names of locals and free variables must
    // be strings.
    Value string(bool nullable) {
        Value s = value();
        if (s.type != OT_STRING && !(nullable && s.isNull()))
            throw Invalid{"a name is not a string"};
        return s;
    }
    // depth is 0 for the outermost prototype and each child is read at depth + 1, so a file that
    // nests deeper than kMaxNesting fails before the recursion goes any further.
    Value proto(int depth) {
        if (depth > kMaxNesting)
            throw Invalid{"functions nested too deep"};
        if (u8() != 'P')
            throw Invalid{"a function is missing"};
        auto *fp = v_->ss->make<FuncProto>();
        // The new prototype is held in a Value from the moment it is made, and that same Value is
        // what the function returns.
        Value keep = ref(fp);
        fp->name = string(true);
        fp->source = string(false);
        fp->line = u32();
        fp->nparams = u32();
        fp->ndefaults = u32();
        uint8_t flags = u8();
        if (flags & ~(F_VARARGS | F_GENERATOR | F_DEBUGINFO))
            throw Invalid{"unknown function flags"};
        fp->varargs = (flags & F_VARARGS) != 0;
        fp->isGenerator = (flags & F_GENERATOR) != 0;
        fp->debugInfo = (flags & F_DEBUGINFO) != 0;
        fp->maxstack = u32();
        if (fp->maxstack > kMaxCompiledStack)
            throw Invalid{"a function needs too much stack"};
        // The words are stored unchecked here; their operands, jumps and stack use are checked in
        // readClosure, by verifyProto, once the whole tree has been read.
        uint32_t ncode = count(kMaxCompiledCode, "instructions");
        for (uint32_t i = 0; i < ncode; ++i)
            fp->code.push_back(u32());
        for (uint32_t i = 0; i < ncode; ++i)
            fp->lines.push_back(u32());
        uint32_t nconsts = count(kMaxCompiledTable, "constants");
        for (uint32_t i = 0; i < nconsts; ++i)
            fp->consts.push_back(value());
        uint32_t nlocals = count(kMaxCompiledTable, "local variables");
        for (uint32_t i = 0; i < nlocals; ++i) {
            LocalInfo l;
            l.name = string(false);
            l.reg = u32();
            l.startpc = u32();
            l.endpc = u32();
            fp->locals.push_back(std::move(l));
        }
        uint32_t nouters = count(kMaxCompiledTable, "free variables");
        for (uint32_t i = 0; i < nouters; ++i) {
            OuterInfo o;
            // Only 0 or 1 is accepted; this byte becomes fromLocal.
            uint8_t fromLocal = u8();
            if (fromLocal > 1)
                throw Invalid{"a free variable of unknown origin"};
            o.fromLocal = fromLocal == 1;
            o.index = u32();
            o.name = string(false);
            fp->outers.push_back(std::move(o));
        }
        uint32_t nchildren = count(kMaxCompiledTable, "nested functions");
        for (uint32_t i = 0; i < nchildren; ++i)
            fp->children.push_back(proto(depth + 1));
        return keep;
    }

  private:
    SQVM *v_;
    SQREADFUNC read_;
    SQUserPointer up_;
};

} // namespace

// The output is the header, the prototype tree, the default values and the end mark, in that
// order. A non-closure is refused, and so is a closure that holds bound free variables.
void writeClosure(SQVM *v, const Value &closure, SQWRITEFUNC write, SQUserPointer up) {
    if (closure.type != OT_CLOSURE)
        raiseMsg(v, std::string("wrong argument type, expected 'function' got '") +
                        typeName(closure) + "'");
    // the values of free variables belong to the running program, not to the function
    if (!closure.c->outers.empty())
        raiseMsg(v, "a closure with free valiables bound it cannot be serialized");
    Writer w(v, write, up);
    w.bytes(kMagic, sizeof kMagic);
    w.u16(kBytecodeVersion);
    // The recorded widths let readClosure reject a file from a build whose char, integer or float
    // sizes differ.
    w.u8(sizeof(SQChar));
    w.u8(sizeof(SQInteger));
    w.u8(sizeof(SQFloat));
    w.proto(closure.c->fp());
    w.u32(static_cast<uint32_t>(closure.c->defaults.size()));
    for (const Value &d : closure.c->defaults)
        w.value(d);
    w.bytes(kEnd, sizeof kEnd);
}

// Reads in the same order writeClosure writes. The tree is verified and fused only after the end
// mark and the defaults count have been checked, and only then is it wrapped in a closure bound to
// the VM's root table.
Value readClosure(SQVM *v, SQREADFUNC read, SQUserPointer up) {
    Reader r(v, read, up);
    try {
        unsigned char magic[sizeof kMagic];
        // Only two bytes are read first, so a file without the 0xFA 0xFA pair is reported as not
        // compiled code at all.
        r.bytes(magic, 2);
        if (magic[0] != kMagic[0] || magic[1] != kMagic[1])
            throw Invalid{"not compiled code"};
        try {
            r.bytes(magic + 2, sizeof magic - 2);
        } catch (Invalid &) {
            magic[2] = 0;
        }
        if (std::memcmp(magic, kMagic, sizeof magic) != 0)
            raiseMsg(v, "compiled code of another interpreter is not supported");
        uint16_t version = r.u16();
        uint8_t charSize = r.u8(), intSize = r.u8(), floatSize = r.u8();
        if (version != kBytecodeVersion || charSize != sizeof(SQChar) ||
            intSize != sizeof(SQInteger) || floatSize != sizeof(SQFloat))
            raiseMsg(v, "compiled code of another version of the interpreter is not supported");
        Value proto = r.proto(0);
        uint32_t ndefaults = r.count(kMaxCompiledTable, "default values");
        std::vector<Value> defaults;
        for (uint32_t i = 0; i < ndefaults; ++i)
            defaults.push_back(r.value());
        unsigned char end[sizeof kEnd];
        r.bytes(end, sizeof end);
        if (std::memcmp(end, kEnd, sizeof end) != 0)
            throw Invalid{"the end mark is missing"};
        // The count read here must equal the prototype's ndefaults; for example, a prototype with
        // 2 defaults and a file listing 1 value is rejected.
        if (ndefaults != proto.fp->ndefaults)
            throw Invalid{"the default values do not match the parameters"};
        std::string problem = verifyProto(proto.fp, 0, 0);
        if (!problem.empty())
            throw Invalid{problem};
        // Fusing comes after verification, and the verifier rejects fused opcodes, so fused
        // instructions are only ever made from code that has already been checked.
        fuseTree(proto.fp);
        Closure *c = makeClosure(v, proto.fp, v->roottable);
        Value cv = ref(c);
        c->defaults = std::move(defaults);
        return cv;
    } catch (Invalid &e) {
        raiseMsg(v, "invalid compiled code: " + e.what);
    }
}

} // namespace acorn
