// The dumper as the cartridge bus of a mapper script: reads of its cartridge window and its bus
// writes.
#pragma once

#include "cartridge_bus.h"
#include "dumper.h"

class DumperBus final : public CartridgeBus {
  public:
    explicit DumperBus(Dumper &dumper) : dumper(dumper) {}

    int32_t read(int32_t address, uint8_t *into, uint32_t length) override {
        return dumper.bus_read(address, into, length);
    }
    bool write(const int32_t *addresses, const int32_t *values, int32_t count) override {
        return dumper.bus_write(addresses, values, count) != 0;
    }

  private:
    Dumper &dumper;
};
