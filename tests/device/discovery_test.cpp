/*
 * Checks how find_device and find_update_device pick a drive: a drive is taken as a dumper when it
 * is removable and its P-DRIVER.DMP holds an identity at offset 32768. find_device scans from a
 * start letter taken from its text and keeps the lowest-lettered match, copying label and identity
 * into fixed fields. find_update_device either probes one given letter or scans past A, B and C,
 * optionally requiring the identity's first three bytes to match a prefix.
 */
#include "fake_drives.h"

#include <cstring>

namespace {

// Reads a record's fixed char field as text up to its first zero byte, so the field must hold a
// terminator.
std::string text_of(const void *bytes) {
    return reinterpret_cast<const char *>(bytes);
}

using FindDevice = DeviceLinkTest;

TEST_F(FindDevice, PassesOverStickAndTakesDumper) {
    drives.add('C', false, "SYSTEM");
    drives.add('D', true, "MY STICK");
    // C is fixed and D is removable without an identity file, so neither qualifies and E is taken.
    drives.add_dumper('E', "GEN_PCB02_FW307", "PELKO DUMP");

    const std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    EXPECT_EQ(dumper->drive_root(), "E:");
    EXPECT_EQ(dumper->volume_label(), "PELKO DUMP");
    EXPECT_EQ(dumper->firmware_identity(), "GEN_PCB02_FW307");
}

// name labels the test, start is the text passed to find_device, and found is whether B: is
// reached.
struct StartCase {
    const char *name;
    const char *start;
    bool found;
};

class FindDeviceStart : public DeviceLinkTest, public ::testing::WithParamInterface<StartCase> {};

// The dumper sits on B:, which only a scan from A: reaches.
TEST_P(FindDeviceStart, StartTextChoosesFirstLetter) {
    drives.add_dumper('B', "GEN_PCB02_FW307");
    EXPECT_EQ(find_device(GetParam().start).has_value(), GetParam().found);
}

// Only a lowercase letter moves the start: "c:" begins past B and finds nothing, "b:" finds it.
// Uppercase "C:", empty text, null and a digit all still reach B.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindDeviceStart,
    ::testing::Values(StartCase{"lower_c", "c:", false}, StartCase{"lower_b", "b:", true},
                      StartCase{"upper_c", "C:", true}, StartCase{"empty", "", true},
                      StartCase{"null", nullptr, true}, StartCase{"digit", "3", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FindDevice, LowerLetterOfTwoDumpersWins) {
    // F is added before E, so the pick follows letter order and not the order drives enter the
    // table.
    drives.add_dumper('F', "GEN_PCB02_FW307", "SECOND");
    drives.add_dumper('E', "GEN_PCB02_FW306", "FIRST");

    const std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    EXPECT_EQ(dumper->drive_root(), "E:");
    EXPECT_EQ(dumper->volume_label(), "FIRST");
}

TEST_F(FindDevice, FixedDriveWithIdentityIsNeverTaken) {
    drives.add('C', false);
    drives.put_identity('C', "GEN_PCB02_FW307");
    drives.add('D', false);
    drives.put_identity('D', "GEN_PCB02_FW307");

    EXPECT_FALSE(find_device("c:"));
    EXPECT_FALSE(find_update_device(0, nullptr));
    // probe_update_drive refuses a fixed drive even when asked for it by letter.
    EXPECT_FALSE(probe_update_drive('D', nullptr));
}

TEST_F(FindDevice, IdentityOfSixteenCharactersReadsBackWhole) {
    // Sixteen bytes fill the identity field exactly.
    drives.add_dumper('E', "ABCDEFGHIJKLMNOP", "LABEL123456");

    const std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    EXPECT_EQ(dumper->volume_label(), "LABEL123456");
    EXPECT_EQ(dumper->firmware_identity(), "ABCDEFGHIJKLMNOP");
    // The fixed fields keep a terminator after the sixteen bytes.
    EXPECT_EQ(text_of(dumper->record().firmware_identity), "ABCDEFGHIJKLMNOP");

    const std::optional<UpdateDumper> update = find_update_device(0, nullptr);
    ASSERT_TRUE(update);
    EXPECT_EQ(text_of(update->record().update_identity), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(update->identity(), "ABCDEFGHIJKLMNOP");
}

TEST_F(FindDevice, LongLabelIsCutToEighteenCharacters) {
    drives.add_dumper('E', "GEN_PCB02_FW307", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

    const std::optional<Dumper> dumper = find_device("c:");
    ASSERT_TRUE(dumper);
    // 26 letters come back as the first 18.
    EXPECT_EQ(dumper->volume_label(), "ABCDEFGHIJKLMNOPQR");
}

using FindUpdateDevice = DeviceLinkTest;

TEST_F(FindUpdateDevice, ScanNeverTriesFirstThreeLetters) {
    // With dumpers on A, B and C only, the update scan finds nothing since it never looks there.
    drives.add_dumper('A', "GEN_PCB02_FW307");
    drives.add_dumper('B', "GEN_PCB02_FW307");
    drives.add_dumper('C', "GEN_PCB02_FW307");
    EXPECT_FALSE(find_update_device(0, nullptr));

    // With a null prefix any identity is accepted, including a bootloader one.
    drives.add_dumper('G', "BOOT_GEN301");
    const std::optional<UpdateDumper> update = find_update_device(0, nullptr);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->update_letter(), 'G');
    EXPECT_EQ(update->identity(), "BOOT_GEN301");
}

TEST_F(FindUpdateDevice, GivenLetterIsProbedAloneAndKeepsItsCase) {
    drives.add_dumper('D', "GEN_PCB02_FW307");
    drives.add_dumper('E', "BOOT_GEN301");

    // Only E is probed, though D also holds a dumper; the letter comes back lowercase as given.
    const std::optional<UpdateDumper> update = find_update_device('e', nullptr);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->update_letter(), 'e');
    EXPECT_EQ(update->identity(), "BOOT_GEN301");

    // No drive F exists, so the probe finds nothing.
    EXPECT_FALSE(find_update_device('f', nullptr));
}

// identity is written to drive E; result is 1 where the "GEN" prefix should match.
struct PrefixCase {
    const char *identity;
    int result;
};

class UpdatePrefix : public DeviceLinkTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(UpdatePrefix, FirstThreeBytesMustMatch) {
    drives.add_dumper('E', GetParam().identity);
    const uint8_t prefix[3] = {'G', 'E', 'N'};
    EXPECT_EQ(find_update_device(0, prefix).has_value(), GetParam().result == 1);
}

// "GE" fails because its third byte is the zero that follows it in the file, and "GEX" differs in
// the third byte; test names use the case index.
INSTANTIATE_TEST_SUITE_P(Cases, UpdatePrefix,
                         ::testing::Values(PrefixCase{"GEN_PCB02_FW307", 1},
                                           PrefixCase{"BOOT_GEN301", 0},
                                           PrefixCase{"GEX_PCB02_FW307", 0}, PrefixCase{"GE", 0}),
                         [](const auto &info) { return "identity_" + std::to_string(info.index); });

} // namespace
