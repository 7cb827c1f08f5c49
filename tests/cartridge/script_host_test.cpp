// The script host with small scripts of the tests' own: how scripts are run, what the natives
// accept and refuse, and what reaches the console.
#include "dump_fixture.h"

#include "sim/demo/demo_cart.h"

#include <QStringList>

#include <algorithm>

namespace {

// 131072 bytes is 128 KiB: the size of the demo cartridge mounted in each test and, in most tests,
// the dump length given to configure.
constexpr int rom_size = 131072;

// Matches any line holding text as a substring, not only a whole line; it finds report lines and
// proves "entry reached" was never printed.
bool contains(const std::vector<QString> &lines, const QString &text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const QString &line) { return line.contains(text); });
}

// ---------------------------------------------------------------------------------------------
// Scripts that fail: which lines the console gets, and that no file is written or changed.

struct FailureCase {
    const char *name;
    const char *script; // null: no script file at all
    // The number given to configure: the cases use 0 for a ROM dump, 2 for a save dump and 1 for
    // an operation the host answers with "Unknow operate!".
    int operation;
    std::vector<QString> head; // the first lines
    std::vector<QString> tail; // the last lines
    const char *report;        // text of the error report between them; null: no report
};

// gtest calls this to print a parameter, so a failing case shows its name rather than a dump of
// the struct's bytes.
void PrintTo(const FailureCase &c, std::ostream *out) {
    *out << c.name;
}

class ScriptFailure : public DumpTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failing script still yields one result of 0 and ends with progress (1, 1). The console
// lines are split into an exact head, an exact tail and, when a report is expected, a middle that
// must hold its text.
TEST_P(ScriptFailure, ReportsAndKeepsTheOldFile) {
    const FailureCase &c = GetParam();
    mount(demo_cartridge(rom_size));
    // A null script points configure at missing.nut, which is never written, so the host meets a
    // script it cannot open.
    const QString path =
        c.script ? script(c.script) : folder.filePath(QStringLiteral("missing.nut"));
    configure(path, c.operation, rom_size, 32768);
    // The target gets known contents first, so the last check can show the failed run left it
    // untouched.
    ASSERT_FALSE(write_text_file(folder, QStringLiteral("out.bin"), "old contents").isEmpty());

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.results, std::vector<int>{0});
    EXPECT_EQ(record.progress.back(), std::make_pair(1, 1));
    const std::vector<QString> &lines = record.lines;
    if (c.report) {
        // With a report, the lines must outnumber head plus tail, so at least one line lies
        // between them; without one, head and tail must be every line.
        ASSERT_GT(lines.size(), c.head.size() + c.tail.size());
        const std::vector<QString> between(lines.begin() + c.head.size(),
                                           lines.end() - c.tail.size());
        EXPECT_TRUE(contains(between, c.report)) << "no report line holds: " << c.report;
    } else {
        ASSERT_EQ(lines.size(), c.head.size() + c.tail.size());
    }
    EXPECT_EQ(std::vector<QString>(lines.begin(), lines.begin() + c.head.size()), c.head);
    EXPECT_EQ(std::vector<QString>(lines.end() - c.tail.size(), lines.end()), c.tail);
    EXPECT_FALSE(contains(lines, "entry reached"));
    EXPECT_EQ(read_file(target()), QByteArray("old contents"));
}

