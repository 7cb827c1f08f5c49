// The cartridge bus: the bus-init command, bus writes and reads of the cartridge window.
#include "device_link.h"
#include "device_protocol.h"

#include "dumper_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using protocol::block_size;
constexpr uint32_t direct_read_minimum = 1024;

} // namespace

uint32_t init_bus() {
    device_link.bus_write = &bus_write;
    device_link.bus_read = &bus_read;
    uint8_t block[block_size] = {};
    block[1] = protocol::bus_group;
    block[2] = protocol::code_bus_init;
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
        block[1] = protocol::bus_group;
        block[2] = protocol::code_bus_write;
        // The address, then a count of one word, then the word.
        protocol::put_le32(block + protocol::parameter_offset, static_cast<uint32_t>(addresses[i]));
        protocol::put_le16(block + 7, 1);
        protocol::put_le16(block + 9, static_cast<uint16_t>(values[i] & 0xFFFF));
    }
    return static_cast<int32_t>(send_blocks(blocks.data(), static_cast<uint32_t>(blocks.size())));
}

namespace {

uint32_t read_cartridge(int32_t offset, uint8_t *buffer, uint32_t length) {
    char path[64];
    std::snprintf(path, sizeof path, "%s\\%s", device_link.drive_root, protocol::dump_file);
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
