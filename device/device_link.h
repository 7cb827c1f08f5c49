// The link to the dumper: the records that discovery fills for the drive it found, and the three
// file operations through which every access to the dumper's files goes. A found dumper is a
// value (see dumper.h, update_dumper.h) that carries its record; nothing of it is kept
// process-wide. Every operation returns non-zero on success and 0 on failure, never throws and
// never says why; callers turn a 0 into their own console line.
#pragma once

#include "dumper_trace.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The driver-mode drive of the cartridge operations (Info, dumps), as find_device filled it.
struct DeviceLink {
    char drive_root[20];
    uint8_t firmware_identity[20];
    char volume_label[20];
    uint8_t scratch_sector[1024];
    // The dumper found, so that no command goes to a drive that took its letter.
    DumperTrace trace;
};

// The update-mode drive of the firmware update, as find_update_device filled it.
struct UpdateLink {
    char update_letter;
    uint8_t update_identity[17];
    DumperTrace trace;
};

uint16_t block_crc16(const uint8_t *block, int32_t length);
uint32_t write_whole_file(const char *path, const uint8_t *data, uint32_t length);
uint32_t read_at_offset(const char *path, uint8_t *buffer, uint32_t length, int32_t offset);
uint32_t read_window(const char *path, uint8_t *buffer, uint32_t length, int32_t offset);

// A fixed-size device text (a label, an identity) up to its first zero byte.
std::string device_text(const void *field, std::size_t size);
