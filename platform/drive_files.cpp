#include "drive_files.h"

#include "descriptor_io.h"
#include "volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Opening never follows a link, never waits for the other end of a FIFO and never makes a
// terminal ours.
constexpr int safe_open = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

DriveFileStatus status(DriveFileReason reason, const std::string &path, int error = 0) {
    return DriveFileStatus{reason, path, error};
}

DriveFileStatus status_of_type(mode_t mode, const std::string &path) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return status(DriveFileReason::ok, path);
    case S_IFLNK:
        return status(DriveFileReason::symbolic_link, path);
    case S_IFIFO:
        return status(DriveFileReason::fifo, path);
    case S_IFDIR:
        return status(DriveFileReason::directory, path);
    case S_IFCHR:
    case S_IFBLK:
        return status(DriveFileReason::device_file, path);
    case S_IFSOCK:
        return status(DriveFileReason::socket, path);
    }
    return status(DriveFileReason::failed, path, EIO); // the kernel knows no other type
}

DriveFileStatus status_of_error(int error, const std::string &path) {
    if (error == ENOENT)
        return status(DriveFileReason::missing, path);
    if (error == ELOOP) // what O_NOFOLLOW says of a link
        return status(DriveFileReason::symbolic_link, path);
    return status(DriveFileReason::failed, path, error);
}

// A name of the root folder itself, no path.
bool plain_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

