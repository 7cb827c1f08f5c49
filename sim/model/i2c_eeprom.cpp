/*
 * Models the chip from the master's SCL and SDA levels. drive() orders each SDA change against the
 * clock edge. change_sda() turns an SDA change while SCL is high into start() or stop().
 * clock_rise() shifts bits in and clock_fall() acts on them. Each received byte goes through
 * take_byte(), which uses expect_ to step from the control byte through the address bytes to data
 * queued in page_. stop() commits page_ to memory and sets busy_left_; tick() counts that down,
 * and start() ignores transfers until it reaches zero. Reads come from load_byte(), which advances
 * address_ around the whole memory.
 */
#include "sim/model/i2c_eeprom.h"

#include <algorithm>

namespace sim {
namespace {

// Compared with the control byte's top four bits in take_control_byte(); a mismatch is not
// acknowledged.
constexpr uint8_t kDeviceType = 0xA; // 1010 in the device byte's top bits

} // namespace

I2cEeprom::I2cEeprom(saves::EepromChip chip, unsigned busy_writes)
    : chip_(saves::chip_facts(chip)), busy_writes_(busy_writes) {}

void I2cEeprom::tick() {
    if (busy_left_ > 0)
        --busy_left_;
}

// busy_left_ and address_ are left as they are, so a running write cycle still counts down after
// the reset.
void I2cEeprom::reset() {
    scl_ = sda_master_ = sda_out_ = true;
    mode_ = Mode::idle;
    page_.clear();
}

// Because scl_ still holds the old level when SDA is applied on a rise, and already holds the new
// level on a fall, SDA changing together with SCL never reads as START or STOP.
void I2cEeprom::drive(bool scl, bool sda, std::vector<uint8_t> &memory, bool drop_writes) {
    if (scl && !scl_) {
        change_sda(sda, memory, drop_writes);
        scl_ = true;
        clock_rise();
    } else if (!scl && scl_) {
        scl_ = false;
        clock_fall(memory);
        change_sda(sda, memory, drop_writes);
    } else {
        change_sda(sda, memory, drop_writes);
    }
}

// Edges are judged on the wired line, not on the master's level alone. While the chip pulls SDA
// low (its ACK), the master raising SDA changes nothing, so no STOP is seen.
void I2cEeprom::change_sda(bool sda, std::vector<uint8_t> &memory, bool drop_writes) {
    const bool before = this->sda();
    sda_master_ = sda;
    const bool after = this->sda();
    if (!scl_ || before == after)
        return;
    if (!after)
        start();
    else
        stop(memory, drop_writes);
}

// A busy chip goes to ignore, so it leaves SDA released on the ACK clock; the master reads that as
// no acknowledge and keeps polling.
void I2cEeprom::start() {
    // A write that saw no STOP is abandoned: the chip writes only at STOP.
    page_.clear();
    sda_out_ = true;
    clocks_ = 0;
    shift_ = 0;
    transmit_after_ack_ = false;
    if (busy()) {
        mode_ = Mode::ignore;
        return;
    }
    mode_ = Mode::receive;
    expect_ = Expect::control;
}

// clocks_ goes back to 0 on the fall after the ninth clock. So a STOP just after an ACK sees
// clocks_ 0, or 1 once SCL has risen again. busy_left_ is set even with drop_writes.
void I2cEeprom::stop(std::vector<uint8_t> &memory, bool drop_writes) {
    // Only whole, acknowledged bytes are written, and only when the STOP follows an ACK: the
    // one clock it rides on is the only bit of a next byte it may have seen.
    if (mode_ == Mode::receive && expect_ == Expect::data && clocks_ <= 1 && !page_.empty()) {
        if (!drop_writes)
            for (const auto &[at, value] : page_)
                memory[at] = value;
        busy_left_ = busy_writes_;
    }
    page_.clear();
    mode_ = Mode::idle;
    sda_out_ = true;
}

// When receiving, only the first eight rises shift bits in; the ninth is the ACK clock. When
// transmitting, the ninth rise (clocks_ 8) samples the master's ACK, where low means acknowledged.
void I2cEeprom::clock_rise() {
    if (mode_ == Mode::receive) {
        if (clocks_ < 8)
            shift_ = uint8_t(shift_ << 1 | (sda() ? 1 : 0));
        ++clocks_;
    } else if (mode_ == Mode::transmit) {
        if (clocks_ == 8)
            master_acked_ = !sda();
        ++clocks_;
    }
}

// Receive: after the eighth rise take_byte() decides the ACK and pulls SDA low for it; after the
// ninth the line is released. A read control byte then starts transmitting. Transmit: the fall
// after rise k (1..7) puts out bit 7-k, so after rise 1 it is bit 6; load_byte() already put out
// bit 7.
void I2cEeprom::clock_fall(const std::vector<uint8_t> &memory) {
    if (mode_ == Mode::receive) {
        if (clocks_ == 8) {
            ack_ = take_byte();
            sda_out_ = !ack_;
        } else if (clocks_ == 9) {
            sda_out_ = true;
            clocks_ = 0;
            shift_ = 0;
            if (!ack_) {
                mode_ = Mode::ignore;
            } else if (transmit_after_ack_) {
                transmit_after_ack_ = false;
                mode_ = Mode::transmit;
                load_byte(memory);
            }
        }
    } else if (mode_ == Mode::transmit) {
        if (clocks_ >= 1 && clocks_ <= 7) {
            sda_out_ = (out_ >> (7 - clocks_)) & 1;
        } else if (clocks_ == 8) {
            sda_out_ = true; // the master's ACK
        } else if (clocks_ == 9) {
            clocks_ = 0;
            if (master_acked_)
                load_byte(memory);
            else
                mode_ = Mode::ignore; // until STOP or START
        }
    }
}

// Sequential reads roll over the whole chip: on a 128-byte chip, address 127 is followed by 0.
void I2cEeprom::load_byte(const std::vector<uint8_t> &memory) {
    out_ = memory[address_];
    address_ = (address_ + 1) % chip_.bytes;
    sda_out_ = (out_ >> 7) & 1;
}

// Each case returns true, so every address and data byte is acknowledged.
bool I2cEeprom::take_byte() {
    switch (expect_) {
    case Expect::control:
        return take_control_byte();
    case Expect::address_high:
        address_ = uint32_t(shift_) << 8;
        expect_ = Expect::address_low;
        return true;
    // Without two address bytes, the high bits come from block_, which was taken from the device
    // byte. For example block_ 2 and byte 0x10 give 0x210, reduced modulo the chip size.
    case Expect::address_low:
        if (chip_.addressing == saves::ChipAddressing::two_bytes)
            address_ = (address_ | shift_) % chip_.bytes;
        else
            address_ = (block_ << 8 | shift_) % chip_.bytes;
        expect_ = Expect::data;
        return true;
    case Expect::data: {
        // A byte written twice in one page write keeps only its last value, so page_ holds one
        // entry per address.
        page_.erase(std::remove_if(page_.begin(), page_.end(),
                                   [&](const auto &byte) { return byte.first == address_; }),
                    page_.end());
        page_.emplace_back(address_, shift_);
        // Within the page the address wraps: bytes past its end overwrite its start.
        const uint32_t base = address_ - address_ % chip_.page;
        address_ = base + (address_ + 1) % chip_.page;
        return true;
    }
    }
    return false;
}

// In-first-byte chips take the word address from the byte's upper seven bits and check no device
// type, so their control byte is always acknowledged. For the other chips a read keeps address_,
// so it continues from the last address set. For example, with block_bits 1, select 3 shifted
// right by 1 is nonzero, so the byte gets no ACK.
bool I2cEeprom::take_control_byte() {
    const bool read = shift_ & 1;
    if (chip_.addressing == saves::ChipAddressing::in_first_byte) {
        address_ = (shift_ >> 1) % chip_.bytes;
        if (read)
            transmit_after_ack_ = true;
        else
            expect_ = Expect::data;
        return true;
    }
    const unsigned select = (shift_ >> 1) & 7;
    if ((shift_ >> 4) != kDeviceType || (select >> chip_.block_bits) != 0)
        return false; // another device, or pins the board does not tie this way
    if (read) {
        transmit_after_ack_ = true;
        return true;
    }
    block_ = select & ((1u << chip_.block_bits) - 1);
    expect_ = chip_.addressing == saves::ChipAddressing::two_bytes ? Expect::address_high
                                                                   : Expect::address_low;
    return true;
}

} // namespace sim
