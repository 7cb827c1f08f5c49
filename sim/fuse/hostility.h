// Ways the simulated drive turns against the host that uses it, to show that the host holds
// out: dumper's files that are something else than files, and a dumper that stops answering.
// Plain values; the FUSE server acts them out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

enum class HostileShape {
    Link,      // a symbolic link to `target`; the server never follows it itself
    Fifo,      // a named pipe: opening it for reading waits for a writer
    Directory, // an empty folder
    Device,    // a character device node with the numbers of /dev/null
};

struct HostileFile {
    HostileShape shape = HostileShape::Link;
    std::string target;
};

struct Hostility {
    // The dumper stops answering at this read of DUMP.ROM (1 = the first): that read, and every
    // later read or write of its files, gets no answer until the server stops (the caller then
    // gets EIO) or the drive is unplugged (EIO; plugged in again, it answers and counts afresh).
    // A caller that gets a signal meanwhile gets EINTR, so that a process can still be ended.
    std::optional<uint64_t> hang_after_reads;
    // The dumper's files, by name (kCommandFileName, ...), that are something else.
    std::map<std::string, HostileFile> files;
};

} // namespace sim
