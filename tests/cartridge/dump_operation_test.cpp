// The dump as an engine operation on the calling thread, without a worker: what it reports, the
// cancel through its reporter, and how long it holds the dumper.
#include "dump_fixture.h"
#include "dump_operation.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/recording_reporter.h"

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
    EXPECT_EQ(out.reports.mid(out.reports.size() - 3),
              (QStringList{QStringLiteral("progress %1/%1").arg(rom_size), "Dump rom finish.",
                           "progress 1/1"}));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().second, false);
    EXPECT_EQ(seen.back(), std::make_pair(1, true));
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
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
