// Drives a simulated cartridge's save the way a host's mapper script does: bus writes sent in
// command files of up to ten blocks, and DUMP.ROM read a kilobyte at a time on kilobyte bounds.
// Bit-banged I2C for the EEPROM boards, written from the boards' wiring as the simulator's help
// states it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cartridge/saves/save_kinds.h"
#include "sim/model/bus_write.h"
#include "tests/sim/model_access.h"

namespace simtest {

class BusHost {
  public:
    explicit BusHost(sim::DeviceModel &model) : model_(model) {}

    void write(uint32_t address, uint16_t value) {
        pending_.push_back({address, value});
        if (pending_.size() == 10)
            flush();
    }

    // Sends what is queued; false when the dumper did not take it.
    bool flush() {
        if (pending_.empty())
            return true;
        Bytes blocks;
        for (const auto &[address, value] : pending_) {
            const Bytes b = bus_write(address, value);
            blocks.insert(blocks.end(), b.begin(), b.end());
        }
        pending_.clear();
        ++command_files_;
        return send(model_, blocks) == sim::IoResult(blocks.size());
    }

    // The byte at DUMP.ROM `offset`, read as the 1 KiB that hold it.
    uint8_t read_byte(uint32_t offset) {
        flush();
        const Bytes kilobyte = read_dump(model_, offset & ~0x3FFu, 1024);
        ++reads_;
        return kilobyte.size() == 1024 ? kilobyte[offset & 0x3FF] : 0xFF;
    }

    Bytes read(uint32_t offset, std::size_t length) {
        flush();
        return read_dump(model_, offset, length);
    }

    sim::DeviceModel &model() { return model_; }
    uint64_t command_files() const { return command_files_; }
    uint64_t reads() const { return reads_; }

  private:
    sim::DeviceModel &model_;
    std::vector<std::pair<uint32_t, uint16_t>> pending_;
    uint64_t command_files_ = 0;
    uint64_t reads_ = 0;
};

// Where a board family takes SCL and SDA and shows SDA.
class EepromLines {
  public:
    EepromLines(BusHost &bus, saves::EepromBoard family) : bus_(bus), family_(family) {}

    void set(bool scl, bool sda) {
        using saves::EepromBoard;
        switch (family_) {
        case EepromBoard::sega:
            bus_.write(0x200001, uint16_t(scl << 1 | sda));
            break;
        case EepromBoard::electronic_arts:
            bus_.write(0x200001, uint16_t(scl << 6 | sda << 7));
            break;
        case EepromBoard::acclaim_16m:
            bus_.write(0x200000, uint16_t(scl << 1 | sda));
            break;
        case EepromBoard::codemasters:
            bus_.write(0x300000, uint16_t(scl << 1 | sda));
            break;
        case EepromBoard::acclaim_32m:
            // Two latches: data before a rising clock, after a falling one.
            if (scl && !scl_) {
                bus_.write(0x200001, sda);
                bus_.write(0x200000 | sim::kByteWriteFlag, 1);
            } else if (!scl && scl_) {
                bus_.write(0x200000 | sim::kByteWriteFlag, 0);
                bus_.write(0x200001, sda);
            } else {
                bus_.write(0x200001, sda);
            }
            break;
        }
        scl_ = scl;
        sda_ = sda;
    }

    bool sda() {
        switch (family_) {
        case saves::EepromBoard::sega:
            return bus_.read_byte(0x200001) & 0x01;
        case saves::EepromBoard::electronic_arts:
            return bus_.read_byte(0x200001) & 0x80;
        case saves::EepromBoard::acclaim_16m:
            return bus_.read_byte(0x200001) & 0x02;
        case saves::EepromBoard::codemasters:
            return bus_.read_byte(0x380001) & 0x80;
        case saves::EepromBoard::acclaim_32m:
            break;
        }
        return bus_.read_byte(0x200001) & 0x01;
    }

    // Acclaim 32 Mbit: the EEPROM shows for reads only once the ROM is switched out.
    void show_eeprom(bool shown) {
        if (family_ == saves::EepromBoard::acclaim_32m)
            bus_.write(0x200000, shown ? 0 : 1);
    }

    // A host sends what it queued at the end of each transfer.
    void flush() { bus_.flush(); }

    bool scl() const { return scl_; }
    bool sda_out() const { return sda_; }

  private:
    BusHost &bus_;
    saves::EepromBoard family_;
    bool scl_ = true;
    bool sda_ = true;
};

// The I2C master.
class I2cMaster {
  public:
    explicit I2cMaster(EepromLines &lines) : lines_(lines) {}

    void start() {
        if (!lines_.sda_out()) {
            lines_.set(false, true);
        }
        lines_.set(true, true);
        lines_.set(true, false);
        lines_.set(false, false);
    }

    void stop() {
        lines_.set(false, false);
        lines_.set(true, false);
        lines_.set(true, true);
        lines_.flush();
    }

    void bit(bool value) {
        lines_.set(false, value);
        lines_.set(true, value);
        lines_.set(false, value);
    }

    // Sends a byte; true when the chip acknowledged it.
    bool put(uint8_t value) {
        for (int i = 7; i >= 0; --i)
            bit((value >> i) & 1);
        lines_.set(false, true);
        lines_.set(true, true);
        const bool ack = !lines_.sda();
        lines_.set(false, true);
        return ack;
    }

    uint8_t get(bool ack) {
        uint8_t value = 0;
        lines_.set(false, true);
        for (int i = 0; i < 8; ++i) {
            lines_.set(true, true);
            value = uint8_t(value << 1 | (lines_.sda() ? 1 : 0));
            lines_.set(false, true);
        }
        bit(!ack);
        return value;
    }

  private:
    EepromLines &lines_;
};

// A chip's own addressing: the bytes that select `address` for a write (R/W = 0) or read.
inline std::vector<uint8_t> address_bytes(saves::EepromChip chip, uint32_t address) {
    const saves::ChipFacts &facts = saves::chip_facts(chip);
    switch (facts.addressing) {
    case saves::ChipAddressing::in_first_byte:
        return {uint8_t(address << 1)};
    case saves::ChipAddressing::one_byte:
        return {uint8_t(0xA0 | ((address >> 8) & ((1u << facts.block_bits) - 1)) << 1),
                uint8_t(address)};
    case saves::ChipAddressing::two_bytes:
        break;
    }
    return {0xA0, uint8_t(address >> 8), uint8_t(address)};
}

// The byte after a repeated START that reads from the address just set.
inline uint8_t read_byte_after(saves::EepromChip chip, uint32_t address) {
    const std::vector<uint8_t> select = address_bytes(chip, address);
    return uint8_t(select[0] | 1);
}

} // namespace simtest
