// Single-pass compiler: a recursive-descent parser that emits stack-machine code directly
// through CodeGen (codegen.h), which resolves locals to fixed stack slots and free variables
// to the enclosing functions' slots or outers.
//
// An expression is parsed into an Exp that says what it names (a local, a free variable, a
// slot, a global name) without loading it yet: the operator that follows decides whether the
// value is read (load), written (store), incremented, deleted or called with its object as
// 'this'. Anything else is a value already on the stack.
#include "compiler.h"

#include "codegen.h"
#include "cstack.h"

#include <algorithm>

namespace acorn {

namespace {

enum ExpKind { E_VALUE, E_LOCAL, E_OUTER, E_FIELD, E_GLOBAL };

struct Exp {
    ExpKind kind = E_VALUE;
    uint32_t idx = 0;
    bool isBase = false;    // the 'base' keyword itself
    bool thisField = false; // this.x: falls back to the root table
    bool baseField = false; // base.x: calls keep the current 'this'
};

class Compiler : CodeGen {
  public:
    Compiler(SQVM *v, SQLEXREADFUNC read, SQUserPointer up, const char *source)
        : CodeGen(v->ss, v->ss->str(source)), lex_(read, up) {}

    Value compileMain() {
        FuncState fs;
        openFunction(fs, ss_->str("main"), lex_.tokenLine);
        adjust(1);
        declareLocal("this");
        fs.fp->varargs = true;
        adjust(1);
        declareLocal("vargv");
        fs.fp->nparams = 1;
        advance();
        while (lex_.token != TK_EOF) {
            statement();
            endOfStatement();
        }
        emit(OP_RETURNNULL);
        return closeFunction();
    }

    SQInteger errorColumn() const { return lex_.col; }
    SQInteger errorLine() const { return lex_.line; }

  private:
    Lexer lex_;
    int prevToken_ = 0;
    SQInteger prevLine_ = 1; // line of the previous token
    int nesting_ = 0;
    SQInteger lastLineEvent_ = -1;
    // The last operand that named something (a variable, a slot, 'base') or was a call, in the
    // expression being parsed. Operators and literals leave it alone, so in `x + 1 = 3` the
    // target is still the local x: as in the reference, such an assignment compiles and stores
    // into the computed temporary (x keeps its value), while one whose last named operand is a
    // slot, a call or a constant is refused.
    Exp lastNamed_;

    struct NestGuard {
        int &n;
        explicit NestGuard(int &c) : n(c) {
            if (++n > kMaxNesting || cstackExhausted())
                Lexer::error("expression too complex");
        }
        ~NestGuard() { --n; }
    };

    // ---- tokens
    void advance() {
        prevToken_ = lex_.token;
        prevLine_ = lex_.tokenLine;
        lex_.lex();
    }
    [[noreturn]] void expected(int tok) {
        std::string name;
        if (tok < 256)
            name = std::string(1, static_cast<char>(tok));
        else
            name = Lexer::tokenName(tok);
        Lexer::error("expected '" + name + "'");
    }
    void expect(int tok) {
        if (lex_.token != tok)
            expected(tok);
        advance();
    }
    std::string expectIdentifier() {
        if (lex_.token != TK_IDENTIFIER)
            expected(TK_IDENTIFIER);
        std::string s = lex_.svalue;
        advance();
        return s;
    }
    // A statement ends at ';', at a line break, before '}' or at the end of the input; one that
    // ends with a block ('}') or ';' needs nothing more. Errors found here point past the token
    // that should not be there, as the reference's do.
    bool endOfStatementHere() const {
        return lex_.prevNewline || lex_.token == TK_EOF || lex_.token == '}' || lex_.token == ';';
    }
    void endOfStatement() {
        if (prevToken_ == '}' || prevToken_ == ';') {
            if (lex_.token == ';')
                advance();
            return;
        }
        if (lex_.token == ';') {
            advance();
            return;
        }
        if (!endOfStatementHere())
            Lexer::error("end of statement expected (; or lf)");
    }

    // ---- expressions
    void load(Exp &e) {
        switch (e.kind) {
        case E_VALUE:
            break;
        case E_LOCAL:
            emit(OP_LOADLOCAL, e.idx);
            break;
        case E_OUTER:
            emit(OP_LOADOUTER, e.idx);
            break;
        case E_FIELD:
            emit(e.thisField ? OP_GETTHIS : OP_GET);
            break;
        case E_GLOBAL:
            emit(OP_GETGLOBAL, e.idx);
            break;
        }
        e = Exp();
    }

    void commaExpr() {
        expr();
        while (lex_.token == ',') {
            advance();
            emit(OP_POP);
            expr();
        }
    }

    void expr() {
        Exp e = assignExp();
        load(e);
    }

    static bool isCompound(int tok) {
        return tok == TK_PLUSEQ || tok == TK_MINUSEQ || tok == TK_MULEQ || tok == TK_DIVEQ ||
               tok == TK_MODEQ;
    }
    static OpCode compoundOp(int tok) {
        switch (tok) {
        case TK_PLUSEQ:
            return OP_ADD;
        case TK_MINUSEQ:
            return OP_SUB;
        case TK_MULEQ:
            return OP_MUL;
        case TK_DIVEQ:
            return OP_DIV;
        default:
            return OP_MOD;
        }
    }

