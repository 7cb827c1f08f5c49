// Turns source text into tokens.
#pragma once

#include "acorn.h"

#include <string>

namespace acorn {

enum Token {
    TK_EOF = 0,
    // single-character tokens use their character code (1..255)
    TK_IDENTIFIER = 256,
    TK_STRING_LITERAL,
    TK_INTEGER,
    TK_FLOAT,
    TK_EQ,
    TK_NE,
    TK_LE,
    TK_GE,
    TK_3WAYSCMP,
    TK_AND,
    TK_OR,
    TK_SHIFTL,
    TK_SHIFTR,
    TK_USHIFTR,
    TK_PLUSPLUS,
    TK_MINUSMINUS,
    TK_PLUSEQ,
    TK_MINUSEQ,
    TK_MULEQ,
    TK_DIVEQ,
    TK_MODEQ,
    TK_NEWSLOT,
    TK_DOUBLE_COLON,
    TK_VARPARAMS,
    TK_ATTR_OPEN,
    TK_ATTR_CLOSE,
    // keywords
    TK_WHILE,
    TK_DO,
    TK_IF,
    TK_ELSE,
    TK_BREAK,
    TK_CONTINUE,
    TK_RETURN,
    TK_NULL,
    TK_FUNCTION,
    TK_LOCAL,
    TK_FOR,
    TK_FOREACH,
    TK_IN,
    TK_TYPEOF,
    TK_BASE,
    TK_DELETE,
    TK_TRY,
    TK_CATCH,
    TK_THROW,
    TK_CLONE,
    TK_YIELD,
    TK_RESUME,
    TK_SWITCH,
    TK_CASE,
    TK_DEFAULT,
    TK_THIS,
    TK_CLASS,
    TK_EXTENDS,
    TK_CONSTRUCTOR,
    TK_INSTANCEOF,
    TK_TRUE,
    TK_FALSE,
    TK_STATIC,
    TK_ENUM,
    TK_CONST,
    TK_LINE,
    TK_FILE,
};

// Raised for any compile error; the message is one of the compiler's fixed texts.
struct CompileError {
    std::string message;
};

class Lexer {
  public:
    Lexer(SQLEXREADFUNC read, SQUserPointer up) : read_(read), up_(up) { next(); }

    int lex(); // reads the next token, returns it
    int token = TK_EOF;
    std::string svalue; // identifier or string literal
    SQInteger ivalue = 0;
    SQFloat fvalue = 0;
    bool prevNewline = false; // a line break came before the current token
    // Position of the lookahead character, counted as the reference counts it for its reports:
    // a line break starts a new line at column 1 only between tokens; inside a block comment or
    // a verbatim string the line advances but the column keeps counting. The first line counts
    // from 0.
    SQInteger line = 1;
    SQInteger col = -1;
    SQInteger tokenLine = 1; // line of the current token

    [[noreturn]] static void error(const std::string &msg) { throw CompileError{msg}; }
    static const char *tokenName(int tok);

  private:
    void next();
    bool take(int c); // consumes the lookahead when it is c
    int either(int c, int taken, int otherwise); // taken when c could be consumed
    void newLine();   // a line break between tokens
    void lineComment();
    void blockComment();
    // each reads one kind of token and returns it
    int readOperator();
    int readWord();
    int readString(int delim, bool verbatim);
    void readEscape();
    int readNumber();
    int readHex();
    int readOctal();
    int readDecimal(std::string text);

    SQLEXREADFUNC read_;
    SQUserPointer up_;
    int cur_ = 0; // lookahead character, 0 at the end
};

} // namespace acorn
