// The lock-on as a mounted drive shows it: set up from the command line's three images, the
// lock-on cartridge, the extra ROM and the top cartridge read back through DUMP.ROM.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "sim/app/options.h"
#include "sim/demo/demo_cart.h"
#include "tests/sim/blocks.h"
#include "tests/sim/temp_file.h"
#include "tests/support/simulator_mount.h"

using namespace simtest;

namespace {

// `length` bytes from `offset`, read unbuffered as the host reads them; empty on failure.
Bytes read_direct(const std::string &path, uint64_t offset, std::size_t length) {
    // O_DIRECT needs a buffer aligned to the block size, so the buffer comes from posix_memalign
    // with 4096, and the unique_ptr frees it on every return path.
    void *buffer = nullptr;
    if (posix_memalign(&buffer, 4096, length) != 0)
        return {};
    const std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0)
        return {};
    // A single pread must return exactly `length` bytes; a short or failed read gives an empty
    // result, which no expected image equals.
    const ssize_t n = pread(fd, buffer, length, off_t(offset));
    close(fd);
    if (n != ssize_t(length))
        return {};
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    return Bytes(bytes, bytes + length);
}

// Writes the command blocks in a single write call; it succeeds only if every byte was written and
// close also succeeded.
bool write_command(const std::string &path, const Bytes &blocks) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, blocks.data(), blocks.size()) == ssize_t(blocks.size());
    return close(fd) == 0 && written;
}

class LockOnMounted : public sim::SimulatorTest {};

} // namespace

TEST_F(LockOnMounted, ServesTheThreeImagesGivenOnTheCommandLine) {
    sim::DemoCartOptions options;
    options.size = 2u << 20;
    options.title = "SONIC & KNUCKLES";
    const Bytes knuckles = sim::make_demo_cart(options);
    options.title = "SONIC THE HEDGEHOG 3";
    options.seed = 2;
    options.save_ram = sim::DemoSaveRamField{};
    const Bytes sonic3 = sim::make_demo_cart(options);
    sim::DemoCartOptions extra_options;
    extra_options.size = 256u << 10;
    extra_options.seed = 1;
    extra_options.header = false;
    const Bytes extra = sim::make_demo_cart(extra_options);

    // The trailing positional argument is parsed but unused, since only parsed.config goes to
    // mount.
    const sim::SimOptions parsed = sim::parse_options(
        {"--rom", temp_file("mounted_sk.md", knuckles), "--lock-on-rom",
         temp_file("mounted_extra.bin", extra), "--top-cart", temp_file("mounted_s3.md", sonic3),
         "--save", temp_file("mounted_s3.srm", Bytes(8192, 0x5A)), "unused"});
    sim::SimulatorMount &dumper = mount(parsed.config);
    const std::string dump = dumper.file_path(sim::kDumpFileName);
    const std::string command = dumper.file_path(sim::kCommandFileName);

    // With bit 0 clear, the lock-on image sits at 0 and the top cartridge's 2 MiB at 0x200000.
    EXPECT_EQ(read_direct(dump, 0, 2u << 20), knuckles);
    EXPECT_EQ(read_direct(dump, 0x200000, 2u << 20), sonic3);
    ASSERT_TRUE(write_command(command, bus_write(0xA130F1, 1)));
    // Setting bit 0 of 0xA130F1 shows the 8192-byte save at 0x200000, and the 256 KiB extra ROM
    // repeats from 0x300000, so its second copy starts at 0x300000 + 256 KiB.
    EXPECT_EQ(read_direct(dump, 0x200000, 8192), Bytes(8192, 0x5A));
    EXPECT_EQ(read_direct(dump, 0x300000 + (256u << 10), 256u << 10), extra);
    // init_bus clears the bit again, so 0x300000 shows the top cartridge's bytes from offset
    // 0x100000.
    ASSERT_TRUE(write_command(command, init_bus()));
    EXPECT_EQ(read_direct(dump, 0x300000, 4096),
              Bytes(sonic3.begin() + 0x100000, sonic3.begin() + 0x100000 + 4096));
}