    Exp assignExp() {
        NestGuard guard(nesting_);
        // each (sub)expression has its own last named operand: `(x) = 1` assigns nothing
        Exp outerNamed = lastNamed_;
        lastNamed_ = Exp();
        Exp e = assignment(ternary());
        lastNamed_ = outerNamed;
        return e;
    }

    Exp assignment(Exp e) {
        int tok = lex_.token;
        if (tok == '=' || tok == TK_NEWSLOT || isCompound(tok)) {
            const bool computed = e.kind == E_VALUE && !e.isBase;
            const Exp &target = computed ? lastNamed_ : e;
            if (target.isBase)
                Lexer::error("'base' cannot be modified");
            // a computed value stands for its target only when that is a local (the value is
            // then in a temporary of the function, as the local would be)
            if (target.kind == E_VALUE || target.baseField || (computed && target.kind != E_LOCAL))
                Lexer::error("can't assign expression");
            advance();
            if (e.kind == E_VALUE) {
                // a computed value whose last named operand is a local: the value is the target
                if (tok == '=')
                    emit(OP_POP);
                expr();
                if (tok == TK_NEWSLOT)
                    Lexer::error("can't 'create' a local slot");
                if (tok != '=')
                    emit(compoundOp(tok));
                return Exp();
            }
            if (tok == TK_NEWSLOT) {
                if (e.kind == E_FIELD) {
                    expr();
                    emit(OP_NEWSLOT);
                } else if (e.kind == E_GLOBAL) {
                    emit(OP_LOADLOCAL, 0);
                    emit(OP_LOADK, e.idx);
                    expr();
                    emit(OP_NEWSLOT);
                } else {
                    // the reference reports it once the value has been read
                    expr();
                    Lexer::error("can't 'create' a local slot");
                }
            } else if (tok == '=') {
                expr();
                store(e);
            } else {
                OpCode op = compoundOp(tok);
                switch (e.kind) {
                case E_LOCAL:
                    emit(OP_LOADLOCAL, e.idx);
                    break;
                case E_OUTER:
                    emit(OP_LOADOUTER, e.idx);
                    break;
                case E_GLOBAL:
                    emit(OP_GETGLOBAL, e.idx);
                    break;
                case E_FIELD:
                    emit(OP_DUP2);
                    emit(e.thisField ? OP_GETTHIS : OP_GET);
                    break;
                default:
                    break;
                }
                expr();
                emit(op);
                store(e);
            }
            return Exp();
        }
        return e;
    }

    void store(const Exp &e) {
        switch (e.kind) {
        case E_LOCAL:
            noteStore(e.idx);
            emit(OP_STORELOCAL, e.idx);
            break;
        case E_OUTER:
            emit(OP_STOREOUTER, e.idx);
            break;
        case E_FIELD:
            emit(OP_SET, e.thisField ? 1 : 0);
            break;
        case E_GLOBAL:
            emit(OP_SETGLOBAL, e.idx);
            break;
        default:
            Lexer::error("can't assign expression");
        }
    }

    Exp ternary() {
        Exp e = logicalOr();
        if (lex_.token != '?')
            return e;
        load(e);
        advance();
        size_t jf = emitJump(OP_JZ);
        expr();
        size_t jend = emitJump(OP_JMP);
        adjust(-1);
        expect(':');
        patchHere(jf);
        expr();
        patchHere(jend);
        return Exp();
    }

    Exp logicalOr() {
        Exp e = logicalAnd();
        while (lex_.token == TK_OR) {
            load(e);
            advance();
            size_t j = emitJump(OP_OR);
            Exp r = logicalAnd();
            load(r);
            patchHere(j);
        }
        return e;
    }

    Exp logicalAnd() {
        Exp e = bitOr();
        while (lex_.token == TK_AND) {
            load(e);
            advance();
            size_t j = emitJump(OP_AND);
            Exp r = bitOr();
            load(r);
            patchHere(j);
        }
        return e;
    }

    template <class Next>
    Exp binaryLevel(Next next, std::initializer_list<std::pair<int, OpCode>> ops) {
        Exp e = (this->*next)();
        for (;;) {
            OpCode op = OP_NOP;
            for (auto &p : ops)
                if (p.first == lex_.token)
                    op = p.second;
            if (op == OP_NOP)
                return e;
            load(e);
            advance();
            Exp r = (this->*next)();
            load(r);
            emit(op);
        }
    }

