// The simulator as a mounted drive: the kernel's view of its files, unbuffered reads, command
// writes, unplugging, and discovery through the real platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/sim/blocks.h"
#include "tests/sim/model_access.h"
#include "tests/support/simulator_mount.h"

using namespace simtest;

namespace {

struct AlignedBuffer {
    explicit AlignedBuffer(std::size_t n) : size(n) {
        void *p = nullptr;
        if (posix_memalign(&p, 4096, n) == 0)
            data.reset(static_cast<uint8_t *>(p));
    }
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
    std::size_t size;
    Bytes bytes(std::size_t n) const { return Bytes(data.get(), data.get() + n); }
};

// One unbuffered read, as the host's platform layer does it; -errno on failure.
long direct_read(const std::string &path, uint64_t offset, AlignedBuffer &buffer,
                 std::size_t length) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0)
        return -errno;
    const ssize_t n = pread(fd, buffer.data.get(), length, off_t(offset));
    const long result = n < 0 ? -errno : long(n);
    close(fd);
    return result;
}

// One command written as the host writes it; -errno on failure.
long write_command(const std::string &path, const Bytes &blocks) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -errno;
    const ssize_t n = write(fd, blocks.data(), blocks.size());
    const long result = n < 0 ? -errno : long(n);
    close(fd);
    return result;
}

std::set<std::string> listing(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Filesystem type and source of the mount on `mount_point`, from /proc/self/mountinfo.
std::pair<std::string, std::string> mount_entry(const std::string &mount_point) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point, field;
        fields >> id >> parent >> devno >> root >> point;
        if (point != mount_point)
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        return {type, source};
    }
    return {};
}

sim::ModelConfig cartridge_config() {
    sim::ModelConfig config;
    config.rom = numbered_rom(10u << 19); // 40 Mbit, SSF2
    config.save_size = 32768;
    config.label = "SIM_LABEL";
    return config;
}

class MountedSimulator : public sim::SimulatorTest {};

} // namespace

TEST_F(MountedSimulator, ShowsThreeFilesAndMountsAsALabelledDumperSim) {
    sim::SimulatorMount &dumper = mount(cartridge_config());
    EXPECT_EQ(listing(dumper.mount_point()),
              (std::set<std::string>{"CMD.CMD", "DUMP.ROM", "P-DRIVER.DMP"}));
    struct stat st {};
    ASSERT_EQ(stat(dumper.file_path(sim::kDumpFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4 << 20);
    ASSERT_EQ(stat(dumper.file_path(sim::kIdentityFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 65536);
    const auto [type, source] = mount_entry(dumper.mount_point());
    EXPECT_EQ(type, "fuse.dumper-sim");
    EXPECT_EQ(source, "SIM_LABEL");
}

TEST_F(MountedSimulator, ServesUnbufferedReadsOfWholeSectorsOnly) {
    sim::SimulatorMount &dumper = mount(cartridge_config());
    const Bytes rom = numbered_rom(10u << 19);
    AlignedBuffer buffer(1u << 20);
    const std::string dump = dumper.file_path(sim::kDumpFileName);
    ASSERT_EQ(direct_read(dump, 0, buffer, 8192), 8192);
    EXPECT_EQ(buffer.bytes(8192), Bytes(rom.begin(), rom.begin() + 8192));
    ASSERT_EQ(direct_read(dump, 0x300000, buffer, 1u << 20), 1 << 20);
    EXPECT_EQ(buffer.bytes(1u << 20), Bytes(rom.begin() + 0x300000, rom.begin() + 0x400000));
    const uint64_t reads = dumper.with_model([](sim::DeviceModel &m) { return m.reads_served(); });
    EXPECT_EQ(reads, 2u); // each read reached the device once, in one piece
    EXPECT_EQ(direct_read(dump, 100, buffer, 512), -EINVAL);
    EXPECT_EQ(direct_read(dump, 0, buffer, 100), -EINVAL);
    // Identity at 32768, as the driver-mode probe reads it.
    ASSERT_EQ(direct_read(dumper.file_path(sim::kIdentityFileName), 32768, buffer, 1024), 1024);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.data.get())), "GEN_PCB02_FW306");
}

TEST_F(MountedSimulator, RunsCommandsWrittenToTheMailbox) {
    sim::SimulatorMount &dumper = mount(cartridge_config());
    const std::string cmd = dumper.file_path(sim::kCommandFileName);
    ASSERT_EQ(write_command(cmd, join({init_bus(), bus_write(0xA130F1, 1)})), 1024);
    AlignedBuffer buffer(32768);
    ASSERT_EQ(direct_read(dumper.file_path(sim::kDumpFileName), 0x200000, buffer, 32768), 32768);
    const Bytes save = dumper.with_model([](sim::DeviceModel &m) { return m.save_ram(); });
    EXPECT_EQ(buffer.bytes(32768), save);

    ASSERT_EQ(write_command(cmd, maintenance(0x04)), 512);
    ASSERT_EQ(direct_read(dumper.file_path(sim::kIdentityFileName), 0, buffer, 2048), 2048);
    const auto serial = dumper.with_model([](sim::DeviceModel &m) { return m.serial(); });
    EXPECT_EQ(buffer.bytes(8), Bytes(serial.begin(), serial.end()));

    // Half a block, then close: refused as short by the time close returns.
    Bytes half = init_bus();
    half.resize(256);
    ASSERT_EQ(write_command(cmd, half), 256);
    dumper.with_model([](sim::DeviceModel &m) {
        EXPECT_EQ(m.commands().size(), 3u);
        ASSERT_EQ(m.rejected().size(), 1u);
        EXPECT_EQ(m.rejected()[0].reason, sim::RejectReason::ShortBlock);
    });
}

TEST_F(MountedSimulator, RefusesWritesToTheReadOnlyFilesAndNewFiles) {
    sim::SimulatorMount &dumper = mount();
    EXPECT_EQ(open(dumper.file_path(sim::kDumpFileName).c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(write_command(dumper.file_path("OTHER.TXT"), init_bus()), -EACCES);
}

TEST_F(MountedSimulator, UnpluggedTheFilesVanishAndTheMountStays) {
    sim::ModelConfig config;
    config.faults.unplug_after_reads = 1;
    sim::SimulatorMount &dumper = mount(config);
    AlignedBuffer buffer(1024);
    const std::string identity = dumper.file_path(sim::kIdentityFileName);
    ASSERT_EQ(direct_read(identity, 32768, buffer, 1024), 1024);
    EXPECT_EQ(direct_read(identity, 32768, buffer, 1024), -ENOENT);
    EXPECT_EQ(write_command(dumper.file_path(sim::kCommandFileName), init_bus()), -EIO);
    EXPECT_TRUE(listing(dumper.mount_point()).empty());
    EXPECT_EQ(mount_entry(dumper.mount_point()).first, "fuse.dumper-sim");
    dumper.with_model([](sim::DeviceModel &m) { EXPECT_TRUE(m.commands().empty()); });
}
