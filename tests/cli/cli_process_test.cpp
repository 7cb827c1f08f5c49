// zu-dezedu-cli as a user runs it: a process of its own against the dumper simulator mounted in
// this test, its exit status, its lines and its JSON.
#include "sim/demo/demo_cart.h"
#include "tests/support/private_data_home.h"
#include "tests/support/simulator_mount.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

// The simulated dumper's label, which info's text, drives and the JSON device object must all
// echo.
constexpr char label[] = "CLI_TEST";

// status stays -1 for a run that timed out or did not exit normally, such as one killed by a
// signal; otherwise it holds the exit code.
struct CliRun {
    int status = -1;
    QByteArray out;
    QByteArray err;

    // A stdout that is not one JSON object parses to an empty object, so checks on its fields fail
    // instead of crashing.
    const QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

// Runs the tool with `arguments` in `folder`, stdin no terminal; `during` acts on the running
// process before it is waited for.
CliRun run_cli(const QStringList &arguments, const QString &folder = QString(),
               const std::function<void(QProcess &)> &during = {}) {
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(CLI_PATH), arguments);
    // Closing stdin at once means the tool reads end of input rather than blocking on it.
    process.closeWriteChannel();
    if (during)
        during(process);
    CliRun run;
    // A run still going after 120 seconds is killed and returned with status -1 and empty output,
    // which fails any status check.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// Simulators of other tests or programs on this machine would be seen by the tool too.
bool other_dumper_mounted(const std::string &ours) {
    // Each line of the mount table naming a fuse.dumper-sim filesystem counts. With ours empty,
    // every such mount counts; otherwise a line holding ours between spaces is passed over.
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.find(" - fuse.dumper-sim ") != std::string::npos &&
            (ours.empty() || line.find(" " + ours + " ") == std::string::npos))
            return true;
    return false;
}

// Builds a demo cartridge image of size bytes; wrong_checksum makes its header checksum disagree,
// which verify must report only as a warning.
std::vector<uint8_t> demo_rom(std::size_t size, bool wrong_checksum = false) {
    sim::DemoCartOptions cart;
    cart.size = size;
    cart.wrong_checksum = wrong_checksum;
    cart.save_ram = sim::DemoSaveRamField{0xF8, 0x200001, 0x20FFFF};
    return sim::make_demo_cart(cart);
}

QByteArray bytes_of(const std::vector<uint8_t> &image) {
    return QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size()));
}