    Exp bitOr() { return binaryLevel(&Compiler::bitXor, {{'|', OP_BOR}}); }
    Exp bitXor() { return binaryLevel(&Compiler::bitAnd, {{'^', OP_BXOR}}); }
    Exp bitAnd() { return binaryLevel(&Compiler::equality, {{'&', OP_BAND}}); }
    Exp equality() {
        return binaryLevel(&Compiler::comparison,
                           {{TK_EQ, OP_EQ}, {TK_NE, OP_NE}, {TK_3WAYSCMP, OP_CMP3}});
    }
    Exp comparison() {
        return binaryLevel(&Compiler::shift, {{'<', OP_LT},
                                              {TK_LE, OP_LE},
                                              {'>', OP_GT},
                                              {TK_GE, OP_GE},
                                              {TK_INSTANCEOF, OP_INSTANCEOF},
                                              {TK_IN, OP_IN}});
    }
    Exp shift() {
        return binaryLevel(&Compiler::additive,
                           {{TK_SHIFTL, OP_SHL}, {TK_SHIFTR, OP_SHR}, {TK_USHIFTR, OP_USHR}});
    }
    Exp additive() {
        return binaryLevel(&Compiler::multiplicative, {{'+', OP_ADD}, {'-', OP_SUB}});
    }
    Exp multiplicative() {
        return binaryLevel(&Compiler::unary, {{'*', OP_MUL}, {'/', OP_DIV}, {'%', OP_MOD}});
    }

    void emitIncrement(const Exp &e, bool postfix, bool decrement) {
        uint32_t flags = (postfix ? 2u : 0u) | (decrement ? 1u : 0u);
        switch (e.kind) {
        case E_LOCAL:
            noteStore(e.idx);
            emit(OP_INCLOCAL, e.idx << 2 | flags);
            break;
        case E_OUTER:
            emit(OP_INCOUTER, e.idx << 2 | flags);
            break;
        case E_FIELD:
            if (e.baseField)
                Lexer::error("can't '++' or '--' an expression");
            emit(OP_INCFIELD, flags | (e.thisField ? 4u : 0u));
            break;
        case E_GLOBAL:
            emit(OP_INCGLOBAL, flags);
            emitRaw(e.idx);
            break;
        default:
            Lexer::error("can't '++' or '--' an expression");
        }
    }

    Exp unary() {
        NestGuard guard(nesting_);
        switch (lex_.token) {
        case '-': {
            advance();
            // The one constant folding: a minus before a number literal makes a negative
            // constant (wrapping, so -2147483648 stays the minimum); postfix operators that
            // follow apply to that constant.
            if (lex_.token == TK_INTEGER) {
                SQInteger n = lex_.ivalue;
                advance();
                emitInt(static_cast<SQInteger>(0u - static_cast<uint32_t>(n)));
                return postfix(Exp());
            }
            if (lex_.token == TK_FLOAT) {
                SQFloat f = lex_.fvalue;
                advance();
                emit(OP_LOADK, constant(Value(-f)));
                return postfix(Exp());
            }
            Exp e = unary();
            load(e);
            emit(OP_NEG);
            return Exp();
        }
        case '!':
        case '~':
        case TK_TYPEOF:
        case TK_CLONE:
        case TK_RESUME: {
            int tok = lex_.token;
            advance();
            Exp e = unary();
            load(e);
            emit(tok == '!'         ? OP_NOT
                 : tok == '~'       ? OP_BNOT
                 : tok == TK_TYPEOF ? OP_TYPEOF
                 : tok == TK_CLONE  ? OP_CLONE
                                    : OP_RESUME);
            return Exp();
        }
        case TK_DELETE: {
            advance();
            Exp e = unary();
            switch (e.kind) {
            case E_LOCAL:
            case E_OUTER:
                Lexer::error("cannot delete an (outer) local");
            case E_GLOBAL:
                // a name that is no local is a slot of 'this'
                emit(OP_LOADLOCAL, 0);
                emit(OP_LOADK, e.idx);
                break;
            case E_FIELD:
                if (!e.baseField)
                    break;
                [[fallthrough]];
            default:
                Lexer::error("can't delete an expression");
            }
            emit(OP_DELETE);
            return Exp();
        }
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
            bool dec = lex_.token == TK_MINUSMINUS;
            advance();
            Exp e = unary();
            emitIncrement(e, false, dec);
            return Exp();
        }
        default:
            return postfix(primary());
        }
    }

    Exp postfix(Exp e) {
        for (;;) {
            switch (lex_.token) {
            case '.': {
                advance();
                load(e);
                std::string name = memberName();
                emit(OP_LOADK, strConst(name));
                e = Exp();
                e.kind = E_FIELD;
                lastNamed_ = e;
                break;
            }
            case '[': {
                // '[' at the start of a line would read as indexing the previous line's value;
                // the reference refuses it, since in a table literal it means a new slot
                if (lex_.prevNewline)
                    Lexer::error(
                        "cannot brake deref/or comma needed after [exp]=exp slot declaration");
                load(e);
                advance();
                commaExpr();
                expect(']');
                e = Exp();
                e.kind = E_FIELD;
                lastNamed_ = e;
                break;
            }
            case '(': {
                bool keepThis = e.baseField;
                if (e.kind == E_FIELD && !keepThis) {
                    emit(OP_PREPCALL, e.thisField ? 1 : 0);
                } else {
                    load(e);
                    emit(OP_LOADLOCAL, 0);
                }
                advance();
                // arguments need no commas between them, but a comma needs an argument after it
                uint32_t nargs = 1;
                while (lex_.token != ')') {
                    expr();
                    nargs++;
                    if (lex_.token == ',') {
                        advance();
                        if (lex_.token == ')')
                            Lexer::error("expression expected, found ')'");
                    }
                }
                advance();
                emit(OP_CALL, nargs);
                e = Exp();
                lastNamed_ = e;
                break;
            }
            case TK_PLUSPLUS:
            case TK_MINUSMINUS: {
                // after a line break, ++ starts the next statement (a prefix increment)
                if (lex_.prevNewline)
                    return e;
                bool dec = lex_.token == TK_MINUSMINUS;
                advance();
                emitIncrement(e, true, dec);
                return Exp();
            }
            default:
                return e;
            }
        }
    }

