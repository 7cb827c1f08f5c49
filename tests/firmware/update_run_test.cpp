/*
 * Runs the firmware update against a simulated dumper and compares the exact sequence of emitted
 * texts, and often the commands the model logged, with what is expected. Small helpers build the
 * expected pieces: the opening lines, a failure tail, the reboot countdown, the bank loop and the
 * success tail. Tests join these pieces with operator+. The UpdateRun fixture wraps each recorder
 * run and checks that the package image is unchanged afterwards. Parameterised suites vary the
 * identity, the serial and the bootloader. Single tests cover unplugs, a full update, a partial
 * update, a stuck bank and a resume from the bootloader.
 */
#include "build_settings.h"
#include "firmware_package.h"
#include "simulated_dumper.h"
#include "update_run_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// head is taken by value, so each sum builds a new list and leaves shared constants such as reboot
// untouched.
Events operator+(Events head, const Events &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Events opening(const std::string &identity) {
    return {"log Start Update firmware.", "log Device: " + identity};
}

// Every failing run ends with its line, then "progress 1/1" and "error 0". Successful ends emit
// "error 1" instead.
Events failure(const std::string &line) {
    return {"log " + line, "progress 1/1", "error 0"};
}

// The countdown runs from 4 s down to 0 s. Its last element, "Start update firmware.", is the one
// that tests insert before.
const Events reboot = {"log Try reboot to bootloader please wait....",
                       "log System reboot, please wait 5 s....",
                       "log System reboot....4s",
                       "log System reboot....3s",
                       "log System reboot....2s",
                       "log System reboot....1s",
                       "log System reboot....0s",
                       "log Start update firmware."};

const Events reboot_and_countdown = reboot + Events{"log Updating..."};

const char *const stopped_answering =
    "log The dumper stopped answering; check its cable and plug it in again.";

// The bank loop from bank 24 down to `last`, where `written` names the banks that get a line.
Events bank_loop(const std::set<int> &written, int last = 0) {
    Events events;
    int handled = 1;
    // Each bank gets one progress line, numbered from 1 whatever the bank. bank_loop({0}) gives
    // 1/25 to 25/25, with bank 0's success line just before 25/25. bank_loop({24,23,22,21}, 21)
    // gives four pairs, ending at 4/25.
    for (int bank = 24; bank >= last; --bank) {
        if (written.count(bank))
            events.push_back("log Update success for bank: " + std::to_string(bank));
        events.push_back("progress " + std::to_string(handled++) + "/25");
    }
    return events;
}

// All 25 banks, 0 to 24.
std::set<int> all_banks() {
    std::set<int> banks;
    for (int bank = 0; bank < 25; ++bank)
        banks.insert(bank);
    return banks;
}

const Events success = {"log Update firmware successful.", "progress 100/100", "error 1"};

std::vector<uint8_t> package_image() {
    return {firmware_package.image, firmware_package.image + FirmwarePackage::image_size};
}

std::vector<uint8_t> application_area(const sim::DeviceModel &model) {
    // The application area starts kApplicationBase - kFlashBase bytes into the model's flash and
    // is kApplicationSize bytes long.
    const auto begin = model.flash().begin() + (sim::kApplicationBase - sim::kFlashBase);
    return {begin, begin + sim::kApplicationSize};
}

// Every run must leave the package image plain, whichever way it ended.
class UpdateRun : public SimulatedDumperTest {
  protected:
    Events run() {
        // A copy taken before the run, so that a change made during the run and left in place
        // shows up in the comparison.
        const std::vector<uint8_t> before = package_image();
        Events events = recorder.run();
        EXPECT_TRUE(package_image() == before) << "the run left the package image changed";
        return events;
    }

    std::vector<sim::LoggedCommand> commands() {
        return dumper().with_model([](sim::DeviceModel &model) { return model.commands(); });
    }

    UpdateRunRecorder recorder;
};

// Without a dumper, the run emits no "Device:" line: the start line is followed directly by the
// failure.
TEST(UpdateRunWithoutDumper, EndsBeforeSendingAnything) {
    DriveTableGuard no_drives;
    UpdateRunRecorder recorder;
    const std::vector<uint8_t> before = package_image();
    EXPECT_EQ(recorder.run(),
              Events{"log Start Update firmware."} + failure("Can not found device Driver."));
    EXPECT_TRUE(package_image() == before);
}

struct IdentityCase {
    const char *identity;
    Events ending;
};

class UpdateRunByIdentity : public UpdateRun, public ::testing::WithParamInterface<IdentityCase> {};

// Neither ending sends a command: FW307 and FW400 end with "not need update" and error 1, while
// FW299 and a PCB03 board fail.
TEST_P(UpdateRunByIdentity, EndsWithoutACommand) {
    sim::ModelConfig config;
    config.identity = GetParam().identity;
    plug_in(config);
    EXPECT_EQ(run(), opening(GetParam().identity) + GetParam().ending);
    EXPECT_TRUE(commands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Identities, UpdateRunByIdentity,
    ::testing::Values(
        IdentityCase{"GEN_PCB02_FW307",
                     {"log Device not need update firmware.", "progress 1/1", "error 1"}},
        IdentityCase{"GEN_PCB02_FW400",
                     {"log Device not need update firmware.", "progress 1/1", "error 1"}},
        IdentityCase{"GEN_PCB02_FW299", failure("Device not support.")},
        IdentityCase{"GEN_PCB03_FW306", failure("Device not support.")}));

struct SerialCase {
    std::array<uint8_t, 8> serial;
    bool blank;
};

class UpdateRunBySerial : public UpdateRun, public ::testing::WithParamInterface<SerialCase> {};

// Which serial counts as blank is set by each case's flag. A blank serial ends the run after the
// single serial read.
TEST_P(UpdateRunBySerial, StopsOnlyForABlankSerial) {
    sim::ModelConfig config;
    config.serial = GetParam().serial;
    plug_in(config);
    const Events events = run();
    if (GetParam().blank) {
        EXPECT_EQ(events, opening(sim::kDefaultApplicationIdentity) +
                              failure(std::string("Serial number error.\nplease contact ") +
                                      ZU_SUPPORT_ADDRESS));
        ASSERT_EQ(commands().size(), 1u);
        EXPECT_EQ(commands()[0].code, sim::kCodeReadSerial);
    } else {
        // For a usable serial only the successful last emission is checked.
        EXPECT_EQ(events.back(), "error 1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Serials, UpdateRunBySerial,
    ::testing::Values(SerialCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
                      SerialCase{{0xFF, 0x12, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}, true},
                      SerialCase{{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
                      SerialCase{{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, false}));

std::vector<uint8_t> standard_bootloader_with_page3_changed() {
    std::vector<uint8_t> bootloader = sim::bootloader_image(sim::BootloaderVariant::Standard);
    // Flips one bit 10 bytes into page 3, so only the checksum of the last of the four pages
    // differs from the standard image.
    bootloader[3 * sim::kPageSize + 10] ^= 0x01;
    return bootloader;
}

class UpdateRunByBootloader : public UpdateRun,
                              public ::testing::WithParamInterface<std::vector<uint8_t>> {};

// A real dumper's bootloader reports other checksums than the simulator's: it is never flashed.
TEST_P(UpdateRunByBootloader, ReadsAllFourPagesAndLeavesTheBootFlagAlone) {
    sim::ModelConfig config;
    config.bootloader = sim::BootloaderVariant::Alternative;
    config.bootloader_file = GetParam();
    plug_in(config);
    EXPECT_EQ(run(), opening(sim::kDefaultApplicationIdentity) + failure("Bootloader not support"));

    const std::vector<sim::LoggedCommand> sent = commands();
    // Five commands: the serial read, then one checksum read for each page, at kFlashBase + page *
    // kPageSize.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].code, sim::kCodeReadSerial);
    for (unsigned page = 0; page < 4; ++page) {
        EXPECT_EQ(sent[1 + page].code, sim::kCodeReadPageChecksum);
        EXPECT_EQ(sent[1 + page].address, sim::kFlashBase + page * sim::kPageSize);
    }
    dumper().with_model([](sim::DeviceModel &model) {
        EXPECT_FALSE(model.boot_flag());
        EXPECT_FALSE(model.in_bootloader());
    });
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, UpdateRunByBootloader,
                         ::testing::Values(std::vector<uint8_t>{},
                                           standard_bootloader_with_page3_changed()),
                         [](const ::testing::TestParamInfo<std::vector<uint8_t>> &info) {
                             // Gives each instance a readable name, picked by whether its
                             // bootloader file is empty.
                             return info.param.empty() ? "AlternativeBootloader"
                                                       : "LastPageChanged";
                         });

// The dumper is gone once it has rebooted into its bootloader: nothing has been erased yet.
TEST_F(UpdateRun, EndsAtOnceWhenUpdateInitCannotBeSent) {
    sim::ModelConfig config;
    // read_serial, four bootloader checksums, set_boot_flag and reboot_device.
    config.faults.unplug_after_commands = 7;
    plug_in(config);
    Events expected = opening(sim::kDefaultApplicationIdentity) + reboot;
    // The waiting line goes just before the last reboot line, "Start update firmware.".
    expected.insert(expected.end() - 1,
                    "log Waiting for the dumper to come back from its restart...");
    const Events ending = {"log Update init error.", stopped_answering, "progress 1/1", "error 0"};
    EXPECT_EQ(run(), expected + ending);
    // Exactly the seven commands that the model accepted before it was unplugged, so update init
    // never reached it.
    EXPECT_EQ(commands().size(), 7u);
}

TEST_F(UpdateRun, FullUpdateWritesEveryBankFromTheTopAndBootsTheNewFirmware) {
    plug_in();
    EXPECT_EQ(run(), opening(sim::kDefaultApplicationIdentity) + reboot_and_countdown +
                         bank_loop(all_banks()) + success);

    dumper().with_model([](sim::DeviceModel &model) {
        // The application area now matches the package, the identity reads FW307, and the device
        // has left its bootloader with the boot flag cleared and no block rejected.
        EXPECT_TRUE(application_area(model) == package_image());
        EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW307");
        EXPECT_FALSE(model.boot_flag());
        EXPECT_FALSE(model.in_bootloader());
        EXPECT_TRUE(model.rejected().empty());
    });
    const std::vector<sim::LoggedCommand> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    // The last two commands clear the boot flag (address 0) and reboot into the new firmware.
    EXPECT_EQ(sent[sent.size() - 2].code, sim::kCodeSetBootFlag);
    EXPECT_EQ(sent[sent.size() - 2].address, 0u);
    EXPECT_EQ(sent.back().code, sim::kCodeRebootDevice);
}

TEST_F(UpdateRun, WritesOnlyTheBanksThatDiffer) {
    plug_in();
    dumper().with_model([](sim::DeviceModel &model) {
        // Copying the package from its second bank onward leaves bank 0 as the only bank that
        // differs from the package.
        const std::size_t bank1 = sim::kApplicationBase - sim::kFlashBase + sim::kPageSize;
        std::copy(firmware_package.image + sim::kPageSize,
                  firmware_package.image + sim::kApplicationSize, model.flash().begin() + bank1);
    });
    EXPECT_EQ(run(), opening(sim::kDefaultApplicationIdentity) + reboot_and_countdown +
                         bank_loop({0}) + success);

    std::vector<uint32_t> written;
    for (const sim::LoggedCommand &command : commands())
        if (command.code == sim::kCodeWritePages)
            written.push_back(command.address);
    // The single differing bank is written as four kCodeWritePages commands, 0x100 apart from
    // 0x08004000.
    EXPECT_EQ(written, (std::vector<uint32_t>{0x08004000, 0x08004100, 0x08004200, 0x08004300}));
}

TEST_F(UpdateRun, StopsAtTheFirstBankThatFailsItsCheck) {
    sim::ModelConfig config;
    // Banks 24 to 21 pass, and bank 20 fails its check. So bank_loop(..., 21) stops after four
    // progress lines and the failure follows.
    config.faults.stuck_bank = 20;
    plug_in(config);
    const Events failed_bank = {"log Error Write Firmware: 20", "log Upgrade firmware failed!",
                                "progress 1/1", "error 0"};
    EXPECT_EQ(run(), opening(sim::kDefaultApplicationIdentity) + reboot_and_countdown +
                         bank_loop({24, 23, 22, 21}, 21) + failed_bank);

    // The dumper stays in its bootloader: no clearing of the boot flag, no second reboot.
    const std::vector<sim::LoggedCommand> sent = commands();
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const sim::LoggedCommand &c) { return c.code == sim::kCodeRebootDevice; }),
        1);
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(),
                      [](const sim::LoggedCommand &c) { return c.code == sim::kCodeSetBootFlag; }),
        1);
    // The run stops at the checksum read that found bank 20 wrong, without any later command.
    EXPECT_EQ(sent.back().code, sim::kCodeReadPageChecksum);
    dumper().with_model([](sim::DeviceModel &model) {
        EXPECT_TRUE(model.boot_flag());
        EXPECT_TRUE(model.in_bootloader());
    });
}

TEST_F(UpdateRun, UpdateCutShortByAnUnplugIsCompletedFromTheBootloader) {
    sim::ModelConfig config;
    // After the checks and three written banks, in the middle of the fourth.
    config.faults.unplug_after_commands = 33;
    plug_in(config);
    const Events first = run();
    ASSERT_GE(first.size(), 3u);
    // After the unplug, the failure line is followed by the stopped-answering line, then "progress
    // 1/1" and "error 0".
    EXPECT_EQ(first[first.size() - 4], "log Upgrade firmware failed!");
    EXPECT_EQ(first[first.size() - 3], stopped_answering);
    EXPECT_EQ(first.back(), "error 0");

    dumper().with_model([](sim::DeviceModel &model) {
        // Clears the fault and plugs the model back in. It is still in its bootloader, as the
        // identity shows.
        model.faults().unplug_after_commands.reset();
        model.set_present(true);
        EXPECT_EQ(model.identity_text(), "BOOT_GEN301");
    });
    // The second run starts from the bootloader identity, completes the update and boots the
    // application.
    const Events second = run();
    EXPECT_EQ(second[1], "log Device: BOOT_GEN301");
    EXPECT_TRUE(std::equal(success.begin(), success.end(), second.end() - 3));
    dumper().with_model([](sim::DeviceModel &model) {
        EXPECT_TRUE(application_area(model) == package_image());
        EXPECT_EQ(model.identity_text(), "GEN_PCB02_FW307");
    });
}

} // namespace
