/*
 * Models the serial EEPROM boards: each family's wiring names the bus writes that carry SCL and
 * SDA, the data bits that hold them, and the read addresses that show the chip's SDA. write turns
 * a bus write into line levels and passes both lines to the chip; shows and shown_word decide what
 * DUMP.ROM reads there. The Acclaim 32 Mbit board has its own path, with a ROM switch that hides
 * the chip.
 */
#include "sim/model/eeprom_board.h"

namespace sim {
namespace {

// Bit numbers are positions in the 16-bit data word; address ranges are inclusive.
struct Wiring {
    uint32_t write_first, write_last; // writes strobing /LWR here drive the lines
    unsigned scl, sda_in;             // data lines
    uint32_t read_first, read_last;
    unsigned sda_out;
};

constexpr Wiring kSega{0x200000, 0x3FFFFF, 1, 0, 0x200000, 0x3FFFFF, 0};
constexpr Wiring kElectronicArts{0x200000, 0x3FFFFF, 6, 7, 0x200000, 0x3FFFFF, 7};
constexpr Wiring kAcclaim16{0x200000, 0x3FFFFF, 1, 0, 0x200000, 0x3FFFFF, 1};
// Writes go to the lower half of the window, reads come from the upper half, and SDA reads back on
// bit 7.
constexpr Wiring kCodemasters{0x300000, 0x37FFFF, 1, 0, 0x380000, 0x3FFFFF, 7};

// Acclaim 32 Mbit: byte writes carry the lines, word writes switch the ROM in or out.
constexpr uint32_t kAcclaim32First = 0x200000;
constexpr uint32_t kAcclaim32Last = 0x3FFFFF;
constexpr uint32_t kAcclaim32SwitchLast = 0x2FFFFF;

const Wiring &wiring(saves::EepromBoard family) {
    switch (family) {
    case saves::EepromBoard::electronic_arts:
        return kElectronicArts;
    case saves::EepromBoard::acclaim_16m:
        return kAcclaim16;
    case saves::EepromBoard::codemasters:
        return kCodemasters;
    case saves::EepromBoard::sega:
    case saves::EepromBoard::acclaim_32m:
        break;
    }
    // acclaim_32m shares Sega's entry only so the constructor has read fields, which it then
    // overrides.
    return kSega;
}

} // namespace

EepromBoardModel::EepromBoardModel(saves::EepromBoard family, saves::EepromChip chip,
                                   unsigned busy_writes)
    : family_(family), read_first_(wiring(family).read_first), read_last_(wiring(family).read_last),
      sda_out_(wiring(family).sda_out), chip_(chip, busy_writes) {
    if (family == saves::EepromBoard::acclaim_32m) {
        read_first_ = kAcclaim32First;
        read_last_ = kAcclaim32SwitchLast;
        sda_out_ = 0;
    }
}

void EepromBoardModel::reset() {
    // Lines idle high, and the Acclaim 32 Mbit ROM is shown, so that board's chip stays hidden
    // until a switching word write.
    scl_ = sda_ = rom_shown_ = true;
    chip_.reset();
}

void EepromBoardModel::write(const BusWrite &w, std::vector<uint8_t> &memory, bool drop_writes) {
    if (family_ == saves::EepromBoard::acclaim_32m) {
        if (w.address < kAcclaim32First || w.address > kAcclaim32Last)
            return;
        // A word write switches the ROM and leaves the lines alone; above 0x2FFFFF it does
        // nothing.
        if (w.upper && w.lower) {
            if (w.address <= kAcclaim32SwitchLast)
                rom_shown_ = w.line(0);
            return;
        }
        (w.upper ? scl_ : sda_) = w.line(0);
    } else {
        const Wiring &wires = wiring(family_);
        if (!w.lower || w.address < wires.write_first || w.address > wires.write_last)
            return;
        scl_ = w.line(wires.scl);
        sda_ = w.line(wires.sda_in);
    }
    chip_.drive(scl_, sda_, memory, drop_writes);
}

bool EepromBoardModel::shows(uint32_t address) const {
    if (family_ == saves::EepromBoard::acclaim_32m && rom_shown_)
        return false;
    return address >= read_first_ && address <= read_last_;
}

uint16_t EepromBoardModel::shown_word() const {
    // All bits read 1 except sda_out_, which follows the chip's SDA: with sda_out_ 7 and SDA low,
    // the word is 0xFF7F.
    return chip_.sda() ? 0xFFFF : uint16_t(0xFFFF & ~(1u << sda_out_));
}

} // namespace sim