std::string file_path(const Drive &drive, const std::string &name) {
    std::string path = drive.mount_point;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

// Whether the open folder `root` is the root of a mount, and of the mount numbered `mount_id`
// when that is known (not 0). A folder that is not, or a mount that is not the drive's, is
// what the drive's mount point leads to once the drive was unmounted: anything may be there.
bool is_mount_root(int root, uint64_t mount_id) {
    struct statx own {};
    if (statx(root, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &own) != 0)
        return false;
    if (mount_id != 0 && (own.stx_mask & STATX_MNT_ID) && own.stx_mnt_id != mount_id)
        return false;
    if (own.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (own.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Kernels before 5.8 do not tell. A drive's mount has a device of its own, so its root is
    // where the device changes from that of the folder above, or "/", which is its own parent.
    struct stat self {
    }, parent{};
    if (fstat(root, &self) != 0 || fstatat(root, "..", &parent, 0) != 0)
        return false;
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// The drive's root folder, opened only to open files relative to it; not open with `result`
// set when it is gone or is not the root of the drive's mount.
FileDescriptor open_root(const Drive &drive, DriveFileStatus &result) {
    FileDescriptor root(
        open(drive.mount_point.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0) {
        const int error = errno;
        if (error == ENOTDIR || error == ELOOP) // a link, or a file, where the folder was
            result = status(DriveFileReason::not_mount_root, drive.mount_point);
        else
            result = status_of_error(error, drive.mount_point);
        return root;
    }
    if (!is_mount_root(root.get(), drive.mount_id)) {
        result = status(DriveFileReason::not_mount_root, drive.mount_point);
        return FileDescriptor();
    }
    return root;
}

// Why `name` could not be opened with `error`: what it turned out to be, when that is no
// regular file.
DriveFileStatus open_failure(int root, const std::string &name, const std::string &path,
                             int error) {
    struct stat info {};
    if (fstatat(root, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode))
        return status_of_type(info.st_mode, path);
    return status_of_error(error, path);
}

// What `name` in `root` is, without opening it.
DriveFileStatus look_at(int root, const std::string &name, const std::string &path) {
    struct stat info {};
    if (fstatat(root, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return status_of_error(errno, path);
    return status_of_type(info.st_mode, path);
}

// Opens `name` in `root` with `flags` when it is a regular file; not open with `result` set
// otherwise. The descriptor blocks as usual.
FileDescriptor open_regular(int root, const std::string &name, const std::string &path, int flags,
                            DriveFileStatus &result) {
    // Looked at before opening: opening a device node can act on the device.
    result = look_at(root, name, path);
    if (!result.ok())
        return FileDescriptor();
    FileDescriptor file(openat(root, name.c_str(), flags | safe_open));
    if (file.get() < 0) {
        result = open_failure(root, name, path, errno);
        return file;
    }
    // The name may have been given to something else since the look; what is open counts.
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        result = status_of_error(errno, path);
        return FileDescriptor();
    }
    if (!S_ISREG(info.st_mode)) {
        result = status_of_type(info.st_mode, path);
        return FileDescriptor();
    }
    const int now = fcntl(file.get(), F_GETFL);
    if (now < 0 || fcntl(file.get(), F_SETFL, now & ~O_NONBLOCK) != 0) {
        result = status_of_error(errno, path);
        return FileDescriptor();
    }
    return file;
}

void finish(DriveFileResult &result, int64_t count) {
    if (count < 0)
        result.status = status_of_error(errno, result.status.path);
    else
        result.count = count;
}

// The drive and the file name that a drive path names; none with `result` set otherwise.
std::optional<std::pair<Drive, std::string>> locate(const char *path, DriveFileStatus &result) {
    if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') {
        result = status(DriveFileReason::failed, path ? path : "", EINVAL);
        return std::nullopt;
    }
    const std::optional<Drive> drive = drive_of_path(path);
    if (!drive) {
        result = status(DriveFileReason::no_drive, std::string(path, 2));
        return std::nullopt;
    }
    const char *name = path + 2;
    while (*name == '\\' || *name == '/')
        ++name;
    return std::make_pair(*drive, std::string(name));
}

} // namespace

bool DriveFileStatus::refused() const {
    switch (reason) {
    case DriveFileReason::ok:
    case DriveFileReason::no_drive:
    case DriveFileReason::missing:
    case DriveFileReason::failed:
        return false;
    case DriveFileReason::not_mount_root:
    case DriveFileReason::symbolic_link:
    case DriveFileReason::fifo:
    case DriveFileReason::directory:
    case DriveFileReason::device_file:
    case DriveFileReason::socket:
        return true;
    }
    return true;
}

std::string DriveFileStatus::text() const {
    const auto never_holds = [this](const char *what) {
        return path + " is " + what + "; a dumper's drive never holds one.";
    };
    switch (reason) {
    case DriveFileReason::ok:
        return {};
    case DriveFileReason::no_drive:
        return path + " names no drive.";
    case DriveFileReason::missing:
        return path + " does not exist.";
    case DriveFileReason::failed:
        return path + ": " + std::strerror(error) + ".";
    case DriveFileReason::not_mount_root:
        return path + " is not the root folder of a mounted drive.";
    case DriveFileReason::symbolic_link:
        return never_holds("a symbolic link");
    case DriveFileReason::fifo:
        return never_holds("a FIFO");
    case DriveFileReason::directory:
        return path + " is a folder; a dumper's drive holds a file by that name.";
    case DriveFileReason::device_file:
        return never_holds("a device file");
    case DriveFileReason::socket:
        return never_holds("a socket");
    }
    return {};
}

DriveFileStatus look_at_drive_file(const Drive &drive, const std::string &name) {
    const std::string path = file_path(drive, name);
    if (!plain_name(name))
        return status(DriveFileReason::failed, path, EINVAL);
    DriveFileStatus result = status(DriveFileReason::ok, path);
    const FileDescriptor root = open_root(drive, result);
    if (root.get() < 0)
        return result;
    return look_at(root.get(), name, path);
}

DriveFileResult read_drive_file(const Drive &drive, const std::string &name, void *buffer,
                                size_t length, int64_t offset) {
    DriveFileResult result;
    const std::string path = file_path(drive, name);
    result.status.path = path;
    if (!buffer || offset < 0 || !plain_name(name)) {
        result.status = status(DriveFileReason::failed, path, EINVAL);
        return result;
    }
    const FileDescriptor root = open_root(drive, result.status);
    if (root.get() < 0)
        return result;
    const FileDescriptor direct =
        open_regular(root.get(), name, path, O_RDONLY | O_DIRECT, result.status);
    if (direct.get() >= 0) {
        finish(result, read_direct(direct.get(), buffer, length, offset));
        return result;
    }
    if (result.status.reason != DriveFileReason::failed || result.status.error != EINVAL)
        return result;
    // This filesystem refuses O_DIRECT. Dropping the cached pages of the range first still makes
    // the read fetch what the file holds now rather than an old copy.
    result.status = status(DriveFileReason::ok, path);
    const FileDescriptor cached = open_regular(root.get(), name, path, O_RDONLY, result.status);
    if (cached.get() < 0)
        return result;
    posix_fadvise(cached.get(), offset, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    finish(result, pread(cached.get(), buffer, length, offset));
    return result;
}

DriveFileResult write_drive_file(const Drive &drive, const std::string &name, const void *data,
                                 size_t length) {
    DriveFileResult result;
    const std::string path = file_path(drive, name);
    result.status.path = path;
    if ((!data && length != 0) || !plain_name(name)) {
        result.status = status(DriveFileReason::failed, path, EINVAL);
        return result;
    }
    const FileDescriptor root = open_root(drive, result.status);
    if (root.get() < 0)
        return result;
    FileDescriptor file = open_regular(root.get(), name, path, O_WRONLY, result.status);
    const bool create = result.status.reason == DriveFileReason::missing;
    if (create) {
        // Creating exclusively never follows a link nor opens what appeared meanwhile.
        result.status = status(DriveFileReason::ok, path);
        file = FileDescriptor(openat(root.get(), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.get() < 0)
            result.status = open_failure(root.get(), name, path, errno);
    }
    if (file.get() < 0)
        return result;
    // Only now that it is known to be the drive's regular file is it emptied. One write carries
    // everything. Linux keeps writes to removable media in its cache; a command that stays
    // there never reaches the dumper, so it is flushed.
    if ((!create && ftruncate(file.get(), 0) != 0) ||
        !write_all(file.get(), static_cast<const uint8_t *>(data), length) ||
        fsync(file.get()) != 0 || !file.close()) {
        result.status = status_of_error(errno, path);
        return result;
    }
    result.count = static_cast<int64_t>(length);
    return result;
}

DriveFileStatus look_at_drive_file(const char *path) {
    DriveFileStatus result;
    const auto where = locate(path, result);
    if (!where)
        return result;
    return look_at_drive_file(where->first, where->second);
}

DriveFileResult read_drive_file(const char *path, void *buffer, size_t length, int64_t offset) {
    DriveFileResult result;
    const auto where = locate(path, result.status);
    if (!where)
        return result;
    return read_drive_file(where->first, where->second, buffer, length, offset);
}

DriveFileResult write_drive_file(const char *path, const void *data, size_t length) {
    DriveFileResult result;
    const auto where = locate(path, result.status);
    if (!where)
        return result;
    return write_drive_file(where->first, where->second, data, length);
}
