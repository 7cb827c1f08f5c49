// The firmware update as an engine operation on the calling thread, without a worker: a whole
// update, and the claim that keeps it and a dump apart.
#include "firmware_update.h"

#include "firmware_package.h"
#include "simulated_dumper.h"

#include "device_claim.h"

#include "tests/support/recording_reporter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The wait is a no-op, so the countdown costs no time in these tests.
void no_wait(int) {}

// Tries to take a dump's claim and reports whether it was granted.
bool dump_could_start() {
    return DeviceClaim(DeviceUser::dump).held();
}

class FirmwareUpdateRun : public SimulatedDumperTest {
  protected:
    RecordingReporter out;
};

TEST_F(FirmwareUpdateRun, WholeUpdateHoldsTheDumperToTheEnd) {
    plug_in();
    std::vector<bool> dump_possible;
    // Every progress report samples whether a dump could start. All 26 samples must be false, so
    // the update holds its claim until its last report.
    out.on_progress = [&dump_possible](int, int) { dump_possible.push_back(dump_could_start()); };
    uint8_t image_before[FirmwarePackage::image_size];
    std::memcpy(image_before, firmware_package.image, sizeof image_before);

    FirmwareUpdate update(no_wait);
    EXPECT_EQ(update.run(out), OperationResult::success);

    EXPECT_EQ(out.reports.first(), "Start Update firmware.");
    EXPECT_EQ(out.reports.mid(out.reports.size() - 2),
              (QStringList{"Update firmware successful.", "progress 100/100"}));
    // One success line is expected for each of the 25 banks.
    EXPECT_EQ(out.reports.filter("Update success for bank: ").size(), 25);
    EXPECT_EQ(dump_possible, std::vector<bool>(26, false));
    EXPECT_TRUE(dump_could_start());
    // The run must leave the shared package image as it found it.
    EXPECT_EQ(std::memcmp(image_before, firmware_package.image, sizeof image_before), 0);
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_FALSE(model.boot_flag()); });
}

TEST_F(FirmwareUpdateRun, DumperHeldByADumpIsNotTouched) {
    plug_in();
    // This claim stays held through the whole run. The update must fail before sending a single
    // command.
    const DeviceClaim dump(DeviceUser::dump);
    ASSERT_TRUE(dump.held());

    FirmwareUpdate update(no_wait);
    EXPECT_EQ(update.run(out), OperationResult::failure);

    EXPECT_EQ(out.reports,
              (QStringList{"The dumper is busy with another operation.", "progress 1/1"}));
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
}

} // namespace
