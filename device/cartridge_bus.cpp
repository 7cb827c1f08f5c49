// The cartridge bus: the bus-init command, bus writes and reads of the cartridge window.
#include "device_link.h"

#include "dumper_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t block_size = 512;
constexpr uint8_t bus_group = 0x13;
constexpr uint8_t bus_init_code = 0x01;
constexpr uint8_t bus_write_code = 0x06;
constexpr uint32_t direct_read_minimum = 1024;

void put_le32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

uint32_t init_bus() {
    device_link.bus_write = &bus_write;
    device_link.bus_read = &bus_read;
    uint8_t block[block_size] = {};
    block[1] = bus_group;
    block[2] = bus_init_code;
    return send_blocks(block, block_size);
}

int32_t bus_write(const int32_t *addresses, const int32_t *values, int32_t count) {
    // The result counts the bytes written in 32 bits, which bounds the number of pairs.
    constexpr int32_t most_pairs = std::numeric_limits<int32_t>::max() / block_size;
    if (!addresses || !values || count <= 0 || count > most_pairs)
        return 0;
    std::vector<uint8_t> blocks(static_cast<size_t>(count) * block_size, 0);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *block = blocks.data() + static_cast<size_t>(i) * block_size;
        block[1] = bus_group;
        block[2] = bus_write_code;
        put_le32(block + 3, static_cast<uint32_t>(addresses[i]));
        block[7] = 0x01;
        block[8] = 0x00;
        block[9] = static_cast<uint8_t>(values[i] & 0xFF);
        block[10] = static_cast<uint8_t>((values[i] >> 8) & 0xFF);
    }
    return static_cast<int32_t>(send_blocks(blocks.data(), static_cast<uint32_t>(blocks.size())));
}

namespace {

uint32_t read_cartridge(int32_t offset, uint8_t *buffer, uint32_t length) {
    char path[64];
    std::snprintf(path, sizeof path, "%s\\DUMP.ROM", device_link.drive_root);
    if (length >= direct_read_minimum)
        return read_at_offset(path, buffer, length, offset);
    const uint32_t count =
        read_at_offset(path, device_link.scratch_sector, sizeof device_link.scratch_sector, offset);
    const uint32_t delivered = std::min(length, count);
    std::memcpy(buffer, device_link.scratch_sector, delivered);
    return delivered;
}

} // namespace

int32_t bus_read(int32_t offset, uint8_t *buffer, uint32_t length) {
    if (!buffer || length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        !driver_mount_in_place())
        return 0;
    const uint32_t delivered = read_cartridge(offset, buffer, length);
    if (delivered < length)
        trace_failed_access(device_link.driver_trace);
    return static_cast<int32_t>(delivered);
}
