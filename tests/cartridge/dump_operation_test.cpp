// The dump as an engine operation on the calling thread, without a worker: what it reports, the
// cancel through its reporter, and how long it holds the dumper.
#include "dump_fixture.h"
#include "dump_operation.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/recording_reporter.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

constexpr int rom_size = 131072;

// The claim exists only until this call returns, so the tests can use held() as a probe of whether
// an update could have taken the dumper at that moment without keeping it from the dump.
bool update_could_start() {
    return DeviceClaim(DeviceUser::update).held();
}

// Every dump test here runs DumpOperation::run on the calling thread and hands it out, whose
// reports list keeps each line in order. Its on_progress hook runs at each progress call, and
// setting its cancel flag asks the dump to stop.
class DumpOperationRun : public DumpTest {
  protected:
    // A ROM read of rom_size bytes through normal.nut into target(). The last two fields are the
    // ROM and save sizes, as the save dump below passes 0 and 8192.
    DumpRequest rom_request() const {
        return {op_read_rom, mapper_script("normal.nut"), target(), rom_size, 0};
    }
    RecordingReporter out;
};

TEST_F(DumpOperationRun, HoldsTheDumperWhileReadingAndSavesTheImage) {
    const sim::ModelConfig config = demo_cartridge(rom_size);
    mount(config);
    // (progress value, whether an update could have taken the dumper then)
    std::vector<std::pair<int, bool>> seen;
    // Pairs each progress value with the probe. While the cartridge is read the probe must fail,
    // because the dump holds the dumper. The closing "progress 1/1" must come after the dumper is
    // given back.
    out.on_progress = [&seen](int ile, int) { seen.emplace_back(ile, update_could_start()); };

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::success);

    // A successful ROM dump opens with the start line. Its last reading progress is
    // rom_size/rom_size, then comes "Dump rom finish.", then the report, and the run still ends
    // with "progress 1/1".
    EXPECT_EQ(out.reports.first(), "Start dump rom...");
    const int report = out.reports.indexOf("--Dump report--");
    // At least two lines must come before the report, so that mid(report - 2, 2) has both lines to
    // compare.
    ASSERT_GE(report, 2);
    EXPECT_EQ(out.reports.mid(report - 2, 2),
              (QStringList{QStringLiteral("progress %1/%1").arg(rom_size), "Dump rom finish."}));
    EXPECT_EQ(out.reports.back(), "progress 1/1");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().second, false);
    // The final pair is (1, true): the dumper was already free when the closing progress was sent.
    EXPECT_EQ(seen.back(), std::make_pair(1, true));
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
}

// A genuine cartridge may carry a wrong checksum: the report warns, the database settles it, and
// the dump is a success with its file.
TEST_F(DumpOperationRun, ReportWarnsOfAWrongChecksumAndFindsTheDumpInADat) {
    sim::DemoCartOptions options;
    options.size = rom_size;
    // The image keeps its data but stores a header checksum that does not match its sum. The dump
    // must still succeed once the database knows its hashes.
    options.wrong_checksum = true;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    mount(config);
    const QByteArray rom = bytes_of(config.rom);
    // The crc and sha1 come from the very image being dumped, and the size attribute is written
    // out as 131072 to match rom_size. QByteArray::number(..., 16) writes the CRC in lowercase
    // without leading zeros.
    ASSERT_TRUE(dataHome.addDat(
        "group.dat",
        "<datafile><header><name>Test DAT</name></header><game name=\"Odd Sum (World)\"><rom "
        "name=\"o.md\" size=\"131072\" crc=\"" +
            QByteArray::number(sim::crc32_ieee(config.rom.data(), config.rom.size()), 16) +
            "\" sha1=\"" + QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex() +
            "\"/></game></datafile>"));

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::success);

    const int report = out.reports.indexOf("--Dump report--");
    ASSERT_GT(report, 0);
    EXPECT_EQ(out.reports[report - 1], "Dump rom finish.");
    // Skips "--Dump report--" and the four lines after it (size, CRC-32, MD5, SHA-1). What is left
    // is the checksum warning, the size line, the database match and the closing progress.
    const QStringList after = out.reports.mid(report + 5);
    ASSERT_EQ(after.size(), 4);
    EXPECT_TRUE(after[0].startsWith("Warning: the header checksum is ")) << after[0].toStdString();
    EXPECT_EQ(after.mid(1), (QStringList{"Header size: 128KB, as dumped.",
                                         "Verified: Odd Sum (World) (Test DAT)", "progress 1/1"}));
    EXPECT_TRUE(read_file(target()) == rom);
}

