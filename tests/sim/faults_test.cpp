/*
 * Checks that each fault set in a ModelConfig changes how a DeviceModel answers, and that the
 * model refuses configurations the device cannot have. Each test fills a config, builds the model,
 * then drives it through reads, command blocks or flash commands. It checks the return values,
 * which are byte counts or negative errno codes, and state such as present(), the command log and
 * flash checksums. Faults that count reads or commands use the model's own counters, so the order
 * of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "tests/sim/model_access.h"

using namespace simtest;

namespace {

// Reads one 1024-byte block at offset 32768 of the given file, the identity file unless told
// otherwise; a full read returns 1024 and a failed one a negative errno.
sim::IoResult read_one(sim::DeviceModel &model, sim::DeviceFile file = sim::DeviceFile::Identity) {
    Bytes buffer(1024);
    return model.read(file, 32768, buffer.data(), buffer.size());
}

} // namespace

// Both faults are armed at 3, so reads 0 to 2 succeed and the fourth gets -EIO on both files; only
// the unplug case also clears present().
TEST(Faults, ReadCountsUnplugOrFailAfterTheirNthRead) {
    struct Case {
        const char *what;
        // A capture-less lambda converts to this plain function pointer, so each case can arm its
        // fault on a fresh config.
        void (*arm)(sim::Faults &);
        bool still_present;
    } cases[] = {
        {"unplug", [](sim::Faults &f) { f.unplug_after_reads = 3; }, false},
        {"fail", [](sim::Faults &f) { f.fail_reads_after = 3; }, true},
    };
    for (const Case &c : cases) {
        sim::ModelConfig config;
        c.arm(config.faults);
        sim::DeviceModel model(config);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read_one(model), 1024) << c.what << " read " << i;
        EXPECT_EQ(model.present(), c.still_present) << c.what;
        EXPECT_EQ(read_one(model), -EIO) << c.what;
        EXPECT_EQ(read_one(model, sim::DeviceFile::Dump), -EIO) << c.what;
    }
}

// The 100-byte read at offset 0 is refused with -EINVAL and leaves the count at zero, so the
// single allowed read is the full one that follows; only then does the device go absent.
TEST(Faults, MisalignedReadsDoNotCountAsServed) {
    sim::ModelConfig config;
    config.faults.unplug_after_reads = 1;
    sim::DeviceModel model(config);
    Bytes buffer(100);
    EXPECT_EQ(model.read(sim::DeviceFile::Dump, 0, buffer.data(), 100), -EINVAL);
    EXPECT_TRUE(model.present());
    EXPECT_EQ(read_one(model), 1024);
    EXPECT_FALSE(model.present());
}

// init_bus is command 1 and the write to 0xA130F1 is command 2, so that write still applies and
// save_mapped() turns true; the 0xA130F3 write is lost, and window 1 stays at bank 1 instead of 2.
TEST(Faults, UnplugAfterCommandsLosesTheRestOfTheWrite) {
    sim::ModelConfig config;
    config.faults.unplug_after_commands = 2;
    sim::DeviceModel model(config);
    EXPECT_EQ(send(model, init_bus()), 512);
    const Bytes rest =
        join({bus_write(0xA130F1, 1), bus_write(0xA130F3, 2), bus_write(0xA130F5, 3)});
    EXPECT_EQ(send(model, rest), -EIO);
    EXPECT_FALSE(model.present());
    ASSERT_EQ(model.commands().size(), 2u);
    EXPECT_TRUE(model.save_mapped());
    EXPECT_EQ(model.window_bank(1), 1u);
    EXPECT_EQ(send(model, init_bus()), -EIO);
    EXPECT_EQ(read_one(model), -EIO);
    // Plugged in again, it works as before.
    model.set_present(true);
    // Clearing the optional disarms the fault; without it the model would unplug again at its next
    // command.
    model.faults().unplug_after_commands.reset();
    EXPECT_EQ(send(model, init_bus()), 512);
}

// The unplug lands on the second and last block, so the whole 1024-byte send is reported written
// and the device is absent only after it.
TEST(Faults, UnplugOnTheLastBlockOfAWriteKeepsTheWriteWhole) {
    sim::ModelConfig config;
    config.faults.unplug_after_commands = 2;
    sim::DeviceModel model(config);
    EXPECT_EQ(send(model, join({init_bus(), init_bus()})), 1024);
    EXPECT_FALSE(model.present());
}

TEST(Faults, DumpReadsFailWhileTheIdentityStaysReadable) {
    sim::ModelConfig config;
    config.faults.fail_dump_reads = true;
    sim::DeviceModel model(config);
    EXPECT_EQ(read_one(model, sim::DeviceFile::Dump), -EIO);
    EXPECT_EQ(read_one(model), 1024);
    EXPECT_TRUE(model.present());
}

TEST(Faults, AStuckBankKeepsItsOldContents) {
    sim::ModelConfig config;
    config.boot_flag = true;
    config.faults.stuck_bank = 20;
    sim::DeviceModel model(config);
    // Banks here are 0x400-byte pages counted from the application base, so bank 20 starts 20 *
    // 0x400 past it.
    const uint32_t bank20 = sim::kApplicationBase + 20 * 0x400;
    const uint32_t bank21 = bank20 + 0x400;
    for (uint32_t bank : {bank20, bank21}) {
        send(model, flash_command(0xE0, bank));
        send(model, write_pages(bank, Bytes(1024, 0x42), model.serial()));
    }
    // 0xFE00 is the checksum of an all-0xFF page: 512 words of 0xFFFF sum to 0x1FFFE00, which
    // keeps 0xFE00 in 16 bits.
    EXPECT_EQ(model.flash_page_checksum(bank20), 0xFE00); // erased, never written
    EXPECT_EQ(model.flash_page_checksum(bank21), uint16_t(0x4242 * 512));
}

// Bytes 0x1100..0x11FF read flipped, differently each time; bytes around them read right, and
// reads that miss them do not use up the unstable reads.
TEST(Faults, UnstableRomBytesDifferFromReadToReadUntilTheyHaveBeenReadEnoughTimes) {
    struct Case {
        const char *what;
        std::optional<uint64_t> unstable_reads;
        int wrong_reads; // of the four reads that touch the bytes
    } cases[] = {
        {"every read", std::nullopt, 4},
        {"first two reads", 2, 2},
    };
    // numbered_rom(0x4000) gives a 16 KiB image, so both the unstable span and the 0x2000 read lie
    // inside it.
    const Bytes rom = numbered_rom(0x4000);
    for (const Case &c : cases) {
        sim::ModelConfig config;
        config.rom = rom;
        config.faults.unstable_rom = sim::Faults::ByteSpan{0x1100, 0x11FF};
        config.faults.unstable_reads = c.unstable_reads;
        sim::DeviceModel model(config);
        std::vector<Bytes> seen;
        for (int i = 0; i < 4; ++i) {
            // This read misses the unstable span; it is checked first on every pass, and the
            // wrong_reads count still holds, which shows such reads leave the unstable count
            // unchanged.
            EXPECT_EQ(read_dump(model, 0x2000, 0x200),
                      Bytes(rom.begin() + 0x2000, rom.begin() + 0x2200))
                << c.what;
            const Bytes read = read_dump(model, 0x1000, 0x400);
            ASSERT_EQ(read.size(), 0x400u);
            EXPECT_TRUE(std::equal(read.begin(), read.begin() + 0x100, rom.begin() + 0x1000))
                << c.what;
            EXPECT_TRUE(std::equal(read.begin() + 0x200, read.end(), rom.begin() + 0x1200))
                << c.what;
            const bool right =
                std::equal(read.begin() + 0x100, read.begin() + 0x200, rom.begin() + 0x1100);
            // With unstable_reads = 2, passes 0 and 1 see wrong bytes and passes 2 and 3 see the
            // ROM; with nullopt, all four passes are wrong.
            EXPECT_EQ(right, i >= c.wrong_reads) << c.what << " read " << i;
            // Each wrong read must also differ from every earlier read, so the flipped bytes
            // change from read to read.
            if (!right) {
                for (const Bytes &earlier : seen)
                    EXPECT_NE(read, earlier) << c.what << " read " << i;
            }
            seen.push_back(read);
        }
    }
}

// The unstable bytes are image offsets: through the SSF2 mapper they follow their bank.
TEST(Faults, UnstableRomBytesFollowTheirBankThroughTheMapper) {
    sim::ModelConfig config;
    config.rom = numbered_rom(5u << 20);
    // 5 << 20 gives a 5 MiB image, and 0x400000 is 8 * 0x80000, the start of bank 8 in 512 KiB
    // banks.
    config.faults.unstable_rom = sim::Faults::ByteSpan{0x400000, 0x4001FF}; // bank 8
    sim::DeviceModel model(config);
    EXPECT_EQ(read_dump(model, 0x380000, 0x200),
              Bytes(config.rom.begin() + 0x380000, config.rom.begin() + 0x380200));
    // Writing 8 to 0xA130FF makes the window at 0x380000 show image offset 0x400000, so the
    // unstable bytes now appear there; the next 0x200 bytes, outside the span, read correctly.
    send(model, bus_write(0xA130FF, 8));
    EXPECT_NE(read_dump(model, 0x380000, 0x200),
              Bytes(config.rom.begin() + 0x400000, config.rom.begin() + 0x400200));
    EXPECT_EQ(read_dump(model, 0x380200, 0x200),
              Bytes(config.rom.begin() + 0x400200, config.rom.begin() + 0x400400));
}

TEST(Faults, SlowAnswersDelayEveryReadAndEveryCommandBlock) {
    sim::ModelConfig config;
    config.faults.read_delay = std::chrono::milliseconds(7);
    config.faults.command_delay = std::chrono::milliseconds(11);
    sim::DeviceModel model(config);
    std::vector<long> delays;
    // The sleeper records each requested delay instead of waiting, giving 11 ms for each of the
    // two command blocks, then 7 ms for the read.
    model.set_sleeper([&](std::chrono::milliseconds d) { delays.push_back(long(d.count())); });
    send(model, join({init_bus(), init_bus()}));
    read_one(model, sim::DeviceFile::Dump);
    EXPECT_EQ(delays, (std::vector<long>{11, 11, 7}));
}

// Each case spoils one field of an otherwise default config; for example, the 17-character
// identity is refused while 15-character ones are accepted elsewhere, and stuck bank 25 is refused
// while bank 20 is accepted.
TEST(ModelConfig, RefusesWhatTheDeviceCannotBe) {
    struct Case {
        const char *what;
        void (*spoil)(sim::ModelConfig &);
    } cases[] = {
        {"empty label", [](sim::ModelConfig &c) { c.label = ""; }},
        {"long label", [](sim::ModelConfig &c) { c.label = "ABCDEFGHIJKL"; }},
        {"label with a comma", [](sim::ModelConfig &c) { c.label = "A,B"; }},
        {"label with a space", [](sim::ModelConfig &c) { c.label = "A B"; }},
        {"long identity", [](sim::ModelConfig &c) { c.identity = "GEN_PCB02_FW30700"; }},
        {"unstable bytes backwards",
         [](sim::ModelConfig &c) {
             c.faults.unstable_rom = sim::Faults::ByteSpan{0x200, 0x1FF};
         }},
        {"unstable reads without bytes", [](sim::ModelConfig &c) { c.faults.unstable_reads = 1; }},
        {"save contents over the size",
         [](sim::ModelConfig &c) {
             c.save = Bytes(10, 0);
             c.save_size = 8;
         }},
        {"save over 2 MiB", [](sim::ModelConfig &c) { c.save_size = (2u << 20) + 1; }},
        {"bootloader file over 16 KiB",
         [](sim::ModelConfig &c) { c.bootloader_file = Bytes(16385, 0); }},
        {"stuck bank 25", [](sim::ModelConfig &c) { c.faults.stuck_bank = 25; }},
    };
    for (const Case &c : cases) {
        sim::ModelConfig config;
        c.spoil(config);
        EXPECT_THROW(sim::DeviceModel{config}, std::invalid_argument) << c.what;
    }
}
