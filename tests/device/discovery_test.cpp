#include "fake_drives.h"

#include <cstring>

namespace {

std::string text_of(const void *bytes) {
    return reinterpret_cast<const char *>(bytes);
}

using FindDevice = DeviceLinkTest;

TEST_F(FindDevice, PassesOverStickAndTakesDumper) {
    drives.add('C', false, "SYSTEM");
    drives.add('D', true, "MY STICK");
    drives.add_dumper('E', "GEN_PCB02_FW307", "PELKO DUMP");

    ASSERT_TRUE(find_device("c:"));
    EXPECT_EQ(text_of(device_link.drive_root), "E:");
    EXPECT_EQ(text_of(device_link.volume_label), "PELKO DUMP");
    EXPECT_EQ(text_of(device_link.firmware_identity), "GEN_PCB02_FW307");
}

struct StartCase {
    const char *name;
    const char *start;
    bool found;
};

class FindDeviceStart : public DeviceLinkTest, public ::testing::WithParamInterface<StartCase> {};

// The dumper sits on B:, which only a scan from A: reaches.
TEST_P(FindDeviceStart, StartTextChoosesFirstLetter) {
    drives.add_dumper('B', "GEN_PCB02_FW307");
    EXPECT_EQ(find_device(GetParam().start), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindDeviceStart,
    ::testing::Values(StartCase{"lower_c", "c:", false}, StartCase{"lower_b", "b:", true},
                      StartCase{"upper_c", "C:", true}, StartCase{"empty", "", true},
                      StartCase{"null", nullptr, true}, StartCase{"digit", "3", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FindDevice, LowerLetterOfTwoDumpersWins) {
    drives.add_dumper('F', "GEN_PCB02_FW307", "SECOND");
    drives.add_dumper('E', "GEN_PCB02_FW306", "FIRST");

    ASSERT_TRUE(find_device("c:"));
    EXPECT_EQ(text_of(device_link.drive_root), "E:");
    EXPECT_EQ(text_of(device_link.volume_label), "FIRST");
}

TEST_F(FindDevice, FixedDriveWithIdentityIsNeverTaken) {
    drives.add('C', false);
    drives.put_identity('C', "GEN_PCB02_FW307");
    drives.add('D', false);
    drives.put_identity('D', "GEN_PCB02_FW307");

    EXPECT_FALSE(find_device("c:"));
    EXPECT_EQ(find_update_device(0, nullptr), 0);
    EXPECT_EQ(probe_update_drive('D', nullptr), 0);
}

TEST_F(FindDevice, IdentityOfSixteenCharactersReadsBackWhole) {
    drives.add_dumper('E', "ABCDEFGHIJKLMNOP", "LABEL123456");

    ASSERT_TRUE(find_device("c:"));
    char label[20];
    uint8_t identity[20];
    std::memset(label, 0x7F, sizeof label);
    std::memset(identity, 0x7F, sizeof identity);
    copy_volume_label(label);
    copy_firmware_identity(identity);
    EXPECT_EQ(text_of(label), "LABEL123456");
    EXPECT_EQ(text_of(identity), "ABCDEFGHIJKLMNOP");

    ASSERT_EQ(find_update_device(0, nullptr), 1);
    EXPECT_EQ(text_of(device_link.update_identity), "ABCDEFGHIJKLMNOP");
}

TEST_F(FindDevice, LongLabelIsCutToEighteenCharacters) {
    drives.add_dumper('E', "GEN_PCB02_FW307", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

    ASSERT_TRUE(find_device("c:"));
    EXPECT_EQ(text_of(device_link.volume_label), "ABCDEFGHIJKLMNOPQR");
}

TEST_F(FindDevice, CopiesIntoNullBuffersDoNothing) {
    drives.add_dumper('E', "GEN_PCB02_FW307");
    ASSERT_TRUE(find_device("c:"));
    copy_volume_label(nullptr);
    copy_firmware_identity(nullptr);
}

using FindUpdateDevice = DeviceLinkTest;

TEST_F(FindUpdateDevice, ScanNeverTriesFirstThreeLetters) {
    drives.add_dumper('A', "GEN_PCB02_FW307");
    drives.add_dumper('B', "GEN_PCB02_FW307");
    drives.add_dumper('C', "GEN_PCB02_FW307");
    EXPECT_EQ(find_update_device(0, nullptr), 0);

    drives.add_dumper('G', "BOOT_GEN301");
    EXPECT_EQ(find_update_device(0, nullptr), 1);
    EXPECT_EQ(device_link.update_letter, 'G');
    EXPECT_EQ(text_of(device_link.update_identity), "BOOT_GEN301");
}

TEST_F(FindUpdateDevice, GivenLetterIsProbedAloneAndKeepsItsCase) {
    drives.add_dumper('D', "GEN_PCB02_FW307");
    drives.add_dumper('E', "BOOT_GEN301");

    EXPECT_EQ(find_update_device('e', nullptr), 1);
    EXPECT_EQ(device_link.update_letter, 'e');
    EXPECT_EQ(text_of(device_link.update_identity), "BOOT_GEN301");

    EXPECT_EQ(find_update_device('f', nullptr), 0);
    EXPECT_EQ(device_link.update_letter, 'f');
}

struct PrefixCase {
    const char *identity;
    int result;
};

class UpdatePrefix : public DeviceLinkTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(UpdatePrefix, FirstThreeBytesMustMatch) {
    drives.add_dumper('E', GetParam().identity);
    const uint8_t prefix[3] = {'G', 'E', 'N'};
    EXPECT_EQ(find_update_device(0, prefix), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdatePrefix,
                         ::testing::Values(PrefixCase{"GEN_PCB02_FW307", 1},
                                           PrefixCase{"BOOT_GEN301", 0},
                                           PrefixCase{"GEX_PCB02_FW307", 0}, PrefixCase{"GE", 0}),
                         [](const auto &info) { return "identity_" + std::to_string(info.index); });

} // namespace
