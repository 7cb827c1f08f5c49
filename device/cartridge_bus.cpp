// The cartridge bus: the bus-init command, bus writes and reads of the cartridge window.
#include "device_protocol.h"
#include "dumper.h"

#include "dumper_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using protocol::block_size;
// Reads of at least this many bytes go straight into the caller's buffer; shorter ones pass
// through the record's 1024-byte scratch sector.
constexpr uint32_t direct_read_minimum = 1024;

} // namespace

Dumper::Dumper(const DeviceLink &found) : link(found) {}

uint32_t Dumper::init_bus() {
    // Byte 0 and the checksum stay zero here; send_blocks stamps them.
    uint8_t block[block_size] = {};
    block[1] = protocol::bus_group;
    block[2] = protocol::code_bus_init;
    return send_blocks(block, block_size);
}

int32_t Dumper::bus_write(const int32_t *addresses, const int32_t *values, int32_t count) {
    // The result counts the bytes written in 32 bits, which bounds the number of pairs.
    constexpr int32_t most_pairs = std::numeric_limits<int32_t>::max() / block_size;
    if (!addresses || !values || count <= 0 || count > most_pairs)
        return 0;
    // All blocks share one buffer, so send_blocks writes them to CMD.CMD in a single write.
    std::vector<uint8_t> blocks(static_cast<size_t>(count) * block_size, 0);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *block = blocks.data() + static_cast<size_t>(i) * block_size;
        block[1] = protocol::bus_group;
        block[2] = protocol::code_bus_write;
        protocol::put_le32(block + protocol::parameter_offset, static_cast<uint32_t>(addresses[i]));
        protocol::put_le16(block + protocol::bus_write_count_offset, 1);
        // Only the low 16 bits go out: a value of 0x12345 is sent as 0x2345.
        protocol::put_le16(block + protocol::bus_write_data_offset,
                           static_cast<uint16_t>(values[i] & 0xFFFF));
    }
    return static_cast<int32_t>(send_blocks(blocks.data(), static_cast<uint32_t>(blocks.size())));
}

int32_t Dumper::bus_read(int32_t offset, uint8_t *buffer, uint32_t length) {
    // Nothing is read, and 0 returned, unless the length fits the int32 result and the dumper is
    // still on the mount where it was found.
    if (!buffer || length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        !driver_mount_in_place(link.trace, link.drive_root[0]))
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "%s\\%s", link.drive_root, protocol::dump_file);
    uint32_t delivered = 0;
    if (length >= direct_read_minimum) {
        delivered = read_at_offset(path, buffer, length, offset);
    } else {
        // A short read fetches up to a whole scratch sector and copies only what was asked: length
        // 100 reads up to 1024 bytes at `offset` and copies min(100, count).
        const uint32_t count =
            read_at_offset(path, link.scratch_sector, sizeof link.scratch_sector, offset);
        delivered = std::min(length, count);
        std::memcpy(buffer, link.scratch_sector, delivered);
    }
    // A short delivery has the trace recheck the drive, so stopped_answering tells whether the
    // dumper went away.
    if (delivered < length)
        trace_failed_access(link.trace);
    return static_cast<int32_t>(delivered);
}

std::string Dumper::drive_root() const {
    // device_text stops at the first zero byte, or at the field's size when there is none.
    return device_text(link.drive_root, sizeof link.drive_root);
}

std::string Dumper::volume_label() const {
    return device_text(link.volume_label, sizeof link.volume_label);
}

std::string Dumper::firmware_identity() const {
    return device_text(link.firmware_identity, sizeof link.firmware_identity);
}

bool Dumper::stopped_answering() const {
    return link.trace.stopped_answering;
}