    // after '.', an identifier; keywords such as 'constructor' are allowed as names
    std::string memberName() {
        if (lex_.token == TK_IDENTIFIER)
            return expectIdentifier();
        if (lex_.token == TK_CONSTRUCTOR) {
            advance();
            return "constructor";
        }
        expected(TK_IDENTIFIER);
    }

    bool lookupConst(const std::string &name, Value &out) {
        Table *ct = ss_->consttable.type == OT_TABLE ? ss_->consttable.t : nullptr;
        if (!ct)
            return false;
        return ct->get(ss_->str(name), out);
    }

    // A name is, in this order: a local of this function, a free variable (a local of an
    // enclosing function, which findOuter captures), a constant (replaced by its value now, so a
    // later change of the const table does not reach compiled code), else a slot looked up at
    // run time in 'this' and then the root table.
    Exp identifier(const std::string &name) {
        Exp e;
        int l = findLocal(fs_, name);
        if (l >= 0) {
            e.kind = E_LOCAL;
            e.idx = fs_->locals[static_cast<size_t>(l)].slot;
            return e;
        }
        int o = findOuter(fs_, name);
        if (o >= 0) {
            e.kind = E_OUTER;
            e.idx = static_cast<uint32_t>(o);
            return e;
        }
        Value c;
        if (lookupConst(name, c)) {
            if (c.type == OT_TABLE) {
                // an enum: only its members can be used
                if (lex_.token != '.')
                    expected('.');
                advance();
                std::string member = memberName();
                Value v;
                if (!c.t->get(ss_->str(member), v))
                    Lexer::error("invalid constant [" + name + "." + member + "]");
                loadValue(v);
                return Exp();
            }
            loadValue(c);
            return Exp();
        }
        e.kind = E_GLOBAL;
        e.idx = strConst(name);
        return e;
    }

    Exp primary() {
        Exp e;
        switch (lex_.token) {
        case TK_INTEGER:
            emitInt(lex_.ivalue);
            advance();
            return e;
        case TK_FLOAT:
            emit(OP_LOADK, constant(Value(lex_.fvalue)));
            advance();
            return e;
        case TK_STRING_LITERAL:
            emit(OP_LOADK, strConst(lex_.svalue));
            advance();
            return e;
        case TK_TRUE:
            advance();
            emit(OP_LOADTRUE);
            return e;
        case TK_FALSE:
            advance();
            emit(OP_LOADFALSE);
            return e;
        case TK_NULL:
            advance();
            emit(OP_LOADNULL);
            return e;
        case TK_FILE:
            advance();
            emit(OP_LOADK, constant(source_));
            return e;
        case TK_IDENTIFIER: {
            std::string name = lex_.svalue;
            advance();
            return lastNamed_ = identifier(name);
        }
        case TK_THIS: {
            advance();
            if (lex_.token == '.') {
                advance();
                emit(OP_LOADLOCAL, 0);
                emit(OP_LOADK, strConst(memberName()));
                e.kind = E_FIELD;
                e.thisField = true;
                return lastNamed_ = e;
            }
            // 'this' is the function's first local
            e.kind = E_LOCAL;
            e.idx = 0;
            return lastNamed_ = e;
        }
        case TK_BASE: {
            advance();
            emit(OP_GETBASE);
            if (lex_.token == '.') {
                advance();
                emit(OP_LOADK, strConst(memberName()));
                e.kind = E_FIELD;
                e.baseField = true;
            } else {
                e.isBase = true;
            }
            return lastNamed_ = e;
        }
        case TK_DOUBLE_COLON: {
            advance();
            emit(OP_LOADROOT);
            emit(OP_LOADK, strConst(expectIdentifier()));
            e.kind = E_FIELD;
            return lastNamed_ = e;
        }
        case '(': {
            advance();
            commaExpr();
            expect(')');
            return e;
        }
        case '[': {
            advance();
            emit(OP_NEWARRAY);
            while (lex_.token != ']') {
                expr();
                emit(OP_APPEND);
                if (lex_.token == ',')
                    advance();
            }
            advance();
            return e;
        }
        case '{': {
            advance();
            emit(OP_NEWTABLE);
            tableBody('}');
            return e;
        }
        case TK_FUNCTION: {
            advance();
            functionExpr(Value(), false);
            return e;
        }
        case '@': {
            advance();
            functionExpr(Value(), true);
            return e;
        }
        case TK_CLASS: {
            advance();
            classExpr();
            return e;
        }
        default:
            Lexer::error("expression expected");
        }
    }

