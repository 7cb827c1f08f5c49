// Times each benchmark script in the interpreter and its C++ baseline in the same run, and
// prints a table of times and ratios. Each time is the best of a few runs, so that other load on
// the machine disturbs the ratios less. A checksum mismatch means the interpreter computed
// something else: it is reported and makes the exit status 1.
#include "acorn.h"
#include "acorn_std.h"
#include "baselines.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Workload {
    const char *name;
    int32_t (*baseline)();
};

const Workload workloads[] = {
    {"fib", baseline_fib},           {"loops", baseline_loops},       {"tables", baseline_tables},
    {"arrays", baseline_arrays},     {"strings", baseline_strings},   {"methods", baseline_methods},
    {"closures", baseline_closures}, {"bytes", baseline_bytes},       {"classes", baseline_classes},
    {"text", baseline_text},         {"tabledel", baseline_tabledel},
};

using Clock = std::chrono::steady_clock;

const int script_runs = 3;
const int baseline_runs = 5;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print_errors(HSQUIRRELVM, const SQChar *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// Runs the script once; false when it cannot be loaded or fails.
bool run_script(const std::string &path, double *ms, int32_t *result) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    if (!in)
        return false;
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, print_errors, print_errors);
    sqstd_seterrorhandlers(v);
    bool ok = false;
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()),
                                      path.c_str(), SQTrue))) {
        sq_pushroottable(v);
        Clock::time_point start = Clock::now();
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue))) {
            *ms = milliseconds_since(start);
            SQInteger r = 0;
            ok = SQ_SUCCEEDED(sq_getinteger(v, -1, &r));
            *result = r;
        }
    }
    sq_close(v);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : ACORN_BENCH_SCRIPTS;
    int status = 0;
    std::printf("%-10s %12s %12s %10s  %s\n", "workload", "acorn ms", "C++ ms", "ratio",
                "checksum");
    for (const Workload &w : workloads) {
        double script_ms = 0;
        int32_t script_result = 0;
        bool ran = true;
        for (int i = 0; i < script_runs && ran; ++i) {
            double ms = 0;
            ran = run_script(folder + "/" + w.name + ".nut", &ms, &script_result);
            if (i == 0 || ms < script_ms)
                script_ms = ms;
        }
        if (!ran) {
            std::printf("%-10s %12s\n", w.name, "failed");
            status = 1;
            continue;
        }
        double native_ms = 0;
        int32_t expected = 0;
        for (int i = 0; i < baseline_runs; ++i) {
            Clock::time_point start = Clock::now();
            expected = w.baseline();
            const double ms = milliseconds_since(start);
            if (i == 0 || ms < native_ms)
                native_ms = ms;
        }
        const bool same = expected == script_result;
        if (!same)
            status = 1;
        std::printf("%-10s %12.1f %12.2f %10.1f  %s\n", w.name, script_ms, native_ms,
                    native_ms > 0 ? script_ms / native_ms : 0.0, same ? "ok" : "MISMATCH");
    }
    return status;
}
