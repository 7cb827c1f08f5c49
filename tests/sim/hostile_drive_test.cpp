// The simulator as a hostile drive: dumper's files that are no files, and a dumper that stops
// answering in the middle of a read.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "tests/sim/background_read.h"
#include "tests/support/simulator_mount.h"

namespace fs = std::filesystem;

namespace {

using namespace simtest;

// The file types the root folder lists, by name.
std::map<std::string, unsigned> listing(const std::string &folder) {
    std::map<std::string, unsigned> types;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return types;
    while (const dirent *entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            types[entry->d_name] = entry->d_type;
    closedir(dir);
    return types;
}

class HostileDrive : public sim::SimulatorTest {};

TEST_F(HostileDrive, FilesTakeTheShapesAskedFor) {
    const fs::path target = fs::path(::testing::TempDir()) / "zu-sim-link-target";
    std::ofstream(target) << "outside the drive";
    sim::MountSetup setup;
    setup.hostility.files[sim::kCommandFileName] = {sim::HostileShape::Link, target.string()};
    setup.hostility.files[sim::kDumpFileName] = {sim::HostileShape::Fifo, {}};
    setup.hostility.files[sim::kIdentityFileName] = {sim::HostileShape::Device, {}};
    sim::SimulatorMount &dumper = mount({}, setup);

    struct stat info {};
    ASSERT_EQ(lstat(dumper.file_path(sim::kCommandFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(fs::read_symlink(dumper.file_path(sim::kCommandFileName)), target);
    // The kernel follows it, as it follows any link: what makes it hostile.
    std::ifstream through(dumper.file_path(sim::kCommandFileName));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(through), {}), "outside the drive");
    ASSERT_EQ(lstat(dumper.file_path(sim::kDumpFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(lstat(dumper.file_path(sim::kIdentityFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_EQ(listing(dumper.mount_point()),
              (std::map<std::string, unsigned>{{sim::kCommandFileName, DT_LNK},
                                               {sim::kDumpFileName, DT_FIFO},
                                               {sim::kIdentityFileName, DT_CHR}}));
    fs::remove(target);

    sim::MountSetup folder;
    folder.hostility.files[sim::kDumpFileName] = {sim::HostileShape::Directory, {}};
    sim::SimulatorMount &other = mount({}, folder);
    ASSERT_EQ(lstat(other.file_path(sim::kDumpFileName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(listing(other.file_path(sim::kDumpFileName)).empty());
    EXPECT_EQ(listing(other.mount_point()),
              (std::map<std::string, unsigned>{{sim::kCommandFileName, DT_REG},
                                               {sim::kDumpFileName, DT_DIR},
                                               {sim::kIdentityFileName, DT_REG}}));
}

sim::MountSetup hanging_at(uint64_t read) {
    sim::MountSetup setup;
    setup.hostility.hang_after_reads = read;
    return setup;
}

TEST_F(HostileDrive, AHungDumperLetsTheSimulatorStopAndItsCallersGo) {
    auto dumper = std::make_unique<sim::SimulatorMount>(sim::ModelConfig{}, hanging_at(3));
    const std::string dump = dumper->file_path(sim::kDumpFileName);
    const std::string identity = dumper->file_path(sim::kIdentityFileName);
    EXPECT_EQ(read_now(dump), 0);
    EXPECT_EQ(read_now(identity), 0);
    EXPECT_EQ(read_now(dump), 0);

    const BackgroundRead third = start_read(dump);
    EXPECT_TRUE(stays_unanswered(third));
    // Stuck: the other files do not answer either.
    const BackgroundRead after = start_read(identity);
    EXPECT_TRUE(stays_unanswered(after));
    dumper->with_model([](sim::DeviceModel &m) { EXPECT_EQ(m.reads_served(), 3u); });

    dumper.reset(); // stops and unmounts
    EXPECT_EQ(answer_of(third), EIO);
    EXPECT_EQ(answer_of(after), EIO);
}

TEST_F(HostileDrive, UnpluggingEndsTheHangAndTheDumperAnswersWhenBack) {
    sim::SimulatorMount &dumper = mount({}, hanging_at(2));
    const std::string dump = dumper.file_path(sim::kDumpFileName);
    EXPECT_EQ(read_now(dump), 0);
    const BackgroundRead hung = start_read(dump);
    ASSERT_TRUE(stays_unanswered(hung));

    dumper.with_model([](sim::DeviceModel &m) { m.set_present(false); });
    EXPECT_EQ(answer_of(hung), EIO);

    // Plugged in again it counts afresh: one read answered, the next one hangs.
    dumper.with_model([](sim::DeviceModel &m) { m.set_present(true); });
    EXPECT_EQ(read_now(dump), 0);
    EXPECT_TRUE(stays_unanswered(start_read(dump)));
}

void ignore_signal(int) {}

// What lets a process whose thread hangs in a read still end.
TEST_F(HostileDrive, ASignalEndsAHungRead) {
    // Kept for the rest of the process: a signal still pending at the default action would end
    // it. No SA_RESTART: the read ends with EINTR.
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);

    sim::SimulatorMount &dumper = mount({}, hanging_at(1));
    const BackgroundRead hung = start_read(dumper.file_path(sim::kDumpFileName));
    ASSERT_TRUE(stays_unanswered(hung));
    // Again until it ends, in case the first signal came before the read began.
    for (int attempt = 0;
         attempt < 100 && hung.answer.wait_for(100ms) == std::future_status::timeout; ++attempt)
        pthread_kill(hung.thread, SIGUSR1);
    EXPECT_EQ(answer_of(hung), EINTR);
}

} // namespace
