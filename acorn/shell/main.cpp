// acorn: runs a script file like the classic Squirrel shell, or reads statements interactively.
//
//   acorn [-v] [-h] [-d file.nut] [file.nut [arguments...]]
//
// -d prints the compiled code of the file (with its nested functions) instead of running it.
// The file is the main chunk: a vararg function called with the root table as `this` and the
// arguments as strings in vargv. Exit status: 254 when the file cannot be loaded or compiled,
// the integer the main chunk returns (or hands out when it suspends itself), otherwise 0 (also
// after an uncaught runtime error).
#include "acorn.h"
#include "acorn_std.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void print_to_stdout(HSQUIRRELVM, const SQChar *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

// Keeps the merged output in program order: stdout is flushed before anything goes to stderr.
void print_to_stderr(HSQUIRRELVM, const SQChar *format, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

HSQUIRRELVM open_vm() {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, print_to_stdout, print_to_stderr);
    sqstd_seterrorhandlers(v);
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sq_pop(v, 1);
    return v;
}

void print_last_error(HSQUIRRELVM v) {
    const SQChar *message = "unknown";
    sq_getlasterror(v);
    sq_getstring(v, -1, &message);
    std::printf("Error [%s]\n", message);
    sq_pop(v, 1);
}

// Prints the compiled code of the file instead of running it.
int list_file(HSQUIRRELVM v, const char *path) {
    if (SQ_FAILED(sqstd_loadfile(v, path, SQTrue)) || SQ_FAILED(acorn_disassemble(v, -1))) {
        print_last_error(v);
        return 254;
    }
    const SQChar *text = nullptr;
    sq_getstring(v, -1, &text);
    std::printf("%s", text);
    sq_pop(v, 2);
    return 0;
}

int run_file(HSQUIRRELVM v, const char *path, int argc, char **argv) {
    if (SQ_FAILED(sqstd_loadfile(v, path, SQTrue))) {
        print_last_error(v);
        return 254;
    }
    sq_pushroottable(v);
    for (int i = 0; i < argc; ++i)
        sq_pushstring(v, argv[i], -1);
    int status = 0;
    // A main chunk that suspends itself ends the run, and the value it hands out counts as what
    // it returns.
    if (SQ_SUCCEEDED(sq_call(v, argc + 1, SQTrue, SQTrue))) {
        if (sq_gettype(v, -1) == OT_INTEGER) {
            SQInteger result = 0;
            sq_getinteger(v, -1, &result);
            status = static_cast<int>(result);
        }
        sq_pop(v, 1);
    }
    sq_pop(v, 1);
    return status;
}

// One statement (or a block spanning lines until its braces close) at a time; `=expr` prints
// the value of an expression.
void run_interactive(HSQUIRRELVM v) {
    std::printf("%s\n", SQUIRREL_VERSION);
    std::string pending;
    int depth = 0;
    std::string line;
    while (true) {
        std::printf(pending.empty() ? "sq>" : "...");
        std::fflush(stdout);
        if (!std::getline(std::cin, line))
            break;
        for (char c : line)
            depth += c == '{' ? 1 : (c == '}' ? -1 : 0);
        pending += line;
        pending += '\n';
        if (depth > 0)
            continue;
        depth = 0;
        std::string source = pending[0] == '=' ? "return (" + pending.substr(1) + ")" : pending;
        const bool show = pending[0] == '=';
        pending.clear();
        const SQInteger top = sq_gettop(v);
        if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()),
                                          "interactive console", SQTrue))) {
            sq_pushroottable(v);
            if (SQ_SUCCEEDED(sq_call(v, 1, show ? SQTrue : SQFalse, SQTrue)) && show) {
                const SQChar *text = nullptr;
                if (SQ_SUCCEEDED(sq_tostring(v, -1)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
                    std::printf("%s\n", text);
            }
        }
        sq_settop(v, top);
    }
    std::printf("\n");
}

void usage() {
    std::printf("usage: acorn [-v] [-h] [-d file.nut] [file.nut [arguments...]]\n"
                "  -v  print the version\n"
                "  -h  print this help\n"
                "  -d  print the compiled code of the file instead of running it\n"
                "without a file, statements are read from the console\n");
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
        if (std::strcmp(argv[first], "-v") == 0) {
            std::printf("%s (Acorn)\n", SQUIRREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[first], "-h") == 0) {
            usage();
            return 0;
        }
        if (std::strcmp(argv[first], "-d") == 0 && first + 1 < argc) {
            HSQUIRRELVM v = open_vm();
            const int status = list_file(v, argv[first + 1]);
            sq_close(v);
            return status;
        }
        std::fprintf(stderr, "acorn: unknown option '%s'\n", argv[first]);
        usage();
        return 2;
    }
    HSQUIRRELVM v = open_vm();
    int status = 0;
    if (first < argc)
        status = run_file(v, argv[first], argc - first - 1, argv + first + 1);
    else
        run_interactive(v);
    sq_close(v);
    std::fflush(stdout);
    return status;
}
