// Saving onto the simulator's memory stick, which logs what the filesystem is asked to do: the
// order of the writes, the syncs and the rename shows that a saved file survives a power cut.
#include "save_file.h"

#include "tests/support/simulator_mount.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class StickFolder : public sim::SimulatorTest {
  protected:
    void SetUp() override {
        sim::SimulatorTest::SetUp();
        if (IsSkipped())
            return;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zu-stick-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        stick = std::make_unique<sim::StickServer>(folder, "STICK");
        serving = std::thread([this] { stick->run(); });
    }
    void TearDown() override {
        if (stick) {
            stick->stop();
            serving.join();
            stick.reset();
            rmdir(folder.c_str());
        }
        sim::SimulatorTest::TearDown();
    }

    // Where `event` stands in the stick's log; the log's size when it is not there.
    size_t position(const std::string &event) const {
        const std::vector<std::string> events = stick->events();
        return static_cast<size_t>(std::find(events.begin(), events.end(), event) - events.begin());
    }

    std::string folder;
    std::unique_ptr<sim::StickServer> stick;
    std::thread serving;
};

TEST_F(StickFolder, FileIsSyncedBeforeItsRenameAndTheFolderAfter) {
    const std::string data = "ROM BYTES";
    ASSERT_TRUE(replace_file_durably(folder + "/game.md",
                                     reinterpret_cast<const uint8_t *>(data.data()), data.size()));

    const std::string temporary = temporary_name("game.md", getpid(), 0);
    const size_t written = position("write " + temporary);
    const size_t synced = position("fsync " + temporary);
    const size_t renamed = position("rename " + temporary + " game.md");
    const size_t folder_synced = position("fsyncdir");
    const size_t end = stick->events().size();
    EXPECT_LT(written, synced);
    EXPECT_LT(synced, renamed);
    EXPECT_LT(renamed, folder_synced);
    EXPECT_LT(folder_synced, end);

    const auto files = stick->files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "game.md");
    EXPECT_EQ(std::string(files.begin()->second.begin(), files.begin()->second.end()), data);
}

} // namespace
