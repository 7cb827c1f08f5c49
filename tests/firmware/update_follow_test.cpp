// The update against a dumper whose restarts the machine sees as the drive going away and
// coming back: the commands follow it to its new mount point and never reach the stick that
// took its old one.
#include "build_settings.h"
#include "drive_table.h"
#include "firmware_package.h"
#include "update_run_recorder.h"

#include "tests/support/simulator_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A tenth of every wait: the countdown still gives the drive time to come back.
void short_wait(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / 10));
}

class UpdateFollow : public sim::SimulatorTest {
  protected:
    // Mounts with `setup`; the scans see the root filesystem and this mount's folder only.
    sim::SimulatorMount &plug_in(const sim::MountSetup &setup) {
        sim::SimulatorMount &mounted = mount({}, setup);
        const std::string folder = mounted.folder() + "/";
        restrict_drive_table([folder](const MountEntry &m) {
            return m.mount_point == "/" || m.mount_point.compare(0, folder.size(), folder) == 0;
        });
        return mounted;
    }

    void TearDown() override {
        restrict_drive_table({});
        sim::SimulatorTest::TearDown();
    }

    std::vector<std::string> run() { return recorder.run(); }

    UpdateRunRecorder recorder{short_wait};
};

TEST_F(UpdateFollow, CommandsFollowTheDumperPastTheStickThatTookItsLetter) {
    sim::MountSetup setup;
    setup.mount_names = {"a-dumper", "c-dumper"};
    setup.stick_label = "STICK";
    setup.away = std::chrono::milliseconds(100);
    sim::SimulatorMount &dumper = plug_in(setup);

    const std::vector<std::string> events = run();

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[events.size() - 3], "log Update firmware successful.");
    EXPECT_EQ(events.back(), "error 1");
    ASSERT_NE(dumper.stick(), nullptr);
    EXPECT_TRUE(dumper.stick()->files().empty()) << "a command reached the stick";
    EXPECT_EQ(recorder.result().letterAfter, 'E'); // D: is the stick's now
    // The last restart, into the new firmware, may still be under way.
    for (int attempt = 0; attempt < 100 && dumper.mount_point().empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dumper.mount_point(), dumper.folder() + "/c-dumper");
    dumper.with_model([](sim::DeviceModel &model) {
        EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW307");
        EXPECT_TRUE(model.rejected().empty());
    });
}

TEST_F(UpdateFollow, WaitsForADumperThatIsAwayLongerThanTheCountdown) {
    sim::MountSetup setup;
    setup.mount_names = {"a-dumper", "c-dumper"};
    setup.away = std::chrono::milliseconds(1000); // the shortened countdown takes 500
    sim::SimulatorMount &dumper = plug_in(setup);

    const std::vector<std::string> events = run();

    const auto countdown_end = std::find(events.begin(), events.end(), "log System reboot....0s");
    ASSERT_NE(countdown_end, events.end());
    ASSERT_GE(events.end() - countdown_end, 3);
    EXPECT_EQ(countdown_end[1], "log Waiting for the dumper to come back from its restart...");
    EXPECT_EQ(countdown_end[2], "log Start update firmware.");
    EXPECT_EQ(events.back(), "error 1");
    dumper.with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.rejected().empty()); });
}

TEST_F(UpdateFollow, ADumperThatDoesNotComeBackGetsNothingMore) {
    sim::MountSetup setup;
    setup.mount_names = {"a-dumper"};
    setup.stick_label = "STICK";
    setup.stays_away = true;
    sim::SimulatorMount &dumper = plug_in(setup);

    const std::vector<std::string> events = run();

    const std::vector<std::string> ending = {
        "log Waiting for the dumper to come back from its restart...",
        "log Start update firmware.",
        "log Update init error.",
        "log The dumper stopped answering; check its cable and plug it in again.",
        "progress 1/1",
        "error 0"};
    ASSERT_GE(events.size(), ending.size());
    EXPECT_EQ(std::vector<std::string>(events.end() - ending.size(), events.end()), ending);
    ASSERT_NE(dumper.stick(), nullptr);
    EXPECT_TRUE(dumper.stick()->files().empty()) << "a command reached the stick";
    dumper.with_model([](sim::DeviceModel &model) {
        EXPECT_TRUE(model.in_bootloader());
        EXPECT_EQ(model.commands().back().code, sim::kCodeRebootDevice);
    });
}

} // namespace
