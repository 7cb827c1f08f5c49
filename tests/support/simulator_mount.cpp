#include "tests/support/simulator_mount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sim {

bool SimulatorMount::fuse_available(std::string *why) {
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

SimulatorMount::SimulatorMount(const ModelConfig &config) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dumper-sim-test.XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a mount point: " + pattern);
    mount_point_ = pattern;
    try {
        model_ = std::make_unique<SharedModel>(config);
        server_ = std::make_unique<FuseServer>(*model_, mount_point_);
    } catch (...) {
        rmdir(mount_point_.c_str());
        throw;
    }
    thread_ = std::thread([this] { server_->run(); });
}

SimulatorMount::~SimulatorMount() {
    server_->stop();
    thread_.join();
    server_.reset(); // unmounts
    rmdir(mount_point_.c_str());
}

std::string SimulatorMount::file_path(const std::string &name) const {
    return mount_point_ + "/" + name;
}

void SimulatorTest::SetUp() {
    std::string why;
    if (!SimulatorMount::fuse_available(&why))
        GTEST_SKIP() << "no FUSE, the dumper simulator cannot mount: " << why;
}

void SimulatorTest::TearDown() {
    mount_.reset();
}

SimulatorMount &SimulatorTest::mount(const ModelConfig &config) {
    mount_.reset();
    mount_ = std::make_unique<SimulatorMount>(config);
    return *mount_;
}

} // namespace sim
