#include "file_io.h"

#include "descriptor_io.h"
#include "volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

int64_t read_uncached(const char *path, void *buffer, size_t length, int64_t offset) {
    if (!buffer || offset < 0)
        return -1;
    const std::string native = native_path(path);
    if (native.empty())
        return -1;
    FileDescriptor direct(open(native.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    if (direct.get() >= 0)
        return read_direct(direct.get(), buffer, length, offset);
    if (errno != EINVAL)
        return -1;
    // This filesystem refuses O_DIRECT. Dropping the cached pages of the range first still makes
    // the read fetch what the file holds now rather than an old copy.
    FileDescriptor cached(open(native.c_str(), O_RDONLY | O_CLOEXEC));
    if (cached.get() < 0)
        return -1;
    posix_fadvise(cached.get(), offset, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    return pread(cached.get(), buffer, length, offset);
}

int64_t write_durably(const char *path, const void *data, size_t length) {
    if (!data && length != 0)
        return -1;
    const std::string native = native_path(path);
    if (native.empty())
        return -1;
    FileDescriptor file(open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return -1;
    // One write carries everything; write_all only continues a write the kernel cut short.
    if (!write_all(file.get(), static_cast<const uint8_t *>(data), length))
        return -1;
    // Linux keeps writes to removable media in its cache; a command that stays there never
    // reaches the dumper.
    if (fsync(file.get()) != 0)
        return -1;
    if (!file.close())
        return -1;
    return static_cast<int64_t>(length);
}
