// The dumper as the cartridge operations talk to it: the drive that find_device found, the
// cartridge bus commands and reads of the cartridge window. Commands and reads go only to the
// mount on which the dumper was found; once it has gone, nothing more goes out.
#pragma once

#include "device_link.h"

#include <cstdint>
#include <string>

class Dumper {
  public:
    // A dumper of `found`; only a record that discovery filled has a dumper to talk to.
    explicit Dumper(const DeviceLink &found);

    // Sends the bus-init command: 512 on success.
    uint32_t init_bus();
    // One bus-write block per pair, all in one write: `count` × 512 on success.
    int32_t bus_write(const int32_t *addresses, const int32_t *values, int32_t count);
    // `length` bytes of the cartridge window at `offset`; the bytes delivered.
    int32_t bus_read(int32_t offset, uint8_t *buffer, uint32_t length);
    // Stamps the blocks (marker and checksum) and writes them to CMD.CMD in one write.
    uint32_t send_blocks(uint8_t *blocks, uint32_t length);

    // "E:", the volume label and the firmware identity, as discovery read them.
    std::string drive_root() const;
    std::string volume_label() const;
    std::string firmware_identity() const;

    // True when the last look at the dumper found it gone from the mount table or its files
    // failing: after a failed operation, the dumper stopped answering.
    bool stopped_answering() const;

    // The record as discovery filled it and the commands and reads use it.
    const DeviceLink &record() const { return link; }

  private:
    DeviceLink link;
};
