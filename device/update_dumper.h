// The dumper as the firmware update talks to it: the drive that find_update_device found and
// the maintenance commands. Each command goes only to that dumper; when its letter no longer
// leads to it, it is looked for on every drive, and a refused command is not sent and counts as
// failed.
#pragma once

#include "device_link.h"

#include <cstdint>
#include <string>

class UpdateDumper {
  public:
    // A dumper of `found`; only a record that discovery filled has a dumper to talk to.
    explicit UpdateDumper(const UpdateLink &found);

    int read_serial(uint8_t *buffer, uint32_t length);
    uint32_t set_boot_flag(int flag);
    uint32_t update_init();
    uint32_t erase_page(uint32_t address);
    uint32_t read_page_checksum(uint32_t address);
    uint32_t write_pages(uint32_t address, const uint8_t *data, uint32_t length);
    uint32_t reboot_device();
    // Stamps the blocks (marker and checksum) and writes them to CMD.CMD in one write.
    uint32_t send_update_blocks(uint8_t *blocks, uint32_t length);

    // After reboot_device: looks once, now, for the dumper coming back with an identity that
    // begins with `identity_start` (any identity when null); from then on maintenance commands
    // go only to a dumper with such an identity until it has been found. 1 when it is there (at
    // update_letter(), which may have changed), 0 when it is not, or not yet.
    int find_restarted_device(const char *identity_start);

    // The drive letter commands go to now, in the case discovery was given it.
    char update_letter() const { return link.update_letter; }
    // The identity the dumper showed when it was last found.
    std::string identity() const;

    // True when the last look at the dumper found it gone from the mount table or its files
    // failing: after a failed operation, the dumper stopped answering.
    bool stopped_answering() const;

    // The record as discovery filled it and the commands use it.
    const UpdateLink &record() const { return link; }

  private:
    uint32_t send_command(uint8_t code, uint32_t parameter = 0);
    uint32_t read_answer(uint8_t *buffer, uint32_t length);

    UpdateLink link;
};
