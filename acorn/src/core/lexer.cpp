// Tokenizer: comments, numbers (decimal, hex, octal, char constants, floats), strings with
// escapes, verbatim strings, operators and keywords.
#include "lexer.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace acorn {

static const std::unordered_map<std::string, int> &keywords() {
    static const std::unordered_map<std::string, int> k = {
        {"while", TK_WHILE},
        {"do", TK_DO},
        {"if", TK_IF},
        {"else", TK_ELSE},
        {"break", TK_BREAK},
        {"continue", TK_CONTINUE},
        {"return", TK_RETURN},
        {"null", TK_NULL},
        {"function", TK_FUNCTION},
        {"local", TK_LOCAL},
        {"for", TK_FOR},
        {"foreach", TK_FOREACH},
        {"in", TK_IN},
        {"typeof", TK_TYPEOF},
        {"base", TK_BASE},
        {"delete", TK_DELETE},
        {"try", TK_TRY},
        {"catch", TK_CATCH},
        {"throw", TK_THROW},
        {"clone", TK_CLONE},
        {"yield", TK_YIELD},
        {"resume", TK_RESUME},
        {"switch", TK_SWITCH},
        {"case", TK_CASE},
        {"default", TK_DEFAULT},
        {"this", TK_THIS},
        {"class", TK_CLASS},
        {"extends", TK_EXTENDS},
        {"constructor", TK_CONSTRUCTOR},
        {"instanceof", TK_INSTANCEOF},
        {"true", TK_TRUE},
        {"false", TK_FALSE},
        {"static", TK_STATIC},
        {"enum", TK_ENUM},
        {"const", TK_CONST},
        {"__LINE__", TK_LINE},
        {"__FILE__", TK_FILE},
    };
    return k;
}

const char *Lexer::tokenName(int tok) {
    switch (tok) {
    case TK_IDENTIFIER:
        return "IDENTIFIER";
    case TK_STRING_LITERAL:
        return "STRING_LITERAL";
    case TK_INTEGER:
        return "INTEGER";
    case TK_FLOAT:
        return "FLOAT";
    case TK_EOF:
        return "EOF";
    case TK_EQ:
        return "==";
    case TK_NE:
        return "!=";
    case TK_LE:
        return "<=";
    case TK_GE:
        return ">=";
    case TK_3WAYSCMP:
        return "<=>";
    case TK_AND:
        return "&&";
    case TK_OR:
        return "||";
    case TK_SHIFTL:
        return "<<";
    case TK_SHIFTR:
        return ">>";
    case TK_USHIFTR:
        return ">>>";
    case TK_PLUSPLUS:
        return "++";
    case TK_MINUSMINUS:
        return "--";
    case TK_PLUSEQ:
        return "+=";
    case TK_MINUSEQ:
        return "-=";
    case TK_MULEQ:
        return "*=";
    case TK_DIVEQ:
        return "/=";
    case TK_MODEQ:
        return "%=";
    case TK_NEWSLOT:
        return "<-";
    case TK_DOUBLE_COLON:
        return "::";
    case TK_VARPARAMS:
        return "...";
    case TK_ATTR_OPEN:
        return "</";
    case TK_ATTR_CLOSE:
        return "/>";
    default:
        break;
    }
    for (auto &kv : keywords())
        if (kv.second == tok)
            return kv.first.c_str();
    return "?";
}

// Line and column follow the reference's counting, which its compiler reports give: `col` is
// the column of the lookahead character, so a report names the place just after the token that
// was being read. The first line counts from 0 and later ones from 1 (the line break between
// tokens resets the column to 1 only once it is consumed); a line break inside a block comment or
// a verbatim string advances the line but leaves the column counting on. The end of the input
// is read as one more character, so it takes a column too.
void Lexer::next() {
    SQInteger c = read_(up_);
    cur_ = static_cast<int>(c & 0xff);
    if (c <= 0)
        cur_ = 0;
    col++;
}

bool Lexer::take(int c) {
    if (cur_ != c)
        return false;
    next();
    return true;
}

int Lexer::either(int c, int taken, int otherwise) {
    return take(c) ? taken : otherwise;
}

void Lexer::newLine() {
    line++;
    next();
    col = 1;
}

void Lexer::lineComment() {
    while (cur_ != '\n' && cur_ != 0)
        next();
}