    // table literal slots up to 'close'; the table is on the stack
    void tableBody(int close) {
        while (lex_.token != close) {
            if (lex_.token == TK_FUNCTION) {
                advance();
                std::string name = expectIdentifier();
                emit(OP_LOADK, strConst(name));
                functionExpr(ss_->str(name), false);
            } else if (lex_.token == '[') {
                advance();
                commaExpr();
                expect(']');
                expect('=');
                expr();
            } else if (lex_.token == TK_STRING_LITERAL) {
                emit(OP_LOADK, strConst(lex_.svalue));
                advance();
                expect(':');
                expr();
            } else {
                std::string name = memberName();
                emit(OP_LOADK, strConst(name));
                expect('=');
                expr();
            }
            emit(OP_TABLESLOT);
            if (lex_.token == ',')
                advance();
        }
        advance();
    }

    // parameters, defaults (evaluated here, in the enclosing function) and body; leaves the
    // closure on the stack
    void functionExpr(const Value &name, bool lambda) {
        expect('(');
        std::vector<std::string> params;
        bool varargs = false;
        uint32_t ndefaults = 0;
        while (lex_.token != ')') {
            if (lex_.token == TK_VARPARAMS) {
                if (ndefaults > 0)
                    Lexer::error("function with default parameters cannot have variable number of "
                                 "parameters");
                advance();
                varargs = true;
                if (lex_.token != ')')
                    expected(')');
                break;
            }
            params.push_back(expectIdentifier());
            if (lex_.token == '=') {
                advance();
                expr();
                ndefaults++;
            } else if (ndefaults > 0) {
                expected('=');
            }
            if (lex_.token == ',')
                advance();
            else if (lex_.token != ')')
                Lexer::error("expected ')' or ','");
        }
        advance();
        FuncState fs;
        openFunction(fs, name, lex_.tokenLine);
        adjust(1);
        declareLocal("this");
        for (auto &p : params) {
            adjust(1);
            declareLocal(p);
        }
        fp()->nparams = static_cast<uint32_t>(params.size() + 1);
        fp()->ndefaults = ndefaults;
        fp()->varargs = varargs;
        if (varargs) {
            adjust(1);
            declareLocal("vargv");
        }
        if (lambda) {
            // a lambda has no statements: its code takes the line where it ends
            expr();
            std::fill(fp()->lines.begin(), fp()->lines.end(), static_cast<uint32_t>(prevLine_));
            fs_->line = prevLine_;
            emit(OP_RETURN);
        } else {
            functionBody();
        }
        emit(OP_RETURNNULL);
        Value proto = closeFunction();
        auto idx = static_cast<uint32_t>(fp()->children.size());
        fp()->children.push_back(proto);
        emit(OP_CLOSURE, idx);
    }

    void functionBody() {
        expect('{');
        statements();
        expect('}');
    }

    // Statements up to the end of a block or of a case. The same list ends a switch case, so
    // a 'case' or 'default' outside a switch ends the block, which then lacks its '}'.
    void statements() {
        while (lex_.token != '}' && lex_.token != TK_CASE && lex_.token != TK_DEFAULT) {
            if (lex_.token == TK_EOF)
                Lexer::error("expression expected");
            statement();
            endOfStatement();
        }
    }

    // '</' already consumed: the attributes are a table literal closed by '/>'
    void attributesTable() {
        emit(OP_NEWTABLE);
        tableBody(TK_ATTR_CLOSE);
    }

    void classExpr() {
        uint32_t flags = 0;
        if (lex_.token == TK_EXTENDS) {
            advance();
            expr();
            flags |= 1;
        }
        if (lex_.token == TK_ATTR_OPEN) {
            advance();
            attributesTable();
            flags |= 2;
        }
        expect('{');
        emit(OP_CLASS, flags);
        while (lex_.token != '}') {
            if (lex_.token == TK_ATTR_OPEN) {
                advance();
                attributesTable();
            } else {
                emit(OP_LOADNULL);
            }
            bool isStatic = false;
            if (lex_.token == TK_STATIC) {
                isStatic = true;
                advance();
            }
            if (lex_.token == TK_FUNCTION) {
                advance();
                std::string name = memberName();
                emit(OP_LOADK, strConst(name));
                functionExpr(ss_->str(name), false);
            } else if (lex_.token == TK_CONSTRUCTOR) {
                advance();
                emit(OP_LOADK, strConst("constructor"));
                functionExpr(ss_->str("constructor"), false);
            } else if (lex_.token == '[') {
                advance();
                commaExpr();
                expect(']');
                expect('=');
                expr();
            } else {
                std::string name = memberName();
                emit(OP_LOADK, strConst(name));
                expect('=');
                expr();
            }
            emit(OP_NEWMEMBER, isStatic ? 1 : 0);
            // members may end with ';' (not ','); at the end of the input the next member's
            // name is missing
            if (lex_.token == ';')
                advance();
        }
        advance();
    }

