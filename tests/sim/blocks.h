// Command blocks as the host sends them, built independently of the model's decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/model/device_model.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;

// A 512-byte block: marker, group, code, `params` from byte 3, CRC in 510 (high), 511 (low).
inline Bytes block(uint8_t group, uint8_t code, std::initializer_list<uint8_t> params = {}) {
    // The block starts zero-filled, so bytes that no parameter sets stay zero. The CRC bytes stay
    // zero until seal is called.
    Bytes b(sim::kBlockSize, 0);
    b[0] = 0x5A;
    b[1] = group;
    b[2] = code;
    std::size_t at = 3;
    for (uint8_t p : params)
        b[at++] = p;
    return b;
}

inline void seal(Bytes &b, std::size_t at = 0) {
    // The CRC covers bytes at..at+509, everything except the CRC itself. The at argument lets a
    // block inside a longer buffer be sealed in place.
    const uint16_t crc = sim::crc16_xmodem(b.data() + at, 510);
    b[at + 510] = uint8_t(crc >> 8);
    b[at + 511] = uint8_t(crc);
}

inline Bytes sealed(Bytes b) {
    seal(b);
    return b;
}

inline Bytes init_bus() {
    return sealed(block(0x13, 0x01));
}

inline Bytes bus_write(uint32_t address, uint16_t value) {
    // Bytes 3-6 hold the address, low byte first. Bytes 7-8 hold a word count of 1, and bytes 9-10
    // hold the value, low byte first.
    return sealed(block(0x13, 0x06,
                        {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                         uint8_t(address >> 24), 1, 0, uint8_t(value), uint8_t(value >> 8)}));
}

inline Bytes flash_command(uint8_t code, uint32_t address) {
    return sealed(block(
        0xF0, code,
        {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16), uint8_t(address >> 24)}));
}

inline Bytes maintenance(uint8_t code) {
    return sealed(block(0xF0, code));
}

inline Bytes set_boot_flag(bool on) {
    // The flag is byte 4 of a four-byte parameter; the mailbox tests refuse {1, 0, 0, 0}.
    return sealed(block(0xF0, 0x07, {0, uint8_t(on ? 1 : 0), 0, 0}));
}

// write_pages blocks for `data` at `address`, 256 bytes a block, every byte XOR serial[A % 8].
inline Bytes write_pages(uint32_t address, const Bytes &data,
                         const std::array<uint8_t, 8> &serial) {
    Bytes out;
    // For example, 300 bytes give two blocks: 256 bytes at address and 44 bytes at address + 256.
    for (std::size_t done = 0; done < data.size(); done += 256) {
        const std::size_t n = std::min<std::size_t>(256, data.size() - done);
        const uint32_t a = address + uint32_t(done);
        // Bytes 3-6 hold the block's own address and bytes 7-8 its data length n, both low byte
        // first. The data starts at byte 12.
        Bytes b = block(0xF0, 0xE4,
                        {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
                         uint8_t(n), uint8_t(n >> 8)});
        for (std::size_t i = 0; i < n; ++i)
            b[12 + i] = uint8_t(data[done + i] ^ serial[(a + i) % 8]);
        seal(b);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace simtest
