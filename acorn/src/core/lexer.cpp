// Tokenizer: comments, numbers (decimal, hex, octal, char constants, floats), strings with
// escapes, verbatim strings, operators and keywords.
#include "lexer.h"

#include <cstdlib>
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

void Lexer::next() {
    SQInteger c = read_(up_);
    cur_ = static_cast<int>(c & 0xff);
    if (c <= 0)
        cur_ = 0;
    col++;
}

void Lexer::newLine() {
    line++;
    next();
    col = 1;
}

void Lexer::blockComment() {
    for (;;) {
        switch (cur_) {
        case 0:
            error("missing \"*/\" in comment");
        case '*':
            next();
            if (cur_ == '/') {
                next();
                return;
            }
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
            while (cur_ != '\n' && cur_ != 0)
                next();
            continue;
        case '/':
            next();
            if (cur_ == '*') {
                next();
                blockComment();
                continue;
            }
            if (cur_ == '/') {
                while (cur_ != '\n' && cur_ != 0)
                    next();
                continue;
            }
            if (cur_ == '=') {
                next();
                return token = TK_DIVEQ;
            }
            if (cur_ == '>') {
                next();
                return token = TK_ATTR_CLOSE;
            }
            return token = '/';
        case '=':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_EQ;
            }
            return token = '=';
        case '<':
            next();
            if (cur_ == '=') {
                next();
                if (cur_ == '>') {
                    next();
                    return token = TK_3WAYSCMP;
                }
                return token = TK_LE;
            }
            if (cur_ == '-') {
                next();
                return token = TK_NEWSLOT;
            }
            if (cur_ == '<') {
                next();
                return token = TK_SHIFTL;
            }
            if (cur_ == '/') {
                next();
                return token = TK_ATTR_OPEN;
            }
            return token = '<';
        case '>':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_GE;
            }
            if (cur_ == '>') {
                next();
                if (cur_ == '>') {
                    next();
                    return token = TK_USHIFTR;
                }
                return token = TK_SHIFTR;
            }
            return token = '>';
        case '!':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_NE;
            }
            return token = '!';
        case '@':
            next();
            if (cur_ == '"')
                return readString('"', true);
            return token = '@';
        case '"':
        case '\'':
            return readString(cur_, false);
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '?':
        case '^':
        case '~': {
            int t = cur_;
            next();
            return token = t;
        }
        case '.':
            next();
            if (cur_ != '.')
                return token = '.';
            next();
            if (cur_ != '.')
                error("invalid token '..'");
            next();
            return token = TK_VARPARAMS;
        case '&':
            next();
            if (cur_ == '&') {
                next();
                return token = TK_AND;
            }
            return token = '&';
        case '|':
            next();
            if (cur_ == '|') {
                next();
                return token = TK_OR;
            }
            return token = '|';
        case ':':
            next();
            if (cur_ == ':') {
                next();
                return token = TK_DOUBLE_COLON;
            }
            return token = ':';
        case '*':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_MULEQ;
            }
            return token = '*';
        case '%':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_MODEQ;
            }
            return token = '%';
        case '-':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_MINUSEQ;
            }
            if (cur_ == '-') {
                next();
                return token = TK_MINUSMINUS;
            }
            return token = '-';
        case '+':
            next();
            if (cur_ == '=') {
                next();
                return token = TK_PLUSEQ;
            }
            if (cur_ == '+') {
                next();
                return token = TK_PLUSPLUS;
            }
            return token = '+';
        default:
            if (cur_ >= '0' && cur_ <= '9')
                return readNumber();
            if ((cur_ >= 'a' && cur_ <= 'z') || (cur_ >= 'A' && cur_ <= 'Z') || cur_ == '_') {
                readIdentifier();
                auto it = keywords().find(svalue);
                if (it != keywords().end()) {
                    if (it->second == TK_LINE) {
                        ivalue = static_cast<SQInteger>(tokenLine);
                        return token = TK_INTEGER;
                    }
                    return token = it->second;
                }
                return token = TK_IDENTIFIER;
            }
            {
                // control characters are refused where they stand; any other byte is a token of
                // its own that the parser then rejects
                int t = cur_;
                if (t < 32 || t == 127)
                    error("unexpected character(control)");
                next();
                return token = t;
            }
        }
    }
}

