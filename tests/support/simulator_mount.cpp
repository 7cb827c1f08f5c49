/*
 * Checks whether FUSE mounting can work on this machine, and sets up and tears down a mounted
 * dumper simulator for tests. The constructor makes a private temporary folder with one mount
 * point per setup name, builds the shared model and the drive host from the setup, then runs the
 * host on a background thread. The destructor stops the host, joins the thread, drops the host and
 * removes the folders. SimulatorTest skips each test when FUSE is missing and holds at most one
 * mount at a time.
 */
#include "tests/support/simulator_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace sim {

namespace {

// A user other than root mounts through the set-user-id helper of the fuse3 package.
bool helper_installed() {
    const char *path = std::getenv("PATH");
    // An unset PATH falls back to searching /usr/bin and /bin.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    // Empty PATH entries are skipped rather than read as the current folder.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/fusermount3").c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace

bool SimulatorMount::fuse_available(std::string *why) {
    // /dev/fuse is opened only to learn that it can be; the descriptor is closed at once.
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        return false;
    }
    close(fd);
    // Root mounts without the helper, so the fusermount3 search matters only for other users.
    if (geteuid() != 0 && !helper_installed()) {
        if (why)
            *why = "fusermount3 is not installed (Debian package fuse3)";
        return false;
    }
    return true;
}

SimulatorMount::SimulatorMount(const ModelConfig &config, const MountSetup &setup) {
    const char *tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so on success pattern holds the path of the folder it
    // made.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dumper-sim-test.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the mount points: " + pattern);
    folder_ = pattern;
    // The folder and every mount point get the same mode: 0755 when other users may come in, 0700
    // otherwise.
    const mode_t mode = setup.allow_other ? 0755 : 0700;
    chmod(folder_.c_str(), mode);
    RestartPlan plan;
    plan.away = setup.away;
    plan.stick_label = setup.stick_label;
    plan.stays_away = setup.stays_away;
    ServeOptions options;
    options.allow_other = setup.allow_other;
    options.hostility = setup.hostility;
    // If a mount point, the model or the host fails, the mount points made so far and the folder
    // are removed before the exception is rethrown.
    try {
        for (const std::string &name : setup.mount_names) {
            const std::string mount_point = folder_ + "/" + name;
            if (mkdir(mount_point.c_str(), mode) != 0)
                throw std::runtime_error("cannot make the mount point " + mount_point);
            made_.push_back(mount_point);
            plan.mount_points.push_back(mount_point);
        }
        model_ = std::make_unique<SharedModel>(config);
        host_ = std::make_unique<DriveHost>(*model_, plan, options);
    } catch (...) {
        for (const std::string &made : made_)
            rmdir(made.c_str());
        rmdir(folder_.c_str());
        throw;
    }
    // The thread starts only once the model and host exist; the lambda captures this, which is one
    // reason copying is deleted.
    thread_ = std::thread([this] { host_->run(); });
}

SimulatorMount::~SimulatorMount() {
    // stop comes before join so that run returns; the host is dropped only after the thread is
    // done with it.
    host_->stop();
    thread_.join();
    host_.reset(); // unmounts
    for (const std::string &made : made_)
        rmdir(made.c_str());
    rmdir(folder_.c_str());
}

std::string SimulatorMount::file_path(const std::string &name) const {
    return mount_point() + "/" + name;
}

void SimulatorTest::SetUp() {
    std::string why;
    if (!SimulatorMount::fuse_available(&why))
        GTEST_SKIP() << "no FUSE, the dumper simulator cannot mount: " << why;
}

void SimulatorTest::TearDown() {
    mount_.reset();
}

SimulatorMount &SimulatorTest::mount(const ModelConfig &config, const MountSetup &setup) {
    // The old mount is dropped before the new one is built, so two simulators from one test are
    // never mounted at once.
    mount_.reset();
    mount_ = std::make_unique<SimulatorMount>(config, setup);
    return *mount_;
}

} // namespace sim
