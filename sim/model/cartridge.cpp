// The cartridge side of the model: mapper, bank windows, save RAM and the DUMP.ROM window.
#include <algorithm>
#include <optional>

#include "sim/model/device_model.h"

namespace sim {

void DeviceModel::reset_cartridge() {
    for (unsigned w = 0; w < kWindowCount; ++w)
        banks_[w] = w;
    save_mapped_ = save_mapped_at_power_up_;
}

void DeviceModel::execute_bus(const LoggedCommand &command) {
    if (command.code == kCodeInitBus) {
        reset_cartridge();
        return;
    }
    const uint32_t address = command.address;
    if (address == kSaveEnableRegister) {
        save_mapped_ = (command.data & 1) != 0;
        return;
    }
    if (mapper_ != Mapper::Ssf2)
        return;
    if (address >= kBankRegisterFirst && address < kSaveEnableRegister + 2 * kWindowCount &&
        (address & 1)) {
        banks_[(address - kSaveEnableRegister) / 2] = command.data & 0xFF;
    }
}

std::optional<uint64_t> DeviceModel::rom_source(uint32_t address) const {
    if (save_mapped_ && address >= kSaveRamAddress && address < kSaveRamAddress * 2)
        return std::nullopt;
    if (mapper_ == Mapper::Ssf2)
        return uint64_t(banks_[address / kBankSize]) * kBankSize + address % kBankSize;
    return address;
}

uint8_t DeviceModel::cartridge_byte(uint32_t address) const {
    const std::optional<uint64_t> source = rom_source(address);
    if (!source) {
        const uint32_t n = address - kSaveRamAddress;
        return n < save_.size() ? save_[n] : 0xFF;
    }
    return *source < rom_.size() ? rom_[*source] : 0xFF;
}

void DeviceModel::fill_dump(uint64_t offset, uint8_t *buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        buffer[i] = cartridge_byte(uint32_t(offset + i));
    if (!faults_.unstable_rom ||
        (faults_.unstable_reads && unstable_reads_served_ >= *faults_.unstable_reads))
        return;
    // Never 0, and different on each of 255 reads in a row.
    const uint8_t flip = uint8_t(1 + unstable_reads_served_ % 255);
    bool touched = false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::optional<uint64_t> source = rom_source(uint32_t(offset + i));
        if (source && *source >= faults_.unstable_rom->first &&
            *source <= faults_.unstable_rom->last) {
            buffer[i] ^= flip;
            touched = true;
        }
    }
    if (touched)
        ++unstable_reads_served_;
}

} // namespace sim
