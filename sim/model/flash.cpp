// The dumper's own side of the model: flash, boot flag, reboot and the maintenance answers.
#include <algorithm>
#include <cstring>

#include "sim/model/device_model.h"

namespace sim {
namespace {

constexpr std::size_t kBootloaderSize = kBootloaderPages * kPageSize;

bool in_application(uint32_t address) {
    return address >= kApplicationBase && address < kFlashEnd;
}

// Flash contents made of short periodic patterns sum to degenerate page checksums (0x0000, or
// the erased page's 0xFE00), which a failed read or a blank page would match by accident; a
// fixed xorshift stream gives every page a checksum of its own.
std::vector<uint8_t> pseudo_random_bytes(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

} // namespace

uint16_t page_checksum(const uint8_t *page) {
    uint16_t sum = 0;
    for (std::size_t i = 0; i < kPageSize; i += 2)
        sum = uint16_t(sum + (page[i] | page[i + 1] << 8));
    return sum;
}

std::vector<uint8_t> bootloader_image(BootloaderVariant variant) {
    std::vector<uint8_t> image = pseudo_random_bytes(kBootloaderSize, 0x5A17B007u);
    if (variant == BootloaderVariant::Alternative)
        for (uint8_t &byte : image)
            byte ^= 0xA5;
    return image;
}

std::vector<uint8_t> synthetic_application_image(const std::string &identity) {
    std::vector<uint8_t> image = pseudo_random_bytes(kApplicationSize, 0xA9910306u);
    uint8_t *slot = image.data() + kApplicationIdentityOffset;
    std::fill(slot, slot + kIdentityLength, 0);
    std::memcpy(slot, identity.data(), std::min(identity.size(), kIdentityLength));
    return image;
}

uint16_t DeviceModel::flash_page_checksum(uint32_t address) const {
    if (address < kFlashBase || address >= kFlashEnd)
        return 0;
    const uint32_t page = (address - kFlashBase) / kPageSize * kPageSize;
    return page_checksum(flash_.data() + page);
}

std::array<uint8_t, kIdentityLength> DeviceModel::identity() const {
    return running_identity_;
}

std::string DeviceModel::identity_text() const {
    const auto id = identity();
    const auto end = std::find(id.begin(), id.end(), 0);
    return std::string(id.begin(), end);
}

void DeviceModel::set_answer(const uint8_t *data, std::size_t length) {
    answer_.fill(0);
    std::memcpy(answer_.data(), data, length);
}

void DeviceModel::reboot() {
    const uint8_t *bank0 = flash_.data() + (kApplicationBase - kFlashBase);
    const bool bank0_blank =
        std::all_of(bank0, bank0 + kPageSize, [](uint8_t b) { return b == 0xFF; });
    // With bank 0 blank there is no application to start, whatever the flag says.
    in_bootloader_ = boot_flag_ || bank0_blank;
    // The program that runs names itself; what the flash holds later counts from the next start.
    running_identity_.fill(0);
    if (in_bootloader_)
        std::memcpy(running_identity_.data(), kBootloaderIdentity, sizeof kBootloaderIdentity - 1);
    else
        std::memcpy(running_identity_.data(), bank0 + kApplicationIdentityOffset, kIdentityLength);
    reset_cartridge();
}

void DeviceModel::write_flash(uint32_t address, const uint8_t *data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const uint32_t a = address + uint32_t(i);
        if (!in_application(a))
            continue;
        if (faults_.stuck_bank && (a - kApplicationBase) / kPageSize == *faults_.stuck_bank)
            continue;
        // Data travels scrambled with the serial; flash programming only clears bits.
        flash_[a - kFlashBase] &= uint8_t(data[i] ^ serial_[a % 8]);
    }
}

void DeviceModel::execute_maintenance(const LoggedCommand &command, const uint8_t *block) {
    switch (command.code) {
    case kCodeReadSerial:
        set_answer(serial_.data(), serial_.size());
        break;
    case kCodeSetBootFlag:
        boot_flag_ = command.address != 0;
        break;
    case kCodeErasePage:
        if (in_bootloader_ && in_application(command.address)) {
            const uint32_t page = (command.address - kFlashBase) / kPageSize * kPageSize;
            std::fill_n(flash_.begin() + page, kPageSize, uint8_t(0xFF));
        }
        break;
    case kCodeReadPageChecksum: {
        const uint16_t sum = flash_page_checksum(command.address);
        const uint8_t answer[2] = {uint8_t(sum & 0xFF), uint8_t(sum >> 8)};
        set_answer(answer, sizeof answer);
        break;
    }
    case kCodeWritePages:
        if (in_bootloader_)
            write_flash(command.address, block + 12, command.length);
        break;
    case kCodeRebootDevice:
        reboot();
        restart_pending_ = true;
        break;
    default: // update_init: the bootloader needs nothing more to take pages
        break;
    }
}

} // namespace sim