    // ---- statements
    void statement() {
        NestGuard guard(nesting_);
        fs_->line = lex_.tokenLine;
        if (fp()->debugInfo && lex_.tokenLine != lastLineEvent_) {
            lastLineEvent_ = lex_.tokenLine;
            emitRaw(makeOp(OP_LINE, static_cast<uint32_t>(lastLineEvent_) & 0xffffff));
        }
        switch (lex_.token) {
        case ';':
            advance();
            return;
        case '{': {
            advance();
            size_t s = scopeStart();
            statements();
            expect('}');
            scopeEnd(s);
            return;
        }
        case TK_IF:
            ifStatement();
            return;
        case TK_WHILE:
            whileStatement();
            return;
        case TK_DO:
            doWhileStatement();
            return;
        case TK_FOR:
            forStatement();
            return;
        case TK_FOREACH:
            foreachStatement();
            return;
        case TK_SWITCH:
            switchStatement();
            return;
        case TK_BREAK:
        case TK_CONTINUE:
            jumpStatement();
            return;
        case TK_RETURN:
        case TK_YIELD: {
            bool isYield = lex_.token == TK_YIELD;
            advance();
            if (isYield)
                fp()->isGenerator = true;
            if (endOfStatementHere()) {
                if (isYield) {
                    emit(OP_LOADNULL);
                    emit(OP_YIELD);
                } else {
                    emit(OP_RETURNNULL);
                }
                return;
            }
            commaExpr();
            if (isYield) {
                emit(OP_YIELD);
            } else {
                // `return f(x)` reuses the frame, except inside a try (its handler must still
                // catch what the call raises) and in a generator (its frame is the generator's)
                uint32_t &last = fp()->code.back();
                if (opOf(last) == OP_CALL && fs_->trapDepth == 0 && !fp()->isGenerator)
                    last = makeOp(OP_TAILCALL, argOf(last));
                emit(OP_RETURN);
            }
            return;
        }
        case TK_LOCAL:
            localStatement();
            return;
        case TK_FUNCTION:
            functionStatement();
            return;
        case TK_CLASS:
            classStatement();
            return;
        case TK_ENUM:
            enumStatement();
            return;
        case TK_CONST:
            constStatement();
            return;
        case TK_TRY:
            tryStatement();
            return;
        case TK_THROW:
            advance();
            commaExpr();
            emit(OP_THROW);
            return;
        default:
            commaExpr();
            emit(OP_POP);
            return;
        }
    }

    void condition() {
        expect('(');
        commaExpr();
        expect(')');
    }

    void ifStatement() {
        advance();
        condition();
        size_t jf = emitJump(OP_JZ);
        scopedStatement();
        if (lex_.token == ';')
            advance();
        if (lex_.token == TK_ELSE) {
            size_t jend = emitJump(OP_JMP);
            patchHere(jf);
            advance();
            scopedStatement();
            patchHere(jend);
        } else {
            patchHere(jf);
        }
    }

    // a statement with its own scope for locals declared without braces
    void scopedStatement() {
        size_t s = scopeStart();
        statement();
        scopeEnd(s);
    }

    // break/continue leave the blocks between here and the loop: their try blocks are closed,
    // their captured locals closed over and their slots popped before the jump, whose target
    // is patched when the loop ends. The parser's depth is put back after, since the code that
    // follows (unreachable, but compiled) still sees those slots.
    void jumpStatement() {
        bool isBreak = lex_.token == TK_BREAK;
        Loop *loop = nullptr;
        for (size_t i = fs_->loops.size(); i-- > 0;) {
            if (!isBreak && fs_->loops[i].isSwitch)
                continue;
            loop = &fs_->loops[i];
            break;
        }
        if (!loop)
            Lexer::error(isBreak ? "'break' has to be in a loop block"
                                 : "'continue' has to be in a loop block");
        advance();
        int target = isBreak ? loop->breakDepth : loop->continueDepth;
        if (fs_->trapDepth > loop->trapDepth)
            emit(OP_POPTRAP, static_cast<uint32_t>(fs_->trapDepth - loop->trapDepth));
        int saved = fs_->depth;
        if (saved > target) {
            emit(OP_CLOSE, static_cast<uint32_t>(target));
            emitPop(saved - target);
        }
        size_t j = emitJump(OP_JMP);
        (isBreak ? loop->breaks : loop->continues).push_back(j);
        fs_->depth = saved;
    }

    void whileStatement() {
        advance();
        size_t top = pc();
        condition();
        size_t jf = emitJump(OP_JZ);
        pushLoop(false);
        scopedStatement();
        emitJumpBack(OP_JMP, top);
        patchHere(jf);
        popLoop(pc(), top);
    }

    void doWhileStatement() {
        advance();
        size_t top = pc();
        pushLoop(false);
        scopedStatement();
        if (lex_.token != TK_WHILE)
            expected(TK_WHILE);
        advance();
        size_t cont = pc();
        condition();
        emitJumpBack(OP_JNZ, top);
        popLoop(pc(), cont);
    }

