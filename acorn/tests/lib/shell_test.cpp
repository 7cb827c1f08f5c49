// The acorn shell as a program: arguments, exit status, messages for files it cannot run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// status is -1 when the shell did not exit normally, for example when a signal killed it, so it
// cannot match any exit code.
struct ShellRun {
    int status;
    std::string output; // stdout and stderr merged
};

class Shell : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so after the call the array holds the created
        // directory's name.
        char pattern[] = "/tmp/acorn-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write_script(const char *name, const std::string &text) const {
        std::string p = dir_ + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    ShellRun run(const std::string &arguments) const {
        std::string out = dir_ + "/output.txt";
        // Paths are wrapped in single quotes for the shell, and both streams go to one file. Input
        // comes from /dev/null, so a shell that reads stdin gets end of file rather than the
        // test's terminal.
        std::string cmd = std::string("'") + ACORN_SHELL_PATH + "' " + arguments + " > '" + out +
                          "' 2>&1 < /dev/null";
        int raw = std::system(cmd.c_str());
        std::ifstream in(out, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    std::string dir_;
};

TEST_F(Shell, MissingFileGivesErrorAnd254) {
    ShellRun r = run("'" + dir_ + "/absent.nut'");
    EXPECT_EQ(r.status, 254);
    // The message is the whole output, with nothing printed before it.
    EXPECT_EQ(r.output, "Error [cannot open the file]\n");
}

TEST_F(Shell, ArgumentsArriveAsStringsInVargv) {
    std::string script =
        write_script("args.nut", "foreach (a in vargv) print(typeof a + \":\" + a + \" \");");
    // Both extra arguments arrive as strings, including the number 2.
    ShellRun r = run("'" + script + "' one 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "string:one string:2 ");
}

TEST_F(Shell, ReturnedIntegerIsTheExitStatus) {
    std::string script = write_script("ret.nut", "return vargv[0].tointeger() + 1;");
    // vargv[0] is "6", so the script returns 7. A returned string gives status 0.
    EXPECT_EQ(run("'" + script + "' 6").status, 7);
    std::string other = write_script("str.nut", "return \"text\";");
    EXPECT_EQ(run("'" + other + "'").status, 0);
}

// The value a suspended main chunk hands out stands for its result.
TEST_F(Shell, SuspendedMainChunkEndsTheRunWithItsValue) {
    std::string script =
        write_script("suspend.nut", "print(\"a\");\nsuspend(3);\nprint(\"b\");\nreturn 5;\n");
    ShellRun r = run("'" + script + "'");
    // suspend(3) gives status 3, and "b" never prints, so nothing after the suspend runs.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "a");
    std::string text = write_script("suspend_text.nut", "suspend(\"paused\");\nreturn 5;\n");
    // A string handed out by suspend gives 0, as a returned string does.
    EXPECT_EQ(run("'" + text + "'").status, 0);
}

TEST_F(Shell, UncaughtErrorReportsAndExitsWithZero) {
    std::string script = write_script("fail.nut", "print(\"before\\n\");\nthrow \"stop\";\n");
    ShellRun r = run("'" + script + "'");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 is a prefix test: the report follows the script's own output after a
    // blank line, and anything after it is not checked.
    EXPECT_EQ(r.output.rfind("before\n\nAN ERROR HAS OCCURED [stop]\n", 0), 0u) << r.output;
}

TEST_F(Shell, UnknownOptionIsRejected) {
    // An unknown option gives status 2.
    EXPECT_EQ(run("-z").status, 2);
}

// -d lists the compiled code, operands decoded and nested functions after their parent, and
// does not run the file.
TEST_F(Shell, ListsCompiledCodeWithoutRunning) {
    std::string script = write_script(
        "list.nut", "function add(a) { return a + 40000000; }\nprint(\"ran\" + add(1));\n");
    ShellRun r = run("-d '" + script + "'");
    EXPECT_EQ(r.status, 0);
    // The listing must start with the main function's header.
    EXPECT_EQ(r.output.rfind("function f main: 1 params", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("\"ran\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("function f.0 add: 2 params"), std::string::npos) << r.output;
    // The large constant must show up as a decoded operand in the listing.
    EXPECT_NE(r.output.find("40000000"), std::string::npos) << r.output;
    // The absence of "ran1" shows the file was listed but not executed.
    EXPECT_EQ(r.output.find("ran1"), std::string::npos) << r.output;
}

} // namespace