TEST_F(DumpOperationRun, SaveDumpOfACartridgeWithoutSaveRamIsReportedAsBlank) {
    mount(demo_cartridge(rom_size));

    // A save read of 8192 bytes with ROM size 0. The demo cartridge is expected to read back as
    // all 0xFF there.
    DumpOperation dump({op_read_ram, mapper_script("normal.nut"), target(), 0, 8192});
    EXPECT_EQ(dump.run(out), OperationResult::success);

    // The expected CRC is taken over 8192 bytes of 0xFF and written as eight uppercase hex digits,
    // zero-padded, matching the report's format.
    EXPECT_EQ(
        out.reports.mid(out.reports.indexOf("--Save report--")),
        (QStringList{"--Save report--", "Size: 8192 bytes",
                     QStringLiteral("CRC-32: %1")
                         .arg(sim::crc32_ieee(std::vector<uint8_t>(8192, 0xFF).data(), 8192), 8, 16,
                              QLatin1Char('0'))
                         .toUpper(),
                     "Warning: every byte of the save is 0xFF: the cartridge may have no save "
                     "RAM, or it was not mapped.",
                     "progress 1/1"}));
    EXPECT_TRUE(read_file(target()) == QByteArray(8192, '\xFF'));
}

TEST_F(DumpOperationRun, CancelThroughTheReporterWritesNoFile) {
    mount(demo_cartridge(rom_size));
    out.on_progress = [this](int ile, int) {
        // With rom_size 131072 the flag is set once progress reaches 32768, a quarter of the way
        // in.
        if (ile >= rom_size / 4)
            out.cancel = true;
    };

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    EXPECT_TRUE(out.reports.contains("Dump canceled."));
    // Even a canceled run ends with the closing progress, and no partial file is left at the
    // target.
    EXPECT_EQ(out.reports.back(), "progress 1/1");
    EXPECT_FALSE(QFile::exists(target()));
    // The cancel path must also give the dumper back.
    EXPECT_TRUE(update_could_start());
}

TEST_F(DumpOperationRun, HeldDumperIsNotTouched) {
    mount(demo_cartridge(rom_size));
    // The update claim lives until the end of the test, so the dump finds the dumper taken for its
    // whole run.
    const DeviceClaim update(DeviceUser::update);
    ASSERT_TRUE(update.held());

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    EXPECT_EQ(out.reports,
              (QStringList{"The dumper is busy with a firmware update; try again when it has "
                           "finished.",
                           "progress 1/1"}));
    EXPECT_FALSE(QFile::exists(target()));
    // An empty command list shows the refusal came before anything was sent to the simulated
    // device.
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
}

// A filesystem of the test's own on a folder, which root may mount: read-only, or small.
class TmpfsMount {
  public:
    // Creates the folder in any case, and mounts a tmpfs only when the effective user is root.
    // mounted records whether that mount succeeded, so the destructor unmounts only what this
    // object mounted.
    TmpfsMount(const QString &folder, unsigned long flags, const char *options)
        : path(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        mounted =
            geteuid() == 0 && mount("zu-test", path.constData(), "tmpfs", flags, options) == 0;
    }
    ~TmpfsMount() {
        if (mounted)
            umount(path.constData());
    }
    // Copying is deleted so that exactly one object owns, and later unmounts, each mount.
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    // Public so a case can clear it and have the test skipped.
    bool mounted = false;

  private:
    // Kept in the encoded form that mount and umount take.
    QByteArray path;
};

struct RefusalCase {
    // Also the name of the instantiated test, through the naming lambda below.
    const char *name;
    // Prepares the folder and gives the target; null when this machine cannot show the case.
    std::function<std::unique_ptr<TmpfsMount>(const QString &folder, QString &target)> prepare;
    // Compared as a prefix of the second report line after %1 is replaced by the folder part of
    // the target.
    const char *reason; // the start of the second line, "%1" for the folder
};

class RefusedDump : public DumpOperationRun, public ::testing::WithParamInterface<RefusalCase> {};

