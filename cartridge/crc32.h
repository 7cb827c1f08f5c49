// CRC-32 (IEEE 802.3): the key by which the game catalogue knows a cartridge.
#pragma once

#include <cstdint>

// CRC-32 of the first `length` bytes of `data`; 0 when `length` is 0 or negative.
uint32_t buffer_crc32(const uint8_t *data, int32_t length);
