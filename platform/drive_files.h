// The dumper's files, used only as what they must be: regular files in the root folder of the
// drive's mount. A drive is outside input. A stick whose file system has links, FIFOs or device
// nodes can put any of them under the dumper's names; following a link would read or overwrite
// a file of the user's, and opening a FIFO would wait for ever. So every access opens the
// drive's root folder without following a link and checks that it is the root of the drive's
// mount, then opens the file relative to it without following a link and without waiting, and
// uses it only when it is a regular file. Nothing is created but a written file that did not
// exist, and nothing is truncated before it is known to be a regular file of the drive.
//
// Nothing is kept open between calls, so that the drive can be ejected at any time.
#pragma once

#include "drive_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum class DriveFileReason {
    ok,
    // What a drive that is no dumper, or a dumper that went away, gives: nothing to warn of.
    no_drive, // the drive letter names no drive
    missing,  // no file of that name, or the drive's root folder is gone
    failed,   // the call on the file failed; `error` says why
    // Refusals: the drive holds what a dumper's drive never does.
    not_mount_root, // the drive's root folder is not the root of the drive's mount
    symbolic_link,
    fifo,
    directory,
    device_file, // a character or block device node
    socket,
};

struct DriveFileStatus {
    DriveFileReason reason = DriveFileReason::ok;
    // The file (or, for not_mount_root, the root folder) as this machine names it; "X:" for
    // no_drive.
    std::string path;
    int error = 0; // errno, for `failed`

    bool ok() const { return reason == DriveFileReason::ok; }
    // True for the refusals, which the user should hear of.
    bool refused() const;
    // One line for the user: what the path is, e.g. "/media/u/DUMPER/CMD.CMD is a symbolic
    // link; a dumper's drive never holds one." Empty when ok.
    std::string text() const;
};

struct DriveFileResult {
    int64_t count = -1; // bytes read (0 at the end of the file) or written; -1 unless ok
    DriveFileStatus status;
};

// What the file `name` in the drive's root folder is, found without opening it: ok for a regular
// file, else why a read or a write of it would not use it. For a drive that must hold the file
// before anything is sent to it.
DriveFileStatus look_at_drive_file(const Drive &drive, const std::string &name);

// Reads up to `length` bytes at `offset` of the file `name` in the drive's root folder,
// bypassing the page cache; an offset or length that the device cannot serve uncached fails.
// A file that does not exist is not created.
DriveFileResult read_drive_file(const Drive &drive, const std::string &name, void *buffer,
                                size_t length, int64_t offset);

// Replaces the contents of the file `name` in the drive's root folder with `length` bytes, in
// one write, and flushes them to the device before returning. Creates the file when it does
// not exist.
DriveFileResult write_drive_file(const Drive &drive, const std::string &name, const void *data,
                                 size_t length);

// The same for a drive path "X:\NAME" (or "x:/NAME"): the file NAME in the root folder of the
// drive that has the letter X now. A path with folders in it fails with EINVAL.
DriveFileStatus look_at_drive_file(const char *path);
DriveFileResult read_drive_file(const char *path, void *buffer, size_t length, int64_t offset);
DriveFileResult write_drive_file(const char *path, const void *data, size_t length);