// A missing script, a compile error or a throw at top level gives only "dump core script error",
// with no start line. A script lacking the entry for the chosen operation prints the start and
// finish lines and nothing between. An entry that fails while running is reported between start
// and finish.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFailure,
    ::testing::Values(
        FailureCase{"MissingScript", nullptr, 0, {}, {"dump core script error\n"}, nullptr},
        FailureCase{"CompileError",
                    "function cpu_dump(d, size, length) { local = ; }\n",
                    0,
                    {},
                    {"dump core script error\n"},
                    "test.nut"},
        FailureCase{"TopLevelError",
                    "throw \"top level boom\";\n"
                    "function cpu_dump(d, size, length) { print(\"entry reached\"); }\n",
                    0,
                    {},
                    {"dump core script error\n"},
                    "top level boom"},
        FailureCase{"NoEntryFunction",
                    "function save_dump(d, size, length) { print(\"entry reached\"); }\n",
                    0,
                    {"Start dump rom...", "Dump rom finish."},
                    {},
                    nullptr},
        FailureCase{"NoSaveEntryFunction",
                    "function cpu_dump(d, size, length) { print(\"entry reached\"); }\n",
                    2,
                    {"Start dump save...", "Dump save finish."},
                    {},
                    nullptr},
        FailureCase{"EntryWithTwoParameters",
                    "function cpu_dump(d, size) { print(\"entry reached\"); }\n",
                    0,
                    {"Start dump rom..."},
                    {"Dump rom finish."},
                    "wrong number of parameters"},
        FailureCase{"UncaughtNativeError",
                    "function cpu_dump(d, size, length) { cpu_read(d, 0); }\n",
                    0,
                    {"Start dump rom..."},
                    {"Dump rom finish."},
                    "argument number error"},
        FailureCase{"RecursionThroughAMetamethod",
                    "class P { function _get(k) { return this[k + \"x\"]; } }\n"
                    "function cpu_dump(d, size, length) { print(P().a); }\n",
                    0,
                    {"Start dump rom..."},
                    {"Dump rom finish."},
                    "stack overflow"},
        FailureCase{"UnknownOperation",
                    "function cpu_dump(d, size, length) { print(\"entry reached\"); }\n",
                    1,
                    {"Unknow operate!"},
                    {},
                    nullptr}));

// ---------------------------------------------------------------------------------------------
// The natives' checks: each call is made inside try/catch, so the dump itself goes on.

struct NativeCase {
    const char *call;
    const char *outcome; // what the script prints: "error: <message>" or "no error"
    // The bytesRead expected after the call: cpu_read moves it forward by each length it reads,
    // and a refused read leaves it where it was.
    int fill;            // the fill position afterwards
    // The (address, value) pairs the bus must have seen, compared as a whole vector, so both order
    // and count matter.
    std::vector<std::pair<uint32_t, uint16_t>> writes;
};

void PrintTo(const NativeCase &c, std::ostream *out) {
    *out << c.call;
}

class NativeCall : public DumpTest, public ::testing::WithParamInterface<NativeCase> {};

