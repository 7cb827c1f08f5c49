// CRC-32 (IEEE 802.3): the key by which the game catalogue knows a cartridge, and one of the
// hashes by which a dump is compared with the databases.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of the first `length` bytes of `data`; 0 when `length` is 0 or negative.
uint32_t buffer_crc32(const uint8_t *data, int32_t length);

// The same CRC-32, eight bytes a step through tables derived from the same one, for whole dumps:
// a byte at a time costs more than MD5 on a 4 MiB dump.
uint32_t crc32_sliced(const uint8_t *data, std::size_t length);
