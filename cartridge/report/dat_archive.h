// A DAT file as a user brings it: the .dat or .xml itself, or the .zip that preservation groups
// publish it in. The zip is read with libarchive and taken only as such an archive is made: one
// .dat or .xml file in it, no entry whose path leaves the archive, no links, and nothing that
// unpacks past the size limit. Only the DAT's bytes are unpacked; nothing is written anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace proof {

// The largest DAT taken, and the most that a zip's entries may unpack to together; the biggest
// published DAT files are a few megabytes.
inline constexpr std::uint64_t kDatSizeLimit = 64u << 20;

enum class DatArchiveRefusal {
    unreadable,   // the file cannot be opened or read, or is no regular file
    too_large,    // the file, the DAT or the zip's entries together exceed kDatSizeLimit
    damaged,      // the zip cannot be read through (libarchive's words in `detail`)
    no_dat,       // the zip holds no .dat or .xml file
    several_dats, // the zip holds more than one (`detail`: the second)
    unsafe_path,  // an entry's path is absolute or has a `..` part (`detail`: the path)
    link,         // an entry is a link or another file that is not plain (`detail`: the path)
};

struct DatArchiveResult {
    // Nothing when the DAT was read.
    std::optional<DatArchiveRefusal> refusal;
    // With a refusal: the entry it concerns, or libarchive's message; may be empty.
    std::string detail;
    // The DAT's file name without folders: the zip entry's, or the name the file was given as.
    std::string name;
    // The DAT's bytes as they are; what they hold is the DAT reader's to judge.
    std::string bytes;

    bool ok() const { return !refusal; }
};

// Reads the file at `path`: a zip (told by its first bytes, or named .zip) is opened as above,
// any other file is taken as the DAT itself.
DatArchiveResult read_dat_archive(const std::string &path);

// The same for a file's bytes already in memory; `name` is the file's name. `limit` stands
// for kDatSizeLimit, smaller where a test or a fuzzer wants to reach it with small inputs.
DatArchiveResult read_dat_archive(const uint8_t *data, std::size_t size, const std::string &name,
                                  uint64_t limit = kDatSizeLimit);

} // namespace proof
