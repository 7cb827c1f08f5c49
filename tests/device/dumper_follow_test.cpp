// The link keeps its commands on the dumper that discovery found, while drives come and go
// under the letters.
#include "fake_drives.h"

#include <cstring>
#include <filesystem>

namespace {

const char *const application = "GEN_PCB02_FW306";
const char *const bootloader = "BOOT_GEN301";

bool has_mailbox(FakeDrives &drives, char letter) {
    return std::filesystem::exists(drives.path(letter, "CMD.CMD"));
}

uint8_t sent_code(FakeDrives &drives, char letter) {
    const std::vector<uint8_t> sent = drives.read(letter, "CMD.CMD");
    return sent.size() >= 3 ? sent[2] : 0;
}

class FollowedUpdateDumper : public DeviceLinkTest {
  protected:
    void SetUp() override {
        DeviceLinkTest::SetUp();
        drives.add('C', false);
        drives.add_dumper('E', application, "ZU-DUMPER");
        dumper = find_update_device(0, nullptr);
        ASSERT_TRUE(dumper);
        ASSERT_EQ(dumper->update_letter(), 'E');
    }
    std::optional<UpdateDumper> dumper;
};

TEST_F(FollowedUpdateDumper, AStickThatTookTheLetterGetsNothing) {
    drives.remove('E');
    drives.add('E', true, "MY STICK");

    EXPECT_EQ(dumper->set_boot_flag(1), 0u);
    EXPECT_EQ(dumper->update_init(), 0u);
    uint8_t serial[8] = {};
    EXPECT_EQ(dumper->read_serial(serial, 8), 0);
    EXPECT_FALSE(has_mailbox(drives, 'E'));
    EXPECT_TRUE(dumper->stopped_answering());
}

TEST_F(FollowedUpdateDumper, IsFollowedToItsNewLetter) {
    drives.remount('E', 'F');
    drives.add('E', true, "MY STICK");

    EXPECT_EQ(dumper->update_init(), 512u);
    EXPECT_EQ(dumper->update_letter(), 'F');
    EXPECT_EQ(sent_code(drives, 'F'), 0x0A);
    EXPECT_FALSE(has_mailbox(drives, 'E'));
    EXPECT_FALSE(dumper->stopped_answering());
}

// Another dumper of the same make is told apart by its label; where nothing tells them apart,
// the link does not guess.
TEST_F(FollowedUpdateDumper, IsToldFromAnotherDumperByItsMarks) {
    drives.remount('E', 'G');
    drives.add_dumper('F', application, "OTHER");
    EXPECT_EQ(dumper->update_init(), 512u);
    EXPECT_EQ(dumper->update_letter(), 'G');
    EXPECT_FALSE(has_mailbox(drives, 'F'));

    drives.remount('G', 'H');
    drives.add_dumper('G', application, "ZU-DUMPER");
    EXPECT_EQ(dumper->update_init(), 0u);
    EXPECT_TRUE(dumper->stopped_answering());
}

// Without a reboot command the identity may not change: a dumper that restarted on its own is
// in a state the procedure did not bring it to.
TEST_F(FollowedUpdateDumper, ACommandAfterAnUnexpectedRestartIsRefused) {
    drives.put_identity('E', bootloader);
    EXPECT_EQ(dumper->update_init(), 0u);
    EXPECT_FALSE(has_mailbox(drives, 'E'));
}

TEST_F(FollowedUpdateDumper, AfterRebootItIsAwaitedUnderItsNewIdentity) {
    ASSERT_EQ(dumper->reboot_device(), 512u);
    drives.remove('E'); // away while it restarts
    drives.add('E', true, "MY STICK");
    EXPECT_EQ(dumper->find_restarted_device(bootloader), 0);
    EXPECT_EQ(dumper->update_init(), 0u);

    drives.add_dumper('F', application, "ZU-DUMPER"); // not yet in its bootloader
    EXPECT_EQ(dumper->find_restarted_device(bootloader), 0);
    drives.put_identity('F', bootloader);
    EXPECT_EQ(dumper->find_restarted_device(bootloader), 1);
    EXPECT_EQ(dumper->update_letter(), 'F');
    EXPECT_EQ(dumper->update_init(), 512u);
    EXPECT_FALSE(has_mailbox(drives, 'E'));

    // Found again, it is held to that identity.
    drives.put_identity('F', application);
    EXPECT_EQ(dumper->update_init(), 0u);
}

// A bootloader may show another label than the application; a single drive that fits is it.
TEST_F(FollowedUpdateDumper, AfterRebootTheOnlyCandidateIsTakenWhateverItsLabel) {
    ASSERT_EQ(dumper->reboot_device(), 512u);
    drives.remove('E');
    drives.add_dumper('F', bootloader, "BOOTLOADER");
    EXPECT_EQ(dumper->find_restarted_device(bootloader), 1);
    EXPECT_EQ(dumper->update_letter(), 'F');

    ASSERT_EQ(dumper->reboot_device(), 512u);
    drives.remove('F');
    drives.add_dumper('G', bootloader, "ONE");
    drives.add_dumper('H', bootloader, "TWO");
    EXPECT_EQ(dumper->find_restarted_device(bootloader), 0);
}

TEST_F(FollowedUpdateDumper, AnInPlaceRestartKeepsTheLetter) {
    ASSERT_EQ(dumper->reboot_device(), 512u);
    drives.put_identity('E', bootloader);
    EXPECT_EQ(dumper->update_init(), 512u); // no identity was named: the one it comes back with
    EXPECT_EQ(dumper->update_letter(), 'E');
}

// A dumper that restarts at once may fail the end of the write that carried the command.
TEST_F(FollowedUpdateDumper, ARebootWhoseWriteFailedStillRestarts) {
    std::filesystem::create_directory(drives.path('E', "CMD.CMD"));
    EXPECT_EQ(dumper->reboot_device(), 0u);
    std::filesystem::remove(drives.path('E', "CMD.CMD"));
    drives.put_identity('E', bootloader);
    EXPECT_EQ(dumper->update_init(), 512u);
}

// Records that discovery did not fill name a drive, but no dumper found on it.
TEST(UpdateLink, NothingIsSentBeforeADumperWasFound) {
    FakeDrives drives;
    drives.add('E', true);
    UpdateLink update{};
    update.update_letter = 'E';
    DeviceLink driver{};
    std::strcpy(driver.drive_root, "E:");

    EXPECT_EQ(UpdateDumper(update).update_init(), 0u);
    EXPECT_EQ(Dumper(driver).init_bus(), 0u);
    EXPECT_FALSE(has_mailbox(drives, 'E'));
}

// ---------------------------------------------------------------------------------------------
// Driver mode: a dump never follows; once the mount is gone, nothing more goes out.

class CartridgeDumper : public DeviceLinkTest {
  protected:
    void SetUp() override {
        DeviceLinkTest::SetUp();
        drives.add_dumper('E', application, "ZU-DUMPER");
        drives.write('E', "DUMP.ROM", position_pattern(8192));
        dumper = find_device("c:");
        ASSERT_TRUE(dumper);
        ASSERT_NE(dumper->init_bus(), 0u);
    }
    std::optional<Dumper> dumper;
};

TEST_F(CartridgeDumper, AnotherMountUnderItsLetterGetsNothing) {
    drives.remove('E');
    drives.add('E', true, "MY STICK");
    drives.write('E', "DUMP.ROM", position_pattern(8192));

    const int32_t address = 0xA130F1, value = 1;
    EXPECT_EQ(dumper->bus_write(&address, &value, 1), 0);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(dumper->bus_read(0, buffer.data(), 4096), 0);
    EXPECT_FALSE(has_mailbox(drives, 'E'));
    EXPECT_TRUE(dumper->stopped_answering());
}

TEST_F(CartridgeDumper, FailingFilesMeanItStoppedAnswering) {
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(dumper->bus_read(0, buffer.data(), 4096), 4096);
    // A read past the end of the cartridge window falls short, and the dumper still answers.
    EXPECT_EQ(dumper->bus_read(8192 - 1024, buffer.data(), 4096), 1024);
    EXPECT_FALSE(dumper->stopped_answering());

    std::filesystem::remove(drives.path('E', "P-DRIVER.DMP"));
    std::filesystem::remove(drives.path('E', "DUMP.ROM"));
    EXPECT_EQ(dumper->bus_read(0, buffer.data(), 4096), 0);
    EXPECT_TRUE(dumper->stopped_answering());
}

} // namespace
