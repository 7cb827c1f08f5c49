/*
 * Implements the self-closing descriptor and the two I/O helpers. FileDescriptor owns one
 * descriptor and closes it on destruction or move-assignment, unless close() already released it.
 * read_direct reads straight into an aligned buffer, or else through an aligned bounce buffer
 * whose bytes are copied out. write_all repeats write until every byte is out.
 */
#include "descriptor_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Page alignment satisfies the direct-I/O memory alignment of every block device.
constexpr size_t direct_alignment = 4096;

} // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        // The moved-from object holds -1, so its destructor leaves the descriptor to this one.
        other.fd_ = -1;
    }
    return *this;
}

bool FileDescriptor::close() {
    const int fd = fd_;
    // Cleared before the call, so the destructor never closes it a second time.
    fd_ = -1;
    return ::close(fd) == 0;
}

int64_t read_direct(int fd, void *buffer, size_t length, int64_t offset) {
    if (reinterpret_cast<uintptr_t>(buffer) % direct_alignment == 0)
        return pread(fd, buffer, length, offset);
    // Rounded up to whole pages, e.g. 5000 to 8192; a length of 0 still gets one page.
    const size_t rounded = (length + direct_alignment - 1) / direct_alignment * direct_alignment;
    std::unique_ptr<void, decltype(&std::free)> bounce(
        std::aligned_alloc(direct_alignment, rounded ? rounded : direct_alignment), &std::free);
    if (!bounce) {
        errno = ENOMEM;
        return -1;
    }
    const ssize_t count = pread(fd, bounce.get(), length, offset);
    // Kept because freeing the bounce buffer may change errno.
    const int error = errno;
    if (count > 0)
        std::memcpy(buffer, bounce.get(), static_cast<size_t>(count));
    bounce.reset();
    errno = error;
    return count;
}

bool write_all(int fd, const uint8_t *data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes would loop for ever, so it counts as an I/O error.
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}
