// The Info report as an engine operation, without widgets: the structured outcome of each stage,
// the lines it reports, and the claim it holds on the dumper.
#include "info_report.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/simulator_mount.h"
#include "tests/support/visible_drives.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// The printer sits in the namespace Qt is built in, so gtest finds it for QString by
// argument-dependent lookup and prints failing values as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using Stage = InfoOutcome::Stage;

// Each test runs against a simulator; `visible` limits which drives the report's scans may find,
// and `out` keeps every line the report gives.
class InfoReportRun : public sim::SimulatorTest {
  protected:
    // Mounts a dumper with a 1 MiB cartridge keyed `key` (none when 0) and lets the scans see
    // only it.
    void plug_in(uint32_t key) {
        sim::ModelConfig config;
        // With key 0 the config keeps its default ROM, which the unknown-cartridge test expects to
        // stay unidentified.
        if (key != 0) {
            sim::DemoCartOptions cart;
            // The image is 1 MiB, yet the tests expect romSize of 5242880 or 4194304, so romSize
            // does not come from the image's length.
            cart.size = 1u << 20;
            cart.crc_key = key;
            config.rom = sim::make_demo_cart(cart);
        }
        sim::SimulatorMount &mounted = mount(config);
        // The old VisibleDrives is released before the new one is built, so two never exist at
        // once.
        visible.reset();
        visible = std::make_unique<VisibleDrives>(std::vector<std::string>{mounted.mount_point()});
    }

    // Stays null until plug_in, so a test that never plugs in sees only the drives its own
    // VisibleDrives allows.
    std::unique_ptr<VisibleDrives> visible;
    RecordingReporter out;
};

TEST_F(InfoReportRun, IdentifiedCartridgeGivesItsFieldsAndThePreselection) {
    plug_in(0x9EFC4EA0u);

    const InfoOutcome outcome = InfoReport::run(out);

    EXPECT_EQ(outcome.stage, Stage::identified);
    EXPECT_EQ(outcome.volumeLabel, "ZU-DUMPER");
    EXPECT_EQ(outcome.firmwareIdentity, "GEN_PCB02_FW306");
    EXPECT_EQ(outcome.cartridge.title, "Super Street Fighter II - The New Challengers (Euro)");
    EXPECT_EQ(outcome.cartridge.year, "1994");
    EXPECT_EQ(outcome.cartridge.publisher, "Capcom");
    // 5242880 is 5 × 1048576 bytes, the "Size: 5120KB" line below; at this size mmcType 1 is
    // preselected.
    EXPECT_EQ(outcome.romSize, 5242880);
    EXPECT_EQ(outcome.mmcType, 1);
    // mid(size - 3) takes the last three reports, which end with the "<rule>" line.
    EXPECT_EQ(out.reports.mid(out.reports.size() - 3),
              (QStringList{"Alt Title: ", "Size: 5120KB", "<rule>"}));
}

TEST_F(InfoReportRun, OtherSizesPreselectNormal) {
    plug_in(0xD41B8E89u);

    const InfoOutcome outcome = InfoReport::run(out);

    EXPECT_EQ(outcome.stage, Stage::identified);
    // A 4 MiB size, 4194304, preselects mmcType 0.
    EXPECT_EQ(outcome.romSize, 4194304);
    EXPECT_EQ(outcome.mmcType, 0);
}

TEST_F(InfoReportRun, UnknownCartridgePreselectsNothing) {
    plug_in(0);

    const InfoOutcome outcome = InfoReport::run(out);

    EXPECT_EQ(outcome.stage, Stage::not_identified);
    EXPECT_FALSE(outcome.identified());
    // The firmware identity is still read, so the run got past the dumper stages before the
    // cartridge failed to match.
    EXPECT_EQ(outcome.firmwareIdentity, "GEN_PCB02_FW306");
    EXPECT_EQ(outcome.romSize, 0);
    EXPECT_EQ(out.reports.back(), "<rule>");
}

TEST_F(InfoReportRun, NoDumperEndsAtTheFirstStage) {
    // An empty drive list hides every drive, so the run stops at its first stage with a single
    // line.
    const VisibleDrives root_only({});

    const InfoOutcome outcome = InfoReport::run(out);

    EXPECT_EQ(outcome.stage, Stage::no_dumper);
    EXPECT_TRUE(outcome.volumeLabel.isEmpty());
    EXPECT_EQ(out.reports, QStringList{"Can not found dump device."});
}

TEST_F(InfoReportRun, HeldDumperIsNotTouchedAndIsFreeAfterwards) {
    plug_in(0x9EFC4EA0u);
    {
        // While this update claim is held, the report must find the dumper busy.
        const DeviceClaim update(DeviceUser::update);
        ASSERT_TRUE(update.held());
        EXPECT_EQ(InfoReport::run(out).stage, Stage::dumper_busy);
        // An empty command list shows that the busy report sent nothing to the device.
        dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });
    }
    // Once the scope closes the update claim is gone, and the report runs through.
    EXPECT_EQ(InfoReport::run(out).stage, Stage::identified);
    // Taking the update claim after the run shows that the report released its own claim.
    EXPECT_TRUE(DeviceClaim(DeviceUser::update).held());
}

} // namespace