// What cannot be saved is said before the cartridge is read, and the dumper is not touched.
TEST_P(RefusedDump, SaysWhyAtOnce) {
    mount(demo_cartridge(rom_size));
    QString target;
    // A null result means the case needs no mount. A non-null one that is not mounted means this
    // machine cannot show the case.
    const std::unique_ptr<TmpfsMount> filesystem = GetParam().prepare(folder.path(), target);
    if (filesystem && !filesystem->mounted)
        GTEST_SKIP() << "only root can mount the filesystem this case needs";

    DumpOperation dump({op_read_rom, mapper_script("normal.nut"), target, rom_size, 0});
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    // The refusal is exactly three lines. The first is the error with the target appended
    // directly, with no space between them.
    ASSERT_EQ(out.reports.size(), 3);
    EXPECT_EQ(out.reports[0], "Save file error." + target);
    EXPECT_TRUE(out.reports[1].startsWith(QString(GetParam().reason).arg(QFileInfo(target).path())))
        << out.reports[1].toStdString();
    EXPECT_EQ(out.reports[2], "progress 1/1");
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedDump,
    ::testing::Values(RefusalCase{"MissingFolder",
                                  [](const QString &folder, QString &target) {
                                      target = folder + "/missing/game.md";
                                      return std::unique_ptr<TmpfsMount>();
                                  },
                                  "The folder %1 does not exist."},
                      RefusalCase{"NameOfAFolder",
                                  [](const QString &folder, QString &target) {
                                      target = folder + "/game.md";
                                      // A directory sits where the image file would go.
                                      QDir(folder).mkdir("game.md");
                                      return std::unique_ptr<TmpfsMount>();
                                  },
                                  "That name is a folder"},
                      RefusalCase{
                          "ReadOnlyFolder",
                          [](const QString &folder, QString &target) {
                              target = folder + "/read-only/game.md";
                              // Root ignores permission bits, so chmod 0555 only makes the folder
                              // unwritable for other users. Root gets a tmpfs mounted read-only
                              // instead.
                              if (geteuid() != 0) {
                                  QDir(folder).mkdir("read-only");
                                  chmod(QFile::encodeName(folder + "/read-only").constData(), 0555);
                                  return std::unique_ptr<TmpfsMount>();
                              }
                              return std::make_unique<TmpfsMount>(folder + "/read-only", MS_RDONLY,
                                                                  "size=64k");
                          },
                          "The folder %1 cannot be written to"},
                      RefusalCase{"FullDisk",
                                  [](const QString &folder, QString &target) {
                                      // The 64k tmpfs gives 65536 bytes, half of the 131072-byte
                                      // dump, which is the number the reason expects.
                                      target = folder + "/small/game.md";
                                      // Half the dump's size: root only, others are skipped.
                                      auto small = std::make_unique<TmpfsMount>(folder + "/small",
                                                                                0, "size=64k");
                                      if (geteuid() != 0)
                                          small->mounted = false;
                                      return small;
                                  },
                                  "The disk of %1 has 65536 bytes free; the dump needs 131072."}),
    [](const auto &info) { return std::string(info.param.name); });

// The image goes through a symbolic link to its target, which keeps its permission bits.
TEST_F(DumpOperationRun, SavesThroughALinkAndKeepsThePermissionBits) {
    const sim::ModelConfig config = demo_cartridge(rom_size);
    mount(config);
    const QString real = folder.filePath("real.md");
    ASSERT_FALSE(write_text_file(folder, "real.md", "old image").isEmpty());
    // Owner read and write plus group read, a mode that differs from a fresh file's, so a replaced
    // file would show up.
    ASSERT_TRUE(
        QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions permissions = QFile::permissions(real);
    // The link target is relative, so it resolves against the link's own folder.
    ASSERT_TRUE(QFile::link("real.md", target()));

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::success);

    // The link itself must survive. The image is written through it into real.md, which keeps its
    // content replaced and its mode unchanged.
    EXPECT_TRUE(QFileInfo(target()).isSymLink());
    EXPECT_TRUE(read_file(real) == bytes_of(config.rom));
    EXPECT_EQ(QFile::permissions(real), permissions);
    // The listing counts the link as out.bin and includes hidden files. Exactly two entries means
    // no temporary or leftover file remains beside them.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"out.bin", "real.md"}));
}

} // namespace
