// The dump as an engine operation on the calling thread, without a worker: what it reports, the
// cancel through its reporter, and how long it holds the dumper.
#include "dump_fixture.h"
#include "dump_operation.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/recording_reporter.h"

#include <QCryptographicHash>

namespace {

constexpr int rom_size = 131072;

sim::ModelConfig demo_cartridge() {
    sim::DemoCartOptions options;
    options.size = rom_size;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    return config;
}

bool update_could_start() {
    return DeviceClaim(DeviceUser::update).held();
}

class DumpOperationRun : public DumpTest {
  protected:
    DumpRequest rom_request() const {
        return {ScriptWorker::op_read_rom, mapper_script("normal.nut"), target(), rom_size, 0};
    }
    RecordingReporter out;
};

TEST_F(DumpOperationRun, HoldsTheDumperWhileReadingAndSavesTheImage) {
    const sim::ModelConfig config = demo_cartridge();
    mount(config);
    // (progress value, whether an update could have taken the dumper then)
    std::vector<std::pair<int, bool>> seen;
    out.on_progress = [&seen](int ile, int) { seen.emplace_back(ile, update_could_start()); };

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::success);

    EXPECT_EQ(out.reports.first(), "Start dump rom...");
    const int report = out.reports.indexOf("--Dump report--");
    ASSERT_GE(report, 2);
    EXPECT_EQ(out.reports.mid(report - 2, 2),
              (QStringList{QStringLiteral("progress %1/%1").arg(rom_size), "Dump rom finish."}));
    EXPECT_EQ(out.reports.back(), "progress 1/1");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().second, false);
    EXPECT_EQ(seen.back(), std::make_pair(1, true));
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
}

// A genuine cartridge may carry a wrong checksum: the report warns, the database settles it, and
// the dump is a success with its file.
TEST_F(DumpOperationRun, ReportWarnsOfAWrongChecksumAndFindsTheDumpInADat) {
    sim::DemoCartOptions options;
    options.size = rom_size;
    options.wrong_checksum = true;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    mount(config);
    const QByteArray rom = bytes_of(config.rom);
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
    const QStringList after = out.reports.mid(report + 5);
    ASSERT_EQ(after.size(), 4);
    EXPECT_TRUE(after[0].startsWith("Warning: the header checksum is ")) << after[0].toStdString();
    EXPECT_EQ(after.mid(1), (QStringList{"Header size: 128KB, as dumped.",
                                         "Verified: Odd Sum (World) (Test DAT)", "progress 1/1"}));
    EXPECT_TRUE(read_file(target()) == rom);
}

TEST_F(DumpOperationRun, SaveDumpOfACartridgeWithoutSaveRamIsReportedAsBlank) {
    mount(demo_cartridge());

    DumpOperation dump({ScriptWorker::op_read_ram, mapper_script("normal.nut"), target(), 0, 8192});
    EXPECT_EQ(dump.run(out), OperationResult::success);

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
    mount(demo_cartridge());
    out.on_progress = [this](int ile, int) {
        if (ile >= rom_size / 4)
            out.cancel = true;
    };

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    EXPECT_TRUE(out.reports.contains("Dump canceled."));
    EXPECT_EQ(out.reports.back(), "progress 1/1");
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(update_could_start());
}

TEST_F(DumpOperationRun, HeldDumperIsNotTouched) {
    mount(demo_cartridge());
    const DeviceClaim update(DeviceUser::update);
    ASSERT_TRUE(update.held());

    DumpOperation dump(rom_request());
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    EXPECT_EQ(out.reports,
              (QStringList{"The dumper is busy with a firmware update; try again when it has "
                           "finished.",
                           "progress 1/1"}));
    EXPECT_FALSE(QFile::exists(target()));
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
}

} // namespace