    void forStatement() {
        advance();
        expect('(');
        size_t s = scopeStart();
        if (lex_.token == TK_LOCAL) {
            localStatement();
        } else if (lex_.token != ';') {
            commaExpr();
            emit(OP_POP);
        }
        expect(';');
        size_t top = pc();
        size_t jf = SIZE_MAX;
        if (lex_.token != ';') {
            commaExpr();
            jf = emitJump(OP_JZ);
        }
        expect(';');
        // the step is compiled now but placed after the body
        size_t stepStart = pc();
        int depthBefore = fs_->depth;
        if (lex_.token != ')') {
            commaExpr();
            emit(OP_POP);
        }
        expect(')');
        std::vector<uint32_t> stepCode(fp()->code.begin() + static_cast<long>(stepStart),
                                       fp()->code.end());
        fp()->code.resize(stepStart);
        fp()->lines.resize(stepStart);
        fs_->depth = depthBefore;
        pushLoop(false);
        scopedStatement();
        size_t cont = pc();
        // the step runs after the body and is reported at the body's last statement
        fp()->code.insert(fp()->code.end(), stepCode.begin(), stepCode.end());
        fp()->lines.insert(fp()->lines.end(), stepCode.size(), static_cast<uint32_t>(fs_->line));
        emitJumpBack(OP_JMP, top);
        if (jf != SIZE_MAX)
            patchHere(jf);
        popLoop(pc(), cont);
        scopeEnd(s);
    }

    void foreachStatement() {
        advance();
        expect('(');
        std::string first = expectIdentifier(), second;
        if (lex_.token == ',') {
            advance();
            second = expectIdentifier();
        }
        if (lex_.token != TK_IN)
            expected(TK_IN);
        advance();
        size_t containerCode = pc();
        commaExpr();
        expect(')');
        // A container that is a local variable itself is walked through that variable, as in
        // the reference: assigning another container to it moves the walk there (at the same
        // position). The loop copies the variable again before each next step only when the
        // body may have changed it (it stores into it, or a closure holds it).
        int64_t variable = -1;
        if (pc() == containerCode + 1 && opOf(fp()->code.back()) == OP_LOADLOCAL)
            variable = argOf(fp()->code.back());
        const uint32_t storesBefore = variable >= 0 ? storesTo(static_cast<uint32_t>(variable)) : 0;
        // Four hidden slots in a row hold the loop's state (container, key, value, iterator;
        // the key and value are the loop variables); FOREACH steps them all and jumps past the
        // loop when the walk is over. The container is already on the stack in the first.
        size_t s = scopeStart();
        uint32_t base = declareLocal("@CONTAINER@", true);
        emit(OP_LOADNULL);
        declareLocal(second.empty() ? "@INDEX@" : first);
        emit(OP_LOADNULL);
        declareLocal(second.empty() ? first : second);
        emit(OP_LOADNULL);
        declareLocal("@ITERATOR@");
        emit(OP_PREPFOREACH, base);
        size_t top = pc();
        emit(OP_FOREACH, base);
        size_t exitJump = emitRaw(0);
        // the iterator shows in reports only once the loop body runs
        fp()->locals[static_cast<size_t>(fs_->locals.back().debugIndex)].startpc =
            static_cast<uint32_t>(pc());
        pushLoop(false);
        scopedStatement();
        size_t next = pc();
        if (variable >= 0) {
            const auto slot = static_cast<uint32_t>(variable);
            const LocalVar *local = localAt(slot);
            if (storesTo(slot) != storesBefore || !local || local->captured) {
                emit(OP_LOADLOCAL, slot);
                emit(OP_STORELOCAL, base);
                emit(OP_POP);
            }
        }
        emitJumpBack(OP_JMP, top);
        size_t end = pc();
        fp()->code[exitJump] = static_cast<uint32_t>(end - exitJump - 1);
        popLoop(end, next);
        scopeEnd(s);
    }

    // The value stays on the stack while each case compares a copy with its expression; a
    // failed test jumps to the next case's test, a body that ends falls through into the next
    // body (past its test), and default comes last. 'break' leaves through the loop record;
    // 'continue' passes over the switch to the enclosing loop.
    void switchStatement() {
        advance();
        condition();
        expect('{');
        pushLoop(true);
        size_t nextTest = SIZE_MAX;
        size_t fallJump = SIZE_MAX;
        bool hadDefault = false;
        while (lex_.token == TK_CASE) {
            advance();
            if (nextTest != SIZE_MAX)
                patchHere(nextTest);
            emit(OP_DUP);
            expr();
            emit(OP_EQ);
            expect(':');
            nextTest = emitJump(OP_JZ);
            if (fallJump != SIZE_MAX)
                patchHere(fallJump);
            caseBody();
            fallJump = emitJump(OP_JMP);
        }
        if (nextTest != SIZE_MAX)
            patchHere(nextTest);
        if (lex_.token == TK_DEFAULT) {
            advance();
            expect(':');
            hadDefault = true;
            if (fallJump != SIZE_MAX)
                patchHere(fallJump);
            fallJump = SIZE_MAX;
            caseBody();
        }
        (void)hadDefault;
        if (lex_.token != '}')
            expected('}');
        advance();
        if (fallJump != SIZE_MAX)
            patchHere(fallJump);
        popLoop(pc(), 0);
        emit(OP_POP);
    }

