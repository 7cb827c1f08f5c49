/*
 * Applies the update's version rule to a dumper identity and scrambles the carried image with the
 * dumper's serial. The rule tries three prefixes in order. The family prefix with a version of at
 * least 307 needs no update. The carried identifier's first 13 characters, or the bootloader name,
 * mean it can be updated. Anything else is not supported.
 */
#include "firmware_package.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char family_prefix[] = "GEN_PCB02_FW";
constexpr std::size_t family_prefix_length = sizeof family_prefix - 1;
// The family prefix and the first digit of the carried version.
constexpr std::size_t updatable_prefix_length = family_prefix_length + 1;
constexpr const char *bootloader_prefix = FirmwarePackage::bootloader_id;
constexpr std::size_t bootloader_prefix_length = sizeof FirmwarePackage::bootloader_id - 1;
constexpr long current_version = 307;

// The identity's text: its bytes up to the first NUL, at most 16.
std::size_t identity_length(const uint8_t *identity) {
    std::size_t length = 0;
    while (length < FirmwarePackage::identity_size && identity[length] != 0)
        ++length;
    return length;
}

bool starts_with(const uint8_t *text, std::size_t length, const char *prefix,
                 std::size_t prefix_length) {
    return length >= prefix_length && std::memcmp(text, prefix, prefix_length) == 0;
}

// The decimal number from index 12 on, read as strtol would but never past the identity's end.
long version_number(const uint8_t *text, std::size_t length) {
    std::size_t i = family_prefix_length;
    while (i < length && std::isspace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long number = 0;
    // Only digits count, and reading stops at the first other byte: "GEN_PCB02_FW307" gives 307,
    // while an identity that is just the 12-character prefix gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10 + (text[i] - '0');
    return negative ? -number : number;
}

} // namespace

UpdateVerdict FirmwarePackage::verdict(const uint8_t *identity) {
    const std::size_t length = identity_length(identity);
    if (starts_with(identity, length, family_prefix, family_prefix_length) &&
        version_number(identity, length) >= current_version)
        return UpdateVerdict::no_update_needed;
    // Example: "GEN_PCB02_FW305" fails the version test (305 < 307) but shares the prefix
    // "GEN_PCB02_FW3", so it can be updated; "GEN_PCB02_FW210" matches neither prefix.
    if (starts_with(identity, length, firmware_id, updatable_prefix_length))
        return UpdateVerdict::can_be_updated;
    if (starts_with(identity, length, bootloader_prefix, bootloader_prefix_length))
        return UpdateVerdict::can_be_updated;
    return UpdateVerdict::not_supported;
}

void FirmwarePackage::mask_image(const uint8_t *serial) {
    // Image byte 9 is XORed with serial byte 1, and doing the whole pass twice restores the image.
    for (std::size_t j = 0; j < image_size; ++j)
        image[j] ^= serial[j % serial_size];
}
