// The dumper's service commands, used only by the firmware update: each is one or more command
// blocks of group 0xF0 sent to the update-mode drive; two of them leave an answer at offset 0
// of the identity file, read right after sending.
#include "device_link.h"

#include "dumper_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t block_size = 512;
constexpr uint8_t maintenance_group = 0xF0;
constexpr uint8_t code_read_serial = 0x04;
constexpr uint8_t code_set_boot_flag = 0x07;
constexpr uint8_t code_update_init = 0x0A;
constexpr uint8_t code_erase_page = 0xE0;
constexpr uint8_t code_read_page_checksum = 0xE2;
constexpr uint8_t code_write_pages = 0xE4;
constexpr uint8_t code_reboot = 0xFF;

constexpr uint32_t chunk_size = 256;
constexpr uint32_t chunk_data_offset = 12;

void put_le32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// One zeroed block with the command code and an optional 32-bit parameter at bytes 3 to 6.
uint32_t send_command(uint8_t code, uint32_t parameter = 0) {
    uint8_t block[block_size] = {};
    block[1] = maintenance_group;
    block[2] = code;
    put_le32(block + 3, parameter);
    return send_update_blocks(block, block_size);
}

// Reads the answer of the last command from offset 0 of the identity file.
uint32_t read_answer(uint8_t *buffer, uint32_t length) {
    char path[16];
    std::snprintf(path, sizeof path, "%c:\\P-DRIVER.DMP", device_link.update_letter);
    const uint32_t count = read_window(path, buffer, length, 0);
    if (count == 0)
        trace_failed_access(device_link.update_trace);
    return count;
}

} // namespace

int read_serial(uint8_t *buffer, uint32_t length) {
    if (send_command(code_read_serial) == 0)
        return 0;
    return read_answer(buffer, length) != 0 ? 1 : 0;
}

uint32_t set_boot_flag(int flag) {
    // The flag sits in byte 4: 00 01 00 00 sets it, all zero clears it.
    return send_command(code_set_boot_flag, flag != 0 ? 0x100u : 0u);
}

uint32_t update_init() {
    return send_command(code_update_init);
}

uint32_t erase_page(uint32_t address) {
    return send_command(code_erase_page, address);
}

uint32_t read_page_checksum(uint32_t address) {
    // Without the command the identity file still holds the previous answer, the checksum of
    // another page; banks with the same contents (blank padding) share checksums, so that stale
    // answer could pass an unwritten bank as right. 0 shows as a mismatch instead.
    if (send_command(code_read_page_checksum, address) == 0)
        return 0;
    uint8_t answer[2] = {};
    if (read_answer(answer, sizeof answer) == 0)
        return 0;
    return uint32_t(answer[0]) + 256u * uint32_t(answer[1]);
}

uint32_t write_pages(uint32_t address, const uint8_t *data, uint32_t length) {
    const uint32_t chunks = (length + chunk_size - 1) / chunk_size;
    // At least one block of storage, so that an empty command never hands on a null buffer.
    std::vector<uint8_t> blocks(std::max(chunks, 1u) * block_size, 0);
    for (uint32_t k = 0; k < chunks; ++k) {
        uint8_t *block = blocks.data() + k * block_size;
        const uint32_t done = k * chunk_size;
        const uint32_t count = std::min(length - done, chunk_size);
        block[1] = maintenance_group;
        block[2] = code_write_pages;
        put_le32(block + 3, address + done);
        block[7] = uint8_t(count);
        block[8] = uint8_t(count >> 8);
        std::memcpy(block + chunk_data_offset, data + done, count);
    }
    return send_update_blocks(blocks.data(), chunks * block_size);
}

uint32_t reboot_device() {
    const uint32_t written = send_command(code_reboot);
    trace_restart();
    return written;
}
