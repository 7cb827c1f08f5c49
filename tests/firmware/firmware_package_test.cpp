/*
 * Tests the two public behaviours of FirmwarePackage. The first is the static verdict on a 16-byte
 * dumper identity. The second is mask_image, which rewrites the shared firmware_package image in
 * place using an 8-byte serial. The verdict table covers GEN_PCB02_FW identities with numbers on
 * each side of the boundaries, malformed and lowercase text, and BOOT_GEN identities. A bounds
 * test checks that the number is read only within the 16 bytes. The mask tests copy the image
 * before each test and write it back afterwards, because later tests depend on the original image.
 */
#include "firmware_package.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The 16 identity bytes as the dumper shows them: the text, zero-padded.
std::array<uint8_t, 16> identity(const std::string &text) {
    std::array<uint8_t, 16> bytes{};
    // Text longer than 16 bytes is cut off, and shorter text is left zero-padded by the
    // value-initialised array.
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    return bytes;
}

struct VerdictCase {
    const char *identity;
    UpdateVerdict verdict;
};

class VersionRule : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VersionRule, JudgesTheIdentity) {
    EXPECT_EQ(FirmwarePackage::verdict(identity(GetParam().identity).data()), GetParam().verdict);
}

// The table fixes the boundaries. FW307, FW310 and FW1000 need no update, FW300 and FW306 can be
// updated, and FW299 cannot. BOOT_GEN301 is accepted with or without a suffix, while BOOT_GEN302
// and the two-digit BOOT_GEN30 are not.
INSTANTIATE_TEST_SUITE_P(
    Identities, VersionRule,
    ::testing::Values(VerdictCase{"GEN_PCB02_FW307", UpdateVerdict::no_update_needed},
                      VerdictCase{"GEN_PCB02_FW310", UpdateVerdict::no_update_needed},
                      VerdictCase{"GEN_PCB02_FW1000", UpdateVerdict::no_update_needed},
                      VerdictCase{"GEN_PCB02_FW 400", UpdateVerdict::no_update_needed},
                      VerdictCase{"GEN_PCB02_FW306", UpdateVerdict::can_be_updated},
                      VerdictCase{"GEN_PCB02_FW300", UpdateVerdict::can_be_updated},
                      VerdictCase{"GEN_PCB02_FW3b", UpdateVerdict::can_be_updated},
                      VerdictCase{"GEN_PCB02_FW299", UpdateVerdict::not_supported},
                      VerdictCase{"GEN_PCB02_FWx", UpdateVerdict::not_supported},
                      VerdictCase{"GEN_PCB02_FW-400", UpdateVerdict::not_supported},
                      VerdictCase{"GEN_PCB03_FW306", UpdateVerdict::not_supported},
                      VerdictCase{"gen_pcb02_fw306", UpdateVerdict::not_supported},
                      VerdictCase{"GEN_PCB02_FW", UpdateVerdict::not_supported},
                      VerdictCase{"", UpdateVerdict::not_supported},
                      VerdictCase{"BOOT_GEN301", UpdateVerdict::can_be_updated},
                      VerdictCase{"BOOT_GEN301_XYZ99", UpdateVerdict::can_be_updated},
                      VerdictCase{"BOOT_GEN302", UpdateVerdict::not_supported},
                      VerdictCase{"BOOT_GEN30", UpdateVerdict::not_supported}));

// Digits that run past the 16 identity bytes must not be read from whatever follows them.
TEST(VersionRuleBounds, ReadsTheNumberOnlyWithinTheIdentity) {
    // The first 16 bytes end in "0300", and the digits "999" lie past them. Read together, they
    // would make the number 300999.
    const char bytes[] = "GEN_PCB02_FW0300999";
    EXPECT_EQ(FirmwarePackage::verdict(reinterpret_cast<const uint8_t *>(bytes)),
              UpdateVerdict::not_supported);
}

// Saves the package image and puts it back, so that these tests leave it as they found it.
class MaskImage : public ::testing::Test {
  protected:
    void SetUp() override {
        saved.assign(firmware_package.image, firmware_package.image + FirmwarePackage::image_size);
    }
    void TearDown() override { std::memcpy(firmware_package.image, saved.data(), saved.size()); }

    std::vector<uint8_t> saved;
};

// The serial bytes are all nonzero and all different, so a byte combined with the wrong serial
// position shows up.
constexpr uint8_t serial[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Each byte is XORed with a serial byte, so applying the same mask a second time cancels the
// first.
TEST_F(MaskImage, TwiceGivesThePlainImageBack) {
    firmware_package.mask_image(serial);
    EXPECT_NE(std::memcmp(firmware_package.image, saved.data(), saved.size()), 0);
    firmware_package.mask_image(serial);
    EXPECT_EQ(std::memcmp(firmware_package.image, saved.data(), saved.size()), 0);
}

// XOR with zero leaves every byte as it was.
TEST_F(MaskImage, ZeroSerialChangesNothing) {
    const uint8_t zero[8] = {};
    firmware_package.mask_image(zero);
    EXPECT_EQ(std::memcmp(firmware_package.image, saved.data(), saved.size()), 0);
}

TEST_F(MaskImage, CombinesEachByteWithTheSerialByteOfItsPosition) {
    struct Position {
        std::size_t offset;
        int serial_byte;
    };
    // Each position is paired with offset % 8. For example 1023 % 8 = 7, 1024 % 8 = 0 and 25599 %
    // 8 = 7, so the serial repeats every 8 bytes across the image.
    const Position positions[] = {{0, 0}, {7, 7}, {8, 0}, {1023, 7}, {1024, 0}, {25599, 7}};
    firmware_package.mask_image(serial);
    for (const Position &p : positions)
        EXPECT_EQ(firmware_package.image[p.offset],
                  uint8_t(saved[p.offset] ^ serial[p.serial_byte]))
            << "offset " << p.offset;
}

} // namespace
