#include "file_io.h"

#include "volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Page alignment satisfies the direct-I/O memory alignment of every block device.
constexpr size_t direct_alignment = 4096;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that a failing close can be reported; the destructor then does nothing.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

int64_t read_direct(int fd, void *buffer, size_t length, int64_t offset) {
    if (reinterpret_cast<uintptr_t>(buffer) % direct_alignment == 0)
        return pread(fd, buffer, length, offset);
    const size_t rounded = (length + direct_alignment - 1) / direct_alignment * direct_alignment;
    std::unique_ptr<void, decltype(&std::free)> bounce(
        std::aligned_alloc(direct_alignment, rounded ? rounded : direct_alignment), &std::free);
    if (!bounce)
        return -1;
    const ssize_t count = pread(fd, bounce.get(), length, offset);
    if (count > 0)
        std::memcpy(buffer, bounce.get(), static_cast<size_t>(count));
    return count;
}

} // namespace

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
    // One write carries everything; the loop only continues a write the kernel cut short.
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t written = 0;
    while (written < length) {
        const ssize_t count = write(file.get(), bytes + written, length - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return -1;
        written += static_cast<size_t>(count);
    }
    // Linux keeps writes to removable media in its cache; a command that stays there never
    // reaches the dumper.
    if (fsync(file.get()) != 0)
        return -1;
    if (!file.close())
        return -1;
    return static_cast<int64_t>(written);
}
