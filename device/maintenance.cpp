// The dumper's service commands, used only by the firmware update: each is one or more command
// blocks of group 0xF0 sent to the update-mode drive; two of them leave an answer at offset 0
// of the identity file, read right after sending.
#include "device_protocol.h"
#include "update_dumper.h"

#include "dumper_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace protocol;

namespace {

constexpr uint32_t block_bytes = block_size;
constexpr uint32_t chunk_size = write_chunk_size;

} // namespace

UpdateDumper::UpdateDumper(const UpdateLink &found) : link(found) {}

// One zeroed block with the command code and an optional 32-bit parameter at bytes 3 to 6.
uint32_t UpdateDumper::send_command(uint8_t code, uint32_t parameter) {
    uint8_t block[block_bytes] = {};
    block[1] = maintenance_group;
    block[2] = code;
    put_le32(block + parameter_offset, parameter);
    return send_update_blocks(block, block_bytes);
}

// Reads the answer of the last command from offset 0 of the identity file.
uint32_t UpdateDumper::read_answer(uint8_t *buffer, uint32_t length) {
    char path[64];
    std::snprintf(path, sizeof path, "%c:\\%s", link.update_letter, identity_file);
    const uint32_t count = read_window(path, buffer, length, 0);
    if (count == 0)
        trace_failed_access(link.trace);
    return count;
}

int UpdateDumper::read_serial(uint8_t *buffer, uint32_t length) {
    if (send_command(code_read_serial) == 0)
        return 0;
    return read_answer(buffer, length) != 0 ? 1 : 0;
}

uint32_t UpdateDumper::set_boot_flag(int flag) {
    return send_command(code_set_boot_flag, flag != 0 ? boot_flag_set : 0u);
}

uint32_t UpdateDumper::update_init() {
    return send_command(code_update_init);
}

uint32_t UpdateDumper::erase_page(uint32_t address) {
    return send_command(code_erase_page, address);
}

uint32_t UpdateDumper::read_page_checksum(uint32_t address) {
    // Without the command the identity file still holds the previous answer, the checksum of
    // another page; banks with the same contents (blank padding) share checksums, so that stale
    // answer could pass an unwritten bank as right. 0 shows as a mismatch instead.
    if (send_command(code_read_page_checksum, address) == 0)
        return 0;
    uint8_t answer[2] = {};
    if (read_answer(answer, sizeof answer) == 0)
        return 0;
    return get_le16(answer);
}

uint32_t UpdateDumper::write_pages(uint32_t address, const uint8_t *data, uint32_t length) {
    const uint32_t chunks = (length + chunk_size - 1) / chunk_size;
    // At least one block of storage, so that an empty command never hands on a null buffer.
    std::vector<uint8_t> blocks(std::max(chunks, 1u) * block_bytes, 0);
    for (uint32_t k = 0; k < chunks; ++k) {
        uint8_t *block = blocks.data() + k * block_bytes;
        const uint32_t done = k * chunk_size;
        const uint32_t count = std::min(length - done, chunk_size);
        block[1] = maintenance_group;
        block[2] = code_write_pages;
        put_le32(block + parameter_offset, address + done);
        put_le16(block + write_length_offset, uint16_t(count));
        std::memcpy(block + write_data_offset, data + done, count);
    }
    return send_update_blocks(blocks.data(), chunks * block_bytes);
}

uint32_t UpdateDumper::reboot_device() {
    const uint32_t written = send_command(code_reboot);
    trace_restart(link.trace);
    return written;
}

int UpdateDumper::find_restarted_device(const char *identity_start) {
    return find_restarted_dumper(link.trace, link.update_letter, identity_start) ? 1 : 0;
}

std::string UpdateDumper::identity() const {
    return device_text(link.trace.identity.data(), link.trace.identity.size());
}

bool UpdateDumper::stopped_answering() const {
    return link.trace.stopped_answering;
}
