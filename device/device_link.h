// The link to the dumper: one process-wide record and the plain functions that speak to the
// dumper's three files. Every function returns non-zero on success and 0 on failure, never
// throws and never says why; callers turn a 0 into their own console line.
#pragma once

#include "dumper_trace.h"

#include <cstdint>

using BusWriteSlot = int32_t (*)(const int32_t *addresses, const int32_t *values, int32_t count);
using BusReadSlot = int32_t (*)(int32_t offset, uint8_t *buffer, uint32_t length);

struct DeviceLink {
    char drive_root[20];
    uint8_t firmware_identity[20];
    char volume_label[20];
    uint8_t scratch_sector[1024];
    char update_letter;
    uint8_t update_identity[17];
    BusWriteSlot bus_write;
    BusReadSlot bus_read;
    // The dumper each mode found, so that no command goes to a drive that took its letter.
    DumperTrace driver_trace;
    DumperTrace update_trace;
};

// The one record of the process; all zero at start.
extern DeviceLink device_link;

// Command blocks and transfer files.
uint32_t send_blocks(uint8_t *blocks, uint32_t length);
uint32_t send_update_blocks(uint8_t *blocks, uint32_t length);
uint16_t block_crc16(const uint8_t *block, int32_t length);
uint32_t write_whole_file(const char *path, const uint8_t *data, uint32_t length);
uint32_t read_at_offset(const char *path, uint8_t *buffer, uint32_t length, int32_t offset);
uint32_t read_window(const char *path, uint8_t *buffer, uint32_t length, int32_t offset);

// Discovery and identity.
bool find_device(const char *start);
void copy_volume_label(char *out);
void copy_firmware_identity(uint8_t *out);
int find_update_device(char letter, const uint8_t *prefix);
int probe_update_drive(char letter, const uint8_t *prefix);

// Cartridge bus.
uint32_t init_bus();
int32_t bus_write(const int32_t *addresses, const int32_t *values, int32_t count);
int32_t bus_read(int32_t offset, uint8_t *buffer, uint32_t length);

// Maintenance commands of the firmware update (update-mode drive).
int read_serial(uint8_t *buffer, uint32_t length);
uint32_t set_boot_flag(int flag);
uint32_t update_init();
uint32_t erase_page(uint32_t address);
uint32_t read_page_checksum(uint32_t address);
uint32_t write_pages(uint32_t address, const uint8_t *data, uint32_t length);
uint32_t reboot_device();

// Following the dumper. Every cartridge command and read goes only to the mount on which
// find_device found the dumper; every maintenance command only to the dumper that
// find_update_device found, which the link looks for on every drive when its letter no longer
// leads to it. A refused command is not sent and counts as failed.
//
// After reboot_device: looks once, now, for the dumper coming back with an identity that begins
// with `identity_start` (any identity when null); from then on maintenance commands go only to
// a dumper with such an identity until it has been found. 1 when it is there (at
// `update_letter`, which may have changed), 0 when it is not, or not yet.
int find_restarted_device(const char *identity_start);
// True when the last look at the dumper found it gone from the mount table or its files
// failing: after a failed operation, the dumper stopped answering. Driver mode, update mode.
bool dumper_stopped_answering();
bool update_dumper_stopped_answering();
