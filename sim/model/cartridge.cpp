// The cartridge side of the model: mapper, bank windows, the save (parallel RAM or an EEPROM
// board) and the DUMP.ROM window.
#include <algorithm>
#include <optional>

#include "sim/model/device_model.h"

namespace sim {

void DeviceModel::reset_cartridge() {
    for (unsigned w = 0; w < kWindowCount; ++w)
        banks_[w] = w;
    save_mapped_ = save_mapped_at_power_up_;
    save_write_protected_ = false;
    lock_on_extra_shown_ = false;
    if (eeprom_)
        eeprom_->reset();
}

bool DeviceModel::parallel_save() const {
    return save_kind_ == saves::SaveKind::sram || save_kind_ == saves::SaveKind::fram;
}

void DeviceModel::execute_bus(const LoggedCommand &command) {
    if (command.code == kCodeInitBus) {
        reset_cartridge();
        return;
    }
    const BusWrite write = decode_bus_write(command.address, command.data);
    if (lock_on() && write.lower && write.address == (kSaveEnableRegister & ~1u))
        lock_on_extra_shown_ = write.line(0);
    if (eeprom_) {
        eeprom_->tick();
        eeprom_->write(write, save_, faults_.drop_save_writes);
    }
    if (parallel_save()) {
        if (write.lower && write.address == (kSaveEnableRegister & ~1u)) {
            save_mapped_ = write.line(0);
            save_write_protected_ = write.line(1);
            return;
        }
        write_parallel_save(write);
    }
    const uint32_t address = command.address;
    if (mapper_ != Mapper::Ssf2)
        return;
    if (address >= kBankRegisterFirst && address < kSaveEnableRegister + 2 * kWindowCount &&
        (address & 1)) {
        banks_[(address - kSaveEnableRegister) / 2] = command.data & 0xFF;
    }
}

// Each lane's RAM takes the byte on its own data lines when its strobe fires.
void DeviceModel::write_parallel_save(const BusWrite &write) {
    // On a lock-on the extra ROM takes the addresses from 0x300000.
    const uint32_t end = lock_on() ? kLockOnExtraAddress : kSaveWindowEnd;
    if (!save_mapped_ || save_write_protected_ || write.address < kSaveRamAddress ||
        write.address >= end || faults_.drop_save_writes)
        return;
    const std::size_t word = (write.address - kSaveRamAddress) / 2;
    const auto put = [&](std::size_t n, uint8_t value) {
        if (n < save_.size())
            save_[n] = value;
    };
    const uint8_t high = uint8_t(write.lines >> 8);
    const uint8_t low = uint8_t(write.lines);
    switch (save_lane_) {
    case saves::SaveLane::odd:
        if (write.lower)
            put(word, low);
        break;
    case saves::SaveLane::even:
        if (write.upper)
            put(word, high);
        break;
    case saves::SaveLane::both:
        if (write.upper)
            put(2 * word, high);
        if (write.lower)
            put(2 * word + 1, low);
        break;
    }
}

std::optional<uint64_t> DeviceModel::rom_source(uint32_t address) const {
    if (lock_on() && address >= kLockOnTopAddress)
        return std::nullopt;
    if (save_mapped_ && parallel_save() && address >= kSaveRamAddress && address < kSaveWindowEnd)
        return std::nullopt;
    if (eeprom_ && eeprom_->shows(address))
        return std::nullopt;
    if (mapper_ == Mapper::Ssf2)
        return uint64_t(banks_[address / kBankSize]) * kBankSize + address % kBankSize;
    return address;
}

// Above the lock-on cartridge's own ROM: with bit 0 of 0xA130F1 set, the extra ROM from 0x300000
// and the top cartridge's save RAM below it; else the top cartridge.
uint8_t DeviceModel::lock_on_byte(uint32_t address) const {
    if (lock_on_extra_shown_ && address >= kLockOnExtraAddress)
        return lock_on_rom_[(address - kLockOnExtraAddress) % kLockOnExtraSize];
    if (save_mapped_ && parallel_save() && !save_.empty()) {
        const uint32_t n = address - kSaveRamAddress;
        return n < save_.size() ? save_[n] : 0xFF;
    }
    const uint32_t n = address - kLockOnTopAddress;
    return n < top_cart_.size() ? top_cart_[n] : 0xFF;
}

uint8_t DeviceModel::cartridge_byte(uint32_t address) const {
    if (lock_on() && address >= kLockOnTopAddress)
        return lock_on_byte(address);
    const std::optional<uint64_t> source = rom_source(address);
    if (source)
        return *source < rom_.size() ? rom_[*source] : 0xFF;
    if (eeprom_ && eeprom_->shows(address)) {
        const uint16_t word = eeprom_->shown_word();
        return uint8_t(address & 1 ? word : word >> 8);
    }
    // Parallel RAM, its bytes collected from their lanes.
    const uint32_t n = address - kSaveRamAddress;
    return n < save_.size() ? save_[n] : 0xFF;
}

void DeviceModel::fill_dump(uint64_t offset, uint8_t *buffer, std::size_t length) {
    // A host reads an EEPROM's SDA with a kilobyte read per bit: those reads take no detour
    // through every byte's mapping.
    if (eeprom_ && length > 0 && eeprom_->shows(uint32_t(offset)) &&
        eeprom_->shows(uint32_t(offset + length - 1))) {
        const uint16_t word = eeprom_->shown_word();
        for (std::size_t i = 0; i < length; ++i)
            buffer[i] = uint8_t((offset + i) & 1 ? word : word >> 8);
        return;
    }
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
