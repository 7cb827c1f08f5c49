// A 2-wire serial EEPROM as the chips X24C01 to 24C65 behave on their pins: START and STOP, bits
// taken on SCL rising, an ACK after every byte, each chip's way of addressing, sequential reads
// that roll over the whole memory, page writes that wrap inside the page and take effect at STOP,
// and a busy time after each write during which the chip answers nothing (acknowledge polling).
// Time is counted in bus writes: the simulator has no clock of its own, and a real dumper takes
// about a millisecond for each.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cartridge/saves/save_kinds.h"

namespace sim {

class I2cEeprom {
  public:
    I2cEeprom(saves::EepromChip chip, unsigned busy_writes);

    // The master's lines after a bus write. When both change at once, SDA is taken before a
    // rising SCL and after a falling one, so that a bit can go out with its clock edge; START and
    // STOP need SDA to change on its own while SCL is high. `drop_writes`: a write cycle happens
    // (the chip ACKs and goes busy) but the memory keeps its bytes.
    void drive(bool scl, bool sda, std::vector<uint8_t> &memory, bool drop_writes);
    // The SDA line as the master reads it: low while either side pulls it low.
    bool sda() const { return sda_master_ && sda_out_; }
    // One bus write's time passes.
    void tick();
    bool busy() const { return busy_left_ > 0; }
    // Lines released and a transfer abandoned (a reset of the cartridge); a write cycle that runs
    // goes on.
    void reset();

  private:
    enum class Mode { idle, ignore, receive, transmit };
    enum class Expect { control, address_high, address_low, data };

    void change_sda(bool sda, std::vector<uint8_t> &memory, bool drop_writes);
    void start();
    void stop(std::vector<uint8_t> &memory, bool drop_writes);
    void clock_rise();
    void clock_fall(const std::vector<uint8_t> &memory);
    bool take_byte(); // the byte in shift_ is complete; returns whether to ACK it
    bool take_control_byte();
    void load_byte(const std::vector<uint8_t> &memory);

    const saves::ChipFacts &chip_;
    unsigned busy_writes_;
    bool scl_ = true;
    bool sda_master_ = true;
    bool sda_out_ = true; // released
    Mode mode_ = Mode::idle;
    Expect expect_ = Expect::control;
    unsigned clocks_ = 0; // rising edges of the current byte and its ACK (0..9)
    uint8_t shift_ = 0;
    bool ack_ = false;
    bool transmit_after_ack_ = false;
    bool master_acked_ = false;
    uint8_t out_ = 0;
    uint32_t block_ = 0; // word-address bits above 7 from the device byte
    uint32_t address_ = 0;
    std::vector<std::pair<uint32_t, uint8_t>> page_; // bytes of a page write, until STOP
    unsigned busy_left_ = 0;
};

} // namespace sim