// The call runs inside try/catch, so the dump always finishes with result 1, and only the printed
// line tells whether the native threw.
TEST_P(NativeCall, ChecksItsArguments) {
    const NativeCase &c = GetParam();
    mount(demo_cartridge(rom_size));
    // The call text is spliced into a fixed cpu_dump body; a throw prints "error: " plus the
    // message, and otherwise "no error" is printed.
    const QByteArray text = QByteArray("function cpu_dump(d, size, length) {\n"
                                       "    try {\n        ") +
                            c.call +
                            ";\n        print(\"no error\");\n"
                            "    } catch (e) {\n        print(\"error: \" + e);\n    }\n}\n";
    configure(script(text), op_read_rom, rom_size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump rom...", c.outcome, "Dump rom finish."}));
    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_EQ(record.result.bytesRead, c.fill);
    EXPECT_EQ(bus_writes(), c.writes);
}

// Extra arguments after the length are ignored. A float, string or bool address or length is a
// type error, checked before the null d, since null with 0.0 still gives the type error. Reads
// must stay inside the dump buffer: reading length fills all 131072 bytes, and a second read of
// 512 then throws without moving the fill.
INSTANTIATE_TEST_SUITE_P(
    Reads, NativeCall,
    ::testing::Values(
        NativeCase{"cpu_read(d, 0)", "error: argument number error", 0, {}},
        NativeCase{"cpu_read(d, 0.0, 1024)", "error: argument type error", 0, {}},
        NativeCase{"cpu_read(d, 0, \"1024\")", "error: argument type error", 0, {}},
        NativeCase{"cpu_read(d, true, 1024)", "error: argument type error", 0, {}},
        NativeCase{"cpu_read(null, 0, 1024)", "error: 1st argument must be d (userpointer)", 0, {}},
        NativeCase{"cpu_read(null, 0.0, 1024)", "error: argument type error", 0, {}},
        NativeCase{"cpu_read(d, 0, 1024, 5)", "no error", 1024, {}},
        NativeCase{"cpu_read(d, 0, 512)", "no error", 512, {}},
        NativeCase{"cpu_read(d, 0, length)", "no error", rom_size, {}},
        NativeCase{"cpu_read(d, 0, -512)", "error: cpu_read length must not be negative", 0, {}},
        NativeCase{"cpu_read(d, 0, length + 512)",
                   "error: cpu_read would read past the end of the dump buffer",
                   0,
                   {}},
        NativeCase{"cpu_read(d, 0, length); cpu_read(d, 0, 512)",
                   "error: cpu_read would read past the end of the dump buffer",
                   rom_size,
                   {}}));

// After d come address/value pairs. A lone address is an argument count error, and a trailing
// unpaired address is dropped. Null is accepted for d. The value keeps its low 16 bits, so 0x12345
// becomes 0x2345. Only ten pairs are written, so two of twelve are lost. A bad type anywhere
// writes nothing, not even an earlier valid pair.
INSTANTIATE_TEST_SUITE_P(
    Writes, NativeCall,
    ::testing::Values(
        NativeCase{"cpu_write(d, 100)", "error: argument number error", 0, {}},
        NativeCase{"cpu_write(d, 100, 1, 102)", "no error", 0, {{100, 1}}},
        NativeCase{"cpu_write(null, 100, 1)", "no error", 0, {{100, 1}}},
        NativeCase{"cpu_write(d, 0x10, 0x12345)", "no error", 0, {{0x10, 0x2345}}},
        NativeCase{
            "cpu_write(d, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, "
            "12, 12)",
            "no error",
            0,
            {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
        NativeCase{"cpu_write(d, 100, 1.0)", "error: argument type error", 0, {}},
        NativeCase{"cpu_write(d, 100, 1, 102, \"2\")", "error: argument type error", 0, {}}));

// ---------------------------------------------------------------------------------------------

TEST_F(DumpTest, TopLevelWritesRunWhileTheScriptLoads) {
    // cpu_write at top level runs while the script is evaluated, before cpu_dump is called, and
    // accepts null for d there; its write still reaches the bus.
    mount(demo_cartridge(rom_size));
    configure(script("cpu_write(null, 0xA130F1, 1);\n"
                     "function cpu_dump(d, size, length) { print(\"entry reached\"); }\n"),
              op_read_rom, rom_size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump rom...", "entry reached", "Dump rom finish."}));
    EXPECT_EQ(bus_writes(), (BusWrites{{0xA130F1, 1}}));
}

// 200 copies of a 10-character string make 2000 characters, but the console gets one line holding
// only the first 1023.
TEST_F(DumpTest, ALongPrintIsOneLineCutAt1023Characters) {
    mount(demo_cartridge(rom_size));
    configure(script("function cpu_dump(d, size, length) {\n"
                     "    local text = \"\";\n"
                     "    for (local i = 0; i < 200; i += 1)\n"
                     "        text += \"0123456789\";\n"
                     "    print(text);\n"
                     "}\n"),
              op_read_rom, rom_size);

    const DumpRecord record = run_dump();

    const QString expected = QString("0123456789").repeated(200).left(1023);
    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump rom...", expected, "Dump rom finish."}));
}

// The dump length is 32768 while the cartridge has 131072 bytes. The script reads only 16384, yet
// the dump succeeds: progress stops at 16384 of 32768 before the closing (1, 1), and the file
// keeps the full 32768 bytes with a zero second half.
TEST_F(DumpTest, AHalfReadSucceedsWithAZeroTail) {
    constexpr int size = 32768;
    const sim::ModelConfig config = demo_cartridge(rom_size);
    mount(config);
    configure(script("function cpu_dump(d, size, length) { cpu_read(d, 0, size / 2); }\n"),
              op_read_rom, size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_EQ(record.progress, (std::vector<std::pair<int, int>>{{size / 2, size}, {1, 1}}));
    const QByteArray file = read_file(target());
    ASSERT_EQ(file.size(), size);
    EXPECT_TRUE(file.left(size / 2) == bytes_of(config.rom).left(size / 2));
    EXPECT_TRUE(file.mid(size / 2) == QByteArray(size / 2, '\0'));
}

// The unplug fault makes the script's cpu_write throw; the script catches it, so the dump still
// reports result 1, and the target is all zeros because nothing was read.
TEST_F(DumpTest, ACaughtWriteFailureDoesNotFailTheDump) {
    sim::ModelConfig config = demo_cartridge(rom_size);
    config.faults.unplug_after_commands = 1; // the bus-init block is the last one served
    mount(config);
    configure(script("function cpu_dump(d, size, length) {\n"
                     "    try { cpu_write(d, 0xA130F1, 0); } catch (e) { print(\"caught\"); }\n"
                     "}\n"),
              op_read_rom, rom_size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump rom...", "caught", "Dump rom finish."}));
    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_TRUE(read_file(target()) == QByteArray(rom_size, '\0'));
}

} // namespace
