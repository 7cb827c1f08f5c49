// The volume calls the device link is written against: present drive letters, drive type,
// volume label and the translation of "X:\NAME" paths onto the mount behind the letter.
#pragma once

#include "drive_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Bit 0 for A: up to bit 25 for Z:, set for every letter that names a drive.
uint32_t present_drive_mask();

// `root` is a drive letter and a colon ("E:", "e:", "E:\"); true for a removable drive.
bool is_removable_drive(const char *root);

// Copies the label of the drive at `root` into `out` (at most `size` - 1 characters and a
// terminator). False, with `out` left empty, when `root` names no drive.
bool read_volume_label(const char *root, char *out, size_t size);

// "X:\NAME" or "x:/NAME" becomes the path below the mount of X:; a path without a drive
// letter is kept as it is. Empty when the letter names no drive.
std::string native_path(const char *path);

// The drive whose letter starts `path` ("X:", "x:\\NAME"); none when the text starts with no
// drive letter or the letter names no drive.
std::optional<Drive> drive_of_path(const char *path);
