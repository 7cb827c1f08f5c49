// How a mapper script reaches the cartridge: the one road of its reads and writes. The script
// host calls it from the natives and knows nothing of what is behind it; the engine puts the
// dumper there, or a bus that wraps it. A native that reaches the cartridge in a new way gets its
// operation here.
#pragma once

#include <cstdint>

class CartridgeBus {
  public:
    // Reads `length` bytes at cartridge `address` into `into`; returns the bytes delivered, from
    // 0 (nothing came) to `length`.
    virtual int32_t read(int32_t address, uint8_t *into, uint32_t length) = 0;
    // The bus writes of `count` pairs, in order: the low 16 bits of each value at its address.
    // False when the dumper did not take them.
    virtual bool write(const int32_t *addresses, const int32_t *values, int32_t count) = 0;

  protected:
    ~CartridgeBus() = default;
};
