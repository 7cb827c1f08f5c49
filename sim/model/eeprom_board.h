// The serial EEPROM boards: where each family takes SCL and SDA from the bus writes and where
// it shows the chip's SDA for reads, around an I2cEeprom.
//
//   family           SCL, SDA in (writes)                  SDA out (reads)
//   Sega             D1, D0 of a write strobing /LWR        D0 at 0x200000-0x3FFFFF
//                    at 0x200000-0x3FFFFF
//   Electronic Arts  D6, D7 likewise                        D7 at 0x200000-0x3FFFFF
//   Acclaim 16 Mbit  D1, D0 likewise                        D1 at 0x200000-0x3FFFFF
//   Acclaim 32 Mbit  D0 of an even-lane byte write (SCL),   D0 at 0x200000-0x2FFFFF while a
//                    D0 of an odd-lane byte write (SDA),    word write there with D0 = 0 has
//                    at 0x200000-0x3FFFFF                   switched the ROM out (reset: ROM)
//   Codemasters      D1, D0 of a write strobing /LWR at     D7 at 0x380000-0x3FFFFF
//                    0x300000-0x37FFFF
//
// A word write strobes /LWR too, so the boards that take /LWR writes take word writes alike. The
// other bits of a word that shows the EEPROM read 1.
#pragma once

#include <cstdint>
#include <vector>

#include "cartridge/saves/save_kinds.h"
#include "sim/model/bus_write.h"
#include "sim/model/i2c_eeprom.h"

namespace sim {

class EepromBoardModel {
  public:
    EepromBoardModel(saves::EepromBoard family, saves::EepromChip chip, unsigned busy_writes);

    void write(const BusWrite &write, std::vector<uint8_t> &memory, bool drop_writes);
    // Whether reads of `address` show the EEPROM, and the word they give there.
    bool shows(uint32_t address) const;
    uint16_t shown_word() const;
    void tick() { chip_.tick(); }
    // Lines released, the ROM shown (Acclaim 32 Mbit), the chip's transfer abandoned.
    void reset();

  private:
    saves::EepromBoard family_;
    uint32_t read_first_;
    uint32_t read_last_;
    unsigned sda_out_;
    I2cEeprom chip_;
    bool scl_ = true;
    bool sda_ = true;
    bool rom_shown_ = true;
};

} // namespace sim
