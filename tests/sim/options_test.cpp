/*
 * Tests for sim::parse_options, which turns an argument list into SimOptions: the mount point, the
 * ModelConfig with its fault settings, how restarts look, and the hostile shapes of the drive's
 * files. Each test parses one list and checks the fields it fills. Several also check that every
 * option they use appears in kSimUsage as "  --name ", so the help text and the parser stay in
 * step. The last test feeds malformed lists and expects std::invalid_argument from each.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "sim/app/options.h"

namespace {

// The temporary ofstream is destroyed at the end of the statement, which flushes and closes the
// file before the path is handed to the parser.
std::string temp_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

} // namespace

TEST(SimOptions, ReadsEveryOption) {
    const std::string rom = temp_file("opt_rom.bin", std::vector<uint8_t>(4096, 0x12));
    const std::string save = temp_file("opt_save.bin", {1, 2, 3});
    // Every option that takes a value gets one, and the single positional argument at the end is
    // the mount point.
    const std::vector<std::string> args = {"--rom",
                                           rom,
                                           "--mapper",
                                           "ssf2",
                                           "--save-size",
                                           "32K",
                                           "--save",
                                           save,
                                           "--save-at-power-up",
                                           "--identity",
                                           "GEN_PCB02_FW300",
                                           "--serial",
                                           "0123456789abcdef",
                                           "--label",
                                           "MY_DUMPER",
                                           "--bootloader",
                                           "alternative",
                                           "--boot-flag",
                                           "--unplug-after-reads",
                                           "10",
                                           "--unplug-after-commands",
                                           "20",
                                           "--fail-reads-after",
                                           "30",
                                           "--fail-dump-reads",
                                           "--stuck-bank",
                                           "24",
                                           "--unstable-rom",
                                           "0x1000-4351",
                                           "--unstable-reads",
                                           "2",
                                           "--read-delay",
                                           "5",
                                           "--command-delay",
                                           "6",
                                           "/mnt/x"};
    // --rom and --save are read from disk while parsing, so both temp files must already exist
    // here.
    const sim::SimOptions o = sim::parse_options(args);
    // --help tells of every one of them.
    const std::string usage = sim::kSimUsage;
    for (const std::string &arg : args) {
        // rfind with position 0 tests for a "--" prefix, so option values and the mount point are
        // skipped.
        if (arg.rfind("--", 0) != 0)
            continue;
        // The two leading spaces and the trailing space make the match the option's own help entry
        // rather than the start of a longer option's name.
        EXPECT_NE(usage.find("  " + arg + " "), std::string::npos) << arg;
    }
    EXPECT_EQ(o.mount_point, "/mnt/x");
    EXPECT_FALSE(o.help);
    const sim::ModelConfig &c = o.config;
    EXPECT_EQ(c.rom, std::vector<uint8_t>(4096, 0x12));
    EXPECT_EQ(c.mapper, sim::Mapper::Ssf2);
    // "32K" is read as 32 × 1024 = 32768 bytes.
    EXPECT_EQ(c.save_size, 32768u);
    EXPECT_EQ(c.save, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(c.save_mapped_at_power_up);
    EXPECT_EQ(c.identity, "GEN_PCB02_FW300");
    // The 16 hex digits become 8 bytes, two digits per byte, in order: "01" gives 0x01 and "ef"
    // gives 0xEF.
    EXPECT_EQ(c.serial, (std::array<uint8_t, 8>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(c.label, "MY_DUMPER");
    EXPECT_EQ(c.bootloader, sim::BootloaderVariant::Alternative);
    EXPECT_TRUE(c.boot_flag);
    EXPECT_EQ(c.faults.unplug_after_reads, 10u);
    EXPECT_EQ(c.faults.unplug_after_commands, 20u);
    EXPECT_EQ(c.faults.fail_reads_after, 30u);
    EXPECT_TRUE(c.faults.fail_dump_reads);
    EXPECT_EQ(c.faults.stuck_bank, 24u);
    ASSERT_TRUE(c.faults.unstable_rom);
    // Each bound may be written in hex with 0x or in decimal: "0x1000-4351" gives 4096 and 4351.
    EXPECT_EQ(c.faults.unstable_rom->first, 0x1000u);
    EXPECT_EQ(c.faults.unstable_rom->last, 4351u);
    EXPECT_EQ(c.faults.unstable_reads, 2u);
    // count() compares the raw number given on the command line, whatever unit the durations use.
    EXPECT_EQ(c.faults.read_delay.count(), 5);
    EXPECT_EQ(c.faults.command_delay.count(), 6);
}

TEST(SimOptions, ReadsHowRestartsLook) {
    // --restart-at may repeat; its values are collected in the order given.
    const sim::SimOptions o =
        sim::parse_options({"--restart-at", "/mnt/b", "--restart-at", "/mnt/c", "--restart-time",
                            "1500", "--stick-on-restart", "STICK", "--allow-other", "/mnt/a"});
    EXPECT_EQ(o.mount_point, "/mnt/a");
    EXPECT_EQ(o.restart_mount_points, (std::vector<std::string>{"/mnt/b", "/mnt/c"}));
    EXPECT_EQ(o.restart_time.count(), 1500);
    EXPECT_EQ(o.stick_label, "STICK");
    EXPECT_FALSE(o.stays_away);
    EXPECT_TRUE(o.allow_other);
    // With --stays-away, --stick-on-restart needs no --restart-at. Without either one it is
    // refused, as the bad inputs below show.
    EXPECT_TRUE(sim::parse_options({"--stays-away", "--stick-on-restart", "S", "/m"}).stays_away);
}

TEST(SimOptions, ReadsTheHostileDrive) {
    const std::vector<std::string> args = {"--hang-after-reads",
                                           "3",
                                           "--hostile-link",
                                           "CMD.CMD=/home/user/.bashrc",
                                           "--hostile-fifo",
                                           "P-DRIVER.DMP",
                                           "--hostile-dir",
                                           "DUMP.ROM",
                                           "/m"};
    // Hostile shapes are keyed by file name, so three options on three different files give three
    // entries.
    const sim::Hostility h = sim::parse_options(args).hostility;
    const std::string usage = sim::kSimUsage;
    // --hostile-device is not among the args, yet it must still be documented.
    for (const char *option : {"--hang-after-reads", "--hostile-link", "--hostile-fifo",
                               "--hostile-dir", "--hostile-device"})
        EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
    EXPECT_EQ(h.hang_after_reads, 3u);
    ASSERT_EQ(h.files.size(), 3u);
    EXPECT_EQ(h.files.at("CMD.CMD").shape, sim::HostileShape::Link);
    EXPECT_EQ(h.files.at("CMD.CMD").target, "/home/user/.bashrc");
    EXPECT_EQ(h.files.at("P-DRIVER.DMP").shape, sim::HostileShape::Fifo);
    EXPECT_EQ(h.files.at("DUMP.ROM").shape, sim::HostileShape::Directory);
    EXPECT_EQ(sim::parse_options({"--hostile-device", "CMD.CMD", "/m"})
                  .hostility.files.at("CMD.CMD")
                  .shape,
              sim::HostileShape::Device);
    // A target may hold "=" of its own.
    EXPECT_EQ(sim::parse_options({"--hostile-link", "DUMP.ROM=/a=b", "/m"})
                  .hostility.files.at("DUMP.ROM")
                  .target,
              "/a=b");
}

TEST(SimOptions, HelpNeedsNoMountPoint) {
    // --help alone parses with no mount point. The usage text also has to mention the address
    // 0x200000.
    EXPECT_TRUE(sim::parse_options({"--help"}).help);
    EXPECT_NE(std::string(sim::kSimUsage).find("0x200000"), std::string::npos);
}

TEST(SimOptions, RefusesBadInput) {
    // Each list breaks one rule: no mount point, two positionals, an option with no value, an
    // unknown mapper or flag, a serial that is too short or not hex, a negative or malformed size,
    // a stuck bank past 24, a label with a space, a 17-character identity, a missing ROM, a stick
    // with nowhere to go or two labels, a range with a missing, reversed or non-hex bound,
    // unstable reads with no range, a zero hang count, a hostile shape on a name outside the three
    // files, a link with no target, and two shapes for one file.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--mapper", "mmc5", "/m"},
        {"--serial", "0123", "/m"},
        {"--serial", "0123456789abcdeg", "/m"},
        {"--save-size", "-1", "/m"},
        {"--save-size", "12x", "/m"},
        {"--stuck-bank", "25", "/m"},
        {"--label", "NO SPACES", "/m"},
        {"--identity", "SEVENTEEN_CHARS__", "/m"},
        {"--rom", "/nonexistent/rom.md", "/m"},
        {"--frobnicate", "/m"},
        {"/m", "/n"},
        {"/m", "--rom"},
        {"--stick-on-restart", "STICK", "/m"}, // nowhere for the dumper to come back to
        {"--stick-on-restart", "A,B", "--stays-away", "/m"},
        {"--restart-time", "soon", "/m"},
        {"--unstable-rom", "0x1000", "/m"},
        {"--unstable-rom", "0x1000-", "/m"},
        {"--unstable-rom", "0x1000-0xFFF", "/m"},
        {"--unstable-rom", "0x1000-0x10zz", "/m"},
        {"--unstable-reads", "2", "/m"},   // which bytes?
        {"--hang-after-reads", "0", "/m"}, // reads count from 1
        {"--hostile-fifo", "OTHER.TXT", "/m"},
        {"--hostile-link", "CMD.CMD", "/m"},
        {"--hostile-link", "CMD.CMD=", "/m"},
        {"--hostile-dir", "DUMP.ROM", "--hostile-fifo", "DUMP.ROM", "/m"},
    };
    // PrintToString names the list that failed to throw.
    for (const auto &args : bad)
        EXPECT_THROW(sim::parse_options(args), std::invalid_argument)
            << ::testing::PrintToString(args);
}
