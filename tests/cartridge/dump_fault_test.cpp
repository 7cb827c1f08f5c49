// How a dump ends when something goes wrong on the way, and that a worker serves one dump after
// another.
#include "dump_fixture.h"

#include "sim/demo/demo_cart.h"

namespace {

using Progress = std::vector<std::pair<int, int>>;

// Reads as plain_reader does, but catches every error and goes on, as a script may.
const char *const swallowing_reader = "function cpu_dump(d, size, length) {\n"
                                      "    for (local done = 0; done < size; done += 16384) {\n"
                                      "        try { cpu_read(d, done, 16384); }\n"
                                      "        catch (e) { print(\"swallowed \" + e); }\n"
                                      "    }\n"
                                      "    return 0;\n"
                                      "}\n";

// Runs the cancel test with plain_reader and with swallowing_reader, so a cancel must stop the
// dump even when the script catches every error.
class CancelDump : public DumpTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CancelDump, StopsAtTheNextNativeCallAndWritesNoFile) {
    constexpr int size = 131072;
    mount(demo_cartridge(size, 32768));
    configure(script(GetParam()), op_read_rom, size);
    ASSERT_FALSE(write_text_file(folder, QStringLiteral("out.bin"), "old contents").isEmpty());

    // The callback gets the bytes done and the total, and cancels once four 16 KiB pieces are
    // done.
    const DumpRecord record = run_dump([this](int ile, int) {
        if (ile == 4 * 16384)
            thread.canceled();
    });

    EXPECT_EQ(record.lines, (std::vector<QString>{"Start dump rom...", "Dump canceled."}));
    // No progress follows the fourth piece, even for the script that swallows errors, and every
    // run here ends on (1, 1).
    EXPECT_EQ(record.progress,
              (Progress{{16384, size}, {32768, size}, {49152, size}, {65536, size}, {1, 1}}));
    // Results hold 0 for a failed or canceled dump and 1 for a successful one, as these tests use
    // them.
    EXPECT_EQ(record.results, std::vector<int>{0});
    // A canceled dump leaves the existing output file as it was.
    EXPECT_EQ(read_file(target()), QByteArray("old contents"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, CancelDump, ::testing::Values(plain_reader, swallowing_reader));

const QString stopped_answering =
    "The dumper stopped answering; check its cable and plug it in again.";

TEST_F(DumpTest, UnplugInTheMiddleFailsWithReadErrorAndKeepsTheOldFile) {
    constexpr int size = 4 << 20;
    mount(demo_cartridge(size, 32768));
    configure(mapper_script("normal.nut"), op_read_rom, size);
    ASSERT_FALSE(write_text_file(folder, QStringLiteral("out.bin"), "old contents").isEmpty());

    bool unplugged = false;
    // The dumper is unplugged on the first progress call only; the flag keeps later calls from
    // repeating it.
    const DumpRecord record = run_dump([this, &unplugged](int, int) {
        if (!unplugged)
            unplug();
        unplugged = true;
    });

    // The unplug happens at the first progress report, so the first 1 MiB piece arrived and the
    // next, at 0x100000, delivers nothing.
    EXPECT_EQ(record.lines,
              (std::vector<QString>{"Start dump rom...",
                                    "cpu_read: the dumper delivered 0 of 1048576 bytes at 0x100000",
                                    "Dump rom finish.", "Read ROM error.", stopped_answering}));
    ASSERT_GE(record.progress.size(), 3u);
    // Reads after the unplug deliver nothing: the fill position stays, progress is still reported.
    EXPECT_EQ(record.progress[1], record.progress[0]);
    EXPECT_EQ(record.progress.back(), std::make_pair(1, 1));
    EXPECT_EQ(record.results, std::vector<int>{0});
    EXPECT_EQ(read_file(target()), QByteArray("old contents"));
}

// The natives say what failed: the first short read, and the bus write that the dumper did not
// take, whose error the script does not catch here.
TEST_F(DumpTest, TheNativesNameWhatTheUnpluggedDumperDidNotDo) {
    constexpr int size = 131072;
    mount(demo_cartridge(size, 32768));
    configure(script("function cpu_dump(d, size, length) {\n"
                     "    cpu_read(d, 0, 16384);\n"
                     "    cpu_read(d, 16384, 16384);\n"
                     "    cpu_read(d, 32768, 16384);\n"
                     "    cpu_write(d, 0xA130F3, 1);\n"
                     "}\n"),
              op_read_rom, size);

    bool unplugged = false;
    const DumpRecord record = run_dump([this, &unplugged](int, int) {
        if (!unplugged)
            unplug();
        unplugged = true;
    });

    ASSERT_GE(record.lines.size(), 5u);
    EXPECT_EQ(record.lines[0], "Start dump rom...");
    // The unplug follows the first read's progress, so the read at 0x4000 comes back empty; only
    // this first short read gets a line.
    EXPECT_EQ(record.lines[1], "cpu_read: the dumper delivered 0 of 16384 bytes at 0x4000");
    // The failed write raises an error the script does not catch, and the run reports it in this
    // line.
    EXPECT_TRUE(record.lines[2].contains(
        "AN ERROR HAS OCCURED [cpu_write: the dumper did not take the bus write]"))
        << record.lines[2].toStdString();
    EXPECT_EQ(record.lines[record.lines.size() - 3], "Dump rom finish.");
    EXPECT_EQ(record.lines[record.lines.size() - 2], "Read ROM error.");
    EXPECT_EQ(record.lines.back(), stopped_answering);
    EXPECT_EQ(record.results, std::vector<int>{0});
    // The bus write was not carried out, so the model logged none.
    EXPECT_EQ(bus_writes(), BusWrites{});
}

// Known before the cartridge is read: nothing is asked of the dumper.
TEST_F(DumpTest, AMissingTargetFolderIsASaveFileErrorAtOnce) {
    constexpr int size = 131072;
    mount(demo_cartridge(size, 32768));
    configure(mapper_script("normal.nut"), op_read_rom, size);
    // A target inside a folder that does not exist.
    request.targetPath = folder.filePath(QStringLiteral("no such folder/out.md"));

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.lines,
              (std::vector<QString>{"Save file error." + request.targetPath,
                                    "The folder " + folder.filePath("no such folder") +
                                        " does not exist."}));
    // A dump that fails before it begins still ends with the (1, 1) progress report.
    EXPECT_EQ(record.progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(record.results, std::vector<int>{0});
    EXPECT_FALSE(QFile::exists(request.targetPath));
    // The model logged no commands, so the dumper was never asked anything.
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
}

TEST_F(DumpTest, AnExistingFileIsReplacedByASuccessfulDump) {
    constexpr int size = 131072;
    const sim::ModelConfig config = demo_cartridge(size, 32768);
    mount(config);
    configure(mapper_script("normal.nut"), op_read_rom, size);
    // The old file is three times as long as the dump, so matching the ROM exactly shows it was
    // replaced and not overwritten in place.
    ASSERT_FALSE(
        write_text_file(folder, QStringLiteral("out.bin"), QByteArray(3 * size, 'x')).isEmpty());

    EXPECT_EQ(run_dump().results, std::vector<int>{1});
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"out.bin"})
        << "a temporary file was left";
}

