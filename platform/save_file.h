// Saving a dump: a check before the cartridge is read that the file can be written, and the
// write itself, which never leaves a half-written file under the chosen name. Paths are 8-bit
// texts in the system's local encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class SaveProblem {
    none,
    no_folder,           // the folder of the file does not exist
    folder_not_writable, // no permission, or a read-only filesystem
    is_a_folder,         // the chosen name is a folder
    no_space,            // less free space than the dump needs
    link_loop,           // the name is a symbolic link that never ends at a file
};

struct SaveCheck {
    SaveProblem problem = SaveProblem::none;
    std::string folder;      // the folder the file goes into, after following links
    uint64_t free_bytes = 0; // what the filesystem has for this user, when that was asked
};

// Whether `size` bytes can be saved under `path` now. A symbolic link is judged by the file it
// leads to.
SaveCheck check_save_target(const std::string &path, uint64_t size);

// Writes the bytes to a temporary file beside the target, flushes it to the disk, renames it
// over the target and flushes the folder, so that the target is either the old file or the
// complete new one, also after a crash or a power cut. A symbolic link is followed: its target
// is replaced and the link stays. A replaced file keeps its permission bits (and its owner,
// where this user may give it). False when the file could not be saved; the old file is then
// unchanged and no temporary file is left.
bool replace_file_durably(const std::string &path, const uint8_t *data, size_t size);

// The temporary file's name for a target named `name`: hidden, and ending in neither the
// target's name nor its extension, so that it never passes for a finished dump. `owner` is the
// process that writes it. Saving removes the temporary files that ended processes left beside
// the target.
std::string temporary_name(const std::string &name, long owner, unsigned attempt);
