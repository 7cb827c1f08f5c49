// Driving a DeviceModel the way the host's file writes and unbuffered reads do.
#pragma once

#include "tests/sim/blocks.h"

namespace simtest {

// One command sent as the host sends it: CMD.CMD created or truncated, one write, closed.
inline sim::IoResult send(sim::DeviceModel &model, const Bytes &blocks) {
    model.truncate_command_file();
    const sim::IoResult written = model.write_command_file(0, blocks.data(), blocks.size());
    model.close_command_file();
    return written;
}

inline Bytes read_file(sim::DeviceModel &model, sim::DeviceFile file, uint64_t offset,
                       std::size_t length) {
    Bytes out(length);
    const sim::IoResult n = model.read(file, offset, out.data(), length);
    out.resize(n < 0 ? 0 : std::size_t(n));
    return out;
}

inline Bytes read_dump(sim::DeviceModel &model, uint64_t offset, std::size_t length) {
    return read_file(model, sim::DeviceFile::Dump, offset, length);
}

// A cartridge image whose every byte tells where it lies: no two 512 KiB banks alike.
inline Bytes numbered_rom(std::size_t size) {
    Bytes rom(size);
    for (std::size_t i = 0; i < size; ++i)
        rom[i] = uint8_t((i >> 19) * 16 + (i & 0x0F) + (i >> 9));
    return rom;
}

} // namespace simtest