TEST_F(DumpTest, WithoutADumperNothingIsRead) {
    // Nothing is mounted and the fixture lets the scans see only the root filesystem, so no dumper
    // is found.
    configure(mapper_script("normal.nut"), op_read_rom, 131072);

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.lines, std::vector<QString>{"Can not found device."});
    EXPECT_EQ(record.progress, (Progress{{1, 1}}));
    EXPECT_EQ(record.results, std::vector<int>{0});
    EXPECT_FALSE(QFile::exists(target()));
}

// The same worker thread runs a ROM dump and then a save RAM dump.
TEST_F(DumpTest, TwoDumpsInARowEachStartAfresh) {
    constexpr int rom = 131072;
    constexpr int save = 32768;
    const sim::ModelConfig config = demo_cartridge(rom, 32768);
    mount(config);

    configure(mapper_script("normal.nut"), op_read_rom, rom, save);
    const DumpRecord first = run_dump();
    const QByteArray romFile = read_file(target());

    configure(mapper_script("normal.nut"), op_read_ram, rom, save);
    request.targetPath = folder.filePath(QStringLiteral("out.srm"));
    const DumpRecord second = run_dump();

    EXPECT_EQ(first.progress, (Progress{{rom, rom}, {1, 1}}));
    // The second dump's progress counts only save bytes, with nothing carried over from the first.
    EXPECT_EQ(second.progress, (Progress{{save, save}, {1, 1}}));
    EXPECT_EQ(first.results, std::vector<int>{1});
    EXPECT_EQ(second.results, std::vector<int>{1});
    EXPECT_TRUE(romFile == bytes_of(config.rom));
    // The save file must hold the first `save` bytes of the model's save RAM.
    const QByteArray saveRam =
        dumper().with_model([](sim::DeviceModel &model) { return bytes_of(model.save_ram()); });
    EXPECT_TRUE(read_file(request.targetPath) == saveRam.left(save));
}

} // namespace
