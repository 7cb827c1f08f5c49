// The dumper firmware that the program carries and installs: its identifier, the checksums the
// dumper reports for a supported bootloader and for each correctly written bank, the image of
// the application flash, the rule that tells from a dumper's identity whether it takes the
// update, and the serial-keyed scrambling in which the image travels to the dumper.
#pragma once

#include "device_protocol.h"

#include <cstddef>
#include <cstdint>

// What the version rule says about a dumper identity.
enum class UpdateVerdict { no_update_needed, can_be_updated, not_supported };

struct FirmwarePackage {
    static constexpr char firmware_id[] = "GEN_PCB02_FW307";
    // How the dumper names itself while its bootloader runs.
    static constexpr char bootloader_id[] = "BOOT_GEN301";
    static constexpr int bootloader_page_count = protocol::bootloader_page_count;
    static constexpr int bank_count = protocol::bank_count;
    static constexpr std::size_t bank_size = protocol::bank_size;
    static constexpr std::size_t image_size = bank_count * bank_size;
    static constexpr std::size_t identity_size = protocol::identity_length;
    static constexpr std::size_t serial_size = 8;

    // Entry k: what a supported dumper reports for its bootloader page k.
    uint16_t bootloader_checksums[bootloader_page_count];
    // Entry b: what the dumper reports for bank b once it holds this firmware.
    uint16_t bank_checksums[bank_count];
    // Bank b is bytes b * 1024 to b * 1024 + 1023, flashed at protocol::bank_address(b).
    uint8_t image[image_size];

    // The version rule over the 16 identity bytes (a NUL ends the text early).
    static UpdateVerdict verdict(const uint8_t *identity);

    // XORs image byte j with serial byte j mod 8: scrambles, and unscrambles when done again.
    void mask_image(const uint8_t *serial);
};

// The one package of the process, built from the image and tables chosen at configure time.
extern FirmwarePackage firmware_package;