void Lexer::blockComment() {
    for (;;) {
        switch (cur_) {
        case 0:
            error("missing \"*/\" in comment");
        case '*':
            next();
            if (take('/'))
                return;
            continue;
        case '\n':
            line++;
            next();
            continue;
        default:
            next();
        }
    }
}

int Lexer::lex() {
    prevNewline = false;
    for (;;) {
        tokenLine = line;
        switch (cur_) {
        case 0:
            return token = TK_EOF;
        case '\n':
            prevNewline = true;
            newLine();
            continue;
        case ' ':
        case '\t':
        case '\r':
            next();
            continue;
        case '#':
            lineComment();
            continue;
        case '/':
            next();
            if (take('*')) {
                blockComment();
                continue;
            }
            if (cur_ == '/') {
                lineComment();
                continue;
            }
            if (take('='))
                return token = TK_DIVEQ;
            return token = either('>', TK_ATTR_CLOSE, '/');
        case '@':
            next();
            if (cur_ == '"')
                return token = readString('"', true);
            return token = '@';
        case '"':
        case '\'':
            return token = readString(cur_, false);
        default:
            if (cur_ >= '0' && cur_ <= '9')
                return token = readNumber();
            if ((cur_ >= 'a' && cur_ <= 'z') || (cur_ >= 'A' && cur_ <= 'Z') || cur_ == '_')
                return token = readWord();
            return token = readOperator();
        }
    }
}

int Lexer::readOperator() {
    const int c = cur_;
    // control characters are refused where they stand; any other byte is a token of its own
    // that the parser then rejects
    if (c < 32 || c == 127)
        error("unexpected character(control)");
    next();
    switch (c) {
    case '=':
        return either('=', TK_EQ, '=');
    case '<':
        if (take('='))
            return take('>') ? TK_3WAYSCMP : TK_LE;
        if (take('-'))
            return TK_NEWSLOT;
        if (take('<'))
            return TK_SHIFTL;
        return either('/', TK_ATTR_OPEN, '<');
    case '>':
        if (take('='))
            return TK_GE;
        if (take('>'))
            return take('>') ? TK_USHIFTR : TK_SHIFTR;
        return '>';
    case '!':
        return either('=', TK_NE, '!');
    case '&':
        return either('&', TK_AND, '&');
    case '|':
        return either('|', TK_OR, '|');
    case ':':
        return either(':', TK_DOUBLE_COLON, ':');
    case '*':
        return either('=', TK_MULEQ, '*');
    case '%':
        return either('=', TK_MODEQ, '%');
    case '-':
        if (take('='))
            return TK_MINUSEQ;
        return either('-', TK_MINUSMINUS, '-');
    case '+':
        if (take('='))
            return TK_PLUSEQ;
        return either('+', TK_PLUSPLUS, '+');
    case '.':
        if (!take('.'))
            return '.';
        if (!take('.'))
            error("invalid token '..'");
        return TK_VARPARAMS;
    default:
        return c;
    }
}

// An identifier or a keyword; __LINE__ is the integer of the line it stands on.
int Lexer::readWord() {
    svalue.clear();
    while ((cur_ >= 'a' && cur_ <= 'z') || (cur_ >= 'A' && cur_ <= 'Z') || cur_ == '_' ||
           (cur_ >= '0' && cur_ <= '9')) {
        svalue.push_back(static_cast<char>(cur_));
        next();
    }
    auto it = keywords().find(svalue);
    if (it == keywords().end())
        return TK_IDENTIFIER;
    if (it->second == TK_LINE) {
        ivalue = static_cast<SQInteger>(tokenLine);
        return TK_INTEGER;
    }
    return it->second;
}

