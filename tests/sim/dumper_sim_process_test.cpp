// The dumper-sim program: it mounts, serves, and unmounts cleanly when it is told to stop.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/sim/background_read.h"
#include "tests/support/simulator_mount.h"

namespace {

// Matches a mountinfo line that has the mount point between spaces, so a longer path sharing the
// prefix does not count. After the " - " separator, the line must have filesystem type
// fuse.dumper-sim with the source PROC_TEST, the label these tests pass.
bool mounted_as_simulator(const std::string &mount_point) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.find(" " + mount_point + " ") != std::string::npos &&
            line.find(" - fuse.dumper-sim PROC_TEST ") != std::string::npos)
            return true;
    return false;
}

// Waits, a bounded number of times, for the program to have mounted.
bool wait_for_mount(const std::string &mount_point, pid_t pid) {
    // Gives up after 400 × 25 ms, about 10 seconds. It stops early if the child has already
    // exited, because WNOHANG reaps it without blocking.
    for (int attempt = 0; attempt < 400; ++attempt) {
        if (mounted_as_simulator(mount_point))
            return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        usleep(25000);
    }
    return false;
}

// Starts dumper-sim with `arguments`, the mount point last; its messages go nowhere.
pid_t start_program(std::vector<std::string> arguments) {
    // The argv entries point into `arguments`, which is a by-value copy that lives until execv.
    // execv needs the closing nullptr.
    std::vector<char *> argv = {const_cast<char *>("dumper-sim")};
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the default SIGINT disposition is
        // restored for the SIGINT case to reach the program.
        signal(SIGINT, SIG_DFL);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        execv(DUMPER_SIM_PATH, argv.data());
        // 127 marks an exec that failed.
        _exit(127);
    }
    return pid;
}

class DumperSimProgram : public sim::SimulatorTest {};

} // namespace

TEST_F(DumperSimProgram, UnmountsCleanlyOnSigtermAndSigint) {
    // Each signal gets its own temporary directory and program run.
    for (int signal_number : {SIGTERM, SIGINT}) {
        char dir[] = "/tmp/dumper-sim-program.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string mount_point = dir;
        const pid_t pid =
            start_program({"--label", "PROC_TEST", "--identity", "GEN_PCB02_FW300", mount_point});
        ASSERT_GE(pid, 0);
        const bool mounted = wait_for_mount(mount_point, pid);
        std::string identity;
        if (mounted) {
            // Whole sectors, as the device serves them.
            alignas(4096) static char sector[1024];
            const int fd = open((mount_point + "/P-DRIVER.DMP").c_str(), O_RDONLY | O_DIRECT);
            if (fd >= 0 && pread(fd, sector, sizeof sector, 32768) == ssize_t(sizeof sector))
                identity = sector;
            if (fd >= 0)
                close(fd);
        }
        // The program is reaped before the mount check, so the check sees the state after it has
        // exited.
        kill(pid, signal_number);
        int status = 0;
        waitpid(pid, &status, 0);
        const bool still_mounted = mounted_as_simulator(mount_point);
        // The directory is removed before any ASSERT can return early and leave it behind.
        rmdir(mount_point.c_str());

        ASSERT_TRUE(mounted) << signal_number;
        EXPECT_EQ(identity, "GEN_PCB02_FW300");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << signal_number << " status " << status;
        EXPECT_FALSE(still_mounted) << signal_number;
    }
}

// The save's contents, given from a file, go to another file when the program stops.
TEST_F(DumperSimProgram, WritesTheSaveOutOnExit) {
    char dir[] = "/tmp/dumper-sim-save.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string mount_point = dir;
    const std::string save_in = mount_point + "-in.srm";
    const std::string save_out = mount_point + "-out.srm";
    // Ten bytes go in against a save size of 16.
    std::ofstream(save_in, std::ios::binary) << "saved game";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        execl(DUMPER_SIM_PATH, "dumper-sim", "--label", "PROC_TEST", "--save-size", "16", "--save",
              save_in.c_str(), "--save-out", save_out.c_str(), mount_point.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    const bool mounted = wait_for_mount(mount_point, pid);
    // The program is stopped whether or not it mounted, and the files are read and removed before
    // the assertions, so a failure leaves nothing behind.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    rmdir(mount_point.c_str());
    std::ifstream out(save_out, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(out)),
                              std::istreambuf_iterator<char>());
    std::remove(save_in.c_str());
    std::remove(save_out.c_str());

    ASSERT_TRUE(mounted);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The ten bytes given plus six 0xFF bytes make up the 16-byte save.
    EXPECT_EQ(written, std::string("saved game") + std::string(6, '\xFF'));
}

// The hostile drive as the program serves it: a stuck dumper does not keep it from stopping, and
// the stop sets the stuck reader free.
TEST_F(DumperSimProgram, StopsWhileAReadHangsAndLetsTheReaderGo) {
    char dir[] = "/tmp/dumper-sim-program.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string mount_point = dir;
    const pid_t pid = start_program({"--label", "PROC_TEST", "--hang-after-reads", "1",
                                     "--hostile-fifo", "P-DRIVER.DMP", mount_point});
    ASSERT_GE(pid, 0);
    const bool mounted = wait_for_mount(mount_point, pid);
    struct stat identity {};
    // P-DRIVER.DMP must show as a FIFO; lstat describes the entry itself without opening it.
    const bool fifo = lstat((mount_point + "/P-DRIVER.DMP").c_str(), &identity) == 0 &&
                      S_ISFIFO(identity.st_mode);
    // After the single allowed read, the next read of DUMP.ROM is expected to hang until the
    // program is stopped.
    const simtest::BackgroundRead hung = simtest::start_read(mount_point + "/DUMP.ROM");
    const bool waited = simtest::stays_unanswered(hung);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The answer is collected only after the program has been reaped. It must be EIO, showing that
    // the stop itself set the reader free.
    const int answer = simtest::answer_of(hung);
    const bool still_mounted = mounted_as_simulator(mount_point);
    rmdir(mount_point.c_str());

    ASSERT_TRUE(mounted);
    EXPECT_TRUE(fifo);
    EXPECT_TRUE(waited);
    EXPECT_EQ(answer, EIO);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(still_mounted);
}
