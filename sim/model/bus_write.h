// A bus write as the cartridge sees it: which byte strobes fire and what the data lines carry.
// The dumper's bus_write command has no size field, so the address says it: an odd address is a
// byte write on the odd lane (/LWR), an even address a word write (/UWR and /LWR), and an even
// address with kByteWriteFlag added a byte write on the even lane alone (/UWR). A byte write puts
// the low byte of the data word on both halves of the bus, as a 68000 does.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr uint32_t kByteWriteFlag = 0x01000000; // above the cartridge's 24 address bits

struct BusWrite {
    uint32_t address = 0; // the word's even address; 0xFFFFFFFF: off the cartridge bus
    bool upper = false;   // /UWR: D15-D8, the even byte
    bool lower = false;   // /LWR: D7-D0, the odd byte
    uint16_t lines = 0;   // D15-D0

    bool line(unsigned bit) const { return (lines >> bit) & 1; }
};

inline BusWrite decode_bus_write(uint32_t address, uint16_t data) {
    BusWrite write;
    const bool byte_flag = (address & kByteWriteFlag) != 0;
    address &= ~kByteWriteFlag;
    if (address > 0xFFFFFF) {
        write.address = 0xFFFFFFFF;
        return write;
    }
    write.address = address & ~1u;
    const uint16_t byte = data & 0xFF;
    if (address & 1) {
        write.lower = true;
        write.lines = uint16_t(byte << 8 | byte);
    } else if (byte_flag) {
        write.upper = true;
        write.lines = uint16_t(byte << 8 | byte);
    } else {
        write.upper = write.lower = true;
        write.lines = data;
    }
    return write;
}

} // namespace sim