static bool isHex(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static int hexVal(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

static void appendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The escapes of a quoted string, after the backslash. \x takes up to two hex digits, \u up to
// four and \U up to eight (at least one each), the last two written out as UTF-8.
void Lexer::readEscape() {
    int maxDigits = 0;
    switch (cur_) {
    case 'x':
        maxDigits = 2;
        break;
    case 'u':
        maxDigits = 4;
        break;
    case 'U':
        maxDigits = 8;
        break;
    default: {
        static const char from[] = "tabnrvf0\\\"'";
        static const char to[] = "\t\a\b\n\r\v\f\0\\\"'";
        const char *at = cur_ ? std::strchr(from, cur_) : nullptr;
        if (!at)
            error("unrecognised escaper char");
        svalue.push_back(to[at - from]);
        next();
        return;
    }
    }
    const bool bytes = cur_ == 'x';
    next();
    if (!isHex(cur_))
        error("hexadecimal number expected");
    uint32_t v = 0;
    for (int n = 0; n < maxDigits && isHex(cur_); ++n) {
        v = v * 16 + static_cast<uint32_t>(hexVal(cur_));
        next();
    }
    if (bytes)
        svalue.push_back(static_cast<char>(v));
    else
        appendUtf8(svalue, v);
}

// A string in double quotes, a verbatim string (@"...": no escapes, "" is a quote, line breaks
// kept) or a character constant in single quotes, which is the integer of its one byte (signed:
// '\xff' is -1). The reference tells an input that ends right after the opening quote ("error
// parsing the string") from one that ends inside the text ("unfinished string").
int Lexer::readString(int delim, bool verbatim) {
    svalue.clear();
    next();
    if (cur_ == 0)
        error("error parsing the string");
    for (;;) {
        if (cur_ == 0)
            error("unfinished string");
        if (cur_ == '\n') {
            if (!verbatim)
                error("newline in a constant");
            line++;
        }
        if (cur_ == delim) {
            next();
            if (verbatim && cur_ == '"') {
                svalue.push_back('"');
                next();
                continue;
            }
            break;
        }
        if (cur_ == '\\' && !verbatim) {
            next();
            readEscape();
            continue;
        }
        svalue.push_back(static_cast<char>(cur_));
        next();
    }
    if (delim != '\'')
        return TK_STRING_LITERAL;
    if (svalue.empty())
        error("empty constant");
    if (svalue.size() > 1)
        error("constant too long");
    ivalue = static_cast<signed char>(svalue[0]);
    return TK_INTEGER;
}

// Numbers: 0x hex (at most eight digits, none at all reads as 0), a 0 followed by a digit is
// octal (an 8 or 9 in it is an error), else decimal or float. Integers keep their low 32 bits,
// as the 32-bit reference computes them.
int Lexer::readNumber() {
    if (cur_ == '0') {
        next();
        if (take('x') || take('X'))
            return readHex();
        if (cur_ >= '0' && cur_ <= '7')
            return readOctal();
        return readDecimal("0");
    }
    return readDecimal("");
}

int Lexer::readHex() {
    uint32_t v = 0;
    int digits = 0;
    while (isHex(cur_)) {
        ++digits;
        v = v * 16 + static_cast<uint32_t>(hexVal(cur_));
        next();
    }
    if (digits > 8)
        error("too many digits for an Hex number");
    ivalue = static_cast<SQInteger>(v);
    return TK_INTEGER;
}

int Lexer::readOctal() {
    uint32_t v = 0;
    while (cur_ >= '0' && cur_ <= '9') {
        if (cur_ > '7')
            error("invalid octal number");
        v = v * 8 + static_cast<uint32_t>(cur_ - '0');
        next();
    }
    ivalue = static_cast<SQInteger>(v);
    return TK_INTEGER;
}

// Digits, dots and exponents all belong to the literal, in any number ('1e5e5', '3.14.15'); the
// conversion then reads what makes a number and ignores the rest, as the reference does. An
// exponent letter must be followed by digits (after an optional sign).
int Lexer::readDecimal(std::string text) {
    bool isFloat = false;
    for (;;) {
        if (cur_ >= '0' && cur_ <= '9') {
            text.push_back(static_cast<char>(cur_));
            next();
        } else if (cur_ == '.') {
            isFloat = true;
            text.push_back('.');
            next();
        } else if (cur_ == 'e' || cur_ == 'E') {
            isFloat = true;
            text.push_back('e');
            next();
            if (cur_ == '+' || cur_ == '-') {
                text.push_back(static_cast<char>(cur_));
                next();
            }
            if (!(cur_ >= '0' && cur_ <= '9'))
                error("exponent expected");
        } else {
            break;
        }
    }
    if (isFloat) {
        fvalue = static_cast<SQFloat>(std::strtod(text.c_str(), nullptr));
        return TK_FLOAT;
    }
    uint32_t v = 0;
    for (char ch : text)
        v = v * 10 + static_cast<uint32_t>(ch - '0');
    ivalue = static_cast<SQInteger>(v);
    return TK_INTEGER;
}

} // namespace acorn