    void caseBody() {
        size_t s = scopeStart();
        statements();
        scopeEnd(s);
    }

    // A local is declared once its value is computed, so `local x = x` reads the x outside and
    // `local function f` cannot call itself by that name (the reference agrees).
    void localStatement() {
        advance();
        if (lex_.token == TK_FUNCTION) {
            advance();
            std::string name = expectIdentifier();
            functionExpr(ss_->str(name), false);
            declareLocal(name);
            return;
        }
        for (;;) {
            std::string name = expectIdentifier();
            if (lex_.token == '=') {
                advance();
                expr();
            } else {
                emit(OP_LOADNULL);
            }
            declareLocal(name);
            if (lex_.token != ',')
                break;
            advance();
        }
    }

    void functionStatement() {
        advance();
        std::string name = expectIdentifier();
        if (lex_.token == TK_DOUBLE_COLON) {
            Exp e = identifier(name);
            load(e);
            while (lex_.token == TK_DOUBLE_COLON) {
                advance();
                name = memberName();
                if (lex_.token == TK_DOUBLE_COLON)
                    emit(OP_GETK, strConst(name));
            }
        } else {
            emit(OP_LOADLOCAL, 0);
        }
        emit(OP_LOADK, strConst(name));
        functionExpr(ss_->str(name), false);
        emit(OP_NEWSLOT);
        emit(OP_POP);
    }

    // 'class' followed by any expression that names a slot: a global name, a.b, a[b], ::a
    void classStatement() {
        advance();
        Exp e = postfix(primary());
        switch (e.kind) {
        case E_GLOBAL:
            emit(OP_LOADLOCAL, 0);
            emit(OP_LOADK, e.idx);
            break;
        case E_FIELD:
            break;
        case E_LOCAL:
        case E_OUTER:
            Lexer::error("cannot create a class in a local with the syntax(class <local>)");
        default:
            Lexer::error("invalid class name");
        }
        classExpr();
        emit(OP_NEWSLOT);
        emit(OP_POP);
    }

    Value scalar() {
        bool neg = false;
        if (lex_.token == '-') {
            neg = true;
            advance();
        }
        Value v;
        switch (lex_.token) {
        case TK_INTEGER:
            v = Value(neg ? static_cast<SQInteger>(0u - static_cast<uint32_t>(lex_.ivalue))
                          : lex_.ivalue);
            break;
        case TK_FLOAT:
            v = Value(neg ? -lex_.fvalue : lex_.fvalue);
            break;
        case TK_STRING_LITERAL:
            if (neg)
                Lexer::error("scalar expected : integer,float");
            v = ss_->str(lex_.svalue);
            break;
        case TK_TRUE:
        case TK_FALSE:
            if (neg)
                Lexer::error("scalar expected : integer,float");
            v = Value::boolean(lex_.token == TK_TRUE);
            break;
        default:
            Lexer::error(neg ? "scalar expected : integer,float"
                             : "scalar expected : integer,float or string");
        }
        advance();
        return v;
    }

    Table *constTable() {
        if (ss_->consttable.type != OT_TABLE)
            Lexer::error("the const table is not a table");
        return ss_->consttable.t;
    }

    void enumStatement() {
        advance();
        std::string name = expectIdentifier();
        expect('{');
        auto *t = ss_->make<Table>();
        Value tv = ref(t);
        // members without a value count on from 0 by themselves, whatever values the others got
        SQInteger counter = 0;
        while (lex_.token != '}') {
            std::string key = expectIdentifier();
            Value v;
            if (lex_.token == '=') {
                advance();
                v = scalar();
            } else {
                v = Value(counter++);
            }
            t->set(ss_->str(key), v);
            if (lex_.token == ',')
                advance();
        }
        advance();
        constTable()->set(ss_->str(name), tv);
    }

    void constStatement() {
        advance();
        std::string name = expectIdentifier();
        expect('=');
        Value v = scalar();
        constTable()->set(ss_->str(name), v);
    }

    // TRY records the handler's address; the protected statement runs with one more try block
    // open (break and continue close it before they jump out); the handler gets the error as
    // a new local.
    void tryStatement() {
        advance();
        size_t trap = emitJump(OP_TRY);
        fs_->trapDepth++;
        scopedStatement();
        fs_->trapDepth--;
        emit(OP_POPTRAP, 1);
        size_t jend = emitJump(OP_JMP);
        if (lex_.token != TK_CATCH)
            expected(TK_CATCH);
        advance();
        expect('(');
        std::string name = expectIdentifier();
        expect(')');
        patchHere(trap);
        size_t s = scopeStart();
        adjust(1);
        declareLocal(name);
        scopedStatement();
        scopeEnd(s);
        patchHere(jend);
    }
};

} // namespace

Value compileSource(SQVM *v, SQLEXREADFUNC read, SQUserPointer up, const char *sourcename) {
    Compiler c(v, read, up, sourcename);
    try {
        return c.compileMain();
    } catch (CompileError &e) {
        throw CompileFailure{e.message, c.errorLine(), c.errorColumn()};
    }
}

} // namespace acorn
