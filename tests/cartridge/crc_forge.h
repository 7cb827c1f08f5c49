// Cartridge heads with a chosen CRC-32, so catalogue lookups can be tested without game data.
#pragma once

#include "crc32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// 8192 bytes of filler whose last four bytes are set so that the CRC-32 of all of them is `key`.
inline std::vector<uint8_t> head_with_crc32(uint32_t key, uint8_t filler = 0x4E) {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    std::vector<uint8_t> head(8192, filler);
    uint32_t state = 0xFFFFFFFFu; // register after the first 8188 bytes
    for (std::size_t i = 0; i < head.size() - 4; ++i)
        state = (state >> 8) ^ table[(state ^ head[i]) & 0xFF];
    // Walk back from the wanted register through four table steps; each step's top byte names
    // its table entry, since the top bytes of the 256 entries are all different.
    uint32_t wanted = key ^ 0xFFFFFFFFu;
    for (int step = 0; step < 4; ++step) {
        uint32_t index = 0;
        while ((table[index] >> 24) != (wanted >> 24))
            ++index;
        wanted = ((wanted ^ table[index]) << 8) | index;
    }
    const uint32_t patch = wanted ^ state;
    for (int i = 0; i < 4; ++i)
        head[head.size() - 4 + i] = static_cast<uint8_t>(patch >> (8 * i));
    return head;
}