// A missing or unreadable file gives an empty array, so comparing it with an expected image fails
// rather than throwing.
QByteArray file_bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliTest : public sim::SimulatorTest {
  protected:
    // When the base SetUp skips, nothing else here runs. A second dumper simulator on the machine
    // also skips the test, because the tool could pick either one. The work folder must exist
    // before any run writes into it.
    void SetUp() override {
        sim::SimulatorTest::SetUp();
        if (IsSkipped())
            return;
        if (other_dumper_mounted(""))
            GTEST_SKIP() << "another dumper simulator is mounted on this machine; the tool "
                            "would see it";
        ASSERT_TRUE(work.isValid());
    }

    // Mounts a dumper with `rom` and a 32 KiB save.
    void plug_in(const std::vector<uint8_t> &rom,
                 std::chrono::milliseconds read_delay = std::chrono::milliseconds(0)) {
        sim::ModelConfig config;
        config.rom = rom;
        config.save_size = 32768;
        config.label = label;
        config.faults.read_delay = read_delay;
        mount(config);
    }

    QString path(const QString &name) const { return work.filePath(name); }

    // The files of the work folder, hidden ones too.
    QStringList files() const {
        // Hidden and system entries count, so any leftover file from a canceled or failed run,
        // dot-named or not, fails the emptiness checks.
        return QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir work;
    PrivateDataHome data;
};

TEST_F(CliTest, DumpRomWritesTheCartridgeImage) {
    // 1 << 20 is 1048576 bytes, the figure the final progress line must show.
    const std::vector<uint8_t> rom = demo_rom(1 << 20);
    plug_in(rom);
    const CliRun run = run_cli({"dump-rom", path("game.md")});
    EXPECT_EQ(run.status, 0) << run.out.constData() << run.err.constData();
    EXPECT_EQ(file_bytes(path("game.md")), bytes_of(rom));
    EXPECT_TRUE(run.out.contains("Header checksum: OK")) << run.out.constData();
    EXPECT_TRUE(run.out.contains(">Success!\n" + QByteArray(72, '-') + "\n"));
    // The closing rule is a line of its own, with no markup left.
    EXPECT_FALSE(run.out.contains("<hr>"));
    // Progress goes to stderr, as lines when stderr is no terminal.
    EXPECT_TRUE(run.err.contains("Progress: 100% (1048576 of 1048576 bytes)"))
        << run.err.constData();
}

// Worn contacts: bytes that read differently every time fail a dump read twice, and name the range.
TEST_F(CliTest, ReadTwiceComparesTheReads) {
    const std::vector<uint8_t> rom = demo_rom(1 << 20);
    plug_in(rom);
    // The first dumper is stable, so both reads agree and the image is kept. The second model
    // marks bytes 0x1100 to 0x11FF unstable, and the tool must exit 1, name that range in
    // six-digit hex and leave no worn.md.
    const CliRun stable = run_cli({"dump-rom", path("game.md"), "--read-twice"});
    EXPECT_EQ(stable.status, 0) << stable.out.constData() << stable.err.constData();
    EXPECT_TRUE(stable.out.contains("Both reads agree.\n")) << stable.out.constData();
    EXPECT_EQ(file_bytes(path("game.md")), bytes_of(rom));

    sim::ModelConfig worn;
    worn.rom = rom;
    worn.label = label;
    worn.faults.unstable_rom = sim::Faults::ByteSpan{0x1100, 0x11FF};
    mount(worn);
    const CliRun failing = run_cli({"dump-rom", path("worn.md"), "--read-twice"});
    EXPECT_EQ(failing.status, 1) << failing.out.constData() << failing.err.constData();
    EXPECT_TRUE(
        failing.out.contains("These ranges never read the same twice:\n0x001100-0x0011FF\n"))
        << failing.out.constData();
    EXPECT_FALSE(QFile::exists(path("worn.md")));
}

TEST_F(CliTest, DumpRomJsonCarriesTheReport) {
    const std::vector<uint8_t> rom = demo_rom(1 << 20);
    plug_in(rom);
    // The DAT gives the ROM's CRC-32 as eight upper-case hex digits, the same text the report's
    // crc32 must carry, so the dump matches "Demo Cartridge".
    const uint32_t crc = sim::crc32_ieee(rom.data(), rom.size());
    const QString crc_text = QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
    ASSERT_TRUE(data.addDat(QStringLiteral("demo.dat"),
                            "<?xml version=\"1.0\"?>\n<datafile><header><name>Demo set</name>"
                            "</header><game name=\"Demo Cartridge\"><rom name=\"demo.md\" "
                            "size=\"1048576\" crc=\"" +
                                crc_text.toLatin1() + "\"/></game></datafile>\n"));

    // --size 8 must mean 8 Mbit, since the rom_size and report size expected are 1 << 20 bytes;
    // the mapper is left to be found, so Info runs first.
    const CliRun run = run_cli({"dump-rom", path("game.md"), "--size", "8", "--json"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QJsonObject json = run.json();
    EXPECT_EQ(json["command"].toString(), "dump-rom");
    EXPECT_EQ(json["status"].toInt(), 0);
    EXPECT_EQ(json["result"].toString(), "success");
    EXPECT_EQ(json["rom_size"].toInt(), 1 << 20);
    EXPECT_EQ(json["mapper"].toString(), "normal");
    EXPECT_EQ(json["device"]["label"].toString(), label);
    EXPECT_EQ(json["device"]["firmware"].toString(), "GEN_PCB02_FW306");
    const QJsonObject report = json["report"].toObject();
    EXPECT_EQ(report["size"].toInt(), 1 << 20);
    EXPECT_EQ(report["crc32"].toString(), crc_text);
    EXPECT_EQ(report["md5"].toString().size(), 32);
    EXPECT_EQ(report["sha1"].toString().size(), 40);
    EXPECT_EQ(report["header_checksum"].toString(), "ok");
    EXPECT_EQ(report["dat_match"]["game"].toString(), "Demo Cartridge");
    EXPECT_EQ(report["header"]["overseas_title"].toString(), "ZU DEMO CARTRIDGE");
    // The mapper was auto: Info ran first, and its findings come along.
    EXPECT_EQ(json["info"]["stage"].toString(), "identified");
    EXPECT_EQ(json["info"]["cartridge"]["source"].toString(), "header");
    // The console lines went to stderr and into the object; stdout holds the object alone.
    EXPECT_TRUE(
        json["lines"].toArray().contains(QStringLiteral("Verified: Demo Cartridge (Demo set)")));
    EXPECT_TRUE(run.err.contains("Verified: Demo Cartridge (Demo set)"));
    EXPECT_TRUE(run.out.trimmed().startsWith('{') && run.out.trimmed().endsWith('}'));
}

TEST_F(CliTest, InfoReportsTheCartridge) {
    plug_in(demo_rom(1 << 20));
    // The text and JSON runs are separate processes against the same dumper. The JSON must carry
    // the cartridge found from the header and the rom size, mapper and save size it settles on.
    const CliRun text = run_cli({"info"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.contains("Driver label: CLI_TEST\n")) << text.out.constData();
    EXPECT_TRUE(text.out.contains("Title: ZU DEMO CARTRIDGE\n"));

    const CliRun run = run_cli({"info", "--json"});
    ASSERT_EQ(run.status, 0);
    const QJsonObject json = run.json();
    EXPECT_EQ(json["stage"].toString(), "identified");
    EXPECT_EQ(json["device"]["label"].toString(), label);
    EXPECT_EQ(json["cartridge"]["rom_size"].toInt(), 1 << 20);
    EXPECT_EQ(json["cartridge"]["save_size"].toInt(), 32768);
    EXPECT_EQ(json["cartridge"]["header"]["serial"].toString(), "00000000");
    EXPECT_EQ(json["cartridge"]["header"]["save_ram"]["battery"].toBool(), true);
    EXPECT_EQ(json["settings"]["rom_size"].toInt(), 1 << 20);
    EXPECT_EQ(json["settings"]["mapper"].toString(), "normal");
    EXPECT_EQ(json["settings"]["save_size"].toInt(), 32768);
    EXPECT_TRUE(json["lines"].toArray().contains(QStringLiteral("Title: ZU DEMO CARTRIDGE")));
}

TEST_F(CliTest, DumpSaveReadsTheSaveRam) {
    plug_in(demo_rom(1 << 20));
    // With no --size, the tool must find the 32768-byte save that plug_in gives the model.
    const CliRun run = run_cli({"dump-save", path("game.srm"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QByteArray save = file_bytes(path("game.srm"));
    ASSERT_EQ(save.size(), 32768);
    // The simulator's default save contents: byte n is n * 5 + 3.
    for (int n : {0, 1, 32767})
        EXPECT_EQ(uint8_t(save[n]), uint8_t(n * 5 + 3));
    EXPECT_EQ(run.json()["save_size"].toInt(), 32768);
    EXPECT_EQ(run.json()["report"]["size"].toInt(), 32768);
}

TEST_F(CliTest, DrivesMarksTheDumper) {
    plug_in(demo_rom(1 << 20));
    // drives prints one device per line, and the dumper's line is the one ending in a space and
    // its mount point. That line must say removable, carry the label, and hold the dumper,update
    // tag with the firmware name.
    const CliRun run = run_cli({"drives"});
    EXPECT_EQ(run.status, 0);
    const QByteArray mount_point = QByteArray::fromStdString(dumper().mount_point());
    QByteArray dumper_line;
    for (const QByteArray &line : run.out.split('\n'))
        if (line.endsWith(" " + mount_point))
            dumper_line = line;
    EXPECT_TRUE(dumper_line.contains(" removable ")) << run.out.constData();
    EXPECT_TRUE(dumper_line.contains(" CLI_TEST ")) << run.out.constData();
    EXPECT_TRUE(dumper_line.contains("dumper,update (GEN_PCB02_FW306)")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("The dumper is ")) << run.out.constData();
}

TEST_F(CliTest, UpdateFirmwareInstallsThePackage) {
    plug_in(demo_rom(1 << 20));
    // Without a terminal to ask on, only --yes starts it.
    const CliRun refused = run_cli({"update-firmware"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("--yes")) << refused.err.constData();
    // An empty command list shows that the refused run never sent anything to the dumper.
    dumper().with_model([](sim::DeviceModel &m) { EXPECT_TRUE(m.commands().empty()); });

    const CliRun run = run_cli({"update-firmware", "--yes", "--json"});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Update firmware successful.")) << run.err.constData();
    EXPECT_EQ(run.json()["firmware_before"].toString(), "GEN_PCB02_FW306");
    // The same dumper goes from GEN_PCB02_FW306 to GEN_PCB02_FW307, as firmware_before and
    // firmware_after report.
    EXPECT_EQ(run.json()["firmware_after"].toString(), "GEN_PCB02_FW307");
}

TEST_F(CliTest, CtrlCStopsADumpWithoutAFile) {
    // 4 MiB in four reads of 1 MiB, each slowed down: time to press Ctrl-C after the first.
    plug_in(demo_rom(4 << 20), std::chrono::milliseconds(300));
    const CliRun run =
        run_cli({"dump-rom", path("game.md"), "--size", "32", "--mapper", "normal"}, QString(),
                [](QProcess &process) {
                    QByteArray err;
                    process.setReadChannel(QProcess::StandardError);
                    while (!err.contains("Progress: 25%") && process.waitForReadyRead(60000))
                        err += process.readAllStandardError();
                    ::kill(pid_t(process.processId()), SIGINT);
                });
    // 130 is 128 plus SIGINT's number 2, the usual status for a program stopped by Ctrl-C. The
    // tool must exit normally with it, since a death by signal would leave status at -1.
    EXPECT_EQ(run.status, 130) << run.out.constData();
    EXPECT_TRUE(run.out.contains("Dump canceled.")) << run.out.constData();
    // A canceled dump must leave neither game.md nor any partial file in the work folder.
    EXPECT_TRUE(files().isEmpty()) << files().join(' ').toStdString();
}

// The exit statuses of failures, each with the line that says why.
TEST_F(CliTest, FailuresAndTheirStatus) {
    plug_in(demo_rom(1 << 20));
    struct Case {
        QStringList arguments;
        int status;
        const char *says;
    };
    // A path inside a folder that does not exist fails before anything is written, and verify of
    // an absent file says it cannot read it; all of them exit 1.
    const Case cases[] = {
        {{"dump-rom", path("missing/game.md"), "--size", "8"}, 1, "does not exist"},
        {{"dump-save", path("missing/game.srm"), "--size", "32"}, 1, "does not exist"},
        {{"verify", path("nothing.md")}, 1, "Cannot read"},
    };
    for (const Case &c : cases) {
        const CliRun run = run_cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.contains(c.says)) << run.out.constData();
    }
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(CliTest, AutoRefusesWhatInfoCannotTell) {
    // An empty slot reads all 0xFF: nothing names a size or a mapper.
    plug_in({});
    const CliRun info = run_cli({"info"});
    // info exits 1 when it cannot identify the cartridge. dump-rom, with no --size to fall back
    // on, treats the same case as a usage error, status 2, that asks for --size.
    EXPECT_EQ(info.status, 1);
    const CliRun dump = run_cli({"dump-rom", path("game.md")});
    EXPECT_EQ(dump.status, 2);
    EXPECT_TRUE(dump.err.contains("give --size")) << dump.err.constData();
    EXPECT_TRUE(files().isEmpty());
}

// No plug_in here, so no dumper is mounted: each command that needs one exits 3, while drives
// exits 0 and says none was found.
TEST_F(CliTest, NoDumper) {
    struct Case {
        QStringList arguments;
        int status;
    };
    const Case cases[] = {
        {{"info"}, 3},
        {{"info", "--json"}, 3},
        {{"dump-rom", path("game.md")}, 3},
        {{"dump-rom", path("game.md"), "--size", "8", "--mapper", "normal"}, 3},
        {{"dump-save", path("game.srm"), "--size", "32"}, 3},
        {{"update-firmware", "--yes"}, 3},
        {{"drives"}, 0},
    };
    for (const Case &c : cases) {
        const CliRun run = run_cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(run_cli({"info", "--json"}).json()["result"].toString(), "no_dumper");
    EXPECT_TRUE(run_cli({"drives"}).out.contains("No dumper was found."));
    EXPECT_TRUE(files().isEmpty());
}

// verify reads files only, with no dumper. A good image reports ok and its CRC-32, a wrong header
// checksum still exits 0 with a warning, and an empty file exits 1.
TEST_F(CliTest, VerifyReportsOnAFile) {
    const std::vector<uint8_t> good = demo_rom(1 << 20);
    const std::vector<uint8_t> odd = demo_rom(1 << 20, true);
    for (const auto &[name, image] : {std::pair{"good.md", &good}, std::pair{"odd.md", &odd}}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes_of(*image));
    }
    // Opening with WriteOnly creates the file, so empty.md exists with zero bytes.
    QFile(path("empty.md")).open(QIODevice::WriteOnly);

    const CliRun good_run = run_cli({"verify", path("good.md"), "--json"});
    EXPECT_EQ(good_run.status, 0);
    EXPECT_EQ(good_run.json()["report"]["header_checksum"].toString(), "ok");
    EXPECT_EQ(good_run.json()["report"]["crc32"].toString(),
              QStringLiteral("%1")
                  .arg(sim::crc32_ieee(good.data(), good.size()), 8, 16, QLatin1Char('0'))
                  .toUpper());
    // A checksum that does not add up is a warning only.
    const CliRun odd_run = run_cli({"verify", path("odd.md")});
    EXPECT_EQ(odd_run.status, 0);
    EXPECT_TRUE(odd_run.out.contains("Warning: the header checksum is")) << odd_run.out.constData();
    EXPECT_EQ(run_cli({"verify", path("empty.md")}).status, 1);
}

// Wrong command lines: status 2, one line on stderr, nothing on stdout, nothing asked of the
// dumper.
TEST_F(CliTest, UsageErrors) {
    plug_in(demo_rom(1 << 20));
    // The cases cover a missing or unknown subcommand, unknown options, extra or missing
    // positional arguments, sizes of the wrong form or range, a repeated option, --json on drives,
    // a value given to --yes, and help for an unknown name.
    const QStringList cases[] = {
        {},
        {"dance"},
        {"--frobnicate"},
        {"info", "--frobnicate"},
        {"info", "extra"},
        {"drives", "--json"},
        {"dump-rom"},
        {"dump-rom", "a.md", "b.md"},
        {"dump-rom", "a.md", "--size"},
        {"dump-rom", "a.md", "--size", "7"},
        {"dump-rom", "a.md", "--size", "8M"},
        {"dump-rom", "a.md", "--size", "64"},
        {"dump-rom", "a.md", "--size=-8"},
        {"dump-rom", "a.md", "--mapper", "sega"},
        {"dump-rom", "a.md", "--size", "8", "--size", "16"},
        {"dump-save", "a.srm", "--size", "8"},
        {"dump-save", "a.srm", "--size", "32768"},
        {"verify"},
        {"update-firmware", "--yes=1"},
        {"help", "dance"},
    };
    for (const QStringList &arguments : cases) {
        // Runs inside the work folder, so a relative path such as a.md would land there and the
        // final files() check would catch it.
        const CliRun run = run_cli(arguments, work.path());
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.startsWith("zu-dezedu-cli: ")) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    }
    dumper().with_model([](sim::DeviceModel &m) { EXPECT_TRUE(m.commands().empty()); });
    EXPECT_TRUE(files().isEmpty());
}

// Needs no dumper. The overview must list each subcommand indented by two spaces, and "help name"
// and "name --help" must print the same text, starting with its usage line and holding an "Exit
// status:" section.
TEST(CliHelp, HelpForEverySubcommand) {
    const CliRun overview = run_cli({"--help"});
    EXPECT_EQ(overview.status, 0);
    for (const char *name :
         {"drives", "info", "dump-rom", "dump-save", "verify", "update-firmware"}) {
        EXPECT_TRUE(overview.out.contains(QByteArray("  ") + name + " ")) << name;
        const CliRun help = run_cli({"help", name});
        const CliRun option = run_cli({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(option.status, 0) << name;
        EXPECT_EQ(help.out, option.out) << name;
        EXPECT_TRUE(help.out.startsWith(QByteArray("Usage: zu-dezedu-cli ") + name)) << name;
        EXPECT_TRUE(help.out.contains("Exit status:")) << name;
    }
    EXPECT_TRUE(run_cli({"--version"}).out.startsWith("zu-dezedu-cli 3.0"));
}

} // namespace