void Lexer::readIdentifier() {
    svalue.clear();
    while ((cur_ >= 'a' && cur_ <= 'z') || (cur_ >= 'A' && cur_ <= 'Z') || cur_ == '_' ||
           (cur_ >= '0' && cur_ <= '9')) {
        svalue.push_back(static_cast<char>(cur_));
        next();
    }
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

int Lexer::readString(int delim, bool verbatim) {
    svalue.clear();
    next();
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
            switch (cur_) {
            case 'x': {
                next();
                if (!isHex(cur_))
                    error("hexadecimal number expected");
                int v = 0;
                for (int n = 0; n < 2 && isHex(cur_); ++n) {
                    v = v * 16 + hexVal(cur_);
                    next();
                }
                svalue.push_back(static_cast<char>(v));
                continue;
            }
            case 'u':
            case 'U': {
                int maxd = cur_ == 'u' ? 4 : 8;
                next();
                if (!isHex(cur_))
                    error("hexadecimal number expected");
                uint32_t v = 0;
                for (int n = 0; n < maxd && isHex(cur_); ++n) {
                    v = v * 16 + static_cast<uint32_t>(hexVal(cur_));
                    next();
                }
                appendUtf8(svalue, v);
                continue;
            }
            case 't':
                svalue.push_back('\t');
                break;
            case 'a':
                svalue.push_back('\a');
                break;
            case 'b':
                svalue.push_back('\b');
                break;
            case 'n':
                svalue.push_back('\n');
                break;
            case 'r':
                svalue.push_back('\r');
                break;
            case 'v':
                svalue.push_back('\v');
                break;
            case 'f':
                svalue.push_back('\f');
                break;
            case '0':
                svalue.push_back('\0');
                break;
            case '\\':
                svalue.push_back('\\');
                break;
            case '"':
                svalue.push_back('"');
                break;
            case '\'':
                svalue.push_back('\'');
                break;
            default:
                error("unrecognised escaper char");
            }
            next();
            continue;
        }
        svalue.push_back(static_cast<char>(cur_));
        next();
    }
    if (delim == '\'') {
        if (svalue.empty())
            error("empty constant");
        if (svalue.size() > 1)
            error("constant too long");
        ivalue = static_cast<signed char>(svalue[0]);
        return token = TK_INTEGER;
    }
    return token = TK_STRING_LITERAL;
}

int Lexer::readNumber() {
    std::string text;
    if (cur_ == '0') {
        next();
        if (cur_ == 'x' || cur_ == 'X') {
            next();
            uint32_t v = 0;
            int digits = 0;
            while (isHex(cur_)) {
                ++digits;
                v = v * 16 + static_cast<uint32_t>(hexVal(cur_));
                next();
            }
            if (digits > 8)
                error("too many digits for an Hex number");
            if (digits == 0)
                error("hexadecimal number expected");
            ivalue = static_cast<SQInteger>(v);
            return token = TK_INTEGER;
        }
        if (cur_ >= '0' && cur_ <= '7') {
            uint32_t v = 0;
            while (cur_ >= '0' && cur_ <= '9') {
                if (cur_ > '7')
                    error("invalid octal number");
                v = v * 8 + static_cast<uint32_t>(cur_ - '0');
                next();
            }
            ivalue = static_cast<SQInteger>(v);
            return token = TK_INTEGER;
        }
        text.push_back('0');
    }
    bool isFloat = false;
    while (cur_ >= '0' && cur_ <= '9') {
        text.push_back(static_cast<char>(cur_));
        next();
    }
    if (cur_ == '.') {
        isFloat = true;
        text.push_back('.');
        next();
        while (cur_ >= '0' && cur_ <= '9') {
            text.push_back(static_cast<char>(cur_));
            next();
        }
    }
    if (cur_ == 'e' || cur_ == 'E') {
        isFloat = true;
        text.push_back('e');
        next();
        if (cur_ == '+' || cur_ == '-') {
            text.push_back(static_cast<char>(cur_));
            next();
        }
        if (!(cur_ >= '0' && cur_ <= '9'))
            error("exponent expected");
        while (cur_ >= '0' && cur_ <= '9') {
            text.push_back(static_cast<char>(cur_));
            next();
        }
    }
    if (isFloat) {
        fvalue = static_cast<SQFloat>(std::strtod(text.c_str(), nullptr));
        return token = TK_FLOAT;
    }
    uint64_t v = 0;
    for (char ch : text)
        v = v * 10 + static_cast<uint64_t>(ch - '0');
    ivalue = static_cast<SQInteger>(static_cast<uint32_t>(v));
    return token = TK_INTEGER;
}

} // namespace acorn
