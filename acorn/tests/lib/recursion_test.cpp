// Scripts that recurse through the C stack (natives, metamethods, generators, threads, the error
// handler, the compiler) end in their script error, on the main thread and on a thread with a
// small stack. The same files run once under the fuzz targets in the fuzz build.
#include "script_runner.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kSmallStack = 256 * 1024;

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(ACORN_RECURSION_CASES))
        if (entry.path().extension() == ".nut")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_case(const std::string &name) {
    std::ifstream in(std::string(ACORN_RECURSION_CASES) + "/" + name + ".nut");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line of a case names its error: "// error: <message>".
std::string expected_error(const std::string &source) {
    const std::string tag = "// error: ";
    if (source.compare(0, tag.size(), tag) != 0)
        return "(case has no error line)";
    return source.substr(tag.size(), source.find('\n') - tag.size());
}

// Compiles and runs the script; the message of the error that ended it, or "" when none did.
std::string final_error(const std::string &source) {
    std::string out, err;
    HSQUIRRELVM v = open_capturing_vm(&out, &err);
    bool ok = SQ_SUCCEEDED(
        sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), "case", SQTrue));
    if (ok) {
        sq_pushroottable(v);
        ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    }
    std::string message;
    if (!ok) {
        const SQChar *text = "(not a string)";
        sq_getlasterror(v);
        sq_getstring(v, -1, &text);
        message = text;
    }
    close_capturing_vm(v);
    return message;
}

struct ThreadRun {
    const std::string *source;
    std::string error;
};

void *run_on_thread(void *arg) {
    auto *run = static_cast<ThreadRun *>(arg);
    run->error = final_error(*run->source);
    return nullptr;
}

std::string final_error_on_small_stack(const std::string &source) {
    ThreadRun run{&source, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kSmallStack);
    pthread_t thread;
    int made = pthread_create(&thread, &attr, run_on_thread, &run);
    pthread_attr_destroy(&attr);
    if (made != 0)
        return "(thread not started)";
    pthread_join(thread, nullptr);
    return run.error;
}

class Recursion : public ::testing::TestWithParam<std::string> {};

TEST_P(Recursion, EndsInScriptErrorOnTheMainThread) {
    const std::string source = read_case(GetParam());
    EXPECT_EQ(final_error(source), expected_error(source));
}

TEST_P(Recursion, EndsInScriptErrorOnASmallStack) {
    const std::string source = read_case(GetParam());
    EXPECT_EQ(final_error_on_small_stack(source), expected_error(source));
}

INSTANTIATE_TEST_SUITE_P(Cases, Recursion, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
